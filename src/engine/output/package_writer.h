#pragma once
// The package writer: lines of engine text in, bytes of the package's encoding out, each line
// followed by CR LF. Writing is buffered; Flush() and Close() hand everything to the package's
// output (package_output.h: a plain or a compressed file), and every write and the close are
// checked.
//
// The package holds whole lines only, whatever fails: the writer knows where its last whole line
// ends (the open line, which may come in pieces, begins there, and the output is told so), so an
// open line can be taken back (a decoding error, a stop) or moved on to the next package (a size
// limit), even when part of it has reached the output. When a write, read-back, truncation or the
// close fails, the package is cut back to the last whole line that the output took in a write
// that completed (PackageOutput::CutBack), and discarded when that leaves it without a row (only
// its byte-order mark and header); then the error is thrown.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "text/encodings.h"
#include "engine/output/package_output.h"
#include "text/text_codec.h"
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
    ~PackageWriter();  // closes without reporting; call Close() or Abandon() first
    PackageWriter(const PackageWriter&) = delete;
    PackageWriter& operator=(const PackageWriter&) = delete;

    const std::string& path() const { return output_->path(); }
    // False once a write, read-back, truncation or the close has failed; the package has then
    // been cut back to its whole lines (or discarded) and takes nothing more.
    bool healthy() const { return healthy_; }
    // True when the package went for holding no row, after a failure or Abandon().
    bool removed() const { return removed_; }
    // True when a whole row follows the byte-order mark and header.
    bool hasRows() const { return lineEnd_ > bodyStart_; }

    // A whole line: its text and CR LF.
    void WriteLine(std::string_view line) {
        if (copyBytes_ && capacity_ - used_ >= line.size() + 2) {
            // The common case: the bytes and CR LF go straight into the buffer (copying is only
            // chosen for 8-bit encodings, where the break is those two bytes).
            char* at = buffer_.get() + used_;
            if (!line.empty()) std::memcpy(at, line.data(), line.size());
            at[line.size()] = '\r';
            at[line.size() + 1] = '\n';
            used_ += line.size() + 2;
            lineEnd_ = flushed_ + used_;
            return;
        }
        WriteText(line);
        WriteBreak();
    }
    // Part of the open line: text only, whole characters.
    void WriteText(std::string_view text);
    // CR LF in the package's encoding: the open line is whole.
    void WriteBreak();
    // Bytes of CR LF in the package's encoding.
    size_t breakSize() const { return lineBreak_.size(); }
    // The lines so far are the package's header, not rows.
    void EndHeader() { bodyStart_ = lineEnd_; }
    // Characters written as "?" because the package's code page cannot hold them.
    std::uint64_t replacedCharacters() const { return encoder_->replaced(); }
    // Bytes of the package so far, byte-order mark included.
    std::uint64_t size() const { return flushed_ + used_; }
    // Bytes of the open line so far.
    std::uint64_t openLineSize() const { return size() - lineEnd_; }
    // Takes the open line back out of the package, as if it had never been begun.
    void DiscardOpenLine();
    // Writes the open line's bytes (as they are) to the next package as its open line, then
    // takes it back here.
    void MoveOpenLineTo(PackageWriter& next);
    // Hands everything written so far to the output.
    void Flush();
    // Flushes and closes; the output then holds every line written.
    void Close();
    // After a failure elsewhere, or a stop: takes the open line back, then closes, or discards
    // the package when it holds no row (PackageOutput::Discard). Throws SplitError when that
    // fails (the package is then cut back as after any failure). Does nothing to a package whose
    // writing already failed.
    void Abandon();

private:
    // Bytes already in this package's encoding.
    void WriteEncoded(const char* data, size_t size);
    // Cuts the package to its first length bytes (that many are in the output or the buffer).
    void CutTo(std::uint64_t length);
    // Marks the package failed, cuts it back to its whole lines (discarding it when no row is
    // left) and throws SplitError with the system's message.
    [[noreturn]] void Fail(const platform::SystemError& error);
    void CutBackAfterFailure() noexcept;

    std::unique_ptr<PackageOutput> output_;
    std::unique_ptr<Encoder> encoder_;
    bool copyBytes_;
    std::string lineBreak_;  // CR LF in the package's encoding
    std::unique_ptr<char[]> buffer_;
    size_t capacity_;
    size_t used_ = 0;
    std::uint64_t flushed_ = 0;      // bytes the output took in writes that completed
    std::uint64_t markSize_ = 0;     // the byte-order mark's bytes
    std::uint64_t bodyStart_ = 0;    // where the rows begin: after the mark and header
    std::uint64_t lineEnd_ = 0;      // end of the last whole line; the open line begins there
    std::uint64_t outputLineEnd_ = 0;  // end of the last whole line the output took
    size_t chunk_;                   // most text bytes encoded at once
    bool healthy_ = true;
    bool removed_ = false;
};

}  // namespace pw::engine
