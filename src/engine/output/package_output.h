#pragma once
// The package-output seam: where a package's encoded bytes go once the package writer hands them
// over (a plain file, a gzip file, a zstd file). The writer hands every byte over in order,
// together with the offset where the row being written began: the bytes before it are final,
// the bytes from it on may still be taken back (a row that fails part-way) or read back to be
// moved on to the next package (a size limit). An output that cannot cut what it has written
// (a stream) holds the row back, or ends what it has written at the row's start.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/job/compression.h"
#include "platform/file.h"

namespace pw::engine {

class PackageOutput {
public:
    explicit PackageOutput(std::string path) : path_(std::move(path)) {}
    virtual ~PackageOutput() = default;  // without reporting; call Close() first
    PackageOutput(const PackageOutput&) = delete;
    PackageOutput& operator=(const PackageOutput&) = delete;

    // The name the package is stored under (for "Writing <path>..." and the errors).
    const std::string& path() const { return path_; }

    // Appends bytes. rowStart: where the row being written began, in bytes of the package from
    // its start (never before an earlier call's, at most the end after these bytes).
    virtual void Write(const char* data, std::size_t size, std::uint64_t rowStart) = 0;
    // Takes back every byte from the last rowStart on.
    virtual void DiscardRow() = 0;
    // Hands the bytes from the last rowStart on to sink, in order, in pieces; they stay.
    using Sink = std::function<void(const char* data, std::size_t size)>;
    virtual void ReadRow(const Sink& sink) = 0;
    // Everything written is final and reaches its place; the package is complete.
    virtual void Close() = 0;
    // Instead of Close(), for a package that is to go again (opened for a row that was taken
    // back, or left without a row by a failure): a file is closed and removed; true when the
    // package is gone.
    virtual bool Discard();
    // Frees what the package holds open (its descriptor) while many packages are written side
    // by side; only between rows (every byte written is final). The next call takes it up
    // again: a file is opened again to append, only while its path still names that very file
    // (else SystemError ESTALE). False: this output cannot be set aside and stays open.
    virtual bool SetAside() { return false; }
    // Between rows, while many packages are written side by side: frees what the output holds in
    // memory for its next bytes (a compressed file ends its member and gives its compressor
    // back), keeping its descriptor. The next Write takes up what it needs again. Does nothing
    // while a row may still be taken back.
    virtual void Rest() {}
    // After a failure (a call that threw, here or in the writer): the package is to keep only
    // its first length bytes, length being a rowStart that a Write which completed was given (so
    // the bytes before it are whole rows; a failed Write may have left more). The output cuts
    // itself back and ends there as far as it can, and takes nothing more; the writer then only
    // lets it go, or discards it when it keeps no row. Returns how many bytes the package keeps:
    // length, fewer when only less can be kept whole (a compressed file whose writing failed
    // keeps its last whole member), more when bytes cannot be taken back (a command has them).
    // By default nothing is kept: the package is discarded.
    virtual std::uint64_t CutBack(std::uint64_t /*length*/) { return 0; }
    // Each of these throws platform::SystemError; the writer names the package in its message.

private:
    std::string path_;
};

// Makes the outputs of one run's packages.
class PackageOutputs {
public:
    virtual ~PackageOutputs() = default;
    // The output of package number (from 1), whose name would be candidate: the folder, the
    // prefix, the number and the extension. Throws SplitError ("Cannot create file ...").
    virtual std::unique_ptr<PackageOutput> Open(std::int64_t number,
                                                const std::string& candidate) = 0;
    // After the last package is closed: throws what is still to be reported.
    virtual void Finish() {}
};

// A plain file just created at path.
std::unique_ptr<PackageOutput> PlainFileOutput(std::string path, platform::WriteFile file);

// Files created beside each other under the first free name (package_naming.h), never
// overwriting anything; compressed ones get the format's suffix after the extension
// (".csv.gz"). level: within LevelsOf(compression); ignored for None. extension: the one every
// candidate ends in, when a taken name's " (2)" is to go before it rather than before the last
// ".".
std::unique_ptr<PackageOutputs> MakeFileOutputs(
    Compression compression, int level, std::optional<std::string> extension = std::nullopt);

}  // namespace pw::engine
