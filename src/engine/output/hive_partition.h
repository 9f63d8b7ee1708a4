#pragma once
// The folder of one partition as Hive, Spark, Trino and DuckDB read it: "<column>=<value>", both
// percent-escaped as Hive and Spark escape partition paths, so that each engine reads the value
// back from the path as it was.
//
// "%XX" (upper-case hexadecimal) stands for a control character, DEL, and each of
// " # % ' * / : = ? \ { [ ] ^, and for a byte that is not part of well-formed UTF-8 (a name the
// file system holds, but the engines would not read back). The empty value is
// __HIVE_DEFAULT_PARTITION__, as the engines write a missing one; a value that is that text
// itself escapes its first "_", so that the two stay apart. A folder name longer than a file
// system holds keeps as much of the escaped text as fits and ends in "%7E" and 16 hexadecimal
// digits of a hash of the whole text: escaping never writes "%7E" ("~" stands for itself), so no
// value's own folder can take that name.

#include <cstddef>
#include <string>
#include <string_view>

namespace pw::engine {

inline constexpr char kHiveDefaultPartition[] = "__HIVE_DEFAULT_PARTITION__";

// Longest folder name: what ext4, XFS and Btrfs hold in one name.
inline constexpr std::size_t kMaxFolderNameBytes = 255;

// The text as a partition path holds it.
std::string HiveEscaped(std::string_view text);

// "<column>=<value>", escaped; the value empty: __HIVE_DEFAULT_PARTITION__.
std::string HivePartitionFolder(std::string_view column, std::string_view value);

}  // namespace pw::engine
