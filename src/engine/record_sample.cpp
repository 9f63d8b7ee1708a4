/*
 * Reads pieces ahead, joining them into records for DetectDelimiter while keeping each one for
 * replay. ReadLine hands these out through ReadKept, then meets any stored failure, and finally
 * drops them and continues from the reader.
 */
#include "engine/record_sample.h"

#include "engine/csv_fields.h"

namespace pw::engine {

SampledRecords::SampledRecords(LineReader& reader, bool detect) : reader_(reader) {
    if (!detect) return;
    std::vector<std::string> records;
    std::string record;
    std::size_t bytes = 0;
    try {
        while (records.size() < kDelimiterSampleRecords && bytes < kDelimiterSampleBytes &&
               !reader_.EndOfInput()) {
            const std::int64_t line = reader_.lineNumber();
            const std::string_view piece = reader_.ReadLine();
            pieces_.push_back({std::string(piece), reader_.lineComplete(), line});
            bytes += piece.size();
            record.append(piece);
            if (reader_.lineComplete()) {
                records.push_back(std::move(record));
                // A moved-from string has an unspecified value, so it is emptied before the next
                // record.
                record.clear();
            }
        }
    } catch (...) {
        failure_ = std::current_exception();
    }
    // A record cut by the end of the input or of the sample counts when it is all there is.
    if (!record.empty() && (records.empty() || (failure_ == nullptr && reader_.EndOfInput()))) {
        records.push_back(std::move(record));
    }
    delimiter_ = DetectDelimiter(records);
}

std::string_view SampledRecords::ReadKept() {
    if (next_ == pieces_.size()) {
        std::exception_ptr failure = failure_;
        // Cleared before throwing, so the failure surfaces once and later calls go to the reader.
        failure_ = nullptr;
        std::rethrow_exception(failure);
    }
    const Piece& piece = pieces_[next_++];
    if (complete_) recordLine_ = piece.line;
    complete_ = piece.complete;
    pieceLine_ = piece.line;
    return piece.text;
}

// Views from ReadKept point into pieces_, so they end here.
void SampledRecords::DropKept() {
    pieces_.clear();
    pieces_.shrink_to_fit();
    next_ = 0;
}

}  // namespace pw::engine
