// parcelwright-split with workbook inputs, through the real LibreOffice Calc.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/run_cli.h"
#include "support/temp_dir.h"
#include "support/workbooks.h"

namespace {

using pw::test::ListNames;
using pw::test::Outcome;
using pw::test::ReadBytes;
using pw::test::RunCli;
using pw::test::TempDir;
using pw::test::WriteBytes;

// Both runs read the same four-row sheet, and the locale shapes the numbers: 1.234,50 under de_DE,
// 1,234.50 under C. With -n 3 the four rows become packages of 3 and 1; without -n they stay in
// one. Quoting follows the delimiter in use, so x;y is quoted when ";" separates the fields and
// stays bare with tabs.
TEST(CliWorkbookTest, SplitsTheFirstWorksheetWithTheLocalesOrTheGivenDelimiter) {
    TempDir dir;
    pw::test::MakeThreeSheetWorkbook(dir / "Book.xlsx");
    struct Case {
        std::vector<std::string> args;
        const char* locale;
        std::string folder;
        std::vector<std::string> packages;
        std::string text;  // all packages together
    } cases[] = {
        // A decimal comma makes ";" the list separator.
        {{"-n", "3", "--output-encoding", "utf8", "Book.xlsx", "de"}, "LC_ALL=de_DE.UTF-8", "de",
         {"Book_1.csv", "Book_2.csv"},
         ";;;\r\n;a,b;\"say \"\"hi\"\"\";\"x;y\"\r\n;line1 line2;$1.234,50;12,34%\r\n"
         ";2023-03-15;Grüße 日本;\r\n"},
        {{"--delimiter", "tab", "--output-encoding", "utf8", "Book.xlsx", "tab"}, "LC_ALL=C.UTF-8",
         "tab", {"Book_1.csv"},
         "\t\t\t\r\n\ta,b\t\"say \"\"hi\"\"\"\tx;y\r\n\tline1 line2\t$1,234.50\t12.34%\r\n"
         "\t2023-03-15\tGrüße 日本\t\r\n"},
    };
    for (const Case& c : cases) {
        const Outcome r = RunCli(dir, c.args, {c.locale});
        EXPECT_EQ(r.status, 0) << r.err;
        // Status lines go to standard error, one per package in the order written, so the whole
        // stream can be compared exactly.
        std::string expectedErr = "Reading Excel File...\n";
        for (const std::string& name : c.packages) expectedErr += "Writing " + c.folder + "/" + name + "...\n";
        EXPECT_EQ(r.err, expectedErr + "Completed\n");
        // A wrong set of names stops the test here, because the loop below reads the files by
        // these names.
        ASSERT_EQ(ListNames(dir / c.folder), c.packages);
        std::string text;
        for (const std::string& name : c.packages) text += ReadBytes(dir / (c.folder + "/" + name));
        EXPECT_EQ(text, c.text);
    }
}

TEST(CliWorkbookTest, CountsRowsAndFailsWithTheReasonForWorkbooksItCannotRead) {
    TempDir dir;
    pw::test::MakeThreeSheetWorkbook(dir / "Book.xlsx");
    // The start of a compound document, then nothing that makes sense.
    WriteBytes(dir / "damaged.xls",
               std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(3000, 'Z'));
    // Left empty and later passed as the whole PATH, so a search for a program there finds none.
    std::filesystem::create_directory(dir / "no-programs");

    Outcome r = RunCli(dir, {"--count", "Book.xlsx"}, {"LC_ALL=C.UTF-8"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The size in KB depends on the generated workbook file, so the checks pin the text on either
    // side of it.
    EXPECT_TRUE(r.out.starts_with("Input File: Book.xlsx (")) << r.out;
    EXPECT_TRUE(r.out.ends_with(" KB) (4 rows)\n1 file\n")) << r.out;

    r = RunCli(dir, {"-q", "damaged.xls", "out"}, {"LC_ALL=C.UTF-8"});
    EXPECT_EQ(r.status, 1);
    // The argument is relative, yet the message names the full path.
    EXPECT_EQ(r.err, "Cannot read workbook \"" + (dir / "damaged.xls") +
                         "\". LibreOffice Calc cannot open it: it is damaged, encrypted or not a "
                         "workbook.\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "out"));  // nothing written, not even it

    // No LibreOffice: said so, with how to install it; nothing written.
    const std::string missing =
        "Reading Excel workbooks needs LibreOffice Calc, which is not installed. Install it with "
        "\"sudo apt install libreoffice-calc-nogui\"\n";
    // Splitting and counting both have to read the workbook, so both must give the same message.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-q", "Book.xlsx", "none"},
          std::vector<std::string>{"--count", "Book.xlsx"}}) {
        r = RunCli(dir, args, {"PATH=" + (dir / "no-programs")});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, missing);
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "none"));
}

// Ctrl-C while LibreOffice reads the workbook: the run ends at once with the shell's status for
// SIGINT, nothing is written, and LibreOffice and what it started are ended too instead of being
// left running in their own process group.
TEST(CliWorkbookTest, AnInterruptEndsTheConversionWithTheApplication) {
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"Book.xlsx", "out"}, "Reading Excel File...\nCancelled: 0 packages written to out\n"},
        {{"--count", "Book.xlsx"}, ""},
    };
    // Each case gets a folder of its own, so files left by one cannot spoil the checks of the
    // other.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        TempDir dir;
        // Passed as TMPDIR below: whatever the run puts there must be gone when it ends.
        std::filesystem::create_directory(dir / "tmp");
        pw::test::MakeNumberedWorkbook(dir / "Book.xlsx", 1, 1);
        const pw::test::ApplicationThatNeverAnswers application(
            dir.path(), pw::test::ApplicationThatNeverAnswers::WhenUp::InterruptsItsCaller);

        // The test folder comes first in PATH, so a program placed there is found before one of
        // the same name in /usr/bin.
        const Outcome r = RunCli(
            dir, c.args, {"PATH=" + dir.path() + ":/usr/bin:/bin", "TMPDIR=" + (dir / "tmp")});
        // A shell reports death by a signal as 128 plus its number; SIGINT is 2, hence 130.
        EXPECT_EQ(r.status, 130) << r.err;
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
        // The output folder may or may not have been made before the interrupt; if it was, it must
        // be empty.
        if (std::filesystem::exists(dir / "out")) {
            EXPECT_EQ(ListNames(dir / "out"), std::vector<std::string>{});
        }
        EXPECT_EQ(ListNames(dir / "tmp"), std::vector<std::string>{});
        EXPECT_TRUE(application.HelperEnded());
    }
}

}  // namespace
