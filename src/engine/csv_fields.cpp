/*
 * Turns the runs of text that the parser marks into field values, and guesses an input's
 * delimiter. Add, in the header, marks a field's text as a run within the current piece; the code
 * here makes a view or a copy of it. DetectDelimiter runs a parser over each record for each
 * candidate.
 */
#include "engine/csv_fields.h"

#include <algorithm>

namespace pw::engine {

void CsvFieldParser::SaveRun() {
    if (runBegin_ != nullptr) {
        const auto length = static_cast<std::size_t>(runEnd_ - runBegin_);
        // With a limit of 10 and 8 bytes saved, a run of 5 adds 2 bytes and marks the field cut.
        const std::size_t room = maxFieldBytes_ - std::min(saved_.size(), maxFieldBytes_);
        if (length > room) cut_ = true;
        saved_.append(runBegin_, std::min(length, room));
    }
    // The next piece may begin where this one ended: a run never continues across pieces.
    runBegin_ = runEnd_ = nullptr;
}

std::string_view CsvFieldParser::FieldText() {
    if (saved_.empty() && !cut_) {
        const auto length = static_cast<std::size_t>(runEnd_ - runBegin_);
        if (length <= maxFieldBytes_) return {runBegin_, length};
        cut_ = true;
        return {runBegin_, maxFieldBytes_};
    }
    SaveRun();
    return saved_;
}

void CsvFieldParser::Reset() {
    state_ = State::FieldStart;
    column_ = 0;
    skipping_ = false;
    cut_ = false;
    runBegin_ = runEnd_ = nullptr;
    saved_.clear();
}

std::size_t CountFields(std::string_view record, char delimiter) {
    // A limit of 0 copies no text; fields still end at the same delimiters.
    CsvFieldParser parser(delimiter, 0);
    std::size_t count = 0;
    parser.Add(record, true, [&](const CsvField&) {
        ++count;
        return true;
    });
    return count;
}

char DetectDelimiter(std::span<const std::string> records) {
    char best = ',';
    std::size_t bestFields = 1;
    for (const char candidate : kDetectableDelimiters) {
        std::size_t fields = 0;  // the same count for every record so far; 0 before the first
        bool same = true;
        for (const std::string& record : records) {
            if (record.empty()) continue;
            const std::size_t count = CountFields(record, candidate);
            if (fields != 0 && count != fields) {
                same = false;
                break;
            }
            fields = count;
        }
        // For "a;b,c" and "d;e", ',' gives 2 and 1 fields, so ';' with 2 and 2 wins.
        if (same && fields > bestFields) {
            best = candidate;
            bestFields = fields;
        }
    }
    return best;
}

}  // namespace pw::engine
