/*
 * Each package is first written to a numbered temporary file through a plain file output, and
 * closing it reads that file back and passes the bytes on to the target's output in chunks. Open
 * asks the target for its output first, so the package carries the path the target chose, and only
 * then creates the temporary file. A package ends with either Close, which sends it on, or
 * Discard, which sends no bytes.
 */
#include "engine/staged_outputs.h"

#include <cerrno>
#include <utility>

#include "engine/split_error.h"

namespace pw::engine {

namespace {

constexpr std::size_t kHandOverChunk = std::size_t{256} << 10;

// Turns a SystemError into SplitError, one of the two types RunSplit is documented to throw.
platform::TempFolder MakeStagingFolder() {
    try {
        return platform::TempFolder("parcelwright-packages-");
    } catch (const platform::SystemError& error) {
        throw SplitError(std::string("Cannot create a temporary folder. ") + error.what());
    }
}

class StagedOutput final : public PackageOutput {
public:
    // The order matters: the base reads target->path() before target is moved from, and stagePath_
    // takes its copy before stage_ moves the string away.
    StagedOutput(std::unique_ptr<PackageOutput> target, std::string stagePath,
                 platform::WriteFile stageFile)
        : PackageOutput(target->path()),
          target_(std::move(target)),
          stagePath_(stagePath),
          stage_(PlainFileOutput(std::move(stagePath), std::move(stageFile))) {}

    ~StagedOutput() override { platform::RemoveFile(stagePath_); }

    void Write(const char* data, std::size_t size, std::uint64_t rowStart) override {
        stage_->Write(data, size, rowStart);
    }
    void DiscardRow() override { stage_->DiscardRow(); }
    void ReadRow(const Sink& sink) override { stage_->ReadRow(sink); }
    bool SetAside() override { return stage_->SetAside(); }

    // The whole package goes to its target now.
    void Close() override {
        // The stage is closed first so that the file holds the whole package before it is read
        // back.
        stage_->Close();
        platform::ReadFile stage(stagePath_);
        std::string chunk(kHandOverChunk, '\0');
        std::uint64_t sent = 0;
        for (;;) {
            const std::size_t got = stage.Read(chunk.data(), chunk.size());
            if (got == 0) break;
            // Raised before the write, so the last argument counts this chunk too: with full
            // reads, 600 KiB goes out as 256, 256 and 88 KiB, with sent at 256, 512 and 600 KiB.
            sent += got;
            target_->Write(chunk.data(), got, sent);
        }
        target_->Close();
    }
    // Its target never hears of it.
    bool Discard() override {
        stage_->Close();
        target_->Discard();
        return true;
    }

private:
    std::unique_ptr<PackageOutput> target_;
    std::string stagePath_;
    std::unique_ptr<PackageOutput> stage_;
};

}  // namespace

StagedOutputs::StagedOutputs(PackageOutputs& target)
    : target_(target), folder_(MakeStagingFolder()) {}

std::unique_ptr<PackageOutput> StagedOutputs::Open(std::int64_t number,
                                                   const std::string& candidate) {
    std::unique_ptr<PackageOutput> target = target_.Open(number, candidate);
    // The counter, not number or candidate, makes the name, so packages sharing either still get
    // separate files; the first is "1".
    const std::string path = folder_.path() + "/" + std::to_string(++made_);
    try {
        return std::make_unique<StagedOutput>(std::move(target), path,
                                              platform::WriteFile::CreateNew(path));
    } catch (const platform::SystemError& error) {
        throw SplitError("Cannot create file \"" + path + "\". " + error.what());
    }
}

}  // namespace pw::engine
