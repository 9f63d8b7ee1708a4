// Compressed inputs: recognised by their first bytes, decoded while they are split or counted,
// as files and as pipes; damaged ones end the run with whole rows only.

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/input/decompressing_source.h"
#include "engine/input/inspection.h"
#include "engine/run/split_run.h"
#include "support/compressed.h"
#include "support/error_text.h"
#include "support/split_folder.h"
#include "support/temp_dir.h"

namespace pw::engine {
namespace {

using Files = test::PackageFiles;
using test::Gzip;
using test::Zstd;

class Progress : public StatusLineObserver {
public:
    void status(const std::string&) override {}
    void progress(std::int64_t bytesRead, std::int64_t totalBytes) override {
        last = bytesRead;
        total = totalBytes;
    }
    std::int64_t last = 0;
    std::int64_t total = 0;
};

std::string Rows(int from, int to) {
    std::string text;
    for (int i = from; i <= to; ++i) text += "row " + std::to_string(i) + ",x\n";
    return text;
}

// Writes bytes into a pipe from a thread of its own, a few at a time.
class PipeWriter {
public:
    explicit PipeWriter(std::string bytes) : bytes_(std::move(bytes)) {
        if (::pipe(ends_) != 0) throw std::runtime_error("pipe");
        thread_ = std::thread([this] {
            for (size_t at = 0; at < bytes_.size(); at += 7) {
                const size_t n = std::min<size_t>(7, bytes_.size() - at);
                if (::write(ends_[1], bytes_.data() + at, n) != static_cast<ssize_t>(n)) break;
            }
            ::close(ends_[1]);
        });
    }
    ~PipeWriter() {
        thread_.join();
        ::close(ends_[0]);
    }
    std::string path() const { return "/proc/self/fd/" + std::to_string(ends_[0]); }

private:
    std::string bytes_;
    int ends_[2];
    std::thread thread_;
};

class CompressedInputTest : public test::SplitFolderTest {
protected:
    // Splits bytes, stored as a file of the given name or handed over through a pipe, into
    // packages of rows; the packages and the error ("no error").
    std::pair<Files, std::string> Split(const std::string& bytes, const std::string& name,
                                        bool pipe, std::int64_t rows,
                                        const SplitBuffers& buffers = {},
                                        InputChoice encoding = InputChoice::AutoDetect) {
        std::filesystem::remove_all(dir / "out");
        SplitJob job;
        job.outputFolder = dir / "out";
        job.rowsPerPackage = rows;
        job.outputEncoding = OutputChoice::Utf8;
        job.inputEncoding = encoding;
        std::optional<PipeWriter> writer;
        if (pipe) {
            writer.emplace(bytes);
            job.inputPath = writer->path();
            job.streamsAllowed = true;
            job.packageName = "in";  // as the file would name them
        } else {
            job.inputPath = dir / name;
            test::WriteBytes(job.inputPath, bytes);
        }
        Progress progress;
        std::string error =
            test::ErrorText<SplitError>([&] { RunSplit(job, progress, buffers); });
        if (!pipe && error == "no error" && !Packages().empty()) {
            // The progress bar follows the compressed bytes, up to the file's size.
            EXPECT_EQ(progress.total, static_cast<std::int64_t>(bytes.size())) << name;
            EXPECT_EQ(progress.last, static_cast<std::int64_t>(bytes.size())) << name;
        }
        return {Packages(), error};
    }
};

TEST_F(CompressedInputTest, FormatsAreRecognisedByTheirBytesAndSplitLikeText) {
    const std::string text = Rows(1, 5);
    const Files fiveRows = {{"in_1.csv", "row 1,x\r\nrow 2,x\r\nrow 3,x\r\n"},
                            {"in_2.csv", "row 4,x\r\nrow 5,x\r\n"}};
    struct Case {
        const char* name;
        std::string bytes;
        std::string fileName;
        Files expected;
        // A stream reads strict UTF-8 unless a mark decides; a file is tested for UTF-8 first.
        std::string pipeError = "no error";
        Files pipeExpected = {};
    };
    const std::string ansi = "caf\xE9\n";
    const std::vector<Case> cases = {
        {"gzip", Gzip(text), "in.csv.gz", fiveRows},
        // A member may end in the middle of a line.
        {"gzip, three members", Gzip(text.substr(0, 11)) + Gzip(text.substr(11, 9)) +
                                    Gzip(text.substr(20)), "in.csv.gz", fiveRows},
        {"gzip, an empty member between", Gzip(Rows(1, 2)) + Gzip("") + Gzip(Rows(3, 5)),
         "in.csv.gz", fiveRows},
        {"zstd", Zstd(text), "in.csv.zst", fiveRows},
        {"zstd, two frames", Zstd(text.substr(0, 13)) + Zstd(text.substr(13)), "in.csv.zst",
         fiveRows},
        {"zstd, a skippable frame first",
         std::string("\x50\x2A\x4D\x18\x03\x00\x00\x00" "abc", 11) + Zstd(text), "in.csv.zst",
         fiveRows},
        {"zstd named .gz: the bytes decide", Zstd(text), "in.csv.gz", fiveRows},
        {"plain text named .gz", text, "in.csv.gz", fiveRows},
        {"empty gzip", Gzip(""), "in.csv.gz", {}},
        {"empty zstd", Zstd(""), "in.csv.zst", {}},
        {"byte-order mark inside", Gzip("\xEF\xBB\xBF" "a\n\xC3\xA9\n"), "in.csv.gz",
         {{"in_1.csv", "a\r\n\xC3\xA9\r\n"}}},
        {"UTF-16 inside", Zstd(std::string("\xFF\xFE" "a\0\n\0b\0", 8)), "in.csv.zst",
         {{"in_1.csv", "a\r\nb\r\n"}}},
        {"ANSI inside", Gzip("a\n" + ansi), "in.csv.gz", {{"in_1.csv", "a\r\ncaf\xC3\xA9\r\n"}},
         DecodingError::kText, {{"in_1.csv", "a\r\n"}}},
    };
    for (const Case& c : cases) {
        for (const SplitBuffers& buffers : {SplitBuffers{1, 1}, SplitBuffers{5, 64}, SplitBuffers{}}) {
            const auto [files, error] = Split(c.bytes, c.fileName, /*pipe=*/false, 3, buffers);
            EXPECT_EQ(error, "no error") << c.name;
            EXPECT_EQ(files, c.expected) << c.name << ", block " << buffers.readBlock;
        }
        const auto [files, error] = Split(c.bytes, c.fileName, /*pipe=*/true, 3, {5, 64});
        EXPECT_EQ(error, c.pipeError) << c.name << " (pipe)";
        EXPECT_EQ(files, c.pipeError == "no error" ? c.expected : c.pipeExpected)
            << c.name << " (pipe)";
    }
}

// Every package holds whole rows, the first rows of the input in order.
void ExpectWholeLeadingRows(const Files& files, const std::string& allRows, const char* name) {
    std::string written;
    for (int n = 1; n <= static_cast<int>(files.size()); ++n) {
        const auto it = files.find("in_" + std::to_string(n) + ".csv");
        ASSERT_NE(it, files.end()) << name;
        written += it->second;
    }
    EXPECT_TRUE(allRows.starts_with(written)) << name;
    EXPECT_TRUE(written.empty() || written.ends_with("\r\n")) << name;
}

// gzip and zstd check a member or frame at its end only: the rows read from one that then fails
// are not left in packages as if whole.
TEST_F(CompressedInputTest, DamagedInputIsAnErrorWithWholeRowsOnly) {
    const std::string text = Rows(1, 3000);
    std::string allRows = text;
    for (size_t at = 0; (at = allRows.find('\n', at)) != std::string::npos; at += 2) {
        allRows.replace(at, 1, "\r\n");
    }
    const std::string gz = Gzip(text);
    const std::string zst = Zstd(text);
    const std::string damaged = "The compressed input is damaged at byte ";
    std::string flipped = gz;
    flipped[flipped.size() - 6] ^= 0x01;  // in the checksum
    const std::string inFrame = "The compressed input is damaged in the zstd frame that begins at byte ";
    std::string zstFlipped = zst;
    zstFlipped.back() ^= 0x01;  // the frame's checksum is its last four bytes
    // The same rows in three frames.
    const std::string thirds[] = {Zstd(Rows(1, 1000)), Zstd(Rows(1001, 2000)),
                                  Zstd(Rows(2001, 3000))};
    const std::string gzThirds[] = {Gzip(Rows(1, 1000)), Gzip(Rows(1001, 2000)),
                                    Gzip(Rows(2001, 3000))};
    std::string gzThirdFlipped = gzThirds[2];
    gzThirdFlipped[gzThirdFlipped.size() / 2] ^= 0x55;
    std::string thirdFlipped = thirds[2];
    thirdFlipped.back() ^= 0x01;
    std::string secondFlipped = thirds[1];
    secondFlipped[secondFlipped.size() / 2] ^= 0x55;
    struct Case {
        std::string name;
        std::string bytes;
        std::string error;  // the whole text, or its start when it ends with "..."
        int checkedRows;    // rows of the members or frames before the fault: only they stay
    };
    std::vector<Case> cases = {
        {"gzip checksum", flipped,
         damaged + std::to_string(gz.size()) + ": the checksum does not match the data", 0},
        {"gzip, garbage after", gz + "garbage",
         damaged + std::to_string(gz.size()) + ": data after the end of the gzip stream", 3000},
        {"gzip, a lone byte after", gz + "\x1F",
         damaged + std::to_string(gz.size() + 1) + ": the input ends inside a gzip member", 3000},
        {"gzip, a byte flipped in the third member", gzThirds[0] + gzThirds[1] + gzThirdFlipped,
         damaged + "...", 2000},
        {"zstd, garbage after", zst + "garbage", inFrame + std::to_string(zst.size()) + ": ...",
         3000},
        // zstd says what is wrong but not where: the frame that holds it is named.
        {"zstd checksum", zstFlipped, inFrame + "0: Restored data doesn't match checksum", 0},
        {"zstd checksum of the third frame", thirds[0] + thirds[1] + thirdFlipped,
         inFrame + std::to_string(thirds[0].size() + thirds[1].size()) +
             ": Restored data doesn't match checksum",
         2000},
        {"zstd, a byte flipped in the second frame", thirds[0] + secondFlipped,
         inFrame + std::to_string(thirds[0].size()) + ": ...", 1000},
        {"gzip, broken deflate data", gz.substr(0, 10) + std::string(40, '\xFF') + gz.substr(50),
         damaged + "...", 0},
    };
    for (size_t cut : {size_t{3}, size_t{10}, gz.size() / 2, gz.size() - 8, gz.size() - 1}) {
        cases.push_back({"gzip cut at " + std::to_string(cut), gz.substr(0, cut),
                         damaged + std::to_string(cut) + ": the input ends inside a gzip member",
                         0});
    }
    for (size_t cut : {size_t{4}, size_t{12}, zst.size() / 2, zst.size() - 1}) {
        cases.push_back({"zstd cut at " + std::to_string(cut), zst.substr(0, cut),
                         damaged + std::to_string(cut) + ": the input ends inside a zstd frame",
                         0});
    }
    for (const Case& c : cases) {
        for (const InputChoice encoding : {InputChoice::AutoDetect, InputChoice::Utf8}) {
            for (const bool pipe : {false, true}) {
                for (const SplitBuffers& sizes : {SplitBuffers{4096, 4096}, SplitBuffers{7, 64}}) {
                    const auto [files, error] =
                        Split(c.bytes, "in.csv.gz", pipe, 1000, sizes, encoding);
                    const std::string label = c.name + (pipe ? " (pipe)" : " (file)") +
                                              ", block " + std::to_string(sizes.readBlock);
                    // A file tested for UTF-8 first finds the fault before any package;
                    // otherwise the packages of whole members or frames stay, and only they.
                    const bool checkedFirst = !pipe && encoding == InputChoice::AutoDetect;
                    const std::size_t kept = checkedFirst ? 0 : c.checkedRows / 1000;
                    EXPECT_EQ(files.size(), kept) << label;
                    ExpectWholeLeadingRows(files, allRows, label.c_str());
                    // The packages that held rows of the damaged part, when there were any, are
                    // said to be gone.
                    const std::string unit = c.name.starts_with("gzip") ? "member" : "frame";
                    const std::string keptText = " with rows of the damaged " + unit +
                                                 " removed, " + std::to_string(kept) +
                                                 (kept == 1 ? " package" : " packages") + " kept";
                    std::string said = error;
                    if (const std::size_t at = error.rfind("; ");
                        at != std::string::npos && error.ends_with(keptText)) {
                        said = error.substr(0, at);
                    }
                    const std::string& expected = c.error;
                    if (expected.ends_with("...")) {
                        EXPECT_TRUE(said.starts_with(expected.substr(0, expected.size() - 3)))
                            << label << ": " << error;
                    } else {
                        EXPECT_EQ(said, expected) << label;
                    }
                }
            }
        }
    }
}

// Records and workbooks follow the same rule: the packages of the members that checked out stay.
TEST_F(CompressedInputTest, DamagedInputTakesItsWorkbooksAndRecordsBackToo) {
    std::string third = Gzip(Rows(2001, 3000));
    third[third.size() - 6] ^= 0x01;  // its checksum, once its rows are out
    const std::string bytes = Gzip(Rows(1, 1000)) + Gzip(Rows(1001, 2000)) + third;
    for (const bool workbooks : {false, true}) {
        std::filesystem::remove_all(dir / "out");
        SplitJob job = Job(bytes, 1000);
        job.inputEncoding = InputChoice::Utf8;  // not checked before the split
        job.records = true;
        if (workbooks) job.format = PackageFormat::Xlsx;
        Progress progress;
        const std::string error =
            test::ErrorText<SplitError>([&] { RunSplit(job, progress, SplitBuffers{4096, 4096}); });
        EXPECT_TRUE(error.ends_with(" with rows of the damaged member removed, 2 packages kept"))
            << error;
        const std::string extension = workbooks ? ".xlsx" : ".csv";
        EXPECT_EQ(test::ListNames(dir / "out").size(), 2u) << extension;
        EXPECT_TRUE(std::filesystem::exists(dir / ("out/in_2" + extension))) << extension;
    }
}

// A split by value sends the rows of the member that fails to packages by their values: any of
// them may hold one, so none stays. Rows of members that all checked out stay as they are.
TEST_F(CompressedInputTest, DamagedInputTakesEveryPackageOfASplitByValueBack) {
    std::string third = Gzip(Rows(2001, 3000));
    third[third.size() - 6] ^= 0x01;
    const std::string whole = Gzip(Rows(1, 1000)) + Gzip(Rows(1001, 2000));
    for (const bool damaged : {true, false}) {
        std::filesystem::remove_all(dir / "out");
        SplitJob job = Job(damaged ? whole + third : whole + "garbage", 0);
        job.inputEncoding = InputChoice::Utf8;
        job.byColumn = ColumnChoice{{}, 1};
        Progress progress;
        const std::string error =
            test::ErrorText<SplitError>([&] { RunSplit(job, progress, SplitBuffers{4096, 4096}); });
        if (damaged) {
            EXPECT_TRUE(error.ends_with(" packages removed, as rows of the damaged member may be "
                                        "in any of them, 0 packages kept"))
                << error;
            EXPECT_FALSE(std::filesystem::exists(dir / "out"));
        } else {
            EXPECT_TRUE(error.ends_with("data after the end of the gzip stream")) << error;
            EXPECT_EQ(test::ListNames(dir / "out").size(), 2000u);
        }
    }
}

TEST_F(CompressedInputTest, CountsReadTheDecompressedText) {
    const std::string text = Rows(1, 1000) + "last";
    for (const std::string& bytes : {Gzip(text.substr(0, 500)) + Gzip(text.substr(500)), Zstd(text)}) {
        const std::string path = dir / "in.csv.gz";
        test::WriteBytes(path, bytes);
        EXPECT_EQ(CountInputRows(path), 1001);
        const InputInspection inspection = InspectInputFile(path, /*countLines=*/true);
        EXPECT_EQ(inspection.size, static_cast<std::int64_t>(bytes.size()));
        EXPECT_EQ(inspection.rows, 1001);
        PipeWriter writer(bytes);
        const InputInspection counted =
            CountWholeInput(writer.path(), /*standardInput=*/false, {});
        EXPECT_EQ(counted.rows, 1001);
        EXPECT_EQ(counted.size, static_cast<std::int64_t>(bytes.size()));  // compressed bytes
    }
    test::WriteBytes(dir / "cut.gz", Gzip(text).substr(0, 40));
    EXPECT_EQ(test::ErrorText<SplitError>([&] { CountInputRows(dir / "cut.gz"); }),
              "The compressed input is damaged at byte 40: the input ends inside a gzip member");
    EXPECT_TRUE(IsCompressedFile(dir / "cut.gz"));
    test::WriteBytes(dir / "plain.gz", text);
    EXPECT_FALSE(IsCompressedFile(dir / "plain.gz"));
    EXPECT_FALSE(IsCompressedFile(dir / "missing.gz"));

    // The window counts a compressed file off its thread; closing the window stops the count.
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(InspectInputFile(dir / "in.csv.gz", true, {}, nullptr, stop.get_token()),
                 StopRequested);
}

// A reader that stops early (a failure, a cancel) leaves nothing waiting behind it.
TEST_F(CompressedInputTest, ReaderThatStopsEarlyEndsTheDecoder) {
    const std::string path = dir / "big.gz";
    test::WriteBytes(path, Gzip(Rows(1, 200000)));
    for (size_t reads : {0, 1, 5}) {
        DecompressingSource source(std::make_unique<FileSource>(path));
        char buffer[100];
        // A read may hand out fewer bytes than asked (a decoded chunk's end), never none here.
        for (size_t i = 0; i < reads; ++i) EXPECT_GT(source.Read(buffer, sizeof buffer), 0u);
    }
}

}  // namespace
}  // namespace pw::engine
