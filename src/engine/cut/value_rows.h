#pragma once
// Where the rows of a split by column value go, each under its value: packages (ValuePackages)
// or a count per value (ValueCounts, value_counts.h).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/output/held_bytes.h"

namespace pw::engine {

class ValueRows {
public:
    virtual ~ValueRows() = default;
    // The header row's text (no break), given once before the first row when it is repeated:
    // in memory, or when long in a temporary file (it is only read from then on).
    virtual void SetHeader(std::shared_ptr<HeldBytes> header) = 0;
    // A row of this value begins; its text follows in pieces, then EndRow.
    virtual void BeginRow(std::string_view value) = 0;
    virtual void WriteText(std::string_view piece) = 0;
    virtual void EndRow() = 0;
    // A whole row of this value at once (most rows come so): as BeginRow, WriteText, EndRow.
    virtual void AddRow(std::string_view value, std::string_view text) {
        BeginRow(value);
        WriteText(text);
        EndRow();
    }
    // The chosen columns' names, in order, as partition folders name them (the header's, else
    // "col<k>"), given before the first row.
    virtual void NameColumns(const std::vector<std::string>& /*titles*/) {}
    // The input has ended.
    virtual void Finish() = 0;
    // A failure stopped the run: the open row is taken back. Throws SplitError when rows are lost.
    virtual void Abandon() = 0;
};

}  // namespace pw::engine
