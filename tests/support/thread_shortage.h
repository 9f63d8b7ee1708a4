#pragma once
// While a ThreadShortage lives, the process can start only so many more threads: further
// pthread_create calls fail with EAGAIN, as when a system's limit of threads is reached. The
// program that uses it links support/thread_shortage.cpp, whose pthread_create stands in front
// of the C library's.

namespace pw::test {

class ThreadShortage {
public:
    explicit ThreadShortage(int threads);
    ~ThreadShortage();
    ThreadShortage(const ThreadShortage&) = delete;
    ThreadShortage& operator=(const ThreadShortage&) = delete;
};

}  // namespace pw::test
