// RecordCounter: the input is looked at 64 bytes at a time. A block without quotes (most) has
// its breaks counted from bit masks at once, all of them outside quotes or none; a block with
// quotes follows the record's quotes (record_quotes.h) from break to break. Only the masks are
// made as wide as the processor allows.

#include <algorithm>
#include <bit>
#include <cstdint>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "engine/input/csv_fields.h"
#include "engine/input/row_counter.h"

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

// The bytes of a block equal to c, as a mask.
std::uint64_t ByteMask(const unsigned char* p, unsigned char c) {
#if defined(__SSE2__)
    const __m128i value = _mm_set1_epi8(static_cast<char>(c));
    std::uint64_t m = 0;
    for (int part = 0; part < 4; ++part) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * part));
        m |= std::uint64_t{static_cast<std::uint16_t>(
                 _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, value)))}
             << (16 * part);
    }
    return m;
#else
    std::uint64_t m = 0;
    for (int i = 0; i < 64; ++i) m |= std::uint64_t{p[i] == c} << i;
    return m;
#endif
}

#if defined(__SSE2__)
Masks MasksSse2(const unsigned char* p) {
    return {ByteMask(p, '"'), ByteMask(p, '\n'), ByteMask(p, '\r')};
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

bool IsBreak(unsigned char c) { return c == '\n' || c == '\r'; }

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
    if (!quotes_) {
        // The first bytes are held until they tell the delimiter.
        const std::size_t take = std::min(size, kDelimiterSampleBytes - sample_.size());
        sample_.append(data, take);
        if (sample_.size() < kDelimiterSampleBytes) return;
        Settle(/*wholeInput=*/false);
        data += take;
        size -= take;
    }
    Count(data, size);
}

void RecordCounter::Settle(bool wholeInput) {
    quotes_ = RecordQuotes(DetectDelimiter(sample_, wholeInput));
    const std::string sample = std::move(sample_);
    sample_.clear();
    sample_.shrink_to_fit();
    Count(sample.data(), sample.size());
}

void RecordCounter::Count(const char* data, std::size_t size) {
    if (size == 0) return;
    RecordQuotes& quotes = *quotes_;
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    breaks_ += SettlePendingCr(pendingCr_, bytes[0]);
    std::size_t i = 0;
    // Whole blocks that have the byte after them at hand.
    const MasksOf masks = ChooseMasks(scan_);
    for (; i + 64 < size; i += 64) {
        const Masks m = masks(bytes + i);
        const std::uint64_t lfAfter = (m.lf >> 1) | (std::uint64_t{bytes[i + 64] == '\n'} << 63);
        if (m.quote == 0) {
            if (quotes.inQuotes()) continue;
            breaks_ += std::popcount(m.lf | (m.cr & ~lfAfter));
            if (IsBreak(bytes[i + 63])) quotes.EndRecord();
            else quotes.ScanPlain(data + i, 64);
            continue;
        }
        // Most quotes open a field or close one: then each quote turns the quoted state over, and
        // the quotes' prefix XOR marks the bytes inside quotes at once. That holds when every
        // quote that would open stands first in its field, or right after a closing quote ("").
        const std::uint64_t ends = m.lf | m.cr;
        const std::uint64_t separators =
            ends | ByteMask(bytes + i, static_cast<unsigned char>(quotes.delimiter()));
        const std::uint64_t inside = PrefixXor(m.quote) ^ (quotes.inQuotes() ? ~std::uint64_t{0} : 0);
        const std::uint64_t closing = m.quote & ~inside;
        const std::uint64_t fieldStarts = (separators << 1) | std::uint64_t{quotes.atFieldStart()};
        const std::uint64_t afterClosing = (closing << 1) | std::uint64_t{quotes.afterQuote()};
        if ((m.quote & inside & ~(fieldStarts | afterClosing)) == 0) {
            breaks_ += std::popcount((m.lf | (m.cr & ~lfAfter)) & ~inside);
            quotes.Settle((inside >> 63) != 0, (closing >> 63) != 0, (separators >> 63) != 0);
            continue;
        }
        // From break to break: each either ends the record or stands inside quotes.
        std::size_t from = 0;
        for (std::uint64_t breaks = m.lf | m.cr; breaks != 0; breaks &= breaks - 1) {
            const auto at = static_cast<std::size_t>(std::countr_zero(breaks));
            quotes.Scan(data + i + from, at - from);
            if (!quotes.inQuotes()) {
                // A CR before an LF leaves the break to the LF.
                breaks_ += ((m.lf | ~lfAfter) >> at) & 1;
                quotes.EndRecord();
            }
            from = at + 1;
        }
        quotes.Scan(data + i + from, 64 - from);
    }
    // The rest from break to break; the last byte's partner may be in the next piece.
    while (i < size) {
        std::size_t at = i;
        while (at < size && !IsBreak(bytes[at])) ++at;
        quotes.Scan(data + i, at - i);
        if (at == size) break;
        if (!quotes.inQuotes()) {
            if (bytes[at] == '\n') ++breaks_;
            else if (at + 1 < size) breaks_ += bytes[at + 1] != '\n';
            else pendingCr_ = true;
            quotes.EndRecord();
        }
        i = at + 1;
    }
    openRecord_ = quotes.inQuotes() || !IsBreak(bytes[size - 1]);
}

std::int64_t RecordCounter::records() const {
    if (!quotes_) {
        // The input ended within the first bytes: they are all of it.
        RecordCounter whole = *this;
        whole.Settle(/*wholeInput=*/true);
        return whole.records();
    }
    return breaks_ + (pendingCr_ ? 1 : 0) + (openRecord_ ? 1 : 0);
}

}  // namespace pw::engine
