/*
 * Runs RunSplit on small inputs in a temporary folder and compares the packages, byte for byte,
 * with what the job's options should give. The fixture's Job writes the input as in.csv and
 * returns a job to adjust, RunSplit fills the out folder, and Packages reads that folder back as a
 * map from file name to bytes. Meanwhile a RecordingObserver collects the status texts, warnings
 * and package numbers, which are checked beside the returned summary or the error text. A run
 * takes a new name where one is taken, so tests that run several times clear the output in between
 * unless the clash is what they test.
 */
#include "engine/run/split_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <numeric>
#include <string>
#include <vector>

#include "support/error_text.h"
#include "support/full_disk.h"
#include "support/split_folder.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace pw::engine {
namespace {

using Files = test::PackageFiles;

// Keeps what a run tells, in order of arrival, so that back() is the last thing said. One observer
// used for two runs holds the texts of both.
class RecordingObserver : public StatusLineObserver {
public:
    void status(const std::string& text) override { texts.push_back(text); }
    // The base class still gets the event, so the override adds the number without taking away
    // what the base does with it.
    void packageOpened(const std::string& path, std::int64_t number) override {
        StatusLineObserver::packageOpened(path, number);
        numbers.push_back(number);
    }
    // Kept as the finished sentence, so tests can check the wording here and the bare values in
    // the summary.
    void warning(const RunWarning& warning) override { warnings.push_back(WarningText(warning)); }
    std::vector<std::string> texts;
    std::vector<std::string> warnings;
    std::vector<std::int64_t> numbers;  // of the packages opened
};

class SplitRunTest : public test::SplitFolderTest {
protected:
    // remove_all does not mind a missing folder, which matters after runs that made no package.
    // Without this call the next run would find its names taken and write "in_1 (2).csv" beside
    // the old files.
    void ClearOutput() { std::filesystem::remove_all(dir / "out"); }
    // The text of the error a run that should fail ends with, or "no error".
    static std::string RunError(const SplitJob& job, RecordingObserver& observer,
                                const SplitBuffers& buffers = {}) {
        return test::ErrorText<SplitError>([&] { RunSplit(job, observer, buffers); });
    }
};

// Input rows ended by LF alone: Lines(1, 2) is "r1\nr2\n".
std::string Lines(int from, int to) {
    std::string text;
    for (int i = from; i <= to; ++i) text += "r" + std::to_string(i) + "\n";
    return text;
}
// The same rows as a package holds them. Packages end each row with CR LF whatever break the input
// had, so Rows(1, 2) is "r1\r\nr2\r\n".
std::string Rows(int from, int to) {
    std::string text;
    for (int i = from; i <= to; ++i) text += "r" + std::to_string(i) + "\r\n";
    return text;
}

// One input with its options. The map of expected packages also gives the expected number of
// packages, through its size.
struct CountCase {
    const char* name;
    std::string input;
    std::int64_t rows;
    bool header;
    bool repeat;
    Files expected;
};

// The limit counts data rows, not the header. 101 lines at 50 per package make 50 + 50 + 1 rows in
// three packages, but with the first line as header 100 rows remain and two packages hold them.
TEST_F(SplitRunTest, HeaderCombinationsAndPackageCounts) {
    // Edges worth knowing: a byte order mark alone counts as one empty line, which becomes a row
    // or, with the header flag, the header. An empty first line is taken off as header but not
    // repeated. Without the records option a break inside quotes ends a row, so the last case has
    // two data rows and just fits its limit of 2.
    const std::vector<CountCase> cases = {
        {"101/50, no header", Lines(1, 101), 50, false, false,
         {{"in_1.csv", Rows(1, 50)}, {"in_2.csv", Rows(51, 100)}, {"in_3.csv", Rows(101, 101)}}},
        {"101/50, header repeated", Lines(1, 101), 50, true, true,
         {{"in_1.csv", "r1\r\n" + Rows(2, 51)}, {"in_2.csv", "r1\r\n" + Rows(52, 101)}}},
        {"101/50, header dropped", Lines(1, 101), 50, true, false,
         {{"in_1.csv", Rows(2, 51)}, {"in_2.csv", Rows(52, 101)}}},
        {"101/50, repeat without header", Lines(1, 101), 50, false, true,
         {{"in_1.csv", Rows(1, 50)}, {"in_2.csv", Rows(51, 100)}, {"in_3.csv", Rows(101, 101)}}},
        {"100/50: no empty third package", Lines(1, 100), 50, false, false,
         {{"in_1.csv", Rows(1, 50)}, {"in_2.csv", Rows(51, 100)}}},
        {"header only: no package", "h\r\n", 50, true, true, {}},
        {"header only, not repeated: no package", "h", 50, true, false, {}},
        {"empty input: nothing", "", 50, true, true, {}},
        {"mark only: one empty line", "\xEF\xBB\xBF", 50, false, false, {{"in_1.csv", "\r\n"}}},
        {"mark only, header flag: no package", "\xEF\xBB\xBF", 50, true, true, {}},
        {"empty header is never repeated", "\na\nb\n", 1, true, true,
         {{"in_1.csv", "a\r\n"}, {"in_2.csv", "b\r\n"}}},
        {"one row per package", "a\rb\r\nc", 1, false, false,
         {{"in_1.csv", "a\r\n"}, {"in_2.csv", "b\r\n"}, {"in_3.csv", "c\r\n"}}},
        {"rows below 1: all in one package", Lines(1, 7), 0, true, true,
         {{"in_1.csv", "r1\r\n" + Rows(2, 7)}}},
        {"quoted break is a break", "id,text\n1,\"a\nb\"\n", 2, true, true,
         {{"in_1.csv", "id,text\r\n1,\"a\r\nb\"\r\n"}}},
    };
    for (const CountCase& c : cases) {
        // A read block of one byte puts a boundary inside each CR LF and each byte order mark, so
        // state carried from one read to the next is tested as well as the plain path.
        for (SplitBuffers buffers : {SplitBuffers{1, 1}, SplitBuffers{3, 70}, SplitBuffers{}}) {
            SplitJob job = Job(c.input, c.rows);
            job.firstRowHeader = c.header;
            job.repeatHeader = c.repeat;
            RecordingObserver observer;
            SplitSummary summary = RunSplit(job, observer, buffers);
            EXPECT_EQ(Packages(), c.expected) << c.name << ", block " << buffers.readBlock;
            EXPECT_EQ(summary.packagesWritten, static_cast<std::int64_t>(c.expected.size()));
            // Package numbers start at 1 and rise by one, in the order of opening. With no package
            // expected both lists are empty.
            std::vector<std::int64_t> numbers(c.expected.size());
            std::iota(numbers.begin(), numbers.end(), 1);
            EXPECT_EQ(observer.numbers, numbers) << c.name;
            // Must stop the test here, since back() on an empty vector is undefined.
            ASSERT_FALSE(observer.texts.empty());
            EXPECT_EQ(observer.texts.back(), "Completed");
            // A header with no data row is said, as nothing else shows it.
            const bool headerOnly = c.header && c.expected.empty() && !c.input.empty();
            // An empty input has no header and so no warning. A mark alone with the header flag
            // does warn: its input is not empty, and its one empty line was used up as the header.
            EXPECT_EQ(test::WarningTexts(summary.warnings),
                      headerOnly ? std::vector<std::string>{std::string(kHeaderOnlyWarning)}
                                 : std::vector<std::string>{})
                << c.name;
            ClearOutput();
        }
    }
}

// A header row too long to keep in memory waits in a temporary file, and every package still
// begins with it, character for character, in the package's encoding.
TEST_F(SplitRunTest, ALongHeaderIsRepeatedWhole) {
    std::string header;
    std::string header16;  // the same text in UTF-16 LE
    // Each turn adds three bytes, so the loop ends at 1,048,584, the first size above 1 MiB + 5
    // bytes.
    while (header.size() <= (std::size_t{1} << 20) + 5) {
        // The literal is in two parts because a hex escape takes in all hex digits that follow,
        // and "a" is one.
        header += "\xC3\xA9" "a";  // a two-byte character on every kind of boundary
        // The length is given because the text holds NUL bytes, at the first of which a string
        // made from the bare literal would end.
        header16 += std::string("\xE9\0a\0", 4);
    }
    // Five data rows at two per package make three packages, the last with one row, so the kept
    // header is read back three times in a run.
    SplitJob job = Job(header + "\n" + Lines(1, 5), 2);
    job.firstRowHeader = job.repeatHeader = true;
    RecordingObserver observer;
    RunSplit(job, observer);
    const std::string start = header + "\r\n";
    EXPECT_EQ(Packages(), (Files{{"in_1.csv", start + Rows(1, 2)},
                                 {"in_2.csv", start + Rows(3, 4)},
                                 {"in_3.csv", start + Rows(5, 5)}}));

    ClearOutput();
    job.outputEncoding = OutputChoice::Utf16LEBom;
    RunSplit(job, observer);
    const Files packages = Packages();
    // A loop over an empty map would pass without checking anything, so the count comes first.
    ASSERT_EQ(packages.size(), 3u);
    for (const auto& [name, bytes] : packages) {
        // The mark opens each package once, before the header, and the break after the header is
        // two 2-byte units.
        EXPECT_TRUE(bytes.starts_with("\xFF\xFE" + header16 + std::string("\r\0\n\0", 4))) << name;
    }
}

// Three rows at two per package: one text as each package opens, none per row, and the closing
// word last.
TEST_F(SplitRunTest, StatusNamesEachPackageAsItOpens) {
    SplitJob job = Job("a\nb\nc\n", 2);
    RecordingObserver observer;
    RunSplit(job, observer);
    EXPECT_EQ(observer.texts, (std::vector<std::string>{"Writing " + (dir / "out/in_1.csv") + "...",
                                                        "Writing " + (dir / "out/in_2.csv") + "...",
                                                        "Completed"}));
}

// The input choice is what the user picked, which need not be what the file holds: a byte order
// mark in the file wins over it.
struct EncodingCase {
    const char* name;
    std::string input;
    InputChoice in;
    OutputChoice out;
    std::string expected;
};

TEST_F(SplitRunTest, InputAndOutputEncodings) {
    const std::string utf16le = std::string("\xFF\xFE" "h\0\xE9\0\r\0\n\0x\0", 12);
    // AutoDetect reads bytes that are not valid UTF-8 as ANSI, so a lone E9 comes out as a
    // two-byte UTF-8 character. In the other direction a three-byte character with no ANSI form
    // becomes a single "?", not three.
    const std::vector<EncodingCase> cases = {
        {"UTF-16 LE with mark, any choice", utf16le, InputChoice::Ansi, OutputChoice::Utf8,
         "h\xC3\xA9\r\nx\r\n"},
        {"UTF-16 LE with mark, UTF-16 BE chosen", utf16le, InputChoice::Utf16BE, OutputChoice::Utf16LEBom,
         std::string("\xFF\xFE" "h\0\xE9\0\r\0\n\0x\0\r\0\n\0", 16)},
        {"to UTF-16 BE", "a\xC3\xA9\n", InputChoice::AutoDetect, OutputChoice::Utf16BEBom,
         std::string("\xFE\xFF\0a\0\xE9\0\r\0\n", 10)},
        {"UTF-8 mark with ANSI chosen: no stray characters", "\xEF\xBB\xBF\xC3\xA9", InputChoice::Ansi,
         OutputChoice::Utf8, "\xC3\xA9\r\n"},
        {"to UTF-8 with mark", "a", InputChoice::AutoDetect, OutputChoice::Utf8Bom, "\xEF\xBB\xBF" "a\r\n"},
        {"auto, ANSI file to UTF-8", "caf\xE9", InputChoice::AutoDetect, OutputChoice::Utf8, "caf\xC3\xA9\r\n"},
        {"ANSI to ANSI keeps the bytes", "\x80\x81\xE9", InputChoice::Ansi, OutputChoice::Ansi, "\x80\x81\xE9\r\n"},
        {"UTF-8 to ANSI substitutes", "\xE4\xB8\xAD\xC3\xA9", InputChoice::Utf8, OutputChoice::Ansi, "?\xE9\r\n"},
        {"UTF-7", "+/v8-a+AOk-", InputChoice::AutoDetect, OutputChoice::Utf8, "a\xC3\xA9\r\n"},
    };
    for (const EncodingCase& c : cases) {
        SplitJob job = Job(c.input, 50);
        job.inputEncoding = c.in;
        job.outputEncoding = c.out;
        RecordingObserver observer;
        // With blocks of two bytes no UTF-8 mark or three-byte character arrives in one read, so
        // the decoder has to carry the beginning over.
        RunSplit(job, observer, {2, 1});
        EXPECT_EQ(Packages(), (Files{{"in_1.csv", c.expected}})) << c.name;
        ClearOutput();
    }
}

// Characters an ANSI package cannot hold become "?", with one warning for the run.
TEST_F(SplitRunTest, CharactersOutsideTheCodePageAreCountedOnce) {
    SplitJob job = Job("a\nb\xE4\xB8\xAD\nc\nd\xE2\x82\xAC\xE4\xB8\xAD" "e\n", 2);
    job.outputEncoding = OutputChoice::Ansi;
    job.ansiCodePage = 1252;
    RecordingObserver observer;
    // The two replaced characters fall into different packages, in_1 and in_2, so the count has to
    // run over the whole split and not start again with each file.
    SplitSummary summary = RunSplit(job, observer);
    EXPECT_EQ(Packages(), (Files{{"in_1.csv", "a\r\nb?\r\n"}, {"in_2.csv", "c\r\nd\x80?e\r\n"}}));
    const std::vector<std::string> expected = {
        "2 characters could not be written in code page 1252 and became \"?\" (first at line 2)"};
    EXPECT_EQ(observer.warnings, expected);
    EXPECT_EQ(test::WarningTexts(summary.warnings), expected);
    // The run tells the values; the words are the front ends'.
    ASSERT_EQ(summary.warnings.size(), 1u);
    EXPECT_EQ(summary.warnings[0].kind, RunWarning::Kind::CharactersReplaced);
    EXPECT_EQ(summary.warnings[0].count, 2);
    EXPECT_EQ(summary.warnings[0].line, 2);
    EXPECT_EQ(summary.warnings[0].codePage, 1252);
    EXPECT_EQ(observer.texts.back(), "Completed");

    ClearOutput();
    // A fresh observer, as the first one still holds its warning.
    RecordingObserver one;
    job = Job("a\n\"x\ny\"\n\"\xE4\xB8\xAD\"\n", 5);
    job.outputEncoding = OutputChoice::Ansi;
    // Job returned a new job, so options set on the earlier one are gone and have to be set again.
    job.records = true;
    RunSplit(job, one);
    EXPECT_EQ(one.warnings, std::vector<std::string>{
        "1 character could not be written in code page 1252 and became \"?\" (at line 4)"});

    ClearOutput();
    RecordingObserver none;
    // The same input into UTF-8 loses nothing, so there is no warning at all.
    job.outputEncoding = OutputChoice::Utf8;
    RunSplit(job, none);
    EXPECT_TRUE(none.warnings.empty());
}

// In code page 932 a character may take two bytes, and the second can look like ASCII: 7B here is
// "{" when it stands alone. One-byte reads part the two halves, which must still be joined.
TEST_F(SplitRunTest, DoubleByteCodePage) {
    SplitJob job = Job("\x93\xFA\x96\x7B\r\n\x82\xA0", 1);
    job.inputEncoding = InputChoice::Ansi;
    job.outputEncoding = OutputChoice::Ansi;
    job.ansiCodePage = 932;
    RecordingObserver observer;
    RunSplit(job, observer, {1, 1});
    EXPECT_EQ(Packages(), (Files{{"in_1.csv", "\x93\xFA\x96\x7B\r\n"}, {"in_2.csv", "\x82\xA0\r\n"}}));
    ClearOutput();

    job.outputEncoding = OutputChoice::Utf8;
    RunSplit(job, observer);
    EXPECT_EQ(Packages(), (Files{{"in_1.csv", "\xE6\x97\xA5\xE6\x9C\xAC\r\n"},
                                 {"in_2.csv", "\xE3\x81\x82\r\n"}}));
    ClearOutput();

    // The input is still ANSI, so the code page counts although the output is UTF-8. One that is
    // not supported ends the run with an error and is not replaced by another.
    job.ansiCodePage = 437;
    EXPECT_EQ(RunError(job, observer), "Code page 437 is not supported");
}

// With h as header and two rows per package, a and b fill in_1 and c opens in_2. The next line has
// a bad byte, so neither it nor the line after it is written, but c stays.
TEST_F(SplitRunTest, StrictUtf8ErrorKeepsEveryLineBeforeIt) {
    for (SplitBuffers buffers : {SplitBuffers{1, 1}, SplitBuffers{}}) {
        SplitJob job = Job("h\na\nb\nc\nd\xE9\ne\n", 2);
        // The explicit choice makes decoding strict. AutoDetect would take such bytes for ANSI and
        // go on.
        job.inputEncoding = InputChoice::Utf8;
        job.firstRowHeader = true;
        job.repeatHeader = true;
        RecordingObserver observer;
        EXPECT_EQ(RunError(job, observer, buffers),
                  "No mapping for the Unicode character exists in the target multi-byte code page");
        EXPECT_EQ(Packages(), (Files{{"in_1.csv", "h\r\na\r\nb\r\n"}, {"in_2.csv", "h\r\nc\r\n"}}));
        // A failed run adds no closing word, so the last text is still the one for the package
        // being written.
        EXPECT_EQ(observer.texts.back(), "Writing " + (dir / "out/in_2.csv") + "...");
        ClearOutput();
    }
}

// The input name loses its last extension only, then gets the number and the job's extension
// exactly as given. No dot is added, so "dat" gives "data_1dat". With the original name not kept,
// "Output" takes its place.
TEST_F(SplitRunTest, NamingRules) {
    struct NameCase {
        const char* input;
        bool keep;
        const char* extension;
        std::vector<std::string> names;
    };
    const std::vector<NameCase> cases = {
        {"data.backup.csv", true, ".csv", {"data.backup_1.csv", "data.backup_2.csv"}},
        {"README", true, ".csv", {"README_1.csv", "README_2.csv"}},
        {"data.csv", false, ".csv", {"Output_1.csv", "Output_2.csv"}},
        {"data.csv", true, ".txt", {"data_1.txt", "data_2.txt"}},
        {"data.csv", true, "", {"data_1", "data_2"}},
        {"data.csv", true, "dat", {"data_1dat", "data_2dat"}},
    };
    for (const NameCase& c : cases) {
        SplitJob job = Job("a\nb\n", 1);
        // Job writes its input as in.csv, so the file is renamed to give the run the name under
        // test.
        std::filesystem::rename(job.inputPath, dir / c.input);
        job.inputPath = dir / c.input;
        job.keepOriginalName = c.keep;
        job.extension = c.extension;
        RecordingObserver observer;
        RunSplit(job, observer);
        EXPECT_EQ(test::ListNames(dir / "out"), c.names) << c.input;
        ClearOutput();
    }
}

// An extension that would leave the output folder, or cut the name at a NUL, is refused before
// anything is made, whoever fills the job.
TEST_F(SplitRunTest, ExtensionsThatLeaveTheFolderAreRefused) {
    // The first value would lead from out/in_1 back up to the temporary folder, and the explicit
    // length keeps the NUL inside the fourth. Ordinary extensions begin with a dot, so here only
    // ".." is refused.
    for (const std::string& extension :
         {std::string("/../../escaped.csv"), std::string("a/b"), std::string("/"),
          std::string(".c\0sv", 5), std::string(".."), std::string(".csv\n"),
          std::string("\r.csv")}) {
        SplitJob job = Job("a\nb\n", 1);
        job.extension = extension;
        RecordingObserver observer;
        EXPECT_EQ(RunError(job, observer),
                  "An output file extension cannot contain \"/\", \"..\", a line break or another "
                  "control character");
        // The check comes before the output folder is made and before a package is told opened.
        EXPECT_FALSE(std::filesystem::exists(dir / "out"));
        EXPECT_TRUE(observer.texts.empty());
    }
    // A package name is held to more than an extension: a single leading dot is already refused.
    for (const std::string& name : {std::string(".."), std::string(".x"), std::string("a\nb"),
                                    std::string("a/b"), std::string("a..b")}) {
        SplitJob job = Job("a\nb\n", 1);
        job.packageName = name;
        RecordingObserver observer;
        EXPECT_EQ(RunError(job, observer),
                  "A package name cannot begin with \".\" or contain \"/\", \"..\", a line break or "
                  "another control character");
        EXPECT_FALSE(std::filesystem::exists(dir / "out"));
    }
    // Looks one level above the output folder, where the first extension would have put its file.
    EXPECT_EQ(test::ListNames(dir.path()), std::vector<std::string>{"in.csv"});
}

// A stop asked for while a package is open ends the run after the current line: the package is
// closed whole, nothing after it is written, and the run says "Cancelled".
TEST_F(SplitRunTest, StopEndsTheRunAfterTheCurrentLine) {
    // Asks for a stop from inside the run's own progress call, at a chosen number of bytes read.
    // The run sees it through the token, which shares its state with the source. Asking again on
    // later reports changes nothing.
    class StoppingObserver : public RecordingObserver {
    public:
        explicit StoppingObserver(std::int64_t stopAfterBytes) : stopAfter(stopAfterBytes) {}
        std::stop_token stopToken() override { return source.get_token(); }
        void progress(std::int64_t bytesRead, std::int64_t totalBytes) override {
            reports.emplace_back(bytesRead, totalBytes);
            if (bytesRead >= stopAfter) source.request_stop();
        }
        std::int64_t stopAfter;
        std::stop_source source;
        std::vector<std::pair<std::int64_t, std::int64_t>> reports;
    };
    // The stop comes with the progress of a reading in order; the same stop on packages written
    // side by side is RangeRunTest's.
    const auto inOrder = [](SplitJob job) {
        job.jobs = 1;
        return job;
    };
    const std::string input = Lines(1, 10);  // r1..r9 are 3 bytes each, r10 4 bytes
    SplitBuffers tiny;
    // Small reads give many progress reports over an input of 31 bytes, so a stop can fall in the
    // middle of it.
    tiny.readBlock = 4;

    // The first 8 bytes hold r1, r2 and the beginning of r3. Only the rows finished by then stay.
    StoppingObserver stopped(/*stopAfterBytes=*/8);  // asked for while r2 is being written
    SplitSummary summary = RunSplit(inOrder(Job(input, 3)), stopped, tiny);
    EXPECT_TRUE(summary.cancelled);
    EXPECT_EQ(Packages(), (Files{{"in_1.csv", "r1\r\nr2\r\n"}}));
    EXPECT_EQ(stopped.texts.back(), "Cancelled");
    // A package closed early still counts as written, though it holds two rows of its three.
    EXPECT_EQ(summary.packagesWritten, 1);

    // Inside a long last line: seen between its pieces, the part written taken back.
    for (const std::string& last : {std::string(100, 'x'), std::string(100, 'x') + "\n"}) {
        ClearOutput();
        // The long line begins after 6 bytes, so a stop at 20 falls well inside it, with or
        // without a break at its end. As third row of in_1 it is taken back, and the two rows
        // before it stay.
        StoppingObserver inLongLine(/*stopAfterBytes=*/20);
        summary = RunSplit(inOrder(Job("r1\nr2\n" + last, 3)), inLongLine, tiny);
        EXPECT_TRUE(summary.cancelled);
        EXPECT_EQ(Packages(), (Files{{"in_1.csv", "r1\r\nr2\r\n"}}));
        EXPECT_EQ(inLongLine.texts.back(), "Cancelled");
    }
    // A package the stop leaves without a row goes.
    ClearOutput();
    // At two rows per package the long line would be the first row of in_2. Taken back, it leaves
    // that package empty, so the file is removed and not counted.
    StoppingObserver firstOfPackage(/*stopAfterBytes=*/20);
    summary = RunSplit(inOrder(Job("r1\nr2\n" + std::string(100, 'x'), 2)), firstOfPackage, tiny);
    EXPECT_TRUE(summary.cancelled);
    EXPECT_EQ(summary.packagesWritten, 1);
    EXPECT_EQ(Packages(), (Files{{"in_1.csv", "r1\r\nr2\r\n"}}));

    ClearOutput();
    StoppingObserver whole(/*stopAfterBytes=*/1000);  // never reached
    summary = RunSplit(inOrder(Job(input, 3)), whole, tiny);
    EXPECT_FALSE(summary.cancelled);
    EXPECT_EQ(whole.texts.back(), "Completed");
    ASSERT_FALSE(whole.reports.empty());
    // The last report has the bytes read equal to the total, so a display of progress reaches its
    // end.
    EXPECT_EQ(whole.reports.back(), std::make_pair(std::int64_t(input.size()),
                                                   std::int64_t(input.size())));
}

// Needs no files, as the text is made from the values passed in. "package" is singular for 1
// alone, 0 takes the plural, and the caller's separator stands between groups of three digits.
TEST(CancelledSummaryText, SaysHowManyPackagesStayAndWhere) {
    const struct {
        std::int64_t packages;
        const char* separator;
        const char* text;
    } cases[] = {
        {0, ",", "Cancelled: 0 packages written to /data/out"},
        {1, ",", "Cancelled: 1 package written to /data/out"},
        {2, ",", "Cancelled: 2 packages written to /data/out"},
        {30417, ",", "Cancelled: 30,417 packages written to /data/out"},
        {1234567, ".", "Cancelled: 1.234.567 packages written to /data/out"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CancelledSummaryText(c.packages, "/data/out", c.separator), c.text) << c.packages;
}

TEST_F(SplitRunTest, SecondRunNeverOverwrites) {
    SplitJob job = Job("a\nb\nc\n", 2);
    // Both runs then use the same base name, "Output", and so clash on each package.
    job.keepOriginalName = false;
    RecordingObserver first, second;
    RunSplit(job, first);
    // New content under the same path, so the packages of the two runs can be told apart.
    test::WriteBytes(job.inputPath, "x\ny\nz\n");
    RunSplit(job, second);
    // Each package looks for a free name of its own. The number in the name stays the package's,
    // and the suffix goes between it and the extension.
    EXPECT_EQ(Packages(), (Files{{"Output_1.csv", "a\r\nb\r\n"},
                                 {"Output_1 (2).csv", "x\r\ny\r\n"},
                                 {"Output_2.csv", "c\r\n"},
                                 {"Output_2 (2).csv", "z\r\n"}}));
}

TEST_F(SplitRunTest, OutputFolderIsCreatedWithItsParents) {
    SplitJob job = Job("a\n", 5);
    job.outputFolder = dir / "deep/er/out/";
    RecordingObserver observer;
    RunSplit(job, observer);
    EXPECT_EQ(test::ReadBytes(dir / "deep/er/out/in_1.csv"), "a\r\n");
    // The folder text is used as the job gives it and joined with "/", so a folder ending in a
    // slash shows two. The system reads them as one.
    EXPECT_EQ(observer.texts.front(), "Writing " + (dir / "deep/er/out/") + "/in_1.csv...");
}

TEST_F(SplitRunTest, FolderErrors) {
    SplitJob job = Job("a\n", 5);
    RecordingObserver observer;
    // An empty folder text gives the general error, with no folder or system message to carry. The
    // handler for FolderError stands first so that one is caught as itself and fails the test.
    job.outputFolder = "";
    try {
        RunSplit(job, observer);
        FAIL() << "no error";
    } catch (const FolderError&) {
        FAIL() << "the empty folder text is a general error";
    } catch (const SplitError& error) {
        EXPECT_STREQ(error.what(), "Unable to create directory");
    }

    // A plain file in the place of a parent folder makes creation fail with a system error,
    // whatever the user's rights.
    test::WriteBytes(dir / "plain", "");
    job.outputFolder = dir / "plain/sub";
    try {
        RunSplit(job, observer);
        FAIL() << "no error";
    } catch (const FolderError& error) {
        EXPECT_EQ(error.systemMessage(), "Not a directory");
        EXPECT_EQ(error.folder(), dir / "plain/sub");
        // The text joins the system message and the folder with two CR characters. The accessors
        // give the parts, so callers need not take the text apart.
        EXPECT_EQ(std::string(error.what()), "Not a directory\r\r" + (dir / "plain/sub"));
    }
    EXPECT_TRUE(observer.texts.empty());
}

TEST_F(SplitRunTest, MissingInputCannotBeOpened) {
    SplitJob job = Job("", 5);
    job.inputPath = dir / "missing.csv";
    job.inputEncoding = InputChoice::Ansi;
    RecordingObserver observer;
    EXPECT_EQ(RunError(job, observer),
              "Cannot open file \"" + (dir / "missing.csv") + "\". No such file or directory");
    // Nothing written: the folders the run made for its packages go again.
    job.outputFolder = dir / "out/deeper/";
    EXPECT_NE(RunError(job, observer), "no error");
    // Checks the parent too: the run made both "out" and "deeper", and takes back both when the
    // input cannot be opened.
    EXPECT_FALSE(std::filesystem::exists(dir / "out"));
}

// A file whose size says 0 while it has content (the kernel's files) is read as a stream.
TEST_F(SplitRunTest, AFileOfSizeZeroWithContentIsReadAsAStream) {
    SplitJob job = Job("", 5);
    // Read from the running kernel, so the expected "Linux" holds on that system alone. The name
    // has no extension to remove and gives "ostype_1.csv".
    job.inputPath = "/proc/sys/kernel/ostype";
    RecordingObserver observer;
    RunSplit(job, observer);
    EXPECT_EQ(Packages(), (Files{{"ostype_1.csv", "Linux\r\n"}}));
    EXPECT_EQ(observer.texts.back(), "Completed");
}

// The folder exists, so making it succeeds and the error comes from creating the first package,
// whose path it names.
TEST_F(SplitRunTest, ReadOnlyOutputFolder) {
    SplitJob job = Job("a\n", 5);
    test::OpenForUnprivileged(dir.path());
    std::filesystem::create_directory(dir / "out");
    // Anyone may look into the folder; no one may write there.
    std::filesystem::permissions(dir / "out", std::filesystem::perms::owner_read |
                                                  std::filesystem::perms::owner_exec |
                                                  std::filesystem::perms::group_read |
                                                  std::filesystem::perms::group_exec |
                                                  std::filesystem::perms::others_read |
                                                  std::filesystem::perms::others_exec);
    // Permission bits do not hold back the superuser, so a test started as root would create the
    // file if the run were called directly.
    const std::string observed = test::RunUnprivileged([&] {
        RecordingObserver observer;
        return RunError(job, observer);
    });
    EXPECT_EQ(observed, "Cannot create file \"" + (dir / "out/in_1.csv") + "\". Permission denied");
}

TEST_F(SplitRunTest, AFolderHoldingAPackagesNameIsATakenName) {
    SplitJob job = Job("a\nb\n", 1);
    // A folder, not a file, sits on the first package's name. It is neither replaced nor written
    // into, and just the package that clashes gets a suffix.
    std::filesystem::create_directories(dir / "out/in_1.csv");
    RecordingObserver observer;
    RunSplit(job, observer);
    // The space sorts before the dot, so the name with the suffix is listed first.
    EXPECT_EQ(test::ListNames(dir / "out"),
              (std::vector<std::string>{"in_1 (2).csv", "in_1.csv", "in_2.csv"}));
    EXPECT_EQ(test::ReadBytes(dir / "out/in_1 (2).csv"), "a\r\n");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "out/in_1.csv"));
}

TEST_F(SplitRunTest, FullDiskFailsTheRunAndKeepsWhatWasWritten) {
    SplitJob job = Job(Lines(1, 10), 4);
    // The disk fills in the order a run in order writes; packages written side by side share
    // it in whatever order their threads come (RangeRunTest fails one package's writes).
    job.jobs = 1;
    RecordingObserver observer;
    // The first package and half a line of the second: the second, which then holds no whole
    // row, goes.
    const test::DiskFullAfter disk(4 * 4 + 2);
    EXPECT_EQ(RunError(job, observer, {1 << 20, 4}),
              "Cannot write file \"" + (dir / "out/in_2.csv") + "\". No space left on device");
    // The whole first package outlives the error. The second is removed, since half a row is not
    // left behind as if it were data.
    EXPECT_EQ(Packages(), (Files{{"in_1.csv", Rows(1, 4)}}));
    EXPECT_NE(observer.texts.back(), "Completed");
}

}  // namespace
}  // namespace pw::engine
