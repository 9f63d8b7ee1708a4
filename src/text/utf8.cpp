/*
 * Judges UTF-8 strictly and reads code points one at a time. CheckUtf8 and Utf8SequenceLength take
 * their rules from the same function, ContinuationOf, so a sequence that one accepts the other
 * accepts too. GetUtf8 does not use those rules: it goes by the lead byte and the room left, which
 * is what lets a surrogate in three-byte form through.
 */
#include "text/utf8.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace pw::engine {

namespace {

// What well-formed UTF-8 lets follow a byte of 0x80 or above: how many continuation bytes (0: the
// byte begins no sequence), and the range of the first of them.
struct Continuation {
    size_t bytes = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    // i counts from 1, the lead being byte 0. Just the first continuation byte has a narrowed
    // range: E0 80 fails because 0x80 is below 0xA0.
    bool Allows(size_t i, unsigned char byte) const {
        return i == 1 ? byte >= lo && byte <= hi : byte >= 0x80 && byte <= 0xBF;
    }
};

Continuation ContinuationOf(unsigned char lead) {
    Continuation next;
    // C0 and C1 could encode nothing above U+007F, so they keep bytes = 0, as do stray
    // continuation bytes and F5 to FF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        next.bytes = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        next.bytes = 2;
        if (lead == 0xE0) next.lo = 0xA0;       // no overlong forms
        else if (lead == 0xED) next.hi = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        next.bytes = 3;
        if (lead == 0xF0) next.lo = 0x90;
        else if (lead == 0xF4) next.hi = 0x8F;  // nothing above U+10FFFF
    }
    return next;
}

}  // namespace

Utf8Check CheckUtf8(const char* data, size_t size) {
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    const auto* const begin = p;
    const auto* const end = p + size;
    while (p < end) {
        // Long runs of ASCII go 64 (or 16) bytes at a time.
#ifdef __SSE2__
        while (end - p >= 64) {
            const auto* v = reinterpret_cast<const __m128i*>(p);
            __m128i any = _mm_or_si128(_mm_or_si128(_mm_loadu_si128(v), _mm_loadu_si128(v + 1)),
                                       _mm_or_si128(_mm_loadu_si128(v + 2), _mm_loadu_si128(v + 3)));
            // The mask holds the top bits of the ORed bytes, so one non-ASCII byte among the 64
            // ends this loop.
            if (_mm_movemask_epi8(any) != 0) break;
            p += 64;
        }
#endif
        while (end - p >= 16 && AllAscii8(p) && AllAscii8(p + 8)) p += 16;
        // The ASCII loops may have used up the data; *p would then lie past the end.
        if (p == end) break;
        unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        const size_t at = static_cast<size_t>(p - begin);
        const Continuation next = ContinuationOf(c);
        if (next.bytes == 0) return {Utf8Check::Invalid, at};
        for (size_t i = 1; i <= next.bytes; ++i) {
            // Tested byte by byte, so E2 82 at the end is Incomplete while E0 80 is already
            // Invalid.
            if (p + i == end) return {Utf8Check::Incomplete, at};
            if (!next.Allows(i, p[i])) return {Utf8Check::Invalid, at};
        }
        p += next.bytes + 1;
    }
    return {Utf8Check::Valid, size};
}

size_t Utf8SequenceLength(std::string_view text, size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) return 1;
    const Continuation next = ContinuationOf(lead);
    // A lead with two continuation bytes needs three bytes: with two left, 2 <= 2 gives 0.
    if (next.bytes == 0 || text.size() - at <= next.bytes) return 0;
    for (size_t i = 1; i <= next.bytes; ++i) {
        if (!next.Allows(i, static_cast<unsigned char>(text[at + i]))) return 0;
    }
    return next.bytes + 1;
}

size_t GetUtf8(const char* data, const char* end, char32_t& cp) {
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    const size_t avail = static_cast<size_t>(end - data);
    unsigned char c = p[0];
    if (c < 0x80) {
        cp = c;
        return 1;
    }
    if (c >= 0xC0 && c < 0xE0 && avail >= 2) {
        cp = (char32_t(c & 0x1F) << 6) | (p[1] & 0x3F);
        return 2;
    }
    if (c >= 0xE0 && c < 0xF0 && avail >= 3) {
        // Continuation bytes are masked, not checked: ED A0 80 gives 0xD000 | 0x800 = U+D800.
        cp = (char32_t(c & 0x0F) << 12) | (char32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
        return 3;
    }
    if (c >= 0xF0 && avail >= 4) {
        cp = (char32_t(c & 0x07) << 18) | (char32_t(p[1] & 0x3F) << 12) |
             (char32_t(p[2] & 0x3F) << 6) | (p[3] & 0x3F);
        return 4;
    }
    cp = 0xFFFD;  // not engine text; take one byte so callers always move on
    return 1;
}

}  // namespace pw::engine
