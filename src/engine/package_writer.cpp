#include "engine/package_writer.h"

#include <algorithm>
#include <cstring>

#include "engine/split_error.h"

namespace pw::engine {

PackageWriter::PackageWriter(std::string path, platform::WriteFile file, Encoding encoding,
                             int ansiCodePage, bool linesAreOutputBytes, size_t bufferSize)
    : path_(std::move(path)),
      file_(std::move(file)),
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
}

PackageWriter::~PackageWriter() = default;

void PackageWriter::WriteLineSlow(std::string_view line) {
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
    if (capacity_ - used_ < lineBreak_.size()) Flush();
    std::memcpy(buffer_.get() + used_, lineBreak_.data(), lineBreak_.size());
    used_ += lineBreak_.size();
}

void PackageWriter::Flush() {
    if (used_ == 0) return;
    size_t size = used_;
    used_ = 0;  // what the file refuses is not tried again
    WriteOut(buffer_.get(), size);
}

void PackageWriter::WriteOut(const char* data, size_t size) {
    if (!healthy_) return;
    try {
        file_.WriteAll(data, size);
    } catch (const platform::SystemError& error) {
        Fail(error);
    }
}

void PackageWriter::Close() {
    Flush();
    if (!healthy_) return;
    try {
        file_.Close();
    } catch (const platform::SystemError& error) {
        Fail(error);
    }
}

void PackageWriter::Fail(const platform::SystemError& error) {
    healthy_ = false;
    throw SplitError("Cannot write file \"" + platform::AbsolutePath(path_) + "\". " +
                     error.what());
}

}  // namespace pw::engine
