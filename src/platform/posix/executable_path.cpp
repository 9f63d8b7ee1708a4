#include "platform/executable_path.h"

#include <climits>
#include <cstdlib>
#include <memory>

namespace pw::platform {

std::string RunningExecutablePath() {
    // realpath resolves the /proc link and every link on the way to the file.
    std::unique_ptr<char, decltype(&std::free)> resolved(realpath("/proc/self/exe", nullptr),
                                                         &std::free);
    return resolved ? std::string(resolved.get()) : std::string();
}

std::string RunningExecutableFolder() {
    std::string path = RunningExecutablePath();
    const std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos) return std::string();
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace pw::platform
