#include "engine/input/opened_input.h"

#include "engine/input/decompressing_source.h"
#include "engine/input/encoding_detection.h"
#include "engine/job/split_error.h"

namespace pw::engine {

namespace {

constexpr const char* kChangedText = "Input file changed while it was being split";

platform::ReadFile OpenInput(const std::string& path, bool standardInput) {
    try {
        if (standardInput) return platform::ReadFile::StandardInput();
        // A FIFO's writer is waited for in Read(), where a stop can end the wait.
        return platform::ReadFile(path, /*noWait=*/true);
    } catch (const platform::SystemError& error) {
        throw SplitError("Cannot open file \"" + platform::AbsolutePath(path) + "\". " +
                         error.what());
    }
}

}  // namespace

OpenedInput::OpenedInput(const std::string& path, bool standardInput, bool streamsAllowed,
                         std::stop_token stop)
    : path_(path), file_(OpenInput(path, standardInput)), stop_(std::move(stop)) {
    if (file_.IsRegular()) {
        try {
            sizeAtOpen_ = static_cast<std::int64_t>(file_.Size());
            char head[kCompressionSignatureSize];
            RangeSource start(file_, 0, sizeof head);
            size_t got = 0;
            while (const size_t n = start.Read(head + got, sizeof head - got)) got += n;
            compression_ = CompressionOfSignature(std::string_view(head, got));
            // A file whose size says nothing of its content (/proc, /sys) is read as a stream.
            if (sizeAtOpen_ == 0 && got > 0) sizeAtOpen_ = -1;
        } catch (const platform::SystemError& error) {
            ReadFailed(error);
        }
    } else if (!streamsAllowed) {
        throw SplitError("Cannot open file \"" + platform::AbsolutePath(path) +
                         "\". It is not a regular file (a pipe, a device or a socket) and "
                         "cannot be split here");
    }
}

size_t OpenedInput::Read(char* buffer, size_t size) {
    try {
        size_t n = 0;
        if (isFile()) {
            n = file_.Read(buffer, size);
        } else {
            const std::optional<size_t> got = file_.ReadUnlessStopped(buffer, size, stop_);
            if (!got) throw StopRequested();
            n = *got;
        }
        bytesRead_ += static_cast<std::int64_t>(n);
        // Noticed at once, so that the row being read is not taken for a whole one.
        if (isFile() && (n == 0 ? bytesRead_ != sizeAtOpen_ : bytesRead_ > sizeAtOpen_)) {
            throw SplitError(kChangedText);
        }
        return n;
    } catch (const platform::SystemError& error) {
        ReadFailed(error);
    }
}

size_t OpenedInput::ReadAt(char* buffer, size_t size, std::int64_t offset) {
    try {
        return file_.ReadAt(buffer, size, static_cast<std::uint64_t>(offset));
    } catch (const platform::SystemError& error) {
        ReadFailed(error);
    }
}

void OpenedInput::ReadFailed(const platform::SystemError& error) const {
    throw SplitError("Cannot read file \"" + platform::AbsolutePath(path_) + "\". " +
                     error.what());
}

Encoding OpenedInput::ResolveEncoding(InputChoice choice, bool checkUtf8,
                                      std::uint64_t tailBytes) {
    switch (choice) {
    case InputChoice::AutoDetect: {
        if (!isFile()) return Encoding::Utf8;
        if (compression_ != Compression::None) {
            if (!checkUtf8) {
                // The reader's detection takes a mark; the check beside the run the rest.
                utf8Unchecked_ = true;
                return Encoding::Utf8;
            }
            // A mark other than UTF-8's is not UTF-8 either: the reader's detection takes it.
            DecompressingSource text(std::make_unique<RangeSource>(file_, 0, RangeSource::kToEnd));
            try {
                return IsValidUtf8Stream(text) ? Encoding::Utf8 : Encoding::Ansi;
            } catch (const platform::SystemError& error) {
                ReadFailed(error);
            }
        }
        try {
            const Encoding detected = DetectBOMEncoding(file_);
            if (detected != Encoding::Ansi) return detected;
            // A file that is not UTF-8 at its very end is told at once, not after reading it
            // all (or splitting it on a guess first).
            if (EndsInIllFormedUtf8(file_, tailBytes)) return Encoding::Ansi;
            if (!checkUtf8) {
                utf8Unchecked_ = true;
                return Encoding::Utf8;
            }
            return IsValidUTF8File(file_) ? Encoding::Utf8 : Encoding::Ansi;
        } catch (const platform::SystemError& error) {
            ReadFailed(error);
        }
    }
    case InputChoice::Ansi: return Encoding::Ansi;
    case InputChoice::Utf8: return Encoding::Utf8;
    case InputChoice::Utf16LE: return Encoding::Utf16LE;
    case InputChoice::Utf16BE: return Encoding::Utf16BE;
    }
    return Encoding::Ansi;
}

Encoding OpenedInput::RowEncoding(InputChoice choice) {
    // A stream and a compressed file are read as 8-bit text unless the reader finds a mark.
    if (choice != InputChoice::AutoDetect || !isFile() || compression_ != Compression::None) {
        return choice == InputChoice::AutoDetect ? Encoding::Utf8 : ResolveEncoding(choice);
    }
    try {
        return DetectBOMEncoding(file_);
    } catch (const platform::SystemError& error) {
        ReadFailed(error);
    }
}

bool OpenedInput::IsUtf8Throughout(std::stop_token stop) {
    try {
        if (compression_ == Compression::None) return IsValidUTF8File(file_, std::move(stop));
        DecompressingSource text(std::make_unique<RangeSource>(file_, 0, RangeSource::kToEnd));
        return IsValidUtf8Stream(text, std::move(stop));
    } catch (const platform::SystemError& error) {
        ReadFailed(error);
    }
}

std::int64_t OpenedInput::IllFormedUtf8Line(std::stop_token stop) {
    try {
        DecompressingSource text(std::make_unique<RangeSource>(file_, 0, RangeSource::kToEnd));
        return engine::IllFormedUtf8Line(text, std::move(stop));
    } catch (const platform::SystemError& error) {
        ReadFailed(error);
    }
}

void OpenedInput::CheckUnchanged() {
    if (!isFile()) return;
    if (bytesRead_ != sizeAtOpen_) throw SplitError(kChangedText);
    CheckSizeUnchanged();
}

void OpenedInput::CheckSizeUnchanged() {
    if (!isFile()) return;
    std::int64_t sizeNow = -1;
    try {
        sizeNow = static_cast<std::int64_t>(file_.Size());
    } catch (const platform::SystemError& error) {
        ReadFailed(error);
    }
    if (sizeNow != sizeAtOpen_) throw SplitError(kChangedText);
}

}  // namespace pw::engine
