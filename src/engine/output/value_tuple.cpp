/*
 * Packs column values into one string of length-prefixed fields and splits it back into views.
 */
#include "engine/output/value_tuple.h"

#include <algorithm>
#include <cassert>
#include <cstdint>

namespace pw::engine {

namespace {
constexpr std::size_t kLengthBytes = 4;
}  // namespace

void AppendTupleValue(std::string& key, std::string_view value) {
    // A field is cut long before 4 GiB (kMaxValueBytes).
    const auto size = static_cast<std::uint32_t>(value.size());
    char length[kLengthBytes];
    // Shifting fixes the byte order on every platform: a 300-byte value starts with 44, 1, 0, 0.
    for (std::size_t i = 0; i < kLengthBytes; ++i) length[i] = static_cast<char>(size >> (8 * i));
    key.append(length, kLengthBytes);
    key.append(value);
}

std::vector<std::string_view> TupleValues(std::string_view key) {
    std::vector<std::string_view> values;
    while (key.size() >= kLengthBytes) {
        std::uint32_t size = 0;
        for (std::size_t i = 0; i < kLengthBytes; ++i) {
            // Without the unsigned cast, a byte of 128 or more could sign-extend and spoil the
            // higher bits.
            size |= std::uint32_t{static_cast<unsigned char>(key[i])} << (8 * i);
        }
        key.remove_prefix(kLengthBytes);
        assert(size <= key.size());
        values.push_back(key.substr(0, size));
        key.remove_prefix(std::min<std::size_t>(size, key.size()));
    }
    return values;
}

}  // namespace pw::engine
