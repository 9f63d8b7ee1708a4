#include "engine/cut/field_span.h"

#include <algorithm>

namespace pw::engine {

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

}  // namespace pw::engine
