// Compressed packages: each a complete gzip or zstd file whose text is, byte for byte, the
// package a plain split writes, whatever takes rows back or moves them on.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "engine/output/compressor.h"
#include "engine/run/split_run.h"
#include "support/compressed_packages.h"
#include "support/error_text.h"
#include "support/full_disk.h"
#include "support/split_folder.h"
#include "support/temp_dir.h"

namespace pw::engine {
namespace {

using Files = test::PackageFiles;

class Quiet : public StatusLineObserver {
public:
    void status(const std::string&) override {}
};

class CompressedOutputTest : public test::SplitFolderTest {
protected:
    // Runs the job into a fresh output folder; the packages and the error ("no error").
    std::pair<Files, std::string> Run(const SplitJob& job, const SplitBuffers& buffers = {}) {
        Quiet quiet;
        return RunPackages(job, quiet, buffers);
    }
};

using test::Decompressed;

std::string Rows(int from, int to, size_t width = 8) {
    std::string text;
    for (int i = from; i <= to; ++i) {
        std::string row = "row " + std::to_string(i) + ",";
        row.resize(std::max(row.size(), width), 'x');
        text += row + "\n";
    }
    return text;
}

TEST_F(CompressedOutputTest, PackagesHoldThePlainSplitsBytes) {
    struct Case {
        const char* name;
        std::string input;
        std::int64_t rows;
        std::int64_t maxBytes;
        OutputChoice encoding;
    };
    const std::string wide = Rows(1, 40, 300);
    const std::vector<Case> cases = {
        {"rows", Rows(1, 2000), 300, 0, OutputChoice::Utf8Bom},
        {"UTF-16", "h\n" + Rows(1, 50), 20, 0, OutputChoice::Utf16LEBom},
        {"one package", Rows(1, 3), 0, 0, OutputChoice::Utf8},
        {"size limit moves rows on", wide, 0, 2000, OutputChoice::Utf8},
        {"size limit and rows", wide, 3, 1000, OutputChoice::Utf8Bom},
    };
    for (const Case& c : cases) {
        SplitJob job = Job(c.input, c.rows);
        job.firstRowHeader = job.repeatHeader = true;
        job.maxPackageBytes = c.maxBytes;
        job.outputEncoding = c.encoding;
        // Writes of a few bytes each, and of whole buffers.
        for (const SplitBuffers& buffers : {SplitBuffers{3, 70}, SplitBuffers{}}) {
            job.compression = Compression::None;
            const auto [plain, plainError] = Run(job, buffers);
            ASSERT_EQ(plainError, "no error") << c.name;
            for (const Compression compression : {Compression::Gzip, Compression::Zstd}) {
                // The lowest and a high level with whole buffers; the default with small writes.
                const CompressionLevels levels = LevelsOf(compression);
                std::vector<int> levelsTried = {0};
                // (zstd's highest levels set up tens of MiB of tables for every package.) gzip's
                // levels on both sides of the change from ISA-L to zlib.
                if (buffers.writeBuffer > 70) levelsTried = {levels.lowest, std::min(levels.highest, 9)};
                if (compression == Compression::Gzip) {
                    levelsTried = {levels.lowest, kFastestGzipLevels, kFastestGzipLevels + 1,
                                   levels.highest};
                }
                for (const int level : levelsTried) {
                    job.compression = compression;
                    job.compressionLevel = level;
                    const auto [packed, error] = Run(job, buffers);
                    EXPECT_EQ(error, "no error") << c.name;
                    EXPECT_EQ(Decompressed(packed, compression), plain)
                        << c.name << ", level " << level << ", buffer " << buffers.writeBuffer;
                }
            }
        }
    }
}

// Rows larger than what an output holds back in memory go into members of their own, which are
// cut off again when the row moves on or is taken back.
TEST_F(CompressedOutputTest, LargeRowsMovedOnOrTakenBack) {
    const std::string big(1536 << 10, 'b');  // above the 1 MiB held back
    // gzip through ISA-L (the default) and through zlib (level 9).
    for (const auto& [compression, level] : {std::pair{Compression::Gzip, 0},
                                             std::pair{Compression::Gzip, 9},
                                             std::pair{Compression::Zstd, 0}}) {
        SCOPED_TRACE(level);
        SplitJob job = Job("a\n" + big + "\nc\n" + big + "\n", 0);
        job.maxPackageBytes = 2 << 20;
        job.compression = compression;
        job.compressionLevel = level;
        const auto [packed, error] = Run(job);
        EXPECT_EQ(error, "no error");
        const Files expected = {{"in_1.csv", "a\r\n" + big + "\r\nc\r\n"},
                                {"in_2.csv", big + "\r\n"}};
        EXPECT_EQ(Decompressed(packed, compression), expected);

        // A row that turns out not to be UTF-8 after a megabyte and more is taken back.
        job = Job("a\n" + big + "\xFF\n", 0);
        job.inputEncoding = InputChoice::Utf8;
        job.compression = compression;
        job.compressionLevel = level;
        const auto [kept, failure] = Run(job);
        EXPECT_EQ(failure, DecodingError::kText);
        EXPECT_EQ(Decompressed(kept, compression), (Files{{"in_1.csv", "a\r\n"}}));
    }
}

// A full disk at any moment leaves each package a whole compressed file of whole rows (a
// failed member is cut off back to the last whole one), or no package at all.
TEST_F(CompressedOutputTest, AFullDiskLeavesWholeFilesOfWholeRows) {
    const std::string big(1536 << 10, 'b');  // a member of its own
    const std::string input = Rows(1, 300) + big + "\n" + Rows(301, 400);
    SplitJob job = Job(input, 350);
    const auto [plain, plainError] = Run(job);
    ASSERT_EQ(plainError, "no error");
    for (const Compression compression : {Compression::Gzip, Compression::Zstd}) {
        job.compression = compression;
        const auto [whole, error] = Run(job);
        ASSERT_EQ(error, "no error");
        std::size_t total = 0;
        for (const auto& [name, bytes] : whole) total += bytes.size();
        bool keptAWholeMember = false;
        for (std::size_t budget = 0; budget < total; budget += total / 23 + 1) {
            SCOPED_TRACE(std::string(CompressionSuffix(compression)) + ", budget " +
                         std::to_string(budget));
            std::pair<Files, std::string> run;
            {
                const test::DiskFullAfter disk(static_cast<long>(budget));
                run = Run(job);
            }
            EXPECT_NE(run.second.find("No space left on device"), std::string::npos) << run.second;
            Files text;
            ASSERT_NO_THROW(text = Decompressed(run.first, compression));
            for (const auto& [name, rows] : text) {
                ASSERT_TRUE(plain.contains(name)) << name;
                EXPECT_TRUE(plain.at(name).starts_with(rows)) << name;
                EXPECT_TRUE(rows.ends_with("\r\n")) << name << " holds no whole row";
                if (name == "in_1.csv" && rows.size() < plain.at(name).size()) keptAWholeMember = true;
            }
        }
        EXPECT_TRUE(keptAWholeMember) << "the member before the large row was never kept";
    }
}

TEST_F(CompressedOutputTest, TakenNamesAreNumberedBeforeTheSuffix) {
    SplitJob job = Job(Rows(1, 2), 0);
    job.compression = Compression::Gzip;
    std::filesystem::create_directories(dir / "out");
    test::WriteBytes(dir / "out/in_1.csv.gz", "keep");
    Quiet quiet;
    RunSplit(job, quiet);
    EXPECT_EQ(test::ReadBytes(dir / "out/in_1.csv.gz"), "keep");
    EXPECT_EQ(test::Gunzip(test::ReadBytes(dir / "out/in_1 (2).csv.gz")), "row 1,xx\r\nrow 2,xx\r\n");
}

}  // namespace
}  // namespace pw::engine
