#pragma once
// The input of a run, opened once. A regular file is probed for its encoding with reads at fixed
// offsets that leave the read position at the start, so that the line reader reads it from the
// same descriptor; a pipe, FIFO, device or standard input is read once, from the front, and
// never probed. Its bytes are counted so that a file that changes under the run is noticed.
// It hands out the bytes as they are: a gzip or zstd input is decoded by a DecompressingSource
// in front of it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>

#include "engine/job/compression.h"
#include "text/encoding_choice.h"
#include "text/encodings.h"
#include "engine/input/line_reader.h"
#include "platform/file.h"

namespace pw::engine {

class OpenedInput final : public ByteSource {
public:
    // path "-" with standardInput set reads standard input. streamsAllowed: a pipe, FIFO or device
    // is read in one pass; otherwise anything but a regular file is refused. Opening a FIFO never
    // waits for its writer. While a stream keeps Read() waiting for bytes (a FIFO without a
    // writer yet, a stalled pipe), `stop` ends the wait with StopRequested. Throws SplitError
    // "Cannot open file ...".
    OpenedInput(const std::string& path, bool standardInput, bool streamsAllowed,
                std::stop_token stop = {});

    // A regular file: its size is known and its encoding can be probed before the reading.
    bool isFile() const { return sizeAtOpen_ >= 0; }
    // The size when it was opened; -1 for a stream.
    std::int64_t sizeAtOpen() const { return sizeAtOpen_; }
    // Bytes handed out so far (compressed bytes, for a compressed input).
    std::int64_t bytesRead() const { return bytesRead_; }
    // A file's format by its first bytes; None for a stream, which is only known once read.
    Compression compression() const { return compression_; }

    size_t Read(char* buffer, size_t size) override;
    std::optional<std::uint64_t> offset() const override {
        if (!isFile()) return std::nullopt;
        return static_cast<std::uint64_t>(bytesRead_);
    }
    // A file's bytes from the offset, leaving the read position where it is. Throws SplitError.
    size_t ReadAt(char* buffer, size_t size, std::int64_t offset);

    // The encoding to read with. For a file, automatic detection looks at the byte-order mark,
    // then at whether the whole file is UTF-8. A stream cannot be looked at twice: it is read as
    // strict UTF-8, and the line reader's detection lets a byte-order mark decide. A compressed
    // file is looked at decompressed (read through once more for the UTF-8 test).
    // Without checkUtf8, a file without a mark is taken for UTF-8 unchecked (utf8Unchecked()):
    // the caller checks it beside the split (IsUtf8Throughout).
    // Either way, a file whose last tailBytes are not UTF-8 is ANSI at once.
    Encoding ResolveEncoding(InputChoice choice, bool checkUtf8 = true,
                             std::uint64_t tailBytes = std::uint64_t{64} << 10);
    bool utf8Unchecked() const { return utf8Unchecked_; }
    // The encoding to count the rows in: ResolveEncoding without the UTF-8 test, which only tells
    // ANSI from UTF-8, whose rows end at the same bytes. Reads the first bytes of a file at most.
    Encoding RowEncoding(InputChoice choice);

    // Whether a file's whole text (decompressed) is UTF-8, read at offsets on the same
    // descriptor (the read position stays): safe beside the reading from another thread. Throws
    // SplitError when the file cannot be read, StopRequested on a stop.
    bool IsUtf8Throughout(std::stop_token stop);
    // The line of the first byte of a file's text (decompressed) that is not UTF-8, 0 when none;
    // read as IsUtf8Throughout reads.
    std::int64_t IllFormedUtf8Line(std::stop_token stop);

    // Throws SplitError "Input file changed while it was being split" when a file was not read
    // to exactly the size it had when it was opened, or has another size now.
    void CheckUnchanged();
    // The same for a file read at offsets (ReadAt) rather than through Read(): throws when its
    // size is not the one it had when it was opened.
    void CheckSizeUnchanged();
    // A file's descriptor, for reads at offsets on other threads (see ReadAt).
    int descriptor() const { return file_.descriptor(); }

private:
    [[noreturn]] void ReadFailed(const platform::SystemError& error) const;

    std::string path_;
    platform::ReadFile file_;
    std::stop_token stop_;
    std::int64_t sizeAtOpen_ = -1;
    Compression compression_ = Compression::None;
    std::int64_t bytesRead_ = 0;
    bool utf8Unchecked_ = false;
};

}  // namespace pw::engine
