/*
 * Puts each package into a newly created plain file behind the PackageOutput interface. The file
 * object tracks two offsets: where the row of the latest write began, and how far the bytes handed
 * over reach. Write moves both, ReadRow passes on the bytes between them, and DiscardRow brings
 * the end back to the row's start.
 */
#include "engine/package_output.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include "engine/package_naming.h"

namespace pw::engine {

namespace {

constexpr std::size_t kReadBackChunk = std::size_t{64} << 10;

// A plain file: a row is taken back by cutting the file, read back with pread.
class PlainFile final : public PackageOutput {
public:
    PlainFile(std::string path, platform::WriteFile file)
        : PackageOutput(std::move(path)), file_(std::move(file)) {}

    void Write(const char* data, std::size_t size, std::uint64_t rowStart) override {
        rowStart_ = rowStart;
        end_ += size;  // what the file refuses is not tried again
        file_.WriteAll(data, size);
    }
    void DiscardRow() override {
        end_ = rowStart_;
        file_.Truncate(rowStart_);
    }
    void ReadRow(const Sink& sink) override {
        auto chunk = std::make_unique_for_overwrite<char[]>(kReadBackChunk);
        // A read may return less than asked, so the offset moves by what came: a row from 1000 to
        // 70000 takes 65536 bytes, then 3464, when both reads are full.
        for (std::uint64_t at = rowStart_; at < end_;) {
            const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(kReadBackChunk, end_ - at));
            const std::size_t got = file_.ReadAt(chunk.get(), want, at);
            // Nothing read before end_ means the file is shorter than what was handed over;
            // without the throw the loop would not end.
            if (got == 0) throw platform::SystemError(EIO);
            sink(chunk.get(), got);
            at += got;
        }
    }
    void Close() override { file_.Close(); }

private:
    platform::WriteFile file_;
    std::uint64_t rowStart_ = 0;
    std::uint64_t end_ = 0;
};

class FileOutputs final : public PackageOutputs {
public:
    FileOutputs() = default;

    std::unique_ptr<PackageOutput> Open(std::int64_t /*number*/,
                                        const std::string& candidate) override {
        // The package keeps the path returned with the file, not the candidate.
        auto [path, file] = CreateUniqueFile(candidate);
        return std::make_unique<PlainFile>(std::move(path), std::move(file));
    }

};

}  // namespace

std::unique_ptr<PackageOutput> PlainFileOutput(std::string path, platform::WriteFile file) {
    return std::make_unique<PlainFile>(std::move(path), std::move(file));
}

std::unique_ptr<PackageOutputs> MakeFileOutputs(Compression /*compression*/, int /*level*/) {
    return std::make_unique<FileOutputs>();
}

}  // namespace pw::engine
