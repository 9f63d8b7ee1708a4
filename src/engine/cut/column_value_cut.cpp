/*
 * Finds the value of each row and passes the row on to rows_ under it. Add notes where a row
 * begins and Process does the work: the header comes first, to turn column names into indexes, and
 * then the rows. A row that arrives whole goes out in one AddRow; one in pieces waits in rowText_
 * until its value is known, then goes out by BeginRow, WriteText and EndRow. Dropped takes the
 * chosen columns out of the text on each of these ways, by the spans noted while parsing.
 */
#include "engine/cut/column_value_cut.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/input/record_sample.h"
#include "engine/output/value_tuple.h"
#include "platform/file.h"
#include "text/case_fold.h"
#include "text/utf8.h"

namespace pw::engine {

// The sizes of parts_ and kept_ rest on members declared before them, so the order of the
// declarations in the class matters.
ColumnValueCut::ColumnValueCut(std::vector<ColumnChoice> columns, bool firstRowHeader,
                               bool repeatHeader, char delimiter, const SampledRecords& records,
                               ValueRows& rows, SplitObserver& observer)
    : columns_(std::move(columns)),
      tuples_(columns_.size() > 1),
      headerPending_(firstRowHeader),
      repeatHeader_(repeatHeader && firstRowHeader),
      records_(records),
      rows_(rows),
      observer_(observer),
      parser_(delimiter, kMaxValueBytes),
      indexes_(columns_.size()),
      parts_(tuples_ ? columns_.size() : 0),
      kept_(parts_.size()),
      shortRowWarned_(columns_.size()) {
    if (columns_.empty()) throw SplitError("No column is chosen");
    for (const ColumnChoice& column : columns_) {
        if (!column.name.empty() && !firstRowHeader) {
            throw SplitError("A column is chosen by its name only when the first row is the header");
        }
        if (column.name.empty() && column.number < 1) {
            throw SplitError("Column numbers begin at 1");
        }
    }
    // Names are resolved once the header is read.
    if (!headerPending_) ResolveColumns();
}

void ColumnValueCut::DropColumn() { drop_ = true; }

// at is where the piece begins in its row, as the spans count from there. dropRoom_ is shared by
// all calls, so the result must be used before the next one.
std::string_view ColumnValueCut::Dropped(std::string_view piece, std::uint64_t at) {
    if (!drop_) return piece;
    return tuples_ ? dropSpans_.Without(piece, at, dropRoom_)
                   : dropSpan_.Without(piece, at, dropRoom_);
}

void ColumnValueCut::Add(std::string_view piece, bool complete) {
    if (!rowOpen_) {
        // Asked at the first piece only: a warning names the line the row begins at, not that of a
        // later piece.
        rowLine_ = records_.pieceLine();
        rowBytes_ = 0;
        dropSpan_ = {};
        if (tuples_) dropSpans_.Reset();
    }
    rowOpen_ = !complete;
    Process(piece, complete);
    // Added after Process, which takes rowBytes_ as the offset of the current piece.
    rowBytes_ += piece.size();
}

bool ColumnValueCut::KeepTupleField(const CsvField& field) {
    // slotOf_ ends at lastIndex_, so a later field must not be looked up in it.
    if (field.column > lastIndex_) return false;
    const int k = slotOf_[field.column];
    // The spans are told of the fields that stay as well as of those that go.
    if (drop_) dropSpans_.Add(field, k >= 0);
    if (k >= 0) {
        parts_[static_cast<std::size_t>(k)].assign(ValueOf(field));
        kept_[static_cast<std::size_t>(k)] = true;
    }
    return field.column < lastIndex_;
}

// Joins the values in the order chosen, whatever their order in the row. The result is a view of
// key_, good until the next call.
std::string_view ColumnValueCut::TupleKey() {
    key_.clear();
    for (std::size_t k = 0; k < parts_.size(); ++k) {
        if (!kept_[k]) {
            WarnShortRow(k);
            // The part still holds the text of an earlier row.
            parts_[k].clear();
        }
        AppendTupleValue(key_, parts_[k]);
        kept_[k] = false;
    }
    return key_;
}

void ColumnValueCut::Process(std::string_view piece, bool complete) {
    if (headerPending_) {
        ReadHeader(piece, complete);
        return;
    }
    if (complete && !valueFound_ && rowText_.empty()) {
        // A whole row (most are): handed on with its value's text as the parser sees it.
        if (tuples_) {
            parser_.Add(piece, true, [&](const CsvField& field) { return KeepTupleField(field); });
            rows_.AddRow(TupleKey(), Dropped(piece, 0));
            ++rowsRead_;
            return;
        }
        bool found = false;
        parser_.Add(piece, true, [&](const CsvField& field) {
            if (field.column != columnIndex_) return true;
            found = true;
            // Must come before Dropped, which cuts by the span set here; Add has emptied the last
            // row's.
            FoundField(field);
            rows_.AddRow(ValueOf(field), Dropped(piece, 0));
            return false;
        });
        if (!found) {
            WarnShortRow();
            // The row has no such column, so there is nothing to drop from it.
            rows_.AddRow({}, piece);
        }
        ++rowsRead_;
        return;
    }
    if (valueFound_) {
        rows_.WriteText(Dropped(piece, rowBytes_));
        if (complete) parser_.Reset();  // it was given no more of this row
    } else {
        bool found = false;
        parser_.Add(piece, complete, [&](const CsvField& field) {
            if (tuples_) {
                found = !KeepTupleField(field);
                return !found;
            }
            if (field.column != columnIndex_) return true;
            // Copied, because BeginRow is called only after the parser has returned.
            value_.assign(ValueOf(field));
            FoundField(field);
            found = true;
            return false;
        });
        if (!found && !complete) {
            // The row cannot be written before its value is known. Once the row is complete, a
            // missing value counts as empty instead.
            HoldIn(rowText_, piece);
            return;
        }
        if (tuples_) {
            value_.assign(TupleKey());
        } else if (!found) {
            WarnShortRow();
            value_.clear();
        }
        // The order keeps the row's bytes as they were: begin the row, pass on the pieces held,
        // then write the current one.
        rows_.BeginRow(value_);
        valueFound_ = true;
        PassHeldRow();
        // The rest of the row is written without looking into it.
        rows_.WriteText(Dropped(piece, rowBytes_));
    }
    if (complete) {
        rows_.EndRow();
        valueFound_ = false;
        ++rowsRead_;
    }
}

// Long fields with the same first bytes are told apart by the hash alone. For a cut field the
// result is a view of longValue_, which the next cut field overwrites.
std::string_view ColumnValueCut::ValueOf(const CsvField& field) {
    if (!field.cut) return field.text;
    longValue_.assign(field.text);
    char hash[sizeof field.tailHash];
    std::memcpy(hash, &field.tailHash, sizeof hash);
    longValue_.append(hash, sizeof hash);
    return longValue_;
}

void ColumnValueCut::HoldIn(HeldBytes& held, std::string_view piece) {
    try {
        held.Append(piece);
    } catch (const platform::SystemError& error) {
        throw SplitError(std::string("Cannot write a temporary file. ") + error.what());
    }
}

void ColumnValueCut::PassHeldRow() {
    if (rowText_.empty()) return;
    // A piece read back may end inside a character: its last one waits for the next piece.
    std::string carry;
    std::uint64_t at = 0;
    try {
        rowText_.Read([&](std::string_view held) {
            const std::string_view piece = Dropped(held, at);
            // Advances by the length before the cut, since the spans are offsets in the row as it
            // was read.
            at += held.size();
            carry.append(piece);
            // If a piece ends after the first byte of a two-byte character, that byte stays in
            // carry until the second one arrives.
            const std::size_t cut = WholeCharactersLength(carry);
            rows_.WriteText(std::string_view(carry).substr(0, cut));
            carry.erase(0, cut);
        });
    } catch (const platform::SystemError& error) {
        throw SplitError(std::string("Cannot read a temporary file. ") + error.what());
    }
    // An unfinished character at the row's end is written too, so that no byte is lost.
    rows_.WriteText(carry);
    rowText_.Clear();
}

void ColumnValueCut::WarnShortRow(std::size_t k) {
    if (shortRowWarned_[k]) return;
    shortRowWarned_[k] = true;
    RunWarning shortRow{RunWarning::Kind::ShortRow, rowLine_};
    // indexes_ counts from 0 and the warning from 1: index 4 is reported as column 5.
    shortRow.column = static_cast<std::int64_t>(indexes_[k]) + 1;
    observer_.warning(shortRow);
}

// The header may come in several pieces. Its text is kept only when it is to be repeated, but its
// names are always collected.
void ColumnValueCut::ReadHeader(std::string_view piece, bool complete) {
    if (repeatHeader_) {
        if (!header_) header_ = std::make_shared<HeldBytes>();
        HoldIn(*header_, piece);
    }
    parser_.Add(piece, complete, [&](const CsvField& field) {
        headerNames_.emplace_back(field.text);
        if (drop_) {
            CsvField place = field;
            // The text is a view that need not outlast this call; only the field's place is needed
            // later.
            place.text = {};
            headerFields_.push_back(place);
        }
        return true;
    });
    if (!complete) return;
    headerPending_ = false;
    ++rowsRead_;
    // Comes before DropFromHeader, which needs the resolved indexes, and before the names are
    // thrown away.
    ResolveColumns();
    if (drop_ && repeatHeader_ && header_) DropFromHeader();
    headerFields_ = {};
    headerNames_ = {};
    if (repeatHeader_ && header_ && !header_->empty()) rows_.SetHeader(std::move(header_));
    header_.reset();
}

// Takes the same columns out of the header as Dropped takes out of the rows. The places were noted
// while parsing, so the text is copied piece by piece without being parsed again.
void ColumnValueCut::DropFromHeader() {
    FieldSpan span;
    FieldSpans spans;
    for (const CsvField& field : headerFields_) {
        if (tuples_ && field.column <= lastIndex_) spans.Add(field, IsChosen(field.column));
        if (!tuples_ && field.column == columnIndex_) span = FieldSpan::Of(field);
    }
    try {
        auto kept = std::make_shared<HeldBytes>();
        std::uint64_t at = 0;
        header_->Read([&](std::string_view piece) {
            HoldIn(*kept, tuples_ ? spans.Without(piece, at, dropRoom_)
                                  : span.Without(piece, at, dropRoom_));
            at += piece.size();
        });
        header_ = std::move(kept);
    } catch (const platform::SystemError& error) {
        throw SplitError(std::string("Cannot read a temporary file. ") + error.what());
    }
}

// An exact match anywhere wins over one that ignores case: with the header id,ID the choice ID
// gives index 1, and Id gives 0. Of equal names the first is taken. A number is not checked
// against the header's width; rows too short for it get the empty value.
std::size_t ColumnValueCut::Resolved(const ColumnChoice& column) const {
    if (column.name.empty()) return static_cast<std::size_t>(column.number - 1);
    for (std::size_t i = 0; i < headerNames_.size(); ++i) {
        if (headerNames_[i] == column.name) return i;
    }
    for (std::size_t i = 0; i < headerNames_.size(); ++i) {
        if (EqualIgnoringCase(headerNames_[i], column.name)) return i;
    }
    std::string names;
    for (const std::string& name : headerNames_) {
        names += names.empty() ? "\"" : ", \"";
        names += name + "\"";
    }
    throw UnknownColumnError("The header has no column \"" + column.name + "\"; its columns are " +
                             names);
}

void ColumnValueCut::ResolveColumns() {
    std::vector<std::string> titles;
    for (std::size_t k = 0; k < columns_.size(); ++k) {
        const std::size_t index = Resolved(columns_[k]);
        for (std::size_t j = 0; j < k; ++j) {
            // Indexes are compared, not choices, so a column chosen once by number and once by
            // name is caught too.
            if (indexes_[j] != index) continue;
            // Its values would be in the names twice (and Hive's folders name a column once).
            const ColumnChoice& again = columns_[k];
            throw UnknownColumnError(again.name.empty()
                                         ? "Column " + std::to_string(again.number) +
                                               " is chosen twice"
                                         : "The column \"" + again.name + "\" is chosen twice");
        }
        indexes_[k] = index;
        // A column without a name in the header gets a made-up title: index 2 becomes col3.
        const bool titled = index < headerNames_.size() && !headerNames_[index].empty();
        titles.push_back(titled ? headerNames_[index] : "col" + std::to_string(index + 1));
    }
    columnIndex_ = indexes_.front();
    lastIndex_ = *std::max_element(indexes_.begin(), indexes_.end());
    // For columns 5 and 2, in that order, indexes_ is 4, 1 and slotOf_ is -1, 1, -1, -1, 0.
    slotOf_.assign(lastIndex_ + 1, -1);
    for (std::size_t k = 0; k < indexes_.size(); ++k) slotOf_[indexes_[k]] = static_cast<int>(k);
    rows_.NameColumns(titles);
}

void ColumnValueCut::Abandon() {
    rowOpen_ = false;
    valueFound_ = false;
    // Otherwise a later row that lacks a field would take the abandoned row's value for it.
    kept_.assign(kept_.size(), false);
    rowText_.Clear();
    parser_.Reset();
    rows_.Abandon();
}

void ColumnValueCut::Finish(bool /*stopped*/) {
    if (rowOpen_) {
        // The last row had no end of its own: an empty final piece lets the parser finish its last
        // field. A header left open is completed in the same way.
        Process({}, true);
        rowOpen_ = false;
    }
    rows_.Finish();
}

}  // namespace pw::engine
