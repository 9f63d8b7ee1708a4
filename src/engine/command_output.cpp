#include "engine/command_output.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "engine/filter_commands.h"
#include "platform/file.h"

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

void CommandOutput::Commit(std::uint64_t offset) {
    committed_ = std::max(committed_, offset);
    const std::uint64_t ready = std::min<std::uint64_t>(committed_ - sent_, held_.size());
    if (ready == 0) return;
    Send(held_.data(), static_cast<std::size_t>(ready));
    held_.erase(0, static_cast<std::size_t>(ready));
}

void CommandOutput::WriteAll(const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    // What is committed goes straight from the caller's buffer; the rest waits here.
    if (held_.empty() && committed_ > sent_) {
        const auto direct = static_cast<std::size_t>(std::min<std::uint64_t>(committed_ - sent_, size));
        Send(bytes, direct);
        bytes += direct;
        size -= direct;
    }
    held_.append(bytes, size);
    Commit(committed_);
}

std::size_t CommandOutput::ReadAt(void* buffer, std::size_t size, std::uint64_t offset) {
    if (offset < sent_) throw platform::SystemError(ESPIPE);
    const std::uint64_t from = offset - sent_;
    if (from >= held_.size()) return 0;
    const std::size_t got = std::min<std::size_t>(size, held_.size() - from);
    std::memcpy(buffer, held_.data() + from, got);
    return got;
}

void CommandOutput::Truncate(std::uint64_t length) {
    if (length < sent_) throw platform::SystemError(ESPIPE);
    held_.resize(std::min<std::uint64_t>(length - sent_, held_.size()));
}

void CommandOutput::Close() {
    if (!open_) return;
    Send(held_.data(), held_.size());
    held_.clear();
    open_ = false;
    commands_.Close();
}

void CommandOutput::Discard() {
    if (!open_) return;
    open_ = false;
    commands_.Discard();
}

}  // namespace pw::engine
