#pragma once
// A package written to a filter command instead of a file. A pipe cannot take bytes back, so what
// the package writer may still take back (the row being written: a row that fails part-way, or
// one that moves on to the next package) is held here until the writer commits it; everything
// before that goes to the command at once. A row held beyond a few MiB (a very long line) waits
// in a private temporary file instead of memory.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/file.h"

namespace pw::engine {

class FilterCommands;

class CommandOutput {
public:
    // Starts the package's command (see FilterCommands::Open).
    CommandOutput(FilterCommands& commands, const std::string& file, std::int64_t number);
    // A package never closed is discarded: its command is ended, not handed a cut package.
    ~CommandOutput();
    CommandOutput(const CommandOutput&) = delete;
    CommandOutput& operator=(const CommandOutput&) = delete;

    // Bytes before offset are never taken back: they may go to the command.
    void Commit(std::uint64_t offset);
    // The next bytes of the package. Throws SplitError when the command fails.
    void WriteAll(const void* data, std::size_t size);
    // Reads back held bytes; offset is never before the last commit. Throws SystemError.
    std::size_t ReadAt(void* buffer, std::size_t size, std::uint64_t offset);
    // Cuts the package to length, which is never before the last commit. Throws SystemError.
    void Truncate(std::uint64_t length);
    // Hands the rest to the command and ends its input.
    void Close();
    // Ends the command without handing the package over.
    void Discard();

    // Most bytes held in memory before they move to a temporary file.
    static constexpr std::size_t kHeldInMemory = std::size_t{4} << 20;

private:
    void Send(const char* data, std::size_t size);
    // Sends the held bytes before offset.
    void SendHeld(std::uint64_t offset);
    void Hold(const char* data, std::size_t size);

    FilterCommands& commands_;
    bool open_ = true;
    std::uint64_t sent_ = 0;       // bytes given to the command
    std::uint64_t committed_ = 0;  // bytes that may be given to it
    std::uint64_t end_ = 0;        // bytes written to the package
    // The bytes from sent_ to end_: in memory, or all of them in the spill file, whose first
    // byte is the package's byte spillStart_.
    std::string held_;
    std::optional<platform::WriteFile> spill_;
    std::uint64_t spillStart_ = 0;
};

}  // namespace pw::engine
