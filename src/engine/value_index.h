#pragma once
// Numbers for the values of a column: the first value seen is 0, the next new one 1, and so on.
// A value longer than a package name can hold is kept as its name (which ends in a hash of the
// whole value), so memory per value stays small whatever the values' length. Looking a value up
// allocates nothing, and a run of rows with one value is answered without hashing.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace pw::engine {

class ValueIndex {
public:
    // The value's number, and true when the value is new.
    std::pair<std::uint32_t, bool> Find(std::string_view value);
    // True when Find has numbered the value.
    bool Contains(std::string_view value);
    // What is kept of a value: the value itself, or for a long one its package name.
    const std::string& Kept(std::uint32_t index) const { return *kept_[index]; }
    // The name its packages take after the prefix.
    std::string FileName(std::uint32_t index) const;
    std::size_t size() const { return kept_.size(); }

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const {
            return std::hash<std::string_view>{}(text);
        }
    };
    using Map = std::unordered_map<std::string, std::uint32_t, Hash, std::equal_to<>>;

    Map short_;  // values that are their own key
    Map long_;   // long values, by their name
    std::vector<const std::string*> kept_;
    std::vector<bool> isLong_;
    std::uint32_t last_ = ~std::uint32_t{0};
};

}  // namespace pw::engine
