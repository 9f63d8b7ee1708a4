#pragma once
// Runs a LineReader over bytes held in memory, handed out at most `chunk` bytes per read, and
// collects its lines.

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/input/line_reader.h"

namespace pw::test {

class MemorySource final : public engine::ByteSource {
public:
    MemorySource(std::string bytes, size_t chunk) : bytes_(std::move(bytes)), chunk_(chunk) {}
    size_t Read(char* buffer, size_t size) override {
        size_t n = std::min({size, chunk_, bytes_.size() - at_});
        std::memcpy(buffer, bytes_.data() + at_, n);
        at_ += n;
        return n;
    }

private:
    std::string bytes_;
    size_t chunk_;
    size_t at_ = 0;
};

inline std::vector<std::string> ReadLines(const std::string& bytes, engine::Encoding encoding,
                                          bool detectBOM, size_t blockSize,
                                          int codePage = 1252, size_t chunk = SIZE_MAX) {
    engine::LineReader reader(std::make_unique<MemorySource>(bytes, chunk), encoding, detectBOM,
                              codePage, blockSize);
    std::vector<std::string> lines;
    while (!reader.EndOfInput()) lines.emplace_back(reader.ReadLine());
    return lines;
}

// Block sizes that cut inputs at every place that matters, and the default.
inline const std::vector<size_t> kBlockSizes = {1, 2, 3, 4, 7, 4096,
                                                engine::LineReader::kDefaultBlockSize};

}  // namespace pw::test
