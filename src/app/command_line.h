#pragma once
// The file named on the command line and the fresh output folder made beside it.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pw::app {

// The arguments after the program's own path, each preceded by one blank, then trimmed of blanks
// and control characters at both ends. The shell has already split and unquoted them, so a path
// with blanks given without quotes comes back together with single blanks between its parts.
std::string JoinCommandLineArguments(const std::vector<std::string>& arguments);

// The joined arguments as an absolute path, when they name an existing regular file (links
// followed); nothing for no arguments, a folder, a missing path or a device or pipe.
std::optional<std::string> CommandLineInputFile(const std::vector<std::string>& arguments);

// The folder that holds the file, without a trailing separator except for the root:
// "/data/in.csv" -> "/data", "/in.csv" -> "/", "in.csv" -> ".".
std::string InputFolderOf(std::string_view path);

// The output folder for a command-line run beside the input: "<folder>/Output", or while a folder
// of that name exists "<folder>/Output (2)", "<folder>/Output (3)", ... Only folders count: with
// a plain file named Output, "Output" stays the candidate and making it fails later.
std::string NextOutputFolder(std::string_view inputFilePath);

}  // namespace pw::app
