#pragma once
// The bytes that leave one field out of its record when they are taken away: the field and the
// delimiter before it, or for the first field the delimiter after it (the field alone when it is
// the record's only one). Taken from where the record's parser found the field, so that the
// record is not read a second time.

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/input/csv_fields.h"

namespace pw::engine {

struct FieldSpan {
    // [begin, end) of the record's bytes; empty: nothing to leave out (the record has fewer
    // fields).
    std::uint64_t begin = 0;
    std::uint64_t end = 0;

    static FieldSpan Of(const CsvField& field);

    // The piece that begins at `at` in the record, without the span's bytes.
    std::string_view Without(std::string_view piece, std::uint64_t at, std::string& room) const;
};

}  // namespace pw::engine
