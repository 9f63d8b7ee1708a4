#pragma once
// Packages written to a filter command instead of files (filter_commands.h), as outputs of the
// package-output seam. Nothing is created: a package's name is the name it would have, without
// the " (2)" probing. A pipe cannot take bytes back, so the row being written (which may still
// fail part-way, or move on to the next package) is held here until the next row begins; the
// bytes before it go to the command at once. A row held beyond a few MiB (a very long line)
// waits in an unnamed private temporary file instead of memory. With compression, the command
// gets the compressed file's bytes: what is final is compressed on its way to the command.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "engine/job/compression.h"
#include "engine/output/compressor.h"
#include "engine/output/filter_commands.h"
#include "engine/output/held_bytes.h"
#include "engine/output/package_output.h"
#include "platform/file.h"

namespace pw::engine {

class CommandOutput final : public PackageOutput, private ByteSink {
public:
    // The package's command starts with its first bytes (see FilterCommands::Open), so that a
    // row moved on from the package before (a size limit) is ready before the next command
    // starts. level: within LevelsOf(compression); ignored for None.
    CommandOutput(FilterCommands& commands, std::string file, std::int64_t number,
                  Compression compression = Compression::None, int level = 0);
    // A package never closed (the run failed) is discarded: its command is ended, never handed
    // a cut package as if it were whole.
    ~CommandOutput() override;

    void Write(const char* data, std::size_t size, std::uint64_t rowStart) override;
    void DiscardRow() override;
    void ReadRow(const Sink& sink) override;
    void Close() override;
    // Its command is ended without the package.
    bool Discard() override;
    // What the command was given stays with it (whole rows: the held row never goes); the
    // package is never closed after a failure, so its command is ended when it goes.
    std::uint64_t CutBack(std::uint64_t length) override { return std::max(length, sent_); }

    // Most bytes held in memory before they move to a temporary file.
    static constexpr std::size_t kHeldInMemory = std::size_t{4} << 20;

private:
    // Final bytes of the package: to the compressor, or straight to the command.
    void Send(const char* data, std::size_t size);
    // Bytes for the command.
    void Put(const char* data, std::size_t size) override;
    // Sends the held bytes before offset.
    void SendHeld(std::uint64_t offset);

    FilterCommands& commands_;
    std::int64_t number_;
    FilterCommands::Package package_;         // once started
    std::unique_ptr<Compressor> compressor_;  // none: the package goes as it is
    bool open_ = true;
    bool failed_ = false;         // the command failed: nothing more goes to it
    std::uint64_t sent_ = 0;      // bytes given to the command
    std::uint64_t rowStart_ = 0;  // bytes that may be given to it
    std::uint64_t end_ = 0;       // bytes written to the package
    HeldBytes held_{kHeldInMemory};  // the bytes from sent_ to end_
};

// The outputs of a run whose packages go to a filter command.
class CommandOutputs final : public PackageOutputs {
public:
    CommandOutputs(FilterSettings settings, std::stop_token stop,
                   Compression compression = Compression::None, int level = 0)
        : commands_(std::move(settings), std::move(stop)),
          compression_(compression),
          level_(level) {}

    // Before any input is read: fails, naming the first package, when the shell cannot start.
    void CheckShell(const std::string& firstFile) const { commands_.CheckShell(firstFile); }
    std::unique_ptr<PackageOutput> Open(std::int64_t number,
                                        const std::string& candidate) override {
        return std::make_unique<CommandOutput>(commands_, NameOf(candidate), number, compression_,
                                               level_);
    }
    // The name (FILE) the package of this candidate gets: nothing is created, none is taken.
    std::string NameOf(const std::string& candidate) const {
        return candidate + std::string(CompressionSuffix(compression_));
    }
    // Waits for every command; the first failure is thrown.
    void Finish() override { commands_.Finish(); }
    // Waits for every command after another failure, which is the one reported.
    void WaitForAll() noexcept { commands_.WaitQuietly(); }

private:
    FilterCommands commands_;
    Compression compression_;
    int level_;
};

}  // namespace pw::engine
