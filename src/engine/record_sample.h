#pragma once
// A line reader in records mode whose first records are read ahead, to find the input's
// delimiter before anything is written, and then handed out again as if read for the first time.
// Memory: the sample (DetectDelimiter's limits) plus at most one piece.

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "engine/line_reader.h"

namespace pw::engine {

class SampledRecords {
public:
    // Reads the sample now when detect is set (otherwise the reader is passed through). A failure
    // while reading it is kept and thrown where the reading meets it, after the pieces before it.
    SampledRecords(LineReader& reader, bool detect);

    // The delimiter DetectDelimiter finds in the sample (',' without one).
    char delimiter() const { return delimiter_; }

    // As LineReader's.
    bool EndOfInput() {
        return next_ == pieces_.size() && failure_ == nullptr && reader_.EndOfInput();
    }
    std::string_view ReadLine() {
        if (next_ == pieces_.size() && failure_ == nullptr) {
            if (next_ != 0) DropKept();
            return ReadFromReader();
        }
        return ReadKept();
    }
    bool lineComplete() const { return complete_; }
    // The input's line (from 1) the last piece handed out began on, and that its record began on.
    std::int64_t pieceLine() const { return pieceLine_; }
    std::int64_t recordLine() const { return recordLine_; }
    std::int64_t bytesRead() const { return reader_.bytesRead(); }

private:
    struct Piece {
        std::string text;
        bool complete;
        std::int64_t line;
    };
    std::string_view ReadFromReader() {
        pieceLine_ = reader_.lineNumber();
        if (complete_) recordLine_ = pieceLine_;
        const std::string_view piece = reader_.ReadLine();
        complete_ = reader_.lineComplete();
        return piece;
    }
    std::string_view ReadKept();
    void DropKept();

    LineReader& reader_;
    std::vector<Piece> pieces_;
    std::size_t next_ = 0;
    std::exception_ptr failure_;  // met while reading the sample, thrown after its pieces
    char delimiter_ = ',';
    bool complete_ = true;
    std::int64_t pieceLine_ = 1;
    std::int64_t recordLine_ = 1;
};

}  // namespace pw::engine
