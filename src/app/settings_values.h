#pragma once
// The keys of settings.ini, the texts stored for each option, and the rules that turn stored
// texts back into options at start-up. Stored values are compared exactly: anything else means
// the default.

#include <QString>
#include <optional>

#include "engine/job/compression.h"
#include "text/encoding_choice.h"
#include "engine/run/split_run.h"

namespace pw::app {

class SettingsFile;

inline const QString kSettingsSection = QStringLiteral("Settings");
inline const QString kSettingsFileName = QStringLiteral("settings.ini");

inline const QString kKeyOutputFileExtension = QStringLiteral("OutputFileExtension");
inline const QString kKeyNumber = QStringLiteral("Number");
inline const QString kKeyInputEncoding = QStringLiteral("InputEncoding");
inline const QString kKeyOutputEncoding = QStringLiteral("OutputEncoding");
inline const QString kKeyFirstRowHeader = QStringLiteral("FirstRowHeader");
inline const QString kKeyIncludeHeader = QStringLiteral("IncludeHeader");
inline const QString kKeyCountInputLines = QStringLiteral("CountInputLines");
inline const QString kKeyKeepOriginalFilename = QStringLiteral("KeepOriginalFilename");
inline const QString kKeyKeepQuotedLineBreaks = QStringLiteral("KeepQuotedLineBreaks");
inline const QString kKeyCompressPackages = QStringLiteral("CompressPackages");
inline const QString kKeyLastFolder = QStringLiteral("LastFolder");
inline const QString kKeyOutputFormat = QStringLiteral("OutputFormat");
inline const QString kKeySplitByColumnLimitRows = QStringLiteral("SplitByColumnLimitRows");
inline const QString kKeyPackageNameTemplate = QStringLiteral("PackageNameTemplate");
inline const QString kKeySplitByColumnLayout = QStringLiteral("SplitByColumnLayout");

inline constexpr int kRowsPerPackageDefault = 50;
inline constexpr int kRowsPerPackageMin = 1;
inline constexpr int kRowsPerPackageMax = 999999999;

// What each option is stored as.
QString FlagText(bool on);                            // "ON" / "OFF"
QString InputEncodingText(engine::InputChoice choice);   // "Auto", "ANSI", "UTF8", "UTF16BE", "UTF16LE"
QString OutputEncodingText(engine::OutputChoice choice); // "ANSI", "UTF8", "UTF8BOM", "UTF16BEBOM", "UTF16LEBOM"
QString CompressionText(engine::Compression compression);  // "NONE", "GZIP", "ZSTD"
QString OutputFormatText(engine::PackageFormat format);    // "CSV", "XLSX"

// What a stored text (nullopt: the key is missing) means at start-up.
QString OutputExtensionFrom(const std::optional<QString>& stored);  // missing: ".csv"; "" stays ""
int RowsPerPackageFrom(const std::optional<QString>& stored);       // 50 unless an integer; clamped
engine::InputChoice InputEncodingFrom(const std::optional<QString>& stored);    // else AutoDetect
engine::OutputChoice OutputEncodingFrom(const std::optional<QString>& stored);  // else Utf8Bom
engine::Compression CompressionFrom(const std::optional<QString>& stored);      // else None
engine::PackageFormat OutputFormatFrom(const std::optional<QString>& stored);   // else Csv
bool IsOn(const std::optional<QString>& stored);   // exactly "ON"
bool IsOff(const std::optional<QString>& stored);  // exactly "OFF"

// Everything the main window applies at start-up, read from the "Settings" section.
struct StoredSettings {
    QString outputExtension = QStringLiteral(".csv");
    int rowsPerPackage = kRowsPerPackageDefault;
    engine::InputChoice inputEncoding = engine::InputChoice::AutoDetect;
    engine::OutputChoice outputEncoding = engine::OutputChoice::Utf8Bom;
    bool firstRowHeader = false;       // check CheckBox1 (its change handling then runs)
    bool includeHeader = false;        // check CheckBox2 (stays disabled without CheckBox1)
    bool countInputLines = true;       // false: uncheck CountInputLines1 directly
    bool keepOriginalFilename = true;  // false: uncheck KeepOriginalFilename1 directly
    bool keepQuotedLineBreaks = false; // true: check KeepQuotedLineBreaks1 directly
    engine::Compression compressPackages = engine::Compression::None;
    QString lastFolder;  // where the choosers start when their field has nothing; "" when unknown
    engine::PackageFormat outputFormat = engine::PackageFormat::Csv;
    bool splitByColumnLimitRows = true;  // Split by Column: the rows box limits each value's
    bool splitByColumnFolders = false;  // Split by Column: a folder per value ("HIVE")
    QString packageNameTemplate;  // Package Names: the names' template; "" the default names
};
StoredSettings ReadStoredSettings(const SettingsFile& file);

}  // namespace pw::app
