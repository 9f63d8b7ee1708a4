#pragma once
// The split by column value: each row is read as a CSV record, the chosen column's field is
// found, and the row goes, as it stands, to the packages (or the count) of that value.
//
// The column is a 1-based number, or a header name (the first row must then be the header):
// matched exactly, else ignoring letter case. A row with fewer fields than the column's number
// goes to the empty value, and the run warns once, with the line of the first such row.
// The delimiter is given, or found from the first records by SampledRecords, which also tells
// the line each row begins at.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/input/csv_fields.h"
#include "engine/output/held_bytes.h"
#include "engine/job/split_error.h"
#include "engine/job/split_job.h"
#include "engine/cut/field_span.h"
#include "engine/cut/value_rows.h"

namespace pw::engine {

class SampledRecords;

// The column named is not in the header. what() lists the header's names.
class UnknownColumnError : public SplitError {
public:
    using SplitError::SplitError;
};

// Longest part of a field kept to tell its value: of a longer one, only a hash of the rest is
// kept besides, taken as the field streams by.
inline constexpr std::size_t kMaxValueBytes = std::size_t{64} << 10;

class ColumnValueCut {
public:
    // records: what the rows are read from, asked for the line each row begins at.
    ColumnValueCut(ColumnChoice column, bool firstRowHeader, bool repeatHeader, char delimiter,
                   const SampledRecords& records, ValueRows& rows, SplitObserver& observer);

    // A piece of a row; complete: it ends the row.
    void Add(std::string_view piece, bool complete);
    bool rowOpen() const { return rowOpen_; }
    void Finish(bool stopped = false);
    // The chosen column is left out of every row written (and of the repeated header): its
    // value is in the package's path. Before the first row.
    void DropColumn();
    // After a failure or a stop: the open row is taken back, whole rows reach their packages.
    void Abandon();

    std::int64_t rowsRead() const { return rowsRead_; }

private:
    void Process(std::string_view piece, bool complete);
    void ReadHeader(std::string_view piece, bool complete);
    void ResolveColumn();
    void WarnShortRow();
    // The field's value: its text, or for a cut one its first bytes and the hash of the rest
    // (longer than any field kept whole, so that it is never taken for one).
    std::string_view ValueOf(const CsvField& field);
    // Hands the row held while its value was not known yet on to the rows, in whole characters.
    void PassHeldRow();
    // Held bytes that may go to a temporary file; its failure is a SplitError.
    static void HoldIn(HeldBytes& held, std::string_view piece);

    ColumnChoice column_;
    bool headerPending_;
    bool repeatHeader_;
    const SampledRecords& records_;
    ValueRows& rows_;
    SplitObserver& observer_;
    CsvFieldParser parser_;

    std::size_t columnIndex_ = 0;  // 0-based, once resolved
    std::shared_ptr<HeldBytes> header_;
    std::vector<std::string> headerNames_;
    HeldBytes rowText_;          // the row so far while its value is not known yet
    std::string value_;
    std::string longValue_;      // ValueOf's, for a cut field
    bool valueFound_ = false;    // the open row's value is known and BeginRow was called
    bool rowOpen_ = false;
    std::int64_t rowsRead_ = 0;
    std::int64_t rowLine_ = 1;   // the line the open row begins at
    bool shortRowWarned_ = false;
    // DropColumn: the column's bytes in the open row (once its field is found), and where the
    // piece begins in the row; for the header, where each of its fields stands.
    bool drop_ = false;
    FieldSpan dropSpan_;
    std::vector<FieldSpan> headerSpans_;
    std::uint64_t rowBytes_ = 0;
    std::string dropRoom_;
    // The piece without the column's bytes (as it stands without DropColumn).
    std::string_view Dropped(std::string_view piece, std::uint64_t at);
    // The row's field of the column is found.
    void FoundField(const CsvField& field) {
        if (drop_) dropSpan_ = FieldSpan::Of(field);
    }
    void DropFromHeader();
};

}  // namespace pw::engine
