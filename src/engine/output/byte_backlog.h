#pragma once
// Bytes waiting for a pipe, in order: kept in pieces and taken from the front as the pipe takes
// them, so that nothing is moved while they wait. Emptied pieces go back to a store shared by
// the backlogs of a run, so that a long run does not map fresh memory for every package. Beyond
// a number of bytes in memory, the later ones wait in an unnamed temporary file (HeldBytes) and
// come back into memory a piece at a time as the front empties: memory stays bounded however
// far the writer is ahead of the pipe.

#include <algorithm>
#include <cstddef>
#include <deque>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "engine/output/held_bytes.h"

namespace pw::engine {

class ByteBacklog {
public:
    using Spares = std::vector<std::string>;
    static constexpr std::size_t kUnlimited = std::numeric_limits<std::size_t>::max();

    // inMemory: most bytes held in memory before the rest goes to a temporary file.
    explicit ByteBacklog(Spares& spares, std::size_t inMemory = kUnlimited)
        : spares_(&spares), inMemory_(inMemory) {}
    ~ByteBacklog() { Clear(); }
    ByteBacklog(const ByteBacklog&) = delete;
    ByteBacklog& operator=(const ByteBacklog&) = delete;

    std::size_t size() const { return memorySize_ + static_cast<std::size_t>(spilled_.size()); }
    bool empty() const { return size() == 0; }
    // The bytes held in memory (the rest is in the temporary file).
    std::size_t inMemory() const { return memorySize_; }

    // Throws platform::SystemError when the temporary file cannot be made or written.
    void Append(const char* data, std::size_t size) {
        if (size == 0) return;
        // Once bytes wait in the file, the later ones follow them there, so that order holds.
        if (!spilled_.empty() || memorySize_ + size > inMemory_) {
            spilled_.Append(std::string_view(data, size));
            return;
        }
        AppendInMemory(data, size);
    }
    // The first bytes that wait (the rest of the first piece); a piece of the file's comes
    // into memory when none is there. Throws platform::SystemError when the file cannot be read.
    std::string_view Front() {
        if (pieces_.empty() && !spilled_.empty()) Refill();
        return pieces_.empty() ? std::string_view()
                               : std::string_view(pieces_.front()).substr(frontAt_);
    }
    // Takes count bytes of Front() away.
    void Drop(std::size_t count) {
        frontAt_ += count;
        memorySize_ -= count;
        if (frontAt_ < pieces_.front().size()) return;
        std::string piece = std::move(pieces_.front());
        pieces_.pop_front();
        frontAt_ = 0;
        if (spares_->size() < kSpares) {
            piece.clear();
            spares_->push_back(std::move(piece));
        }
    }
    // Drops every byte; the pieces go back to the store, the temporary file goes.
    void Clear() {
        while (!pieces_.empty()) Drop(pieces_.front().size() - frontAt_);
        spilled_.Clear();
    }

private:
    static constexpr std::size_t kPieceSize = std::size_t{256} << 10;
    static constexpr std::size_t kSpares = 8;

    void AppendInMemory(const char* data, std::size_t size) {
        if (pieces_.empty() || pieces_.back().capacity() - pieces_.back().size() < size) {
            std::string piece;
            if (!spares_->empty()) {
                piece = std::move(spares_->back());
                spares_->pop_back();
            }
            piece.reserve(std::max(size, kPieceSize));
            pieces_.push_back(std::move(piece));
        }
        pieces_.back().append(data, size);
        memorySize_ += size;
    }
    void Refill() {
        const auto count =
            static_cast<std::size_t>(std::min<std::uint64_t>(spilled_.size(), kPieceSize));
        spilled_.ReadRange(0, count, [&](std::string_view bytes) {
            AppendInMemory(bytes.data(), bytes.size());
        });
        spilled_.DropFront(count);
    }

    Spares* spares_;
    std::size_t inMemory_;
    std::deque<std::string> pieces_;
    std::size_t frontAt_ = 0;
    std::size_t memorySize_ = 0;
    HeldBytes spilled_{0};  // the bytes after those in memory
};

}  // namespace pw::engine
