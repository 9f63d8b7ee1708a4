// Automatic detection reads a file without a byte-order mark as UTF-8 at once while checking it
// beside the split: whatever the check finds and whenever, the packages and what the observer
// hears are those of a run told the right encoding from the start.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/output/package_output.h"
#include "engine/run/split_run.h"
#include "engine/run/utf8_speculation.h"
#include "support/compressed.h"
#include "support/split_folder.h"

namespace pw::engine {
namespace {

using test::PackageFiles;
using test::RecordingObserver;

// Rows of text with UTF-8 letters in them (which read as ANSI become two characters each), and
// one byte that is not UTF-8 at `bad` (none when negative).
std::string Rows(int count, std::int64_t bad) {
    std::string text = "name,city\n";
    for (int row = 0; row < count; ++row) {
        text.append("caf\xC3\xA9 ").append(std::to_string(row)).append(",Z\xC3\xBCrich\n");
    }
    if (bad >= 0) text[static_cast<std::size_t>(std::min<std::int64_t>(bad, text.size() - 2))] = '\xE9';
    return text;
}

class SpeculativeDetectionTest : public test::SplitFolderTest {
protected:
    struct Outcome {
        PackageFiles packages;
        std::vector<std::string> statuses, warnings;
        std::int64_t packagesWritten = 0, linesRead = 0;
    };
    Outcome Run(const SplitJob& job, const SplitBuffers& buffers) {
        RecordingObserver observer;
        PackagesRun run = RunThrough(job, observer, buffers);
        return {std::move(run.packages), observer.texts, observer.warnings,
                run.summary.packagesWritten, run.summary.linesRead};
    }
};

TEST_F(SpeculativeDetectionTest, PackagesAndMessagesAreThoseOfTheRightEncodingFromTheStart) {
    const struct {
        const char* name;
        std::int64_t bad;  // where the byte that is not UTF-8 stands; negative: none
        bool compressed;
    } cases[] = {
        {"UTF-8 throughout", -1, false},
        {"not UTF-8 at the first bytes", 3, false},
        {"not UTF-8 in the middle", 3000, false},
        {"not UTF-8 just before the last bytes", 7080, false},
        {"not UTF-8 at the very end", 1 << 30, false},
        {"compressed, UTF-8", -1, true},
        {"compressed, not UTF-8 at the end", 1 << 30, true},
    };
    // A look at the last 16 bytes first: only a byte before them leaves the guess to be undone.
    const SplitBuffers buffers[] = {{64, 64, 0, 16}, {4096, 512, 0, 16}, {.guessUtf8From = 0}};
    for (const auto& c : cases) {
        for (const SplitBuffers& sizes : buffers) {
            for (const OutputChoice output : {OutputChoice::Utf8, OutputChoice::Utf16LEBom}) {
                SCOPED_TRACE(std::string(c.name) + ", block " + std::to_string(sizes.readBlock));
                const std::string text = Rows(400, c.bad);
                SplitJob job = Job(c.compressed ? test::Gzip(text) : text, 150);
                job.outputEncoding = output;
                job.firstRowHeader = job.repeatHeader = true;
                if (c.compressed) {
                    std::filesystem::rename(job.inputPath, dir / "in.csv.gz");
                    job.inputPath = dir / "in.csv.gz";
                }
                job.inputEncoding = c.bad < 0 ? InputChoice::Utf8 : InputChoice::Ansi;
                const Outcome told = Run(job, sizes);
                job.inputEncoding = InputChoice::AutoDetect;
                const Outcome guessed = Run(job, sizes);
                EXPECT_EQ(guessed.packages, told.packages);
                EXPECT_EQ(guessed.statuses, told.statuses);
                // Detection says where the file is not UTF-8, as a run told ANSI does not.
                std::vector<std::string> warnings = told.warnings;
                if (c.bad >= 0) {
                    const std::size_t at = text.find('\xE9');
                    const auto line = 1 + std::count(text.begin(), text.begin() + at, '\n');
                    warnings.insert(warnings.begin(), "The input is not UTF-8 at line " +
                                                          std::to_string(line) +
                                                          ": it was read as ANSI (code page 1252)");
                }
                EXPECT_EQ(guessed.warnings, warnings);
                EXPECT_EQ(guessed.packagesWritten, told.packagesWritten);
                EXPECT_EQ(guessed.linesRead, told.linesRead);
                EXPECT_EQ(told.packages.size(), 3u);
            }
        }
    }
}

// Only what the guessing run created goes: a file of the same name made before it stays, and
// the run as ANSI takes the same free names again.
TEST_F(SpeculativeDetectionTest, UndoingTheGuessRemovesOnlyWhatItCreated) {
    SplitJob job = Job(Rows(100, 1200), 40);
    std::filesystem::create_directories(dir / "out");
    test::WriteBytes(dir / "out/in_1.csv", "kept");
    RecordingObserver observer;
    const SplitSummary summary = RunSplit(job, observer, {64, 64, 0, 16});
    EXPECT_EQ(summary.packagesWritten, 3);
    const PackageFiles files = Packages();
    ASSERT_EQ(files.size(), 4u);
    EXPECT_EQ(files.at("in_1.csv"), "kept");
    EXPECT_TRUE(files.count("in_1 (2).csv") && files.count("in_2.csv") && files.count("in_3.csv"));
    // ANSI reading: each UTF-8 letter became two characters.
    EXPECT_NE(files.at("in_1 (2).csv").find("caf\xC3\x83\xC2\xA9"), std::string::npos);
}

// A stop while the guess is still open leaves nothing of a file that turns out not to be UTF-8,
// and is not followed by a second run. The stop is there before the run starts, so the check
// cannot have answered before it, however the threads are scheduled (a stop at the first
// progress could come after the answer, during the second run, which is another case).
TEST_F(SpeculativeDetectionTest, AStopDuringAWrongGuessLeavesNothing) {
    SplitJob job = Job(Rows(5000, 90000), 10);
    class Stopped final : public RecordingObserver {
    public:
        std::stop_token stopToken() override { return stop.get_token(); }
        std::stop_source stop;
    } observer;
    observer.stop.request_stop();
    const SplitSummary summary = RunSplit(job, observer, {64, 64, 0, 16});
    EXPECT_TRUE(summary.cancelled);
    EXPECT_EQ(summary.packagesWritten, 0);
    EXPECT_EQ(Packages(), PackageFiles{});
    EXPECT_EQ(observer.texts, std::vector<std::string>{"Cancelled"});
}

// The packages made while the check has not answered are noted, to be removed if the file is
// not UTF-8; once it has said yes nothing can be taken back, and the list goes, so that memory
// does not grow with the packages of a long run.
TEST_F(SpeculativeDetectionTest, PackagesAreNotedOnlyUntilTheFileIsKnownToBeUtf8) {
    RecordingObserver observer;
    Utf8Speculation speculation(observer);
    std::promise<bool> answer;
    std::shared_future<bool> given = answer.get_future().share();
    speculation.Check([given](std::stop_token) { return given.get(); });
    const std::unique_ptr<PackageOutputs> outputs =
        speculation.Recorded(MakeFileOutputs(Compression::None, 0));
    std::filesystem::create_directories(dir / "out");
    outputs->Open(1, dir / "out/p_1.csv");
    outputs->Open(2, dir / "out/p_2.csv");
    EXPECT_EQ(speculation.recordedPackages(), 2u);
    answer.set_value(true);
    speculation.Wait();
    outputs->Open(3, dir / "out/p_3.csv");
    outputs->Open(4, dir / "out/p_4.csv");
    EXPECT_EQ(speculation.recordedPackages(), 0u);
    speculation.Confirm();
    EXPECT_EQ(Packages().size(), 4u);
}

}  // namespace
}  // namespace pw::engine
