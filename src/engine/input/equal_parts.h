#pragma once
// A split into K equal parts: the input's rows are counted first, on the descriptor the split
// then reads, and each package gets its share (the first ones one row more when the rows do not
// divide evenly).

#include <cstdint>
#include <optional>

#include "text/encodings.h"

namespace pw::engine {

class OpenedInput;

inline constexpr std::int64_t kMaxParts = 100000;

// Rows per package: the first largerPackages packages hold rowsPerPackage rows, the others one
// less. dataRows below parts leaves the last packages empty.
struct PartsPlan {
    std::int64_t rowsPerPackage = 0;
    std::int64_t largerPackages = 0;
};
PartsPlan PlanParts(std::int64_t dataRows, std::int64_t parts);

// The rows (records with records set, cut by recordDelimiter) of a regular file as the line
// reader will hand them out in this encoding (see row_counter.h), counted without moving the read
// position. Throws SplitError when the file cannot be read.
std::int64_t CountRowsAhead(OpenedInput& input, Encoding encoding, bool records,
                            std::optional<char> recordDelimiter);

}  // namespace pw::engine
