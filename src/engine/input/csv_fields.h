#pragma once
// CSV fields: a record's text split into its fields, and the delimiter of an input found from its
// first records.
//
// The text is what the line reader hands out with SetRecords on: the record without its own
// break, whole or in pieces (a piece ends after a break inside quotes, or where a long record is
// cut), so a field may span pieces. Fields, RFC 4180 read the lenient way spreadsheets read it:
//   - the delimiter separates fields: a record with n delimiters outside quotes has n + 1 fields,
//     so an empty record is one empty field and "a," ends with an empty one;
//   - a field that begins with a double quote is quoted: it runs to the next quote that is not
//     doubled; "" inside it is one quote; delimiters and line breaks inside it are its text (the
//     breaks as they stand in the input); what follows its closing quote up to the next delimiter
//     is kept as it stands ("ab"c is abc); a quote left open runs to the end of the record;
//   - in a field that does not begin with a quote, a quote is ordinary text (5" pipe).
// Scanning is memchr from delimiter to delimiter; a field is copied only when it spans pieces or
// holds "" (otherwise it is handed out as a view of the piece).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace pw::engine {

struct CsvField {
    std::string_view text;   // quotes taken off, "" made one quote
    std::size_t column = 0;  // 0 for the record's first field
    bool cut = false;        // longer than the parser's limit: text is its first bytes only
    std::uint64_t tailHash = 0;  // when cut: a hash of the bytes beyond those, taken as they came
    // Where it stands in the record's bytes as they came, quotes and all: from `begin` to `end`,
    // the delimiter after it or, for the record's last field (`last`), the record's end.
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
    bool last = false;
};

class CsvFieldParser {
public:
    static constexpr std::size_t kNoLimit = ~std::size_t{0};

    // maxFieldBytes: longer fields are handed out cut to that many bytes (and marked), so that
    // memory stays bounded whatever the input holds.
    explicit CsvFieldParser(char delimiter, std::size_t maxFieldBytes = kNoLimit)
        : delimiter_(delimiter), maxFieldBytes_(maxFieldBytes) {}

    char delimiter() const { return delimiter_; }

    // Feeds the next piece of the current record; last: the record ends with it. Calls
    // sink(const CsvField&) -> bool for each field that ends in this piece, in order (with last,
    // for the record's last field too); the field's text is valid during the call only. A sink
    // that returns false is given no more fields of this record: the rest is skipped.
    template <class Sink>
    void Add(std::string_view piece, bool last, Sink&& sink);

    // Forgets the record in progress (the next piece begins a new record).
    void Reset();

private:
    enum class State {
        FieldStart,  // nothing of the field read yet
        Plain,       // an unquoted field, or the part after a quoted field's closing quote
        Quoted,      // inside quotes
        QuoteSeen,   // a quote inside quotes ended the text so far: doubled, or the closing one
    };

    static const char* Find(const char* from, const char* end, char wanted) {
        if (from == end) return end;
        const void* found = std::memchr(from, wanted, static_cast<std::size_t>(end - from));
        return found != nullptr ? static_cast<const char*>(found) : end;
    }
    // [from, to) of the current piece belongs to the field.
    void Keep(const char* from, const char* to) {
        if (from == to) return;
        if (runEnd_ == from) {
            runEnd_ = to;
            return;
        }
        SaveRun();
        runBegin_ = from;
        runEnd_ = to;
    }
    // Copies the run of the piece into the field's own text (the piece is about to change).
    void SaveRun();
    // The field's text; sets cut_ when it is longer than the limit.
    std::string_view FieldText();
    // Bytes of the field beyond the limit: only their hash is kept.
    void HashTail(const char* from, const char* to);
    // The field ends at `end` of the record (its delimiter, or the record's end when last).
    template <class Sink>
    bool EndField(Sink& sink, std::uint64_t end, bool last) {
        const std::string_view text = FieldText();
        const CsvField field{text, column_, cut_, tailHash_, fieldBegin_, end, last};
        const bool more = sink(field);
        ++column_;
        fieldBegin_ = end + 1;
        runBegin_ = runEnd_ = nullptr;
        saved_.clear();
        cut_ = false;
        tailHash_ = kHashStart;
        state_ = State::FieldStart;
        return more;
    }

    char delimiter_;
    std::size_t maxFieldBytes_;
    State state_ = State::FieldStart;
    std::size_t column_ = 0;
    std::uint64_t fed_ = 0;         // bytes of the record in the pieces before this one
    std::uint64_t fieldBegin_ = 0;  // where the field being read begins in the record
    bool skipping_ = false;  // the sink wants no more of this record
    bool cut_ = false;
    static constexpr std::uint64_t kHashStart = 14695981039346656037ULL;  // FNV-1a, 64 bits
    std::uint64_t tailHash_ = kHashStart;
    // The field's text of the current piece not yet copied, and what earlier runs left.
    const char* runBegin_ = nullptr;
    const char* runEnd_ = nullptr;
    std::string saved_;
};

template <class Sink>
void CsvFieldParser::Add(std::string_view piece, bool last, Sink&& sink) {
    const char* p = piece.data();
    const char* const end = p + piece.size();
    while (!skipping_) {
        switch (state_) {
        case State::FieldStart:
            if (p == end) break;
            if (*p == '"') {
                ++p;
                state_ = State::Quoted;
                continue;
            }
            state_ = State::Plain;
            [[fallthrough]];
        case State::Plain: {
            const char* delimiter = Find(p, end, delimiter_);
            Keep(p, delimiter);
            if (delimiter == end) {
                p = end;
                break;
            }
            p = delimiter + 1;
            skipping_ = !EndField(sink, fed_ + static_cast<std::uint64_t>(delimiter - piece.data()),
                                  false);
            continue;
        }
        case State::Quoted: {
            const char* quote = Find(p, end, '"');
            Keep(p, quote);
            if (quote == end) {
                p = end;
                break;
            }
            p = quote + 1;
            state_ = State::QuoteSeen;
            continue;
        }
        case State::QuoteSeen:
            if (p == end) break;
            if (*p == '"') {
                Keep(p, p + 1);
                ++p;
                state_ = State::Quoted;
            } else {
                state_ = State::Plain;
            }
            continue;
        }
        break;
    }
    if (!last) {
        SaveRun();
        fed_ += piece.size();
        return;
    }
    if (!skipping_) EndField(sink, fed_ + piece.size(), true);
    Reset();
}

// The number of fields of one whole record.
std::size_t CountFields(std::string_view record, char delimiter);

// The delimiters DetectDelimiter chooses from, in the order that breaks ties.
inline constexpr char kDetectableDelimiters[] = {',', ';', '\t', '|'};
// How much of an input's start DetectDelimiter looks at: whole records, at most this many, that
// begin within this many bytes.
inline constexpr std::size_t kDelimiterSampleRecords = 20;
inline constexpr std::size_t kDelimiterSampleBytes = std::size_t{64} << 10;

// The delimiter of an input from its first records (empty ones do not count), given its start
// (what lies beyond kDelimiterSampleBytes is not looked at): among kDetectableDelimiters, the one
// that gives every record the same number of fields, more than one; where several do, the one
// giving more fields, then the earlier; ',' when none does. Each candidate reads the records as
// it would cut them (its quotes open only after it). wholeInput: start is all of the input, so a
// last record without a break counts; otherwise a record cut off counts only when it is the only
// one.
char DetectDelimiter(std::string_view start, bool wholeInput);

}  // namespace pw::engine
