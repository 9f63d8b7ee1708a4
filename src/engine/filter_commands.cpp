#include "engine/filter_commands.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <vector>

#include "engine/split_error.h"
#include "platform/child_process.h"
#include "platform/file.h"

namespace pw::engine {

namespace {

// After a stop request, how long the commands have to end on SIGTERM (an upload aborting
// cleanly) before their groups are killed.
constexpr std::chrono::seconds kStopGrace{2};

// A command that exited with status 0 without reading all of its package.
constexpr char kStoppedReading[] = "it stopped reading its input before the end of the package";

}  // namespace

FilterCommands::FilterCommands(FilterSettings settings, std::stop_token stop)
    : settings_(std::move(settings)), stop_(std::move(stop)) {
    onStop_.emplace(stop_, [this] { EndGroups(SIGTERM); });
}

FilterCommands::~FilterCommands() {
    onStop_.reset();  // waits for a callback that is running
    EndGroups(SIGKILL);
    std::lock_guard lock(mutex_);
    running_.clear();  // each collects its killed command
}

std::string FilterCommands::FailureText(const std::string& file, const std::string& what) {
    return "The filter command for \"" + file + "\" failed: " + what;
}

void FilterCommands::CheckShell(const std::string& firstFile) const {
    if (::access(settings_.shell.c_str(), X_OK) != 0) {
        throw SplitError(FailureText(firstFile, "cannot start " + settings_.shell + ": " +
                                                    platform::SystemMessage(errno)));
    }
}

void FilterCommands::EndGroups(int signal) {
    std::lock_guard lock(mutex_);
    for (Running& running : running_) running.command->SignalGroup(signal);
}

void FilterCommands::Collect(std::deque<Running>::iterator which) {
    platform::ProcessEnd end;
    Running done;
    {
        std::lock_guard lock(mutex_);
        end = which->command->Collect();
        done = std::move(*which);
        running_.erase(which);
    }
    // Whatever a stop or a discard did to it is no failure of its own.
    if (done.discarded || stop_.stop_requested()) return;
    std::string what;
    if (!end.succeeded()) {
        what = platform::DescribeProcessEnd(end);
    } else if (done.brokenPipe) {
        what = kStoppedReading;
    } else {
        return;
    }
    if (!failure_ || done.number < failure_->first) {
        failure_.emplace(done.number, FailureText(done.file, what));
    }
}

void FilterCommands::CollectEnded() {
    for (auto it = running_.begin(); it != running_.end();) {
        const bool writing = open_ && std::next(it) == running_.end();
        if (!writing && it->command->Ended()) {
            Collect(it);
            it = running_.begin();
        } else {
            ++it;
        }
    }
}

void FilterCommands::WaitForOne() {
    std::vector<platform::PipedCommand*> commands;
    for (Running& running : running_) commands.push_back(running.command.get());
    std::optional<std::chrono::steady_clock::time_point> killAt;
    for (;;) {
        if (auto ended = platform::WaitForAnyEnd(commands, std::chrono::milliseconds(100))) {
            Collect(running_.begin() + static_cast<std::ptrdiff_t>(*ended));
            return;
        }
        if (!stop_.stop_requested()) continue;
        const auto now = std::chrono::steady_clock::now();
        if (!killAt) {
            killAt = now + kStopGrace;
        } else if (now >= *killAt) {
            EndGroups(SIGKILL);
        }
    }
}

void FilterCommands::WaitForAll() {
    // The open package's input ends here too: nothing more comes to it.
    if (open_) {
        running_.back().command->CloseInput();
        open_ = false;
    }
    while (!running_.empty()) WaitForOne();
}

void FilterCommands::ThrowIfFailed() {
    if (!failure_ && !stop_.stop_requested()) return;
    WaitForAll();
    if (stop_.stop_requested()) throw StopRequested();
    throw SplitError(failure_->second);
}

void FilterCommands::Open(const std::string& file, std::int64_t number) {
    CollectEnded();
    ThrowIfFailed();
    while (static_cast<int>(running_.size()) >= settings_.jobs) {
        WaitForOne();
        ThrowIfFailed();
    }
    std::unique_ptr<platform::PipedCommand> command;
    try {
        command = std::make_unique<platform::PipedCommand>(
            settings_.command,
            std::vector<std::string>{"FILE=" + file, "PW_PACKAGE=" + std::to_string(number)},
            settings_.shell);
    } catch (const platform::SystemError& error) {
        failure_.emplace(number, FailureText(file, "cannot start " + settings_.shell + ": " +
                                                       error.what()));
        ThrowIfFailed();
    }
    {
        std::lock_guard lock(mutex_);
        running_.push_back({std::move(command), file, number});
        open_ = true;
    }
    // A stop that came while it started: the callback may have missed it.
    if (stop_.stop_requested()) EndGroups(SIGTERM);
}

void FilterCommands::Write(const char* data, std::size_t size) {
    if (!open_) throw SplitError("No filter command is open");  // a caller's mistake
    Running& open = running_.back();
    try {
        open.command->WriteAll(data, size, stop_);
    } catch (const platform::SystemError& error) {
        if (error.code() == EPIPE) {
            open.brokenPipe = true;
        } else if (error.code() != ECANCELED) {
            failure_.emplace(open.number, FailureText(open.file, error.what()));
        }
        const std::string file = open.file;
        WaitForAll();
        ThrowIfFailed();
        throw SplitError(FailureText(file, kStoppedReading));  // not reached: it failed above
    }
}

void FilterCommands::Close() {
    if (!open_) return;
    running_.back().command->CloseInput();
    open_ = false;
    CollectEnded();
}

void FilterCommands::Discard() {
    if (!open_) return;
    Running& open = running_.back();
    open.discarded = true;
    open.command->CloseInput();
    open.command->SignalGroup(SIGKILL);
    open_ = false;
}

void FilterCommands::WaitQuietly() noexcept {
    try {
        WaitForAll();
    } catch (...) {
        // Nothing to add to the error being reported; the destructor ends what is left.
    }
}

void FilterCommands::Finish() {
    WaitForAll();
    ThrowIfFailed();
}

}  // namespace pw::engine
