#pragma once
// The part of a package's name that stands for a column value: the value's text as it stands
// where a file name can hold it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pw::engine {

// Longest name a value gives, in bytes: with a prefix, a number and an extension the whole file
// name stays well below the system's 255 bytes.
inline constexpr std::size_t kValueNameMaxBytes = 120;

// "/", NUL and control characters become "_"; leading and trailing blanks and dots go; an empty
// result is "(empty)". A longer name is the value's hashed name (variant 0), so that two long
// values never share a name.
std::string ValueFileName(std::string_view value);

// The value's name as above, cut at a character boundary where it must be and ending in "~" and
// 16 hexadecimal digits of a hash of the whole value; each variant gives another hash. For a
// value whose own name is taken by another value.
std::string HashedValueFileName(std::string_view value, std::uint32_t variant);

// The hash those names end in (FNV-1a, 64 bits); a variant other than 0 goes on after the text,
// its four bytes low first.
std::uint64_t ValueNameHash(std::string_view text, std::uint32_t variant = 0);

// The name a combination of values gives (a key of value_tuple.h): each value's text where a
// file name can hold it, as above, joined by "_" ("DE_Berlin"). A longer name is hashed as above,
// with the hash of the whole key, so that no two combinations share it.
std::string TupleFileName(std::string_view key);
std::string HashedTupleFileName(std::string_view key, std::uint32_t variant);

}  // namespace pw::engine
