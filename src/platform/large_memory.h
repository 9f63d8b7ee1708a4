#pragma once
// A large block of memory that is written all over, a little here and a little there (many
// buffers side by side): asked for in the system's large pages where it has them, so that
// reaching any part of it does not cost a walk through the page tables each time. Its pages
// are taken from the system as they are first touched, and given back when it goes.

#include <cstddef>

namespace pw::platform {

class LargeMemory {
public:
    LargeMemory() = default;
    // At least bytes of memory. Throws std::bad_alloc when the system has none to give.
    explicit LargeMemory(std::size_t bytes);
    ~LargeMemory();
    LargeMemory(LargeMemory&& other) noexcept;
    LargeMemory& operator=(LargeMemory&& other) noexcept;
    LargeMemory(const LargeMemory&) = delete;
    LargeMemory& operator=(const LargeMemory&) = delete;

    char* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    void Free() noexcept;

    char* mapping_ = nullptr;
    std::size_t mappingSize_ = 0;
    char* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace pw::platform
