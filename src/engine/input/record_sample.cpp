#include "engine/input/record_sample.h"

#include "engine/input/csv_fields.h"

namespace pw::engine {

char DetectDelimiterAhead(LineReader& reader) {
    const std::string_view start = reader.TextAhead(kDelimiterSampleBytes);
    // Less than asked for: the text ends there (or a failure does, met later by the reading).
    return DetectDelimiter(start, start.size() < kDelimiterSampleBytes);
}

SampledRecords::SampledRecords(LineReader& reader, std::optional<char> delimiter)
    : reader_(reader), delimiter_(delimiter ? *delimiter : DetectDelimiterAhead(reader)) {
    reader_.SetRecords(true, delimiter_);
}

}  // namespace pw::engine
