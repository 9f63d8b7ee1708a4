/*
 * Checks the codec that turns encoded bytes into UTF-8 and UTF-8 back into code page bytes. Two
 * helpers convert a whole text in one call, and the table and round-trip tests build on them. The
 * last test drives decoders directly, block by block, since what they consume matters there.
 */
#include "engine/text_codec.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/split_error.h"

namespace pw::engine {
namespace {

std::string Decode(Encoding encoding, int codePage, const std::string& bytes) {
    auto decoder = MakeDecoder(encoding, codePage);
    std::string out(Decoder::MaxOutput(bytes.size()), '\0');
    auto r = decoder->Decode(bytes.data(), bytes.size(), true, out.data());
    // As the input is passed as the final block, nothing may be held back for a later call.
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
    // Byte 0 is included, so the text must travel with its size, not as a C string.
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
    // The literal is split because "\x80a" would be read as one hex escape. The three surrogate
    // bytes give a single '?'.
    EXPECT_EQ(Encode(Encoding::Ansi, 949, "\xED\xA0\x80" "a"), "?a");  // lone surrogate
}

TEST(TextCodecTest, CodePagesOutsideTheListAreErrors) {
    EXPECT_THROW(MakeDecoder(Encoding::Ansi, 437), SplitError);
    EXPECT_THROW(MakeEncoder(Encoding::Ansi, 65001, false), SplitError);
}

TEST(TextCodecTest, DecodersWaitForCutCharacters) {
    // A block that ends inside a character keeps it for the next block.
    auto utf16 = MakeDecoder(Encoding::Utf16LE, 1252);
    char out[64];
    auto r = utf16->Decode("\x3D\xD8\x00", 3, false, out);
    EXPECT_EQ(r.consumed, 2u);  // the high surrogate waits for its partner, the lone byte too
    EXPECT_EQ(r.written, 0u);
    // The unconsumed 00 is passed again, now with DE. The decoder kept D83D itself, and D83D with
    // DE00 makes U+1F600.
    r = utf16->Decode("\x00\xDE", 2, true, out);
    EXPECT_EQ(std::string(out, r.written), "\xF0\x9F\x98\x80");

    auto sjis = MakeDecoder(Encoding::Ansi, 932);
    r = sjis->Decode("a\x93", 2, false, out);
    // Here the lead byte 93 stays unconsumed, so the caller has to pass it again with its second
    // byte.
    EXPECT_EQ(r.consumed, 1u);
    EXPECT_EQ(std::string(out, r.written), "a");
}

}  // namespace
}  // namespace pw::engine
