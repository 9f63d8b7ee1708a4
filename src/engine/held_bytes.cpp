/*
 * Spools appended bytes and replays them in order. Append collects in a string until the limit
 * would be passed, then moves everything to a file and writes there from then on. Read serves
 * whichever of the two is in use, with size_ as the count of bytes to replay.
 */
#include "engine/held_bytes.h"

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
    // A total of exactly inMemory_ bytes still stays in memory.
    if (!file_ && memory_.size() + bytes.size() > inMemory_) {
        // The name goes at once, and the folder with it: the open file is all there is.
        const platform::TempFolder folder("parcelwright-held-");
        const std::string path = folder.path() + "/held";
        file_ = platform::WriteFile::CreateNew(path);
        platform::RemoveFile(path);
        file_->WriteAll(memory_.data(), memory_.size());
        // Swapping with an empty string releases the buffer, which clear() need not do.
        std::string().swap(memory_);
    }
    if (file_) {
        file_->WriteAll(bytes.data(), bytes.size());
    } else {
        memory_.append(bytes);
    }
    size_ += bytes.size();
}

void HeldBytes::Read(const std::function<void(std::string_view)>& sink) {
    if (!file_) {
        if (!memory_.empty()) sink(memory_);
        return;
    }
    auto chunk = std::make_unique_for_overwrite<char[]>(kReadChunk);
    for (std::uint64_t at = 0; at < size_;) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(kReadChunk, size_ - at));
        const std::size_t got = file_->ReadAt(chunk.get(), want, at);
        // The file ended before size_ bytes; without the throw, at would never advance.
        if (got == 0) throw platform::SystemError(EIO);
        sink(std::string_view(chunk.get(), got));
        at += got;
    }
}

}  // namespace pw::engine
