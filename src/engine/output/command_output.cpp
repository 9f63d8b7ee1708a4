/*
 * Passes a package's bytes to its command, keeping back those that may still be withdrawn. Three
 * offsets, counted in bytes before compression, steer this: held_ has the bytes from sent_ to
 * end_, and rowStart_ marks where the current row begins. Write sends what lies before rowStart_
 * and holds the rest, which ReadRow can read and DiscardRow can cut off. Close sends what is still
 * held and ends the compressed member before it closes the command.
 */
#include "engine/output/command_output.h"

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <utility>

#include "platform/file.h"

namespace pw::engine {

CommandOutput::CommandOutput(FilterCommands& commands, std::string file, std::int64_t number,
                             Compression compression, int level)
    : PackageOutput(std::move(file)), commands_(commands), number_(number) {
    if (compression != Compression::None) compressor_ = MakeCompressor(compression, level, *this);
}

CommandOutput::~CommandOutput() {
    if (open_ && package_) commands_.Discard(*package_);
}

void CommandOutput::Send(const char* data, std::size_t size) {
    if (size == 0) return;
    if (compressor_) {
        compressor_->Add(data, size);
        sent_ += size;
        return;
    }
    Put(data, size);
    sent_ += size;
}

void CommandOutput::Put(const char* data, std::size_t size) {
    if (size == 0 || failed_) return;
    try {
        // A compressor calls Put only when its buffer runs short of room or its member ends, so
        // with compression a small package's command may start as late as Close.
        if (!package_) package_ = commands_.Open(path(), number_);
        commands_.Write(*package_, data, size);
    } catch (...) {
        failed_ = true;
        throw;
    }
}

void CommandOutput::SendHeld(std::uint64_t offset) {
    if (offset <= sent_) return;
    const std::uint64_t count = offset - sent_;
    held_.ReadRange(0, count, [&](std::string_view bytes) { Send(bytes.data(), bytes.size()); });
    held_.DropFront(count);
}

void CommandOutput::Write(const char* data, std::size_t size, std::uint64_t rowStart) {
    if (failed_) return;  // the run is ending with the command's failure
    rowStart_ = rowStart;
    SendHeld(std::min(rowStart_, end_));
    // What is before the row goes straight from the caller's buffer; the rest waits here.
    if (sent_ == end_ && rowStart_ > sent_) {
        // With sent_ and end_ at 100, rowStart at 130 and 50 new bytes, 30 go directly and 20 are
        // held. While older bytes are still held this step is skipped, since new ones would
        // overtake them.
        const auto direct = static_cast<std::size_t>(
            std::min<std::uint64_t>(rowStart_ - sent_, size));
        Send(data, direct);
        end_ += direct;
        data += direct;
        size -= direct;
    }
    held_.Append(std::string_view(data, size));
    end_ += size;
}

void CommandOutput::DiscardRow() {
    if (rowStart_ < sent_) throw platform::SystemError(ESPIPE);  // never: the row is held
    if (rowStart_ >= end_) return;
    end_ = rowStart_;
    // Offsets in held_ count from sent_: with sent_ at 100 and the row at 130, the first 30 held
    // bytes stay.
    held_.Truncate(end_ - sent_);
}

void CommandOutput::ReadRow(const Sink& sink) {
    if (rowStart_ < sent_) throw platform::SystemError(ESPIPE);
    held_.ReadRange(rowStart_ - sent_, end_ - sent_,
                    [&](std::string_view bytes) { sink(bytes.data(), bytes.size()); });
}

void CommandOutput::Close() {
    if (!open_) return;
    if (!failed_) {
        SendHeld(end_);
        if (compressor_) {
            // A package with no bytes at all is still a valid, empty compressed file.
            if (!compressor_->memberOpen() && end_ == 0) compressor_->Add("", 0);
            compressor_->EndMember();
        }
        // Even a package with no bytes at all has its command.
        if (!package_ && !failed_) package_ = commands_.Open(path(), number_);
    }
    // Set before the command is closed, so that the destructor does not also discard the package
    // if that call throws.
    open_ = false;
    if (package_) commands_.Close(*package_);
}

bool CommandOutput::Discard() {
    if (open_ && package_) commands_.Discard(*package_);
    open_ = false;
    return true;
}

}  // namespace pw::engine
