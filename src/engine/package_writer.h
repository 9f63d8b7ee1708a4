#pragma once
// The package writer: lines of engine text in, bytes of the package's encoding out, each line
// followed by CR LF. Writing is buffered; Flush() and Close() hand everything to the package's
// output (package_output.h: a plain or a compressed file), and every write and the close are
// checked. A row may come in pieces; the writer remembers where the current row began, so that a
// row can be taken back (a decoding error in it) or moved on to the next package (a size limit),
// even when part of it has reached the output.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "engine/encodings.h"
#include "engine/package_output.h"
#include "engine/text_codec.h"
#include "platform/file.h"

namespace pw::engine {

class PackageWriter {
public:
    static constexpr size_t kDefaultBufferSize = size_t{256} << 10;

    // Takes over a package's output and writes the encoding's byte-order mark.
    // linesAreOutputBytes: each line already holds the bytes to write (code-page bytes the reader
    // kept, or validated UTF-8 for a UTF-8 package), so they are copied as they are.
    // Throws SplitError "Cannot write file ..." when a write fails.
    PackageWriter(std::unique_ptr<PackageOutput> output, Encoding encoding, int ansiCodePage,
                  bool linesAreOutputBytes = false, size_t bufferSize = kDefaultBufferSize);
    // The same for a plain file just created at path.
    PackageWriter(std::string path, platform::WriteFile file, Encoding encoding, int ansiCodePage,
                  bool linesAreOutputBytes = false, size_t bufferSize = kDefaultBufferSize);
    ~PackageWriter();  // closes without reporting; call Close() first
    PackageWriter(const PackageWriter&) = delete;
    PackageWriter& operator=(const PackageWriter&) = delete;

    const std::string& path() const { return output_->path(); }
    // False once a write or the close has failed.
    bool healthy() const { return healthy_; }

    // A whole row: its text and CR LF.
    void WriteLine(std::string_view line) {
        if (copyBytes_ && capacity_ - used_ >= line.size() + 2) {
            // The common case: the bytes and CR LF go straight into the buffer (copying is only
            // chosen for 8-bit encodings, where the break is those two bytes).
            char* at = buffer_.get() + used_;
            if (!line.empty()) std::memcpy(at, line.data(), line.size());
            at[line.size()] = '\r';
            at[line.size() + 1] = '\n';
            used_ += line.size() + 2;
            return;
        }
        WriteText(line);
        WriteBreak();
    }
    // Remembers that a row begins here (before its first WriteText or WriteLine).
    void BeginRow() { rowStart_ = size(); }
    // Part of a row: text only, whole characters.
    void WriteText(std::string_view text);
    // CR LF in the package's encoding.
    void WriteBreak();
    // Bytes of the package so far, byte-order mark included.
    std::uint64_t size() const { return flushed_ + used_; }
    // Bytes of the current row so far.
    std::uint64_t rowSize() const { return size() - rowStart_; }
    // Takes the current row back out of the package, as if it had never been begun.
    void DiscardRow();
    // Writes the current row's bytes (as they are) to the next package, then discards it here.
    void MoveRowTo(PackageWriter& next);
    // Hands everything written so far to the file.
    void Flush();
    // Flushes and closes; the file then holds every line written.
    void Close();
    // Instead of Close(): the package goes again (PackageOutput::Discard); true when it is gone.
    bool Discard();

private:
    // Bytes already in this package's encoding.
    void WriteEncoded(const char* data, size_t size);
    void WriteOut(const char* data, size_t size);
    [[noreturn]] void Fail(const platform::SystemError& error);

    std::unique_ptr<PackageOutput> output_;
    std::unique_ptr<Encoder> encoder_;
    bool copyBytes_;
    std::string lineBreak_;  // CR LF in the package's encoding
    std::unique_ptr<char[]> buffer_;
    size_t capacity_;
    size_t used_ = 0;
    std::uint64_t flushed_ = 0;   // bytes handed to the output
    std::uint64_t rowStart_ = 0;  // where the current row began
    size_t chunk_;           // most text bytes encoded at once
    bool healthy_ = true;
};

}  // namespace pw::engine
