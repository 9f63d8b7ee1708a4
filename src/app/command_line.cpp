#include "app/command_line.h"

#include "platform/file.h"

namespace pw::app {

namespace {

// Blanks and control characters, as the trim of the joined arguments removes them.
bool IsTrimmed(char c) { return static_cast<unsigned char>(c) <= ' '; }

}  // namespace

std::string JoinCommandLineArguments(const std::vector<std::string>& arguments) {
    std::string joined;
    for (const std::string& argument : arguments) {
        joined += ' ';
        joined += argument;
    }
    std::size_t begin = 0;
    std::size_t end = joined.size();
    while (begin < end && IsTrimmed(joined[begin])) ++begin;
    while (end > begin && IsTrimmed(joined[end - 1])) --end;
    return joined.substr(begin, end - begin);
}

std::optional<std::string> CommandLineInputFile(const std::vector<std::string>& arguments) {
    const std::string path = JoinCommandLineArguments(arguments);
    // A pipe or a device would be drained by the row count before the split could read it.
    if (path.empty() || !platform::IsRegularFile(path)) return std::nullopt;
    return platform::AbsolutePath(path);
}

std::string InputFolderOf(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return ".";
    std::string_view folder = path.substr(0, slash);
    while (!folder.empty() && folder.back() == '/') folder.remove_suffix(1);
    return folder.empty() ? "/" : std::string(folder);
}

std::string NextOutputFolder(std::string_view inputFilePath) {
    std::string prefix = InputFolderOf(inputFilePath);
    if (prefix != "/") prefix += '/';
    std::string candidate = prefix + "Output";
    for (unsigned long counter = 2; platform::IsDirectory(candidate); ++counter) {
        candidate = prefix + "Output (" + std::to_string(counter) + ")";
    }
    return candidate;
}

}  // namespace pw::app
