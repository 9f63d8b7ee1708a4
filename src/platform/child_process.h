#pragma once
// Starting another program: either waiting for it with a time-out, or feeding a shell command
// through a pipe. The program runs in a process group of its own, so that everything it starts
// can be ended with it: a program that hangs, or leaves helpers behind, never outlives its owner.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"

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
// itself, what it left running in its group is killed too. environment: "NAME=value" items added
// to this process's environment for the program. Throws SystemError when the program cannot be
// started (ENOENT when not found).
ChildProcessResult RunChildProcess(const std::vector<std::string>& arguments,
                                   std::chrono::milliseconds timeout, std::stop_token stop = {},
                                   const std::vector<std::string>& environment = {});

// How a program ended: the status it exited with, or the signal that killed it.
struct ProcessEnd {
    int exitCode = -1;  // when it exited by itself
    int signal = 0;     // when a signal ended it
    bool succeeded() const { return signal == 0 && exitCode == 0; }
};

// Starts a program that goes on by itself once started (an opener handing an address to a
// browser, say): arguments[0] searched on PATH when it holds no "/", standard input from
// /dev/null, a process group of its own, never killed by this process. Waits at most `wait` for
// it to end: how it ended when it did, else nothing (it runs on and is collected whenever it
// ends). Throws SystemError when it cannot be started (ENOENT when not found).
std::optional<ProcessEnd> StartProgram(const std::vector<std::string>& arguments,
                                       std::chrono::milliseconds wait);

// "exit status 3", "killed by signal 9 (SIGKILL)".
std::string DescribeProcessEnd(const ProcessEnd& end);

// A shell command that reads what this process writes: `<shell> -c COMMAND` in a process group of
// its own, its standard input a pipe, its standard output and error this process's own. The
// command text goes to the shell as it is; values reach it only through its environment.
class PipedCommand {
public:
    // environment: "NAME=value" items added to this process's environment for the command (an
    // item replaces a variable of the same name). Throws SystemError when the shell cannot be
    // started (ENOENT when it is missing).
    PipedCommand(const std::string& command, const std::vector<std::string>& environment,
                 const std::string& shell = "/bin/sh");
    // A command not yet collected has its whole group killed and is collected.
    ~PipedCommand();
    PipedCommand(const PipedCommand&) = delete;
    PipedCommand& operator=(const PipedCommand&) = delete;

    pid_t id() const { return pid_; }
    // Writes what the pipe takes now, without waiting: the bytes written (0 when it is full).
    // Throws SystemError: EPIPE once the command has stopped reading (this process gets no
    // SIGPIPE for it).
    std::size_t WriteSome(const void* data, std::size_t size);
    // True when the pipe has room for at least a byte now (one look, cheaper than a write that
    // finds it full).
    bool HasRoom() const;
    // Writable when the pipe has room again (-1 once the input is closed).
    int inputDescriptor() const { return input_.get(); }
    // The end of the command's input.
    void CloseInput() { input_ = Descriptor(); }
    // True once the shell has ended. It stays uncollected, so its group's id cannot be reused.
    bool Ended() const;
    // Sends the signal to the command's whole group; nothing once it is collected. May be called
    // from another thread as long as Collect() does not run meanwhile.
    void SignalGroup(int signal);
    // Waits for the shell to end, kills what it left running in its group, and collects it.
    ProcessEnd Collect();
    bool collected() const { return pid_ <= 0; }
    // Readable once the shell has ended (-1 where the system has none).
    int endDescriptor() const { return endFd_.get(); }

private:
    pid_t pid_ = 0;
    Descriptor input_;
    Descriptor endFd_;
};

// Waits until one of `feeding` has room in its pipe, one of `ending` has ended, or the time has
// passed.
void WaitForRoomOrEnd(std::span<PipedCommand* const> feeding,
                      std::span<PipedCommand* const> ending, std::chrono::milliseconds timeout);

// The full path of an executable file of that name in one of PATH's folders, if there is one.
std::optional<std::string> FindProgramOnPath(std::string_view name);

}  // namespace pw::platform
