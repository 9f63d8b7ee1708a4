#include "platform/large_memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>
#include <utility>

namespace pw::platform {

namespace {

// Transparent huge pages on x86-64 and most others: the block is aligned to them.
constexpr std::size_t kLargePage = std::size_t{2} << 20;

}  // namespace

LargeMemory::LargeMemory(std::size_t bytes) {
    if (bytes == 0) return;
    size_ = (bytes + kLargePage - 1) / kLargePage * kLargePage;
    mappingSize_ = size_ + kLargePage;  // room to align
    void* mapping = ::mmap(nullptr, mappingSize_, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mapping == MAP_FAILED) throw std::bad_alloc();
    mapping_ = static_cast<char*>(mapping);
    const auto address = reinterpret_cast<std::uintptr_t>(mapping_);
    data_ = mapping_ + (kLargePage - address % kLargePage) % kLargePage;
    // Only a wish: without large pages the memory works the same, in small ones.
    ::madvise(data_, size_, MADV_HUGEPAGE);
}

LargeMemory::~LargeMemory() { Free(); }

LargeMemory::LargeMemory(LargeMemory&& other) noexcept
    : mapping_(std::exchange(other.mapping_, nullptr)),
      mappingSize_(std::exchange(other.mappingSize_, 0)),
      data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)) {}

LargeMemory& LargeMemory::operator=(LargeMemory&& other) noexcept {
    if (this != &other) {
        Free();
        mapping_ = std::exchange(other.mapping_, nullptr);
        mappingSize_ = std::exchange(other.mappingSize_, 0);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

void LargeMemory::Free() noexcept {
    if (mapping_ != nullptr) ::munmap(mapping_, mappingSize_);
    mapping_ = data_ = nullptr;
    mappingSize_ = size_ = 0;
}

}  // namespace pw::platform
