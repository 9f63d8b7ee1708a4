#pragma once
// Where the running program lives.

#include <string>

namespace pw::platform {

// Full path of the running executable with every link resolved; empty when it cannot be read.
std::string RunningExecutablePath();

// Its folder, without a trailing separator.
std::string RunningExecutableFolder();

}  // namespace pw::platform
