#pragma once
// Numbers for the values of a column: the first value seen is 0, the next new one 1, and so on.
// A value longer than a package name can hold is kept as its name (which ends in a hash of the
// whole value), so memory per value stays small whatever the values' length. Looking a value up
// allocates nothing, and a run of rows with one value is answered without hashing. It is looked
// up once per row: an open-addressing table of numbers, with a hash seeded per run so that no
// input can make its values collide on purpose.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pw::engine {

class ValueIndex {
public:
    ValueIndex();
    // The value's number, and true when the value is new.
    std::pair<std::uint32_t, bool> Find(std::string_view value);
    // True when Find has numbered the value.
    bool Contains(std::string_view value);
    // What is kept of a value: the value itself, or for a long one its package name.
    const std::string& Kept(std::uint32_t index) const { return kept_[index]; }
    // The name its packages take after the prefix.
    std::string FileName(std::uint32_t index) const;
    std::size_t size() const { return kept_.size(); }

private:
    static constexpr std::uint32_t kEmpty = ~std::uint32_t{0};
    struct Slot {
        std::uint32_t index = kEmpty;
        std::uint32_t hash = 0;  // the hash's low bits, to skip most comparisons
    };
    std::uint64_t Hash(std::string_view key, bool isLong) const;
    // The slot that holds the key, or the empty one where it would go.
    Slot& Locate(std::string_view key, bool isLong, std::uint64_t hash);
    void Grow();

    std::uint64_t seed_;
    std::vector<Slot> slots_;  // a power of two, at most half full
    std::vector<std::string> kept_;
    std::vector<bool> isLong_;
    std::uint32_t last_ = kEmpty;
};

}  // namespace pw::engine
