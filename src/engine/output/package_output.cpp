#include "engine/output/package_output.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include "engine/output/compressor.h"
#include "engine/input/decompressor.h"
#include "engine/output/package_naming.h"

namespace pw::engine {

namespace {

constexpr std::size_t kReadBackChunk = std::size_t{64} << 10;

// A package's file, which can be closed between rows and opened again to append.
class PackageFile {
public:
    PackageFile(std::string path, platform::WriteFile file)
        : path_(std::move(path)), file_(std::move(file)) {}

    platform::WriteFile& get() {
        if (!file_.isOpen()) file_ = platform::WriteFile::ReopenToAppend(path_, identity_);
        return file_;
    }
    void SetAside() {
        // Known before it closes: only that very file is opened again.
        if (!identityKnown_) {
            identity_ = file_.Identity();
            identityKnown_ = true;
        }
        file_.Close();
    }
    void Close() {
        closed_ = true;
        if (file_.isOpen()) file_.Close();
    }
    // True once closed (also when the close failed), not when set aside.
    bool closed() const { return closed_; }

private:
    std::string path_;
    platform::WriteFile file_;
    platform::FileIdentity identity_;
    bool identityKnown_ = false;
    bool closed_ = false;
};

// A plain file: a row is taken back by cutting the file, read back with pread.
class PlainFile final : public PackageOutput {
public:
    PlainFile(std::string path, platform::WriteFile file)
        : PackageOutput(path), file_(std::move(path), std::move(file)) {}

    void Write(const char* data, std::size_t size, std::uint64_t rowStart) override {
        rowStart_ = rowStart;
        if (size == 0) return;
        end_ += size;  // what the file refuses is not tried again
        file_.get().WriteAll(data, size);
    }
    void DiscardRow() override {
        if (end_ == rowStart_) return;
        end_ = rowStart_;
        file_.get().Truncate(rowStart_);
    }
    void ReadRow(const Sink& sink) override {
        auto chunk = std::make_unique_for_overwrite<char[]>(kReadBackChunk);
        for (std::uint64_t at = rowStart_; at < end_;) {
            const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(kReadBackChunk, end_ - at));
            const std::size_t got = file_.get().ReadAt(chunk.get(), want, at);
            if (got == 0) throw platform::SystemError(EIO);
            sink(chunk.get(), got);
            at += got;
        }
    }
    void Close() override { file_.Close(); }
    bool SetAside() override {
        file_.SetAside();
        return true;
    }
    std::uint64_t CutBack(std::uint64_t length) override {
        // After a failed close the file cannot be cut any more; all was handed to it whole.
        if (file_.closed()) return length;
        end_ = rowStart_ = length;
        file_.get().Truncate(length);
        return length;
    }

private:
    PackageFile file_;
    std::uint64_t rowStart_ = 0;
    std::uint64_t end_ = 0;
};

// A gzip or zstd file. Final bytes are compressed as they come; the row being written is held
// in memory while it is small. A larger one ends the member at the row's start and goes into a
// member of its own, which is cut off the file again when the row is taken back. After a failed
// write the member being written is lost: the package is cut back to its last whole member.
class CompressedFile final : public PackageOutput, private ByteSink {
public:
    static constexpr std::size_t kHeldRow = std::size_t{1} << 20;

    CompressedFile(std::string path, platform::WriteFile file, Compression compression,
                   std::shared_ptr<CompressorPool> compressors)
        : PackageOutput(path),
          file_(std::move(path), std::move(file)),
          compression_(compression),
          compressors_(std::move(compressors)) {}
    ~CompressedFile() override { compressors_->Give(std::move(compressor_)); }

    void Write(const char* data, std::size_t size, std::uint64_t rowStart) override {
        if (rowStart > rowStart_) {
            // The row held back (or in its own member) is final now: on with it into the member.
            const std::size_t final = static_cast<std::size_t>(
                std::min<std::uint64_t>(rowStart - rowStart_, held_.size()));
            Member().Add(held_.data(), final);
            held_.erase(0, final);
            rowOwnMember_ = false;
            rowStart_ = rowStart;
        }
        if (rowStart > end_) {
            const auto final = static_cast<std::size_t>(std::min<std::uint64_t>(size, rowStart - end_));
            Member().Add(data, final);
            data += final;
            size -= final;
            end_ += final;
        }
        end_ += size;
        if (rowOwnMember_) {
            Member().Add(data, size);
            return;
        }
        held_.append(data, size);
        if (held_.size() > kHeldRow) {
            // Everything before the row becomes whole members in the file.
            EndMember();
            rowMemberAt_ = fileSize_;
            wholeBytes_ = rowStart_;
            wholeFileSize_ = fileSize_;
            rowOwnMember_ = true;
            Member().Add(held_.data(), held_.size());
            std::string().swap(held_);
        }
    }

    void DiscardRow() override {
        end_ = rowStart_;
        held_.clear();
        if (!rowOwnMember_) return;
        compressors_->Give(std::move(compressor_));  // the row's member goes with it
        rowOwnMember_ = false;
        fileSize_ = rowMemberAt_;
        file_.get().Truncate(rowMemberAt_);
    }

    void ReadRow(const Sink& sink) override {
        if (!rowOwnMember_) {
            if (!held_.empty()) sink(held_.data(), held_.size());
            return;
        }
        // The row's member is ended in the file and decoded from there.
        EndMember();
        auto decoder = MakeDecompressor(compression_);
        auto chunk = std::make_unique_for_overwrite<char[]>(kReadBackChunk);
        auto decoded = std::make_unique_for_overwrite<char[]>(kReadBackChunk);
        for (std::uint64_t at = rowMemberAt_;;) {
            const auto want =
                static_cast<std::size_t>(std::min<std::uint64_t>(kReadBackChunk, fileSize_ - at));
            const std::size_t got = want == 0 ? 0 : file_.get().ReadAt(chunk.get(), want, at);
            if (want != 0 && got == 0) throw platform::SystemError(EIO);
            at += got;
            const char* in = chunk.get();
            std::size_t inSize = got;
            std::size_t room = 0;
            while (room == 0) {  // until the decoder wants more input
                char* out = decoded.get();
                room = kReadBackChunk;
                try {
                    decoder->Decode(in, inSize, out, room);
                } catch (const DamagedStream&) {
                    throw platform::SystemError(EIO);  // not what was written: the disk failed
                }
                if (room != kReadBackChunk) sink(decoded.get(), kReadBackChunk - room);
            }
            if (got == 0) break;
        }
        if (!decoder->AtStreamEnd()) throw platform::SystemError(EIO);
    }

    void Close() override {
        if (cut_) {
            file_.Close();
            return;
        }
        EndMembers();
        file_.Close();
    }

    // Its member ends; the next bytes begin another. Not while a row may still be taken back.
    bool SetAside() override {
        if (rowStart_ < end_) return false;
        Rest();
        file_.SetAside();
        return true;
    }

    // Its member ends and its compressor goes back to the pool (its row held back too: none is).
    void Rest() override {
        if (rowStart_ < end_ || cut_) return;
        EndMembers();
        wholeBytes_ = end_;
        wholeFileSize_ = fileSize_;
        std::string().swap(held_);
    }

    std::uint64_t CutBack(std::uint64_t length) override {
        // After a failed close the file cannot be cut any more; all was handed to it whole.
        if (file_.closed()) return length;
        cut_ = true;
        if (!writeFailed_ && length == rowStart_) {
            // Every byte before the row is in the member: the row goes, the member ends there.
            try {
                DiscardRow();
                EndMember();
                return length;
            } catch (const platform::SystemError&) {
                // The end of the member did not reach the file either.
            }
        }
        compressors_->Give(std::move(compressor_));  // its member is lost
        fileSize_ = wholeFileSize_;
        try {
            file_.get().Truncate(wholeFileSize_);
        } catch (const platform::SystemError&) {
            return 0;  // not a valid file: it goes
        }
        return wholeBytes_;
    }

private:
    void EndMembers() {
        if (!held_.empty()) Member().Add(held_.data(), held_.size());
        held_.clear();
        // A package with no bytes at all is still a valid, empty compressed file.
        if (fileSize_ == 0 && !compressor_) Member().Add("", 0);
        EndMember();
    }

    // The compressor of the open member, taken from the pool when none is open.
    Compressor& Member() {
        if (!compressor_) compressor_ = compressors_->Take(*this);
        return *compressor_;
    }
    // The open member (if any) ends in the file; the compressor goes back to the pool.
    void EndMember() {
        if (!compressor_) return;
        compressor_->EndMember();
        compressors_->Give(std::move(compressor_));
    }

    void Put(const char* data, std::size_t size) override {
        fileSize_ += size;
        try {
            file_.get().WriteAll(data, size);
        } catch (const platform::SystemError&) {
            writeFailed_ = true;  // some of the member's bytes are missing: it cannot be kept
            throw;
        }
    }

    PackageFile file_;
    Compression compression_;
    std::shared_ptr<CompressorPool> compressors_;
    std::unique_ptr<Compressor> compressor_;  // while a member is open
    std::uint64_t end_ = 0;       // bytes of the package received
    std::uint64_t rowStart_ = 0;  // the last rowStart
    std::string held_;            // the row's bytes, while it is held back
    bool rowOwnMember_ = false;   // the row went into a member of its own instead
    std::uint64_t rowMemberAt_ = 0;  // where that member begins in the file
    std::uint64_t fileSize_ = 0;
    // The package's bytes in whole members, all of them whole rows, and their size in the file.
    std::uint64_t wholeBytes_ = 0;
    std::uint64_t wholeFileSize_ = 0;
    bool writeFailed_ = false;
    bool cut_ = false;  // cut back after a failure: nothing more is written
};

class FileOutputs final : public PackageOutputs {
public:
    FileOutputs(Compression compression, int level, std::optional<std::string> extension)
        : compression_(compression),
          compressors_(compression == Compression::None
                           ? nullptr
                           : std::make_shared<CompressorPool>(compression, level)),
          extension_(std::move(extension)) {}

    std::unique_ptr<PackageOutput> Open(std::int64_t /*number*/,
                                        const std::string& candidate) override {
        auto [path, file] =
            CreateUniqueFile(candidate, CompressionSuffix(compression_), extension_);
        if (compression_ == Compression::None) {
            return std::make_unique<PlainFile>(std::move(path), std::move(file));
        }
        return std::make_unique<CompressedFile>(std::move(path), std::move(file), compression_,
                                                compressors_);
    }

private:
    Compression compression_;
    std::shared_ptr<CompressorPool> compressors_;
    std::optional<std::string> extension_;
};

}  // namespace

bool PackageOutput::Discard() {
    // The file goes whatever closing it says: nothing of it is kept.
    try {
        Close();
    } catch (const platform::SystemError&) {
    }
    return platform::RemoveFile(path());
}

std::unique_ptr<PackageOutput> PlainFileOutput(std::string path, platform::WriteFile file) {
    return std::make_unique<PlainFile>(std::move(path), std::move(file));
}

std::unique_ptr<PackageOutputs> MakeFileOutputs(Compression compression, int level,
                                                std::optional<std::string> extension) {
    return std::make_unique<FileOutputs>(compression, level, std::move(extension));
}

}  // namespace pw::engine
