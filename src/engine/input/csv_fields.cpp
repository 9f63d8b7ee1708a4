/*
 * Assembles field text for the CSV parser and guesses an input's delimiter. A field stays a view
 * of the current piece while it is one run; otherwise its runs are joined in saved_, up to the
 * limit, and the excess goes into a hash. DetectDelimiter cuts sample records anew for each
 * candidate and compares their field counts.
 */
#include "engine/input/csv_fields.h"

#include <algorithm>
#include <vector>

#include "engine/input/record_quotes.h"

namespace pw::engine {

void CsvFieldParser::SaveRun() {
    if (runBegin_ != nullptr) {
        const auto length = static_cast<std::size_t>(runEnd_ - runBegin_);
        // With a limit of 4, 3 bytes saved and a run of 5, room is 1: one byte is appended and
        // four are hashed.
        const std::size_t room = maxFieldBytes_ - std::min(saved_.size(), maxFieldBytes_);
        if (length > room) {
            cut_ = true;
            HashTail(runBegin_ + room, runEnd_);
        }
        saved_.append(runBegin_, std::min(length, room));
    }
    // The next piece may begin where this one ended: a run never continues across pieces.
    runBegin_ = runEnd_ = nullptr;
}

std::string_view CsvFieldParser::FieldText() {
    // cut_ is tested too because with a limit of 0 saved_ stays empty even after bytes were
    // hashed.
    if (saved_.empty() && !cut_) {
        const auto length = static_cast<std::size_t>(runEnd_ - runBegin_);
        if (length <= maxFieldBytes_) return {runBegin_, length};
        cut_ = true;
        HashTail(runBegin_ + maxFieldBytes_, runEnd_);
        return {runBegin_, maxFieldBytes_};
    }
    SaveRun();
    return saved_;
}

void CsvFieldParser::HashTail(const char* from, const char* to) {
    // Resumes from the stored hash, so the result does not depend on how the tail was split into
    // runs.
    std::uint64_t hash = tailHash_;
    for (; from != to; ++from) {
        hash ^= static_cast<unsigned char>(*from);
        hash *= 1099511628211ULL;
    }
    tailHash_ = hash;
}

void CsvFieldParser::Reset() {
    state_ = State::FieldStart;
    column_ = 0;
    fed_ = 0;
    fieldBegin_ = 0;
    skipping_ = false;
    cut_ = false;
    tailHash_ = kHashStart;
    runBegin_ = runEnd_ = nullptr;
    saved_.clear();
}

std::size_t CountFields(std::string_view record, char delimiter) {
    // A limit of 0 keeps no field text, as only the number of sink calls matters.
    CsvFieldParser parser(delimiter, 0);
    std::size_t count = 0;
    parser.Add(record, true, [&](const CsvField&) {
        ++count;
        return true;
    });
    return count;
}

namespace {

// The first records of start as the delimiter cuts them (see DetectDelimiter).
std::vector<std::string_view> SampleRecords(std::string_view start, char delimiter,
                                            bool wholeInput) {
    std::vector<std::string_view> records;
    RecordQuotes quotes(delimiter);
    std::size_t begin = 0;  // of the record
    std::size_t at = 0;     // the quotes are followed up to here
    while (records.size() < kDelimiterSampleRecords && begin < start.size()) {
        const std::size_t end = start.find_first_of("\r\n", at);
        if (end == std::string_view::npos) {
            // A partial record could show too few fields and wrongly rule out a delimiter, so it
            // is dropped if a complete one exists.
            if (wholeInput || records.empty()) records.push_back(start.substr(begin));
            break;
        }
        quotes.Scan(start.data() + at, end - at);
        at = end + 1;
        // The break lies inside quotes: begin stays put and the record grows past it.
        if (quotes.inQuotes()) continue;
        records.push_back(start.substr(begin, end - begin));
        quotes.EndRecord();
        if (start.compare(end, 2, "\r\n") == 0) ++at;
        begin = at;
    }
    return records;
}

}  // namespace

char DetectDelimiter(std::string_view start, bool wholeInput) {
    if (start.size() > kDelimiterSampleBytes) {
        start = start.substr(0, kDelimiterSampleBytes);
        wholeInput = false;
    }
    char best = ',';
    // Starting at 1 means a candidate that never splits a record cannot win.
    std::size_t bestFields = 1;
    for (const char candidate : kDetectableDelimiters) {
        std::size_t fields = 0;  // the same count for every record so far; 0 before the first
        bool same = true;
        for (const std::string_view record : SampleRecords(start, candidate, wholeInput)) {
            if (record.empty()) continue;
            const std::size_t count = CountFields(record, candidate);
            // For "a;b,c" then "1;2", the comma gives 2 and 1 fields and is dropped; the semicolon
            // gives 2 and 2.
            if (fields != 0 && count != fields) {
                same = false;
                break;
            }
            fields = count;
        }
        // The strict comparison leaves a tie with the earlier candidate.
        if (same && fields > bestFields) {
            best = candidate;
            bestFields = fields;
        }
    }
    return best;
}

}  // namespace pw::engine
