#pragma once
// The part of a package's name that stands for a column value: the value's text as it stands
// where a file name can hold it.

#include <cstddef>
#include <string>
#include <string_view>

namespace pw::engine {

// Longest name a value gives, in bytes: with a prefix, a number and an extension the whole file
// name stays well below the system's 255 bytes.
inline constexpr std::size_t kValueNameMaxBytes = 120;

// "/", NUL and control characters become "_"; leading and trailing blanks and dots go; an empty
// result is "(empty)". A longer name is cut at a character boundary and ends in "~" and a hash
// of the whole value, so that two long values never share a name.
std::string ValueFileName(std::string_view value);

}  // namespace pw::engine
