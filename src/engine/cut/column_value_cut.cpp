#include "engine/cut/column_value_cut.h"

#include <cstring>
#include <utility>

#include "engine/input/record_sample.h"
#include "platform/file.h"
#include "text/case_fold.h"
#include "text/utf8.h"

namespace pw::engine {

ColumnValueCut::ColumnValueCut(ColumnChoice column, bool firstRowHeader, bool repeatHeader,
                               char delimiter, const SampledRecords& records, ValueRows& rows,
                               SplitObserver& observer)
    : column_(std::move(column)),
      headerPending_(firstRowHeader),
      repeatHeader_(repeatHeader && firstRowHeader),
      records_(records),
      rows_(rows),
      observer_(observer),
      parser_(delimiter, kMaxValueBytes) {
    if (!column_.name.empty() && !firstRowHeader) {
        throw SplitError("A column is chosen by its name only when the first row is the header");
    }
    if (column_.name.empty() && column_.number < 1) {
        throw SplitError("Column numbers begin at 1");
    }
    // A name is resolved once the header is read.
    if (column_.name.empty()) columnIndex_ = static_cast<std::size_t>(column_.number - 1);
    if (!headerPending_) rows_.NameColumn("col" + std::to_string(columnIndex_ + 1));
}

void ColumnValueCut::DropColumn() { drop_ = true; }

std::string_view ColumnValueCut::Dropped(std::string_view piece, std::uint64_t at) {
    return drop_ ? dropSpan_.Without(piece, at, dropRoom_) : piece;
}

void ColumnValueCut::Add(std::string_view piece, bool complete) {
    if (!rowOpen_) {
        rowLine_ = records_.pieceLine();
        rowBytes_ = 0;
        dropSpan_ = {};
    }
    rowOpen_ = !complete;
    Process(piece, complete);
    rowBytes_ += piece.size();
}

void ColumnValueCut::Process(std::string_view piece, bool complete) {
    if (headerPending_) {
        ReadHeader(piece, complete);
        return;
    }
    if (complete && !valueFound_ && rowText_.empty()) {
        // A whole row (most are): handed on with its value's text as the parser sees it.
        bool found = false;
        parser_.Add(piece, true, [&](const CsvField& field) {
            if (field.column != columnIndex_) return true;
            found = true;
            FoundField(field);
            rows_.AddRow(ValueOf(field), Dropped(piece, 0));
            return false;
        });
        if (!found) {
            WarnShortRow();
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
            if (field.column != columnIndex_) return true;
            value_.assign(ValueOf(field));
            FoundField(field);
            found = true;
            return false;
        });
        if (!found && !complete) {
            HoldIn(rowText_, piece);
            return;
        }
        if (!found) {
            WarnShortRow();
            value_.clear();
        }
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
            at += held.size();
            carry.append(piece);
            const std::size_t cut = WholeCharactersLength(carry);
            rows_.WriteText(std::string_view(carry).substr(0, cut));
            carry.erase(0, cut);
        });
    } catch (const platform::SystemError& error) {
        throw SplitError(std::string("Cannot read a temporary file. ") + error.what());
    }
    rows_.WriteText(carry);
    rowText_.Clear();
}

void ColumnValueCut::WarnShortRow() {
    if (shortRowWarned_) return;
    shortRowWarned_ = true;
    RunWarning shortRow{RunWarning::Kind::ShortRow, rowLine_};
    shortRow.column = static_cast<std::int64_t>(columnIndex_) + 1;
    observer_.warning(shortRow);
}

void ColumnValueCut::ReadHeader(std::string_view piece, bool complete) {
    if (repeatHeader_) {
        if (!header_) header_ = std::make_shared<HeldBytes>();
        HoldIn(*header_, piece);
    }
    parser_.Add(piece, complete, [&](const CsvField& field) {
        headerNames_.emplace_back(field.text);
        if (drop_) headerSpans_.push_back(FieldSpan::Of(field));
        return true;
    });
    if (!complete) return;
    headerPending_ = false;
    ++rowsRead_;
    ResolveColumn();
    if (drop_ && repeatHeader_ && header_ && columnIndex_ < headerSpans_.size()) {
        DropFromHeader();
    }
    headerSpans_ = {};
    const bool titled = columnIndex_ < headerNames_.size() && !headerNames_[columnIndex_].empty();
    rows_.NameColumn(titled ? headerNames_[columnIndex_]
                            : "col" + std::to_string(columnIndex_ + 1));
    headerNames_ = {};
    if (repeatHeader_ && header_ && !header_->empty()) rows_.SetHeader(std::move(header_));
    header_.reset();
}

void ColumnValueCut::DropFromHeader() {
    try {
        const FieldSpan& span = headerSpans_[columnIndex_];
        auto kept = std::make_shared<HeldBytes>();
        std::uint64_t at = 0;
        header_->Read([&](std::string_view piece) {
            HoldIn(*kept, span.Without(piece, at, dropRoom_));
            at += piece.size();
        });
        header_ = std::move(kept);
    } catch (const platform::SystemError& error) {
        throw SplitError(std::string("Cannot read a temporary file. ") + error.what());
    }
}

void ColumnValueCut::ResolveColumn() {
    if (column_.name.empty()) return;
    for (std::size_t i = 0; i < headerNames_.size(); ++i) {
        if (headerNames_[i] == column_.name) {
            columnIndex_ = i;
            return;
        }
    }
    for (std::size_t i = 0; i < headerNames_.size(); ++i) {
        if (EqualIgnoringCase(headerNames_[i], column_.name)) {
            columnIndex_ = i;
            return;
        }
    }
    std::string names;
    for (const std::string& name : headerNames_) {
        names += names.empty() ? "\"" : ", \"";
        names += name + "\"";
    }
    throw UnknownColumnError("The header has no column \"" + column_.name + "\"; its columns are " +
                             names);
}

void ColumnValueCut::Abandon() {
    rowOpen_ = false;
    valueFound_ = false;
    rowText_.Clear();
    parser_.Reset();
    rows_.Abandon();
}

void ColumnValueCut::Finish(bool /*stopped*/) {
    if (rowOpen_) {
        Process({}, true);
        rowOpen_ = false;
    }
    rows_.Finish();
}

}  // namespace pw::engine
