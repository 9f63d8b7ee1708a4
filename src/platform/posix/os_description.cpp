/*
 * Builds a one-line description of the system from two sources: the distribution's name out of the
 * os-release text, and the kernel release and machine out of uname. The formatting works on text
 * handed in, while OSDescription alone gathers that text from the system. A source that cannot be
 * read does not fail the call; it leaves a default in its part of the line.
 */
#include "platform/os_description.h"

#include <sys/utsname.h>

#include <fstream>
#include <sstream>

namespace pw::platform {

namespace {

// The os-release format: shell-like assignments, values possibly quoted with escapes inside.
std::string Unquote(std::string_view value) {
    // An unquoted value is taken whole, trailing blanks included.
    if (value.empty() || (value.front() != '"' && value.front() != '\'')) return std::string(value);
    const char quote = value.front();
    std::string result;
    for (size_t i = 1; i < value.size(); ++i) {
        const char c = value[i];
        if (c == quote) break;
        // A backslash escapes only inside double quotes, where the next character is taken
        // literally: \" gives a quote and does not end the value.
        if (c == '\\' && quote == '"' && i + 1 < value.size()) {
            result.push_back(value[++i]);
            continue;
        }
        result.push_back(c);
    }
    return result;
}

std::string ReadWholeFile(const char* path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return {};
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

// The next decimal number at `at` (0 when there is none), and past it and one separator.
long long NextNumber(std::string_view text, size_t& at) {
    long long number = 0;
    bool any = false;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        // Further digits are consumed but no longer counted once nine are held, so the number
        // cannot overflow.
        if (number < 100000000) number = number * 10 + (text[at] - '0');
        ++at;
        any = true;
    }
    if (any && at < text.size() && text[at] == '.') ++at;
    else at = text.size();  // the numbers end at anything but a point
    return number;
}

// Looks for "64" anywhere, which covers x86_64 and aarch64; the two names compared in full are
// 64-bit machines without it.
bool Is64BitMachine(std::string_view machine) {
    return machine.find("64") != std::string_view::npos || machine == "s390x" || machine == "alpha";
}

}  // namespace

std::string PrettyNameFromOsRelease(std::string_view content) {
    std::string name;
    std::istringstream lines{std::string(content)};
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string key = "PRETTY_NAME=";
        // A later assignment replaces an earlier one, and an empty value ends as "Linux" below.
        if (line.rfind(key, 0) == 0) name = Unquote(std::string_view(line).substr(key.size()));
    }
    return name.empty() ? "Linux" : name;
}

std::string FormatOSDescription(std::string_view name, std::string_view kernelRelease,
                                std::string_view machine) {
    // The calls share this position, so their order matters: "5.15.0-91-generic" gives 5, 15 and
    // 0, while "6.1-rc3" gives 6, 1 and then 0, as the dash moves the position to the end.
    size_t at = 0;
    const long long major = NextNumber(kernelRelease, at);
    const long long minor = NextNumber(kernelRelease, at);
    const long long build = NextNumber(kernelRelease, at);
    return std::string(name) + " (Version " + std::to_string(major) + "." + std::to_string(minor) +
           ", Build " + std::to_string(build) + ", " +
           (Is64BitMachine(machine) ? "64-bit Edition" : "32-bit Edition") + ")";
}

std::string OSDescription() {
    std::string content = ReadWholeFile("/etc/os-release");
    // The second path is tried when the first file is missing and also when it is empty.
    if (content.empty()) content = ReadWholeFile("/usr/lib/os-release");
    utsname system{};
    // Without uname the empty texts format as version 0.0, build 0, 32-bit.
    if (uname(&system) != 0) return FormatOSDescription(PrettyNameFromOsRelease(content), "", "");
    return FormatOSDescription(PrettyNameFromOsRelease(content), system.release, system.machine);
}

}  // namespace pw::platform
