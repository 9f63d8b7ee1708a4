// Packages written side by side (more than one job): the packages, their names and what the run
// tells are those of one thread; a full disk or a stop leaves what one thread stopped at that
// row would.

#include <gtest/gtest.h>

#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "engine/run/split_run.h"
#include "support/compressed.h"
#include "support/compressed_packages.h"
#include "support/error_text.h"
#include "support/full_disk.h"
#include "support/split_folder.h"

namespace pw::engine {
namespace {

// Asks for a stop once this many packages were told opened.
class StoppingObserver final : public test::RecordingObserver {
public:
    // Counts first and compares after, so the default stopAfter of 0 is never met and an observer
    // left alone never stops the run. Equality makes it ask just once.
    void packageOpened(const std::string& path, std::int64_t number) override {
        RecordingObserver::packageOpened(path, number);
        if (++opened == stopAfter) stop.request_stop();
    }
    std::stop_token stopToken() override { return stop.get_token(); }
    int opened = 0;
    int stopAfter = 0;
    std::stop_source stop;
};

// Rows differ in length and letter, so a lost, doubled or misplaced row changes the bytes. Row 1
// with width 0 is its number, the accented word and one "b"; row 23 has no letters after the
// space. The width is added to each row to make very long ones.
std::string Rows(int count, int width = 0) {
    std::string text;
    for (int i = 1; i <= count; ++i) {
        text += std::to_string(i) + ",r\xC3\xA9sum\xC3\xA9 " +
                std::string(width + i % 23, static_cast<char>('a' + i % 26)) + "\n";
    }
    return text;
}

class SplitSideBySideTest : public test::SplitFolderTest {
protected:
    // What one run left and told, in a form two runs can be compared by. The counts stay at -1
    // when RunSplit throws, as they are set after it returns.
    struct Outcome {
        test::PackageFiles packages;
        std::vector<std::string> texts, warnings;
        std::string error;
        std::int64_t packagesWritten = -1, linesRead = -1;
    };
    // Takes the job by value, so the caller can pass the same one again with another number of
    // jobs. The observer should be new for each call, because its texts are copied whole into the
    // outcome.
    Outcome RunWith(SplitJob job, int jobs, const SplitBuffers& buffers,
                    StoppingObserver& observer) {
        job.jobs = jobs;
        // Cleared before the run and not after it, so the files stay on disk for the caller to
        // look at.
        std::filesystem::remove_all(dir / "out");
        Outcome outcome;
        outcome.error = test::ErrorText<SplitError>([&] {
            const SplitSummary summary = RunSplit(job, observer, buffers);
            outcome.packagesWritten = summary.packagesWritten;
            outcome.linesRead = summary.linesRead;
        });
        // Compressed packages are compared by the text they hold, not by their compressed bytes.
        outcome.packages = job.compression == Compression::None
                               ? Packages()
                               : test::Decompressed(Packages(), job.compression);
        outcome.texts = observer.texts;
        outcome.warnings = observer.warnings;
        return outcome;
    }
};

TEST_F(SplitSideBySideTest, WritesThePackagesOneThreadWrites) {
    // The options are applied to the job after Job has written the input, so they may change the
    // input file as well as the settings.
    struct Case {
        const char* name;
        std::string input;
        std::int64_t rows;
        std::function<void(SplitJob&)> options;
    };
    const auto none = [](SplitJob&) {};
    const Case cases[] = {
        {"rows", Rows(500), 37, none},
        {"repeated header, CRLF into UTF-16", "id,text\r\n" + Rows(300), 41,
         [](SplitJob& j) {
             j.firstRowHeader = j.repeatHeader = true;
             j.outputEncoding = OutputChoice::Utf16LEBom;
         }},
        {"records with quoted breaks", "a,\"x\ny\"\n" + Rows(200) + "b,\"p\r\nq\"\n", 9,
         [](SplitJob& j) { j.records = true; }},
        {"rows longer than a chunk, no last break", Rows(40, 90000) + "last", 3, none},
        {"a row per package", Rows(60), 1, none},
        {"gzip packages through zlib", "h\n" + Rows(900), 100,
         [](SplitJob& j) {
             j.firstRowHeader = j.repeatHeader = true;
             j.compression = Compression::Gzip;
             j.compressionLevel = 6;
         }},
        {"ANSI into UTF-8", "caf\xE9\n" + Rows(50), 7,
         [](SplitJob& j) { j.inputEncoding = InputChoice::Ansi; }},
        {"zstd packages of a gzip input", Rows(700), 90,
         [this](SplitJob& j) {
             // Writes the gzip form over the plain in.csv that Job has just made, under the same
             // name. The run has to recognise it by its content.
             test::WriteBytes(dir / "in.csv", test::Gzip(Rows(700)));
             j.compression = Compression::Zstd;
         }},
        {"a header alone", "id,text\n", 5,
         [](SplitJob& j) { j.firstRowHeader = j.repeatHeader = true; }},
        {"equal parts", Rows(101), 0, [](SplitJob& j) { j.parts = 7; }},
    };
    // The default sizes, and tiny ones that cut rows and characters at many places.
    const SplitBuffers buffers[] = {{}, {5, 11}};
    for (const Case& c : cases) {
        for (const SplitBuffers& buffer : buffers) {
            SCOPED_TRACE(std::string(c.name) + ", block " + std::to_string(buffer.readBlock));
            SplitJob job = Job(c.input, c.rows);
            c.options(job);
            // Bytes copied as they are go side by side only when compressed.
            if (job.compression == Compression::None && job.outputEncoding == OutputChoice::Utf8) {
                // Without this such a case would take the same path with six jobs as with one, and
                // the comparison would show nothing.
                job.compression = Compression::Zstd;
            }
            StoppingObserver one, several;
            const Outcome alone = RunWith(job, 1, buffer, one);
            const Outcome side = RunWith(job, 6, buffer, several);
            // The reference must succeed by itself, or two runs failing alike would pass as equal.
            EXPECT_EQ(alone.error, "no error");
            EXPECT_EQ(side.error, alone.error);
            // Compared inside EXPECT_TRUE, so a failure does not print both maps, which run to
            // megabytes for the long rows.
            EXPECT_TRUE(side.packages == alone.packages) << "the packages differ";
            EXPECT_EQ(side.packages.size(), alone.packages.size());
            EXPECT_EQ(side.texts, alone.texts);
            EXPECT_EQ(side.warnings, alone.warnings);
            EXPECT_EQ(side.packagesWritten, alone.packagesWritten);
            EXPECT_EQ(side.linesRead, alone.linesRead);
        }
    }
}

// The packages before the one that failed are whole, that one holds its first rows whole (or
// went), none after it is left, and only the packages up to it were told opened.
void ExpectOneThreadsLeftovers(const test::PackageFiles& reference, const test::PackageFiles& now,
                               const std::vector<std::string>& texts, const std::string& start,
                               const std::string& context) {
    std::size_t left = 0;  // in_1 ... in_<left>, in order
    // Walks up from in_1 until a number is missing or a package is cut. A whole package lets the
    // walk go on.
    while (now.contains("in_" + std::to_string(left + 1) + ".csv")) {
        const std::string name = "in_" + std::to_string(++left) + ".csv";
        const std::string& bytes = now.at(name);
        const std::string& whole = reference.at(name);
        if (bytes == whole) continue;
        // A cut package must be a beginning of the full one, reach past the repeated header and
        // end at a row break. One with the header alone should have been removed.
        EXPECT_TRUE(whole.starts_with(bytes) && bytes.size() > start.size() &&
                    bytes.ends_with("\r\n"))
            << context << ": " << name << " is not its first whole rows";
        break;
    }
    // Packages beyond the cut one were not walked, so they show up here: in_1 whole, in_2 cut and
    // in_3 present give left 2 but size 3.
    EXPECT_EQ(now.size(), left) << context << ": packages after the cut one, or one missing";
    // "Writing" for each package left, and perhaps for the one that went.
    EXPECT_GE(texts.size(), now.size()) << context;
    EXPECT_LE(texts.size(), now.size() + 2) << context;
}

TEST_F(SplitSideBySideTest, AFullDiskOrAStopLeavesWhatOneThreadWould) {
    const std::string header = "id,text";
    // 3000 rows at 200 per package make 15 packages, enough for six threads to be well ahead of
    // the one that fails.
    SplitJob job = Job(header + "\n" + Rows(3000), 200);
    job.firstRowHeader = job.repeatHeader = true;
    job.compression = Compression::Zstd;  // side by side: not bytes copied alone
    StoppingObserver plain;
    const Outcome reference = RunWith(job, 1, {}, plain);
    ASSERT_EQ(reference.error, "no error");
    std::size_t total = 0;  // of the files, compressed
    // Reads the folder again because the outcome holds the decompressed text, while the disk limit
    // counts the bytes of the files. It has to come before the next RunWith, which clears them.
    for (const auto& [name, bytes] : Packages()) total += bytes.size();
    const std::string start = header + "\r\n";
    // No room at all, room for very little, a third of the output, and nearly all of it, so the
    // failure moves from the first package towards the last.
    for (const std::size_t room : {std::size_t{0}, std::size_t{100}, total / 3, total - 50}) {
        const std::string context = "room " + std::to_string(room);
        Outcome full;
        {
            // The limit lasts to the end of this block, so the checks below run without it.
            const test::DiskFullAfter disk(static_cast<long>(room));
            StoppingObserver observer;
            full = RunWith(job, 6, {64, 4096}, observer);
        }
        // Searched for and not compared whole, since the message also names the package that
        // failed, which differs with the room.
        EXPECT_NE(full.error.find("No space left on device"), std::string::npos) << context;
        ExpectOneThreadsLeftovers(reference.packages, full.packages, full.texts, start, context);
    }
    for (const int stopAfter : {1, 3}) {
        const std::string context = "stop after " + std::to_string(stopAfter);
        StoppingObserver observer;
        observer.stopAfter = stopAfter;
        const Outcome stopped = RunWith(job, 6, {64, 4096}, observer);
        // A stop is a normal end of the run and not an error.
        EXPECT_EQ(stopped.error, "no error") << context;
        EXPECT_EQ(stopped.texts.back(), "Cancelled") << context;
        // The closing "Cancelled" is left out, so that the texts counted are those of the
        // packages.
        ExpectOneThreadsLeftovers(reference.packages, stopped.packages,
                                  {stopped.texts.begin(), stopped.texts.end() - 1}, start, context);
    }
}

}  // namespace
}  // namespace pw::engine
