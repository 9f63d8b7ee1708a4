#pragma once
// The bytes that leave one field (or several) out of its record when they are taken away: the field and the
// delimiter before it, or for the first field the delimiter after it (the field alone when it is
// the record's only one). Taken from where the record's parser found the field, so that the
// record is not read a second time.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// The bytes that leave several fields out of their record: each as above, except that a field
// before which every field leaves too goes with the delimiter after it, so that "a,b,c" without
// its first two fields is "c" (and without all three, empty).
class FieldSpans {
public:
    // A new record begins.
    void Reset() {
        spans_.clear();
        leading_ = true;
    }
    // The record's next field (each in order, up to the last that leaves): it leaves, or stays.
    void Add(const CsvField& field, bool leaves);

    // The piece that begins at `at` in the record, without the spans' bytes.
    std::string_view Without(std::string_view piece, std::uint64_t at, std::string& room) const;

private:
    std::vector<FieldSpan> spans_;  // in order, apart
    bool leading_ = true;           // every field so far leaves
};

}  // namespace pw::engine
