// The split run's input and packaging modes: streams, lines longer than every buffer, CSV
// records, packages bounded by size, and an input that changes under the run.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "engine/input/inspection.h"
#include "engine/input/line_reader.h"
#include "engine/run/split_run.h"
#include "text/text_codec.h"
#include "support/error_text.h"
#include "support/split_folder.h"
#include "support/temp_dir.h"

namespace pw::engine {
namespace {

using Files = test::PackageFiles;

using Recorder = test::RecordingObserver;

// Tiny buffers cut every line into pieces and every quote and break onto a block edge; the
// default ones hold each line of these inputs whole.
const SplitBuffers kBuffers[] = {{1, 1}, {2, 3}, {3, 70}, {5, 64}, {64, 7}, {}};

// The tests that go through Run compare two things, the packages by file name and the error text,
// which is "no error" when the run threw nothing. Tests that need the exception object, the
// summary or their own observer call RunSplit themselves, and then have to empty the output folder
// on their own.
class SplitModesTest : public test::SplitFolderTest {
protected:
    std::pair<Files, std::string> Run(const SplitJob& job, const SplitBuffers& buffers,
                                      Recorder& recorder) {
        return RunPackages(job, recorder, buffers);
    }
};

// Builds test input in another encoding from UTF-8 text. The buffer is first made as large as the
// encoder could need, then cut to the length Encode returns. No byte-order mark is put in front,
// so a test that wants one adds it by hand and the others tell the job the encoding.
std::string Encode(const std::string& text, Encoding encoding, int codePage = 1252) {
    auto encoder = MakeEncoder(encoding, codePage, false);
    std::string out(Encoder::MaxOutput(text.size()), '\0');
    out.resize(encoder->Encode(text.data(), text.size(), out.data()));
    return out;
}

// A line far longer than the small buffers, with characters of one to four bytes, and CRs next
// to the places where pieces end.
std::string LongLine(bool unicode) {
    // With `unicode` the line is 4390 bytes: 300 rounds of 5 + 7 bytes and 790 digits. Without it
    // the line is 2290 bytes. Both are far beyond the largest small buffer, 70 bytes, and the
    // growing number shifts the multi-byte characters against the block edges.
    std::string line;
    for (int i = 0; i < 300; ++i) {
        line += "abc\xC3\xA9";  // é
        // Code page 1252 has é but neither of these two, so the ANSI input has to do without them.
        if (unicode) line += "\xE4\xB8\xAD\xF0\x9F\x98\x80";  // 中 and 😀
        line += std::to_string(i);
    }
    return line;
}

TEST_F(SplitModesTest, LongLinesInPiecesGiveTheSameBytesInEveryEncodingPair) {
    struct In {
        InputChoice choice;
        Encoding encoding;
        bool unicode;
    };
    // Each entry pairs what the job is told with how the bytes are really encoded; the two must
    // agree, since the input carries no mark to correct a wrong choice.
    const In inputs[] = {{InputChoice::Utf8, Encoding::Utf8NoBOM, true},
                         {InputChoice::Ansi, Encoding::Ansi, false},
                         {InputChoice::Utf16LE, Encoding::Utf16LE, true},
                         {InputChoice::Utf16BE, Encoding::Utf16BE, true}};
    const OutputChoice outputs[] = {OutputChoice::Utf8, OutputChoice::Utf8Bom, OutputChoice::Ansi,
                                    OutputChoice::Utf16LEBom, OutputChoice::Utf16BEBom};
    for (const In& in : inputs) {
        const std::string long1 = LongLine(in.unicode);
        // After the header come five rows: the long line, "short", the long line ended by a lone
        // CR, an empty row ended by the CR LF that follows it, and the long line without an end.
        // Two rows to a package make the three packages expected below. A reader that took CR CR
        // LF for one line end would lose the empty row.
        const std::string text = "h\r\n" + long1 + "\r\nshort\r" + long1 + "\r\r\n" + long1;
        for (OutputChoice out : outputs) {
            SplitJob job = Job(Encode(text, in.encoding), 2);
            job.inputEncoding = in.choice;
            job.outputEncoding = out;
            job.repeatHeader = job.firstRowHeader = true;
            Recorder recorder;
            // The run with default buffers, where no line is cut, is the reference. The size check
            // keeps the comparison from passing on two equally empty results.
            const auto [whole, wholeError] = Run(job, SplitBuffers{}, recorder);
            ASSERT_EQ(wholeError, "no error");
            ASSERT_EQ(whole.size(), 3u);
            for (const SplitBuffers& buffers : kBuffers) {
                const auto [pieces, error] = Run(job, buffers, recorder);
                EXPECT_EQ(error, "no error");
                // For ANSI output of the Unicode inputs this does not say what stands for a
                // character the code page lacks, only that cutting the line does not change it.
                EXPECT_EQ(pieces, whole) << "input " << static_cast<int>(in.choice) << ", output "
                                         << static_cast<int>(out) << ", block "
                                         << buffers.readBlock;
            }
        }
    }
}

// Bytes that are not UTF-8 deep in a long line: the rows before it stay whole, the line is
// taken back out of its package (a package opened for it goes), at every block size.
TEST_F(SplitModesTest, InvalidUtf8InALongLineLeavesNoHalfRow) {
    // 0xFF occurs nowhere in valid UTF-8. It stands 4390 bytes into the line, so with the small
    // buffers many good pieces of the row come before it and have to be undone.
    const std::string bad = LongLine(true) + "\xFF" + LongLine(true);
    struct Case {
        const char* name;
        std::string input;
        std::int64_t rows;
        Files expected;
    };
    // The row limit decides what has to be undone. With 5 rows to a package the bad row is the
    // third of in_1.csv, which is cut back to two rows. With 2 it is the first row of a second
    // package, which must vanish altogether. As the first line of the input it leaves no package
    // at all.
    const std::vector<Case> cases = {
        {"in an open package", "a\nb\n" + bad + "\nc\n", 5, {{"in_1.csv", "a\r\nb\r\n"}}},
        {"first of its package", "a\nb\n" + bad + "\nc\n", 2, {{"in_1.csv", "a\r\nb\r\n"}}},
        {"first line", bad, 2, {}},
    };
    for (const Case& c : cases) {
        SplitJob job = Job(c.input, c.rows);
        job.inputEncoding = InputChoice::Utf8;
        for (const SplitBuffers& buffers : kBuffers) {
            Recorder recorder;
            const auto [packages, error] = Run(job, buffers, recorder);
            EXPECT_EQ(error, DecodingError::kText) << c.name;
            EXPECT_EQ(packages, c.expected) << c.name << ", block " << buffers.readBlock;
        }
    }
    // The error names the line that holds the bytes.
    SplitJob job = Job("a\nb\n" + bad + "\nc\n", 5);
    job.inputEncoding = InputChoice::Utf8;
    std::filesystem::remove_all(dir / "out");
    Recorder recorder;
    // RunSplit is called directly because the line number is in the exception object, not in the
    // text that Run returns.
    try {
        RunSplit(job, recorder, SplitBuffers{3, 3});
        ADD_FAILURE() << "no error";
    } catch (const DecodingError& error) {
        // Lines count from 1: "a", "b", then the bad one, however many blocks it spans.
        EXPECT_EQ(error.line(), 3);
    }
}

struct RecordCase {
    const char* name;
    std::string input;
    // Records per package; a repeated header is not counted among them.
    std::int64_t rows;
    bool header;
    Files expected;
    std::vector<std::string> warnings;
};

TEST_F(SplitModesTest, RecordsKeepBreaksInsideQuotesAtEveryBlockSize) {
    const std::string unclosed =
        "The input ends inside a quoted field that opens at line 3: the rest of the input was "
        "written as one row";
    // Two rules run through the expected bytes: a break inside quotes is kept as it is, and a
    // break that ends a record becomes CR LF. So the unclosed field keeps its last LF and gets a
    // CR LF after it. A quote opens a field only at the field's start: in "\"a\nb\" \"c\nd" the
    // second quote closes the field, the third is plain text, and the LF after c ends the record.
    // A doubled quote leaves the field open, so in "\"a\"\"\"" only the last quote closes it.
    const std::vector<RecordCase> cases = {
        {"break inside quotes",
         "a,\"b\nc\",d\n\"x\"\n",
         5,
         false,
         {{"in_1.csv", "a,\"b\nc\",d\r\n\"x\"\r\n"}},
         {}},
        {"CR LF inside quotes kept, record end made CR LF",
         "\"1\r\n2\"\n3\r4",
         1,
         false,
         {{"in_1.csv", "\"1\r\n2\"\r\n"}, {"in_2.csv", "3\r\n"}, {"in_3.csv", "4\r\n"}},
         {}},
        {"lone CR inside quotes",
         "\"a\rb\"\rc\n",
         5,
         false,
         {{"in_1.csv", "\"a\rb\"\r\nc\r\n"}},
         {}},
        {"escaped quote keeps the field open",
         "\"a\"\"\nb\"\nc\n",
         1,
         false,
         {{"in_1.csv", "\"a\"\"\nb\"\r\n"}, {"in_2.csv", "c\r\n"}},
         {}},
        {"escaped quote at the end of a field",
         "\"a\"\"\"\nb\n",
         1,
         false,
         {{"in_1.csv", "\"a\"\"\"\r\n"}, {"in_2.csv", "b\r\n"}},
         {}},
        {"header with quoted breaks, repeated",
         "\"h\n1\",h2\nr1\nr2\n",
         1,
         true,
         {{"in_1.csv", "\"h\n1\",h2\r\nr1\r\n"}, {"in_2.csv", "\"h\n1\",h2\r\nr2\r\n"}},
         {}},
        {"unclosed quote: the rest is one row",
         "x\ny\n\"open\nmore\n",
         5,
         false,
         {{"in_1.csv", "x\r\ny\r\n\"open\nmore\n\r\n"}},
         {unclosed}},
        {"a quote after a closed field's text opens nothing",
         "x\n\"a\nb\" \"c\nd",
         5,
         false,
         {{"in_1.csv", "x\r\n\"a\nb\" \"c\r\nd\r\n"}},
         {}},
        {"a quote inside a field is an ordinary character",
         "a,5ft10\"\nb,6ft\nc,5ft\"\n",
         2,
         false,
         {{"in_1.csv", "a,5ft10\"\r\nb,6ft\r\n"}, {"in_2.csv", "c,5ft\"\r\n"}},
         {}},
        // Decoded text: the quotes are looked for in what the decoder gives.
        {"UTF-16 input with a mark",
         "\xFF\xFE" + Encode("a,\"b\nc\",d\n\"x\ny\"\nz\n", Encoding::Utf16LE),
         2,
         false,
         {{"in_1.csv", "a,\"b\nc\",d\r\n\"x\ny\"\r\n"}, {"in_2.csv", "z\r\n"}},
         {}},
    };
    for (const RecordCase& c : cases) {
        SplitJob job = Job(c.input, c.rows);
        job.records = true;
        job.firstRowHeader = job.repeatHeader = c.header;
        RecordCounter counter;
        counter.add(c.input.data(), c.input.size());
        for (const SplitBuffers& buffers : kBuffers) {
            Recorder recorder;
            // Packages of the block size before would still be in the folder; the new run would
            // then take names such as "in_1 (2).csv" beside them and the comparison would fail.
            std::filesystem::remove_all(dir / "out");
            const SplitSummary summary = RunSplit(job, recorder, buffers);
            EXPECT_EQ(Packages(), c.expected) << c.name << ", block " << buffers.readBlock;
            EXPECT_EQ(recorder.warnings, c.warnings) << c.name;
            // A warning has to reach both the observer, as it happens, and the summary.
            EXPECT_EQ(test::WarningTexts(summary.warnings), c.warnings) << c.name;
            // The count the window and --count show is the rows the split reads (not for
            // UTF-16: the count reads the bytes as they are, as for lines).
            if (!c.input.starts_with("\xFF\xFE")) {
                // The counter knows nothing of headers, so linesRead must include the header
                // record: the case with the repeated header has 3 records, though only r1 and r2
                // are data.
                EXPECT_EQ(summary.linesRead, counter.records()) << c.name;
            }
        }
    }
}

// Records, counted at every split of the input into two pieces and in long inputs that take the
// 64-byte path, agree with what the line reader hands out.
TEST(RecordCounterTest, AgreesWithTheReaderEverywhere) {
    // A fixed seed gives the same inputs in every run, so a round named in a failure can be
    // repeated.
    std::uint32_t seed = 7;
    // The multiplication wraps modulo 2^32, as unsigned arithmetic may. The comma makes the lambda
    // return bits 16 to 30 of the new seed, a number from 0 to 32767.
    auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    // Quotes and LF stand twice, so that each makes up about a quarter of the input and fields
    // open and close often.
    const char alphabet[] = {'"', '"', '\n', '\r', 'a', ',', '\n', 'b'};
    for (int round = 0; round < 200; ++round) {
        std::string input;
        // The first 100 rounds give 0 to 19 bytes, which brings out the edge cases of tiny inputs;
        // the later ones give up to 699 bytes, enough for the 64-byte path.
        const int length = static_cast<int>(next() % (round < 100 ? 20 : 700));
        for (int i = 0; i < length; ++i) input += alphabet[next() % sizeof alphabet];

        std::int64_t expected = 0;
        {
            struct StringSource final : ByteSource {
                explicit StringSource(std::string s) : text(std::move(s)) {}
                // Hands out what is left, at most `size` bytes, and 0 once the text is used up,
                // which marks the end of the input.
                size_t Read(char* buffer, size_t size) override {
                    size = std::min(size, text.size() - at);
                    std::memcpy(buffer, text.data() + at, size);
                    at += size;
                    return size;
                }
                std::string text;
                size_t at = 0;
            };
            LineReader records(std::make_unique<StringSource>(input), Encoding::Ansi, false, 1252,
                               7, true);
            records.SetRecords(true);
            while (!records.EndOfInput()) {
                records.ReadLine();
                // ReadLine may hand out only a piece of a record, so a call counts only if it
                // completes one.
                if (records.lineComplete()) ++expected;
            }
            // A last record without a break after it is still open when the input ends and counts
            // too: "a\nb" gives 1 in the loop and 1 here.
            expected += records.lineComplete() ? 0 : 1;
        }
        // Inputs shorter than 40 bytes are cut at every position, longer ones at no more than 40
        // places spread over them. A cut can fall between CR and LF, inside quotes or between two
        // doubled quotes, so the counter has to carry its state from one add to the next.
        for (size_t cut = 0; cut <= input.size(); cut += 1 + input.size() / 40) {
            RecordCounter counter;
            counter.add(input.data(), cut);
            counter.add(input.data() + cut, input.size() - cut);
            EXPECT_EQ(counter.records(), expected) << "round " << round << ", cut " << cut;
        }
    }
}

TEST_F(SplitModesTest, MaxBytesBoundaries) {
    // Mark (3) and repeated header "h\r\n" (3) open every package: 6 bytes before any row.
    struct Case {
        const char* name;
        std::string input;
        std::int64_t maxBytes;
        // 0 sets no row limit, so that the size alone decides.
        std::int64_t rows;
        Files expected;
        size_t warnings;
    };
    const std::string start = "\xEF\xBB\xBFh\r\n";
    // With the 6 opening bytes and a limit of 14, "ab" and "cd" (4 bytes each with CR LF) fill a
    // package exactly. "cde" takes 5, which would make 15, so it moves on, and there "f" brings
    // the package to 6 + 5 + 3 = 14. The row of 20 takes 28 bytes by itself: it is written whole,
    // alone and with a warning.
    const std::vector<Case> cases = {
        {"rows exactly at the limit", "h\nab\ncd\nef\n", 14, 0,
         {{"in_1.csv", start + "ab\r\ncd\r\n"}, {"in_2.csv", start + "ef\r\n"}}, 0},
        {"one byte over moves the row on", "h\nab\ncde\nf\n", 14, 0,
         {{"in_1.csv", start + "ab\r\n"}, {"in_2.csv", start + "cde\r\nf\r\n"}}, 0},
        {"a row larger than the limit goes alone", "h\nab\n" + std::string(20, 'x') + "\ncd\n",
         14, 0,
         {{"in_1.csv", start + "ab\r\n"},
          {"in_2.csv", start + std::string(20, 'x') + "\r\n"},
          {"in_3.csv", start + "cd\r\n"}},
         1},
        {"the row limit comes first", "h\na\nb\nc\n", 1000, 2,
         {{"in_1.csv", start + "a\r\nb\r\n"}, {"in_2.csv", start + "c\r\n"}}, 0},
    };
    for (const Case& c : cases) {
        SplitJob job = Job(c.input, c.rows);
        job.outputEncoding = OutputChoice::Utf8Bom;
        job.firstRowHeader = job.repeatHeader = true;
        job.maxPackageBytes = c.maxBytes;
        for (const SplitBuffers& buffers : kBuffers) {
            Recorder recorder;
            const auto [packages, error] = Run(job, buffers, recorder);
            EXPECT_EQ(error, "no error") << c.name;
            EXPECT_EQ(packages, c.expected) << c.name << ", block " << buffers.readBlock;
            EXPECT_EQ(recorder.warnings.size(), c.warnings) << c.name;
        }
    }
    // UTF-16: the limit counts the package's bytes, not the input's.
    SplitJob job = Job("ab\ncd\n", 0);
    job.outputEncoding = OutputChoice::Utf16LEBom;
    job.maxPackageBytes = 10;  // FF FE + "ab\r\n" in two-byte units
    Recorder recorder;
    const auto [packages, error] = Run(job, SplitBuffers{}, recorder);
    // The first row fills the 10 bytes and the second would make 18. The whole input has only 6
    // bytes, so a limit counted on the input would give a single package.
    EXPECT_EQ(packages.size(), 2u);
}

// A pipe handed over by path: the same rows at every block size, however the writer cuts them.
TEST_F(SplitModesTest, StreamsAreReadInOnePass) {
    struct Case {
        const char* name;
        std::string input;
        Files expected;
        std::string error;
    };
    // The packages are called Output_ because the job does not keep the original name. The UTF-16
    // text gives its length, 6, since a plain literal would end at its first zero byte. In the
    // last case the rows before the bad byte stay although the run fails.
    const std::vector<Case> cases = {
        {"empty", "", {}, "no error"},
        {"utf-8", "a\n\xC3\xA9\n", {{"Output_1.csv", "a\r\n\xC3\xA9\r\n"}}, "no error"},
        {"byte-order mark", std::string("\xFE\xFF\0a\0\n", 6), {{"Output_1.csv", "a\r\n"}},
         "no error"},
        {"not utf-8: no ANSI guess on a stream", "a\nb\n\xE9\n", {{"Output_1.csv", "a\r\nb\r\n"}},
         DecodingError::kText},
    };
    for (const Case& c : cases) {
        for (const SplitBuffers& buffers : {SplitBuffers{1, 1}, SplitBuffers{3, 5}, SplitBuffers{}}) {
            int ends[2];
            ASSERT_EQ(::pipe(ends), 0);
            // Writing one byte at a time lets reads come back short at any place, even inside a
            // character. Closing the write end is what gives the run its end of input; without it
            // the run would wait forever. The descriptor is captured by value.
            std::thread writer([&, fd = ends[1]] {
                for (size_t at = 0; at < c.input.size(); ++at) {
                    if (::write(fd, c.input.data() + at, 1) != 1) break;
                }
                ::close(fd);
            });
            SplitJob job;
            // On Linux this path opens the pipe behind the descriptor, which gives the run a
            // stream although it takes only a path.
            job.inputPath = "/proc/self/fd/" + std::to_string(ends[0]);
            job.streamsAllowed = true;
            job.keepOriginalName = false;
            job.outputFolder = dir / "out";
            job.outputEncoding = OutputChoice::Utf8;
            Recorder recorder;
            const auto [packages, error] = Run(job, buffers, recorder);
            // The read end stays open until the writer is done: a run that fails early may leave
            // bytes unwritten, and writing to a pipe without a reader raises SIGPIPE, which would
            // end the test program.
            writer.join();
            ::close(ends[0]);
            EXPECT_EQ(error, c.error) << c.name;
            EXPECT_EQ(packages, c.expected) << c.name << ", block " << buffers.readBlock;
        }
    }
}

// Where streams are not allowed (the window), a FIFO without a writer or a device is refused at
// once: nothing waits, nothing is written.
TEST_F(SplitModesTest, OnlyRegularFilesWhereStreamsAreNotAllowed) {
    const std::string fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO for reading normally blocks until a writer comes, and /dev/zero never ends,
    // so a missing refusal would show as a hang. The job leaves streamsAllowed alone: refusing is
    // the default.
    for (const std::string& path : {fifo, std::string("/dev/zero")}) {
        SplitJob job;
        job.inputPath = path;
        job.outputFolder = dir / "out";
        Recorder recorder;
        const auto [packages, error] = Run(job, SplitBuffers{}, recorder);
        EXPECT_EQ(error, "Cannot open file \"" + path +
                             "\". It is not a regular file (a pipe, a device or a socket) and "
                             "cannot be split here");
        EXPECT_TRUE(packages.empty());
    }
}

// Another program shortens or lengthens the input during the run: an error, every package
// whole.
TEST_F(SplitModesTest, InputThatChangesDuringTheRunIsAnError) {
    // Changes the input from inside the run, when the first package is opened, so the change
    // always falls after the start and before the end. done_ limits it to one change, as later
    // packages call this too.
    class Changer : public Recorder {
    public:
        explicit Changer(std::string path, bool shrink) : path_(std::move(path)), shrink_(shrink) {}
        void packageOpened(const std::string& path, std::int64_t number) override {
            Recorder::packageOpened(path, number);
            if (done_) return;
            done_ = true;
            if (shrink_) {
                // 10 of the 24 bytes remain: "r1\nr2\nr3\nr", which ends in half a row.
                std::filesystem::resize_file(path_, 10);
            } else {
                test::WriteBytes(path_, test::ReadBytes(path_) + "more\n");
            }
        }

    private:
        std::string path_;
        bool shrink_;
        bool done_ = false;
    };
    for (bool shrink : {true, false}) {
        SplitJob job = Job("r1\nr2\nr3\nr4\nr5\nr6\nr7\nr8\n", 2);
        Changer changer(job.inputPath, shrink);
        std::filesystem::remove_all(dir / "out");
        const std::string error =
            test::ErrorText<SplitError>([&] { RunSplit(job, changer, SplitBuffers{4, 4}); });
        EXPECT_EQ(error, "Input file changed while it was being split") << shrink;
        // Only whole rows: never the half row the shortened file ends with.
        for (const auto& [name, bytes] : Packages()) {
            // Walks the package row by row; each input row is 2 bytes long, so a cut "r" or the
            // added "more" would show by its length.
            for (size_t at = 0; at < bytes.size();) {
                const size_t end = bytes.find("\r\n", at);
                // This has to stop the test: with no break found, npos + 2 wraps round to 1 and
                // the loop would go over the same bytes without end.
                ASSERT_NE(end, std::string::npos) << name;
                EXPECT_EQ(end - at, 2u) << name << ": " << bytes.substr(at, end - at);
                at = end + 2;
            }
        }
    }
}

}  // namespace
}  // namespace pw::engine
