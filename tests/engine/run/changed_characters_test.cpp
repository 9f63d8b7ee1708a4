// What the reading or the writing changes in the text is said, with the line where it first
// happens: a character the packages' encoding cannot hold, a UTF-16 input's odd last byte, and a
// file that automatic detection reads as ANSI because it is not UTF-8 somewhere.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/input/encoding_detection.h"
#include "engine/run/split_run.h"
#include "support/reader_helpers.h"
#include "support/compressed.h"
#include "support/split_folder.h"

namespace pw::engine {
namespace {

// Puts the mark FF FE in front by hand, then the text in two bytes per ASCII character: "a,b\r\nc"
// is 6 characters and gives 2 + 12 = 14 bytes. A single byte appended to the result is therefore
// always the odd one.
std::string Utf16(const std::string& text) {
    auto encoder = MakeEncoder(Encoding::Utf16LE, 1252, false);
    std::string out(Encoder::MaxOutput(text.size()), '\0');
    // The buffer starts at the encoder's upper bound and is cut to the count Encode returns;
    // uncut, leftover zero bytes would be read as text.
    out.resize(encoder->Encode(text.data(), text.size(), out.data()));
    return "\xFF\xFE" + out;
}

// A high surrogate with no low one after it, on line 2.
const std::string kLoneSurrogate =
    Utf16("a,b\r\nc") + std::string("\x00\xD8\r\0\n\0", 6);

// The whole message is compared, so a change to its wording in the engine has to be made here too.
std::string NotUtf8(int line) {
    return "The input is not UTF-8 at line " + std::to_string(line) +
           ": it was read as ANSI (code page 1252)";
}

class ChangedCharactersTest : public test::SplitFolderTest {};

TEST_F(ChangedCharactersTest, ChangesAreSaidWithTheirFirstLine) {
    std::string longRows;
    for (int i = 0; i < 30000; ++i) longRows += "row " + std::to_string(i) + ",x\r\n";
    const struct {
        const char* name;
        std::string input;
        InputChoice reading;
        OutputChoice writing;
        // The input is gzipped before the run, yet the expected line is counted in the unpacked
        // text.
        bool compressed;
        // The full list in order; an empty one demands that the run says nothing.
        std::vector<std::string> warnings;
    } cases[] = {
        {"UTF-8 throughout", "a,b\n\xC3\xA9,c\n", InputChoice::AutoDetect, OutputChoice::Utf8,
         false, {}},
        {"not UTF-8 on the second line", "a,b\n\xE9,c\nd\n", InputChoice::AutoDetect,
         OutputChoice::Utf8, false, {NotUtf8(2)}},
        {"not UTF-8 after CR breaks", "a\rb\r\nc\r\xE9", InputChoice::AutoDetect,
         OutputChoice::Utf8, false, {NotUtf8(4)}},
        {"not UTF-8 far in, past many blocks", longRows + "\xE9\n", InputChoice::AutoDetect,
         OutputChoice::Utf8, false, {NotUtf8(30001)}},
        {"compressed, not UTF-8", "a\nb\xE9\n", InputChoice::AutoDetect, OutputChoice::Utf8,
         true, {NotUtf8(2)}},
        {"told ANSI: nothing to say", "a,b\n\xE9,c\n", InputChoice::Ansi, OutputChoice::Utf8,
         false, {}},
        {"UTF-16, an odd last byte", Utf16("a,b\r\nc,d\r\n") + "x", InputChoice::AutoDetect,
         OutputChoice::Utf8, false,
         {"The input ends with an odd byte that UTF-16 cannot read: it became U+FFFD (at line 3)"}},
        {"UTF-16, an odd last byte on an open line", Utf16("a,b\r\nc") + "x",
         InputChoice::AutoDetect, OutputChoice::Utf16LEBom, false,
         {"The input ends with an odd byte that UTF-16 cannot read: it became U+FFFD (at line 2)"}},
        {"UTF-16, a lone surrogate into UTF-8", kLoneSurrogate, InputChoice::AutoDetect,
         OutputChoice::Utf8, false,
         {"1 character could not be written in UTF-8 and became U+FFFD (at line 2)"}},
        {"UTF-16, a lone surrogate into UTF-16: kept as it was", kLoneSurrogate,
         InputChoice::AutoDetect, OutputChoice::Utf16LEBom, false, {}},
        {"UTF-16, a lone surrogate into ANSI", kLoneSurrogate, InputChoice::AutoDetect,
         OutputChoice::Ansi, false,
         {"1 character could not be written in code page 1252 and became \"?\" (at line 2)"}},
    };
    // The file is checked first, or split as UTF-8 while it is checked.
    const SplitBuffers buffers[] = {{}, {4096, 512, 0, 16}};
    for (const auto& c : cases) {
        // Both ways must give the same warnings, so a guess of UTF-8 that proves wrong may not
        // show in the result.
        for (const SplitBuffers& sizes : buffers) {
            SCOPED_TRACE(std::string(c.name) + ", guess from " + std::to_string(sizes.guessUtf8From));
            // 100000 rows per package is more than the longest input has, so every case fits in
            // one package.
            SplitJob job = Job(c.compressed ? test::Gzip(c.input) : c.input, 100000);
            job.inputEncoding = c.reading;
            job.outputEncoding = c.writing;
            // Packages left by the previous round would otherwise be counted below.
            std::filesystem::remove_all(dir / "out");
            test::RecordingObserver observer;
            const SplitSummary summary = RunSplit(job, observer, sizes);
            EXPECT_EQ(observer.warnings, c.warnings);
            // The warnings are told twice, to the observer and in the returned summary, and the
            // two must agree.
            EXPECT_EQ(test::WarningTexts(summary.warnings), c.warnings);
            EXPECT_EQ(Packages().size(), 1u);
        }
    }
}

// Lines count from 1, and 0 means that all of the text is UTF-8. CR LF is one break, so
// "a\r\n\xE9" gives 2, while "\n\n" is two. In "b\xC3\xA9\xC3(" the first pair is a valid
// character; the second C3 fails because "(" cannot continue it.
TEST(IllFormedUtf8LineTest, NamesTheLineOfTheFirstByteThatIsNotUtf8) {
    const struct {
        std::string text;
        std::int64_t line;
    } cases[] = {
        {"", 0},
        {"\xEF\xBB\xBF" "a\nb", 0},
        {"\xE9", 1},
        {"a\n\xE9", 2},
        {"a\r\n\xE9", 2},
        {"a\r\xE9", 2},
        {"a\n\n\xC3", 3},  // cut short by the end
        {"a\nb\xC3\xA9\xC3(\n", 2},
        {std::string(200000, 'x') + "\n\n\xFF", 3},
    };
    for (const auto& c : cases) {
        // Chunks of one byte part every CR LF and every multi-byte character, so the count must
        // carry over from one read to the next.
        for (const size_t chunk : {size_t{1}, size_t{4096}, SIZE_MAX}) {
            test::MemorySource source(c.text, chunk);
            EXPECT_EQ(IllFormedUtf8Line(source), c.line)
                << c.text.substr(0, 12) << ", chunk " << chunk;
        }
    }
}

}  // namespace
}  // namespace pw::engine
