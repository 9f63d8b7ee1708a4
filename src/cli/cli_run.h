#pragma once
// Runs parcelwright-split: the arguments in, messages on standard error, the exit status out.

#include <string>
#include <vector>

namespace pw::cli {

enum ExitStatus { kSuccess = 0, kRunFailed = 1, kBadUsage = 2 };

int RunCommandLine(const std::vector<std::string>& args);

}  // namespace pw::cli
