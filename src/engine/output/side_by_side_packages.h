#pragma once
// Packages of one form (text through the package writer, or workbooks) written side by side: the
// run's thread names, creates and fills them in order as ever, but what it hands a package goes,
// in bounded chunks, to worker threads that do the package's work (encoding, line breaks, cells,
// compression, the writes), each package on one worker at a time, in the order its rows came.
// The run's thread waits only when all the chunks together reach the budget, so a worker never
// holds a whole package and memory stays bounded whatever the packages' size.
//
// What the run leaves and tells is what one thread writing the packages in turn would: a
// package's "opened" event reaches the observer only once every package before it is complete;
// when a package's work fails, the run ends with that package's error (the earliest package's,
// when several fail), that package cut back to its whole rows by its own writer, every package
// before it whole, and every package after it removed, its event never told.
//
// The form's packages must not need answers from their work while the rows come: no size limit,
// no characters replaced (the sequence reads neither from these packages).
//
// Threads of its own, not PackageWorkers': a package's rows come as the run's thread reads them,
// so a worker takes the chunks of any package that has some, rather than wait on one package.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/job/split_job.h"
#include "engine/output/row_package.h"

namespace pw::engine {

class SideBySidePackages final : public RowPackages {
public:
    // The line of the input's current record (for the error of a row beyond a worksheet's
    // limits); none: such errors carry no line of their own.
    using LineSource = std::function<std::int64_t()>;

    // inner: makes and closes the real packages; must outlive these. workers: threads doing the
    // packages' work. observer: where the events go, in order (see events()).
    SideBySidePackages(RowPackages& inner, std::size_t workers, SplitObserver& observer,
                       LineSource line = {});
    // Waits for the work in flight without reporting; packages not complete go.
    ~SideBySidePackages() override;
    SideBySidePackages(const SideBySidePackages&) = delete;
    SideBySidePackages& operator=(const SideBySidePackages&) = delete;

    // The observer to give the sequence and the feed of its rows: its "opened" events wait for
    // the packages before; the rest goes straight to the observer.
    SplitObserver& events() { return events_; }

    std::unique_ptr<RowPackage> Open(std::unique_ptr<PackageOutput> output) override;
    // Hands the package's end to its worker and takes the package (package is then null).
    void Close(std::unique_ptr<RowPackage>& package) override;
    // Waits for every package's work; removes the packages after a failed one; throws that
    // failure unless it was thrown already.
    void Wait() override;

    // Bytes of rows waiting for the workers, all packages together, before the run's thread waits.
    static constexpr std::size_t kBudgetPerWorker = std::size_t{1} << 20;
    // A package's rows go to its worker in chunks of about this size (whole pieces of rows).
    static constexpr std::size_t kChunkBytes = std::size_t{64} << 10;

    struct Lane;
    class Handle;

private:
    // Every call of the run's observer goes through here, one at a time: the "opened" events
    // may be told from a worker (as soon as the packages before are whole, while the run's
    // thread waits for input).
    class OrderedEvents final : public SplitObserver {
    public:
        explicit OrderedEvents(SideBySidePackages& owner) : owner_(owner) {}
        void readingWorkbook() override;
        void packageOpened(const std::string& path, std::int64_t number) override;
        void progress(std::int64_t bytes, std::int64_t total) override;
        void rowsSetAside(const SetAsideBytes& bytes) override;
        std::stop_token stopToken() override;
        void warning(const RunWarning& warning) override;
        void completed() override;
        void cancelled(std::int64_t packagesWritten) override;

    private:
        SideBySidePackages& owner_;
    };
    struct Chunk;
    struct Event {
        std::int64_t order;  // the package's place in the run, from 1
        std::string path;
        std::int64_t number;
    };

    // On the run's thread: a chunk for the lane's worker; waits while the budget is spent.
    void Hand(Lane& lane, Chunk&& chunk);
    // On the run's thread: waits until the lane's end is done.
    void WaitForLane(const Lane& lane);
    // Throws the failure the first time the run's thread meets it.
    void ThrowIfFailed();
    // Tells the events whose packages' predecessors are complete.
    void TellEvents();
    void TellEventsLocked();
    void WaitForAll(std::unique_lock<std::mutex>& lock);
    void Serve();
    // A lane with chunks that no worker serves, the earliest; none.
    std::shared_ptr<Lane> NextLane();
    void Work(Lane& lane, Chunk& chunk);
    // The lane's work failed: its package takes back its open row (abandon); the failure is
    // kept when it is the earliest.
    void Failed(Lane& lane, std::exception_ptr error, bool abandon);
    // Removes the packages after the earliest failed one (all work done).
    void RemoveAfterFailure(std::unique_lock<std::mutex>& lock);

    RowPackages& inner_;
    SplitObserver& observer_;
    OrderedEvents events_;
    LineSource line_;
    std::size_t workerCount_;
    std::vector<std::thread> workers_;

    std::mutex mutex_;
    std::condition_variable work_;    // a chunk came, or the end
    std::condition_variable change_;  // a chunk was done, or a lane
    std::deque<std::shared_ptr<Lane>> lanes_;  // in order, those not yet done
    std::int64_t opened_ = 0;                  // packages opened (the last one's order)
    std::atomic<std::int64_t> complete_ = 0;   // the first complete_ packages are whole
    std::size_t queued_ = 0;                   // bytes in chunks not yet done
    std::atomic<std::int64_t> failedOrder_ = 0;  // the earliest failed package; 0: none
    std::exception_ptr failure_;        // the earliest failed package's
    std::int64_t thrownOrder_ = 0;      // the failed package whose failure was thrown
    bool ending_ = false;
    std::vector<std::shared_ptr<Lane>> afterFailure_;  // to remove once all work is done
    std::mutex eventsMutex_;  // the observer's calls, waitingEvents_; never taken inside mutex_
    std::deque<Event> waitingEvents_;
};

}  // namespace pw::engine
