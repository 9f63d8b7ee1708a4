#pragma once
// Packages handed to a shell command instead of being created: each package's bytes go to
// `/bin/sh -c COMMAND`'s standard input, with FILE (the name the package would have) and
// PW_PACKAGE (its number) in the command's environment. Up to `jobs` commands run at once, started
// in package order. Each package has a pipe and a backlog: with more than one job the split goes
// on to the next package while a slow command still works through its own, so that the commands
// really work side by side. The backlogs hold a bounded share of memory each, and the rest in
// unnamed temporary files: memory stays bounded whatever the packages' size, and the files hold
// at most the packages of the running commands and the one waiting to start. A command that fails (exit status, signal, or it stops reading) ends the run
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

#include "engine/job/split_job.h"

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

    // The next package. Its command starts once fewer than `jobs` commands run; meanwhile its
    // bytes wait in its backlog. Waits while the package before it still waits to start. Throws
    // SplitError when an earlier command failed (after the running ones have ended) or one cannot
    // start, and StopRequested after a stop request. Its input stays open until Close() or
    // Discard().
    Package Open(const std::string& file, std::int64_t number);
    // The package's bytes: into its command's pipe, or its backlog while the pipe is full or the
    // command has not started; waits while the backlog is full. Throws as Open does (a command
    // that stops reading fails).
    void Write(Running& package, const char* data, std::size_t size);
    // Ends the package: its command's input ends once the backlog has reached it, and it runs on
    // while the next packages are written.
    void Close(Running& package);
    // Ends the package without handing it over: its command's group is killed (or it never
    // starts), so that it never takes a cut package for a whole one.
    void Discard(Running& package);
    // Hands every backlog over and waits for every command. Throws SplitError for the first that
    // failed, StopRequested after a stop request.
    void Finish();
    // Waits for every command, its failures unreported (another error ends the run).
    void WaitQuietly() noexcept;

    // The text of a failed command, e.g. "The filter command for "x_1.csv" failed: exit status 3".
    static std::string FailureText(const std::string& file, const std::string& what);

    // Most bytes all backlogs together hold in memory, shared by the commands that may run at
    // once; the rest waits in their temporary files. With one job there is no backlog: a package
    // goes straight into its pipe, as nothing runs beside it.
    static constexpr std::size_t kBacklogBudget = std::size_t{8} << 20;

private:
    bool Ending() const;
    void EndGroups(int signal);
    // SIGTERM to every group, SIGKILL to those still there after a grace.
    void EndAfterStop();
    // Without waiting: collects the commands that have ended, starts the waiting packages that
    // may start, moves backlogs into pipes, and ends the input of each closed package whose bytes
    // have all gone.
    void Pump();
    void Start(Running& package);
    // Hands what the pipe takes now to the package's command: the bytes taken. A command that
    // stopped reading, or a write that fails, ends the package's input.
    std::size_t Deliver(Running& package, const char* data, std::size_t size);
    void Feed(Running& package);
    // Waits until a pipe with a backlog has room or a command whose input has ended ends (or a
    // while has passed), then pumps.
    void WaitAndPump();
    // Ends every package still being written, hands over what closed packages hold, and waits
    // for every command.
    void WaitForAll();
    // Stops at a failure or a stop request, after every command has ended.
    void ThrowIfFailed();
    void Collect(std::size_t index);
    // Records the failure of a package if it is the earliest so far.
    void Fail(const Running& package, const std::string& what);

    FilterSettings settings_;
    std::stop_token stop_;
    std::size_t backlogInMemory_;          // per package
    std::vector<std::string> spares_;      // emptied backlog pieces, for the next ones
    std::mutex mutex_;  // packages_ against the stop callback, which signals from another thread
    std::vector<Package> packages_;  // in package order: started, then waiting to start
    bool brokenPipe_ = false;        // a command stopped reading: the run ends
    // The failure of the earliest package that failed: its number and text.
    std::optional<std::pair<std::int64_t, std::string>> failure_;
    std::optional<std::stop_callback<std::function<void()>>> onStop_;
};

}  // namespace pw::engine
