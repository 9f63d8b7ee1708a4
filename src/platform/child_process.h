#pragma once
// Starting another program and waiting for it with a time-out. The program runs in a process
// group of its own, so that everything it starts can be ended with it: a program that hangs, or
// leaves helpers behind, never outlives the call.

#include <chrono>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace pw::platform {

struct ChildProcessResult {
    bool timedOut = false;  // the time-out passed and the whole group was killed
    bool stopped = false;   // a stop was requested and the whole group was killed
    int exitCode = -1;      // the program's exit status when it exited by itself
    int signal = 0;         // the signal that ended it, when one did
    // Its standard output and standard error together, up to the first 64 KiB.
    std::string output;
};

// Runs arguments[0] (searched on PATH when it holds no "/") with the given arguments, standard
// input from /dev/null, and waits until it ends, the time-out passes or a stop is requested
// through stop. On time-out or stop the whole process group is killed; when the program ends by
// itself, what it left running in its group is killed too. Throws SystemError when the program
// cannot be started (ENOENT when not found).
ChildProcessResult RunChildProcess(const std::vector<std::string>& arguments,
                                   std::chrono::milliseconds timeout, std::stop_token stop = {});

// The full path of an executable file of that name in one of PATH's folders, if there is one.
std::optional<std::string> FindProgramOnPath(std::string_view name);

}  // namespace pw::platform
