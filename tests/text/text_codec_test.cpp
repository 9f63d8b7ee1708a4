#include "text/text_codec.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "text/utf8.h"

namespace pw::engine {
namespace {

std::string Decode(Encoding encoding, int codePage, const std::string& bytes) {
    auto decoder = MakeDecoder(encoding, codePage);
    std::string out(Decoder::MaxOutput(bytes.size()), '\0');
    auto r = decoder->Decode(bytes.data(), bytes.size(), true, out.data());
    EXPECT_EQ(r.consumed, bytes.size());
    out.resize(r.written);
    return out;
}

std::string Encode(Encoding encoding, int codePage, const std::string& text) {
    auto encoder = MakeEncoder(encoding, codePage, false);
    std::string out(Encoder::MaxOutput(text.size()), '\0');
    out.resize(encoder->Encode(text.data(), text.size(), out.data()));
    return out;
}

TEST(TextCodecTest, SingleBytePagesGiveEveryByteBack) {
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    for (int page : {874, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258}) {
        EXPECT_EQ(Encode(Encoding::Ansi, page, Decode(Encoding::Ansi, page, all)), all) << page;
    }
}

TEST(TextCodecTest, KnownCharactersOfThePages) {
    EXPECT_EQ(Decode(Encoding::Ansi, 1252, "\x80\x9F\xFF"), "\xE2\x82\xAC\xC5\xB8\xC3\xBF");
    EXPECT_EQ(Decode(Encoding::Ansi, 1250, "\x8A\xB9"), "\xC5\xA0\xC4\x85");
    EXPECT_EQ(Decode(Encoding::Ansi, 1254, "\xF0"), "\xC4\x9F");
    EXPECT_EQ(Decode(Encoding::Ansi, 1255, "\xE0"), "\xD7\x90");
    EXPECT_EQ(Decode(Encoding::Ansi, 1256, "\xC7"), "\xD8\xA7");
    EXPECT_EQ(Decode(Encoding::Ansi, 1257, "\xE0"), "\xC4\x85");
    EXPECT_EQ(Decode(Encoding::Ansi, 1258, "\xD2"), "\xCC\x89");
    EXPECT_EQ(Decode(Encoding::Ansi, 949, "\xB0\xA1"), "\xEA\xB0\x80");
    EXPECT_EQ(Decode(Encoding::Ansi, 932, "\xB1"), "\xEF\xBD\xB1");  // half-width katakana
    EXPECT_EQ(Encode(Encoding::Ansi, 950, "\xE4\xB8\xAD\xC3\xA9"), "\xA4\xA4?");
    EXPECT_EQ(Encode(Encoding::Ansi, 949, "\xED\xA0\x80" "a"), "?a");  // lone surrogate
}

// Windows gives code page 932 five single bytes that glibc leaves undefined; a byte that starts
// nothing (0x85 here) still decodes as U+FFFD.
TEST(TextCodecTest, CodePage932BytesWindowsMapsAlone) {
    const std::string bytes = "\x80\xA0\xFD\xFE\xFF";
    const std::string text = "\xC2\x80\xEF\xA3\xB0\xEF\xA3\xB1\xEF\xA3\xB2\xEF\xA3\xB3";
    EXPECT_EQ(Decode(Encoding::Ansi, 932, bytes + "\n\x85\n"), text + "\n\xEF\xBF\xBD\n");
    EXPECT_EQ(Decode(Encoding::Ansi, 932, "\x93\xFA\xFF"), "\xE6\x97\xA5\xEF\xA3\xB3");
    EXPECT_EQ(Encode(Encoding::Ansi, 932, text + "\xE6\x97\xA5"), bytes + "\x93\xFA");
    // Neighbours of the private-use characters are still not in the page.
    EXPECT_EQ(Encode(Encoding::Ansi, 932, "\xEF\xA3\xAF\xEF\xA3\xB4\xC2\x81"), "???");
    // The other double-byte pages are left as glibc has them.
    EXPECT_EQ(Decode(Encoding::Ansi, 949, "\xFF"), "\xEF\xBF\xBD");
}

// The ASCII shortcut of the UTF-16 decoder loads eight bytes as one word; the mask must pick
// each unit's high byte on either host byte order, whatever the units' order.
TEST(TextCodecTest, Utf16AsciiMaskFollowsTheHostsByteOrder) {
    // The word a host of the given order loads from the bytes.
    auto load = [](const std::string& bytes, std::endian host) {
        std::uint64_t word = 0;
        for (int i = 0; i < 8; ++i) {
            const int at = host == std::endian::little ? 7 - i : i;
            word = word << 8 | static_cast<unsigned char>(bytes[static_cast<size_t>(at)]);
        }
        return word;
    };
    auto unitsBytes = [](const std::vector<char16_t>& units, bool bigEndian) {
        std::string bytes;
        for (char16_t u : units) {
            const char high = static_cast<char>(u >> 8);
            const char low = static_cast<char>(u & 0xFF);
            bytes += bigEndian ? std::string{high, low} : std::string{low, high};
        }
        return bytes;
    };
    struct Case {
        std::vector<char16_t> units;
        bool ascii;
    };
    const std::vector<Case> cases = {
        {{u'a', u'b', u'c', u'd'}, true},       {{0, 0x7F, u'\r', u'\n'}, true},
        {{u'a', 0x100, u'c', u'd'}, false},     {{u'a', u'b', u'c', 0x80}, false},
        {{0x4100, 0x4100, 0x4100, 0x4100}, false}, {{0x7F00, u'b', u'c', u'd'}, false},
        {{u'a', u'b', u'c', 0xFFFF}, false},
    };
    for (std::endian host : {std::endian::little, std::endian::big}) {
        for (bool bigEndian : {false, true}) {
            for (const Case& c : cases) {
                const std::uint64_t word = load(unitsBytes(c.units, bigEndian), host);
                EXPECT_EQ((word & Utf16AsciiMask(bigEndian, host)) == 0, c.ascii)
                    << (host == std::endian::big ? "big-endian host, " : "little-endian host, ")
                    << (bigEndian ? "UTF-16 BE, " : "UTF-16 LE, ") << std::hex
                    << int{c.units[0]} << " " << int{c.units[1]} << " " << int{c.units[2]} << " "
                    << int{c.units[3]};
            }
        }
    }
    // And through the decoder on this machine: U+0100 in a run of ASCII.
    EXPECT_EQ(Decode(Encoding::Utf16LE, 1252, std::string("a\0\0\x01" "c\0d\0", 8)), "a\xC4\x80" "cd");
    EXPECT_EQ(Decode(Encoding::Utf16BE, 1252, std::string("\0a\x01\0\0c\0d", 8)), "a\xC4\x80" "cd");
}

TEST(TextCodecTest, CodePagesOutsideTheListAreErrors) {
    EXPECT_THROW(MakeDecoder(Encoding::Ansi, 437), UnsupportedEncoding);
    EXPECT_THROW(MakeEncoder(Encoding::Ansi, 65001, false), UnsupportedEncoding);
}

TEST(TextCodecTest, DecodersWaitForCutCharacters) {
    // A block that ends inside a character keeps it for the next block.
    auto utf16 = MakeDecoder(Encoding::Utf16LE, 1252);
    char out[64];
    auto r = utf16->Decode("\x3D\xD8\x00", 3, false, out);
    EXPECT_EQ(r.consumed, 2u);  // the high surrogate waits for its partner, the lone byte too
    EXPECT_EQ(r.written, 0u);
    r = utf16->Decode("\x00\xDE", 2, true, out);
    EXPECT_EQ(std::string(out, r.written), "\xF0\x9F\x98\x80");

    auto sjis = MakeDecoder(Encoding::Ansi, 932);
    r = sjis->Decode("a\x93", 2, false, out);
    EXPECT_EQ(r.consumed, 1u);
    EXPECT_EQ(std::string(out, r.written), "a");
}

}  // namespace
}  // namespace pw::engine
