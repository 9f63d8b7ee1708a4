#pragma once
// For the line reader's fuzz targets: an input handed out in small pieces, and the bytes of the
// break a line ended with, to rebuild the input from the lines.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "engine/input/line_reader.h"

namespace pw::fuzz {

// Hands out the input in pieces of at most `chunk` bytes, never one byte past its end.
class PieceSource final : public engine::ByteSource {
public:
    PieceSource(const uint8_t* data, size_t size, size_t chunk)
        : data_(data), size_(size), chunk_(chunk) {}
    size_t Read(char* buffer, size_t size) override {
        size_t n = std::min({size, chunk_, size_ - at_});
        std::memcpy(buffer, data_ + at_, n);
        at_ += n;
        return n;
    }
    size_t consumed() const { return at_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t chunk_;
    size_t at_ = 0;
};

inline std::string_view BreakBytes(engine::LineReader::Break kind) {
    switch (kind) {
    case engine::LineReader::Break::LF: return "\n";
    case engine::LineReader::Break::CR: return "\r";
    case engine::LineReader::Break::CRLF: return "\r\n";
    case engine::LineReader::Break::None: break;
    }
    return {};
}

}  // namespace pw::fuzz
