/*
 * Works out which bytes go when fields leave a record, and cuts them from the record's pieces.
 * Spans and pieces both carry offsets into the record, so it can arrive in parts. A result is a
 * view of the piece or of `room`, and lasts only while that one stays unchanged.
 */
#include "engine/cut/field_span.h"

#include <algorithm>

namespace pw::engine {

// In "a,b,c" the middle field is [2, 3) and its span [1, 3), which leaves "a,c".
FieldSpan FieldSpan::Of(const CsvField& field) {
    if (field.column == 0) return {0, field.last ? field.end : field.end + 1};
    return {field.begin - 1, field.end};
}

std::string_view FieldSpan::Without(std::string_view piece, std::uint64_t at,
                                    std::string& room) const {
    const std::uint64_t pieceEnd = at + piece.size();
    if (begin == end || end <= at || begin >= pieceEnd) return piece;
    const std::size_t from = static_cast<std::size_t>(std::max(begin, at) - at);
    const std::size_t to = static_cast<std::size_t>(std::min(end, pieceEnd) - at);
    if (from == 0) return piece.substr(to);
    if (to == piece.size()) return piece.substr(0, from);
    room.assign(piece.substr(0, from));
    room.append(piece.substr(to));
    return room;
}

// Once a field stays, later ones take the delimiter before them: "a,b,c" without its first and
// last fields has the spans [0, 2) and [3, 5) and becomes "b".
void FieldSpans::Add(const CsvField& field, bool leaves) {
    if (!leaves) {
        leading_ = false;
        return;
    }
    if (leading_) spans_.push_back({field.begin, field.last ? field.end : field.end + 1});
    else spans_.push_back({field.begin - 1, field.end});
}

std::string_view FieldSpans::Without(std::string_view piece, std::uint64_t at,
                                     std::string& room) const {
    const std::uint64_t pieceEnd = at + piece.size();
    std::size_t kept = 0;  // bytes of the piece before the next span
    bool cut = false;
    for (const FieldSpan& span : spans_) {
        if (span.begin == span.end || span.end <= at || span.begin >= pieceEnd) continue;
        const std::size_t from = static_cast<std::size_t>(std::max(span.begin, at) - at);
        const std::size_t to = static_cast<std::size_t>(std::min(span.end, pieceEnd) - at);
        // `piece` must not be a view of `room`, which is emptied before the piece is copied.
        if (!cut) room.clear();
        cut = true;
        room.append(piece.substr(kept, from - kept));
        kept = to;
    }
    if (!cut) return piece;
    room.append(piece.substr(kept));
    return room;
}

}  // namespace pw::engine
