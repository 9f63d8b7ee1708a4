/*
 * Checks how a file's encoding is worked out from its bytes and which encoding an output choice
 * leads to. The input tests write chosen bytes to a file in a temporary directory and ask about
 * its opening mark, its whole content or its last bytes. Automatic choice joins the first two: a
 * mark decides if there is one, and otherwise the content does, giving UTF-8 if well formed and
 * ANSI if not. The larger files put characters and faults right where the checks divide the data,
 * since a cut there must not change the answer.
 */
#include "text/encodings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/input/encoding_detection.h"
#include "engine/job/split_error.h"
#include "engine/input/opened_input.h"
#include "text/utf8.h"
#include "support/temp_dir.h"

namespace pw::engine {
namespace {

// The CSV field tests have a different struct of this name in the same outer namespace. The
// unnamed namespace keeps each local to its file, so they do not clash when linked into one
// program.
struct DetectCase {
    const char* name;
    std::string bytes;
    Encoding expected;
};

TEST(DetectBOMEncodingTest, ReadsTheSignature) {
    // Lengths are passed where the bytes include 00, as a C string would stop there. The literal
    // with FF FE is split before "a" because that letter would be taken as another hex digit of
    // the escape. Ansi is the answer whenever no complete mark is found: "+/v" lacks the fourth
    // byte that would settle UTF-7, and in "+/v x" that byte does not fit.
    const std::vector<DetectCase> cases = {
        {"empty", "", Encoding::Ansi},
        {"UTF-8", "\xEF\xBB\xBFx", Encoding::Utf8},
        {"UTF-8 mark only", "\xEF\xBB\xBF", Encoding::Utf8},
        {"UTF-16 BE", "\xFE\xFF", Encoding::Utf16BE},
        {"UTF-16 LE", "\xFF\xFE" "a", Encoding::Utf16LE},
        {"UTF-16 LE before 00 00", std::string("\xFF\xFE\0\0", 4), Encoding::Utf16LE},
        {"00 00 FE FF", std::string("\0\0\xFE\xFF", 4), Encoding::Utf16BE},
        {"UTF-7 +/v8", "+/v8-abc", Encoding::Utf7},
        {"UTF-7 +/v9", "+/v9", Encoding::Utf7},
        {"UTF-7 +/v+", "+/v+", Encoding::Utf7},
        {"UTF-7 +/v/", "+/v/", Encoding::Utf7},
        {"not UTF-7: +/v space", "+/v x", Encoding::Ansi},
        {"too short for UTF-7", "+/v", Encoding::Ansi},
        {"too short for UTF-8", "\xEF\xBB", Encoding::Ansi},
        {"plain text", "a,b\r\n", Encoding::Ansi},
    };
    test::TempDir dir;
    for (const DetectCase& c : cases) {
        test::WriteBytes(dir / "f", c.bytes);
        EXPECT_EQ(DetectBOMEncoding(dir / "f"), c.expected) << c.name;
    }
}

TEST(DetectBOMEncodingTest, PassesOnTheOpenError) {
    test::TempDir dir;
    // A missing file is an error here, whereas IsValidUTF8File answers false for one.
    EXPECT_THROW(DetectBOMEncoding(dir / "none"), SplitError);
}

struct Utf8FileCase {
    const char* name;
    std::string bytes;
    bool valid;
};

TEST(IsValidUTF8FileTest, WholeFileIsChecked) {
    // 3 MiB of ASCII puts the bad byte at offset 3145728, where a check of just the file's start
    // would miss it.
    std::string longAscii(3 << 20, 'a');
    // Two of the faults look like whole sequences: ED A0 80 would be the surrogate U+D800, and C1
    // 81 would be 'A' in two bytes instead of one. In the block case E2 is at offset 1048575, the
    // last of the first MiB, and its two continuation bytes begin the next, so an unfinished
    // character must be carried over.
    const std::vector<Utf8FileCase> cases = {
        {"empty", "", true},
        {"ASCII", "a,b\r\nc", true},
        {"non-ASCII", "caf\xC3\xA9 \xE2\x82\xAC \xE4\xB8\xAD \xF0\x9F\x98\x80", true},
        {"mark skipped", "\xEF\xBB\xBFok", true},
        {"mark only", "\xEF\xBB\xBF", true},
        {"ANSI byte", "caf\xE9", false},
        {"cut at the end", "x\xE2\x82", false},
        {"surrogate", "\xED\xA0\x80", false},
        {"overlong", "\xC1\x81", false},
        {"bad byte after 3 MiB", longAscii + "\xFF", false},
        {"character across the 1 MiB block", std::string((1 << 20) - 1, 'a') + "\xE2\x82\xAC", true},
    };
    test::TempDir dir;
    for (const Utf8FileCase& c : cases) {
        test::WriteBytes(dir / "f", c.bytes);
        EXPECT_EQ(IsValidUTF8File(dir / "f"), c.valid) << c.name;
    }
    EXPECT_FALSE(IsValidUTF8File(dir / "missing"));
}

TEST(IsValidUTF8FileTest, LargeFilesCheckedInTwoHalvesAgreeWithOnePass) {
    // From 16 MiB on the halves are checked at once; characters and faults near the cut.
    const size_t size = (size_t{16} << 20) + 8;
    const size_t mid = size / 2;
    const std::string base(size, 'a');
    struct Plant {
        const char* name;
        size_t at;
        std::string bytes;
    };
    std::vector<Plant> plants = {{"ASCII", 0, ""}, {"mark", 0, "\xEF\xBB\xBF"}};
    // Moving each plant back by 0 to 4 bytes covers the positions around `mid`, here 8388612. The
    // 4-byte character starts right at `mid` for 0, has one to three bytes before it for 1 to 3,
    // and ends just before it for 4.
    for (size_t back = 0; back <= 4; ++back) {
        plants.push_back({"4-byte character", mid - back, "\xF0\x9F\x98\x80"});
        plants.push_back({"3-byte character", mid - back, "\xE2\x82\xAC"});
        plants.push_back({"cut character", mid - back, "\xE2\x82"});
        // The + 1 makes this byte run from mid + 1 down to mid - 3, so it falls on both sides of
        // the middle.
        plants.push_back({"bad byte", mid - back + 1, "\xFF"});
        plants.push_back({"four continuation bytes", mid - back, "\x80\x80\x80\x80"});
    }
    plants.push_back({"bad byte at the start", 0, "\xC0"});
    plants.push_back({"cut at the end", size - 2, "\xE2\x82"});
    plants.push_back({"character at the end", size - 3, "\xE2\x82\xAC"});

    test::TempDir dir;
    for (const Plant& plant : plants) {
        std::string content = base;
        // As many bytes are replaced as are put in, so the file keeps its size and offsets counted
        // from its end stay right.
        content.replace(plant.at, plant.bytes.size(), plant.bytes);
        test::WriteBytes(dir / "big", content);
        std::string_view text(content);
        if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
        // The expected answer comes from one pass over the same bytes in memory, which is why the
        // plants carry no verdict of their own.
        const bool expected = CheckUtf8(text.data(), text.size()).status == Utf8Check::Valid;
        EXPECT_EQ(IsValidUTF8File(dir / "big"), expected) << plant.name << " at mid - " << (mid - plant.at);
    }
}

TEST(EndsInIllFormedUtf8Test, LooksOnlyAtTheLastBytes) {
    // Characters and faults where the last 64 KiB begin, at the end, and just before the window
    // (which this look cannot see: the whole check does).
    const size_t tail = size_t{64} << 10;
    const size_t size = tail * 3;
    // The offset of the window's first byte: 196608 - 65536 = 131072.
    const size_t from = size - tail;
    struct Plant {
        const char* name;
        size_t at;
        std::string bytes;
        bool illFormed;
    };
    // The five continuation bytes start one byte before the window, which leaves four at its
    // beginning. A character has at most three, so the fourth cannot be the rest of one begun
    // earlier, and the window is ill-formed by itself.
    std::vector<Plant> plants = {
        {"ASCII", 0, "", false},
        {"bad byte at the end", size - 1, "\xE9", true},
        {"cut at the end", size - 2, "\xE2\x82", true},
        {"character at the end", size - 3, "\xE2\x82\xAC", false},
        {"bad byte before the window", from - 1, "\xFF", false},
        {"five continuation bytes", from - 1, "\x80\x80\x80\x80\x80", true},
    };
    // For 1 to 3 the character begins before the window and leaves 3, 2 or 1 continuation bytes at
    // its start, which must be accepted as the rest of a character out of view. C0 never occurs in
    // valid UTF-8, so it counts even as the window's first byte.
    for (size_t back = 0; back <= 3; ++back) {
        plants.push_back({"character across the window's start", from - back, "\xF0\x9F\x98\x80",
                          false});
        plants.push_back({"bad byte in the window", from + back, "\xC0", true});
    }
    test::TempDir dir;
    for (const Plant& plant : plants) {
        std::string content(size, 'a');
        content.replace(plant.at, plant.bytes.size(), plant.bytes);
        test::WriteBytes(dir / "f", content);
        platform::ReadFile file(dir / "f");
        EXPECT_EQ(EndsInIllFormedUtf8(file, tail), plant.illFormed) << plant.name << " at " << plant.at;
    }
    // A file shorter than the window is looked at whole.
    for (const auto& [bytes, illFormed] : {std::pair<std::string, bool>{"\xE9" "abc", true},
                                          {"caf\xC3\xA9", false},
                                          {"", false}}) {
        // E9 starts a three-byte character but a letter follows, so the first case is ill-formed
        // at offset 0. An empty file holds no fault and gives false.
        test::WriteBytes(dir / "short", bytes);
        platform::ReadFile file(dir / "short");
        EXPECT_EQ(EndsInIllFormedUtf8(file, tail), illFormed) << bytes;
    }
}

struct ResolveCase {
    const char* name;
    std::string bytes;
    InputChoice choice;
    Encoding expected;
};

TEST(ResolveInputEncodingTest, ChoiceOrDetection) {
    // The cases with a fixed choice carry bytes that speak against it, or none at all, to show
    // that the choice stands: "caf\xE9" is not valid UTF-8 and still resolves to Utf8. An empty
    // file is valid UTF-8, so AutoDetect gives Utf8 for it, although DetectBOMEncoding alone
    // answers Ansi.
    const std::vector<ResolveCase> cases = {
        {"auto, UTF-8 without mark", "caf\xC3\xA9", InputChoice::AutoDetect, Encoding::Utf8},
        {"auto, one ill-formed byte", "caf\xC3\xA9 \xE9", InputChoice::AutoDetect, Encoding::Ansi},
        {"auto, ASCII", "abc", InputChoice::AutoDetect, Encoding::Utf8},
        {"auto, empty", "", InputChoice::AutoDetect, Encoding::Utf8},
        {"auto, UTF-16 LE mark", "\xFF\xFE" "a", InputChoice::AutoDetect, Encoding::Utf16LE},
        {"auto, UTF-7", "+/v8-", InputChoice::AutoDetect, Encoding::Utf7},
        {"ANSI", "caf\xC3\xA9", InputChoice::Ansi, Encoding::Ansi},
        {"UTF-8", "caf\xE9", InputChoice::Utf8, Encoding::Utf8},
        {"UTF-16 LE", "", InputChoice::Utf16LE, Encoding::Utf16LE},
        {"UTF-16 BE even with an LE mark", "\xFF\xFE", InputChoice::Utf16BE, Encoding::Utf16BE},
    };
    test::TempDir dir;
    for (const ResolveCase& c : cases) {
        test::WriteBytes(dir / "f", c.bytes);
        OpenedInput input(dir / "f", /*standardInput=*/false, /*streamsAllowed=*/false);
        EXPECT_EQ(input.ResolveEncoding(c.choice), c.expected) << c.name;
    }
}

TEST(SelectOutputEncodingTest, EachChoice) {
    EXPECT_EQ(SelectOutputEncoding(OutputChoice::Ansi), Encoding::Ansi);
    // The two enums use the name Utf8 differently. As an output choice it means no mark and maps
    // to Utf8NoBOM, while Encoding::Utf8 is what Utf8Bom maps to; the preambles below show the
    // three bytes between them.
    EXPECT_EQ(SelectOutputEncoding(OutputChoice::Utf8), Encoding::Utf8NoBOM);
    EXPECT_EQ(SelectOutputEncoding(OutputChoice::Utf8Bom), Encoding::Utf8);
    EXPECT_EQ(SelectOutputEncoding(OutputChoice::Utf16BEBom), Encoding::Utf16BE);
    EXPECT_EQ(SelectOutputEncoding(OutputChoice::Utf16LEBom), Encoding::Utf16LE);
    EXPECT_EQ(Preamble(Encoding::Utf8NoBOM), "");
    EXPECT_EQ(Preamble(Encoding::Utf8), "\xEF\xBB\xBF");
}

}  // namespace
}  // namespace pw::engine
