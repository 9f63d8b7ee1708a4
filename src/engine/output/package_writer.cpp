#include "engine/output/package_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "engine/job/split_error.h"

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
    chunk_ = (capacity_ - 16) / 2;  // Encoder::MaxOutput(chunk_) fits an empty buffer

    char encodedBreak[Encoder::MaxOutput(2)];
    lineBreak_.assign(encodedBreak, encoder_->Encode("\r\n", 2, encodedBreak));

    std::string_view mark = Preamble(encoding);
    if (!mark.empty()) std::memcpy(buffer_.get(), mark.data(), mark.size());
    used_ = mark.size();
    markSize_ = bodyStart_ = lineEnd_ = outputLineEnd_ = mark.size();
}

PackageWriter::~PackageWriter() = default;

void PackageWriter::WriteText(std::string_view line) {
    while (!line.empty()) {
        size_t take = std::min(line.size(), chunk_);
        if (take < line.size() && !copyBytes_) {
            // Cut between characters: never before a continuation byte.
            size_t cut = take;
            while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
            take = cut > 0 ? cut : take;
        }
        if (capacity_ - used_ < Encoder::MaxOutput(take)) Flush();
        used_ += encoder_->Encode(line.data(), take, buffer_.get() + used_);
        line.remove_prefix(take);
    }
}

void PackageWriter::WriteBreak() {
    if (capacity_ - used_ < lineBreak_.size()) Flush();
    std::memcpy(buffer_.get() + used_, lineBreak_.data(), lineBreak_.size());
    used_ += lineBreak_.size();
    lineEnd_ = size();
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
    if (used_ == 0 || !healthy_) return;
    const size_t size = used_;
    used_ = 0;
    try {
        output_->Write(buffer_.get(), size, lineEnd_);
    } catch (const platform::SystemError& error) {
        Fail(error);
    }
    flushed_ += size;
    outputLineEnd_ = lineEnd_;
}

void PackageWriter::DiscardOpenLine() { CutTo(lineEnd_); }

void PackageWriter::CutTo(std::uint64_t length) {
    if (length >= flushed_) {
        used_ = static_cast<size_t>(length - flushed_);
        return;
    }
    // Only the open line reaches back into the output, and the output was told where it began.
    used_ = 0;
    try {
        output_->DiscardRow();
    } catch (const platform::SystemError& error) {
        Fail(error);
    }
    flushed_ = length;
    outputLineEnd_ = std::min(outputLineEnd_, length);
}

void PackageWriter::MoveOpenLineTo(PackageWriter& next) {
    // The part that reached the output is read back from it, then the buffered rest.
    size_t from = 0;
    if (lineEnd_ < flushed_) {
        try {
            output_->ReadRow([&](const char* data, size_t size) { next.WriteEncoded(data, size); });
        } catch (const platform::SystemError& error) {
            Fail(error);
        }
    } else {
        from = static_cast<size_t>(lineEnd_ - flushed_);
    }
    next.WriteEncoded(buffer_.get() + from, used_ - from);
    DiscardOpenLine();
}

void PackageWriter::Close() {
    Flush();
    if (!healthy_) return;
    try {
        output_->Close();
    } catch (const platform::SystemError& error) {
        Fail(error);
    }
}

void PackageWriter::Abandon() {
    if (!healthy_) return;
    DiscardOpenLine();
    if (hasRows()) {
        Close();
        return;
    }
    try {
        removed_ = output_->Discard();
    } catch (const platform::SystemError& error) {
        Fail(error);
    }
    healthy_ = false;  // nothing more goes to it
}

void PackageWriter::Fail(const platform::SystemError& error) {
    healthy_ = false;
    CutBackAfterFailure();
    throw SplitError("Cannot write file \"" + platform::AbsolutePath(path()) + "\". " +
                     error.what());
}

void PackageWriter::CutBackAfterFailure() noexcept {
    // flushed_ counts only what the output took in writes that completed: one that failed
    // part-way may have left more, so the output is cut even when no line was taken back.
    const std::uint64_t length = lineEnd_ <= flushed_ ? lineEnd_ : outputLineEnd_;
    used_ = 0;
    flushed_ = lineEnd_ = outputLineEnd_ = length;
    std::uint64_t kept = 0;
    if (length > bodyStart_) {
        try {
            kept = output_->CutBack(length);
        } catch (const platform::SystemError&) {
            return;  // left as it is; the error that is thrown names the package
        }
    }
    if (kept > bodyStart_) return;
    try {
        removed_ = output_->Discard();
    } catch (const platform::SystemError&) {
        // Left as it is; the error that is thrown names the package.
    }
}

}  // namespace pw::engine
