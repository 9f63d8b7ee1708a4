// parcelwright-split with compressed inputs and packages, as a user runs it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/compressed.h"
#include "support/run_cli.h"
#include "support/temp_dir.h"

namespace {

using pw::test::Gunzip;
using pw::test::Gzip;
using pw::test::ListNames;
using pw::test::Outcome;
using pw::test::ReadBytes;
using pw::test::RunCli;
using pw::test::TempDir;
using pw::test::Unzstd;
using pw::test::WriteBytes;
using pw::test::Zstd;

// Runs the splitter on gzip and zstd data in a fresh temporary folder and compares its exit
// status, messages and package bytes with exact expectations. Inputs go in as files or through
// standard input; packages are read back, decompressed where needed, and compared as text. Four of
// the tests start from this one small table of four lines, so package numbers, row counts and byte
// limits follow from it. Exit status 1 stands for damaged data and 2 for a bad option.
const std::string kText = "id\n1\n2\n3\n";

TEST(CliCompressionTest, CompressedInputsAsFilesAndStandardInput) {
    TempDir dir;
    // Two gzip members in a row, joined after "id\n1\n" (5 bytes), must read as one stream.
    WriteBytes(dir / "sales.csv.gz", Gzip(kText.substr(0, 5)) + Gzip(kText.substr(5)));
    Outcome r = RunCli(dir, {"-n", "2", "--header", "sales.csv.gz", "out"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "Writing out/sales_1.csv...\nWriting out/sales_2.csv...\nCompleted\n");
    // With --header the first row is not data: 1 and 2 fill the first package and 3 is left for
    // the second. The literal is split because "\xBF3" would be read as a single, longer hex
    // escape.
    EXPECT_EQ(ReadBytes(dir / "out/sales_2.csv"), "\xEF\xBB\xBF" "3\r\n");

    r = RunCli(dir, {"-q", "-n", "2", "-", "zst"}, {}, Zstd(kText));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ListNames(dir / "zst"), (std::vector<std::string>{"Output_1.csv", "Output_2.csv"}));

    // The count decompresses; the size is the compressed one.
    const std::string gz = Gzip(kText);
    // Four rows with a limit of 3 make 2 files.
    WriteBytes(dir / "c.csv.gz", gz);
    r = RunCli(dir, {"--count", "-n", "3", "c.csv.gz"}, {"LC_ALL=C"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Input File: c.csv.gz (" + std::to_string(gz.size()) + " bytes) (4 rows)\n2 files\n");
    r = RunCli(dir, {"--count", "-"}, {"LC_ALL=C"}, Zstd(kText));
    // Compares from the end of the size onwards, so neither the name shown for standard input nor
    // the compressed size matters.
    EXPECT_EQ(r.out.substr(r.out.find(") (")), ") (4 rows)\n1 file\n");
}

TEST(CliCompressionTest, DamagedInputExitsOne) {
    TempDir dir;
    const std::string gz = Gzip(kText);
    // A gzip member ends with 8 bytes, a checksum and then the length. Dropping 4 leaves the data
    // and checksum whole, yet the member must still count as cut off.
    WriteBytes(dir / "cut.csv.gz", gz.substr(0, gz.size() - 4));
    Outcome r = RunCli(dir, {"-q", "cut.csv.gz", "out"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "The compressed input is damaged at byte " + std::to_string(gz.size() - 4) +
                         ": the input ends inside a gzip member.\n");
    // Here the member itself is complete, so the position reported is that of the first byte after
    // it.
    r = RunCli(dir, {"-q", "-", "out"}, {}, gz + "trailing");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "The compressed input is damaged at byte " + std::to_string(gz.size()) +
                         ": data after the end of the gzip stream.\n");
    // A stream can only be checked as it goes: the packages with rows of the member that fails
    // go, those of the members before stay.
    std::string third = Gzip("4\n5\n6\n");
    // The checksum takes the bytes from size - 8 to size - 5, so this flips one bit in it and
    // leaves the data readable until the final check.
    third[third.size() - 6] ^= 0x01;  // in its checksum
    // With 2 rows a package the split makes id,1 then 2,3 then 4,5 then 6. The first two end where
    // the good members end and stay; the last two hold rows of the third member and go.
    r = RunCli(dir, {"-q", "-n", "2", "-", "parts"}, {}, Gzip("id\n1\n") + Gzip("2\n3\n") + third);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.starts_with("The compressed input is damaged at byte ")) << r.err;
    EXPECT_TRUE(r.err.ends_with(": the checksum does not match the data; 2 packages with rows of "
                                "the damaged member removed, 2 packages kept.\n"))
        << r.err;
    EXPECT_EQ(ListNames(dir / "parts").size(), 2u);
    EXPECT_EQ(ReadBytes(dir / "parts/Output_2.csv"), "\xEF\xBB\xBF" "2\r\n3\r\n");
}

TEST(CliCompressionTest, CompressedPackages) {
    TempDir dir;
    WriteBytes(dir / "in.csv", kText);
    // The compression suffix is added after the extension chosen with --ext, giving .txt.gz.
    Outcome r = RunCli(dir, {"-n", "2", "--compress", "gzip", "--ext", ".txt", "in.csv", "g"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "Writing g/in_1.txt.gz...\nWriting g/in_2.txt.gz...\nCompleted\n");
    EXPECT_EQ(Gunzip(ReadBytes(dir / "g/in_1.txt.gz")), "\xEF\xBB\xBFid\r\n1\r\n");
    r = RunCli(dir, {"-q", "--compress=zstd:9", "--max-bytes", "10", "in.csv", "z"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The limit counts the bytes before compression: the mark, "id" and "1" make 10.
    EXPECT_EQ(Unzstd(ReadBytes(dir / "z/in_1.csv.zst")), "\xEF\xBB\xBFid\r\n1\r\n");
    // The rest, mark plus "2" and "3" with their line ends, is 3 + 3 + 3 = 9 bytes and fits one
    // more package.
    EXPECT_EQ(ListNames(dir / "z").size(), 2u);
}

// Every gzip level a user of gzip knows: 1 to 3 through ISA-L, 4 to 9 through zlib. Each
// package passes gzip's own test, and the highest level makes the smallest files.
TEST(CliCompressionTest, EveryGzipLevelMakesFilesGzipAccepts) {
    TempDir dir;
    std::string text = "id,city,note\n";
    for (int i = 0; i < 30000; ++i) {
        text += std::to_string(i) + "," + (i % 3 == 0 ? "Paris" : "Oslo") + ",same words again\n";
    }
    WriteBytes(dir / "in.csv", text);
    std::vector<std::size_t> sizes;
    for (int level = 1; level <= 9; ++level) {
        const std::string folder = "g" + std::to_string(level);
        const Outcome r = RunCli(dir, {"-q", "-n", "20000", "--repeat-header", "--compress",
                                       "gzip:" + std::to_string(level), "in.csv", folder});
        ASSERT_EQ(r.status, 0) << level << ": " << r.err;
        const std::vector<std::string> names = ListNames(dir / folder);
        ASSERT_EQ(names, (std::vector<std::string>{"in_1.csv.gz", "in_2.csv.gz"})) << level;
        std::size_t size = 0;
        std::string back;
        for (const std::string& name : names) {
            const std::string path = dir / (folder + "/" + name);
            // system() gives 0 when gzip ran and accepted the file, so the test needs gzip on the
            // path. The quotes keep the path one shell word.
            EXPECT_EQ(std::system(("gzip -t '" + path + "'").c_str()), 0) << path;
            const std::string bytes = ReadBytes(path);
            size += bytes.size();
            // The mark is 3 bytes and "id,city,note" with CR LF is 14. Both packages start with
            // them because of --repeat-header, so what remains joins into the data rows alone.
            back += Gunzip(bytes).substr(3 + 14);  // the mark and the header
        }
        std::string rows;
        // Starts after the header and turns LF into CR LF, as the packages have it. The text must
        // end with a line feed: otherwise find() gives npos, end + 1 wraps to 0 and the loop
        // starts over.
        for (std::size_t at = text.find('\n') + 1; at < text.size();) {
            const std::size_t end = text.find('\n', at);
            rows += text.substr(at, end - at) + "\r\n";
            at = end + 1;
        }
        EXPECT_EQ(back, rows) << level;
        sizes.push_back(size);
    }
    // Sizes are stored by level - 1, so this compares level 9 with level 1, and the next line
    // level 9 with level 3.
    EXPECT_LT(sizes[8], sizes[0]);
    EXPECT_LT(sizes[8], sizes[2]);  // zlib's best beats ISA-L's best
}

TEST(CliCompressionTest, BadCompressionOptionsAreUsageErrors) {
    TempDir dir;
    WriteBytes(dir / "in.csv", kText);
    // The numbers lie just outside the ranges, 0 and 10 for gzip, 0 and 20 for zstd; a colon with
    // nothing after it is an invalid level, not the default.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"xz", "unknown compression 'xz' (gzip or zstd)"},
        {"gzip:0", "invalid gzip level '0' (1 to 9)"},
        {"gzip:10", "invalid gzip level '10' (1 to 9)"},
        {"gzip:", "invalid gzip level '' (1 to 9)"},
        {"zstd:0", "invalid zstd level '0' (1 to 19)"},
        {"zstd:20", "invalid zstd level '20' (1 to 19)"},
    };
    for (const auto& [value, message] : cases) {
        Outcome r = RunCli(dir, {"--compress", value, "in.csv", "o"});
        EXPECT_EQ(r.status, 2) << message;
        EXPECT_TRUE(r.err.starts_with("parcelwright-split: " + message + "\n")) << r.err;
    }
}

}  // namespace
