/*
 * Translates between the options in memory and their texts in the settings file, in both
 * directions. Choices with several values go through the same tables both ways: StoredText takes a
 * row's text for writing, ChoiceFrom finds the row again when reading. Reading does not fail on a
 * bad value: a missing or unknown text becomes the option's default. ReadStoredSettings applies
 * these rules to every key of the section and returns the result as one struct.
 */
#include "app/settings_values.h"

#include <algorithm>
#include <array>

#include "app/compression_table.h"
#include "app/encoding_table.h"
#include "app/output_format_table.h"
#include "app/settings_file.h"
#include "engine/output/package_naming.h"

namespace pw::app {

namespace {

using engine::InputChoice;
using engine::OutputChoice;

// The stored text of a choice; rows are searched in menu order.
template <typename Choice, std::size_t N>
QString StoredText(const std::array<EncodingRow<Choice>, N>& items, Choice choice) {
    return QString::fromLatin1(items[EncodingIndex(items, choice)].storedText);
}

// The comparison is exact and case-sensitive: "utf8" does not match a row stored as "UTF8" and
// gives the fallback, just as a missing key does.
template <typename Choice, std::size_t N>
Choice ChoiceFrom(const std::array<EncodingRow<Choice>, N>& items,
                  const std::optional<QString>& stored, Choice fallback) {
    if (stored) {
        for (const auto& item : items)
            if (*stored == QLatin1String(item.storedText)) return item.choice;
    }
    return fallback;
}

}  // namespace

// IsOn and IsOff compare with exactly these two texts, so all three must change together.
QString FlagText(bool on) { return on ? QStringLiteral("ON") : QStringLiteral("OFF"); }

QString InputEncodingText(InputChoice choice) { return StoredText(kInputEncodings, choice); }

QString OutputEncodingText(OutputChoice choice) {
    return StoredText(kOutputEncodings, choice);
}

QString CompressionText(engine::Compression compression) {
    return StoredText(kCompressions, compression);
}

QString OutputFormatText(engine::PackageFormat format) {
    return StoredText(kOutputFormats, format);
}

QString OutputExtensionFrom(const std::optional<QString>& stored) {
    // A value no split would take (edited by hand) is not a value: the default.
    if (!stored || !engine::IsUsableExtension(stored->toStdString())) return QStringLiteral(".csv");
    return *stored;
}

int RowsPerPackageFrom(const std::optional<QString>& stored) {
    // A missing or non-integer text gives 50, while an integer out of range is clamped: "0"
    // becomes 1 and "2000000000" becomes 999999999. A number too long for 32 bits is no integer
    // here, so "9999999999" gives 50, not the maximum.
    const int value = stored ? ParseIniInteger(*stored).value_or(kRowsPerPackageDefault)
                             : kRowsPerPackageDefault;
    return std::clamp(value, kRowsPerPackageMin, kRowsPerPackageMax);
}

InputChoice InputEncodingFrom(const std::optional<QString>& stored) {
    return ChoiceFrom(kInputEncodings, stored, InputChoice::AutoDetect);
}

OutputChoice OutputEncodingFrom(const std::optional<QString>& stored) {
    return ChoiceFrom(kOutputEncodings, stored, OutputChoice::Utf8Bom);
}

engine::Compression CompressionFrom(const std::optional<QString>& stored) {
    return ChoiceFrom(kCompressions, stored, engine::Compression::None);
}

engine::PackageFormat OutputFormatFrom(const std::optional<QString>& stored) {
    return ChoiceFrom(kOutputFormats, stored, engine::PackageFormat::Csv);
}

// Not the opposite of IsOff: a missing key or any other text is neither on nor off.
bool IsOn(const std::optional<QString>& stored) { return stored && *stored == QLatin1String("ON"); }

bool IsOff(const std::optional<QString>& stored) {
    return stored && *stored == QLatin1String("OFF");
}

// The fallbacks used here equal the initial values in StoredSettings, so an empty file gives the
// same result as a default-constructed struct. Change a default in both places.
StoredSettings ReadStoredSettings(const SettingsFile& file) {
    auto value = [&](const QString& key) { return file.Value(kSettingsSection, key); };
    StoredSettings stored;
    stored.outputExtension = OutputExtensionFrom(value(kKeyOutputFileExtension));
    stored.rowsPerPackage = RowsPerPackageFrom(value(kKeyNumber));
    stored.inputEncoding = InputEncodingFrom(value(kKeyInputEncoding));
    stored.outputEncoding = OutputEncodingFrom(value(kKeyOutputEncoding));
    // Options that are off by default are read with IsOn and those on by default with !IsOff, so
    // an unreadable flag falls to its own default.
    stored.firstRowHeader = IsOn(value(kKeyFirstRowHeader));
    stored.includeHeader = IsOn(value(kKeyIncludeHeader));
    stored.countInputLines = !IsOff(value(kKeyCountInputLines));
    stored.keepOriginalFilename = !IsOff(value(kKeyKeepOriginalFilename));
    stored.keepQuotedLineBreaks = IsOn(value(kKeyKeepQuotedLineBreaks));
    stored.compressPackages = CompressionFrom(value(kKeyCompressPackages));
    stored.lastFolder = value(kKeyLastFolder).value_or(QString());
    stored.outputFormat = OutputFormatFrom(value(kKeyOutputFormat));
    stored.splitByColumnLimitRows = !IsOff(value(kKeySplitByColumnLimitRows));
    stored.packageNameTemplate = value(kKeyPackageNameTemplate).value_or(QString());
    // A missing key compares unequal to the text, so the folder layout stays off without a
    // separate test.
    stored.splitByColumnFolders = value(kKeySplitByColumnLayout) == QStringLiteral("HIVE");
    return stored;
}

}  // namespace pw::app
