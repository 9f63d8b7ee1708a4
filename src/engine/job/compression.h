#pragma once
// The compressed formats the engine reads and writes, and how an input's first bytes name them.

#include <cstddef>
#include <string>
#include <string_view>

namespace pw::engine {

enum class Compression { None, Gzip, Zstd };

// Enough leading bytes to recognise every format below.
inline constexpr std::size_t kCompressionSignatureSize = 4;

// The format the first bytes of an input belong to: a gzip member (1F 8B 08) or a zstd frame,
// skippable frames included. None for anything else, and for too few bytes to tell.
Compression CompressionOfSignature(std::string_view head);

// True when more bytes could still make head a signature (it is a proper prefix of one).
bool CouldBeSignaturePrefix(std::string_view head);

// ".gz", ".zst" (none for None): what a package of that format is named with.
std::string_view CompressionSuffix(Compression compression);

// A file name without its compression suffix (".gz", ".zst", any letter case):
// "sales.csv.gz" -> "sales.csv".
std::string WithoutCompressionSuffix(const std::string& name);

}  // namespace pw::engine
