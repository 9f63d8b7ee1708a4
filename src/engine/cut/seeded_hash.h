#pragma once
// The hash the value tables of a split by value share: text eight bytes at a time under a seed
// drawn for each run, so that no input can make its values meet in one slot or bucket on purpose.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <string_view>

namespace pw::engine {

inline std::uint64_t MixBits(std::uint64_t h) {
    h ^= h >> 32;
    h *= 0xD6E8FEB86659FD93ull;
    h ^= h >> 32;
    h *= 0xD6E8FEB86659FD93ull;
    h ^= h >> 32;
    return h;
}

inline std::uint64_t SeededHash(std::string_view text, std::uint64_t seed) {
    constexpr std::uint64_t kMul = 0x9E3779B97F4A7C15ull;
    std::uint64_t h = MixBits(seed ^ text.size());
    const char* at = text.data();
    std::size_t left = text.size();
    for (; left >= 8; at += 8, left -= 8) {
        std::uint64_t word;
        std::memcpy(&word, at, 8);
        h = MixBits(h ^ word) * kMul;
    }
    if (left > 0) {
        std::uint64_t word = 0;
        std::memcpy(&word, at, left);
        h = MixBits(h ^ word ^ (std::uint64_t{left} << 56)) * kMul;
    }
    return MixBits(h);
}

// A seed of 64 bits for one run's tables.
inline std::uint64_t RunSeed() {
    std::random_device device;
    return std::uint64_t{device()} << 32 | device();
}

}  // namespace pw::engine
