#pragma once
// The records of a line reader, with the delimiter that cuts them: given, or found from the
// input's first records, read ahead before anything is handed out (LineReader::TextAhead). The
// reader is put in records mode with it, and its pieces are handed out with the lines they began
// on. Memory: the reader's text ahead (DetectDelimiter's limit).

#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/input/line_reader.h"

namespace pw::engine {

// The delimiter DetectDelimiter finds in the reader's first records, read ahead.
char DetectDelimiterAhead(LineReader& reader);

class SampledRecords {
public:
    // Puts the reader in records mode with the delimiter, found first when not given.
    SampledRecords(LineReader& reader, std::optional<char> delimiter);

    char delimiter() const { return delimiter_; }

    // As LineReader's.
    bool EndOfInput() { return reader_.EndOfInput(); }
    std::string_view ReadLine() {
        pieceLine_ = reader_.lineNumber();
        if (complete_) recordLine_ = pieceLine_;
        const std::string_view piece = reader_.ReadLine();
        complete_ = reader_.lineComplete();
        return piece;
    }
    bool lineComplete() const { return complete_; }
    // The input's line (from 1) the last piece handed out began on, and that its record began on.
    std::int64_t pieceLine() const { return pieceLine_; }
    std::int64_t recordLine() const { return recordLine_; }
    std::int64_t bytesRead() const { return reader_.bytesRead(); }
    std::int64_t bytesTaken() const { return reader_.bytesTaken(); }

private:
    LineReader& reader_;
    char delimiter_;
    bool complete_ = true;
    std::int64_t pieceLine_ = 1;
    std::int64_t recordLine_ = 1;
};

}  // namespace pw::engine
