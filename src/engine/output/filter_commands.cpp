#include "engine/output/filter_commands.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/output/byte_backlog.h"
#include "engine/job/split_error.h"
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
    Running(ByteBacklog::Spares& spares, std::size_t inMemory) : backlog(spares, inMemory) {}

    std::unique_ptr<platform::PipedCommand> command;  // none until it starts
    std::string file;
    std::int64_t number = 0;
    ByteBacklog backlog;      // bytes for the pipe that it has not taken yet
    bool writing = true;      // more bytes may come: neither closed nor discarded
    bool inputEnded = false;  // its pipe is closed: every byte went, or the package ended early
    bool brokenPipe = false;  // it stopped reading before its package was complete
    bool discarded = false;   // ended on purpose: its end is no failure
    bool collected = false;

    void EndInput() {
        command->CloseInput();
        inputEnded = true;
        backlog.Clear();
    }
};

FilterCommands::FilterCommands(FilterSettings settings, std::stop_token stop)
    : settings_(std::move(settings)),
      stop_(std::move(stop)),
      backlogInMemory_(settings_.jobs > 1
                           ? kBacklogBudget / static_cast<std::size_t>(settings_.jobs)
                           : ByteBacklog::kUnlimited) {
    onStop_.emplace(stop_, [this] { EndAfterStop(); });
}

FilterCommands::~FilterCommands() {
    onStop_.reset();  // waits for a callback that is running
    EndGroups(SIGKILL);
    std::lock_guard lock(mutex_);
    for (Package& package : packages_) {
        package->command.reset();  // collects its killed command
        package->backlog.Clear();
    }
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

bool FilterCommands::Ending() const {
    return failure_ || brokenPipe_ || stop_.stop_requested();
}

void FilterCommands::EndAfterStop() {
    // Runs in the thread that asked for the stop (Ctrl-C's), so that the commands end even while
    // this run's own thread waits for input, and before a second Ctrl-C ends the program.
    EndGroups(SIGTERM);
    const auto killAt = std::chrono::steady_clock::now() + kStopGrace;
    while (std::chrono::steady_clock::now() < killAt) {
        {
            std::lock_guard lock(mutex_);
            if (std::all_of(packages_.begin(), packages_.end(), [](const Package& p) {
                    return !p->command || p->command->Ended();
                })) {
                return;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EndGroups(SIGKILL);
}

void FilterCommands::EndGroups(int signal) {
    std::lock_guard lock(mutex_);
    for (Package& package : packages_) {
        if (package->command) package->command->SignalGroup(signal);
    }
}

void FilterCommands::Fail(const Running& package, const std::string& what) {
    if (!failure_ || package.number < failure_->first) {
        failure_.emplace(package.number, FailureText(package.file, what));
    }
}

void FilterCommands::Collect(std::size_t index) {
    platform::ProcessEnd end;
    Package done;
    {
        std::lock_guard lock(mutex_);
        done = packages_[index];
        if (done->command) end = done->command->Collect();
        done->collected = true;
        packages_.erase(packages_.begin() + static_cast<std::ptrdiff_t>(index));
    }
    // Whatever a stop or a discard did to it is no failure of its own.
    if (!done->command || done->discarded || stop_.stop_requested()) return;
    if (!end.succeeded()) {
        Fail(*done, platform::DescribeProcessEnd(end));
    } else if (done->brokenPipe) {
        Fail(*done, kStoppedReading);
    }
}

void FilterCommands::Start(Running& package) {
    std::unique_ptr<platform::PipedCommand> command;
    try {
        command = std::make_unique<platform::PipedCommand>(
            settings_.command,
            std::vector<std::string>{"FILE=" + package.file,
                                     "PW_PACKAGE=" + std::to_string(package.number)},
            settings_.shell);
    } catch (const platform::SystemError& error) {
        Fail(package, "cannot start " + settings_.shell + ": " + error.what());
        return;
    }
    {
        std::lock_guard lock(mutex_);
        package.command = std::move(command);
    }
    // A stop that came while it started: the callback may have missed it.
    if (stop_.stop_requested()) package.command->SignalGroup(SIGKILL);
}

std::size_t FilterCommands::Deliver(Running& package, const char* data, std::size_t size) {
    try {
        return package.command->WriteSome(data, size);
    } catch (const platform::SystemError& error) {
        if (error.code() == EPIPE) {
            package.brokenPipe = brokenPipe_ = true;
        } else {
            Fail(package, error.what());
        }
        // Its own end tells what happened to it.
        package.EndInput();
        return 0;
    }
}

void FilterCommands::Feed(Running& package) {
    if (!package.command || package.inputEnded) return;
    // Nothing more is handed over after a stop.
    if (stop_.stop_requested()) {
        package.EndInput();
        return;
    }
    // A full pipe is seen without trying a write.
    while (!package.backlog.empty() && package.command->HasRoom()) {
        const std::string_view front = package.backlog.Front();
        const std::size_t taken = Deliver(package, front.data(), front.size());
        if (package.inputEnded || taken == 0) return;
        package.backlog.Drop(taken);
    }
    if (package.backlog.empty() && !package.writing) package.EndInput();
}

void FilterCommands::Pump() {
    // Ended commands free their places.
    for (std::size_t i = 0; i < packages_.size();) {
        const Running& package = *packages_[i];
        if (package.command && package.inputEnded && package.command->Ended()) {
            Collect(i);
        } else {
            ++i;
        }
    }
    // Started in package order while places are free; none after a failure or a stop.
    auto started = static_cast<std::size_t>(std::count_if(
        packages_.begin(), packages_.end(), [](const Package& p) { return p->command != nullptr; }));
    for (const Package& package : packages_) {
        if (Ending() || started >= static_cast<std::size_t>(settings_.jobs)) break;
        if (package->command) continue;
        Start(*package);
        if (package->command) ++started;
    }
    for (const Package& package : packages_) Feed(*package);
}

void FilterCommands::WaitAndPump() {
    std::vector<platform::PipedCommand*> feeding, ending;
    for (const Package& package : packages_) {
        if (!package->command) continue;
        if (package->inputEnded) {
            ending.push_back(package->command.get());
        } else if (!package->backlog.empty()) {
            feeding.push_back(package->command.get());
        }
    }
    platform::WaitForRoomOrEnd(feeding, ending, std::chrono::milliseconds(100));
    Pump();
}

void FilterCommands::WaitForAll() {
    // A package still being written is cut: its command is ended, as a discarded one is. The end
    // of its input would tell it that the package is complete.
    for (const Package& package : std::vector<Package>(packages_)) {
        if (package->writing && !package->inputEnded) Discard(*package);
    }
    for (;;) {
        Pump();
        if (Ending()) {
            // What has not started by now never starts.
            std::lock_guard lock(mutex_);
            std::erase_if(packages_, [](const Package& p) {
                if (p->command) return false;
                p->collected = true;
                p->backlog.Clear();
                return true;
            });
        }
        if (packages_.empty()) return;
        WaitAndPump();
    }
}

void FilterCommands::ThrowIfFailed() {
    if (!Ending()) return;
    WaitForAll();
    if (stop_.stop_requested()) throw StopRequested();
    if (failure_) throw SplitError(failure_->second);
}

FilterCommands::Package FilterCommands::Open(const std::string& file, std::int64_t number) {
    Pump();
    // At most one package waits for its command: the one being written.
    while (!Ending() && std::any_of(packages_.begin(), packages_.end(),
                                    [](const Package& p) { return !p->command; })) {
        WaitAndPump();
    }
    ThrowIfFailed();
    auto package = std::make_shared<Running>(spares_, backlogInMemory_);
    package->file = file;
    package->number = number;
    {
        std::lock_guard lock(mutex_);
        packages_.push_back(package);
    }
    Pump();  // starts it at once where a place is free
    ThrowIfFailed();
    return package;
}

void FilterCommands::Write(Running& package, const char* data, std::size_t size) {
    if (!Ending() && package.writing && !package.inputEnded) {
        // Straight into the pipe when nothing waits before these bytes.
        if (package.command && package.backlog.empty() && package.command->HasRoom()) {
            const std::size_t taken = Deliver(package, data, size);
            data += taken;
            size -= taken;
        }
        if (!package.inputEnded) package.backlog.Append(data, size);
        Pump();
        // With one job nothing runs beside the command: its bytes wait for its pipe. With more,
        // the split goes on (the backlog's file holds what memory does not), so that the commands
        // started work side by side on their whole packages.
        while (settings_.jobs == 1 && !Ending() && !package.inputEnded &&
               !package.backlog.empty()) {
            WaitAndPump();
        }
    }
    if (Ending() || package.inputEnded) {
        ThrowIfFailed();
        throw SplitError(FailureText(package.file, kStoppedReading));  // reached only when the
                                                                       // run has failed already
    }
}

void FilterCommands::Close(Running& package) {
    if (package.collected || !package.writing) return;
    package.writing = false;
    Pump();  // its input ends at once when nothing waits
}

void FilterCommands::Discard(Running& package) {
    if (package.collected || !package.writing) return;
    package.writing = false;
    package.discarded = true;
    if (!package.command) {
        std::lock_guard lock(mutex_);
        std::erase_if(packages_, [&](const Package& p) { return p.get() == &package; });
        package.collected = true;
        package.backlog.Clear();
        return;
    }
    // Killed before its input ends, so that it cannot take the end for a whole package.
    package.command->SignalGroup(SIGKILL);
    if (!package.inputEnded) package.EndInput();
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
