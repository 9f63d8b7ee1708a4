#include "engine/input/row_counter.h"

#include <algorithm>
#include <memory>
#include <string>
#include <cstring>
#include <string_view>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "engine/input/csv_fields.h"
#include "engine/input/line_reader.h"
#include "engine/input/record_sample.h"
#include "engine/job/split_error.h"
#include "text/text_codec.h"

namespace pw::engine {

namespace {

// Breaks in data[begin, end) whose every CR has its next byte at hand (end < size of the piece
// or the caller looks ahead itself): each LF, and each CR not followed by LF.
std::int64_t CountBreaksScalar(const unsigned char* data, std::size_t begin, std::size_t end) {
    std::int64_t breaks = 0;
    for (std::size_t i = begin; i < end; ++i) {
        breaks += data[i] == '\n';
        breaks += data[i] == '\r' && data[i + 1] != '\n';
    }
    return breaks;
}

#if defined(__SSE2__)
// The same count 16 bytes at a time. The second load, one byte further on, shows whether each CR
// is followed by an LF; byte counters are folded into 64-bit sums before they can wrap.
std::int64_t CountBreaksSse2(const unsigned char* data, std::size_t& begin, std::size_t end) {
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i zero = _mm_setzero_si128();
    std::int64_t breaks = 0;
    std::size_t i = begin;
    while (i + 16 <= end) {
        __m128i perByte = zero;
        for (int round = 0; round < 255 && i + 16 <= end; ++round, i += 16) {
            const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
            const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 1));
            const __m128i loneCr = _mm_andnot_si128(_mm_cmpeq_epi8(next, lf),
                                                    _mm_cmpeq_epi8(here, cr));
            const __m128i ends = _mm_or_si128(_mm_cmpeq_epi8(here, lf), loneCr);
            perByte = _mm_sub_epi8(perByte, ends);  // a match is -1: subtracting adds one
        }
        const __m128i sums = _mm_sad_epu8(perByte, zero);
        breaks += _mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_srli_si128(sums, 8));
    }
    begin = i;
    return breaks;
}
#endif

#if defined(__x86_64__) && defined(__GNUC__)
// The same 32 bytes at a time, on processors that have AVX2; chosen once per process.
__attribute__((target("avx2"))) std::int64_t CountBreaksAvx2(const unsigned char* data,
                                                             std::size_t& begin, std::size_t end) {
    const __m256i lf = _mm256_set1_epi8('\n');
    const __m256i cr = _mm256_set1_epi8('\r');
    const __m256i zero = _mm256_setzero_si256();
    std::int64_t breaks = 0;
    std::size_t i = begin;
    while (i + 32 <= end) {
        __m256i perByte = zero;
        for (int round = 0; round < 255 && i + 32 <= end; ++round, i += 32) {
            const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
            const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + 1));
            const __m256i loneCr = _mm256_andnot_si256(_mm256_cmpeq_epi8(next, lf),
                                                       _mm256_cmpeq_epi8(here, cr));
            perByte = _mm256_sub_epi8(perByte,
                                      _mm256_or_si256(_mm256_cmpeq_epi8(here, lf), loneCr));
        }
        const __m256i sums = _mm256_sad_epu8(perByte, zero);
        breaks += _mm256_extract_epi64(sums, 0) + _mm256_extract_epi64(sums, 1) +
                  _mm256_extract_epi64(sums, 2) + _mm256_extract_epi64(sums, 3);
    }
    begin = i;
    return breaks;
}
#endif

}  // namespace

void LineCounter::add(const char* data, std::size_t size) {
    if (size == 0) return;
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    breaks_ += SettlePendingCr(pendingCr_, bytes[0]);
    // Every byte but the last has its successor in this piece.
    std::size_t i = 0;
#if defined(__x86_64__) && defined(__GNUC__)
    if (scan_ == ScanWidth::Widest && HasAvx2()) breaks_ += CountBreaksAvx2(bytes, i, size - 1);
#endif
#if defined(__SSE2__)
    if (scan_ != ScanWidth::Bytes1) breaks_ += CountBreaksSse2(bytes, i, size - 1);
#endif
    breaks_ += CountBreaksScalar(bytes, i, size - 1);
    const unsigned char last = bytes[size - 1];
    breaks_ += last == '\n';
    pendingCr_ = last == '\r';
    openLine_ = last != '\n' && last != '\r';
}

std::int64_t LineCounter::lines() const {
    return breaks_ + (pendingCr_ ? 1 : 0) + (openLine_ ? 1 : 0);
}

// ---- Utf16Narrower ----

namespace {

// One unit as a byte: itself below 0x100 (CR, LF and '"' among them), else 0xFF.
inline char NarrowUnit(unsigned char high, unsigned char low) {
    return static_cast<char>(high != 0 ? 0xFF : low);
}

#if defined(__SSE2__)
// 16 units at a time. The pack saturates: a unit above 0xFF becomes 0xFF, one read as negative
// (0x8000 and above) 0; neither is a byte the counters look for.
std::size_t NarrowSse2(const unsigned char* data, std::size_t size, char* out, bool bigEndian) {
    std::size_t i = 0;
    std::size_t o = 0;
    for (; i + 32 <= size; i += 32, o += 16) {
        __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 16));
        if (bigEndian) {
            first = _mm_or_si128(_mm_slli_epi16(first, 8), _mm_srli_epi16(first, 8));
            second = _mm_or_si128(_mm_slli_epi16(second, 8), _mm_srli_epi16(second, 8));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o), _mm_packus_epi16(first, second));
    }
    return i;
}
#endif

}  // namespace

std::size_t Utf16Narrower::Narrow(const char* data, std::size_t size, char* out) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    std::size_t o = 0;
    if (size == 0) return 0;
    if (held_) {
        const unsigned char next = bytes[0];
        out[o++] = bigEndian_ ? NarrowUnit(heldByte_, next) : NarrowUnit(next, heldByte_);
        held_ = false;
        ++bytes;
        --size;
    }
    std::size_t i = 0;
#if defined(__SSE2__)
    i = NarrowSse2(bytes, size, out + o, bigEndian_);
    o += i / 2;
#endif
    for (; i + 2 <= size; i += 2) {
        out[o++] = bigEndian_ ? NarrowUnit(bytes[i], bytes[i + 1])
                              : NarrowUnit(bytes[i + 1], bytes[i]);
    }
    if (i < size) {
        held_ = true;
        heldByte_ = bytes[i];
    }
    return o;
}

std::size_t Utf16Narrower::Finish(char* out) {
    if (!held_) return 0;
    held_ = false;
    out[0] = static_cast<char>(0xFF);
    return 1;
}

// ---- CountRows ----

namespace {

// The mark the line reader's detection finds at the start, and the encoding it then reads in.
struct Mark {
    Encoding encoding;
    std::size_t length = 0;
};

Mark MarkOf(std::string_view head, Encoding given) {
    for (Encoding candidate : {Encoding::Utf8, Encoding::Utf16LE, Encoding::Utf16BE}) {
        if (head.starts_with(Preamble(candidate))) return {candidate, Preamble(candidate).size()};
    }
    return {given == Encoding::Utf8NoBOM ? Encoding::Utf8 : given, 0};
}

// Bytes already taken from a source, then the rest of it.
class ReplayedSource final : public ByteSource {
public:
    ReplayedSource(std::string_view head, ByteSource& rest) : head_(head), rest_(rest) {}
    size_t Read(char* buffer, size_t size) override {
        if (!head_.empty()) {
            const size_t n = std::min(size, head_.size());
            std::memcpy(buffer, head_.data(), n);
            head_.remove_prefix(n);
            return n;
        }
        return rest_.Read(buffer, size);
    }

private:
    std::string_view head_;
    ByteSource& rest_;
};

// A source's bytes, kept as they are handed out.
class KeepingSource final : public ByteSource {
public:
    explicit KeepingSource(ByteSource& source) : source_(source) {}
    size_t Read(char* buffer, size_t size) override {
        const size_t n = source_.Read(buffer, size);
        kept_.append(buffer, n);
        return n;
    }
    const std::string& kept() const { return kept_; }

private:
    ByteSource& source_;
    std::string kept_;
};

std::unique_ptr<LineReader> ReaderOver(ByteSource& text, const RowReading& reading,
                                       std::size_t blockSize) {
    auto reader = std::make_unique<LineReader>(std::make_unique<ReplayedSource>("", text),
                                               reading.encoding, /*detectBOM=*/true,
                                               reading.ansiCodePage, blockSize,
                                               reading.keepAnsiBytes);
    reader->SetPieceSize(blockSize);
    return reader;
}

// The delimiter the split finds in the first records, read by a line reader as the split's.
// None when that reading cannot start (a code page it cannot decode): the counter then finds it
// in the bytes.
std::optional<char> DelimiterAhead(ByteSource& text, const RowReading& reading) {
    try {
        const auto reader = ReaderOver(text, reading, kDelimiterSampleBytes);
        return DetectDelimiterAhead(*reader);
    } catch (const UnsupportedEncoding&) {
        return std::nullopt;
    }
}

// Rows as the line reader itself hands them out, for an encoding the counters cannot see into.
std::int64_t CountByReading(ByteSource& text, const RowReading& reading,
                            const std::stop_token& stop, std::size_t blockSize) {
    const auto reader = ReaderOver(text, reading, blockSize);
    if (reading.records) {
        reader->SetRecords(true, reading.delimiter ? *reading.delimiter
                                                   : DetectDelimiterAhead(*reader));
    }
    std::int64_t rows = 0;
    bool open = false;  // a row the input leaves unended still counts
    while (!reader->EndOfInput()) {
        if (stop.stop_requested()) throw StopRequested();
        reader->ReadLine();
        open = !reader->lineComplete();
        rows += !open;
    }
    return rows + open;
}

// Feeds bytes to the counter the reading asks for.
class Tally {
public:
    Tally(bool records, std::optional<char> delimiter)
        : records_(records), recordCounter_(delimiter) {}
    void add(const char* data, std::size_t size) {
        if (records_) recordCounter_.add(data, size);
        else lines_.add(data, size);
    }
    std::int64_t rows() const { return records_ ? recordCounter_.records() : lines_.lines(); }

private:
    bool records_;
    LineCounter lines_;
    RecordCounter recordCounter_;
};

}  // namespace

std::int64_t CountRows(ByteSource& text, const RowReading& reading, std::stop_token stop,
                       std::size_t blockSize) {
    if (blockSize == 0) blockSize = RowCountBlockSize;
    // The first bytes, enough for any mark, whatever the source hands out at a time.
    constexpr std::size_t kHead = 4;
    // On a cache line, as the file's offsets mostly are: the page cache's copy into a buffer that
    // stands otherwise to one can take three times as long.
    constexpr std::size_t kLine = 64;
    const auto storage = std::make_unique_for_overwrite<char[]>(blockSize + kLine);
    char* const block =
        storage.get() + (kLine - reinterpret_cast<std::uintptr_t>(storage.get()) % kLine) % kLine;
    std::string head;
    if (stop.stop_requested()) throw StopRequested();
    while (head.size() < kHead) {
        const std::size_t n = text.Read(block, blockSize);
        if (n == 0) break;
        head.append(block, n);
    }
    const Mark mark = MarkOf(head, reading.encoding);
    const bool utf16 = mark.encoding == Encoding::Utf16LE || mark.encoding == Encoding::Utf16BE;
    if (!utf16 && mark.encoding != Encoding::Ansi && mark.encoding != Encoding::Utf8) {
        ReplayedSource whole(head, text);
        return CountByReading(whole, reading, stop, blockSize);
    }
    // The reader skips the mark, and hands out one empty row for a mark alone (the head holds
    // all of a short input).
    if (mark.length != 0 && head.size() == mark.length) return 1;

    std::optional<char> delimiter = reading.delimiter;
    if (reading.records && !delimiter) {
        // Found the split's way, in its text; what that took is counted like the rest.
        KeepingSource rest(text);
        ReplayedSource whole(head, rest);
        delimiter = DelimiterAhead(whole, reading);
        head += rest.kept();
    }

    // The second byte of a double-byte character can pass for a delimiter from 0x40 on ('|'),
    // which would open quotes that the reading does not see: such records are read.
    const int codePage = reading.ansiCodePage;
    if (reading.records && mark.encoding == Encoding::Ansi && delimiter &&
        static_cast<unsigned char>(*delimiter) >= 0x40 && IsSupportedAnsiCodePage(codePage) &&
        !IsSingleByteCodePage(codePage)) {
        RowReading known = reading;
        known.delimiter = delimiter;
        ReplayedSource whole(head, text);
        return CountByReading(whole, known, stop, blockSize);
    }

    Tally tally(reading.records, delimiter);
    Utf16Narrower narrower(mark.encoding == Encoding::Utf16BE);
    std::unique_ptr<char[]> narrow;
    const auto add = [&](const char* data, std::size_t size) {
        if (!utf16) return tally.add(data, size);
        if (!narrow) narrow = std::make_unique_for_overwrite<char[]>(blockSize / 2 + 1);
        // In block-sized steps, so that the narrowed bytes fit.
        for (std::size_t at = 0; at < size; at += blockSize) {
            const std::size_t step = std::min(blockSize, size - at);
            tally.add(narrow.get(), narrower.Narrow(data + at, step, narrow.get()));
        }
    };
    add(head.data() + mark.length, head.size() - mark.length);
    head = std::string();
    while (const std::size_t got = text.Read(block, blockSize)) {
        if (stop.stop_requested()) throw StopRequested();
        add(block, got);
    }
    if (utf16) tally.add(narrow.get(), narrower.Finish(narrow.get()));
    return tally.rows();
}

}  // namespace pw::engine
