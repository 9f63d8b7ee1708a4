#pragma once
// A descriptor that becomes readable once a stop is requested, from whichever thread asks: polled
// beside what a wait is for, it ends the wait at the stop (inside the platform layer only).

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <stop_token>

#include "platform/file.h"

namespace pw::platform::posix {

class StopBell {
public:
    // Throws SystemError when the system has no descriptor to give.
    explicit StopBell(const std::stop_token& stop) : fd_(Open()), ring_(stop, Ring{fd_.get()}) {}
    StopBell(const StopBell&) = delete;
    StopBell& operator=(const StopBell&) = delete;

    int descriptor() const { return fd_.get(); }

private:
    struct Ring {
        int fd;
        void operator()() const noexcept {
            const std::uint64_t one = 1;
            // Fails only when the counter is full, and then it has rung already.
            [[maybe_unused]] const ssize_t written = ::write(fd, &one, sizeof one);
        }
    };
    static Descriptor Open() {
        const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (fd < 0) throw SystemError(errno);
        return Descriptor(fd);
    }

    Descriptor fd_;  // before ring_: rung from the moment ring_ exists, closed after it has gone
    std::stop_callback<Ring> ring_;
};

}  // namespace pw::platform::posix
