#include "engine/filter_commands.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>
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

struct FilterCommands::Running {
    std::unique_ptr<platform::PipedCommand> command;
    std::string file;
    std::int64_t number = 0;
    bool inputOpen = true;
    bool brokenPipe = false;  // it stopped reading before its package was complete
    bool discarded = false;   // killed on purpose: its end is no failure
    bool collected = false;
};

FilterCommands::FilterCommands(FilterSettings settings, std::stop_token stop)
    : settings_(std::move(settings)), stop_(std::move(stop)) {
    onStop_.emplace(stop_, [this] { EndAfterStop(); });
}

FilterCommands::~FilterCommands() {
    onStop_.reset();  // waits for a callback that is running
    EndGroups(SIGKILL);
    std::lock_guard lock(mutex_);
    for (Package& package : running_) package->command.reset();  // collects its killed command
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

void FilterCommands::EndAfterStop() {
    // Runs in the thread that asked for the stop (Ctrl-C's), so that the commands end even while
    // this run's own thread waits for input, and before a second Ctrl-C ends the program.
    EndGroups(SIGTERM);
    const auto killAt = std::chrono::steady_clock::now() + kStopGrace;
    while (std::chrono::steady_clock::now() < killAt) {
        {
            std::lock_guard lock(mutex_);
            if (std::all_of(running_.begin(), running_.end(),
                            [](const Package& p) { return p->command->Ended(); })) {
                return;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EndGroups(SIGKILL);
}

void FilterCommands::EndGroups(int signal) {
    std::lock_guard lock(mutex_);
    for (Package& package : running_) package->command->SignalGroup(signal);
}

std::size_t FilterCommands::InputsEnded() const {
    return static_cast<std::size_t>(std::count_if(running_.begin(), running_.end(),
                                                  [](const Package& p) { return !p->inputOpen; }));
}

void FilterCommands::Collect(std::size_t index) {
    platform::ProcessEnd end;
    Package done;
    {
        std::lock_guard lock(mutex_);
        done = running_[index];
        end = done->command->Collect();
        done->collected = true;
        running_.erase(running_.begin() + static_cast<std::ptrdiff_t>(index));
    }
    // Whatever a stop or a discard did to it is no failure of its own.
    if (done->discarded || stop_.stop_requested()) return;
    std::string what;
    if (!end.succeeded()) {
        what = platform::DescribeProcessEnd(end);
    } else if (done->brokenPipe) {
        what = kStoppedReading;
    } else {
        return;
    }
    if (!failure_ || done->number < failure_->first) {
        failure_.emplace(done->number, FailureText(done->file, what));
    }
}

void FilterCommands::CollectEnded() {
    for (std::size_t i = 0; i < running_.size();) {
        if (!running_[i]->inputOpen && running_[i]->command->Ended()) {
            Collect(i);
        } else {
            ++i;
        }
    }
}

void FilterCommands::WaitForOne() {
    std::vector<platform::PipedCommand*> commands;
    std::vector<std::size_t> indexes;
    for (std::size_t i = 0; i < running_.size(); ++i) {
        if (running_[i]->inputOpen) continue;  // it may be waiting for more input
        commands.push_back(running_[i]->command.get());
        indexes.push_back(i);
    }
    if (commands.empty()) return;
    for (;;) {
        if (auto ended = platform::WaitForAnyEnd(commands, std::chrono::milliseconds(100))) {
            Collect(indexes[*ended]);
            return;
        }
    }
}

void FilterCommands::WaitForAll() {
    // A package still being written is cut: its command is ended, as a discarded one is. The end
    // of its input would tell it that the package is complete.
    for (Package& package : running_) {
        if (package->inputOpen) Discard(*package);
    }
    while (!running_.empty()) WaitForOne();
}

void FilterCommands::ThrowIfFailed() {
    if (!failure_ && !stop_.stop_requested()) return;
    WaitForAll();
    if (stop_.stop_requested()) throw StopRequested();
    throw SplitError(failure_->second);
}

FilterCommands::Package FilterCommands::Open(const std::string& file, std::int64_t number) {
    CollectEnded();
    ThrowIfFailed();
    while (InputsEnded() >= static_cast<std::size_t>(settings_.jobs)) {
        WaitForOne();
        ThrowIfFailed();
    }
    auto package = std::make_shared<Running>();
    package->file = file;
    package->number = number;
    try {
        package->command = std::make_unique<platform::PipedCommand>(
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
        running_.push_back(package);
    }
    // A stop that came while it started: the callback may have missed it.
    if (stop_.stop_requested()) package->command->SignalGroup(SIGKILL);
    return package;
}

void FilterCommands::Write(Running& package, const char* data, std::size_t size) {
    try {
        if (package.collected || !package.inputOpen) throw platform::SystemError(EPIPE);
        package.command->WriteAll(data, size, stop_);
    } catch (const platform::SystemError& error) {
        if (error.code() == EPIPE) {
            package.brokenPipe = true;
        } else if (error.code() != ECANCELED) {
            failure_.emplace(package.number, FailureText(package.file, error.what()));
        }
        // Its own end tells what happened to it.
        package.command->CloseInput();
        package.inputOpen = false;
        WaitForAll();
        ThrowIfFailed();
        throw SplitError(FailureText(package.file, kStoppedReading));  // reached only when the
                                                                       // run has failed already
    }
}

void FilterCommands::Close(Running& package) {
    if (package.collected || !package.inputOpen) return;
    package.command->CloseInput();
    package.inputOpen = false;
    CollectEnded();
}

void FilterCommands::Discard(Running& package) {
    if (package.collected || !package.inputOpen) return;
    package.discarded = true;
    // Killed before its input ends, so that it cannot take the end for a whole package.
    package.command->SignalGroup(SIGKILL);
    package.command->CloseInput();
    package.inputOpen = false;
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
