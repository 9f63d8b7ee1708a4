#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/child_process.h"
#include "platform/posix/child_group.h"

namespace pw::platform {

namespace {

// A larger pipe than the default 64 KiB: fewer switches between this process and the command.
// Above the system's limit for unprivileged processes it stays as it was.
constexpr int kPipeSize = 1 << 20;

// SIGPIPE blocked in this thread for the object's life; one that a write of ours raised is taken
// back before the old mask returns, so a command that stops reading is an EPIPE, never the end
// of this process (whatever the program does with SIGPIPE elsewhere).
class BrokenPipeHeld {
public:
    BrokenPipeHeld() {
        sigemptyset(&pipeOnly_);
        sigaddset(&pipeOnly_, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        wasPending_ = sigismember(&pending, SIGPIPE) == 1;
        ::pthread_sigmask(SIG_BLOCK, &pipeOnly_, &previous_);
    }
    ~BrokenPipeHeld() {
        if (raised && !wasPending_) {
            const timespec none{};
            while (::sigtimedwait(&pipeOnly_, nullptr, &none) < 0 && errno == EINTR) {
            }
        }
        ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    BrokenPipeHeld(const BrokenPipeHeld&) = delete;
    BrokenPipeHeld& operator=(const BrokenPipeHeld&) = delete;

    bool raised = false;

private:
    sigset_t pipeOnly_;
    sigset_t previous_;
    bool wasPending_ = false;
};

}  // namespace

std::string DescribeProcessEnd(const ProcessEnd& end) {
    if (end.signal != 0) {
        const char* name = ::sigabbrev_np(end.signal);
        return "killed by signal " + std::to_string(end.signal) +
               (name != nullptr ? " (SIG" + std::string(name) + ")" : std::string());
    }
    return "exit status " + std::to_string(end.exitCode);
}

PipedCommand::PipedCommand(const std::string& command, const std::vector<std::string>& environment,
                           const std::string& shell) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) throw SystemError(errno);
    // Close-on-exec on both ends: another command started meanwhile must not hold this pipe open.
    const Descriptor readEnd(pipeFds[0]);
    input_ = Descriptor(pipeFds[1]);
    ::fcntl(input_.get(), F_SETPIPE_SZ, kPipeSize);
    ::fcntl(input_.get(), F_SETFL, ::fcntl(input_.get(), F_GETFL) | O_NONBLOCK);

    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, readEnd.get(), 0);
    const posix::SpawnAttributes attributes;
    std::vector<char*> environmentItems = posix::ChildEnvironment(environment);
    char shellName[] = "sh";
    char option[] = "-c";
    char* const argv[] = {shellName, option, const_cast<char*>(command.c_str()), nullptr};
    const int failed = ::posix_spawn(&pid_, shell.c_str(), &actions, attributes.get(), argv,
                                     environmentItems.data());
    ::posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        pid_ = 0;
        throw SystemError(failed);
    }
    endFd_ = Descriptor(static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0)));
}

PipedCommand::~PipedCommand() {
    if (collected()) return;
    input_ = Descriptor();
    ::kill(-pid_, SIGKILL);
    posix::EndGroupAndCollect(pid_);
}

bool PipedCommand::HasRoom() const {
    if (!input_.isOpen()) return false;
    pollfd ready{input_.get(), POLLOUT, 0};
    return ::poll(&ready, 1, 0) > 0 && (ready.revents & (POLLOUT | POLLERR)) != 0;
}

std::size_t PipedCommand::WriteSome(const void* data, std::size_t size) {
    if (!input_.isOpen()) throw SystemError(EBADF);
    BrokenPipeHeld held;
    const char* at = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t written = ::write(input_.get(), at + done, size - done);
        if (written >= 0) {
            done += static_cast<std::size_t>(written);
            // Less than asked: the pipe is full now.
            if (done < size) break;
            continue;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) break;
        if (errno == EPIPE) held.raised = true;
        throw SystemError(errno);
    }
    return done;
}

bool PipedCommand::Ended() const { return collected() || posix::HasEnded(pid_); }

void PipedCommand::SignalGroup(int signal) {
    if (!collected()) ::kill(-pid_, signal);
}

ProcessEnd PipedCommand::Collect() {
    if (collected()) return {};
    input_ = Descriptor();
    const ProcessEnd end = posix::EndGroupAndCollect(pid_);
    pid_ = 0;
    endFd_ = Descriptor();
    return end;
}

void WaitForRoomOrEnd(std::span<PipedCommand* const> feeding,
                      std::span<PipedCommand* const> ending, std::chrono::milliseconds timeout) {
    std::vector<pollfd> fds;
    auto wait = timeout.count();
    for (PipedCommand* command : feeding) {
        if (command->inputDescriptor() >= 0) fds.push_back({command->inputDescriptor(), POLLOUT, 0});
    }
    for (PipedCommand* command : ending) {
        if (command->Ended()) return;
        if (command->endDescriptor() >= 0) {
            fds.push_back({command->endDescriptor(), POLLIN, 0});
        } else {
            wait = std::min<decltype(wait)>(wait, 20);  // no descriptor: look again soon
        }
    }
    if (::poll(fds.data(), fds.size(), static_cast<int>(wait)) < 0 && errno != EINTR) {
        throw SystemError(errno);
    }
}

}  // namespace pw::platform
