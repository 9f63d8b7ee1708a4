// RecordCounter: which breaks stand inside quotes is found 64 bytes at a time. The quotes of a
// block make a bit mask; its prefix XOR (each bit the parity of the quotes up to it) marks the
// bytes inside quotes, carried from block to block. A shift cascade computes it in six steps,
// on any processor; only the masks are made as wide as the processor allows.

#include <bit>
#include <cstdint>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "engine/inspection.h"

namespace pw::engine {

namespace {

struct Masks {
    std::uint64_t quote, lf, cr;
};

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2"))) Masks MasksAvx2(const unsigned char* p) {
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    Masks m;
    std::uint64_t* out[3] = {&m.quote, &m.lf, &m.cr};
    const char wanted[3] = {'"', '\n', '\r'};
    for (int k = 0; k < 3; ++k) {
        const __m256i value = _mm256_set1_epi8(wanted[k]);
        const auto lowBits =
            static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, value)));
        const auto highBits =
            static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, value)));
        *out[k] = std::uint64_t{lowBits} | std::uint64_t{highBits} << 32;
    }
    return m;
}
#endif

#if defined(__SSE2__)
Masks MasksSse2(const unsigned char* p) {
    auto mask = [&](char c) {
        const __m128i value = _mm_set1_epi8(c);
        std::uint64_t m = 0;
        for (int part = 0; part < 4; ++part) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * part));
            m |= std::uint64_t{static_cast<std::uint16_t>(
                     _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, value)))}
                 << (16 * part);
        }
        return m;
    };
    return {mask('"'), mask('\n'), mask('\r')};
}
#endif

Masks MasksBytes(const unsigned char* p) {
    Masks m{0, 0, 0};
    for (int i = 0; i < 64; ++i) {
        m.quote |= std::uint64_t{p[i] == '"'} << i;
        m.lf |= std::uint64_t{p[i] == '\n'} << i;
        m.cr |= std::uint64_t{p[i] == '\r'} << i;
    }
    return m;
}

using MasksOf = Masks (*)(const unsigned char*);

MasksOf ChooseMasks(ScanWidth scan) {
#if defined(__x86_64__) && defined(__GNUC__)
    if (scan == ScanWidth::Widest && HasAvx2()) return MasksAvx2;
#endif
#if defined(__SSE2__)
    if (scan != ScanWidth::Bytes1) return MasksSse2;
#endif
    (void)scan;
    return MasksBytes;
}

std::uint64_t PrefixXor(std::uint64_t x) {
    x ^= x << 1;
    x ^= x << 2;
    x ^= x << 4;
    x ^= x << 8;
    x ^= x << 16;
    x ^= x << 32;
    return x;
}

}  // namespace

void RecordCounter::add(const char* data, std::size_t size) {
    if (size == 0) return;
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    breaks_ += SettlePendingCr(pendingCr_, bytes[0]);
    std::size_t i = 0;
    // Whole blocks that have the byte after them at hand.
    const MasksOf masks = ChooseMasks(scan_);
    std::uint64_t inside = inQuotes_ ? ~std::uint64_t{0} : 0;
    for (; i + 64 < size; i += 64) {
        const Masks m = masks(bytes + i);
        const std::uint64_t quoted = PrefixXor(m.quote) ^ inside;
        const std::uint64_t lfAfter = (m.lf >> 1) | (std::uint64_t{bytes[i + 64] == '\n'} << 63);
        const std::uint64_t ends = (m.lf | (m.cr & ~lfAfter)) & ~quoted;
        breaks_ += std::popcount(ends);
        inside = (quoted >> 63) != 0 ? ~std::uint64_t{0} : 0;
    }
    bool inQuotes = inside != 0;
    // The rest a byte at a time; the last byte's partner may be in the next piece.
    for (; i < size; ++i) {
        const unsigned char c = bytes[i];
        if (c == '"') {
            inQuotes = !inQuotes;
        } else if (!inQuotes) {
            if (c == '\n') {
                ++breaks_;
            } else if (c == '\r') {
                if (i + 1 < size) breaks_ += bytes[i + 1] != '\n';
                else pendingCr_ = true;
            }
        }
    }
    inQuotes_ = inQuotes;
    const unsigned char last = bytes[size - 1];
    openRecord_ = inQuotes || (last != '\n' && last != '\r');
}

std::int64_t RecordCounter::records() const {
    return breaks_ + (pendingCr_ ? 1 : 0) + (openRecord_ ? 1 : 0);
}

}  // namespace pw::engine
