// parcelwright-split --count: rows counted as the split reads them (encoding, records,
// compression), the estimate equal to the packages the same options make, and the options it
// cannot answer for refused.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/compressed.h"
#include "support/run_cli.h"
#include "support/temp_dir.h"

namespace {

using pw::test::ListNames;
using pw::test::Outcome;
using pw::test::RunCli;
using pw::test::RunCliWith;
using pw::test::TempDir;
using pw::test::WriteBytes;

// Checks --count in two ways: against row counts worked out by hand, and against the packages a
// real split leaves in its folder. The helpers build the inputs (this one widens ASCII to UTF-16,
// the next makes numbered tables) and pick the row count out of the printed line. The first test
// gives the same bytes as a file and through standard input; the second runs the same options
// twice, counting and then splitting; the last checks refusals. LC_ALL=C is set for the runs so
// that the printed text can be compared.
std::string Utf16(const std::string& ascii, bool bigEndian, bool mark) {
    std::string bytes;
    if (mark) bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char c : ascii) {
        // Appended as a char: as a string literal, "\0" would count as empty and add nothing.
        if (bigEndian) bytes += '\0';
        bytes += c;
        if (!bigEndian) bytes += '\0';
    }
    return bytes;
}

// "id,v" and rows "1,x" ... "<n>,x", each ended by CR LF.
std::string Table(int rows) {
    std::string text = "id,v\r\n";
    // The header is a line too, so Table(200) has 201 rows unless an option sets the header apart.
    for (int i = 1; i <= rows; ++i) text += std::to_string(i) + ",x\r\n";
    return text;
}

// The rows the first line of --count shows: "(<n> rows)".
std::string CountedRows(const std::string& out) {
    // In "(9 bytes) (3 rows)" the first match is the end of the size and the start of the count;
    // the number begins 3 characters after it and stops before " rows)".
    const std::size_t open = out.find(") (");
    const std::size_t close = out.find(" rows)");
    // "?" equals no expected count, so output of another shape fails the comparison and is shown.
    if (open == std::string::npos || close == std::string::npos) return "?";
    return out.substr(open + 3, close - open - 3);
}

TEST(CliCountTest, RowsAsTheSplitReadsThem) {
    TempDir dir;
    const std::string three = "a\r\nb\r\nc\r\n";
    // Four lines but three records, as the second record has a line break inside its quotes. Cases
    // that differ only in --records therefore expect 4 or 3.
    const std::string quoted = "id,v\r\n1,\"two\r\nlines\"\r\n2,y\r\n";
    // The unmarked UTF-16 case expects 7 because it is read byte by byte: the zero between CR and
    // LF makes them two breaks, so three lines give six rows, and the zero after the last LF is a
    // seventh. In code page 932, 0x81 starts a two-byte character, yet the LF after it must still
    // end the row.
    const struct {
        const char* name;
        std::string bytes;
        std::vector<std::string> options;
        const char* rows;
    } cases[] = {
        {"UTF-16 LE with mark", Utf16(three, false, true), {}, "3"},
        {"UTF-16 BE with mark", Utf16(three, true, true), {}, "3"},
        {"UTF-16 LE with mark, ANSI chosen", Utf16(three, false, true),
         {"--input-encoding", "ansi"}, "3"},
        {"UTF-16 LE without mark, chosen", Utf16(three, false, false),
         {"--input-encoding", "utf16le"}, "3"},
        {"UTF-16 BE without mark, chosen", Utf16(three, true, false),
         {"--input-encoding", "utf16be"}, "3"},
        {"UTF-16 LE without mark, automatic: 8-bit", Utf16(three, false, false), {}, "7"},
        {"UTF-16 records", Utf16(quoted, false, true), {"--records"}, "3"},
        {"UTF-16 lines", Utf16(quoted, false, true), {}, "4"},
        {"UTF-8 with mark", "\xEF\xBB\xBF" + three, {}, "3"},
        {"UTF-8 without mark", "\xC3\xA9t\xC3\xA9\r\n" + three, {"--input-encoding", "utf8"}, "4"},
        {"ANSI in another code page", "\x82\xA0\r\n\x81\n" + three,
         {"--input-encoding", "ansi", "--codepage", "932"}, "5"},
        {"records", quoted, {"--records"}, "3"},
        {"records in workbook packages", quoted, {"--format", "xlsx"}, "3"},
        {"gzip", pw::test::Gzip(quoted), {}, "4"},
        {"zstd records", pw::test::Zstd(quoted), {"--records"}, "3"},
        {"zstd UTF-16 records", pw::test::Zstd(Utf16(quoted, true, true)), {"--records"}, "3"},
        {"no break at the end", "a\nb", {}, "2"},
        {"records: a stray quote is text", "Bob,Paris,5ft10\"\nAnn,Rome,6ft\nCid,Oslo,5ft\n",
         {"--records"}, "3"},
        {"records cut by the delimiter given", "a;\"x\ny\";b\nc;d;e\n",
         {"--records", "--delimiter", ";"}, "2"},
        {"records cut by the delimiter found", "a;\"x\ny\";b\nc;d;e\n", {"--records"}, "2"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Compressed cases get a plain .csv name too, so the compression has to be found without
        // help from the extension.
        const std::string name = "in" + std::to_string(n++) + ".csv";
        WriteBytes(dir / name, c.bytes);
        std::vector<std::string> args{"--count"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        // The input goes last, because the piped run below replaces the last argument with "-".
        args.push_back(name);
        const Outcome r = RunCli(dir, args, {"LC_ALL=C"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(CountedRows(r.out), c.rows) << r.out;
        // Standard input is counted the same way.
        const Outcome piped = RunCliWith(dir, [&] {
            std::vector<std::string> streamed = args;
            streamed.back() = "-";
            return streamed;
        }(), {"LC_ALL=C"}, c.bytes, {});
        EXPECT_EQ(CountedRows(piped.out), c.rows) << piped.out << piped.err;
    }
}

// The estimate is the number of packages the split with the same options writes.
TEST(CliCountTest, TheEstimateIsWhatTheSplitWrites) {
    TempDir dir;
    WriteBytes(dir / "t200.csv", Table(200));
    WriteBytes(dir / "t1000.csv", Table(1000));
    WriteBytes(dir / "header.csv", "id,v\r\n");
    WriteBytes(dir / "empty.csv", "");
    // 99 numbered rows and the header make 100 rows, so with 10 a package the header decides
    // nothing unless --header drops it: 100 and 99 rows both need 10 packages.
    WriteBytes(dir / "u16.csv", Utf16(Table(99), false, true));
    // Big-endian without a mark: the cases that use it must name the encoding.
    WriteBytes(dir / "u16nomark.csv", Utf16(Table(99), true, false));
    WriteBytes(dir / "t1000.csv.gz", pw::test::Gzip(Table(1000)));
    // Four records on six lines: with 2 a package that is 2 packages by records and 3 by lines.
    WriteBytes(dir / "quoted.csv", "id,v\r\n1,\"a\r\nb\"\r\n2,\"c\r\nd\"\r\n3,e\r\n");
    WriteBytes(dir / "stray.csv", "Bob,Paris,5ft10\"\nAnn,Rome,6ft\nCid,Oslo,5ft\n");
    // Value a has three rows, b and c one. Limited to 2 rows, a needs two packages, so --by 1
    // gives 4 in all; by name without a limit it gives 3.
    WriteBytes(dir / "values.csv", "k,v\n" + std::string("a,1\nb,2\na,3\na,4\nc,5\n"));
    // Options and input name only: --count goes in front for one run, -q in front and an output
    // folder behind for the other, so both runs answer for the same request.
    const std::vector<std::vector<std::string>> cases = {
        {"t1000.csv"},
        {"--header", "t1000.csv"},  // 1,000 data rows: 20 packages, not 21
        {"--repeat-header", "-n", "7", "t1000.csv"},
        {"-n", "1001", "t1000.csv"},
        {"--header", "-n", "1000", "t1000.csv"},
        {"--parts", "3", "t200.csv"},
        {"--parts", "3", "--header", "t200.csv"},
        {"--parts", "300", "t200.csv"},
        {"--parts", "4", "header.csv"},
        {"--parts", "4", "empty.csv"},
        {"--header", "header.csv"},
        {"header.csv"},
        {"empty.csv"},
        {"-n", "10", "u16.csv"},
        {"--header", "-n", "10", "u16.csv"},
        {"--input-encoding", "utf16be", "-n", "10", "u16nomark.csv"},
        {"--parts", "7", "--input-encoding", "utf16be", "u16nomark.csv"},
        {"-n", "100", "t1000.csv.gz"},
        {"--records", "-n", "2", "quoted.csv"},
        {"--records", "-n", "2", "--header", "quoted.csv"},
        {"-n", "2", "quoted.csv"},
        {"--format", "xlsx", "-n", "2", "--header", "quoted.csv"},
        {"--compress", "zstd", "--output-encoding", "utf16lebom", "-n", "300", "t1000.csv"},
        {"--name", "p", "--ext", ".txt", "-n", "99", "t1000.csv"},
        {"--records", "-n", "1", "stray.csv"},
        {"--by", "2", "stray.csv"},
        {"--by", "1", "-n", "2", "--header", "values.csv"},
        {"--by", "k", "--header", "values.csv"},
    };
    int n = 0;
    for (const std::vector<std::string>& options : cases) {
        std::string shown;
        for (const std::string& option : options) shown += option + " ";
        SCOPED_TRACE(shown);
        std::vector<std::string> count{"--count"};
        count.insert(count.end(), options.begin(), options.end());
        const Outcome counted = RunCli(dir, count, {"LC_ALL=C"});
        ASSERT_EQ(counted.status, 0) << counted.err;

        // A new folder for each case, so the files listed come from this split alone.
        const std::string out = "out" + std::to_string(n++);
        std::vector<std::string> split{"-q"};
        split.insert(split.end(), options.begin(), options.end());
        split.push_back(out);
        const Outcome r = RunCli(dir, split, {"LC_ALL=C"});
        ASSERT_EQ(r.status, 0) << r.err;
        // A split with no package may leave no folder, and that counts as 0.
        const std::size_t packages =
            std::filesystem::exists(dir / out) ? ListNames(dir / out).size() : 0;
        // The last line is the estimate; none is shown for no package.
        const std::string expected =
            std::to_string(packages) + (packages == 1 ? " file\n" : " files\n");
        // Starts before the final line feed to find the one that ends the line above. If there is
        // no line above, npos + 1 is 0 and the whole output is taken.
        const std::size_t lastLine = counted.out.rfind('\n', counted.out.size() - 2);
        const std::string last = counted.out.substr(lastLine + 1);
        if (packages == 0) {
            // The search is case-sensitive, so "Input File:" in the remaining line does not match.
            EXPECT_EQ(last.find(" file"), std::string::npos) << counted.out;
        } else {
            EXPECT_EQ(last, expected) << counted.out;
        }
    }
}

TEST(CliCountTest, OptionsItCannotAnswerForAreRefused) {
    TempDir dir;
    WriteBytes(dir / "in.csv", Table(200));
    // The input named in the first two cases exists and can be read, so the refusal comes from the
    // options and not from a missing file.
    const struct {
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {{"--count", "--max-bytes", "10", "in.csv"},
         "--max-bytes cannot be used with --count (it estimates packages by rows)"},
        {{"--count", "--max-bytes", "1K", "--by", "1", "in.csv"},
         "--max-bytes cannot be used with --count (it estimates packages by rows)"},
        {{"--count", "--parts", "3", "-"},
         "--parts needs a file: standard input and pipes cannot be counted before they are split"},
    };
    for (const auto& c : cases) {
        const Outcome r = RunCli(dir, c.args, {"LC_ALL=C"});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        // The message must be the whole first line; what follows it is not compared.
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), std::string("parcelwright-split: ") + c.error);
    }
    // Nothing may be created beside the input.
    EXPECT_EQ(ListNames(dir.path()), (std::vector<std::string>{"in.csv"}));
}

}  // namespace
