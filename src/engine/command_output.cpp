/*
 * Feeds one package to a filter command, whose input cannot take bytes back. Write is told where
 * the row that may still be withdrawn begins: what lies before it goes through Send, compressed or
 * not, to the command, and the rest waits in held_ or the spill file. sent_ and end_ bound what
 * waits, and DiscardRow and ReadRow work on its end, from rowStart_ on. Close sends what is left
 * before it ends the command's input.
 */
#include "engine/command_output.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/file.h"
#include "platform/temp_folder.h"

namespace pw::engine {

CommandOutput::CommandOutput(FilterCommands& commands, std::string file, std::int64_t number,
                             Compression compression, int level)
    : PackageOutput(std::move(file)), commands_(commands), number_(number) {
    if (compression != Compression::None) compressor_ = MakeCompressor(compression, level, *this);
}

CommandOutput::~CommandOutput() {
    // package_ stays empty until the command is started, so there may be nothing to discard.
    if (open_ && package_) commands_.Discard(*package_);
}

void CommandOutput::Send(const char* data, std::size_t size) {
    if (size == 0) return;
    if (compressor_) {
        compressor_->Add(data, size);
        // Counted before compression, so that sent_ can be compared with rowStart_ and end_.
        sent_ += size;
        return;
    }
    Put(data, size);
    sent_ += size;
}

void CommandOutput::Put(const char* data, std::size_t size) {
    if (size == 0 || failed_) return;
    try {
        // The command starts with the first bytes that reach it, not in the constructor.
        if (!package_) package_ = commands_.Open(path(), number_);
        commands_.Write(*package_, data, size);
    } catch (...) {
        // Later calls drop their bytes without a word, so that the first failure is the one
        // reported.
        failed_ = true;
        throw;
    }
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
        // The file begins at spillStart_, not at sent_: with spillStart_ 1000 and sent_ 1500,
        // reading goes on at byte 500 of the file.
        const std::size_t got = spill_->ReadAt(chunk.data(), want, sent_ - spillStart_);
        // The file is shorter than the offsets say; going on would loop for ever.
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
            // held_ began at sent_, so the file's first byte is that byte of the package.
            spillStart_ = sent_;
            // The swap frees the string's memory, which clear() need not do.
            std::string().swap(held_);
        }
    }
    end_ += size;
}

void CommandOutput::Write(const char* data, std::size_t size, std::uint64_t rowStart) {
    if (failed_) return;  // the run is ending with the command's failure
    rowStart_ = rowStart;
    // rowStart_ may lie beyond the bytes held, inside the data just given.
    SendHeld(std::min(rowStart_, end_));
    // What is before the row goes straight from the caller's buffer; the rest waits here.
    if (sent_ == end_ && rowStart_ > sent_) {
        // With sent_ and end_ at 100, 50 new bytes and rowStart 130, 30 bytes go out now and 20
        // are held.
        const auto direct = static_cast<std::size_t>(
            std::min<std::uint64_t>(rowStart_ - sent_, size));
        Send(data, direct);
        end_ += direct;
        data += direct;
        size -= direct;
    }
    Hold(data, size);
}

void CommandOutput::DiscardRow() {
    if (rowStart_ < sent_) throw platform::SystemError(ESPIPE);  // never: the row is held
    if (rowStart_ >= end_) return;
    end_ = rowStart_;
    if (spill_) {
        spill_->Truncate(end_ - spillStart_);
    } else {
        held_.resize(static_cast<std::size_t>(end_ - sent_));
    }
}

void CommandOutput::ReadRow(const Sink& sink) {
    if (rowStart_ < sent_) throw platform::SystemError(ESPIPE);
    if (!spill_) {
        // The row stays held after reading, so it can still be discarded or sent.
        sink(held_.data() + (rowStart_ - sent_), static_cast<std::size_t>(end_ - rowStart_));
        return;
    }
    std::string chunk(std::size_t{256} << 10, '\0');
    for (std::uint64_t at = rowStart_; at < end_;) {
        const auto want = static_cast<std::size_t>(
            std::min<std::uint64_t>(chunk.size(), end_ - at));
        const std::size_t got = spill_->ReadAt(chunk.data(), want, at - spillStart_);
        if (got == 0) throw platform::SystemError(EIO);
        sink(chunk.data(), got);
        at += got;
    }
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
    // Cleared before the command is closed: if that throws, the destructor does not discard the
    // package as well.
    open_ = false;
    if (package_) commands_.Close(*package_);
}

bool CommandOutput::Discard() {
    if (open_ && package_) commands_.Discard(*package_);
    // From here on Close and the destructor do nothing.
    open_ = false;
    return true;
}

}  // namespace pw::engine
