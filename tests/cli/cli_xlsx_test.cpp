// parcelwright-split --format xlsx: packages read back through the real LibreOffice Calc.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_cli.h"
#include "support/temp_dir.h"
#include "support/workbooks.h"

namespace {

using pw::test::ListNames;
using pw::test::Outcome;
using pw::test::RunCli;
using pw::test::TempDir;
using pw::test::WriteBytes;

// All cases run first and their package paths are collected, then one conversion reads everything
// back and the texts are compared by position. Each case therefore needs as many texts as
// packages, in the same order, or the comparisons after it shift.
TEST(CliXlsxTest, FilesStreamsAndWorkbooksBecomeWorkbooks) {
    TempDir dir;
    // Four records on five lines, since the last field has a line break inside its quotes. No
    // delimiter is given for this file, so the "|" must be detected, the quoted one must stay in
    // its field, and 00123 must keep its zeros.
    WriteBytes(dir / "data.csv", "id|name\r\n1|\"a|b\"\r\n2|00123\r\n3|\"x\ny\"\r\n");
    pw::test::MakeNumberedWorkbook(dir / "Book.xlsx", 3, 2);
    struct Case {
        std::vector<std::string> args;
        std::string input;  // standard input, when not empty
        std::string folder;
        std::vector<std::string> packages;
        std::vector<std::string> texts;  // as LibreOffice reads each package
    };
    // With --repeat-header the header is not counted: three data rows at -n 2 give a header and 2
    // rows, then a header and 1. Without it, as for the stream, -n 1 puts each line in a package
    // of its own.
    const std::vector<Case> cases = {
        {{"--format", "xlsx", "--repeat-header", "-n", "2", "data.csv", "file"},
         "",
         "file",
         {"data_1.xlsx", "data_2.xlsx"},
         {"id,name\n1,a|b\n2,00123\n", "id,name\n3,\"x\ny\"\n"}},
        {{"--format", "xlsx", "--delimiter", ";", "-n", "1", "-", "stream"},
         "a;1.50\nb;-0\n",
         "stream",
         {"Output_1.xlsx", "Output_2.xlsx"},
         {"a,1.50\n", "b,-0\n"}},
        {{"--format", "xlsx", "-n", "2", "Book.xlsx", "book"},
         "",
         "book",
         {"Book_1.xlsx", "Book_2.xlsx"},
         {"r1c1,r1c2\nr2c1,r2c2\n", "r3c1,r3c2\n"}},
        // Each whole workbook handed to a command, which makes the file.
        {{"--format", "xlsx", "--repeat-header", "-n", "2", "--filter",
          "mkdir -p \"$(dirname \"$FILE\")\" && cat > \"$FILE\"", "data.csv", "filtered"},
         "",
         "filtered",
         {"data_1.xlsx", "data_2.xlsx"},
         {"id,name\n1,a|b\n2,00123\n", "id,name\n3,\"x\ny\"\n"}},
        // More parts than rows: the last workbook holds the header alone.
        {{"--format", "xlsx", "--repeat-header", "--parts", "4", "data.csv", "parts"},
         "",
         "parts",
         {"data_1.xlsx", "data_2.xlsx", "data_3.xlsx", "data_4.xlsx"},
         {"id,name\n1,a|b\n", "id,name\n2,00123\n", "id,name\n3,\"x\ny\"\n", "id,name\n"}},
    };
    std::vector<std::string> paths;
    for (const Case& c : cases) {
        const Outcome r = c.input.empty() ? RunCli(dir, c.args, {"LC_ALL=C.UTF-8"})
                                          : RunCli(dir, c.args, {"LC_ALL=C.UTF-8"}, c.input);
        EXPECT_EQ(r.status, 0) << c.folder << ": " << r.err;
        EXPECT_NE(r.err.find("Writing " + c.folder + "/" + c.packages.back() + "...\nCompleted\n"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(ListNames(dir / c.folder), c.packages) << c.folder;
        for (const std::string& name : c.packages) paths.push_back(dir / (c.folder + "/" + name));
    }
    // A second run never overwrites.
    EXPECT_EQ(RunCli(dir, cases[0].args).status, 0);
    // Taken names get a number before the extension. The collected paths point to the first run's
    // files and are read back after this run, so the text checks also show that those files were
    // left as they were.
    EXPECT_EQ(ListNames(dir / "file"),
              (std::vector<std::string>{"data_1 (2).xlsx", "data_1.xlsx", "data_2 (2).xlsx",
                                        "data_2.xlsx"}));

    const std::vector<std::string> back = pw::test::WorkbooksAsCsv(paths);
    std::size_t at = 0;
    for (const Case& c : cases) {
        for (const std::string& text : c.texts) EXPECT_EQ(back[at++], text) << c.folder;
    }
}

TEST(CliXlsxTest, SaysWhatASheetCannotHold) {
    TempDir dir;
    WriteBytes(dir / "in.csv", "a\nb\n" + std::string(32768, 'x') + "\n");
    Outcome r = RunCli(
        dir, {"--format", "xlsx", "-q", "-n", "999999999", "--repeat-header", "in.csv", "o"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "Warning: Rows per package lowered to 1,048,575: a worksheet holds 1,048,576 rows, "
              "the header included.\n"
              "Line 3, column 1: the field is longer than the 32,767 characters a workbook cell "
              "holds.\n");
    // The package before it holds the header and the row before it.
    EXPECT_EQ(ListNames(dir / "o"), (std::vector<std::string>{"in_1.xlsx"}));
    EXPECT_EQ(pw::test::WorkbooksAsCsv({dir / "o/in_1.xlsx"})[0], "a\nb\n");
}

}  // namespace
