/*
 * Keeps a growing run of bytes in a string until an append would pass the memory limit, then moves
 * them all to a temporary file that has already lost its name, and goes on there. Reads, cuts and
 * front drops count their offsets from the first byte still held, and fileStart_ turns these into
 * places in the file. Truncating to nothing keeps the file; only DropFront goes back to memory.
 */
#include "engine/output/held_bytes.h"

#include <algorithm>
#include <cerrno>
#include <memory>

#include "platform/temp_folder.h"

namespace pw::engine {

namespace {
constexpr std::size_t kReadChunk = std::size_t{64} << 10;
}

void HeldBytes::Append(std::string_view bytes) {
    if (bytes.empty()) return;
    // The limit itself still fits: with 10 allowed and 6 held, 4 more stay in memory and 5 more
    // move everything.
    if (!file_ && memory_.size() + bytes.size() > inMemory_) {
        // The name goes at once, and the folder with it: the open file is all there is.
        const platform::TempFolder folder("parcelwright-held-");
        const std::string path = folder.path() + "/held";
        file_ = platform::WriteFile::CreateNew(path);
        platform::RemoveFile(path);
        file_->WriteAll(memory_.data(), memory_.size());
        std::string().swap(memory_);
    }
    if (file_) {
        file_->WriteAll(bytes.data(), bytes.size());
    } else {
        memory_.append(bytes);
    }
    size_ += bytes.size();
}

void HeldBytes::ReadRange(std::uint64_t from, std::uint64_t to, const Sink& sink) {
    if (from >= to) return;
    if (!file_) {
        sink(std::string_view(memory_).substr(static_cast<std::size_t>(from),
                                              static_cast<std::size_t>(to - from)));
        return;
    }
    auto chunk = std::make_unique_for_overwrite<char[]>(kReadChunk);
    for (std::uint64_t at = from; at < to;) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(kReadChunk, to - at));
        const std::size_t got = file_->ReadAt(chunk.get(), want, fileStart_ + at);
        // A read that brings nothing would leave `at` where it is and the loop without an end.
        if (got == 0) throw platform::SystemError(EIO);
        sink(std::string_view(chunk.get(), got));
        at += got;
    }
}

void HeldBytes::Truncate(std::uint64_t size) {
    if (size >= size_) return;
    if (file_) {
        file_->Truncate(fileStart_ + size);
    } else {
        memory_.resize(static_cast<std::size_t>(size));
    }
    size_ = size;
}

void HeldBytes::DropFront(std::uint64_t count) {
    count = std::min(count, size_);
    size_ -= count;
    if (!file_) {
        memory_.erase(0, static_cast<std::size_t>(count));
        return;
    }
    // The dropped bytes stay in the file; only the start moves.
    fileStart_ += count;
    // Once it is all gone, so is the file: what comes next starts in memory again.
    if (size_ == 0) {
        file_.reset();
        fileStart_ = 0;
    }
}

}  // namespace pw::engine
