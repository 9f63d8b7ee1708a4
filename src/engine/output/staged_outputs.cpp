/*
 * Spools each package to its own numbered file in a temporary folder, then streams that file into
 * an output opened from the command target when the package closes. Writes, row discards,
 * read-backs and set-asides touch the spooled file alone; before Close the target is asked only
 * for a name. Every open package holds references to the target and to the hand-over counter in
 * StagedOutputs, so it must not outlive either of them.
 */
#include "engine/output/staged_outputs.h"

#include <cerrno>
#include <utility>

#include "engine/job/run_texts.h"
#include "engine/job/split_error.h"

namespace pw::engine {

namespace {

constexpr std::size_t kHandOverChunk = std::size_t{256} << 10;

platform::TempFolder MakeStagingFolder() {
    try {
        return platform::TempFolder("parcelwright-packages-");
    } catch (const platform::SystemError& error) {
        throw SplitError(TemporaryFolderFailure(error.what()));
    }
}

class StagedOutput final : public PackageOutput {
public:
    // The base class reads candidate before it is moved into its member. stagePath_ copies its
    // parameter because stage_ moves it away afterwards, so stagePath_ must stay declared above
    // stage_.
    StagedOutput(CommandOutputs& targets, std::int64_t& handedOver, std::string candidate,
                 std::string stagePath, platform::WriteFile stageFile)
        : PackageOutput(targets.NameOf(candidate)),
          targets_(targets),
          handedOver_(handedOver),
          candidate_(std::move(candidate)),
          stagePath_(stagePath),
          stage_(PlainFileOutput(std::move(stagePath), std::move(stageFile))) {}

    ~StagedOutput() override { platform::RemoveFile(stagePath_); }

    void Write(const char* data, std::size_t size, std::uint64_t rowStart) override {
        stage_->Write(data, size, rowStart);
    }
    void DiscardRow() override { stage_->DiscardRow(); }
    void ReadRow(const Sink& sink) override { stage_->ReadRow(sink); }
    bool SetAside() override { return stage_->SetAside(); }

    // The whole package goes to its command now, numbered in the order the commands get theirs.
    void Close() override {
        stage_->Close();
        platform::ReadFile stage(stagePath_);
        // The count goes up before the target opens, so the first package to close is 1 even if it
        // was opened third.
        const std::unique_ptr<PackageOutput> target = targets_.Open(++handedOver_, candidate_);
        std::string chunk(kHandOverChunk, '\0');
        std::uint64_t sent = 0;
        for (;;) {
            const std::size_t got = stage.Read(chunk.data(), chunk.size());
            if (got == 0) break;
            sent += got;
            // The running total marks everything sent so far as whole rows, leaving no open row at
            // the target.
            target->Write(chunk.data(), got, sent);
        }
        target->Close();
    }
    // No command hears of it.
    bool Discard() override {
        stage_->Close();
        return true;
    }

private:
    CommandOutputs& targets_;
    std::int64_t& handedOver_;
    std::string candidate_;
    std::string stagePath_;
    std::unique_ptr<PackageOutput> stage_;
};

}  // namespace

StagedOutputs::StagedOutputs(CommandOutputs& target)
    : target_(target), folder_(MakeStagingFolder()) {}

std::unique_ptr<PackageOutput> StagedOutputs::Open(std::int64_t /*number*/,
                                                   const std::string& candidate) {
    // Counted at opening, apart from handedOver_, so file names stay distinct whatever order the
    // packages close in.
    const std::string path = folder_.path() + "/" + std::to_string(++made_);
    try {
        return std::make_unique<StagedOutput>(target_, handedOver_, candidate, path,
                                              platform::WriteFile::CreateNew(path));
    } catch (const platform::SystemError& error) {
        throw SplitError("Cannot create file \"" + path + "\". " + error.what());
    }
}

}  // namespace pw::engine
