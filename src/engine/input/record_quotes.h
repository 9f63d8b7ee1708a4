#pragma once
// Where a CSV record's quoted fields stand, the way spreadsheets and Python's csv module read
// them: a double quote opens a quoted field only as the first character of a field (at the start
// of the record or right after a delimiter); anywhere else it is an ordinary character (5ft10").
// Inside a quoted field "" is one quote and any other quote closes it; what follows the closing
// quote up to the next delimiter is ordinary text, quotes included. A line break inside a quoted
// field belongs to the record; any other ends it.
//
// The line reader, the record counter and the delimiter detection all follow the record through
// this one state. Scanning is memchr from quote to quote: text without quotes costs one search.

#include <cstddef>
#include <cstring>

namespace pw::engine {

class RecordQuotes {
public:
    explicit RecordQuotes(char delimiter = ',') : delimiter_(delimiter) {}

    char delimiter() const { return delimiter_; }
    // True inside a quoted field: a line break here belongs to the record.
    bool inQuotes() const { return state_ == State::Quoted; }
    // A line break outside quotes: the next byte begins a record.
    void EndRecord() { state_ = State::FieldStart; }

    // Follows the record over [data, data + size), which holds no line break outside quotes.
    // True when a quoted field opened in these bytes.
    bool Scan(const char* data, std::size_t size) {
        const char* p = data;
        const char* const end = data + size;
        bool opened = false;
        while (p != end) {
            switch (state_) {
            case State::Quoted: {
                const char* quote = Find(p, end);
                if (quote == end) return opened;
                p = quote + 1;
                state_ = State::QuoteSeen;
                break;
            }
            case State::QuoteSeen:
                // A doubled quote goes on inside the field; anything else follows a closed one.
                if (*p == '"') {
                    ++p;
                    state_ = State::Quoted;
                } else {
                    state_ = State::Plain;
                }
                break;
            case State::FieldStart:
                if (*p == '"') {
                    ++p;
                    state_ = State::Quoted;
                    opened = true;
                    break;
                }
                state_ = State::Plain;
                [[fallthrough]];
            case State::Plain: {
                // Only a quote right after a delimiter opens a field.
                const char* quote = Find(p, end);
                if (quote == end) {
                    if (end[-1] == delimiter_) state_ = State::FieldStart;
                    return opened;
                }
                if (quote != p && quote[-1] == delimiter_) {
                    state_ = State::Quoted;
                    opened = true;
                }
                p = quote + 1;
                break;
            }
            }
        }
        return opened;
    }

    // For a scanner that follows a stretch of its own (the record counter's bit masks): the
    // state before it, and the state after it from what its last byte was.
    bool atFieldStart() const { return state_ == State::FieldStart; }
    bool afterQuote() const { return state_ == State::QuoteSeen; }
    void Settle(bool inQuotes, bool lastClosedQuotes, bool lastEndedField) {
        state_ = inQuotes           ? State::Quoted
                 : lastClosedQuotes ? State::QuoteSeen
                 : lastEndedField   ? State::FieldStart
                                    : State::Plain;
    }

    // As Scan, for bytes known to hold no quote: only the last byte can matter.
    void ScanPlain(const char* data, std::size_t size) {
        if (size == 0 || state_ == State::Quoted) return;
        state_ = data[size - 1] == delimiter_ ? State::FieldStart : State::Plain;
    }

private:
    enum class State : unsigned char {
        FieldStart,  // nothing of the field read yet
        Plain,       // an unquoted field, or the part after a quoted field's closing quote
        Quoted,      // inside quotes
        QuoteSeen,   // a quote inside quotes: doubled, or the closing one
    };

    static const char* Find(const char* from, const char* end) {
        const void* found = std::memchr(from, '"', static_cast<std::size_t>(end - from));
        return found != nullptr ? static_cast<const char*>(found) : end;
    }

    char delimiter_;
    State state_ = State::FieldStart;
};

}  // namespace pw::engine
