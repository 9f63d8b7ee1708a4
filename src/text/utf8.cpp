#include "text/utf8.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace pw::engine {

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
            if (_mm_movemask_epi8(any) != 0) break;
            p += 64;
        }
#endif
        while (end - p >= 16 && AllAscii8(p) && AllAscii8(p + 8)) p += 16;
        if (p == end) break;
        unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        const size_t at = static_cast<size_t>(p - begin);
        size_t need;
        unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            need = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            need = 2;
            if (c == 0xE0) lo = 0xA0;       // no overlong forms
            else if (c == 0xED) hi = 0x9F;  // no surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            need = 3;
            if (c == 0xF0) lo = 0x90;
            else if (c == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
        } else {
            return {Utf8Check::Invalid, at};
        }
        for (size_t i = 1; i <= need; ++i) {
            if (p + i == end) return {Utf8Check::Incomplete, at};
            unsigned char t = p[i];
            if (i == 1 ? (t < lo || t > hi) : (t < 0x80 || t > 0xBF)) {
                return {Utf8Check::Invalid, at};
            }
        }
        p += need + 1;
    }
    return {Utf8Check::Valid, size};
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
