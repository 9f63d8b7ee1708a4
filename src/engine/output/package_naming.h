#pragma once
// Package names: the input's base name, what names may hold, and names made unique so that no
// file is ever overwritten.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/file.h"

namespace pw::engine {

// The input's file name (everything after the last "/"; "\" and ":" are ordinary characters on
// Linux) without its extension (cut at the last "."), after a compression suffix (".gz", ".zst")
// is cut off: "sales.csv.gz" gives "sales". ".csv" gives "".
std::string InputBaseName(const std::string& inputPath);

// What is wrong with an extension: "/" would put the package into another folder (or outside
// the output folder), NUL would cut its name short, a line break or another control character
// breaks the scripts that list the packages, and ".." makes names that some file systems (a
// FAT stick, a Windows share) shorten.
inline constexpr char kBadExtensionText[] =
    "An output file extension cannot contain \"/\", \"..\", a line break or another control "
    "character";
bool IsUsableExtension(std::string_view extension);

// A name the packages are given in place of the input's ("<name>_<n>"): not empty, and neither
// what an extension cannot hold nor a leading "." (a hidden file).
bool IsUsablePackageName(std::string_view name);

// The candidate, or the first of "<base> (2)<ext>", "<base> (3)<ext>", ... that nothing holds:
// a folder, a FIFO or a link of that name takes it as a file does.
std::string MakeUniqueFileName(const std::string& candidate);

// Creates the package file under the first free name of those MakeUniqueFileName tries (a name
// another process takes meanwhile moves on to the next number); creation never replaces a file. Throws SplitError "Cannot create file \"<full path>\". <system message>".
// suffix follows the extension, numbered or not: "a_1.csv" + ".gz" -> "a_1 (2).csv.gz".
// extension: the one the candidate ends in, when " (2)" is to go before it rather than before
// the last "." ("a.b" + "" -> "a.b (2)", "a" + ".tar.gz" -> "a (2).tar.gz").
std::pair<std::string, platform::WriteFile> CreateUniqueFile(
    const std::string& candidate, std::string_view suffix = {},
    const std::optional<std::string>& extension = std::nullopt);

}  // namespace pw::engine
