#pragma once
// Where one field of a CSV record stands in the record's bytes, found as the record streams by
// in pieces: the bytes that leave the field out of the record when they are taken away (the
// field and the delimiter before it, or for the first field the delimiter after it). Quotes as
// record_quotes.h reads them: a quote opens a quoted field only as a field's first character.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pw::engine {

class FieldSpan {
public:
    FieldSpan(char delimiter, std::size_t column) : delimiter_(delimiter), column_(column) {}

    // A new record begins.
    void Reset();
    // The record's next bytes.
    void Feed(std::string_view piece);
    // The record has ended: a first field that ends the record is known now.
    void End();

    // The span is known: [begin, end) of the record's bytes (empty when the record has fewer
    // fields).
    bool known() const { return known_; }
    std::uint64_t begin() const { return begin_; }
    std::uint64_t end() const { return end_; }

    // The piece that begins at `at` in the record, without the span's bytes.
    std::string_view Without(std::string_view piece, std::uint64_t at, std::string& room) const;

private:
    enum class State { FieldStart, Plain, Quoted, QuoteSeen };
    void FieldEnded(std::uint64_t delimiterAt);

    char delimiter_;
    std::size_t column_;
    State state_ = State::FieldStart;
    std::size_t field_ = 0;
    std::uint64_t offset_ = 0;      // bytes of the record fed so far
    std::uint64_t fieldBegin_ = 0;  // where the current field begins
    bool known_ = false;
    std::uint64_t begin_ = 0;
    std::uint64_t end_ = 0;
};

}  // namespace pw::engine
