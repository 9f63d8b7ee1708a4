#include "app/settings_values.h"

#include <algorithm>
#include <array>
#include <utility>

#include "app/settings_file.h"

namespace pw::app {

namespace {

using engine::InputChoice;
using engine::OutputChoice;

// In the order the stored text is compared at start-up.
const std::array<std::pair<InputChoice, QString>, 5> kInputTexts = {{
    {InputChoice::AutoDetect, QStringLiteral("Auto")},
    {InputChoice::Ansi, QStringLiteral("ANSI")},
    {InputChoice::Utf8, QStringLiteral("UTF8")},
    {InputChoice::Utf16BE, QStringLiteral("UTF16BE")},
    {InputChoice::Utf16LE, QStringLiteral("UTF16LE")},
}};

const std::array<std::pair<OutputChoice, QString>, 5> kOutputTexts = {{
    {OutputChoice::Ansi, QStringLiteral("ANSI")},
    {OutputChoice::Utf8, QStringLiteral("UTF8")},
    {OutputChoice::Utf8Bom, QStringLiteral("UTF8BOM")},
    {OutputChoice::Utf16BEBom, QStringLiteral("UTF16BEBOM")},
    {OutputChoice::Utf16LEBom, QStringLiteral("UTF16LEBOM")},
}};

}  // namespace

QString FlagText(bool on) { return on ? QStringLiteral("ON") : QStringLiteral("OFF"); }

QString InputEncodingText(InputChoice choice) {
    for (const auto& [item, text] : kInputTexts) {
        if (item == choice) return text;
    }
    return kInputTexts.front().second;
}

QString OutputEncodingText(OutputChoice choice) {
    for (const auto& [item, text] : kOutputTexts) {
        if (item == choice) return text;
    }
    return QStringLiteral("UTF8BOM");
}

QString OutputExtensionFrom(const std::optional<QString>& stored) {
    return stored.value_or(QStringLiteral(".csv"));
}

int RowsPerPackageFrom(const std::optional<QString>& stored) {
    const int value = stored ? ParseIniInteger(*stored).value_or(kRowsPerPackageDefault)
                             : kRowsPerPackageDefault;
    return std::clamp(value, kRowsPerPackageMin, kRowsPerPackageMax);
}

InputChoice InputEncodingFrom(const std::optional<QString>& stored) {
    if (stored) {
        for (const auto& [item, text] : kInputTexts) {
            if (*stored == text) return item;
        }
    }
    return InputChoice::AutoDetect;
}

OutputChoice OutputEncodingFrom(const std::optional<QString>& stored) {
    if (stored) {
        for (const auto& [item, text] : kOutputTexts) {
            if (*stored == text) return item;
        }
    }
    return OutputChoice::Utf8Bom;
}

bool IsOn(const std::optional<QString>& stored) { return stored && *stored == QLatin1String("ON"); }

bool IsOff(const std::optional<QString>& stored) {
    return stored && *stored == QLatin1String("OFF");
}

StoredSettings ReadStoredSettings(const SettingsFile& file) {
    auto value = [&](const QString& key) { return file.Value(kSettingsSection, key); };
    StoredSettings stored;
    stored.outputExtension = OutputExtensionFrom(value(kKeyOutputFileExtension));
    stored.rowsPerPackage = RowsPerPackageFrom(value(kKeyNumber));
    stored.inputEncoding = InputEncodingFrom(value(kKeyInputEncoding));
    stored.outputEncoding = OutputEncodingFrom(value(kKeyOutputEncoding));
    stored.firstRowHeader = IsOn(value(kKeyFirstRowHeader));
    stored.includeHeader = IsOn(value(kKeyIncludeHeader));
    stored.countInputLines = !IsOff(value(kKeyCountInputLines));
    stored.keepOriginalFilename = !IsOff(value(kKeyKeepOriginalFilename));
    return stored;
}

}  // namespace pw::app
