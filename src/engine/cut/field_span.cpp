#include "engine/cut/field_span.h"

#include <algorithm>

namespace pw::engine {

void FieldSpan::Reset() {
    state_ = State::FieldStart;
    field_ = 0;
    offset_ = 0;
    fieldBegin_ = 0;
    known_ = false;
    begin_ = end_ = 0;
}

void FieldSpan::FieldEnded(std::uint64_t delimiterAt) {
    if (field_ == column_ && !known_) {
        known_ = true;
        if (column_ == 0) {
            begin_ = 0;
            end_ = delimiterAt + 1;  // the delimiter after it (or the record's end, End)
        } else {
            begin_ = fieldBegin_ - 1;  // the delimiter before it
            end_ = delimiterAt;
        }
    }
    ++field_;
    fieldBegin_ = delimiterAt + 1;
    state_ = State::FieldStart;
}

void FieldSpan::Feed(std::string_view piece) {
    for (std::size_t i = 0; i < piece.size() && !known_; ++i) {
        const char c = piece[i];
        const std::uint64_t at = offset_ + i;
        switch (state_) {
        case State::FieldStart:
            if (c == '"') {
                state_ = State::Quoted;
            } else if (c == delimiter_) {
                FieldEnded(at);
            } else {
                state_ = State::Plain;
            }
            break;
        case State::Plain:
            if (c == delimiter_) FieldEnded(at);
            break;
        case State::Quoted:
            if (c == '"') state_ = State::QuoteSeen;
            break;
        case State::QuoteSeen:
            // "" is a quote inside; anything else closes the quotes, and the rest is plain.
            if (c == '"') state_ = State::Quoted;
            else if (c == delimiter_) FieldEnded(at);
            else state_ = State::Plain;
            break;
        }
    }
    offset_ += piece.size();
}

void FieldSpan::End() {
    if (known_ || field_ != column_) return;
    known_ = true;
    if (column_ == 0) {
        begin_ = 0;
        end_ = offset_;
    } else {
        begin_ = fieldBegin_ - 1;
        end_ = offset_;
    }
}

std::string_view FieldSpan::Without(std::string_view piece, std::uint64_t at,
                                    std::string& room) const {
    const std::uint64_t pieceEnd = at + piece.size();
    if (!known_ || begin_ == end_ || end_ <= at || begin_ >= pieceEnd) return piece;
    const std::size_t from = static_cast<std::size_t>(std::max(begin_, at) - at);
    const std::size_t to = static_cast<std::size_t>(std::min(end_, pieceEnd) - at);
    if (from == 0) return piece.substr(to);
    if (to == piece.size()) return piece.substr(0, from);
    room.assign(piece.substr(0, from));
    room.append(piece.substr(to));
    return room;
}

}  // namespace pw::engine
