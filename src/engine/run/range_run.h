#pragma once
// The rows of a regular, uncompressed file written by ranges: the ends of its rows are known
// (RowEnds), so each package is a byte range of the file that a worker reads (pread) and writes
// through a package sequence of its own, side by side with the others. Names are decided on the
// calling thread in package order, and what the observer hears comes in that order too, so that
// the packages, their names and the run's messages are those of a run that reads the rows one
// after the other.
//
// A failure or a stop leaves what such a run would leave at the same row: every package before
// the failing or stopped one whole, that one cut back to whole rows, none after it (packages
// written beyond it are removed).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "engine/cut/package_sequence.h"
#include "engine/job/split_job.h"
#include "engine/output/package_output.h"
#include "text/encodings.h"

namespace pw::engine {

class OpenedInput;
class RowEnds;

// How the file's rows are read: as the run's line reader reads them.
struct RangeReading {
    OpenedInput& input;
    const RowEnds& ends;
    Encoding encoding = Encoding::Utf8;  // after the byte-order mark decided
    int ansiCodePage = 1252;
    bool keepAnsiBytes = false;
    std::optional<char> recordDelimiter;  // records: the fields' delimiter
    std::size_t readBlock = std::size_t{256} << 10;
    // The packages' form, one for each package (workbooks); none: the rules' (text).
    std::function<std::unique_ptr<RowPackages>()> forms = {};
};

// What the run's reading ended with, for the warnings at its end.
struct RangeEnd {
    bool cancelled = false;
    std::int64_t packagesWritten = 0;
    std::int64_t rowsRead = 0;  // the header included
    std::uint64_t replacedCharacters = 0;  // written as "?" by the packages
    std::int64_t firstReplacedLine = 0;
    std::uint64_t undecodable = 0;  // characters the input's decoding made U+FFFD
    std::int64_t endLine = 1;       // the line after the last one read
    std::int64_t unclosedQuoteLine = 0;
};

// Packages of rules.rowsPerPackage rows (or equal parts: rules.largerPackages), or bounded by
// rules.maxBytes (rows copied as they are, lines only), with the header as rules say, on `jobs`
// threads; outputs are opened in package order on this thread. Throws
// what a run reading the rows in order would throw at the same row.
RangeEnd WriteByRanges(const RangeReading& reading, const PackageRules& rules,
                       PackageOutputs& outputs, int jobs, SplitObserver& observer,
                       const std::stop_token& stop);

}  // namespace pw::engine
