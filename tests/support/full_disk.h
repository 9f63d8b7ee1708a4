#pragma once
// While a DiskFullAfter lives, writes through the file layer succeed for so many more bytes, then
// fail as on a full disk (ENOSPC). The rest of the file calls are the real ones.

#include <sys/types.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>

#include "platform/file.h"

namespace pw::test {

class DiskFullAfter {
public:
    explicit DiskFullAfter(long bytes) : scoped_(Calls()) { Budget() = bytes; }

private:
    // Shared by packages written on several threads at once.
    static std::atomic<long>& Budget() {
        static std::atomic<long> budget = 0;
        return budget;
    }
    static ssize_t Write(int fd, const void* data, size_t size) {
        long left = Budget().load();
        size_t n = 0;
        do {
            if (left <= 0) {
                errno = ENOSPC;
                return -1;
            }
            n = std::min(size, static_cast<size_t>(left));
        } while (!Budget().compare_exchange_weak(left, left - static_cast<long>(n)));
        return platform::SystemFileCalls().write(fd, data, n);
    }
    static platform::FileCalls Calls() {
        platform::FileCalls calls = platform::SystemFileCalls();
        calls.write = &Write;
        return calls;
    }

    platform::ScopedFileCalls scoped_;
};

}  // namespace pw::test
