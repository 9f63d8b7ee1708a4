// parcelwright-split: the splitting engine for scripts and servers.

#include <string>
#include <vector>

#include "cli/cli_run.h"
#include "platform/process_start.h"

int main(int argc, char** argv) {
    pw::platform::OpenClosedStandardDescriptors();
    pw::platform::IgnoreFileSizeLimitSignal();
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    return pw::cli::RunCommandLine(args);
}
