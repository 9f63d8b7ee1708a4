/*
 * Checks two preparations for a process: putting /dev/null on closed standard descriptors, and
 * making a reached file size limit a plain write error. Both alter the whole process, so each
 * check runs in a forked child, which reports by exit status: 0 for success, another number for
 * the step that failed.
 */
#include "platform/process_start.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <functional>
#include <string>

#include "support/temp_dir.h"

namespace pw::platform {
namespace {

// Runs body in a child process; its exit status (0 when every check held), or -1 when killed.
int InChild(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    // _exit skips the exit handlers and buffered output copied from the test runner. Only the low
    // 8 bits of the result reach the parent.
    if (pid == 0) ::_exit(body());
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool IsDevNull(int fd) {
    struct stat info {}, null {};
    return ::fstat(fd, &info) == 0 && ::stat("/dev/null", &null) == 0 &&
           info.st_rdev == null.st_rdev && S_ISCHR(info.st_mode);
}

TEST(ProcessStartTest, ClosedStandardDescriptorsOpenOnDevNull) {
    test::TempDir dir;
    const std::string path = dir / "file";
    // Each combination of closed descriptors: the next file opened never takes 0, 1 or 2.
    for (int closed = 0; closed < 8; ++closed) {
        const int status = InChild([&] {
            for (int fd = 0; fd <= 2; ++fd) {
                // Bit fd of the mask stands for descriptor fd: 5 closes 0 and 2 and leaves 1 open.
                if (closed & (1 << fd)) ::close(fd);
            }
            OpenClosedStandardDescriptors();
            for (int fd = 0; fd <= 2; ++fd) {
                if ((closed & (1 << fd)) && !IsDevNull(fd)) return 10 + fd;
            }
            if ((closed & 1) && (::fcntl(0, F_GETFL) & O_ACCMODE) != O_RDONLY) return 20;
            // open() takes the lowest free number, so a result up to 2 reveals a gap.
            const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            return file > 2 ? 0 : 30;
        });
        EXPECT_EQ(status, 0) << "closed mask " << closed;
    }
    // Descriptors that are open stay what they were.
    EXPECT_EQ(InChild([&] {
                  // Opened without O_CREAT: the file is there from the loop above.
                  const int file = ::open(path.c_str(), O_WRONLY);
                  ::dup2(file, 1);
                  OpenClosedStandardDescriptors();
                  return IsDevNull(1) ? 1 : 0;
              }),
              0);
}

TEST(ProcessStartTest, FileSizeLimitIsAWriteErrorNotASignal) {
    test::TempDir dir;
    const std::string path = dir / "file";
    const int status = InChild([&] {
        // An ignored signal is inherited through fork, so the default action is restored first;
        // otherwise the check could pass without the call below.
        std::signal(SIGXFSZ, SIG_DFL);
        IgnoreFileSizeLimitSignal();
        const rlimit limit{10, 10};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 1;
        const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Ten bytes just reach the limit and must succeed. The byte past it is a separate write,
        // because one write across the limit would come back short instead of failing.
        if (::write(file, "0123456789", 10) != 10) return 2;
        return ::write(file, "x", 1) == -1 && errno == EFBIG ? 0 : 3;
    });
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace pw::platform
