#pragma once
// Bytes waiting for a pipe, in order: kept in pieces and taken from the front as the pipe takes
// them, so that nothing is moved while they wait. Emptied pieces go back to a store shared by
// the backlogs of a run, so that a long run does not map fresh memory for every package.

#include <algorithm>
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace pw::engine {

class ByteBacklog {
public:
    using Spares = std::vector<std::string>;
    explicit ByteBacklog(Spares& spares) : spares_(&spares) {}
    ~ByteBacklog() { Clear(); }
    ByteBacklog(const ByteBacklog&) = delete;
    ByteBacklog& operator=(const ByteBacklog&) = delete;

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    void Append(const char* data, std::size_t size) {
        if (size == 0) return;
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
        size_ += size;
    }
    // The first bytes that wait (the rest of the first piece).
    std::string_view Front() const {
        return pieces_.empty() ? std::string_view()
                               : std::string_view(pieces_.front()).substr(frontAt_);
    }
    // Takes count bytes of Front() away.
    void Drop(std::size_t count) {
        frontAt_ += count;
        size_ -= count;
        if (frontAt_ < pieces_.front().size()) return;
        std::string piece = std::move(pieces_.front());
        pieces_.pop_front();
        frontAt_ = 0;
        if (spares_->size() < kSpares) {
            piece.clear();
            spares_->push_back(std::move(piece));
        }
    }
    // Drops every byte; the pieces go back to the store.
    void Clear() {
        while (!pieces_.empty()) Drop(Front().size());
    }

private:
    static constexpr std::size_t kPieceSize = std::size_t{256} << 10;
    static constexpr std::size_t kSpares = 8;

    Spares* spares_;
    std::deque<std::string> pieces_;
    std::size_t frontAt_ = 0;
    std::size_t size_ = 0;
};

}  // namespace pw::engine
