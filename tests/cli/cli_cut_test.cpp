// parcelwright-split cutting by column value (--by, --count --by) and into equal parts (--parts):
// options, refusals, and many values under a low limit of open files.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/compressed.h"
#include "support/run_cli.h"
#include "support/temp_dir.h"

namespace {

using pw::test::ListNames;
using pw::test::Outcome;
using pw::test::ReadBytes;
using pw::test::RunCli;
using pw::test::RunCliWith;
using pw::test::TempDir;
using pw::test::WriteBytes;

// Covers cuts by the values of one or more columns and cuts into equal parts, from file names and
// contents to messages and exit status. Inputs are small tables, like this one with a line break
// inside a quoted city, or generated rows whose keys are spread by a multiplication so that
// packages have to be continued again and again. Compressed and filtered runs are compared with a
// plain run of the same input, and two tests lower the limit of open files inside the child
// process before the splitter starts.
const char kSales[] = "Country,City\nDE,Berlin\nFR,Paris\nDE,\"Mün\nchen\"\n";

// "country" must find "Country", so case does not matter in names. The quoted city stays one row
// without --records, and its inner line feed is kept while row ends become CR LF.
TEST(CliCutTest, SplitsByAColumnNamedOrNumbered) {
    TempDir dir;
    WriteBytes(dir / "sales.csv", kSales);
    Outcome r = RunCli(dir, {"--repeat-header", "--by", "country", "--output-encoding", "utf8",
                             "sales.csv", "out"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ListNames(dir / "out"), (std::vector<std::string>{"sales_DE.csv", "sales_FR.csv"}));
    EXPECT_EQ(ReadBytes(dir / "out/sales_DE.csv"),
              "Country,City\r\nDE,Berlin\r\nDE,\"Mün\nchen\"\r\n");

    // A number, a limit of rows, a given delimiter, standard input.
    r = RunCli(dir, {"--by", "2", "-n", "1", "--delimiter", ";", "--output-encoding", "utf8", "-",
                     "num"},
               {}, std::string("a;x\nb;y\nc;x\n"));
    EXPECT_EQ(r.status, 0) << r.err;
    // The rows are x, y, x. Packages are numbered within their value, so with one row each x gets
    // 1 and 2, and y starts again at 1.
    EXPECT_EQ(ListNames(dir / "num"),
              (std::vector<std::string>{"Output_x_1.csv", "Output_x_2.csv", "Output_y_1.csv"}));
    EXPECT_EQ(ReadBytes(dir / "num/Output_x_2.csv"), "c;x\r\n");
}

TEST(CliCutTest, CountByPrintsEachValueAndWritesNothing) {
    TempDir dir;
    // Adds an empty value and one with a tab. Tabs separate the fields of the printed count, so
    // the second must be quoted to stay one field, and the empty one is shown as "".
    WriteBytes(dir / "sales.csv", std::string(kSales) + ",nowhere\n\"a\tb\",tab\n");
    Outcome r = RunCli(dir, {"--count", "--header", "--by", "Country", "sales.csv"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Values come in the order they first appear, not sorted. Their rows, 2 + 1 + 1 + 1, add up to
    // the 5 data rows; the header is not counted.
    EXPECT_EQ(r.out, "DE\t2\nFR\t1\n\"\"\t1\n\"a\tb\"\t1\n4 values, 5 rows\n4 files\n");
    EXPECT_EQ(ListNames(dir.path()), (std::vector<std::string>{"sales.csv"}));
}

// Several columns: joined names, a comma of a name written "\,", the count per combination (each
// value a field of its own, then the rows).
TEST(CliCutTest, SplitsAndCountsByCombinationsOfColumns) {
    TempDir dir;
    // The rows a_b,c and a,b_c are different combinations that both join to "a_b_c". The last row
    // has a tab in its city, which cannot simply go into the name.
    WriteBytes(dir / "sales.csv", "Country,\"City, Town\",Shop\\x\nDE,Berlin,a\nFR,Paris,b\n"
                                  "DE,Berlin,c\na_b,c,d\na,b_c,e\nDE,\"a\tb\",f\n");
    // The column list reaches the program as country,City\, town: two columns, the second with a
    // comma in its name.
    Outcome r = RunCli(dir, {"-q", "--header", "--by", "country,City\\, town", "sales.csv", "out"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Six rows, five combinations, five files: one of the two that join to a_b_c gets a suffix
    // after "~" so that neither overwrites the other or mixes with it. The tab becomes "_".
    EXPECT_EQ(ListNames(dir / "out"),
              (std::vector<std::string>{"sales_DE_Berlin.csv", "sales_DE_a_b.csv",
                                        "sales_FR_Paris.csv", "sales_a_b_c.csv",
                                        "sales_a_b_c~b731b3406546c9b4.csv"}));
    EXPECT_EQ(ReadBytes(dir / "out/sales_DE_Berlin.csv"), "\xEF\xBB\xBF" "DE,Berlin,a\r\nDE,Berlin,c\r\n");
    // A backslash before anything else stands for itself; numbers and names mix.
    r = RunCli(dir, {"-q", "--header", "--by", "Shop\\x,1", "-n", "1", "sales.csv", "shop"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Values are joined in the order given to --by, not in that of the input: shop a comes before
    // DE, and the package number last.
    EXPECT_EQ(ListNames(dir / "shop")[0], "sales_a_DE_1.csv");

    r = RunCli(dir, {"--count", "--header", "--by", "1,2", "-n", "1", "sales.csv"});
    EXPECT_EQ(r.status, 0) << r.err;
    // DE with Berlin has two rows and the other four combinations one, so a limit of one row makes
    // 6 files out of 5 combinations.
    EXPECT_EQ(r.out,
              "DE\tBerlin\t2\nFR\tParis\t1\na_b\tc\t1\na\tb_c\t1\nDE\t\"a\tb\"\t1\n"
              "5 combinations, 6 rows\n6 files\n");
}

TEST(CliCutTest, RefusalsExitTwoAndWriteNothing) {
    TempDir dir;
    WriteBytes(dir / "in.csv", "Country,City\nDE,x\n");
    // A pipe that has a name, to show that the refusal does not depend on "-". Nothing writes to
    // it, so a run that opened it in the ordinary way would wait instead of failing.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    // Some mistakes show in the options alone, such as 2,1,2. Others need the header: "city,2"
    // names one column in two ways, which is known once city is found to be column 2, hence the
    // different message.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--by", "Country", "in.csv", "o"},
         "a column name needs --header or --repeat-header (or give its number)"},
        {{"--by", "0", "in.csv", "o"}, "invalid column number '0'"},
        {{"--by", "1,0", "in.csv", "o"}, "invalid column number '0'"},
        {{"--by", "1,", "in.csv", "o"}, "option '--by' needs a column name or number"},
        {{"--by", "2,1,2", "in.csv", "o"}, "column '2' is given twice in --by"},
        {{"--by", "1,City", "in.csv", "o"},
         "a column name needs --header or --repeat-header (or give its number)"},
        {{"--header", "--by", "city,2", "in.csv", "o"}, "Column 2 is chosen twice"},
        {{"--header", "--by", "City,Town", "in.csv", "o"},
         "The header has no column \"Town\"; its columns are \"Country\", \"City\""},
        {{"--header", "--by", "Town", "in.csv", "o"},
         "The header has no column \"Town\"; its columns are \"Country\", \"City\""},
        {{"--parts", "0", "in.csv", "o"}, "invalid number of parts '0' (1 to 100000)"},
        {{"--parts", "100001", "in.csv", "o"}, "invalid number of parts '100001' (1 to 100000)"},
        {{"--parts", "2", "-n", "5", "in.csv", "o"},
         "--parts cannot be combined with -n, --max-bytes or --by"},
        {{"--parts", "2", "--max-bytes", "1K", "in.csv", "o"},
         "--parts cannot be combined with -n, --max-bytes or --by"},
        {{"--parts", "2", "--by", "1", "in.csv", "o"},
         "--parts cannot be combined with -n, --max-bytes or --by"},
        {{"--parts", "2", "-", "o"},
         "--parts needs a file: standard input and pipes cannot be counted before they are "
         "split"},
        {{"--parts", "2", "fifo", "o"},
         "--parts needs a file: standard input and pipes cannot be counted before they are "
         "split"},
    };
    for (const auto& [args, message] : cases) {
        // The text on standard input is there for the case that reads "-"; the others name a file
        // or the pipe.
        Outcome r = RunCli(dir, args, {}, std::string("a\n"));
        EXPECT_EQ(r.status, 2) << message;
        EXPECT_TRUE(r.err.starts_with("parcelwright-split: " + message + "\n")) << r.err;
        // The names a split would have used: by the value DE, or by number for parts.
        EXPECT_FALSE(std::filesystem::exists(dir / "o/in_DE.csv"));
        EXPECT_FALSE(std::filesystem::exists(dir / "o/in_1.csv"));
    }
}

TEST(CliCutTest, PartsAreEqualAndInInputOrder) {
    TempDir dir;
    std::string input = "h\n";
    for (int i = 1; i <= 11; ++i) input += std::to_string(i) + "\n";
    WriteBytes(dir / "in.csv", input);
    Outcome r = RunCli(dir, {"--parts", "3", "--repeat-header", "--output-encoding", "utf8", "-q",
                             "in.csv", "o"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Eleven data rows in three parts give 4, 4 and 3. The repeated header is not counted; with it
    // as a row there would be twelve and the last part would be full.
    EXPECT_EQ(ReadBytes(dir / "o/in_1.csv"), "h\r\n1\r\n2\r\n3\r\n4\r\n");
    EXPECT_EQ(ReadBytes(dir / "o/in_2.csv"), "h\r\n5\r\n6\r\n7\r\n8\r\n");
    EXPECT_EQ(ReadBytes(dir / "o/in_3.csv"), "h\r\n9\r\n10\r\n11\r\n");
}

// Packages by value compressed, or handed to a filter command (each put together first, under a
// low limit of open files too): the same text as the plain ones. A value reaches the command
// only through $FILE, whatever it holds.
TEST(CliCutTest, ByValueCompressedOrHandedToACommand) {
    TempDir dir;
    std::string input = "key,n\n";
    // 7 and 20 share no factor, so the 140 rows run through all 20 keys 7 times, with neighbouring
    // rows in different packages.
    for (int row = 0; row < 140; ++row) {
        input.append("k").append(std::to_string(row * 7 % 20)).append(",");
        input.append(std::to_string(row)).append("\n");
    }
    // Values that would create a file if a shell ran them as part of a command: a substitution,
    // backquotes, and a quote followed by a semicolon.
    input += "\"$(touch pwned1)\",1\n`touch pwned2`,2\n\"a\"\"b;touch pwned3\",3\n";
    WriteBytes(dir / "in.csv", input);
    const std::vector<std::string> common = {"-q", "--repeat-header", "--by", "key", "-n", "3",
                                             "--output-encoding", "utf8", "in.csv"};
    // Runs the common options plus those of a case. TMPDIR points into the test folder so that
    // leftovers can be seen, and files, when not 0, caps the open files of the child.
    auto run = [&](std::vector<std::string> options, const std::string& out, int files = 0) {
        std::vector<std::string> args = common;
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(out);
        return RunCliWith(dir, args, {"TMPDIR=" + (dir / "tmp")}, std::nullopt, [files] {
            if (files == 0) return;
            const rlimit limit{static_cast<rlim_t>(files), static_cast<rlim_t>(files)};
            // Ends the child at once if the limit cannot be set, so the run fails with 126 instead
            // of passing without the limit.
            if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(126);
        });
    };
    std::filesystem::create_directory(dir / "tmp");
    ASSERT_EQ(run({}, "plain").status, 0);
    const std::vector<std::string> names = ListNames(dir / "plain");
    // Seven rows in packages of 3 make 3 packages for each of the 20 keys, 60 in all, and the
    // three special values add one each: 63.
    ASSERT_EQ(names.size(), 3 + 20 * 3u);
    // The file name has the value without its quotes, while the row keeps them as they were in the
    // input.
    EXPECT_EQ(ReadBytes(dir / "plain/in_$(touch pwned1)_1.csv"), "key,n\r\n\"$(touch pwned1)\",1\r\n");
    struct Case {
        std::vector<std::string> options;
        const char* suffix;
        int files;
    };
    const Case cases[] = {
        {{"--compress", "gzip"}, ".gz", 0},
        {{"--compress", "zstd"}, ".zst", 24},
        {{"--filter", "cat > \"$FILE\""}, "", 0},
        {{"--filter", "cat > \"$FILE\"", "--filter-jobs", "3"}, "", 24},
        {{"--filter", "cat > \"$FILE\"", "--compress", "gzip"}, ".gz", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.back() + " " + std::to_string(c.files));
        // Starts from an empty folder, since files of the case before would upset the count of
        // names.
        std::filesystem::remove_all(dir / "o");
        std::filesystem::create_directory(dir / "o");
        const Outcome r = run(c.options, "o", c.files);
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_EQ(ListNames(dir / "o").size(), names.size());
        for (const std::string& name : names) {
            // The suffix follows the compression, so a filter alone leaves the plain name.
            const std::string bytes = ReadBytes(dir / ("o/" + name + c.suffix));
            // Made a std::string because comparing two char pointers would compare addresses, not
            // text.
            const std::string text = c.suffix == std::string(".gz")    ? pw::test::Gunzip(bytes)
                                     : c.suffix == std::string(".zst") ? pw::test::Unzstd(bytes)
                                                                       : bytes;
            EXPECT_EQ(text, ReadBytes(dir / ("plain/" + name))) << name;
        }
        // Packages put together in temporary files must leave none behind, also under the limit.
        EXPECT_TRUE(ListNames(dir / "tmp").empty());
    }
    // A command that fails fails the run, as without --by.
    const Outcome failed = run({"--filter", "cat > /dev/null; exit 3"}, "o");
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.err.find("failed: exit status 3"), std::string::npos) << failed.err;
    EXPECT_TRUE(ListNames(dir / "tmp").empty());
    // The splitter runs in the test folder, so a value run as a command would have left its file
    // here.
    for (const char* pwned : {"pwned1", "pwned2", "pwned3"}) {
        EXPECT_FALSE(std::filesystem::exists(dir / pwned)) << pwned;
    }
}

// Many more values than the process may open files, in a child limited to 40 descriptors.
TEST(CliCutTest, ManyValuesUnderALowLimitOfOpenFiles) {
    TempDir dir;
    constexpr int kValues = 3000;
    std::string input;
    // 7 and 3000 share no factor, so each value comes back 3000 rows later, three times in all.
    // With 40 descriptors the 3000 packages cannot stay open together, and each must be continued
    // after many others were written.
    for (int row = 0; row < 3 * kValues; ++row) {
        input.append("v").append(std::to_string(row * 7 % kValues)).append(",")
            .append(std::to_string(row)).append("\n");
    }
    WriteBytes(dir / "in.csv", input);
    Outcome r = RunCliWith(dir, {"-q", "--by", "1", "--output-encoding", "utf8", "in.csv", "o"},
                           {}, std::nullopt, [] {
                               const rlimit limit{40, 40};
                               if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(126);
                           });
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ListNames(dir / "o").size(), static_cast<std::size_t>(kValues));
    std::string expected;
    for (int row = 0; row < 3 * kValues; ++row) {
        // Rows 1462, 4462 and 7462 qualify: 1462 * 7 = 10234, which leaves 1234 after 3 * 3000.
        // They must be in the package in input order, with none lost or repeated.
        if (row * 7 % kValues == 1234) expected += "v1234," + std::to_string(row) + "\r\n";
    }
    EXPECT_EQ(ReadBytes(dir / "o/in_v1234.csv"), expected);
}

}  // namespace
