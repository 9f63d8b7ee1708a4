#pragma once
// Threads kept for pieces of work that run side by side: the calling thread and up to
// threads - 1 others take the parts of one piece in turn, and the call returns once every part
// is done. The threads are started when first needed and kept for the next piece; a thread that
// cannot be had leaves the parts to the others.
// A batch the caller waits for as a whole, in no order: packages that must come back one by one
// in order while later ones run are PackageWorkers' (or SideBySidePackages') work.

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace pw::engine {

class WorkerThreads {
public:
    // part(index, worker): part index (0 to parts - 1) on worker 0 to threads() - 1; each
    // worker runs one part at a time. It must not throw.
    using Part = std::function<void(std::size_t index, std::size_t worker)>;

    explicit WorkerThreads(std::size_t threads) : threads_(threads < 1 ? 1 : threads) {}
    ~WorkerThreads();
    WorkerThreads(const WorkerThreads&) = delete;
    WorkerThreads& operator=(const WorkerThreads&) = delete;

    std::size_t threads() const { return threads_; }
    // Runs every part and returns once all are done. Called from one thread at a time.
    void Run(std::size_t parts, const Part& part);

private:
    // seen: the last piece before the thread started.
    void Serve(std::size_t worker, std::size_t seen);
    // Takes parts of the current piece until none is left.
    void TakeParts(std::size_t worker, std::unique_lock<std::mutex>& lock);

    std::size_t threads_;
    std::vector<std::thread> started_;
    std::mutex mutex_;
    std::condition_variable work_;  // a piece came, or the end
    std::condition_variable done_;  // the piece's last part ended
    const Part* part_ = nullptr;
    std::size_t parts_ = 0;
    std::size_t next_ = 0;     // the next part to take
    std::size_t running_ = 0;  // parts taken and not yet done
    std::size_t piece_ = 0;    // counts the pieces, so that a thread takes each once
    bool ending_ = false;
};

}  // namespace pw::engine
