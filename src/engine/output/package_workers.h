#pragma once
// Packages written side by side: each package's work runs on one of a few threads, and the
// caller takes the packages back in the order it handed them in, so that it can tell of them,
// and decide which stay, in package order, as if they had been written one after the other.
//
// A package's work is stopped when the user stops the run, or when the caller stops every
// package still pending once one failed or stopped (StopAll); it then ends after the row it is
// writing and says how far it came. Nothing is lost between the threads: every package handed in
// is handed back.
//
// Not WorkerThreads (a batch of parts the caller waits for as a whole) nor SideBySidePackages
// (rows handed over as the run's thread reads them): here a package's whole work, its reading
// included, is one task, and packages go back one by one while later ones still run.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

namespace pw::engine {

// Whether a package's work is to end: the user's stop, or the run's beyond a failure.
class PackageStop {
public:
    PackageStop(const std::stop_token& user, const std::stop_token& run) : user_(user), run_(run) {}
    bool requested() const { return user_.stop_requested() || run_.stop_requested(); }

private:
    const std::stop_token& user_;
    const std::stop_token& run_;
};

class PackageWork {
public:
    virtual ~PackageWork() = default;
    // On a worker thread. Throws what the package met; the package is then as its writer left
    // it (whole rows only).
    virtual void Write(const PackageStop& stop) = 0;
};

class PackageWorkers {
public:
    // threads: at least 1 (fewer when no more can be had; std::system_error when none can).
    // userStop: the run's stop, which every package's work sees.
    PackageWorkers(int threads, std::stop_token userStop);
    // Stops the work still handed in and waits for the threads; take every package back first
    // for their outcomes.
    ~PackageWorkers();
    PackageWorkers(const PackageWorkers&) = delete;
    PackageWorkers& operator=(const PackageWorkers&) = delete;

    // Hands in the next package's work.
    void Add(std::unique_ptr<PackageWork> work);
    // Packages handed in and not taken back yet.
    std::size_t pending() const;

    struct Done {
        std::unique_ptr<PackageWork> work;
        std::exception_ptr failure;  // what its Write threw
    };
    // The earliest package not taken back, once its work has ended; nullopt when Wake() came
    // first (or nothing is pending).
    std::optional<Done> Next();
    // From a package's work: lets the caller of Next() look at progress.
    void Wake();
    // Stops the work of every package pending, and of those handed in later.
    void StopAll();

private:
    struct Slot {
        std::unique_ptr<PackageWork> work;
        std::exception_ptr failure;
        bool done = false;
    };
    void Work();

    std::stop_token userStop_;
    std::stop_source stopAll_;
    mutable std::mutex mutex_;
    std::condition_variable workReady_;  // to the threads
    std::condition_variable changed_;    // to the caller: a package done, or a wake
    std::deque<std::shared_ptr<Slot>> slots_;  // handed in, not taken back, in order
    std::size_t started_ = 0;   // of slots_, those a thread has taken
    std::uint64_t wakes_ = 0;
    bool closing_ = false;
    std::vector<std::jthread> threads_;
};

}  // namespace pw::engine
