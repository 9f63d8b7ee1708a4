/*
 * Encodes row text into one buffer and hands it to the output when the next piece might not fit.
 * Positions count from the package's start: flushed_ is where the buffer begins, and flushed_ plus
 * used_ is the end. Comparing rowStart_ with flushed_ tells whether the current row lies wholly in
 * the buffer or has partly reached the output, which decides how it is taken back or moved. The
 * first output error makes the writer unhealthy, and the output is not called again after that.
 */
#include "engine/package_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "engine/split_error.h"

namespace pw::engine {

PackageWriter::PackageWriter(std::string path, platform::WriteFile file, Encoding encoding,
                             int ansiCodePage, bool linesAreOutputBytes, size_t bufferSize)
    : PackageWriter(PlainFileOutput(std::move(path), std::move(file)), encoding, ansiCodePage,
                    linesAreOutputBytes, bufferSize) {}

PackageWriter::PackageWriter(std::unique_ptr<PackageOutput> output, Encoding encoding,
                             int ansiCodePage, bool linesAreOutputBytes, size_t bufferSize)
    : output_(std::move(output)),
      encoder_(MakeEncoder(encoding, ansiCodePage, linesAreOutputBytes)),
      copyBytes_(linesAreOutputBytes),
      capacity_(std::max<size_t>(bufferSize, 64)) {
    buffer_ = std::make_unique_for_overwrite<char[]>(capacity_);
    // The smallest buffer, 64 bytes, gives chunks of 24.
    chunk_ = (capacity_ - 16) / 2;  // Encoder::MaxOutput(chunk_) fits an empty buffer

    char encodedBreak[Encoder::MaxOutput(2)];
    lineBreak_.assign(encodedBreak, encoder_->Encode("\r\n", 2, encodedBreak));

    std::string_view mark = Preamble(encoding);
    if (!mark.empty()) std::memcpy(buffer_.get(), mark.data(), mark.size());
    // The mark waits in the buffer like any text and counts in size(), so row positions start
    // after it.
    used_ = mark.size();
}

PackageWriter::~PackageWriter() = default;

void PackageWriter::WriteText(std::string_view line) {
    while (!line.empty()) {
        size_t take = std::min(line.size(), chunk_);
        // For a three-byte character at 22 to 24 and a chunk of 24, the cut steps back from 24 to
        // 22, so the encoder gets the character whole in the next turn. Bytes that are only copied
        // can be cut anywhere.
        if (take < line.size() && !copyBytes_) {
            // Cut between characters: never before a continuation byte.
            size_t cut = take;
            while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
            take = cut > 0 ? cut : take;
        }
        // Room is checked against the worst case, since the encoded size is known only afterwards.
        if (capacity_ - used_ < Encoder::MaxOutput(take)) Flush();
        used_ += encoder_->Encode(line.data(), take, buffer_.get() + used_);
        line.remove_prefix(take);
    }
}

void PackageWriter::WriteBreak() {
    if (capacity_ - used_ < lineBreak_.size()) Flush();
    std::memcpy(buffer_.get() + used_, lineBreak_.data(), lineBreak_.size());
    used_ += lineBreak_.size();
}

void PackageWriter::WriteEncoded(const char* data, size_t size) {
    while (size > 0) {
        if (used_ == capacity_) Flush();
        const size_t take = std::min(size, capacity_ - used_);
        std::memcpy(buffer_.get() + used_, data, take);
        used_ += take;
        data += take;
        size -= take;
    }
}

void PackageWriter::Flush() {
    if (used_ == 0) return;
    size_t size = used_;
    used_ = 0;  // what the file refuses is not tried again
    flushed_ += size;
    WriteOut(buffer_.get(), size);
}

// With flushed_ at 1000 and rowStart_ at 1200, the row is still in the buffer and used_ drops to
// 200. With rowStart_ at 900, the whole buffer belongs to the row and the output must also drop
// its last 100 bytes.
void PackageWriter::DiscardRow() {
    if (rowStart_ >= flushed_) {
        used_ = static_cast<size_t>(rowStart_ - flushed_);
        return;
    }
    used_ = 0;
    flushed_ = rowStart_;
    if (!healthy_) return;
    try {
        output_->DiscardRow();
    } catch (const platform::SystemError& error) {
        Fail(error);
    }
}

void PackageWriter::MoveRowTo(PackageWriter& next) {
    // The part that reached the output is read back from it, then the buffered rest.
    size_t from = 0;
    // Here the buffer holds nothing but the rest of this row, so from stays 0.
    if (rowStart_ < flushed_) {
        try {
            output_->ReadRow([&](const char* data, size_t size) { next.WriteEncoded(data, size); });
        } catch (const platform::SystemError& error) {
            Fail(error);
        }
    } else {
        from = static_cast<size_t>(rowStart_ - flushed_);
    }
    next.WriteEncoded(buffer_.get() + from, used_ - from);
    DiscardRow();
}

void PackageWriter::WriteOut(const char* data, size_t size) {
    if (!healthy_) return;
    try {
        output_->Write(data, size, rowStart_);
    } catch (const platform::SystemError& error) {
        Fail(error);
    }
}

void PackageWriter::Close() {
    // A failed flush throws here, before the output is closed.
    Flush();
    if (!healthy_) return;
    try {
        output_->Close();
    } catch (const platform::SystemError& error) {
        Fail(error);
    }
}

bool PackageWriter::Discard() {
    Flush();
    if (!healthy_) return false;
    try {
        return output_->Discard();
    } catch (const platform::SystemError& error) {
        Fail(error);
    }
}

void PackageWriter::Fail(const platform::SystemError& error) {
    // Set before the throw, so that a later Flush or Close does nothing to the output instead of
    // failing again.
    healthy_ = false;
    throw SplitError("Cannot write file \"" + platform::AbsolutePath(path()) + "\". " +
                     error.what());
}

}  // namespace pw::engine
