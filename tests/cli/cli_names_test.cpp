// parcelwright-split naming its packages: --pad and --name-template, the names they give in
// every mode, and the templates refused before anything is written.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_cli.h"
#include "support/temp_dir.h"

namespace {

using pw::test::ListNames;
using pw::test::Outcome;
using pw::test::ReadBytes;
using pw::test::RunCli;
using pw::test::TempDir;
using pw::test::WriteBytes;

using Names = std::vector<std::string>;

// Checks the names parcelwright-split gives its packages by running it on a small CSV and listing
// the output folder afterwards. Two tests loop over tables of options and append the same input
// and output arguments to each row: one expects exact names, the other exit status 2 and an
// untouched folder. Between them, a third runs one command twice, so that the second run finds its
// names taken. The text here is the shared input: three rows with --header, two of DE and one of
// FR, and four without it.
const char kSales[] = "Country,City\nDE,Berlin\nFR,Paris\nDE,Bonn\n";

TEST(CliNamesTest, PadAndTemplatesNameThePackages) {
    struct Case {
        std::vector<std::string> options;
        Names expected;
    };
    // Under --by the number restarts for each value: with one row per package DE gets 1 and 2, and
    // FR its own 1. A template without {ext} gives names without an extension, as in "1-DE".
    const Case cases[] = {
        {{"--header", "-n", "1"}, {"sales_1.csv", "sales_2.csv", "sales_3.csv"}},
        {{"--header", "-n", "1", "--pad", "3"}, {"sales_001.csv", "sales_002.csv", "sales_003.csv"}},
        {{"--header", "-n", "1", "--name-template", "part-{n:02}{ext}"},
         {"part-01.csv", "part-02.csv", "part-03.csv"}},
        {{"-n", "2", "--name", "x", "--ext", ".txt", "--name-template", "{n}.{name}{ext}"},
         {"1.x.txt", "2.x.txt"}},
        {{"--header", "--by", "Country"}, {"sales_DE.csv", "sales_FR.csv"}},
        {{"--header", "--by", "Country", "-n", "1", "--pad", "2"},
         {"sales_DE_01.csv", "sales_DE_02.csv", "sales_FR_01.csv"}},
        {{"--header", "--by", "Country", "--name-template", "{value}{ext}"}, {"DE.csv", "FR.csv"}},
        {{"--header", "--by", "Country", "-n", "1", "--name-template", "{n}-{value}"},
         {"1-DE", "1-FR", "2-DE"}},
        {{"--parts", "2", "--pad", "2"}, {"sales_01.csv", "sales_02.csv"}},
    };
    for (const Case& c : cases) {
        // Each case gets a new folder, since a name left there by an earlier case could turn a
        // later one into its "(2)" form.
        TempDir dir;
        WriteBytes(dir / "sales.csv", kSales);
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"sales.csv", "out"});
        const Outcome r = RunCli(dir, args);
        EXPECT_EQ(r.status, 0) << r.err;
        // Two arguments were appended after the options, so the last option stands third from the
        // end.
        EXPECT_EQ(ListNames(dir / "out"), c.expected) << args[args.size() - 3];
    }
}

TEST(CliNamesTest, TakenNamesStepAroundTheNumberAndValue) {
    TempDir dir;
    WriteBytes(dir / "sales.csv", kSales);
    const std::vector<std::string> args = {"--header", "--by", "Country", "--name-template",
                                           "{value}~{n:02}.part{ext}", "-n", "5", "sales.csv",
                                           "out"};
    ASSERT_EQ(RunCli(dir, args).status, 0);
    const Outcome r = RunCli(dir, args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ListNames(dir / "out"),
              (Names{"DE~01 (2).part.csv", "DE~01.part.csv", "FR~01 (2).part.csv",
                     "FR~01.part.csv"}));
    // The literal is cut after the mark because D and E are hexadecimal digits and would be read
    // into the \xBF escape.
    EXPECT_EQ(ReadBytes(dir / "out/DE~01 (2).part.csv"),
              "\xEF\xBB\xBF" "DE,Berlin\r\nDE,Bonn\r\n");
}

TEST(CliNamesTest, TemplatesThatCouldLeaveTheFolderOrMeetExitTwoAndWriteNothing) {
    struct Case {
        std::vector<std::string> options;
        const char* error;  // part of the message
    };
    // "{value}{n}" is refused because its names can collide: value "1" with number 12 and value
    // "11" with number 2 would both give "112".
    const Case cases[] = {
        {{"--name-template", "../{n}"}, "\"/\""},
        {{"--name-template", "sub/{name}_{n}"}, "\"/\""},
        {{"--name-template", "{name}.csv"}, "needs {n}"},
        {{"--header", "--by", "Country", "--name-template", "{name}_{n}"}, "needs {value}"},
        {{"--header", "--by", "Country", "-n", "1", "--name-template", "{value}"}, "needs {n}"},
        {{"--header", "--by", "Country", "-n", "1", "--name-template", "{value}{n}"},
         "other than a digit"},
        {{"--name-template", "{value}_{n}"}, "--by"},
        {{"--name-template", "{n}_{n}"}, "once"},
        {{"--name-template", "{nope}_{n}"}, "not {nope}"},
        {{"--name-template", "{n:0}"}, "invalid name template"},
        {{"--name-template", ".{n}"}, "hidden"},
        {{"--pad", "0"}, "invalid width"},
        {{"--pad", "19"}, "invalid width"},
        {{"--pad", "2", "--name-template", "{n}"}, "--pad cannot be combined"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        WriteBytes(dir / "sales.csv", kSales);
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"sales.csv", "out"});
        const Outcome r = RunCli(dir, args);
        EXPECT_EQ(r.status, 2) << c.options.back();
        EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
        // The input must be the only entry, so even an empty "out" fails the case.
        EXPECT_EQ(ListNames(dir.path()), Names{"sales.csv"}) << c.options.back();
    }
}

}  // namespace
