#pragma once
// What the window shows about an input file before any split: its size, its number of lines and
// the estimate of how many packages a split will make.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "text/encoding_choice.h"
#include "engine/input/row_counter.h"
#include "engine/job/split_error.h"

namespace pw::engine {

// Files strictly larger than this (101 MiB) are not counted when taken as input.
inline constexpr std::int64_t LargeFileLimit = 105906176;

// How an input is counted: as a split with this input-encoding choice reads it (a byte-order
// mark deciding), its rows as lines or, with records, as CSV records cut by the delimiter (when
// none is given, by the one the split finds: see RowReading in row_counter.h).
struct CountRules {
    InputChoice inputEncoding = InputChoice::AutoDetect;
    bool records = false;
    std::optional<char> delimiter = std::nullopt;
    int ansiCodePage = 1252;
    bool keepAnsiBytes = false;  // the split keeps the code page's bytes (ANSI packages)
};

struct SplitJob;
// The count of what a split of this job reads.
CountRules CountRulesOf(const SplitJob& job);

// The rows of the file as a split reads them (see CountRules), read in blocks of blockSize bytes
// without ever holding more than a few. A gzip or zstd file is counted decompressed. Throws
// SplitError with the user's text when the file cannot be opened ("Cannot open file \"<full
// path>\". <system message>") or read, StopRequested when a stop is requested through stop.
std::int64_t CountInputRows(const std::string& path, const CountRules& rules = {},
                            std::stop_token stop = {}, std::size_t blockSize = RowCountBlockSize);

// True when the regular file's first bytes are gzip or zstd (compression.h): counting it
// decompresses all of it. False when it cannot be read.
bool IsCompressedFile(const std::string& path);

// The size of the file in bytes (links followed), or -1 when it is missing, unreadable or not a
// regular file.
std::int64_t GetFileSizeBytes(const std::string& path);

// Whether a file of this size is too large to be counted at selection time.
constexpr bool IsAboveLargeFileLimit(std::int64_t size) { return size > LargeFileLimit; }

// What a split makes of the rows it reads, as far as the number of its packages goes.
struct EstimateRules {
    std::int64_t rowsPerPackage = 50;  // below 1: the rows are not divided
    bool firstRowHeader = false;       // the first row is the header, not data
    bool repeatHeader = false;
    std::int64_t parts = 0;            // equal parts: that many packages, whatever the data rows
    bool workbooks = false;            // a sheet's rows bound the rows per package
};

// The packages a split writes for this many rows (the header among them when there is one):
// none without a data row, equal parts included.
std::int64_t EstimatedPackages(std::int64_t rows, const EstimateRules& rules);

// How many values have each number of rows (rows -> values): all that the estimate of a split
// by column value needs, and small whatever the number of values (no more entries than the
// square root of twice the rows).
using ValueRowCounts = std::map<std::int64_t, std::int64_t>;

// The packages a split by column value writes for values of these rows (the header not among
// them): one per value, or under a row limit (rowsPerPackage from 1) each value's rows in
// packages of that many.
std::int64_t EstimatedValuePackages(const ValueRowCounts& valueRows, std::int64_t rowsPerPackage);

// The estimate beside the rows box: "1 file", "7 files"; empty (the label hidden) for none.
std::string PackagesText(std::int64_t packages);
// The same for the packages a split of these rows writes.
std::string PackageEstimate(std::int64_t rows, const EstimateRules& rules);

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
// The rows are counted by rules. A workbook (.xls, .xlsx) counts the rows of its first
// worksheet instead (excel_conversion.h), through kept when given; it throws WorkbookError when the
// workbook cannot be read. A stop requested through stop meanwhile (a workbook, a count) ends it
// with StopRequested.
InputInspection InspectInputFile(const std::string& path, bool countLines,
                                 const CountRules& rules = {},
                                 ConvertedWorkbooks* kept = nullptr, std::stop_token stop = {});

// The command line's count: any input to its end whatever its size (standard input when
// standardInput is set; a pipe or FIFO read once), its rows counted by rules. The size of
// a stream is the bytes read. Throws SplitError "Cannot open file ..." / "Cannot read file ...".
// A workbook counts the rows of its first worksheet (WorkbookError when it cannot be read). A stop
// requested through stop ends the count with StopRequested.
InputInspection CountWholeInput(const std::string& path, bool standardInput,
                                const CountRules& rules,
                                std::stop_token stop = {});

// The status bar text for an inspected file, sizes and counts in the given separators.
std::string InspectionStatusText(std::string_view path, const InputInspection& inspection,
                                 std::string_view decimalSeparator,
                                 std::string_view thousandsSeparator);

}  // namespace pw::engine
