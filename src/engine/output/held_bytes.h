#pragma once
// Bytes kept aside to be written later (a header row that opens every package, a row not yet
// handed to a command): in memory while they are few, beyond that in an unnamed file of a private
// temporary folder, so that memory stays bounded however long they grow, and nothing is left
// behind.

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
    using Sink = std::function<void(std::string_view)>;
    // Hands every byte to sink in order, in pieces. Throws platform::SystemError.
    void Read(const Sink& sink) { ReadRange(0, size_, sink); }
    // The bytes from `from` to `to` (at most size()).
    void ReadRange(std::uint64_t from, std::uint64_t to, const Sink& sink);
    // Keeps the first size bytes (at most size()).
    void Truncate(std::uint64_t size);
    // Forgets the first count bytes (at most size()); once none are left, memory is used again.
    void DropFront(std::uint64_t count);
    // Forgets every byte (a temporary file goes with them).
    void Clear() { DropFront(size_); }

private:
    std::size_t inMemory_;
    std::uint64_t size_ = 0;
    std::string memory_;
    std::optional<platform::WriteFile> file_;
    std::uint64_t fileStart_ = 0;  // where the first byte stands in the file
};

}  // namespace pw::engine
