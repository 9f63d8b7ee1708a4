#pragma once
// Strict UTF-8 (well-formed sequences of the Unicode standard: no overlong forms, no surrogates,
// nothing above U+10FFFF) and the small helpers the codecs share.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace pw::engine {

struct Utf8Check {
    enum Status {
        Valid,       // every byte belongs to a whole, well-formed sequence
        Incomplete,  // well-formed up to `validBytes`, then a sequence the data cuts short
        Invalid,     // well-formed up to `validBytes`, then an ill-formed sequence
    };
    Status status;
    size_t validBytes;
};

// One pass with an 8-byte ASCII fast path; the position comes for free.
Utf8Check CheckUtf8(const char* data, size_t size);

// Bytes of the well-formed sequence that begins at text[at] (1 to 4), or 0 when that byte begins
// none. The one rule for a bad byte: it is a unit of its own (escaped, kept or compared as it
// stands), and the byte after it is read afresh, so that a broken sequence never takes the
// characters after it along.
size_t Utf8SequenceLength(std::string_view text, size_t at);

// Appends the UTF-8 form of a code point (surrogates included, as three bytes) at out; returns
// the bytes written (1 to 4).
inline size_t PutUtf8(char32_t cp, char* out) {
    auto* o = reinterpret_cast<unsigned char*>(out);
    if (cp < 0x80) {
        o[0] = static_cast<unsigned char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        o[0] = static_cast<unsigned char>(0xC0 | (cp >> 6));
        o[1] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        o[0] = static_cast<unsigned char>(0xE0 | (cp >> 12));
        o[1] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
        o[2] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        return 3;
    }
    o[0] = static_cast<unsigned char>(0xF0 | (cp >> 18));
    o[1] = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
    o[2] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
    o[3] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    return 4;
}

// Reads one code point from text the engine produced itself (well-formed UTF-8, where a lone
// UTF-16 surrogate may stand as three bytes). Never reads past end; returns the bytes taken.
size_t GetUtf8(const char* data, const char* end, char32_t& cp);

// How much of text ends between two characters: text read back in pieces may end inside a
// character, whose first bytes then wait for the next piece. For text the engine produced itself.
inline size_t WholeCharactersLength(std::string_view text) {
    size_t lead = text.size();
    while (lead > 0 && (static_cast<unsigned char>(text[lead - 1]) & 0xC0) == 0x80) --lead;
    if (lead == 0) return text.size();  // continuation bytes alone: nothing to wait for
    const auto first = static_cast<unsigned char>(text[lead - 1]);
    const size_t length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
    return lead - 1 + length <= text.size() ? text.size() : lead - 1;
}

inline bool AllAscii8(const unsigned char* p) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    return (word & 0x8080808080808080ULL) == 0;
}

// The mask that keeps, of eight bytes of UTF-16 loaded as one word on a host of byte order
// `host`, each unit's high byte and the top bit of its low byte: the word ANDed with it is zero
// exactly when the four units are below U+0080. Where each byte lands in the word depends on the
// host's byte order as much as on the units': a mask fixed for a little-endian load would test
// the low bytes on a big-endian host (s390x), and U+0100 would pass for ASCII there.
constexpr std::uint64_t Utf16AsciiMask(bool unitsBigEndian, std::endian host = std::endian::native) {
    const bool sameOrder = unitsBigEndian == (host == std::endian::big);
    return sameOrder ? 0xFF80FF80FF80FF80ULL : 0x80FF80FF80FF80FFULL;
}

}  // namespace pw::engine
