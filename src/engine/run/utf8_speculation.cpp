#include "engine/run/utf8_speculation.h"

#include <functional>
#include <utility>

#include "engine/job/split_error.h"
#include "platform/file.h"

namespace pw::engine {

// Passes every output on, and notes the path of each package made.
class Utf8Speculation::RecordedOutputs final : public PackageOutputs {
public:
    RecordedOutputs(std::unique_ptr<PackageOutputs> outputs, Utf8Speculation& owner)
        : outputs_(std::move(outputs)), owner_(owner) {}
    std::unique_ptr<PackageOutput> Open(std::int64_t number, const std::string& candidate) override {
        std::unique_ptr<PackageOutput> output = outputs_->Open(number, candidate);
        const std::lock_guard lock(owner_.createdMutex_);
        if (owner_.answer_ == Answer::Utf8) {
            // Nothing is taken back once the file is known to be UTF-8: the names go, so that a
            // run of many packages keeps no list of them.
            if (!owner_.created_.empty()) std::vector<std::string>().swap(owner_.created_);
        } else {
            owner_.created_.push_back(output->path());
        }
        return output;
    }
    void Finish() override { outputs_->Finish(); }

private:
    std::unique_ptr<PackageOutputs> outputs_;
    Utf8Speculation& owner_;
};

Utf8Speculation::Utf8Speculation(SplitObserver& observer) : observer_(observer) {
    userStop_.emplace(observer.stopToken(), std::function<void()>([this] { stop_.request_stop(); }));
}

Utf8Speculation::~Utf8Speculation() {
    Abandon();
}

void Utf8Speculation::Check(std::function<bool(std::stop_token)> isUtf8) {
    checking_ = true;
    check_ = std::jthread([this, isUtf8 = std::move(isUtf8)](std::stop_token stop) {
        try {
            const bool utf8 = isUtf8(stop);
            answer_ = utf8 ? Answer::Utf8 : Answer::NotUtf8;
            // No need to split on: the run stops after its row and is undone.
            if (!utf8) stop_.request_stop();
        } catch (const StopRequested&) {
        } catch (...) {
            checkError_ = std::current_exception();
        }
    });
}

void Utf8Speculation::NotNeeded() {
    answer_ = Answer::Utf8;
}

void Utf8Speculation::Wait() {
    if (check_.joinable()) check_.join();
}

void Utf8Speculation::Confirm() {
    Wait();
    if (checkError_) {
        heldBack_.clear();
        std::rethrow_exception(checkError_);
    }
    if (answer_ == Answer::NotUtf8) {
        heldBack_.clear();
        throw NotUtf8();
    }
    // Nothing was checked (the run ended before it began): nothing is in doubt.
    answer_ = Answer::Utf8;
    Flush();
}

void Utf8Speculation::Release() {
    Abandon();
    if (answer_ == Answer::NotUtf8) return;
    answer_ = Answer::Utf8;
    Flush();
}

void Utf8Speculation::Abandon() {
    if (!check_.joinable()) return;
    check_.request_stop();
    check_.join();
}

std::unique_ptr<PackageOutputs> Utf8Speculation::Recorded(std::unique_ptr<PackageOutputs> outputs) {
    return std::make_unique<RecordedOutputs>(std::move(outputs), *this);
}

std::size_t Utf8Speculation::recordedPackages() const {
    const std::lock_guard lock(createdMutex_);
    return created_.size();
}

void Utf8Speculation::Discard() {
    heldBack_.clear();
    const std::lock_guard lock(createdMutex_);
    // One the run gave up itself is gone already.
    for (const std::string& path : created_) platform::RemoveFile(path);
    created_.clear();
}

void Utf8Speculation::Pass(Event event) {
    switch (answer_.load()) {
    case Answer::NotUtf8: return;  // the run is about to be undone
    case Answer::Pending: heldBack_.push_back(std::move(event)); return;
    case Answer::Utf8: break;
    }
    Flush();
    Deliver(event);
}

void Utf8Speculation::Flush() {
    for (const Event& event : std::exchange(heldBack_, {})) Deliver(event);
}

void Utf8Speculation::Deliver(const Event& event) {
    switch (event.kind) {
    case Event::ReadingWorkbook: observer_.readingWorkbook(); break;
    case Event::PackageOpened: observer_.packageOpened(event.text, event.number); break;
    case Event::Warning: observer_.warning(event.warning); break;
    case Event::Completed: observer_.completed(); break;
    case Event::Cancelled: observer_.cancelled(event.number); break;
    }
}

void Utf8Speculation::HeldBackObserver::readingWorkbook() {
    owner_.Pass({Event::ReadingWorkbook, {}});
}

void Utf8Speculation::HeldBackObserver::packageOpened(const std::string& path,
                                                      std::int64_t number) {
    owner_.Pass({Event::PackageOpened, path, number});
}

void Utf8Speculation::HeldBackObserver::completed() {
    owner_.Pass({Event::Completed, {}});
}

void Utf8Speculation::HeldBackObserver::cancelled(std::int64_t packagesWritten) {
    owner_.Pass({Event::Cancelled, {}, packagesWritten});
}

void Utf8Speculation::HeldBackObserver::warning(const RunWarning& warning) {
    owner_.Pass({Event::Warning, {}, 0, warning});
}

void Utf8Speculation::HeldBackObserver::progress(std::int64_t bytesRead, std::int64_t totalBytes) {
    // Progress may show at once: a second pass, if one comes, starts it again from nothing.
    owner_.observer_.progress(bytesRead, totalBytes);
}

void Utf8Speculation::HeldBackObserver::rowsSetAside(const SetAsideBytes& bytes) {
    owner_.observer_.rowsSetAside(bytes);
}

}  // namespace pw::engine
