#pragma once
// Automatic detection in one pass: a file without a byte-order mark is split as UTF-8 at once
// while a second thread checks that the whole file is UTF-8. Until the answer is in, what the run
// tells its observer is held back; when the file turns out not to be UTF-8 the run stops, the
// packages it created are removed and the caller splits again as ANSI. The packages are the
// same as if the file had been checked first, and a UTF-8 file is read once on the split's side.

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "engine/output/package_output.h"
#include "engine/job/split_job.h"

namespace pw::engine {

// Thrown through the run once the file is known not to be UTF-8.
class NotUtf8 : public std::exception {
public:
    const char* what() const noexcept override { return "The input is not UTF-8"; }
};

class Utf8Speculation {
public:
    explicit Utf8Speculation(SplitObserver& observer);
    ~Utf8Speculation();
    Utf8Speculation(const Utf8Speculation&) = delete;
    Utf8Speculation& operator=(const Utf8Speculation&) = delete;

    // What the run reports to: held back until the answer, then passed on. Its stop token ends
    // the run when the user stops it or when the file turns out not to be UTF-8.
    SplitObserver& observer() { return held_; }

    // Starts isUtf8 (the check of the whole input) on a thread of its own.
    void Check(std::function<bool(std::stop_token)> isUtf8);
    // No check is needed (a byte-order mark chose the encoding): the answer is yes at once.
    void NotNeeded();
    // Waits for the check, then lets what was held back through. Throws NotUtf8 when the file is
    // not UTF-8, and what the check met when it could not read the file.
    void Confirm();
    // Ends the check without an answer; joined before the text goes.
    void Abandon();
    // Waits for the check's answer (or its failure), without letting anything through.
    void Wait();
    // Lets what was held back through.
    void Release();
    // Drops what was held back and removes every package the recorded outputs created.
    void Discard();

    // A check was started: the input is read as UTF-8 on a guess.
    bool checking() const { return checking_; }
    // The check found a byte that is not UTF-8.
    bool notUtf8() const { return answer_ == Answer::NotUtf8; }
    // The check could not read the input to its end (a read error, damaged compressed data).
    bool checkFailed() const { return checkError_ != nullptr; }

    // Packages made through these outputs are removed when the guess was wrong.
    std::unique_ptr<PackageOutputs> Recorded(std::unique_ptr<PackageOutputs> outputs);
    // Packages noted for removal: those made while the answer was not in.
    std::size_t recordedPackages() const;

private:
    enum class Answer { Pending, Utf8, NotUtf8 };

    class HeldBackObserver final : public SplitObserver {
    public:
        explicit HeldBackObserver(Utf8Speculation& owner) : owner_(owner) {}
        void readingWorkbook() override;
        void packageOpened(const std::string& path, std::int64_t number) override;
        void progress(std::int64_t bytesRead, std::int64_t totalBytes) override;
        void rowsSetAside(const SetAsideBytes& bytes) override;
        std::stop_token stopToken() override { return owner_.stop_.get_token(); }
        void warning(const RunWarning& warning) override;
        void completed() override;
        void cancelled(std::int64_t packagesWritten) override;

    private:
        Utf8Speculation& owner_;
    };
    class RecordedOutputs;
    struct Event {
        enum Kind { ReadingWorkbook, PackageOpened, Warning, Completed, Cancelled } kind;
        std::string text;         // the package's path
        std::int64_t number = 0;  // the package's number, or the packages written
        RunWarning warning{};
    };

    // Called on the run's thread: passes held events on once the answer is yes.
    void Pass(Event event);
    void Flush();
    void Deliver(const Event& event);

    SplitObserver& observer_;
    HeldBackObserver held_{*this};
    std::stop_source stop_;  // the run's stop: the user's, or a no from the check
    std::optional<std::stop_callback<std::function<void()>>> userStop_;
    std::atomic<Answer> answer_{Answer::Pending};
    std::exception_ptr checkError_;
    std::vector<Event> heldBack_;  // the run's thread only
    mutable std::mutex createdMutex_;
    std::vector<std::string> created_;
    bool checking_ = false;
    std::jthread check_;
};

}  // namespace pw::engine
