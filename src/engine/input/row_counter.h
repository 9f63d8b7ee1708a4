#pragma once
// The one row counter: how many rows (or CSV records) a split's line reader hands out for a text,
// told without decoding it. Every count goes through it: the window's count and estimate, the
// command line's count, and the equal parts, which are planned from it.
//
// 8-bit text (ANSI, UTF-8) is counted on its bytes: a line break is the same byte in every
// supported code page, and no byte of a multi-byte character is one. UTF-16 text is narrowed unit
// by unit to bytes that keep CR, LF and the double quote (every other unit becomes a byte that is
// none of them) and counted the same way. Anything else is read by the line reader itself.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>

#include "text/encodings.h"
#include "engine/input/record_quotes.h"
#include "engine/input/scan_width.h"

namespace pw::engine {

class ByteSource;

// Read size of a count: large enough that system calls cost little, small enough that each block
// is still in the processor's cache when it is scanned.
inline constexpr std::size_t RowCountBlockSize = std::size_t{256} << 10;

// Counts lines the way the line reader sees them when reading ANSI without byte-order-mark
// detection: LF, CR LF and a lone CR each end a line, a CR LF split between two pieces is one
// break, the last line needs no break, nothing follows a final break, and a byte-order mark is
// just bytes of the first line. Feed the bytes in any pieces; only the bytes count, never a line.
class LineCounter {
public:
    explicit LineCounter(ScanWidth scan = ScanWidth::Widest) : scan_(scan) {}
    void add(const char* data, std::size_t size);
    std::int64_t lines() const;

private:
    ScanWidth scan_;
    std::int64_t breaks_ = 0;   // breaks settled so far
    bool pendingCr_ = false;    // the last byte was a CR whose partner is not seen yet
    bool openLine_ = false;     // bytes follow the last break
};

// Counts CSV records the way the line reader hands them out in records mode: as LineCounter, but
// a break inside a quoted field (record_quotes.h) belongs to the record. An input that ends
// inside quotes ends its last record there. Without a delimiter, the first bytes (up to
// kDelimiterSampleBytes) are held until DetectDelimiter finds it in them.
class RecordCounter {
public:
    explicit RecordCounter(ScanWidth scan = ScanWidth::Widest,
                           std::optional<char> delimiter = std::nullopt)
        : scan_(scan) {
        if (delimiter) quotes_.emplace(*delimiter);
    }
    explicit RecordCounter(std::optional<char> delimiter)
        : RecordCounter(ScanWidth::Widest, delimiter) {}
    void add(const char* data, std::size_t size);
    std::int64_t records() const;

private:
    void Settle(bool wholeInput);
    void Count(const char* data, std::size_t size);

    ScanWidth scan_;
    std::optional<RecordQuotes> quotes_;  // unset while the delimiter is not known
    std::string sample_;
    std::int64_t breaks_ = 0;
    bool pendingCr_ = false;
    bool openRecord_ = false;
};

// UTF-16 code units as bytes for the counters above: CR, LF and '"' stay themselves, every other
// unit becomes a byte that is none of them, a last byte without its partner too (the reader
// makes it U+FFFD). Feed the bytes in any pieces.
class Utf16Narrower {
public:
    explicit Utf16Narrower(bool bigEndian) : bigEndian_(bigEndian) {}
    // Writes one byte per whole unit of data (with a byte held from the last piece) to out,
    // which has room for size / 2 + 1 bytes; returns how many.
    std::size_t Narrow(const char* data, std::size_t size, char* out);
    // The byte for a last byte left without its partner (none: 0 bytes).
    std::size_t Finish(char* out);

private:
    bool bigEndian_;
    bool held_ = false;
    unsigned char heldByte_ = 0;
};

// What a row is, as the split reads the text: the encoding before its byte-order-mark detection
// (a UTF-8 or UTF-16 mark then decides), and whether a line break inside a quoted field belongs to
// its row, fields ending at the delimiter. Without a delimiter, records are cut by the one the
// split finds in the text's first records, read as it reads them: in the code page, and as the
// code page's own bytes when keepAnsiBytes is set (the split keeps them for ANSI packages).
struct RowReading {
    Encoding encoding = Encoding::Utf8;
    bool records = false;
    std::optional<char> delimiter = std::nullopt;
    int ansiCodePage = 1252;
    bool keepAnsiBytes = false;
};

// The rows of the text (decompressed already) as a split that reads it this way hands them out,
// read to its end in blocks of blockSize bytes without holding more than a few blocks. Throws
// what the source throws, and StopRequested when a stop is requested through stop.
std::int64_t CountRows(ByteSource& text, const RowReading& reading,
                       std::stop_token stop = {}, std::size_t blockSize = RowCountBlockSize);

}  // namespace pw::engine
