/*
 * Keeps many growing byte strings as chains of equal chunks from a shared pool. The pool hands out
 * returned chunks first, then unused ones from its one block, then heap chunks. Appending fills
 * the last chunk through tail_ and room_, which SetTail works out again after each slow append or
 * cut.
 */
#include "engine/cut/chunked_bytes.h"

#include <algorithm>
#include <cassert>

namespace pw::engine {

ChunkPool::~ChunkPool() = default;

char* ChunkPool::Take() {
    if (!free_.empty()) {
        char* chunk = free_.back();
        free_.pop_back();
        return chunk;
    }
    if (handedOut_ < chunks_) {
        if (memory_.data() == nullptr) memory_ = platform::LargeMemory(chunks_ * kChunkBytes);
        // handedOut_ marks the first chunk never used; it goes back to zero only in Release.
        return memory_.data() + kChunkBytes * handedOut_++;
    }
    ++heapChunks_;
    return new char[kChunkBytes];
}

void ChunkPool::Give(char* chunk) noexcept {
    if (Pooled(chunk)) {
        free_.push_back(chunk);
        return;
    }
    --heapChunks_;
    delete[] chunk;
}

void ChunkPool::Release() {
    // free_ holds pool chunks only, so equal counts mean that none is in use.
    if (free_.size() != handedOut_) return;  // some are still held
    memory_ = platform::LargeMemory();
    free_ = {};
    handedOut_ = 0;
}

void ChunkedBytes::AppendSlow(std::string_view bytes) {
    // There are always just enough chunks for the bytes: a new one when the last is full.
    while (!bytes.empty()) {
        const std::size_t at = size_ % ChunkPool::kChunkBytes;
        if (at == 0) chunks_.push_back(pool_->Take());
        const std::size_t take = std::min(bytes.size(), ChunkPool::kChunkBytes - at);
        std::copy_n(bytes.data(), take, chunks_.back() + at);
        size_ += take;
        bytes.remove_prefix(take);
    }
    SetTail();
}

void ChunkedBytes::Truncate(std::size_t size) {
    assert(size <= size_);
    // Rounded up: 8192 bytes keep one chunk, 8193 keep two, and 0 keeps none.
    const std::size_t keep = (size + ChunkPool::kChunkBytes - 1) / ChunkPool::kChunkBytes;
    while (chunks_.size() > keep) {
        pool_->Give(chunks_.back());
        chunks_.pop_back();
    }
    size_ = size;
    SetTail();
}

void ChunkedBytes::SetTail() {
    const std::size_t at = size_ % ChunkPool::kChunkBytes;
    // A full last chunk leaves no room, which sends the next bytes to AppendSlow for a new one.
    tail_ = at == 0 ? nullptr : chunks_.back() + at;
    room_ = at == 0 ? 0 : ChunkPool::kChunkBytes - at;
}

void ChunkedBytes::CopyFrom(std::size_t from, std::string& out) const {
    while (from < size_) {
        // Byte 10000 is byte 1808 of the second chunk.
        const std::size_t at = from % ChunkPool::kChunkBytes;
        const std::size_t take = std::min(size_ - from, ChunkPool::kChunkBytes - at);
        out.append(chunks_[from / ChunkPool::kChunkBytes] + at, take);
        from += take;
    }
}

}  // namespace pw::engine
