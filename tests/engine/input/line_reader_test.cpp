/*
 * Feeds short byte strings to LineReader and compares the lines it hands out with those expected,
 * from raw bytes through break finding and decoding to text. Tables of cases are mostly run at
 * each size in kBlockSizes, because a break, a byte-order mark or a character can be cut between
 * two blocks and the result must not change. A reader is drained by asking EndOfInput before each
 * ReadLine. Apart from the test that keeps ANSI bytes, the expected lines are UTF-8, whatever the
 * input encoding.
 */
#include "engine/input/line_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/job/split_error.h"
#include "support/reader_helpers.h"
#include "support/error_text.h"
#include "support/temp_dir.h"

namespace pw::engine {
namespace {

using Lines = std::vector<std::string>;
using test::kBlockSizes;
using test::ReadLines;

struct BreakCase {
    const char* name;
    std::string bytes;
    Lines lines;
};

TEST(LineReaderTest, LineBreaksAtEveryBlockSize) {
    // A break ends a line and does not start another, so "\n" gives one empty line while an empty
    // file gives none. CR joins only an LF directly after it: in "a\r\r\nb" the first CR ends "a",
    // CR LF then ends an empty line, and "b" follows. In "a\n\rb" the order is reversed, so both
    // count.
    const std::vector<BreakCase> cases = {
        {"empty file", "", {}},
        {"one line without break", "abc", {"abc"}},
        {"LF", "a\nb\n", {"a", "b"}},
        {"CR LF", "a\r\nb\r\n", {"a", "b"}},
        {"lone CR", "a\rb\r", {"a", "b"}},
        {"mixed", "a\rb\nc\r\nd", {"a", "b", "c", "d"}},
        {"CR LF CR LF", "a\r\n\r\n", {"a", ""}},
        {"LF CR is two breaks", "a\n\rb", {"a", "", "b"}},
        {"CR CR LF", "a\r\r\nb", {"a", "", "b"}},
        {"empty lines between", "\n\nx\n\n", {"", "", "x", ""}},
        {"only a break", "\n", {""}},
        {"only CR", "\r", {""}},
        {"only CR LF", "\r\n", {""}},
        {"last CR at the end", "ab\r", {"ab"}},
        {"long line", std::string(10000, 'x') + "\r\ny", {std::string(10000, 'x'), "y"}},
    };
    for (const BreakCase& c : cases) {
        for (size_t block : kBlockSizes) {
            for (size_t chunk : {size_t{1}, size_t{3}, SIZE_MAX}) {
                // The bytes of these cases are all ASCII, so reading them as ANSI or as UTF-8 must
                // give identical lines.
                EXPECT_EQ(ReadLines(c.bytes, Encoding::Ansi, true, block, 1252, chunk), c.lines)
                    << c.name << ", block " << block << ", chunk " << chunk;
                EXPECT_EQ(ReadLines(c.bytes, Encoding::Utf8, true, block, 1252, chunk), c.lines)
                    << c.name << " as UTF-8, block " << block << ", chunk " << chunk;
            }
        }
    }
}

TEST(LineReaderTest, CrLfAcrossEveryBoundary) {
    // CR LF placed so that each block size cuts between CR and LF somewhere.
    for (size_t lead = 0; lead < 9; ++lead) {
        std::string first(lead, 'p');
        std::string bytes = first + "\r\n" + "q\r\nr";
        for (size_t block : kBlockSizes) {
            EXPECT_EQ(ReadLines(bytes, Encoding::Utf8, false, block), (Lines{first, "q", "r"}))
                << "lead " << lead << ", block " << block;
        }
    }
}

TEST(LineReaderTest, ReportsTheBreakOfEachLine) {
    // A block size of 1 parts the CR from its LF, so CRLF can be reported only if the reader looks
    // past the block holding the CR.
    LineReader reader(std::make_unique<test::MemorySource>("a\nb\r\nc\rd", 2), Encoding::Utf8,
                      false, 1252, 1);
    std::vector<LineReader::Break> breaks;
    while (!reader.EndOfInput()) {
        reader.ReadLine();
        // lastBreak belongs to the line just returned, so it has to be taken before the next
        // ReadLine. The final "d" ends with the input and reports None.
        breaks.push_back(reader.lastBreak());
    }
    EXPECT_EQ(breaks, (std::vector<LineReader::Break>{LineReader::Break::LF, LineReader::Break::CRLF,
                                                      LineReader::Break::CR, LineReader::Break::None}));
}

struct BomCase {
    const char* name;
    std::string bytes;
    Encoding given;
    bool detect;
    // What encoding() must report once the mark, if there is one, has been weighed against the
    // given encoding.
    Encoding resulting;
    Lines lines;
};

TEST(LineReaderTest, ByteOrderMarks) {
    // The length is passed because the text holds NUL bytes; without it the string would stop at
    // the first one, after "a".
    const std::string le = std::string("a\0\r\0\n\0b\0", 8);
    const std::string be = std::string("\0a\0\r\0\n\0b", 8);
    // With detection on, a mark overrides the given encoding; with it off, only the given
    // encoding's own mark is skipped. So FF FE 61 00 read as UTF-16 BE stays text: units FFFE and
    // 6100, written as EF BF BE and E6 84 80. A mark with nothing after it still yields one empty
    // line, unlike an empty file.
    const std::vector<BomCase> cases = {
        {"UTF-8 mark, detection on", "\xEF\xBB\xBFx\ny", Encoding::Ansi, true, Encoding::Utf8, {"x", "y"}},
        {"UTF-16 LE mark over ANSI", "\xFF\xFE" + le, Encoding::Ansi, true, Encoding::Utf16LE, {"a", "b"}},
        {"UTF-16 LE mark over UTF-16 BE", "\xFF\xFE" + le, Encoding::Utf16BE, true, Encoding::Utf16LE, {"a", "b"}},
        {"UTF-16 BE mark", "\xFE\xFF" + be, Encoding::Utf8, true, Encoding::Utf16BE, {"a", "b"}},
        {"no mark keeps the given one", "x\xE9", Encoding::Ansi, true, Encoding::Ansi, {"x\xC3\xA9"}},
        {"detection off, own mark skipped", "\xEF\xBB\xBFx", Encoding::Utf8, false, Encoding::Utf8, {"x"}},
        {"detection off, ANSI skips nothing", "\xEF\xBB\xBFx", Encoding::Ansi, false, Encoding::Ansi,
         {"\xC3\xAF\xC2\xBB\xC2\xBFx"}},
        {"detection off, other mark kept", std::string("\xFF\xFE" "a\0", 4), Encoding::Utf16BE, false, Encoding::Utf16BE,
         {"\xEF\xBF\xBE\xE6\x84\x80"}},
        {"mark only: one empty line", "\xEF\xBB\xBF", Encoding::Ansi, true, Encoding::Utf8, {""}},
        {"UTF-16 mark only: one empty line", "\xFE\xFF", Encoding::Ansi, true, Encoding::Utf16BE, {""}},
        {"mark and one break", "\xEF\xBB\xBF\n", Encoding::Ansi, true, Encoding::Utf8, {""}},
        {"a short file is no mark", "\xEF\xBB", Encoding::Ansi, true, Encoding::Ansi, {"\xC3\xAF\xC2\xBB"}},
    };
    for (const BomCase& c : cases) {
        for (size_t block : kBlockSizes) {
            LineReader reader(std::make_unique<test::MemorySource>(c.bytes, 1), c.given, c.detect,
                              1252, block);
            // Asked before the first ReadLine, so the encoding must already be settled when the
            // constructor returns, even with a source set to 1.
            EXPECT_EQ(reader.encoding(), c.resulting) << c.name;
            Lines lines;
            while (!reader.EndOfInput()) lines.emplace_back(reader.ReadLine());
            EXPECT_EQ(lines, c.lines) << c.name << ", block " << block;
        }
    }
}

struct DecodeCase {
    const char* name;
    std::string bytes;
    Encoding encoding;
    int codePage;
    Lines lines;
};

TEST(LineReaderTest, DecodesEveryInputEncoding) {
    // Undecodable input becomes U+FFFD without swallowing a break: in code page 932, 85 followed
    // by LF gives the replacement character and the line still ends. The UTF-16 units D83D DE00
    // join into the four bytes F0 9F 98 80, while a lone D83D is kept as ED A0 BD. In UTF-7,
    // "+/v8-" is the byte-order mark and is dropped although detection is off, "+-" is a plain
    // plus, and a break closes an open base64 run.
    const std::vector<DecodeCase> cases = {
        {"ANSI 1252", "caf\xE9\r\n\x80 \x81", Encoding::Ansi, 1252, {"caf\xC3\xA9", "\xE2\x82\xAC \xC2\x81"}},
        {"ANSI 1251", "\xCF\xF0\xE8\n", Encoding::Ansi, 1251, {"\xD0\x9F\xD1\x80\xD0\xB8"}},
        {"ANSI 1253", "\xE1", Encoding::Ansi, 1253, {"\xCE\xB1"}},
        {"ANSI 874", "\xA1\xDB", Encoding::Ansi, 874, {"\xE0\xB8\x81\xC3\x9B"}},
        {"ANSI 932", "\x93\xFA\x96\x7B\n\x82\xA0", Encoding::Ansi, 932,
         {"\xE6\x97\xA5\xE6\x9C\xAC", "\xE3\x81\x82"}},
        {"ANSI 932, bad lead byte then a break", "a\x85\nb", Encoding::Ansi, 932,
         {"a\xEF\xBF\xBD", "b"}},
        {"ANSI 932, lead byte at the end", "a\x93", Encoding::Ansi, 932, {"a\xEF\xBF\xBD"}},
        {"ANSI 936", "\xD6\xD0\x80", Encoding::Ansi, 936, {"\xE4\xB8\xAD\xE2\x82\xAC"}},
        {"ANSI 949", "\xC7\xD1", Encoding::Ansi, 949, {"\xED\x95\x9C"}},
        {"ANSI 950", "\xA4\xA4", Encoding::Ansi, 950, {"\xE4\xB8\xAD"}},
        {"UTF-16 LE", std::string("h\0\xE9\0\r\0\n\0\x3D\xD8\x00\xDE", 12), Encoding::Utf16LE, 1252,
         {"h\xC3\xA9", "\xF0\x9F\x98\x80"}},
        {"UTF-16 BE", std::string("\0h\0\xE9\0\r\0\x0A\xD8\x3D\xDE\x00", 12), Encoding::Utf16BE, 1252,
         {"h\xC3\xA9", "\xF0\x9F\x98\x80"}},
        {"UTF-16 LE, lone last byte", std::string("a\0b", 3), Encoding::Utf16LE, 1252, {"a\xEF\xBF\xBD"}},
        {"UTF-16 LE, lone surrogate kept", std::string("\x3D\xD8" "a\0", 4), Encoding::Utf16LE, 1252,
         {"\xED\xA0\xBD" "a"}},
        {"UTF-7", "+/v8-Hi +AOk-\r\n1 +- 2", Encoding::Utf7, 1252, {"Hi \xC3\xA9", "1 + 2"}},
        {"UTF-7, pair and open end", "+2D3eAA\n+AOk", Encoding::Utf7, 1252,
         {"\xF0\x9F\x98\x80", "\xC3\xA9"}},
        {"UTF-7, high byte stays", "\xE9", Encoding::Utf7, 1252, {"\xC3\xA9"}},
    };
    for (const DecodeCase& c : cases) {
        for (size_t block : kBlockSizes) {
            EXPECT_EQ(ReadLines(c.bytes, c.encoding, false, block, c.codePage), c.lines)
                << c.name << ", block " << block;
        }
    }
}

struct StrictCase {
    const char* name;
    std::string bytes;
    Lines before;  // the lines handed out before the error
};

TEST(LineReaderTest, StrictUtf8FailsAtTheLineThatHoldsTheBadBytes) {
    // Lines before the bad one must come out whole, and nothing of the bad line itself. In
    // "x\r\xFF\n" the byte after CR has to be examined for an LF, yet finding it invalid must not
    // cost the finished line "x".
    const std::vector<StrictCase> cases = {
        {"bad first byte", "\xFFx\nok", {}},
        {"after two lines", "a\nb\r\nc\xC3(\nd", {"a", "b"}},
        {"cut at the end", "a\nb\xE2\x82", {"a"}},
        {"overlong", "a\n\xC0\xAF", {"a"}},
        {"surrogate", "a\r\xED\xA0\x80", {"a"}},
        {"above U+10FFFF", "\xF4\x90\x80\x80", {}},
        {"lone continuation after CR", "x\r\x80", {"x"}},
        {"CR right before the bad byte", "x\r\xFF\n", {"x"}},
    };
    for (const StrictCase& c : cases) {
        for (size_t block : kBlockSizes) {
            // Built outside the try block, so bad bytes at the very start must not make the
            // constructor throw; the error is expected from the reading loop.
            LineReader reader(std::make_unique<test::MemorySource>(c.bytes, 5), Encoding::Utf8,
                              true, 1252, block);
            Lines lines;
            // Needed beside the comparison of lines: a reader that quietly stopped at the bad
            // bytes would hand out the same lines.
            bool failed = false;
            try {
                while (!reader.EndOfInput()) lines.emplace_back(reader.ReadLine());
            } catch (const DecodingError& error) {
                failed = true;
                EXPECT_STREQ(error.what(),
                             "No mapping for the Unicode character exists in the target "
                             "multi-byte code page");
            }
            EXPECT_TRUE(failed) << c.name;
            EXPECT_EQ(lines, c.before) << c.name << ", block " << block;
        }
    }
}

TEST(LineReaderTest, MultiByteCharactersCutByBlocksAreWhole) {
    // Characters of 3, 4 and 2 bytes, then a break and one of 3. A block of 4 bytes, for example,
    // ends one byte into the second character, whose remaining bytes must be joined to it before
    // decoding.
    const std::string text = "\xE4\xB8\xAD\xF0\x9F\x98\x80\xC3\xA9\n\xE2\x82\xAC";
    for (size_t block : kBlockSizes) {
        EXPECT_EQ(ReadLines(text, Encoding::Utf8, false, block),
                  (Lines{"\xE4\xB8\xAD\xF0\x9F\x98\x80\xC3\xA9", "\xE2\x82\xAC"}));
    }
}

TEST(LineReaderTest, KeepsAnsiBytesWhenAsked) {
    LineReader reader(std::make_unique<test::MemorySource>("\xE9\x80\r\nz", 100), Encoding::Ansi,
                      true, 1252, 4, /*keepAnsiBytes=*/true);
    EXPECT_TRUE(reader.linesAreAnsiBytes());
    // The bytes come back as they were, with only the break removed; decoded from 1252 they would
    // be C3 A9 E2 82 AC.
    EXPECT_EQ(reader.ReadLine(), "\xE9\x80");
    EXPECT_EQ(reader.ReadLine(), "z");
    EXPECT_TRUE(reader.EndOfInput());
}

TEST(LineReaderTest, OpensFilesAndNamesThoseItCannot) {
    test::TempDir dir;
    test::WriteBytes(dir / "in.csv", "one\ntwo");
    LineReader reader(dir / "in.csv", Encoding::Ansi, true, 1252);
    EXPECT_EQ(reader.ReadLine(), "one");
    EXPECT_EQ(reader.ReadLine(), "two");
    EXPECT_TRUE(reader.EndOfInput());

    // Construction alone must fail, as the lambda reads nothing. The message carries the quoted
    // path followed by the system's reason.
    EXPECT_EQ(test::ErrorText<SplitError>(
                  [&] { LineReader missing(dir / "missing.csv", Encoding::Ansi, true, 1252); }),
              "Cannot open file \"" + (dir / "missing.csv") + "\". No such file or directory");
}

}  // namespace
}  // namespace pw::engine
