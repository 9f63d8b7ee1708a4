/*
 * Turns each value into a fixed-size key and finds its number by linear probing. Find and Lookup
 * take the same path: MakeKey, a comparison with the slot found last, then Hash and Locate. Only
 * Find adds a value, updates last_ and grows the table. A number indexes both kept_ and hashes_,
 * so the two gain their entries together.
 */
#include "engine/cut/value_index.h"

#include <cstring>

#include "engine/cut/seeded_hash.h"
#include "engine/output/value_file_name.h"

namespace pw::engine {

namespace {

constexpr std::uint64_t kMix1 = 0x9E3779B97F4A7C15ull;
constexpr std::uint64_t kMix2 = 0xFF51AFD7ED558CCDull;

std::uint64_t Mix(std::uint64_t h) {
    h ^= h >> 33;
    h *= kMix2;
    h ^= h >> 29;
    return h;
}

std::uint64_t Load8(const char* at) {
    std::uint64_t word;
    std::memcpy(&word, at, 8);
    return word;
}

std::uint64_t Load4(const char* at) {
    std::uint32_t word;
    std::memcpy(&word, at, 4);
    return word;
}

}  // namespace

ValueIndex::ValueIndex() : seed_(RunSeed() | 1), slots_(64) {}

ValueIndex::Key ValueIndex::ShortKey(std::string_view value) {
    // Loads that may overlap: with the size known, the two words still hold every byte once.
    Key key;
    const char* at = value.data();
    const std::size_t size = value.size();
    key.size = static_cast<std::uint32_t>(size);
    if (size >= 8) {
        key.word0 = Load8(at);
        // For 11 bytes the words hold bytes 0-7 and 3-10, so nothing past the value's end is read.
        key.word1 = Load8(at + size - 8);
    } else if (size >= 4) {
        key.word0 = Load4(at) | Load4(at + size - 4) << 32;
    } else if (size > 0) {
        // One byte is read three times, two bytes as 0, 1, 1 and three as 0, 1, 2; key.size tells
        // such values apart.
        key.word0 = static_cast<unsigned char>(at[0]) |
                    std::uint64_t{static_cast<unsigned char>(at[size / 2])} << 8 |
                    std::uint64_t{static_cast<unsigned char>(at[size - 1])} << 16;
    }
    return key;
}

std::uint64_t ValueIndex::Hash(const Key& key) const {
    if (key.size == kLongKey) return key.word0;
    const std::uint64_t h = Mix((key.word0 ^ seed_) * kMix1 ^ key.size);
    return Mix((h ^ key.word1) * kMix1);
}

ValueIndex::Slot& ValueIndex::Locate(const Key& key, std::uint64_t hash) {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = static_cast<std::size_t>(hash >> 32) & mask;; at = (at + 1) & mask) {
        Slot& slot = slots_[at];
        // An empty slot proves the key absent, as no slot is ever cleared. The walk ends because
        // Grow keeps some slots empty.
        if (slot.index == kNotFound || Matches(slot, key)) return slot;
    }
}

void ValueIndex::Grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
        if (slot.index == kNotFound) continue;
        // The starting slot must come from the same hash bits as in Locate. The keys are known to
        // differ, so the first empty slot will do.
        std::size_t at = static_cast<std::size_t>(hashes_[slot.index] >> 32) & mask;
        while (slots_[at].index != kNotFound) at = (at + 1) & mask;
        slots_[at] = slot;
    }
}

ValueIndex::Key ValueIndex::MakeKey(std::string_view value, std::string& name) const {
    if (value.size() <= kShortBytes) return ShortKey(value);
    // A long one is kept as its name: values alike in their first bytes and hash are one value.
    const bool isLong = value.size() > kValueNameMaxBytes;
    if (isLong) name = ValueFileName(value);
    Key key;
    key.size = kLongKey;
    key.text = isLong ? std::string_view(name) : value;
    key.word0 = SeededHash(key.text, seed_ ^ isLong);
    // Keeps a value that reads exactly like a long value's name from sharing its number.
    key.word1 = isLong;
    return key;
}

std::pair<std::uint32_t, bool> ValueIndex::Find(std::string_view value) {
    std::string name;
    const Key key = MakeKey(value, name);
    // The index test matters for the empty value: its size and words are zero, as in a blank
    // last_, and it would pass for found.
    if (last_.index != kNotFound && Matches(last_, key)) return {last_.index, false};
    const std::uint64_t hash = Hash(key);
    Slot& slot = Locate(key, hash);
    if (slot.index == kNotFound) {
        slot = {key.word0, key.word1, static_cast<std::uint32_t>(kept_.size()), key.size};
        kept_.emplace_back(key.size == kLongKey ? key.text : value);
        hashes_.push_back(hash);
        last_ = slot;
        // Grow replaces the slots, so the slot reference is not used after it and last_ is a copy.
        // With 64 slots, the 33rd value (66 > 64) doubles them to 128.
        if (kept_.size() * 2 > slots_.size()) Grow();
        return {last_.index, true};
    }
    last_ = slot;
    return {last_.index, false};
}

std::uint32_t ValueIndex::Lookup(std::string_view value) {
    std::string name;
    const Key key = MakeKey(value, name);
    if (last_.index != kNotFound && Matches(last_, key)) return last_.index;
    return Locate(key, Hash(key)).index;
}

}  // namespace pw::engine
