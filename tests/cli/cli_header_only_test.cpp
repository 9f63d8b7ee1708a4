// parcelwright-split with an input that holds its header row and no data row: whatever the mode,
// no package (no file holding a byte-order mark alone, no header alone), and the run says so.

#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/compressed.h"
#include "support/run_cli.h"
#include "support/temp_dir.h"
#include "support/workbooks.h"

namespace {

using pw::test::Gzip;
using pw::test::ListNames;
using pw::test::Outcome;
using pw::test::RunCli;
using pw::test::TempDir;
using pw::test::WriteBytes;

const std::string kSaid =
    "Warning: The input holds only its header row: no package was written.\n";

// A workbook whose first sheet holds one row, the header.
void MakeHeaderOnlyWorkbook(const std::string& path) {
    lxw_workbook* book = workbook_new(path.c_str());
    lxw_worksheet* sheet = workbook_add_worksheet(book, "Header");
    worksheet_write_string(sheet, 0, 0, "id", nullptr);
    worksheet_write_string(sheet, 0, 1, "v", nullptr);
    ASSERT_EQ(workbook_close(book), LXW_NO_ERROR);
}

TEST(CliHeaderOnlyTest, NoPackageInAnyMode) {
    TempDir dir;
    const std::string header = "id,v,w\r\n";
    WriteBytes(dir / "h.csv", header);
    WriteBytes(dir / "lf.csv", "id,v,w");  // no line break at its end
    WriteBytes(dir / "h.csv.gz", Gzip(header));
    WriteBytes(dir / "mark.csv", "\xEF\xBB\xBF");  // one empty line: the header
    struct Case {
        std::vector<std::string> args;  // the output folder "o" is added
        std::optional<std::string> input = std::nullopt;
    } cases[] = {
        {{"--header", "h.csv"}},
        {{"--repeat-header", "h.csv"}},
        {{"--repeat-header", "lf.csv"}},
        {{"--header", "mark.csv"}},
        {{"--repeat-header", "-"}, header},
        {{"--repeat-header", "h.csv.gz"}},
        {{"--repeat-header", "-"}, Gzip(header)},
        {{"--repeat-header", "--compress", "gzip", "h.csv"}},
        {{"--repeat-header", "--compress", "zstd:5", "h.csv"}},
        {{"--repeat-header", "--output-encoding", "utf16lebom", "h.csv"}},
        {{"--repeat-header", "--format", "xlsx", "h.csv"}},
        {{"--repeat-header", "--parts", "4", "h.csv"}},
        {{"--header", "--parts", "4", "h.csv"}},
        {{"--repeat-header", "--parts", "4", "--format", "xlsx", "h.csv"}},
        {{"--repeat-header", "--max-bytes", "5", "h.csv"}},
        {{"--repeat-header", "--records", "h.csv"}},
        {{"--repeat-header", "--by", "v", "h.csv"}},
        {{"--repeat-header", "--by", "2", "-n", "1", "h.csv"}},
        {{"--repeat-header", "--filter", "cat > \"$FILE\"", "h.csv"}},
        {{"--repeat-header", "--by", "1", "--filter", "cat > \"$FILE\"", "h.csv"}},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(dir / "o");
        std::filesystem::create_directory(dir / "o");  // filter commands write here
        std::vector<std::string> args = c.args;
        args.push_back("o");
        const Outcome r = RunCli(dir, args, {"LC_ALL=C.UTF-8"}, c.input);
        std::string shown;
        for (const std::string& arg : args) shown += arg + " ";
        EXPECT_EQ(r.status, 0) << shown << r.err;
        EXPECT_EQ(r.err, kSaid + "Completed\n") << shown;
        EXPECT_EQ(ListNames(dir / "o"), std::vector<std::string>{}) << shown;
        // Even quiet, the user hears that nothing was written.
        args.insert(args.begin(), "-q");
        EXPECT_EQ(RunCli(dir, args, {"LC_ALL=C.UTF-8"}, c.input).err, kSaid) << shown;
    }
}

TEST(CliHeaderOnlyTest, EmptyInputAndOneDataRowAreUnchanged) {
    TempDir dir;
    WriteBytes(dir / "e.csv", "");
    WriteBytes(dir / "one.csv", "id\r\n1\r\n");
    // An empty input is no header-only one: no package, nothing said.
    Outcome r = RunCli(dir, {"--repeat-header", "--parts", "3", "e.csv", "e"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "Completed\n");
    EXPECT_EQ(ListNames(dir / "e"), std::vector<std::string>{});
    // A data row makes its package, opened when the row arrives.
    r = RunCli(dir, {"--repeat-header", "one.csv", "one"});
    EXPECT_EQ(r.err, "Writing one/one_1.csv...\nCompleted\n");
    EXPECT_EQ(pw::test::ReadBytes(dir / "one/one_1.csv"), "\xEF\xBB\xBF" "id\r\n1\r\n");
}

// A sheet of one row, and an empty sheet (its text is one empty row): the header alone.
TEST(CliHeaderOnlyTest, WorkbookWithAHeaderRowAloneOrAnEmptySheet) {
    TempDir dir;
    MakeHeaderOnlyWorkbook(dir / "h.xlsx");
    pw::test::MakeEmptyFirstSheetWorkbook(dir / "empty.xlsx");
    for (const char* book : {"h.xlsx", "empty.xlsx"}) {
        std::filesystem::remove_all(dir / "o");
        const Outcome r = RunCli(dir, {"--repeat-header", book, "o"}, {"LC_ALL=C.UTF-8"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "Reading Excel File...\n" + kSaid + "Completed\n") << book;
        EXPECT_EQ(ListNames(dir / "o"), std::vector<std::string>{}) << book;
    }
}

}  // namespace
