#pragma once
// The split by column value: each row is read as a CSV record, the chosen column's field is
// found, and the row goes, as it stands, to the packages (or the count) of that value. With
// several columns chosen, their values in the order chosen make one value (value_tuple.h): one
// set of packages per combination.
//
// A column is a 1-based number, or a header name (the first row must then be the header):
// matched exactly, else ignoring letter case; no column is chosen twice. A row with fewer fields
// than a column's number has the empty value there, and the run warns once per such column, with
// the line of the first such row.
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

// A column named is not in the header (what() lists the header's names), or two choices name
// one column.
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
    // columns: one at least; with several, rows are given the combinations' keys.
    ColumnValueCut(std::vector<ColumnChoice> columns, bool firstRowHeader, bool repeatHeader,
                   char delimiter, const SampledRecords& records, ValueRows& rows,
                   SplitObserver& observer);

    // A piece of a row; complete: it ends the row.
    void Add(std::string_view piece, bool complete);
    bool rowOpen() const { return rowOpen_; }
    void Finish(bool stopped = false);
    // The chosen columns are left out of every row written (and of the repeated header): their
    // values are in the package's path. Before the first row.
    void DropColumn();
    // After a failure or a stop: the open row is taken back, whole rows reach their packages.
    void Abandon();

    std::int64_t rowsRead() const { return rowsRead_; }

private:
    void Process(std::string_view piece, bool complete);
    void ReadHeader(std::string_view piece, bool complete);
    void ResolveColumns();
    std::size_t Resolved(const ColumnChoice& column) const;
    // The k-th chosen column is missing from a row.
    void WarnShortRow(std::size_t k = 0);
    // Several columns: the row's next field, kept when it is one of them; false once the last
    // of them is kept. The combination's key, once the row's fields are seen (the missing ones
    // empty).
    bool KeepTupleField(const CsvField& field);
    std::string_view TupleKey();
    // The field's value: its text, or for a cut one its first bytes and the hash of the rest
    // (longer than any field kept whole, so that it is never taken for one).
    std::string_view ValueOf(const CsvField& field);
    // Hands the row held while its value was not known yet on to the rows, in whole characters.
    void PassHeldRow();
    // Held bytes that may go to a temporary file; its failure is a SplitError.
    static void HoldIn(HeldBytes& held, std::string_view piece);

    std::vector<ColumnChoice> columns_;
    bool tuples_;  // several columns
    bool headerPending_;
    bool repeatHeader_;
    const SampledRecords& records_;
    ValueRows& rows_;
    SplitObserver& observer_;
    CsvFieldParser parser_;

    std::size_t columnIndex_ = 0;       // 0-based, once resolved: the first column's
    std::vector<std::size_t> indexes_;  // every column's, in the order chosen
    std::size_t lastIndex_ = 0;         // the largest of them
    std::vector<int> slotOf_;           // by column up to the last: its place among them, or -1
    std::vector<std::string> parts_;    // several columns: the open row's values so far
    std::vector<bool> kept_;            // which of them are there
    std::string key_;
    std::shared_ptr<HeldBytes> header_;
    std::vector<std::string> headerNames_;
    HeldBytes rowText_;          // the row so far while its value is not known yet
    std::string value_;
    std::string longValue_;      // ValueOf's, for a cut field
    bool valueFound_ = false;    // the open row's value is known and BeginRow was called
    bool rowOpen_ = false;
    std::int64_t rowsRead_ = 0;
    std::int64_t rowLine_ = 1;   // the line the open row begins at
    std::vector<bool> shortRowWarned_;  // per column chosen
    // DropColumn: the column's bytes in the open row (once its field is found; the columns'
    // with several), and where the piece begins in the row; for the header, where each of its
    // fields stands.
    bool drop_ = false;
    FieldSpan dropSpan_;
    FieldSpans dropSpans_;
    std::vector<CsvField> headerFields_;  // their places only
    std::uint64_t rowBytes_ = 0;
    std::string dropRoom_;
    // The piece without the column's bytes (as it stands without DropColumn).
    std::string_view Dropped(std::string_view piece, std::uint64_t at);
    // The row's field of the column is found.
    void FoundField(const CsvField& field) {
        if (drop_) dropSpan_ = FieldSpan::Of(field);
    }
    bool IsChosen(std::size_t column) const {
        return column < slotOf_.size() && slotOf_[column] >= 0;
    }
    void DropFromHeader();
};

}  // namespace pw::engine
