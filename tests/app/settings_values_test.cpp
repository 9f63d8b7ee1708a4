/*
 * Checks how the texts kept in settings.ini turn into typed settings and back. Tables of stored
 * texts go through one converter at a time, with a missing key kept apart from an empty text, and
 * the writing functions are then run back through the readers. The last test covers the whole
 * path: bytes are written to a temporary file, loaded by SettingsFile and gathered into
 * StoredSettings. An unrecognised text is expected to give the setting's default and not an error.
 */
#include "app/settings_values.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "app/settings_file.h"
#include "support/qt_files.h"

namespace pw::app {
namespace {

using engine::InputChoice;
using engine::OutputChoice;
using Stored = std::optional<QString>;

// A stored text (or none) and the value it is read as.
template <typename Value>
struct ReadCase {
    // No value means the key is missing, while an empty text means the key is there with nothing
    // after it. The two can read differently, as the output extension shows.
    Stored stored;
    Value expected;
};

// Callers name Value themselves because it cannot be deduced from a nested braced list; Read is
// deduced from the function passed.
template <typename Value, typename Read>
void ExpectEachReadAs(const std::vector<ReadCase<Value>>& cases, Read read) {
    for (const ReadCase<Value>& c : cases) {
        SCOPED_TRACE(c.stored.value_or("(missing)").toStdString());
        EXPECT_EQ(read(c.stored), c.expected);
    }
}

TEST(SettingsValues, RowsPerPackage) {
    // Numbers are clamped to 1..999999999, but a text that does not parse as a 32-bit int gives
    // the default 50. So 2147483647 is clamped to 999999999, while 2147483648, one more, gives 50.
    // Hexadecimal follows the same bounds: 0x3B9ACA00 is 1000000000 and comes down to 999999999.
    ExpectEachReadAs<int>(
        {
            {std::nullopt, 50}, {"", 50}, {"120", 120}, {"1", 1}, {"0", 1}, {"-5", 1},
            {"-2147483648", 1}, {"999999999", 999999999}, {"1000000000", 999999999},
            {"2147483647", 999999999}, {"2147483648", 50}, {"99999999999", 50}, {"abc", 50},
            {"12abc", 50}, {"0x10", 16}, {"0x3B9AC9FF", 999999999}, {"0x3B9ACA00", 999999999},
            {"0x0", 1}, {"0x", 50}, {"+9", 9},
        },
        RowsPerPackageFrom);
}

TEST(SettingsValues, InputEncoding) {
    ExpectEachReadAs<InputChoice>(
        {
            {std::nullopt, InputChoice::AutoDetect}, {"Auto", InputChoice::AutoDetect},
            {"ANSI", InputChoice::Ansi}, {"UTF8", InputChoice::Utf8},
            {"UTF16BE", InputChoice::Utf16BE}, {"UTF16LE", InputChoice::Utf16LE},
            // Spelled like the menu caption, or in other letter case: not recognised.
            {"UTF-8", InputChoice::AutoDetect}, {"utf8", InputChoice::AutoDetect},
            {"Ansi", InputChoice::AutoDetect}, {"UTF16", InputChoice::AutoDetect},
            {"", InputChoice::AutoDetect},
        },
        InputEncodingFrom);
}

TEST(SettingsValues, OutputEncoding) {
    // Input names are not interchangeable with these: "UTF16BE" is a valid input encoding, but
    // here the name needs its BOM suffix and otherwise falls back to Utf8Bom.
    ExpectEachReadAs<OutputChoice>(
        {
            {std::nullopt, OutputChoice::Utf8Bom}, {"ANSI", OutputChoice::Ansi},
            {"UTF8", OutputChoice::Utf8}, {"UTF8BOM", OutputChoice::Utf8Bom},
            {"UTF16BEBOM", OutputChoice::Utf16BEBom}, {"UTF16LEBOM", OutputChoice::Utf16LEBom},
            {"UTF-8 BOM", OutputChoice::Utf8Bom}, {"utf8", OutputChoice::Utf8Bom},
            {"UTF16BE", OutputChoice::Utf8Bom}, {"", OutputChoice::Utf8Bom},
        },
        OutputEncodingFrom);
}

TEST(SettingsValues, CompressPackages) {
    using engine::Compression;
    ExpectEachReadAs<Compression>(
        {
            {std::nullopt, Compression::None}, {"NONE", Compression::None},
            {"GZIP", Compression::Gzip}, {"ZSTD", Compression::Zstd},
            {"gzip", Compression::None}, {"gzip (.gz)", Compression::None}, {"", Compression::None},
        },
        CompressionFrom);
    // The table fixes the spellings that are read; this loop ties the written texts to them, so a
    // renamed text cannot lose a user's choice on the next start.
    for (Compression compression : {Compression::None, Compression::Gzip, Compression::Zstd}) {
        EXPECT_EQ(CompressionFrom(CompressionText(compression)), compression);
    }
}

TEST(SettingsValues, OutputFormat) {
    using engine::PackageFormat;
    ExpectEachReadAs<PackageFormat>(
        {
            {std::nullopt, PackageFormat::Csv}, {"CSV", PackageFormat::Csv},
            {"XLSX", PackageFormat::Xlsx}, {"xlsx", PackageFormat::Csv},
            {"Excel Workbooks (.xlsx)", PackageFormat::Csv}, {"", PackageFormat::Csv},
        },
        OutputFormatFrom);
    for (PackageFormat format : {PackageFormat::Csv, PackageFormat::Xlsx}) {
        EXPECT_EQ(OutputFormatFrom(OutputFormatText(format)), format);
    }
}

TEST(SettingsValues, WrittenTextsReadBackAsTheSameChoice) {
    for (InputChoice choice : {InputChoice::AutoDetect, InputChoice::Ansi, InputChoice::Utf8,
                               InputChoice::Utf16BE, InputChoice::Utf16LE}) {
        EXPECT_EQ(InputEncodingFrom(InputEncodingText(choice)), choice);
    }
    for (OutputChoice choice : {OutputChoice::Ansi, OutputChoice::Utf8, OutputChoice::Utf8Bom,
                                OutputChoice::Utf16BEBom, OutputChoice::Utf16LEBom}) {
        EXPECT_EQ(OutputEncodingFrom(OutputEncodingText(choice)), choice);
    }
    // The round trip alone cannot fix this text: any unknown word also reads as AutoDetect, so a
    // misspelled one would pass the loop above.
    EXPECT_EQ(InputEncodingText(InputChoice::AutoDetect), "Auto");
    EXPECT_EQ(OutputEncodingText(OutputChoice::Utf16LEBom), "UTF16LEBOM");
    EXPECT_EQ(FlagText(true), "ON");
    EXPECT_EQ(FlagText(false), "OFF");
}

// IsOn and IsOff are not opposites: both are false for a missing or unrecognised text. That leaves
// the caller free to let such a flag keep its own default, whether on or off.
TEST(SettingsValues, FlagsAreComparedExactly) {
    struct Case {
        Stored stored;
        bool on;
        bool off;
    };
    const Case cases[] = {
        {"ON", true, false}, {"OFF", false, true}, {"on", false, false}, {"On", false, false},
        {"off", false, false}, {"1", false, false}, {"", false, false},
        {std::nullopt, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.value_or("(missing)").toStdString());
        EXPECT_EQ(IsOn(c.stored), c.on);
        EXPECT_EQ(IsOff(c.stored), c.off);
    }
}

TEST(SettingsValues, OutputExtension) {
    EXPECT_EQ(OutputExtensionFrom(std::nullopt), ".csv");
    // An empty extension is a valid choice and is kept; only a missing key gives ".csv".
    EXPECT_EQ(OutputExtensionFrom(QString("")), "");
    EXPECT_EQ(OutputExtensionFrom(QString("txt")), "txt");
    EXPECT_EQ(OutputExtensionFrom(QString(".TSV")), ".TSV");
    // One that would leave the output folder, or that the box refuses, is not taken.
    EXPECT_EQ(OutputExtensionFrom(QString("/../x.csv")), ".csv");
    // The null character is joined on as a QChar because a plain literal would end at it, leaving
    // just ".c" to be tested.
    EXPECT_EQ(OutputExtensionFrom(QString(".c") + QChar(0) + QString("sv")), ".csv");
    EXPECT_EQ(OutputExtensionFrom(QString("..csv")), ".csv");
    EXPECT_EQ(OutputExtensionFrom(QString(".c\x1Bsv")), ".csv");
}

// Load must come before ReadStoredSettings, which takes its values from the loaded object. The
// folder is removed when dir goes out of scope, after settings, since locals are destroyed in
// reverse order.
StoredSettings ReadFrom(const QByteArray& content) {
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.ini");
    test::WriteBytes(path, content);
    SettingsFile settings(path);
    settings.Load();
    return ReadStoredSettings(settings);
}

TEST(SettingsValues, StoredSettingsOfAWholeFile) {
    // An empty file has no keys at all, so these are the values of a first start.
    const StoredSettings defaults = ReadFrom("");
    EXPECT_EQ(defaults.outputExtension, ".csv");
    EXPECT_EQ(defaults.rowsPerPackage, 50);
    EXPECT_EQ(defaults.inputEncoding, InputChoice::AutoDetect);
    EXPECT_EQ(defaults.outputEncoding, OutputChoice::Utf8Bom);
    EXPECT_FALSE(defaults.firstRowHeader);
    EXPECT_FALSE(defaults.includeHeader);
    EXPECT_TRUE(defaults.countInputLines);
    EXPECT_TRUE(defaults.keepOriginalFilename);
    EXPECT_FALSE(defaults.keepQuotedLineBreaks);
    EXPECT_EQ(defaults.lastFolder, "");
    EXPECT_EQ(defaults.outputFormat, engine::PackageFormat::Csv);

    // Every value here differs from its default above, so a key that was skipped or misspelled in
    // the reader would show. The text also starts with a UTF-8 byte order mark, which must not
    // hide the section name, and its lines end in CRLF.
    const StoredSettings all = ReadFrom(
        "\xEF\xBB\xBF[Settings]\r\nOutputFileExtension=\r\nNumber=0x20\r\nInputEncoding=UTF16LE\r\n"
        "OutputEncoding=ANSI\r\nFirstRowHeader=ON\r\nIncludeHeader=ON\r\nCountInputLines=OFF\r\n"
        "KeepOriginalFilename=OFF\r\nKeepQuotedLineBreaks=ON\r\nLastFolder=/home/user/Exporte\r\n"
        "OutputFormat=XLSX\r\n");
    EXPECT_EQ(all.outputExtension, "");
    // 0x20 is 2 * 16 = 32, so hexadecimal is also accepted when it comes from a file.
    EXPECT_EQ(all.rowsPerPackage, 32);
    EXPECT_EQ(all.inputEncoding, InputChoice::Utf16LE);
    EXPECT_EQ(all.outputEncoding, OutputChoice::Ansi);
    EXPECT_EQ(all.outputFormat, engine::PackageFormat::Xlsx);
    EXPECT_TRUE(all.firstRowHeader);
    EXPECT_TRUE(all.includeHeader);
    EXPECT_FALSE(all.countInputLines);
    EXPECT_FALSE(all.keepOriginalFilename);
    EXPECT_TRUE(all.keepQuotedLineBreaks);
    EXPECT_EQ(all.lastFolder, "/home/user/Exporte");

    // Lower-case flags do not count: the boxes stay unchecked and the items checked.
    const StoredSettings lower = ReadFrom(
        "[Settings]\r\nFirstRowHeader=on\r\nIncludeHeader=ON\r\nCountInputLines=off\r\n");
    EXPECT_FALSE(lower.firstRowHeader);
    // The reader does not tie the two flags together: IncludeHeader=ON stands even though
    // FirstRowHeader was read as off.
    EXPECT_TRUE(lower.includeHeader);  // the window leaves it checked but disabled
    EXPECT_TRUE(lower.countInputLines);
}

}  // namespace
}  // namespace pw::app
