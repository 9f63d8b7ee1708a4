/*
 * Parts are handed out by a counter under one mutex, so whichever thread is free takes the next
 * index, and the caller works along as worker 0. Run announces a piece by raising piece_, which
 * wakes the waiting threads. It returns only when the counter is used up and no part is running,
 * so the caller's function object outlives its use.
 */
#include "engine/output/worker_threads.h"

#include <algorithm>
#include <system_error>

namespace pw::engine {

WorkerThreads::~WorkerThreads() {
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
    }
    work_.notify_all();
    for (std::thread& thread : started_) thread.join();
}

void WorkerThreads::TakeParts(std::size_t worker, std::unique_lock<std::mutex>& lock) {
    while (next_ < parts_) {
        const std::size_t index = next_++;
        ++running_;
        // The part runs unlocked so that other threads can take theirs meanwhile.
        lock.unlock();
        (*part_)(index, worker);
        lock.lock();
        if (--running_ == 0 && next_ >= parts_) done_.notify_all();
    }
}

void WorkerThreads::Serve(std::size_t worker, std::size_t seen) {
    std::unique_lock lock(mutex_);
    for (;;) {
        work_.wait(lock, [&] { return ending_ || piece_ != seen; });
        if (ending_) return;
        seen = piece_;
        TakeParts(worker, lock);
    }
}

void WorkerThreads::Run(std::size_t parts, const Part& part) {
    if (parts == 0) return;
    // The caller counts as one: 4 threads and 3 parts want 2 helpers, workers 1 and 2.
    const std::size_t wanted = std::min(threads_, parts) - 1;
    while (started_.size() < wanted) {
        try {
            // It takes the piece that is about to come.
            const std::size_t worker = started_.size() + 1, seen = piece_;
            started_.emplace_back([this, worker, seen] { Serve(worker, seen); });
        } catch (const std::system_error&) {
            threads_ = started_.size() + 1;  // no more to be had: the others do the parts
            break;
        }
    }
    std::unique_lock lock(mutex_);
    part_ = &part;
    parts_ = parts;
    next_ = 0;
    ++piece_;
    if (!started_.empty()) work_.notify_all();
    TakeParts(0, lock);
    done_.wait(lock, [&] { return running_ == 0; });
    part_ = nullptr;
    // A helper that wakes late finds no part left and waits for the next piece.
    parts_ = 0;
}

}  // namespace pw::engine
