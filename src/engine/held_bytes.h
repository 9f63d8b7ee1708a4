#pragma once
// Bytes kept aside to be written again later (a header row that opens every package): in memory
// while they are few, beyond that in an unnamed file of a private temporary folder, so that memory
// stays bounded however long they grow, and nothing is left behind.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file.h"

namespace pw::engine {

class HeldBytes {
public:
    static constexpr std::size_t kInMemory = std::size_t{1} << 20;

    explicit HeldBytes(std::size_t inMemory = kInMemory) : inMemory_(inMemory) {}

    // Throws platform::SystemError when the temporary file cannot be made or written.
    void Append(std::string_view bytes);
    std::uint64_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // Hands every byte to sink in order, in pieces. Throws platform::SystemError.
    void Read(const std::function<void(std::string_view)>& sink);

private:
    std::size_t inMemory_;
    std::uint64_t size_ = 0;
    std::string memory_;
    std::optional<platform::WriteFile> file_;
};

}  // namespace pw::engine
