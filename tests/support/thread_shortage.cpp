/*
 * Keeps one process-wide count that ThreadShortage sets and the pthread_create here uses up before
 * forwarding to the real one.
 */
#include "support/thread_shortage.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>

namespace {

// Threads that may still start; below 0: as many as the system gives.
std::atomic<int> threadsLeft{-1};

}  // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                              void* (*start)(void*), void* argument) {
    using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    // RTLD_NEXT skips this definition, which would otherwise call itself.
    static const auto real = reinterpret_cast<Create>(::dlsym(RTLD_NEXT, "pthread_create"));
    for (int left = threadsLeft.load(); left >= 0;) {
        if (left == 0) return EAGAIN;
        // A failed exchange reloads left, so of two callers racing for the last start, one gets
        // EAGAIN.
        if (threadsLeft.compare_exchange_weak(left, left - 1)) break;
    }
    return real(thread, attributes, start, argument);
}

namespace pw::test {

ThreadShortage::ThreadShortage(int threads) { threadsLeft = threads; }
// Lifts the limit entirely, whatever it was before, so lifetimes must not overlap.
ThreadShortage::~ThreadShortage() { threadsLeft = -1; }

}  // namespace pw::test
