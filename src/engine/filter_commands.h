#pragma once
// Packages handed to a shell command instead of being created: each package's bytes go to
// `/bin/sh -c COMMAND`'s standard input, with FILE (the name the package would have) and
// PW_PACKAGE (its number) in the command's environment. Up to `jobs` commands run at once, started
// in package order; each has a pipe of its own and nothing of a package is held beyond the row
// being written. A command that fails (exit status, signal, or it stops reading) ends the run
// once the commands already running have ended. A stop request ends every command's group.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "engine/split_run.h"

namespace pw::platform {
class PipedCommand;
}

namespace pw::engine {

class FilterCommands {
public:
    // One package's command.
    struct Running;
    using Package = std::shared_ptr<Running>;

    FilterCommands(FilterSettings settings, std::stop_token stop);
    // Commands still running have their groups killed.
    ~FilterCommands();
    FilterCommands(const FilterCommands&) = delete;
    FilterCommands& operator=(const FilterCommands&) = delete;

    // Before any input is read: throws SplitError, naming the first package, when the shell
    // cannot be started.
    void CheckShell(const std::string& firstFile) const;

    // Starts a package's command once fewer than `jobs` commands whose input has ended run.
    // Throws SplitError when an earlier command failed (after the running ones have ended) or
    // this one cannot start, and StopRequested after a stop request. Its input stays open until
    // Close() or Discard().
    Package Open(const std::string& file, std::int64_t number);
    // The package's bytes. Throws as Open does (a command that stops reading fails).
    void Write(Running& package, const char* data, std::size_t size);
    // Ends the package's input; its command runs on while the next packages are written.
    void Close(Running& package);
    // Ends the package without handing it over: its command's group is killed, so that it never
    // takes a cut package for a whole one.
    void Discard(Running& package);
    // Waits for every command. Throws SplitError for the first that failed, StopRequested after
    // a stop request.
    void Finish();
    // Waits for every command, its failures unreported (another error ends the run).
    void WaitQuietly() noexcept;

    // The text of a failed command, e.g. "The filter command for "x_1.csv" failed: exit status 3".
    static std::string FailureText(const std::string& file, const std::string& what);

private:
    void EndGroups(int signal);
    // SIGTERM to every group, SIGKILL to those still there after a grace.
    void EndAfterStop();
    // Collects the commands whose input has ended and which have ended, remembering the first
    // failure.
    void CollectEnded();
    // Waits until one command whose input has ended has ended (ending them all after a stop),
    // and collects it.
    void WaitForOne();
    // Ends every input and waits for every command.
    void WaitForAll();
    // Stops at a failure or a stop request, after every command has ended.
    void ThrowIfFailed();
    void Collect(std::size_t index);
    std::size_t InputsEnded() const;

    FilterSettings settings_;
    std::stop_token stop_;
    std::mutex mutex_;  // running_ against the stop callback, which signals from another thread
    std::vector<Package> running_;  // in package order
    // The failure of the earliest package that failed: its number and text.
    std::optional<std::pair<std::int64_t, std::string>> failure_;
    std::optional<std::stop_callback<std::function<void()>>> onStop_;
};

}  // namespace pw::engine
