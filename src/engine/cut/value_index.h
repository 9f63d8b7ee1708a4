#pragma once
// Numbers for the values of a column: the first value seen is 0, the next new one 1, and so on.
// A value longer than a package name can hold is kept as its name (which ends in a hash of the
// whole value), so memory per value stays small whatever the values' length. Looking a value up
// allocates nothing, and a run of rows with one value is answered without hashing. It is looked
// up once per row: an open-addressing table of numbers, with a hash seeded per run so that no
// input can make its values collide on purpose. A short value (most are) is held in its slot
// itself, as two words, so that finding it reads one slot and no string.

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
    // The value's number, or kNotFound when Find has not numbered it.
    static constexpr std::uint32_t kNotFound = ~std::uint32_t{0};
    std::uint32_t Lookup(std::string_view value);
    // True when Find has numbered the value.
    bool Contains(std::string_view value) { return Lookup(value) != kNotFound; }
    // What is kept of a value: the value itself, or for a long one its package name.
    const std::string& Kept(std::uint32_t index) const { return kept_[index]; }
    std::size_t size() const { return kept_.size(); }

private:
    // Values up to this many bytes are held in the slot.
    static constexpr std::size_t kShortBytes = 16;
    // A value as the table compares it: a short one's bytes (size and two words tell it
    // apart from every other), or a long one's kept name, compared as a string.
    struct Key {
        std::uint64_t word0 = 0;
        std::uint64_t word1 = 0;
        std::uint32_t size = 0;  // bytes; kLongKey for a long value's name
        std::string_view text;   // a long value's name
    };
    static constexpr std::uint32_t kLongKey = ~std::uint32_t{0};
    struct Slot {
        std::uint64_t word0 = 0;
        std::uint64_t word1 = 0;
        std::uint32_t index = kNotFound;
        std::uint32_t size = 0;  // as Key::size
    };
    static Key ShortKey(std::string_view value);
    // name: where a long value's kept text is put together (the key refers to it).
    Key MakeKey(std::string_view value, std::string& name) const;
    std::uint64_t Hash(const Key& key) const;
    bool Matches(const Slot& slot, const Key& key) const {
        return slot.size == key.size && slot.word0 == key.word0 && slot.word1 == key.word1 &&
               (key.size != kLongKey || kept_[slot.index] == key.text);
    }
    // The slot that holds the key, or the empty one where it would go.
    Slot& Locate(const Key& key, std::uint64_t hash);
    std::uint32_t LookupLong(std::string_view value, std::string& name);
    void Grow();

    std::uint64_t seed_;
    std::vector<Slot> slots_;  // a power of two, at most half full
    std::vector<std::string> kept_;
    std::vector<std::uint64_t> hashes_;  // each value's, for Grow
    Slot last_;                          // the slot found last (index kNotFound: none)
};

}  // namespace pw::engine
