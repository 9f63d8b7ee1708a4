/*
 * Numbers distinct values in the order they are first seen and gives later lookups the same
 * number. The texts live in kept_; the table holds only their indexes and 32 bits of hash, so a
 * slot means nothing without kept_ and isLong_, which grow in step. A value above
 * kValueNameMaxBytes is looked up by its ValueFileName, and isLong_ keeps it apart from a short
 * value with that same text.
 */
#include "engine/value_index.h"

#include <cstring>
#include <random>

#include "engine/value_file_name.h"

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

}  // namespace

ValueIndex::ValueIndex() : seed_(std::random_device{}() | 1), slots_(64) {}

std::uint64_t ValueIndex::Hash(std::string_view key, bool isLong) const {
    // Eight bytes at a time: the values are short, mostly.
    std::uint64_t h = seed_ ^ (key.size() * kMix1) ^ (isLong ? kMix2 : 0);
    const char* at = key.data();
    std::size_t left = key.size();
    for (; left >= 8; at += 8, left -= 8) {
        std::uint64_t word;
        std::memcpy(&word, at, 8);
        h = Mix(h ^ word) * kMix1;
    }
    // The last 1 to 7 bytes are padded with zeros. The length mixed in at the start tells "a" from
    // "a" followed by a NUL.
    if (left > 0) {
        std::uint64_t word = 0;
        std::memcpy(&word, at, left);
        h = Mix(h ^ word) * kMix1;
    }
    return Mix(h);
}

// Probes one slot after another from the hash's high half, wrapping at the end: with 64 slots, 63
// is followed by 0. The loop ends only because Find keeps at least half of the slots empty.
ValueIndex::Slot& ValueIndex::Locate(std::string_view key, bool isLong, std::uint64_t hash) {
    const std::size_t mask = slots_.size() - 1;
    const auto tag = static_cast<std::uint32_t>(hash);
    for (std::size_t at = static_cast<std::size_t>(hash >> 32) & mask;; at = (at + 1) & mask) {
        Slot& slot = slots_[at];
        if (slot.index == kEmpty) return slot;
        if (slot.hash == tag && isLong_[slot.index] == isLong && kept_[slot.index] == key) {
            return slot;
        }
    }
}

// Slots lack the full hash, so it is computed again from the kept text. No key is there twice, so
// Locate returns an empty slot for each.
void ValueIndex::Grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    for (const Slot& slot : old) {
        if (slot.index == kEmpty) continue;
        const std::uint64_t hash = Hash(kept_[slot.index], isLong_[slot.index]);
        Locate(kept_[slot.index], isLong_[slot.index], hash) = slot;
    }
}

std::pair<std::uint32_t, bool> ValueIndex::Find(std::string_view value) {
    const bool isLong = value.size() > kValueNameMaxBytes;
    // A long value can't take this shortcut, as kept_ holds its name and not its text.
    if (last_ != kEmpty && !isLong && !isLong_[last_] && kept_[last_] == value) {
        return {last_, false};
    }
    const std::string name = isLong ? ValueFileName(value) : std::string();
    const std::string_view key = isLong ? std::string_view(name) : value;
    const std::uint64_t hash = Hash(key, isLong);
    Slot& slot = Locate(key, isLong, hash);
    if (slot.index != kEmpty) {
        last_ = slot.index;
        return {last_, false};
    }
    slot = {static_cast<std::uint32_t>(kept_.size()), static_cast<std::uint32_t>(hash)};
    kept_.emplace_back(key);
    isLong_.push_back(isLong);
    last_ = slot.index;
    // With 64 slots the 33rd value doubles the table. Growing invalidates the slot reference, so
    // last_ is set before it.
    if (kept_.size() * 2 > slots_.size()) Grow();
    return {last_, true};
}

bool ValueIndex::Contains(std::string_view value) {
    const bool isLong = value.size() > kValueNameMaxBytes;
    if (last_ != kEmpty && !isLong && !isLong_[last_] && kept_[last_] == value) return true;
    const std::string name = isLong ? ValueFileName(value) : std::string();
    const std::string_view key = isLong ? std::string_view(name) : value;
    return Locate(key, isLong, Hash(key, isLong)).index != kEmpty;
}

std::string ValueIndex::FileName(std::uint32_t index) const {
    return isLong_[index] ? kept_[index] : ValueFileName(kept_[index]);
}

}  // namespace pw::engine
