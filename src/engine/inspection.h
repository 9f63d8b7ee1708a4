#pragma once
// What the window shows about an input file before any split: its size, its number of lines and
// the estimate of how many packages a split will make.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "engine/record_quotes.h"
#include "engine/scan_width.h"
#include "engine/split_error.h"

namespace pw::engine {

// Files strictly larger than this (101 MiB) are not counted when taken as input.
inline constexpr std::int64_t LargeFileLimit = 105906176;

// Read size of the row count: large enough that system calls cost little, small enough that
// each block is still in the processor's cache when it is scanned.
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

// The number of lines of the file (see LineCounter), read in blocks of blockSize bytes without
// ever holding more than one block. Throws SplitError with the user's text when the file cannot be
// opened ("Cannot open file \"<full path>\". <system message>") or read.
// With records, CSV records are counted (see RecordCounter). A gzip or zstd file is counted
// decompressed. A stop requested through stop ends the count with StopRequested.
std::int64_t CountInputRows(const std::string& path, std::size_t blockSize = RowCountBlockSize,
                            bool records = false, std::stop_token stop = {});

// True when the regular file's first bytes are gzip or zstd (compression.h): counting it
// decompresses all of it. False when it cannot be read.
bool IsCompressedFile(const std::string& path);

// The size of the file in bytes (links followed), or -1 when it is missing, unreadable or not a
// regular file.
std::int64_t GetFileSizeBytes(const std::string& path);

// Whether a file of this size is too large to be counted at selection time.
constexpr bool IsAboveLargeFileLimit(std::int64_t size) { return size > LargeFileLimit; }

// The estimate beside the rows box: "1 file", "7 files"; empty (the label hidden) when either
// number is 0. Both are taken as unsigned and the division rounds up; a header line is not
// subtracted, so the estimate can be one more than the packages a split writes.
std::string PackageEstimate(std::int64_t rowCount, std::int64_t rowsPerPackage);

// The last part of a path: "/data/in.csv" -> "in.csv".
std::string FileNameOf(std::string_view path);

// The status bar text: "Input File: in.csv (1.5 MB)" and, when the rows were counted,
// "Input File: in.csv (1.5 MB) (12,345 rows)".
std::string InputFileStatusText(std::string_view fileName, std::string_view sizeText,
                                std::optional<std::string_view> countText = std::nullopt);

class ConvertedWorkbooks;

// What taking an input file finds out about it.
struct InputInspection {
    std::int64_t size = -1;            // GetFileSizeBytes
    std::optional<std::int64_t> rows;  // the line count, when it was counted
    bool tooLargeToCount = false;      // counting was asked for but the size is above the limit
    // A workbook with no spreadsheet application to read it: counted as 0 rows.
    bool spreadsheetMissing = false;
};

// The size, and the line count when countLines is set and the file is not above LargeFileLimit.
// Anything there that is not a plain file (a pipe, a device, a folder) is not counted. Throws
// SplitError when the count cannot open or read the file (a missing one included).
// With records, the count is of CSV records. A workbook (.xls, .xlsx) counts the rows of its first
// worksheet instead (excel_conversion.h), through kept when given; it throws WorkbookError when the
// workbook cannot be read. A stop requested through stop meanwhile (a workbook, a count) ends it
// with StopRequested.
InputInspection InspectInputFile(const std::string& path, bool countLines, bool records = false,
                                 ConvertedWorkbooks* kept = nullptr, std::stop_token stop = {});

// The command line's count: any input to its end whatever its size (standard input when
// standardInput is set; a pipe or FIFO read once), lines or, with records, records. The size of
// a stream is the bytes read. Throws SplitError "Cannot open file ..." / "Cannot read file ...".
// A workbook counts the rows of its first worksheet (WorkbookError when it cannot be read). A stop
// requested through stop ends the count with StopRequested.
// With records and a delimiter, the records are cut by it (found from the first bytes without).
InputInspection CountWholeInput(const std::string& path, bool standardInput, bool records,
                                std::stop_token stop = {},
                                std::optional<char> delimiter = std::nullopt);

// The status bar text for an inspected file, sizes and counts in the given separators.
std::string InspectionStatusText(std::string_view path, const InputInspection& inspection,
                                 std::string_view decimalSeparator,
                                 std::string_view thousandsSeparator);

}  // namespace pw::engine
