#include "engine/command_output.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "engine/filter_commands.h"
#include "platform/file.h"
#include "platform/temp_folder.h"

namespace pw::engine {

CommandOutput::CommandOutput(FilterCommands& commands, const std::string& file,
                             std::int64_t number)
    : commands_(commands) {
    commands_.Open(file, number);
}

CommandOutput::~CommandOutput() {
    if (open_) commands_.Discard();
}

void CommandOutput::Send(const char* data, std::size_t size) {
    if (size == 0) return;
    commands_.Write(data, size);
    sent_ += size;
}

void CommandOutput::SendHeld(std::uint64_t offset) {
    if (offset <= sent_) return;
    if (!spill_) {
        const auto size = static_cast<std::size_t>(offset - sent_);
        Send(held_.data(), size);
        held_.erase(0, size);
        return;
    }
    std::string chunk(std::size_t{256} << 10, '\0');
    while (sent_ < offset) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), offset - sent_));
        const std::size_t got = spill_->ReadAt(chunk.data(), want, sent_ - spillStart_);
        if (got == 0) throw platform::SystemError(EIO);
        Send(chunk.data(), got);
    }
    // Once it is all sent, the file goes: the next long row starts a new one.
    if (sent_ == end_) spill_.reset();
}

void CommandOutput::Hold(const char* data, std::size_t size) {
    if (size == 0) return;
    if (spill_) {
        spill_->WriteAll(data, size);
    } else {
        held_.append(data, size);
        if (held_.size() > kHeldInMemory) {
            // A private folder, and the name gone at once: nothing is left behind.
            const platform::TempFolder folder("parcelwright-row-");
            const std::string path = folder.path() + "/row";
            spill_ = platform::WriteFile::CreateNew(path);
            platform::RemoveFile(path);
            spill_->WriteAll(held_.data(), held_.size());
            spillStart_ = sent_;
            std::string().swap(held_);
        }
    }
    end_ += size;
}

void CommandOutput::Commit(std::uint64_t offset) {
    committed_ = std::max(committed_, offset);
    SendHeld(std::min(committed_, end_));
}

void CommandOutput::WriteAll(const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    // What is committed goes straight from the caller's buffer; the rest waits here.
    if (sent_ == end_ && committed_ > sent_) {
        const auto direct =
            static_cast<std::size_t>(std::min<std::uint64_t>(committed_ - sent_, size));
        Send(bytes, direct);
        end_ += direct;
        bytes += direct;
        size -= direct;
    }
    Hold(bytes, size);
    Commit(committed_);
}

std::size_t CommandOutput::ReadAt(void* buffer, std::size_t size, std::uint64_t offset) {
    if (offset < sent_) throw platform::SystemError(ESPIPE);
    if (offset >= end_) return 0;
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(size, end_ - offset));
    if (spill_) return spill_->ReadAt(buffer, want, offset - spillStart_);
    std::memcpy(buffer, held_.data() + (offset - sent_), want);
    return want;
}

void CommandOutput::Truncate(std::uint64_t length) {
    if (length < sent_) throw platform::SystemError(ESPIPE);
    if (length >= end_) return;
    end_ = length;
    if (spill_) {
        spill_->Truncate(length - spillStart_);
    } else {
        held_.resize(static_cast<std::size_t>(length - sent_));
    }
}

void CommandOutput::Close() {
    if (!open_) return;
    SendHeld(end_);
    open_ = false;
    commands_.Close();
}

void CommandOutput::Discard() {
    if (!open_) return;
    open_ = false;
    commands_.Discard();
}

}  // namespace pw::engine
