#pragma once
// Permission bits do not stop root. A test that checks what a refused read or write does runs
// that step through RunUnprivileged: as root, in a child process that has given up root for the
// user "nobody"; otherwise directly, in this process.
//
// The step returns what it observed as text (an error message, "no error", ...); the caller
// compares that text exactly, wherever the step ran. A step must not use the test assertions:
// in a child they would be lost.

#include <grp.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <functional>
#include <string>

namespace pw::test {

inline constexpr uid_t kNobodyUid = 65534;
inline constexpr gid_t kNobodyGid = 65534;

// Whether RunUnprivileged hands its step to a child that drops root.
inline bool RunsAsRoot() { return ::geteuid() == 0; }

// Lets the unprivileged user into `folder` (one of the test's own temporary folders): `mode` is
// 0755 to read there, 0777 to make files there too. Without root nothing needs to change.
inline void OpenForUnprivileged(const std::string& folder, mode_t mode = 0755) {
    if (!RunsAsRoot()) return;
    ASSERT_EQ(0, ::chmod(folder.c_str(), mode)) << folder << ": " << std::strerror(errno);
}

namespace unprivileged_detail {

inline void WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

// Exit codes of the child besides 0 (the step ran and its text was sent).
enum ChildExit { kDropFailed = 2, kThrew = 3 };

[[noreturn]] inline void RunChild(int fd, const std::function<std::string()>& step) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobodyGid) != 0 || ::setuid(kNobodyUid) != 0) {
        WriteAll(fd, std::string("cannot drop root: ") + std::strerror(errno));
        ::_exit(kDropFailed);
    }
    // Every id changed, and root cannot be taken back.
    if (::getuid() != kNobodyUid || ::geteuid() != kNobodyUid || ::getgid() != kNobodyGid ||
        ::getegid() != kNobodyGid || ::getgroups(0, nullptr) != 0 || ::setuid(0) == 0) {
        WriteAll(fd, "root was not dropped");
        ::_exit(kDropFailed);
    }
    try {
        WriteAll(fd, step());
    } catch (const std::exception& error) {
        WriteAll(fd, std::string("uncaught exception: ") + error.what());
        ::_exit(kThrew);
    } catch (...) {
        WriteAll(fd, "uncaught exception");
        ::_exit(kThrew);
    }
    // No exit handlers: they belong to the parent (test results, sanitizer reports).
    ::_exit(0);
}

}  // namespace unprivileged_detail

// Runs `step` without root's rights and returns the text it observed. A child that could not
// drop root, threw or died is a test failure; its text then says what went wrong.
inline std::string RunUnprivileged(const std::function<std::string()>& step) {
    if (!RunsAsRoot()) return step();

    int channel[2];
    if (::pipe(channel) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return {};
    }
    const pid_t child = ::fork();
    if (child < 0) {
        ADD_FAILURE() << "fork: " << std::strerror(errno);
        ::close(channel[0]);
        ::close(channel[1]);
        return {};
    }
    if (child == 0) {
        ::close(channel[0]);
        unprivileged_detail::RunChild(channel[1], step);
    }
    ::close(channel[1]);
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(channel[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    ::close(channel[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status)) {
        ADD_FAILURE() << "the unprivileged step died of signal " << WTERMSIG(status) << "; it said: "
                      << text;
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        ADD_FAILURE() << "the unprivileged step failed (exit "
                      << (WIFEXITED(status) ? WEXITSTATUS(status) : -1) << "): " << text;
    }
    return text;
}

}  // namespace pw::test
