#include "engine/output/side_by_side_packages.h"

#include <stdexcept>
#include <string_view>
#include <system_error>
#include <utility>

#include "engine/job/split_error.h"
#include "engine/output/workbook_package.h"
#include "platform/file.h"

namespace pw::engine {

// What the run's thread hands a package's worker: the header, the text of rows (the first may
// go on from the chunk before, the last may go on in the next), then perhaps the package's end.
struct SideBySidePackages::Chunk {
    enum class End { None, Close, Abandon };
    HeldBytes* header = nullptr;     // written before the rows
    std::string bytes;               // the rows' text, without line breaks
    std::vector<std::size_t> ends;   // where each row that ends here ends in bytes
    std::vector<std::int64_t> lines;  // with a line source: each such row's line
    std::int64_t openLine = 0;       // the line of the row still open after bytes
    End end = End::None;
};

struct SideBySidePackages::Lane {
    std::int64_t order = 0;  // its place in the run, from 1
    std::string path;
    std::unique_ptr<RowPackage> real;
    std::deque<Chunk> chunks;  // handed over, not yet taken
    bool served = false;       // a worker is at it
    bool done = false;         // its end is done (or skipped)
    bool failed = false;       // its work failed: nothing more is done
    bool closed = false;       // closed whole
    bool removed = false;      // the package went for holding no row
    // The worker's: a row is open in the real package, begun on this line.
    bool rowOpen = false;
    std::int64_t rowLine = 0;
};

// The package the sequence sees: it gathers what it is given into chunks for its lane.
class SideBySidePackages::Handle final : public RowPackage {
public:
    Handle(SideBySidePackages& owner, std::shared_ptr<Lane> lane)
        : owner_(owner), lane_(std::move(lane)) {}
    ~Handle() override {
        if (ended_) return;
        // Let go without an end (only after a failure elsewhere): it goes as abandoned.
        try {
            End(Chunk::End::Abandon);
        } catch (...) {
        }
    }

    const std::string& path() const override { return lane_->path; }
    void WriteHeader(HeldBytes& header) override {
        owner_.ThrowIfFailed();
        chunk_.header = &header;
    }
    void WriteRow(std::string_view row) override {
        WriteText(row);
        EndRow();
    }
    void WriteText(std::string_view piece) override {
        owner_.ThrowIfFailed();
        if (!rowOpen_) {
            rowOpen_ = true;
            if (owner_.line_) rowLine_ = owner_.line_();
        }
        // Pieces are whole characters: they go on whole, never cut at a chunk's end.
        chunk_.bytes.append(piece);
        if (chunk_.bytes.size() >= kChunkBytes) Flush();
    }
    void EndRow() override {
        owner_.ThrowIfFailed();
        rowOpen_ = false;
        chunk_.ends.push_back(chunk_.bytes.size());
        if (owner_.line_) chunk_.lines.push_back(rowLine_);
        if (chunk_.bytes.size() >= kChunkBytes || chunk_.ends.size() >= kChunkBytes / 8) Flush();
    }
    void MoveOpenRowTo(RowPackage& /*next*/) override {
        throw std::logic_error("packages written side by side have no size limit");
    }
    void Close() override {
        owner_.ThrowIfFailed();
        End(Chunk::End::Close);
    }
    void Abandon() override {
        if (!ended_) End(Chunk::End::Abandon);
        owner_.WaitForLane(*lane_);
        removed_ = lane_->removed;
    }
    bool removed() const override { return removed_; }

private:
    void Flush() {
        chunk_.openLine = rowLine_;
        owner_.Hand(*lane_, std::move(chunk_));
        chunk_ = Chunk();
    }
    void End(Chunk::End end) {
        ended_ = true;
        chunk_.end = end;
        Flush();
    }

    SideBySidePackages& owner_;
    std::shared_ptr<Lane> lane_;
    Chunk chunk_;
    bool rowOpen_ = false;
    std::int64_t rowLine_ = 0;
    bool ended_ = false;
    bool removed_ = false;
};

SideBySidePackages::SideBySidePackages(RowPackages& inner, std::size_t workers,
                                       SplitObserver& observer, LineSource line)
    : inner_(inner),
      observer_(observer),
      events_(*this),
      line_(std::move(line)),
      workerCount_(std::max<std::size_t>(workers, 1)) {}

SideBySidePackages::~SideBySidePackages() {
    {
        std::unique_lock lock(mutex_);
        WaitForAll(lock);
        RemoveAfterFailure(lock);
        ending_ = true;
    }
    work_.notify_all();
    for (std::thread& worker : workers_) worker.join();
}

void SideBySidePackages::OrderedEvents::readingWorkbook() {
    std::lock_guard lock(owner_.eventsMutex_);
    owner_.observer_.readingWorkbook();
}

void SideBySidePackages::OrderedEvents::packageOpened(const std::string& path,
                                                      std::int64_t number) {
    std::lock_guard lock(owner_.eventsMutex_);
    owner_.waitingEvents_.push_back({owner_.opened_, path, number});
    owner_.TellEventsLocked();
}

void SideBySidePackages::OrderedEvents::progress(std::int64_t bytes, std::int64_t total) {
    std::lock_guard lock(owner_.eventsMutex_);
    owner_.observer_.progress(bytes, total);
}

void SideBySidePackages::OrderedEvents::rowsSetAside(const SetAsideBytes& bytes) {
    std::lock_guard lock(owner_.eventsMutex_);
    owner_.observer_.rowsSetAside(bytes);
}

std::stop_token SideBySidePackages::OrderedEvents::stopToken() {
    std::lock_guard lock(owner_.eventsMutex_);
    return owner_.observer_.stopToken();
}

void SideBySidePackages::OrderedEvents::warning(const RunWarning& warning) {
    std::lock_guard lock(owner_.eventsMutex_);
    owner_.TellEventsLocked();
    owner_.observer_.warning(warning);
}

void SideBySidePackages::OrderedEvents::completed() {
    std::lock_guard lock(owner_.eventsMutex_);
    owner_.observer_.completed();
}

void SideBySidePackages::OrderedEvents::cancelled(std::int64_t packagesWritten) {
    std::lock_guard lock(owner_.eventsMutex_);
    owner_.observer_.cancelled(packagesWritten);
}

void SideBySidePackages::TellEvents() {
    std::lock_guard lock(eventsMutex_);
    TellEventsLocked();
}

void SideBySidePackages::TellEventsLocked() {
    while (!waitingEvents_.empty()) {
        const Event& event = waitingEvents_.front();
        const std::int64_t failed = failedOrder_.load();
        // A package is opened once every one before it is whole; none after a failed one.
        if ((failed != 0 && event.order > failed) || event.order > complete_.load() + 1) return;
        const Event told = std::move(waitingEvents_.front());
        waitingEvents_.pop_front();
        observer_.packageOpened(told.path, told.number);
    }
}

void SideBySidePackages::ThrowIfFailed() {
    if (failedOrder_.load(std::memory_order_relaxed) == 0) return;
    std::lock_guard lock(mutex_);
    if (thrownOrder_ == failedOrder_) return;
    thrownOrder_ = failedOrder_;
    std::rethrow_exception(failure_);
}

std::unique_ptr<RowPackage> SideBySidePackages::Open(std::unique_ptr<PackageOutput> output) {
    auto lane = std::make_shared<Lane>();
    {
        // A package in flight for each worker and the one being filled: the real packages'
        // buffers, compressors and descriptors stay few.
        std::unique_lock lock(mutex_);
        change_.wait(lock, [&] { return lanes_.size() <= workerCount_ || failedOrder_ != 0; });
    }
    try {
        ThrowIfFailed();
    } catch (...) {
        // One thread would have stopped before making it.
        try {
            output->Discard();
        } catch (...) {
        }
        throw;
    }
    TellEvents();
    lane->path = output->path();
    lane->real = inner_.Open(std::move(output));
    while (workers_.size() < workerCount_) {
        try {
            workers_.emplace_back([this] { Serve(); });
        } catch (const std::system_error&) {
            if (!workers_.empty()) break;  // fewer threads do the work
            throw;
        }
    }
    std::lock_guard lock(mutex_);
    lane->order = ++opened_;
    lanes_.push_back(lane);
    return std::make_unique<Handle>(*this, std::move(lane));
}

void SideBySidePackages::Close(std::unique_ptr<RowPackage>& package) {
    package->Close();
    package.reset();
}

void SideBySidePackages::Hand(Lane& lane, Chunk&& chunk) {
    const std::size_t size = chunk.bytes.size();
    {
        std::unique_lock lock(mutex_);
        const std::size_t budget = kBudgetPerWorker * workerCount_;
        change_.wait(lock, [&] { return queued_ == 0 || queued_ + size <= budget || failedOrder_ != 0; });
        queued_ += size;
        lane.chunks.push_back(std::move(chunk));
    }
    work_.notify_one();
    TellEvents();
}

void SideBySidePackages::WaitForLane(const Lane& lane) {
    std::unique_lock lock(mutex_);
    change_.wait(lock, [&] { return lane.done; });
}

void SideBySidePackages::WaitForAll(std::unique_lock<std::mutex>& lock) {
    change_.wait(lock, [&] { return lanes_.empty(); });
}

void SideBySidePackages::Wait() {
    {
        std::unique_lock lock(mutex_);
        WaitForAll(lock);
        RemoveAfterFailure(lock);
    }
    TellEvents();
    // An earlier package may have failed after a later one's failure was thrown: the earliest
    // is the one the run ends with.
    ThrowIfFailed();
}

void SideBySidePackages::RemoveAfterFailure(std::unique_lock<std::mutex>& /*lock*/) {
    // One thread writing the packages in turn would never have made these.
    // What cannot be removed stays unsaid: the failure reported is the earlier package's.
    for (const std::shared_ptr<Lane>& lane : afterFailure_) {
        lane->real.reset();
        platform::RemoveFile(lane->path);
    }
    afterFailure_.clear();
}

std::shared_ptr<SideBySidePackages::Lane> SideBySidePackages::NextLane() {
    for (const std::shared_ptr<Lane>& lane : lanes_) {
        if (!lane->served && !lane->chunks.empty()) return lane;
    }
    return nullptr;
}

void SideBySidePackages::Serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
        std::shared_ptr<Lane> lane;
        work_.wait(lock, [&] { return ending_ || (lane = NextLane()) != nullptr; });
        if (!lane) return;
        lane->served = true;
        while (!lane->chunks.empty()) {
            Chunk chunk = std::move(lane->chunks.front());
            lane->chunks.pop_front();
            const std::int64_t failed = failedOrder_.load();
            const bool skip = lane->failed || (failed != 0 && lane->order > failed);
            lock.unlock();
            if (!skip) Work(*lane, chunk);
            lock.lock();
            queued_ -= chunk.bytes.size();
            if (chunk.end != Chunk::End::None) lane->done = true;
            change_.notify_all();
        }
        lane->served = false;
        // Done packages leave in order: the whole ones count, those after a failure go later.
        while (!lanes_.empty() && lanes_.front()->done) {
            const std::shared_ptr<Lane>& front = lanes_.front();
            const std::int64_t failed = failedOrder_.load();
            if (failed != 0 && front->order > failed) {
                afterFailure_.push_back(front);
            } else if (front->closed && (failed == 0 || front->order < failed)) {
                complete_ = front->order;
            }
            lanes_.pop_front();
        }
        change_.notify_all();
        // The next package's opening is told now, not when the run's thread comes back (it may
        // wait for input a long while).
        lock.unlock();
        TellEvents();
        lock.lock();
    }
}

void SideBySidePackages::Work(Lane& lane, Chunk& chunk) {
    RowPackage& real = *lane.real;
    std::int64_t line = lane.rowLine;  // of the row being written, for its error
    bool closing = false;
    try {
        if (chunk.header) {
            try {
                real.WriteHeader(*chunk.header);
            } catch (const platform::SystemError& error) {
                throw SplitError(std::string("Cannot keep the header row in a temporary file. ") +
                                 error.what());
            }
        }
        PackageWriter* const lines = real.lines();  // the package's own, while it lives
        std::size_t at = 0;
        for (std::size_t row = 0; row < chunk.ends.size(); ++row) {
            const std::string_view text(chunk.bytes.data() + at, chunk.ends[row] - at);
            if (!chunk.lines.empty()) line = chunk.lines[row];
            if (!lane.rowOpen && lines) {
                lines->WriteLine(text);
            } else {
                real.WriteText(text);
                real.EndRow();
            }
            lane.rowOpen = false;
            at = chunk.ends[row];
        }
        if (at < chunk.bytes.size()) {
            lane.rowOpen = true;
            lane.rowLine = line = chunk.openLine;
            real.WriteText(std::string_view(chunk.bytes).substr(at));
        }
        if (chunk.end == Chunk::End::Close) {
            closing = true;
            real.Close();
            lane.closed = true;
        } else if (chunk.end == Chunk::End::Abandon) {
            real.Abandon();
            lane.removed = real.removed();
        }
    } catch (const CellLimitError& error) {
        Failed(lane, std::make_exception_ptr(SplitError(error.TextAt(line))), !closing);
    } catch (...) {
        Failed(lane, std::current_exception(), !closing);
    }
}

void SideBySidePackages::Failed(Lane& lane, std::exception_ptr error, bool abandon) {
    // As the sequence gives up a package whose writing failed: its writer has cut it back to
    // its whole rows; the open row goes, and the package when it holds none. A package whose
    // close failed is left as its close left it.
    if (abandon) {
        try {
            lane.real->Abandon();
        } catch (...) {
        }
    }
    std::lock_guard lock(mutex_);
    lane.failed = true;
    lane.removed = lane.real->removed();
    const std::int64_t failed = failedOrder_.load();
    if (failed == 0 || lane.order < failed) {
        failure_ = std::move(error);
        failedOrder_ = lane.order;
    }
    change_.notify_all();
}

}  // namespace pw::engine
