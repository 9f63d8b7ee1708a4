#pragma once
// Bytes held for many packages side by side (value_packages.h) until they are written out in
// large batches. Each holder's bytes are a chain of fixed-size chunks from one pool, so that
// holding more never moves what is held; the pool's memory is taken from the system once, in
// large pages (the rows go to many buffers in turn, a few here and a few there), and a chunk
// given back is used again at once. When the pool has no chunk left, chunks come from the heap
// until the holders write their bytes out (overflowing() tells them to).

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/large_memory.h"

namespace pw::engine {

class ChunkPool {
public:
    static constexpr std::size_t kChunkBytes = std::size_t{8} << 10;

    // bytes: the pool's size, in whole chunks; its memory is taken when the first one is.
    explicit ChunkPool(std::size_t bytes) : chunks_(bytes / kChunkBytes) {}
    ~ChunkPool();
    ChunkPool(const ChunkPool&) = delete;
    ChunkPool& operator=(const ChunkPool&) = delete;

    char* Take();
    void Give(char* chunk) noexcept;
    // True while chunks from the heap are out: the holders should write their bytes out.
    bool overflowing() const { return heapChunks_ != 0; }
    // The pool's chunks, and how many of them are free.
    std::size_t chunks() const { return chunks_; }
    std::size_t available() const { return chunks_ - handedOut_ + free_.size(); }
    // Gives the pool's memory back to the system when every chunk is back (else does nothing).
    void Release();

private:
    bool Pooled(const char* chunk) const {
        return chunk >= memory_.data() && chunk < memory_.data() + memory_.size();
    }

    std::size_t chunks_;
    platform::LargeMemory memory_;
    std::vector<char*> free_;
    std::size_t handedOut_ = 0;  // chunks of the memory handed out so far, at least once
    std::size_t heapChunks_ = 0;
};

class ChunkedBytes {
public:
    explicit ChunkedBytes(ChunkPool& pool) : pool_(&pool) {}
    ~ChunkedBytes() { Clear(); }
    ChunkedBytes(ChunkedBytes&& other) noexcept
        : pool_(other.pool_),
          chunks_(std::move(other.chunks_)),
          size_(std::exchange(other.size_, 0)),
          tail_(std::exchange(other.tail_, nullptr)),
          room_(std::exchange(other.room_, 0)) {
        other.chunks_.clear();
    }
    ChunkedBytes& operator=(ChunkedBytes&& other) noexcept {
        if (this != &other) {
            Clear();
            pool_ = other.pool_;
            chunks_.swap(other.chunks_);
            size_ = std::exchange(other.size_, 0);
            tail_ = std::exchange(other.tail_, nullptr);
            room_ = std::exchange(other.room_, 0);
        }
        return *this;
    }
    ChunkedBytes(const ChunkedBytes&) = delete;
    ChunkedBytes& operator=(const ChunkedBytes&) = delete;

    std::size_t size() const { return size_; }
    // Chunks it holds.
    std::size_t chunks() const { return chunks_.size(); }
    bool empty() const { return size_ == 0; }

    void Append(std::string_view bytes) {
        if (bytes.size() <= room_) {
            // The common case: it fits in the last chunk.
            std::char_traits<char>::copy(tail_, bytes.data(), bytes.size());
            tail_ += bytes.size();
            room_ -= bytes.size();
            size_ += bytes.size();
            return;
        }
        AppendSlow(bytes);
    }
    // Keeps the first size bytes (at most size()).
    void Truncate(std::size_t size);
    // Gives every chunk back.
    void Clear() { Truncate(0); }
    // The bytes from `from` on, appended to out.
    void CopyFrom(std::size_t from, std::string& out) const;
    // Calls sink(data, size) for the bytes in order, a chunk at a time.
    template <class Sink>
    void ForEachPiece(Sink&& sink) const {
        std::size_t left = size_;
        for (const char* chunk : chunks_) {
            const std::size_t size = left < ChunkPool::kChunkBytes ? left : ChunkPool::kChunkBytes;
            sink(chunk, size);
            left -= size;
        }
    }

private:
    void AppendSlow(std::string_view bytes);
    void SetTail();

    ChunkPool* pool_;
    std::vector<char*> chunks_;
    std::size_t size_ = 0;
    char* tail_ = nullptr;  // where the next byte goes in the last chunk
    std::size_t room_ = 0;  // bytes left after it in that chunk
};

}  // namespace pw::engine
