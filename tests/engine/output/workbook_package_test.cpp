/*
 * Checks the workbooks written from CSV records, mostly by reading them back. Records go into a
 * package as text, each row is ended, and Close finishes the file; LibreOffice then turns it into
 * CSV again, which is compared with what went in. What CSV cannot show, such as bold or frozen
 * cells, is looked up in the XML inside the file. Other tests cover the rule for number cells, the
 * escaping of text, rows the sheet cannot hold, and a package destroyed without Close.
 */
#include "engine/output/workbook_package.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/output/cell_value.h"
#include "support/reader_helpers.h"
#include "support/temp_dir.h"
#include "support/workbooks.h"

namespace pw::engine {
namespace {

// The field as a CSV record holds it: in quotes, quotes doubled.
std::string Quoted(const std::string& text) {
    std::string quoted = "\"";
    for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

std::string Repeated(const std::string& text, std::size_t times) {
    std::string repeated;
    for (std::size_t i = 0; i < times; ++i) repeated += text;
    return repeated;
}

// The records of CSV text (line breaks inside quotes stay in their record).
std::vector<std::string> Records(const std::string& text) {
    LineReader reader(std::make_unique<test::MemorySource>(text, SIZE_MAX), Encoding::Utf8, false,
                      1252);
    reader.SetRecords(true);
    // The last entry is the record being read. ReadLine may return just a piece of it, so pieces
    // are appended until the reader reports the line complete, and then an empty entry is opened
    // for the next record.
    std::vector<std::string> records(1);
    while (!reader.EndOfInput()) {
        records.back() += reader.ReadLine();
        if (reader.lineComplete()) records.emplace_back();
    }
    // After a complete last record the entry opened for the next one is still empty and is
    // dropped; a last record without a line end stays.
    if (records.back().empty()) records.pop_back();
    return records;
}

// Writes a package of these records (the header first when given) and closes it.
void WritePackage(const std::string& path, const std::string& scratch,
                  const std::optional<std::string>& header,
                  const std::vector<std::string>& records) {
    WorkbookPackage package(PlainFileOutput(path, platform::WriteFile::CreateNew(path)), scratch,
                            ',');
    if (header) package.WriteHeader(*header);
    for (const std::string& record : records) {
        package.WriteText(record);
        package.EndRow();
    }
    package.Close();
}

struct NumberCase {
    const char* field;
    std::optional<int> decimals;  // none: text
};

// A field becomes a number when the number, shown with the same count of decimals, gives back the
// same text: "12.50" is 12.5 with 2 decimals. "00123", "-0" and "1E5" would come back changed and
// stay text. So does a field with more than 15 significant digits, since a double cannot keep them
// all: "100000000000000.0" has 16.
TEST(WorkbookPackageTest, NumberRule) {
    const std::vector<NumberCase> cases = {
        {"0", 0},
        {"7", 0},
        {"-7", 0},
        {"12.50", 2},
        {"0.5", 1},
        {"-0.25", 2},
        {"0.000", 3},
        {"123456789012345", 0},
        {"12345678901234.5", 1},
        {"0.000000000000001", 15},
        {"100000000000000.0", std::nullopt},  // 16 significant digits
        {"1234567890123456", std::nullopt},
        {"00123", std::nullopt},
        {"01.5", std::nullopt},
        {"-0", std::nullopt},
        {"-0.00", std::nullopt},
        {"1E5", std::nullopt},
        {"+5", std::nullopt},
        {"5.", std::nullopt},
        {".5", std::nullopt},
        {"-", std::nullopt},
        {"", std::nullopt},
        {" 5", std::nullopt},
        {"1,5", std::nullopt},
        {"0x10", std::nullopt},
        {"0.0000000000000000000000000000001", std::nullopt},  // 31 decimals
    };
    for (const NumberCase& c : cases) {
        const std::optional<NumberCell> cell = AsNumberCell(c.field);
        // Stops the test on a mismatch, so that the decimals read below are there whenever the
        // cell is.
        ASSERT_EQ(cell.has_value(), c.decimals.has_value()) << c.field;
        if (cell) {
            EXPECT_EQ(cell->decimals, *c.decimals) << c.field;
            // Compared for exact equality: the value has to be the very double that std::stod
            // reads, not one a rounding step away.
            EXPECT_EQ(cell->value, std::stod(c.field)) << c.field;
        }
    }
    EXPECT_EQ(NumberFormat(0), "0");
    EXPECT_EQ(NumberFormat(3), "0.000");
}

TEST(WorkbookPackageTest, EscapesWhatAReaderWouldTakeForAnEscape) {
    std::string scratch;
    EXPECT_EQ(EscapeCellText("plain_text", scratch), "plain_text");
    // The first underscore is written as "_x005F_", so a reader gets "_" back and leaves "x0041_"
    // as text. "_x12_" has two hex digits instead of four, is no escape and stays.
    EXPECT_EQ(EscapeCellText("a_x0041_b_x12_", scratch), "a_x005F_x0041_b_x12_");
    EXPECT_EQ(EscapeCellText(std::string("a\0b", 3), scratch), "a_x0000_b");
    // U+FFFE and U+FFFF are not allowed in XML and are escaped; U+FFFD, next to them, is allowed
    // and kept.
    EXPECT_EQ(EscapeCellText("\xEF\xBF\xBE\xEF\xBF\xBF\xEF\xBF\xBD", scratch),
              "_xFFFE__xFFFF_\xEF\xBF\xBD");
    // A cell's length in UTF-16 units: one for each character up to U+FFFF, two beyond.
    EXPECT_EQ(CountUtf16Units(""), 0u);
    EXPECT_EQ(CountUtf16Units("a\xC3\xA4\xE2\x82\xAC"), 3u);
    EXPECT_EQ(CountUtf16Units("\xF0\x9F\x98\x80"), 2u);
    // Both sides of the limit: 1 for "a", 2 for the emoji, 1 for U+FFFF and 2 for U+10FFFF make 6.
    EXPECT_EQ(CountUtf16Units("a\xF0\x9F\x98\x80\xEF\xBF\xBF\xF4\x8F\xBF\xBF"), 6u);
}

struct ValueCase {
    const char* name;
    std::string field;
    bool number;
    std::string shown;  // as read back, when not the field itself
};

// Every value comes back from LibreOffice as it was written, a number cell only where the number
// rule says so.
TEST(WorkbookPackageTest, ValuesComeBackAsTheyWere) {
    // The two longest cells hold exactly 32,767 UTF-16 units, the most that is accepted: 32,766
    // letters and one accented letter, or 16,383 emoji of two units and one letter.
    const std::vector<ValueCase> cases = {
        {"zero", "0", true, ""},
        {"decimals kept", "12.50", true, ""},
        {"negative", "-3.25", true, ""},
        {"13 digits", "1234567890123", true, ""},
        {"15 digits", "123456789012345", true, ""},
        {"16 digits", "4111111111111111", false, ""},
        {"leading zeros", "00123", false, ""},
        {"negative zero", "-0", false, ""},
        {"exponent", "1E5", false, ""},
        {"phone", "+49 30 1234", false, ""},
        {"date", "2024-01-31", false, ""},
        {"boolean", "TRUE", false, ""},
        {"formula", "=1+2", false, ""},
        {"at sign", "@SUM(A1)", false, ""},
        {"quotes", "say \"hi\"", false, ""},
        {"delimiter", "a,b", false, ""},
        {"line break", "line1\nline2", false, ""},
        {"non-ASCII",
         "Gr\xC3\xBC\xC3\x9F"
         "e \xE6\x97\xA5\xE6\x9C\xAC",
         false, ""},
        {"control characters", "a\x01z\x1F\tb", false, ""},
        {"escape-like text", "_x0041_", false, ""},
        {"blanks", " lead and trail ", false, ""},
        {"longest cell", std::string(kCellCharacters - 1, 'x') + "\xC3\xA4", false, ""},
        // An emoji is two UTF-16 units, as the spreadsheet counts its cell's length.
        {"longest cell of emoji", Repeated("\xF0\x9F\x98\x80", kCellCharacters / 2) + "x", false, ""},
    };
    test::TempDir dir;
    std::vector<std::string> records;
    for (const ValueCase& c : cases) records.push_back(Quoted(c.name) + "," + Quoted(c.field));
    // An empty field is neither number nor text: it comes back with nothing after the delimiter,
    // not even quotes.
    records.push_back(Quoted("empty") + ",");
    const std::string path = dir / "values.xlsx";
    WritePackage(path, dir.path(), std::nullopt, records);

    const std::vector<std::string> back = Records(test::WorkbooksAsCsv({path}, true)[0]);
    // A line break inside a field must not split its record, and the loop below relies on the
    // count when it indexes the records.
    ASSERT_EQ(back.size(), cases.size() + 1);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const ValueCase& c = cases[i];
        const std::string shown = c.shown.empty() ? c.field : c.shown;
        // Text comes back in quotes and numbers without them, so this compares the kind of cell as
        // well as its value: "00123" stored as a number would lose its quotes along with its
        // zeros.
        EXPECT_EQ(back[i], Quoted(c.name) + "," + (c.number ? shown : Quoted(shown))) << c.name;
    }
    EXPECT_EQ(back.back(), Quoted("empty") + ",");
}

TEST(WorkbookPackageTest, HeaderIsBoldFrozenAndFiltered) {
    test::TempDir dir;
    const std::string path = dir / "header.xlsx";
    // The header's third field is empty and the first row has two fields, yet the sheet is three
    // columns wide: the short row comes back as "1,a," and the filter covers A1:C3, the header and
    // two rows.
    WritePackage(path, dir.path(), "id,name,", {"1,a", "2,b,c"});
    EXPECT_EQ(test::WorkbooksAsCsv({path})[0], "id,name,\n1,a,\n2,b,c\n");
    const std::string sheet = test::ZipEntry(path, "xl/worksheets/sheet1.xml");
    EXPECT_NE(sheet.find("<pane ySplit=\"1\" topLeftCell=\"A2\" activePane=\"bottomLeft\" "
                         "state=\"frozen\"/>"),
              std::string::npos)
        << sheet;
    EXPECT_NE(sheet.find("<autoFilter ref=\"A1:C3\"/>"), std::string::npos) << sheet;
    // The header's cells carry the bold format (the second; the first is the default).
    EXPECT_NE(sheet.find("<c r=\"A1\" s=\"1\" t=\"inlineStr\">"), std::string::npos) << sheet;
    // The cell's s="1" is just an index into the styles, so the bold font itself is looked for
    // there.
    EXPECT_NE(test::ZipEntry(path, "xl/styles.xml").find("<b/>"), std::string::npos);
}

struct LimitCase {
    const char* name;
    std::string record;
    std::string error;
};

TEST(WorkbookPackageTest, RowsAndFieldsBeyondTheSheetAreRefused) {
    std::string wide;
    // The loop runs once more than the sheet has columns, so field 16,385 is the first one too
    // many, and the error names that column.
    for (std::size_t i = 0; i <= kSheetColumns; ++i) wide += "x,";
    // Lengths count UTF-16 units, not characters or bytes. 16,384 emoji make 32,768 units, one too
    // many; so do 32,766 three-byte characters and one emoji, though they are just 32,767
    // characters.
    const std::vector<LimitCase> cases = {
        {"field too long", "a," + std::string(kCellCharacters + 1, 'y'),
         "Line 7, column 2: the field is longer than the 32,767 characters a workbook cell holds"},
        {"field far too long", "\"" + std::string(5 * kCellCharacters, 'y') + "\"",
         "Line 7, column 1: the field is longer than the 32,767 characters a workbook cell holds"},
        {"emoji count two", "a,b," + Repeated("\xF0\x9F\x98\x80", kCellCharacters / 2 + 1),
         "Line 7, column 3: the field is longer than the 32,767 characters a workbook cell holds"},
        {"emoji beside three-byte characters",
         Repeated("\xE6\x97\xA5", kCellCharacters - 1) + "\xF0\x9F\x98\x80",
         "Line 7, column 1: the field is longer than the 32,767 characters a workbook cell holds"},
        {"too many fields", wide,
         "Line 7, column 16,385: the row has more fields than the 16,384 columns of a worksheet"},
    };
    test::TempDir dir;
    std::vector<std::string> paths;
    for (const LimitCase& c : cases) {
        paths.push_back(dir / (std::to_string(paths.size()) + ".xlsx"));
        WorkbookPackage package(
            PlainFileOutput(paths.back(), platform::WriteFile::CreateNew(paths.back())), dir.path(),
            ',');
        package.WriteText("kept");
        package.EndRow();
        // The error may come from a piece of the record or from the end of the row, so both are
        // inside the try; getting past them is the failure.
        try {
            // In pieces, as the reader hands a long record out.
            for (std::size_t at = 0; at < c.record.size(); at += 4096) {
                package.WriteText(std::string_view(c.record).substr(at, 4096));
            }
            package.EndRow();
            ADD_FAILURE() << c.name << ": no error";
        } catch (const CellLimitError& error) {
            // The error knows the column; the line number is supplied by whoever reports it. The 7
            // is given here and is not the row's place in the sheet, which would be 2.
            EXPECT_EQ(error.TextAt(7), c.error) << c.name;
        }
        // The refused row is taken back; the package is finished with the rows before it.
        package.WriteText("after");
        package.EndRow();
        package.Close();
        // The refused row is not counted: just "kept" and "after" are.
        EXPECT_EQ(package.rows(), 2) << c.name;
    }
    // The workbooks are read back together once all are closed. Any cell left over from a refused
    // row would show up beside the two good ones.
    for (const std::string& text : test::WorkbooksAsCsv(paths)) EXPECT_EQ(text, "kept\nafter\n");
}

TEST(WorkbookPackageTest, AWorkbookGivenUpLeavesNoFile) {
    test::TempDir dir;
    const std::string path = dir / "given-up.xlsx";
    {
        // The inner block destroys the package without Close, after a row has been written.
        WorkbookPackage package(PlainFileOutput(path, platform::WriteFile::CreateNew(path)),
                                dir.path(), ',');
        package.WriteText("a,b");
        package.EndRow();
    }
    EXPECT_FALSE(std::filesystem::exists(path));
    // The folder was also given to the package as its scratch folder, so this covers temporary
    // files as well as the workbook.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

}  // namespace
}  // namespace pw::engine
