/*
 * Starts programs as leaders of their own process groups and waits for them with a deadline and,
 * in RunChildProcess, a stop token. RunChildProcess sends the child's output into a pipe, has
 * WaitForExit gather it, then ends the group and collects the child. StartProgram waits for a
 * limited time and hands a program that is still running to a detached thread. Waiting looks at
 * the child without collecting it, so its process id stays reserved until Collect takes the exit
 * status; a signal to the group must therefore come before the collection.
 */
#include "platform/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/file.h"
#include "platform/posix/child_group.h"
#include "platform/posix/stop_bell.h"

extern char** environ;

namespace pw::platform {

namespace posix {

// Process group 0 makes a new group whose id is the child's own pid, which is why kill(-pid)
// reaches the group elsewhere. The flags set at the end are what make each of these settings take
// effect.
SpawnAttributes::SpawnAttributes() {
    ::posix_spawnattr_init(&attributes_);
    ::posix_spawnattr_setpgroup(&attributes_, 0);
    // The signal mask survives exec, so signals blocked in this process would stay blocked in the
    // child without this empty mask.
    sigset_t none;
    sigemptyset(&none);
    ::posix_spawnattr_setsigmask(&attributes_, &none);
    // Exec resets handlers by itself, but an ignored signal stays ignored; these five get their
    // default action back.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGQUIT);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGCHLD);
    ::posix_spawnattr_setsigdefault(&attributes_, &defaults);
    ::posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                                 POSIX_SPAWN_SETSIGDEF);
}

// Has no time limit: a caller that wants to cut the child short must kill the group first.
// Descendants that moved to another group are not reached.
ProcessEnd EndGroupAndCollect(pid_t pid) {
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 &&
           errno == EINTR) {
    }
    ::kill(-pid, SIGKILL);
    return Collect(pid);
}

// Once this has returned, the system may give the pid to another process, so nothing may signal it
// any more.
ProcessEnd Collect(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    ProcessEnd end;
    // A child that returns 3 sets exitCode to 3 and leaves signal untouched; one ended by SIGKILL
    // sets signal to 9 and leaves exitCode untouched.
    if (WIFEXITED(status)) end.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
    return end;
}

// Copies no text: the array mixes pointers into environ with pointers into items and ends with the
// null that posix_spawn needs.
std::vector<char*> ChildEnvironment(const std::vector<std::string>& items) {
    std::vector<char*> result;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view existing(*entry);
        const std::string_view name = existing.substr(0, existing.find('='));
        // The '=' test keeps a name from matching a longer one: the item "PATH=/bin" replaces
        // "PATH=/usr/bin" but not "PA=1", since its character after "PA" is 'T'. The size test
        // keeps that index in range.
        const bool replaced = std::any_of(items.begin(), items.end(), [&](const std::string& item) {
            return item.size() > name.size() && item.compare(0, name.size(), name) == 0 &&
                   item[name.size()] == '=';
        });
        if (!replaced) result.push_back(*entry);
    }
    for (const std::string& item : items) result.push_back(const_cast<char*>(item.c_str()));
    result.push_back(nullptr);
    return result;
}

bool HasEnded(pid_t pid) {
    siginfo_t info{};
    // With WNOHANG, waitid also returns 0 while the child is still running; si_pid then stays 0,
    // and that tells the two cases apart.
    info.si_pid = 0;
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == pid;
}

}  // namespace posix

namespace {

using posix::EndGroupAndCollect;
using posix::SpawnAttributes;

// Ends the child's group and collects it into the result.
void CollectInto(pid_t pid, ChildProcessResult& result) {
    const ProcessEnd end = EndGroupAndCollect(pid);
    result.exitCode = end.exitCode;
    result.signal = end.signal;
}

// 65536 bytes are kept. Output beyond that is still read and dropped, because a full pipe would
// block the child.
constexpr std::size_t kOutputLimit = std::size_t{64} << 10;

// Reads what is there without waiting; false at the end of the pipe.
bool ReadAvailable(int fd, std::string& output) {
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            // With 65000 bytes gathered and 4096 just read, room is 536 and the other 3560 are
            // dropped.
            const std::size_t room = kOutputLimit - std::min(kOutputLimit, output.size());
            output.append(buffer, std::min(room, static_cast<std::size_t>(got)));
            continue;
        }
        if (got == 0) return false;
        if (errno == EINTR) continue;
        // An empty pipe that still has a writer gives EAGAIN and counts as open; other errors
        // count as its end. This relies on the descriptor being non-blocking.
        return errno == EAGAIN || errno == EWOULDBLOCK;
    }
}

// Standard input from /dev/null; standard output and error into outputFd, unless it is -1.
class SpawnFileActions {
public:
    explicit SpawnFileActions(int outputFd) {
        ::posix_spawn_file_actions_init(&actions_);
        ::posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0);
        // With -1 the child keeps this process's own standard output and error.
        if (outputFd < 0) return;
        ::posix_spawn_file_actions_adddup2(&actions_, outputFd, 1);
        ::posix_spawn_file_actions_adddup2(&actions_, outputFd, 2);
    }
    ~SpawnFileActions() { ::posix_spawn_file_actions_destroy(&actions_); }
    SpawnFileActions(const SpawnFileActions&) = delete;
    SpawnFileActions& operator=(const SpawnFileActions&) = delete;
    const posix_spawn_file_actions_t* get() const { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

// The arguments as posix_spawn takes them; they must outlive the result.
std::vector<char*> ArgumentVector(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    return argv;
}

enum class WaitEnd { Exited, TimedOut, Stopped };

// Waits until the child has exited (without collecting it), the deadline passes or a stop is
// requested, gathering its output meanwhile (outputFd -1: it has none for us).
WaitEnd WaitForExit(pid_t pid, int outputFd, std::chrono::steady_clock::time_point deadline,
                    const std::stop_token& stop, std::string& output) {
    // A descriptor that becomes readable when the child exits; without one, look every 50 ms.
    const Descriptor exitFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    const posix::StopBell stopBell(stop);
    bool outputOpen = outputFd >= 0;
    for (;;) {
        // The exit is checked first, so a child that ended just as the deadline passed counts as
        // Exited, not as TimedOut.
        if (posix::HasEnded(pid)) return WaitEnd::Exited;
        if (stop.stop_requested()) return WaitEnd::Stopped;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return WaitEnd::TimedOut;
        // Rounded up: with 0.4 ms left, rounding down would give a wait of 0 and a busy loop until
        // the deadline.
        auto wait = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
        if (!exitFd.isOpen()) wait = std::min<long long>(wait, 50);

        pollfd fds[3];
        nfds_t count = 0;
        fds[count++] = {stopBell.descriptor(), POLLIN, 0};
        if (exitFd.isOpen()) fds[count++] = {exitFd.get(), POLLIN, 0};
        // The index is 2 with an exit descriptor and 1 without; it is valid only while outputOpen
        // is true.
        const nfds_t outputIndex = count;
        if (outputOpen) fds[count++] = {outputFd, POLLIN, 0};
        // The cap keeps the value within int; a longer wait just takes more rounds.
        const int ready = ::poll(fds, count, static_cast<int>(std::min<long long>(wait, 60000)));
        if (ready < 0 && errno != EINTR) throw SystemError(errno);
        // Closed write ends can show up as POLLHUP without POLLIN, so any event leads to a read.
        // At the end of the pipe outputOpen turns false, otherwise poll would return at once in
        // each further round.
        if (outputOpen && ready > 0 && fds[outputIndex].revents != 0)
            outputOpen = ReadAvailable(outputFd, output);
    }
}

}  // namespace

ChildProcessResult RunChildProcess(const std::vector<std::string>& arguments,
                                   std::chrono::milliseconds timeout, std::stop_token stop,
                                   const std::vector<std::string>& environment) {
    if (arguments.empty()) throw SystemError(EINVAL);
    const auto deadline = std::chrono::steady_clock::now() + timeout;

    int pipeFds[2];
    // O_CLOEXEC keeps children started by other threads from inheriting the write end and holding
    // the pipe open.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) throw SystemError(errno);
    Descriptor readEnd(pipeFds[0]);
    Descriptor writeEnd(pipeFds[1]);
    ::fcntl(readEnd.get(), F_SETFL, ::fcntl(readEnd.get(), F_GETFL) | O_NONBLOCK);

    std::vector<char*> argv = ArgumentVector(arguments);

    pid_t pid = 0;
    {
        const SpawnAttributes attributes;
        const SpawnFileActions actions(writeEnd.get());
        std::vector<char*> environmentItems = posix::ChildEnvironment(environment);
        // posix_spawnp returns the error number instead of setting errno.
        const int failed = ::posix_spawnp(&pid, argv[0], actions.get(), attributes.get(),
                                          argv.data(), environmentItems.data());
        if (failed != 0) throw SystemError(failed);
    }
    writeEnd = Descriptor();  // the child holds its own copy; ours would keep the pipe open

    ChildProcessResult result;
    // If waiting throws, the child must not stay behind, so it is killed and collected before the
    // exception goes on.
    try {
        const WaitEnd end = WaitForExit(pid, readEnd.get(), deadline, stop, result.output);
        result.timedOut = end == WaitEnd::TimedOut;
        result.stopped = end == WaitEnd::Stopped;
    } catch (...) {
        ::kill(-pid, SIGKILL);
        CollectInto(pid, result);
        throw;
    }
    // The collection waits without a limit, so a child that may still be running is killed first.
    if (result.timedOut || result.stopped) ::kill(-pid, SIGKILL);
    CollectInto(pid, result);
    // Fetches what was written after the last poll. Being non-blocking, it does not wait for a
    // descendant outside the group that still holds the pipe.
    ReadAvailable(readEnd.get(), result.output);
    return result;
}

std::optional<ProcessEnd> StartProgram(const std::vector<std::string>& arguments,
                                       std::chrono::milliseconds wait) {
    if (arguments.empty()) throw SystemError(EINVAL);
    std::vector<char*> argv = ArgumentVector(arguments);
    pid_t pid = 0;
    {
        const SpawnAttributes attributes;
        const SpawnFileActions actions(-1);
        const int failed =
            ::posix_spawnp(&pid, argv[0], actions.get(), attributes.get(), argv.data(), environ);
        if (failed != 0) throw SystemError(failed);
    }
    std::string noOutput;
    // The empty stop token can never request a stop, so the outcome is either Exited or TimedOut.
    if (WaitForExit(pid, -1, std::chrono::steady_clock::now() + wait, {}, noOutput) ==
        WaitEnd::Exited) {
        // Collects without signalling the group, so whatever the program left running in the
        // background goes on.
        return posix::Collect(pid);
    }
    // Still running: it is left to run, and collected when it ends so that it leaves nothing
    // behind in the process table.
    std::thread([pid] { posix::Collect(pid); }).detach();
    return std::nullopt;
}

std::optional<std::string> FindProgramOnPath(std::string_view name) {
    if (name.empty()) return std::nullopt;
    // Folders usually pass the X_OK test too, hence the check for a regular file.
    const auto isProgram = [](const std::string& path) {
        struct stat info {};
        return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
               ::access(path.c_str(), X_OK) == 0;
    };
    if (name.find('/') != std::string_view::npos) {
        const std::string path(name);
        return isProgram(path) ? std::optional(path) : std::nullopt;
    }
    const char* pathVariable = std::getenv("PATH");
    const std::string_view folders = pathVariable != nullptr ? pathVariable : "/usr/bin:/bin";
    std::size_t begin = 0;
    for (;;) {
        // The last entry has no ':' after it, so end becomes the full size. "/a::/b" gives "/a",
        // then "." for the empty entry, then "/b".
        const std::size_t end = std::min(folders.find(':', begin), folders.size());
        // An empty entry means the current folder.
        const std::string folder(end > begin ? folders.substr(begin, end - begin) : ".");
        const std::string candidate = folder + "/" + std::string(name);
        if (isProgram(candidate)) return candidate;
        if (end >= folders.size()) return std::nullopt;
        begin = end + 1;
    }
}

}  // namespace pw::platform
