#include "engine/input/inspection.h"
#include "engine/input/line_reader.h"
#include "engine/job/size_format.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/error_text.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace pw::engine {
namespace {

namespace fs = std::filesystem;

// Lines as a reader hands them out: each read takes text up to LF, CR LF or a lone CR, until no
// bytes are left. Written apart from LineCounter so the two can check each other.
std::int64_t ReferenceLineCount(const std::string& bytes) {
    std::int64_t lines = 0;
    std::size_t i = 0;
    while (i < bytes.size()) {
        ++lines;
        const std::size_t end = bytes.find_first_of("\r\n", i);
        if (end == std::string::npos) break;
        i = end + (bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n' ? 2 : 1);
    }
    return lines;
}

// Records as the reader hands them out: as lines, but a break inside double quotes is text.
// A byte-at-a-time reading of the record rules with ',' as the delimiter: a quote opens a field
// only as its first character, "" inside quotes is one quote, another quote closes the field.
std::int64_t ReferenceRecordCount(const std::string& bytes) {
    enum { FieldStart, Plain, Quoted, QuoteSeen } state = FieldStart;
    std::int64_t records = 0;
    bool open = false;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        open = true;
        if (state == Quoted) {
            if (c == '"') state = QuoteSeen;
            continue;
        }
        if (c == '"') {
            state = state == FieldStart || state == QuoteSeen ? Quoted : Plain;
            continue;
        }
        state = c == ',' ? FieldStart : Plain;
        if (c != '\n' && c != '\r') continue;
        if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
        ++records;
        open = false;
        state = FieldStart;
    }
    return records + (open ? 1 : 0);
}

// A temporary folder that takes files by name and hands back their paths.
class TempFolder : public test::TempDir {
public:
    std::string file(const std::string& name, const std::string& bytes) const {
        const std::string path = *this / name;
        test::WriteBytes(path, bytes);
        return path;
    }
    std::string sparseFile(const std::string& name, std::int64_t size) const {
        const std::string path = *this / name;
        const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(0, ::ftruncate(fd, static_cast<off_t>(size)));
        ::close(fd);
        return path;
    }
};

// --- Size and count texts ---

TEST(FormatFileSize, ThresholdsAndRounding) {
    const struct {
        std::int64_t size;
        const char* text;
    } cases[] = {
        {0, " bytes"},
        {-1, "-1 bytes"},
        {1, "1 bytes"},
        {1024, "1024 bytes"},
        {1025, "1 KB"},
        {1034, "1.01 KB"},     // 1.0098
        {1126, "1.1 KB"},      // 1.0996: rounded up to one decimal, no trailing zero
        {1536, "1.5 KB"},
        {2304, "2.25 KB"},
        {1048575, "1024 KB"},  // 1023.999 rounds up, the unit stays
        {1048576, "1024 KB"},
        {1048577, "1 MB"},
        {1572864, "1.5 MB"},
        {105906176, "101 MB"},
        {1073741824, "1024 MB"},
        {1073741825, "1 GB"},
        {5368709120, "5 GB"},
        {std::numeric_limits<std::int64_t>::max(), "8589934592 GB"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.text, FormatFileSize(c.size, ".")) << c.size;
}

TEST(FormatFileSize, UsesTheGivenDecimalSeparatorOnly) {
    EXPECT_EQ("1,5 KB", FormatFileSize(1536, ","));
    EXPECT_EQ("2,25 MB", FormatFileSize(2359296, ","));
    EXPECT_EQ("1\xD9\xAB" "5 KB", FormatFileSize(1536, "\xD9\xAB"));  // Arabic decimal separator
    EXPECT_EQ("1024 bytes", FormatFileSize(1024, ","));                // never a thousands separator
    EXPECT_EQ("1023 KB", FormatFileSize(1047552, ","));
}

TEST(FormatRowCount, GroupsOfThree) {
    const struct {
        std::int64_t count;
        const char* separator;
        const char* text;
    } cases[] = {
        {0, ",", "0"},
        {7, ",", "7"},
        {999, ",", "999"},
        {1000, ",", "1,000"},
        {12345, ",", "12,345"},
        {1234567, ",", "1,234,567"},
        {1234567, ".", "1.234.567"},
        {1234567, "\xC2\xA0", "1\xC2\xA0" "234\xC2\xA0" "567"},  // no-break space
        {1234567, "", "1234567"},
        {-1234, ",", "-1,234"},
        {std::numeric_limits<std::int64_t>::max(), ",", "9,223,372,036,854,775,807"},
        {std::numeric_limits<std::int64_t>::min(), ",", "-9,223,372,036,854,775,808"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.text, FormatRowCount(c.count, c.separator)) << c.count;
}

// --- Estimate and status ---

TEST(PackageEstimate, WhatTheSplitWrites) {
    const struct {
        std::int64_t rows;
        EstimateRules rules;
        const char* text;
    } cases[] = {
        {0, {.rowsPerPackage = 50}, ""},
        {1, {.rowsPerPackage = 50}, "1 file"},
        {50, {.rowsPerPackage = 50}, "1 file"},
        {100, {.rowsPerPackage = 50}, "2 files"},
        {101, {.rowsPerPackage = 50}, "3 files"},
        {999999999, {.rowsPerPackage = 1}, "999999999 files"},
        {100, {.rowsPerPackage = 0}, "1 file"},  // rows not divided
        // The header line is no data row; alone, it makes no package.
        {101, {.rowsPerPackage = 50, .firstRowHeader = true}, "2 files"},
        {102, {.rowsPerPackage = 50, .firstRowHeader = true}, "3 files"},
        {1, {.rowsPerPackage = 50, .firstRowHeader = true}, ""},
        {0, {.rowsPerPackage = 50, .firstRowHeader = true}, ""},
        // Equal parts: as many as asked for, whatever the data rows; none without one.
        {200, {.parts = 3}, "3 files"},
        {2, {.parts = 5}, "5 files"},
        {1, {.firstRowHeader = true, .parts = 4}, ""},
        {0, {.parts = 4}, ""},
        // A sheet's rows bound the package, the repeated header among them.
        {2097152, {.rowsPerPackage = 0, .workbooks = true}, "2 files"},
        {2097153, {.rowsPerPackage = 999999999, .firstRowHeader = true, .repeatHeader = true,
                   .workbooks = true},
         "3 files"},
        {2097152, {.rowsPerPackage = 999999999, .firstRowHeader = true, .workbooks = true},
         "2 files"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.text, PackageEstimate(c.rows, c.rules))
            << c.rows << " rows / " << c.rules.rowsPerPackage
            << (c.rules.firstRowHeader ? " header" : "")
            << " parts " << c.rules.parts;
    }
}

TEST(PackageEstimate, ValuesTakeTheirOwnPackages) {
    const ValueRowCounts threeOneFive = {{3, 1}, {1, 1}, {5, 1}};  // values of 3, 1 and 5 rows
    EXPECT_EQ(0, EstimatedValuePackages({}, 2));
    EXPECT_EQ(3, EstimatedValuePackages(threeOneFive, 0));  // one package per value
    EXPECT_EQ(6, EstimatedValuePackages(threeOneFive, 2));  // 2 + 1 + 3 of two rows at most
    EXPECT_EQ(9, EstimatedValuePackages(threeOneFive, 1));
    EXPECT_EQ("6 files", PackagesText(EstimatedValuePackages(threeOneFive, 2)));
    EXPECT_EQ(10, EstimatedValuePackages({{3, 4}, {1, 2}}, 2));  // four values of 3, two of 1
    EXPECT_EQ("1 file", PackagesText(1));
    EXPECT_EQ("", PackagesText(0));
}

TEST(InputFileStatusText, WithAndWithoutCount) {
    EXPECT_EQ("Input File: data.csv (1.5 MB)", InputFileStatusText("data.csv", "1.5 MB"));
    EXPECT_EQ("Input File: data.csv (1.5 MB) (12,345 rows)",
              InputFileStatusText("data.csv", "1.5 MB", "12,345"));
    EXPECT_EQ("Input File: a b.csv ( bytes) (0 rows)", InputFileStatusText("a b.csv", " bytes", "0"));
}

TEST(FileNameOf, DropsTheFolder) {
    EXPECT_EQ("data.csv", FileNameOf("/home/u/data.csv"));
    EXPECT_EQ("data.csv", FileNameOf("data.csv"));
    EXPECT_EQ("in put.csv", FileNameOf("/in put.csv"));
    EXPECT_EQ("", FileNameOf("/home/u/"));
}

// --- Line counting ---

// Inputs where the break rules matter, with the lines a reader yields.
const struct {
    const char* name;
    std::string bytes;
    std::int64_t lines;
} kLineCases[] = {
    {"empty", "", 0},
    {"one line no break", "a", 1},
    {"LF", "a\nb\n", 2},
    {"CR LF", "a\r\nb\r\n", 2},
    {"lone CR", "a\rb\r", 2},
    {"mixed", "a\rb\nc\r\nd", 4},
    {"no trailing break", "a\nb", 2},
    {"only CR LF", "\r\n", 1},
    {"only LF", "\n", 1},
    {"only CR", "\r", 1},
    {"empty lines count", "a\r\n\r\n", 2},
    {"blank lines", "\n\n\n", 3},
    {"CR CR LF", "\r\r\n", 2},
    {"LF CR", "\n\r", 2},
    {"CR at the end after text", "a\r\nb\r", 2},
    {"byte-order mark is text", "\xEF\xBB\xBF", 1},
    {"byte-order mark then lines", "\xEF\xBB\xBF" "h\r\nr", 2},
    {"UTF-16 LE CR LF is two breaks", std::string("a\0\r\0\n\0", 6), 3},
    {"NUL bytes are text", std::string("\0\0\n\0", 4), 2},
};

TEST(LineCounter, BreakRulesAtEverySplitPoint) {
    for (const auto& c : kLineCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.lines, ReferenceLineCount(c.bytes));
        LineCounter whole;
        whole.add(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(c.lines, whole.lines());

        for (std::size_t cut = 0; cut <= c.bytes.size(); ++cut) {
            LineCounter two;
            two.add(c.bytes.data(), cut);
            two.add(c.bytes.data() + cut, c.bytes.size() - cut);
            EXPECT_EQ(c.lines, two.lines()) << "cut at " << cut;
        }
        LineCounter bytewise;
        for (char b : c.bytes) bytewise.add(&b, 1);
        EXPECT_EQ(c.lines, bytewise.lines());
    }
}

// Dense random breaks over lengths long enough for the wide loops and their counter folding, fed
// in pieces that cut CR LF pairs anywhere, through each width of scan.
class CounterScan : public testing::TestWithParam<ScanWidth> {};

INSTANTIATE_TEST_SUITE_P(Widths, CounterScan,
                         testing::Values(ScanWidth::Widest, ScanWidth::Bytes16, ScanWidth::Bytes1),
                         [](const testing::TestParamInfo<ScanWidth>& info) {
                             return info.param == ScanWidth::Widest    ? "Widest"
                                    : info.param == ScanWidth::Bytes16 ? "Bytes16"
                                                                       : "Bytes1";
                         });

TEST_P(CounterScan, LinesMatchTheReferenceOnRandomText) {
    std::mt19937 random(20261216);
    const char alphabet[] = {'\r', '\n', 'a', ',', '\0', '\xEF'};
    for (std::size_t length : {15u, 16u, 17u, 31u, 32u, 33u, 64u, 4095u, 4097u, 70000u}) {
        std::string bytes(length, 'x');
        for (char& b : bytes) b = alphabet[random() % sizeof alphabet];
        for (std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{16}, std::size_t{17},
                                  std::size_t{33}, std::size_t{4096}, length}) {
            LineCounter counter(GetParam());
            for (std::size_t at = 0; at < length; at += piece) {
                counter.add(bytes.data() + at, std::min(piece, length - at));
            }
            EXPECT_EQ(ReferenceLineCount(bytes), counter.lines()) << length << " by " << piece;
        }
    }
    // All one byte: every counter lane fills to its limit before folding.
    for (const char* fill : {"\n", "\r", "\r\n"}) {
        std::string bytes;
        while (bytes.size() < 100000) bytes += fill;
        LineCounter counter(GetParam());
        counter.add(bytes.data(), bytes.size());
        EXPECT_EQ(ReferenceLineCount(bytes), counter.lines()) << "fill " << int(fill[0]);
    }
}

// Records through each width of scan: quotes that open and close in one 64-byte block, across
// blocks and across pieces, against a byte-at-a-time reading of the same rules.
TEST_P(CounterScan, RecordsMatchTheReferenceOnRandomText) {
    std::mt19937 random(20261216);
    const char alphabet[] = {'"', '\r', '\n', 'a', ',', '"', '\n'};
    for (std::size_t length : {63u, 64u, 65u, 129u, 4097u, 70000u}) {
        std::string bytes(length, 'x');
        for (char& b : bytes) b = alphabet[random() % sizeof alphabet];
        for (std::size_t piece : {std::size_t{1}, std::size_t{65}, std::size_t{4096}, length}) {
            RecordCounter counter(GetParam(), ',');
            for (std::size_t at = 0; at < length; at += piece) {
                counter.add(bytes.data() + at, std::min(piece, length - at));
            }
            EXPECT_EQ(ReferenceRecordCount(bytes), counter.records()) << length << " by " << piece;
        }
    }
}

TEST(CountInputRows, CountsFilesAtSmallBlockSizes) {
    TempFolder folder;
    int n = 0;
    for (const auto& c : kLineCases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.file("case" + std::to_string(n++) + ".csv", c.bytes);
        for (std::size_t block : {1u, 2u, 3u, 4u, 5u, 16u, 17u, 4096u}) {
            EXPECT_EQ(c.lines, CountInputRows(path, {}, {}, block)) << "block " << block;
        }
        EXPECT_EQ(c.lines, CountInputRows(path));
    }
}

// The count must be what a split's reader sees in the same file read as ANSI: a mark decides.
TEST(CountInputRows, AgreesWithTheLineReader) {
    TempFolder folder;
    int n = 0;
    std::vector<std::string> inputs;
    for (const auto& c : kLineCases) inputs.push_back(c.bytes);
    inputs.push_back(std::string("\xFF\xFE" "a\0\r\0\n\0", 8));  // a UTF-16 mark decides
    inputs.push_back("\xEF\xBB\xBF\r\n");
    inputs.push_back(std::string(4095, 'x') + "\r\n" + std::string(4095, 'y') + "\r");
    for (const std::string& bytes : inputs) {
        const std::string path = folder.file("reader" + std::to_string(n++) + ".csv", bytes);
        for (std::size_t block : {1u, 2u, 3u, 7u, 4096u}) {
            LineReader reader(path, Encoding::Ansi, /*detectBOM=*/true, 1252, block);
            std::int64_t lines = 0;
            while (!reader.EndOfInput()) {
                reader.ReadLine();
                ++lines;
            }
            EXPECT_EQ(lines, CountInputRows(path, {.inputEncoding = InputChoice::Ansi}, {}, block))
                << "input " << n - 1 << ", block " << block;
        }
    }
}

TEST(CountInputRows, CrLfAcrossTheBlockBoundaryIsOneBreak) {
    TempFolder folder;
    // Block of 8: the CR is the last byte of the first block, the LF the first of the second.
    const std::string path = folder.file("straddle.csv", "abcdefg\r\nhij\r\n\r\nk");
    EXPECT_EQ(4, CountInputRows(path, {}, {}, 8));
    EXPECT_EQ(4, CountInputRows(path, {}, {}, 9));
    // A lone CR at a block end stays a break of its own.
    const std::string lone = folder.file("lone.csv", "abcdefg\rhij");
    EXPECT_EQ(2, CountInputRows(lone, {}, {}, 8));
}

TEST(CountInputRows, LongFileOverManyBlocks) {
    TempFolder folder;
    std::string bytes;
    for (int i = 0; i < 30000; ++i) {
        bytes += "row " + std::to_string(i) + ",value";
        bytes += i % 7 == 0 ? "\r" : i % 3 == 0 ? "\r\n" : "\n";
    }
    const std::string path = folder.file("long.csv", bytes);
    for (std::size_t block : {4096u, 65536u, 1u << 20}) {
        EXPECT_EQ(30000, CountInputRows(path, {}, {}, block));
    }
}

TEST(CountInputRows, FailuresNameTheFullPath) {
    TempFolder folder;
    const auto countError = [](const std::string& path) {
        return test::ErrorText<SplitError>([&] { CountInputRows(path); });
    };
    EXPECT_EQ("Cannot open file \"" + (folder / "missing.csv") + "\". No such file or directory",
              countError(folder / "missing.csv"));
    EXPECT_EQ("Cannot open file \"" + folder.path() + "\". Is a directory",
              countError(folder.path()));
    // A relative path is reported as the full path it stands for.
    const fs::path before = fs::current_path();
    fs::current_path(folder.path());
    EXPECT_EQ("Cannot open file \"" + (folder / "relative.csv") + "\". No such file or directory",
              countError("relative.csv"));
    fs::current_path(before);
}

TEST(CountInputRows, UnreadableFile) {
    TempFolder folder;
    test::OpenForUnprivileged(folder.path());
    const std::string path = folder.file("locked.csv", "a\n");
    ::chmod(path.c_str(), 0);
    const std::string observed = test::RunUnprivileged(
        [&] { return test::ErrorText<SplitError>([&] { CountInputRows(path); }); });
    EXPECT_EQ("Cannot open file \"" + path + "\". Permission denied", observed);
}

// --- Size and the counting limit ---

TEST(GetFileSizeBytes, SizesAndFailures) {
    TempFolder folder;
    EXPECT_EQ(0, GetFileSizeBytes(folder.file("empty.csv", "")));
    EXPECT_EQ(5, GetFileSizeBytes(folder.file("five.csv", "a,b\r\n")));
    EXPECT_EQ(-1, GetFileSizeBytes(folder / "missing.csv"));
    EXPECT_EQ(-1, GetFileSizeBytes(folder.path()));
    const std::string target = folder.file("target.csv", "abc");
    const std::string link = folder / "link.csv";
    ASSERT_EQ(0, ::symlink(target.c_str(), link.c_str()));
    EXPECT_EQ(3, GetFileSizeBytes(link));
}

TEST(LargeFileLimit, SparseFilesAtAndAboveTheLimit) {
    TempFolder folder;
    const struct {
        std::int64_t size;
        bool above;
    } cases[] = {
        {LargeFileLimit, false},
        {LargeFileLimit + 1, true},
        {std::int64_t{5} << 30, true},  // 5 GiB: all 64 bits of the size count
    };
    for (const auto& c : cases) {
        const std::string path = folder.sparseFile("sparse" + std::to_string(c.size), c.size);
        const std::int64_t size = GetFileSizeBytes(path);
        EXPECT_EQ(c.size, size);
        EXPECT_EQ(c.above, IsAboveLargeFileLimit(size)) << c.size;
    }
    EXPECT_EQ(105906176, LargeFileLimit);
    EXPECT_FALSE(IsAboveLargeFileLimit(-1));  // an unreadable size is shown, not refused
}

TEST(InspectInputFile, CountsUpToTheLimitOnly) {
    TempFolder folder;
    // Sparse files read as zeros: one long line without a break.
    const std::string atLimit = folder.sparseFile("at-limit.csv", LargeFileLimit);
    const InputInspection counted = InspectInputFile(atLimit, true);
    EXPECT_EQ(LargeFileLimit, counted.size);
    EXPECT_EQ(std::optional<std::int64_t>(1), counted.rows);
    EXPECT_FALSE(counted.tooLargeToCount);
    EXPECT_EQ("Input File: at-limit.csv (101 MB) (1 rows)",
              InspectionStatusText(atLimit, counted, ".", ","));

    const std::string above = folder.sparseFile("above.csv", LargeFileLimit + 1);
    const InputInspection skipped = InspectInputFile(above, true);
    EXPECT_EQ(LargeFileLimit + 1, skipped.size);
    EXPECT_EQ(std::nullopt, skipped.rows);
    EXPECT_TRUE(skipped.tooLargeToCount);
    EXPECT_EQ("Input File: above.csv (101 MB)", InspectionStatusText(above, skipped, ".", ","));
    EXPECT_EQ("", PackageEstimate(skipped.rows.value_or(0), {}));
}

TEST(InspectInputFile, CountingOffOrFailing) {
    TempFolder folder;
    std::string bytes;
    for (int i = 0; i < 1234; ++i) bytes += "x;y\r\n";
    const std::string path = folder.file("data.csv", bytes);

    const InputInspection off = InspectInputFile(path, false);
    EXPECT_EQ(6170, off.size);
    EXPECT_EQ(std::nullopt, off.rows);
    EXPECT_FALSE(off.tooLargeToCount);
    EXPECT_EQ("Input File: data.csv (6,03 KB)", InspectionStatusText(path, off, ",", "."));

    const InputInspection on = InspectInputFile(path, true);
    EXPECT_EQ(std::optional<std::int64_t>(1234), on.rows);
    EXPECT_EQ("Input File: data.csv (6,03 KB) (1.234 rows)", InspectionStatusText(path, on, ",", "."));
    EXPECT_EQ("25 files", PackageEstimate(*on.rows, {}));

    // A missing file has size -1, which is not above the limit: the count reports the failure.
    EXPECT_THROW(InspectInputFile(folder / "gone.csv", true), SplitError);
    EXPECT_EQ("Input File: gone.csv (-1 bytes)",
              InspectionStatusText("/x/gone.csv", InspectInputFile("/x/gone.csv", false), ".", ","));
}

// A pipe would keep the count waiting for a writer (or drain it), a folder has no lines: neither
// is counted, and both show size -1 without rows.
TEST(InspectInputFile, OnlyPlainFilesAreCounted) {
    TempFolder folder;
    const std::string pipe = folder / "pipe.csv";
    ASSERT_EQ(0, ::mkfifo(pipe.c_str(), 0600));
    for (const std::string& path : {pipe, folder.path()}) {
        const InputInspection inspection = InspectInputFile(path, true);
        EXPECT_EQ(-1, inspection.size) << path;
        EXPECT_EQ(std::nullopt, inspection.rows) << path;
        EXPECT_FALSE(inspection.tooLargeToCount) << path;
    }
}

}  // namespace
}  // namespace pw::engine
