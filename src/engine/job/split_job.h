#pragma once
// What a split is asked to do and what it tells while it runs: the job and its options, the
// observer, the summary, the failures. Every stage of the engine speaks these words; this header
// includes none of the stages.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "engine/job/compression.h"
#include "engine/job/split_error.h"
#include "text/encoding_choice.h"
#include "text/encodings.h"

namespace pw::engine {

class ConvertedWorkbooks;

// How a workbook input (.xls, .xlsx) becomes the CSV text that a run splits in its place.
struct WorkbookOptions {
    // Where that text is written (the window: temp.csv in its data folder); empty: a private
    // temporary folder. The file is deleted before the conversion and when the run ends.
    std::string csvPath;
    char delimiter = ',';  // its field delimiter: the user's list separator
    // Conversions kept from the row count, used again while the workbook is unchanged; must
    // outlive the run. None: the spreadsheet application is started for the run.
    ConvertedWorkbooks* kept = nullptr;
};

// Packages handed to a shell command instead of being created (see filter_commands.h).
struct FilterSettings {
    std::string command;  // empty: the packages are files
    int jobs = 1;         // commands running at once, 1 to kMaxJobs
    std::string shell = "/bin/sh";
    static constexpr int kMaxJobs = 64;
};

// What the packages are: CSV text, or workbooks whose cells are the input's fields.
enum class PackageFormat { Csv, Xlsx };

// The rows a worksheet holds, a repeated header included.
inline constexpr std::int64_t kSheetRows = 1048576;

// The column whose values a split by value follows.
struct ColumnChoice {
    std::string name;         // a header name: matched exactly, else ignoring case; empty: number
    std::int64_t number = 0;  // 1-based, when there is no name
    bool operator==(const ColumnChoice&) const = default;
};

struct SplitJob {
    std::string inputPath;     // the file to split
    bool standardInput = false;   // read standard input instead (inputPath names it, e.g. "-")
    // A pipe, FIFO or device is read in one pass; off, anything but a regular file is refused.
    bool streamsAllowed = false;
    std::string outputFolder;  // created with its parents when missing
    // Data rows per package. Below 1, the rows are not divided: all go into one package.
    std::int64_t rowsPerPackage = 50;
    bool firstRowHeader = false;  // the first line is a header, not data
    bool repeatHeader = false;    // write the header at the top of every package
    bool keepOriginalName = true; // "<input base name>_<n>" instead of "Output_<n>"
    std::string packageName;      // "<packageName>_<n>" when not empty, whatever the above
    InputChoice inputEncoding = InputChoice::AutoDetect;
    OutputChoice outputEncoding = OutputChoice::Utf8Bom;
    std::string extension = ".csv";  // appended to every package name exactly as given
    int ansiCodePage = 1252;         // the Windows code page that "ANSI" means
    bool records = false;  // a line break between double quotes belongs to its row
    // Largest package in bytes (mark and repeated header included); below 1, no limit.
    std::int64_t maxPackageBytes = 0;
    // K packages whose rows differ by one at most, the first ones taking the extra rows; 0: off.
    // Needs a regular file (its rows are counted first); not with the row or size limit.
    std::int64_t parts = 0;
    // One set of packages per value of this column, "<name>_<value>.csv" (numbered when a row or
    // size limit is set); rows are read as CSV records.
    std::optional<ColumnChoice> byColumn;
    // With byColumn: the columns after it, in order. One set of packages per combination of
    // their values then, "<name>_<value>_<value2>.csv", or folders within folders.
    std::vector<ColumnChoice> thenByColumns;
    // The records' field delimiter for byColumn and xlsx packages; unset: detected from the
    // first records (a workbook input's text uses workbook.delimiter).
    std::optional<char> fieldDelimiter;
    WorkbookOptions workbook;
    FilterSettings filter;
    // Packages written compressed ("<name>_<n><extension>.gz" / ".zst"); the level within
    // LevelsOf(compression), 0 for its fast default. The size limit counts uncompressed bytes.
    Compression compression = Compression::None;
    int compressionLevel = 0;
    // Xlsx: "<name>_<n>.xlsx" workbooks of one sheet; rows are CSV records (records is implied),
    // their fields cells. The extension, the output encoding and the size limit are not used,
    // and rows per package are lowered to what a sheet holds.
    PackageFormat format = PackageFormat::Csv;
    // By column value: each value's packages in a folder of its own, "<column>=<value>", as
    // Hive, Spark, Trino and DuckDB read partitions (hive_partition.h); the packages in it are
    // numbered "<name>_<n>".
    bool hiveLayout = false;
    // By column value: the column is left out of the rows (and the repeated header), as the
    // engines expect of partitioned files: its value is in the path.
    bool dropPartitionColumns = false;
    // The packages' names (package_name_template.h: "{name}_{n:03}{ext}", ...); empty: the
    // names above. Checked against the job before anything is written.
    std::string nameTemplate;
    // The names above with their numbers zero-padded to this many digits; 0: as they come.
    int numberWidth = 0;
    // Threads the run may use, 1 to kMaxJobs; 0: as many as the processors this process may run
    // on. Whatever the count, the packages, their names and what the run tells are the same.
    int jobs = 0;
    static constexpr int kMaxJobs = 256;
};

// The columns a split by value follows, in order: byColumn, then thenByColumns; none without
// byColumn.
inline std::vector<ColumnChoice> ByColumns(const SplitJob& job) {
    if (!job.byColumn) return {};
    std::vector<ColumnChoice> columns{*job.byColumn};
    columns.insert(columns.end(), job.thenByColumns.begin(), job.thenByColumns.end());
    return columns;
}

// The work of a split by column value beyond reading: the rows of values beyond the first few
// thousand are set aside while the input is read, and written to their packages once it has
// ended. In bytes of row text: of all rows taken so far, of those set aside, and of those set
// aside that have gone to their packages since.
struct SetAsideBytes {
    std::int64_t taken = 0;
    std::int64_t setAside = 0;
    std::int64_t written = 0;
};

// Something the user should know of a run that still completes: what it is, with its values.
struct RunWarning {
    enum class Kind {
        RowAboveLimit,          // a row above limit bytes was written alone to path
        ShortRow,               // line has fewer fields than column (from 1): the "(empty)" packages
        RowsPerPackageLowered,  // to count, to fit a worksheet (header: the header repeated)
        CharactersReplaced,     // count characters not in encoding (codePage), the first at line
        OddByte,                // a UTF-16 input ends with an odd byte, at line
        NotUtf8,                // not UTF-8 at line: read as code page codePage
        UnclosedQuote,          // the input ends inside a quoted field opened at line
        HeaderOnly,             // only the header row: no package
    };
    Kind kind{};
    std::int64_t line = 0;
    std::int64_t count = 0;
    std::int64_t limit = 0;
    std::int64_t column = 0;
    std::string path{};
    Encoding encoding = Encoding::Utf8;
    int codePage = 0;
    bool header = false;
    bool operator==(const RunWarning&) const = default;
};

class SplitObserver {
public:
    virtual ~SplitObserver() = default;
    // A workbook input is being converted to the text the run splits, before any package.
    virtual void readingWorkbook() {}
    // A package has opened: its path and its number (the number in its name; in a split by
    // column value, the number among that value's packages).
    virtual void packageOpened(const std::string& /*path*/, std::int64_t /*number*/) {}
    // Input bytes read so far and the input's size in bytes (-1 when unknown, e.g. a stream).
    // Called whenever another block has been read, from the thread that runs the split.
    virtual void progress(std::int64_t /*bytesRead*/, std::int64_t /*totalBytes*/) {}
    // Once rows are set aside: how far that work is, about once per MiB of row text and when it
    // is done. From the thread that runs the split.
    virtual void rowsSetAside(const SetAsideBytes& /*bytes*/) {}
    // Asked once when the run starts. A stop requested through it ends the run after the line
    // being written: the open package is closed whole, every package so far stays, and the run
    // ends with cancelled() instead of completed(). A workbook being converted is given up at
    // once, before any package.
    virtual std::stop_token stopToken() { return {}; }
    // Something the user should know of a run that still completes (also in the summary).
    virtual void warning(const RunWarning& /*warning*/) {}
    // The run's end, last of all: every package is written; or a stop ended it and the
    // packages written so far stay.
    virtual void completed() {}
    virtual void cancelled(std::int64_t /*packagesWritten*/) {}
};

struct SplitSummary {
    std::int64_t packagesWritten = 0;
    std::int64_t linesRead = 0;  // rows (records with SplitJob::records), the header included
    bool cancelled = false;  // a stop was requested and the run ended early
    std::vector<RunWarning> warnings;  // as given to SplitObserver::warning, in order
};

// Buffer sizes of a run; tests make them tiny to cut the input at every byte. 256 KiB each keeps
// the read block, the text and the package buffer in the processor's cache together.
struct SplitBuffers {
    std::size_t readBlock = std::size_t{256} << 10;
    std::size_t writeBuffer = std::size_t{256} << 10;
    // Automatic detection splits a file of at least this many bytes as UTF-8 while checking it
    // beside the run; a smaller one is checked first, which costs next to nothing.
    std::int64_t guessUtf8From = std::int64_t{4} << 20;
    // Before either, this many bytes at the end of the file are looked at: a file that is not
    // UTF-8 there is known at once to be ANSI.
    std::uint64_t utf8TailBytes = std::uint64_t{64} << 10;
    // A split or count by value holds the state of at most this many values' packages at once
    // (the rows of further ones are set aside, and taken in turn), and at most this many
    // fingerprints of values and of their names in memory (the rest in a temporary file).
    std::size_t valuesServed = std::size_t{4} << 10;
    std::size_t fingerprintsInMemory = std::size_t{224} << 10;
};

// One value of a column (or combination of the columns' values) and its rows.
struct ValueCount {
    // Each column's value in the columns' order, or for a long one the name it gives packages.
    std::vector<std::string> values;
    std::int64_t rows = 0;
};

}  // namespace pw::engine
