#include "engine/cut/package_sequence.h"

#include <utility>

#include "engine/job/run_texts.h"
#include "engine/output/package_naming.h"
#include "engine/output/text_packages.h"
#include "engine/job/split_error.h"
#include "engine/job/split_job.h"
#include "platform/file.h"

namespace pw::engine {

PackageSequence::PackageSequence(PackageRules rules, SplitObserver& observer)
    : rules_(std::move(rules)),
      observer_(observer),
      plainFiles_(rules_.outputs ? nullptr : MakeFileOutputs(Compression::None, 0)),
      outputs_(rules_.outputs ? *rules_.outputs : *plainFiles_),
      textPackages_(rules_.form ? nullptr
                                : std::make_unique<TextPackages>(rules_.encoding,
                                                                 rules_.ansiCodePage,
                                                                 rules_.copyBytes,
                                                                 rules_.bufferSize)),
      form_(rules_.form ? *rules_.form : *textPackages_),
      headerPending_(rules_.firstRowHeader) {
    pattern_ = rules_.naming.PatternFor({});
}

std::string PackageSequence::PathOf(std::int64_t number) const {
    return rules_.folder + "/" + pattern_.Expand(rules_.naming.name, number, {}, rules_.extension);
}

PackageSequence::~PackageSequence() = default;

namespace {

[[noreturn]] void HeaderFailed(const platform::SystemError& error) {
    throw SplitError(std::string("Cannot keep the header row in a temporary file. ") +
                     error.what());
}

}  // namespace

void PackageSequence::AddSlow(std::string_view piece, bool complete) {
    if (!rowOpen_) {
        ++rowsRead_;
        // A package opens with its first data row: an input of a header alone makes none.
        if (!package_ && !headerPending_) {
            package_ = NewPackage();
            lines_ = package_->lines();
        }
        if (headerPending_) {
            headerPending_ = false;
            inHeader_ = true;
        }
        rowOpen_ = true;
    }
    if (!inHeader_) {
        package_->WriteText(piece);
    } else if (rules_.repeatHeader) {
        // Only a header that is written again is kept.
        try {
            header_.Append(piece);
        } catch (const platform::SystemError& error) {
            HeaderFailed(error);
        }
    }
    if (complete) EndRow();
}

void PackageSequence::EndRow() {
    if (inHeader_) {
        rowOpen_ = inHeader_ = false;
        return;
    }
    rowOpen_ = false;
    const bool sizeLimit = rules_.maxBytes >= 1;
    const auto maxBytes = static_cast<std::uint64_t>(rules_.maxBytes);
    // The package closes before a row that would make it too large; that row opens the next.
    if (sizeLimit && rowsInPackage_ > 0 && package_->size() + package_->breakSize() > maxBytes) {
        MoveRowToNextPackage();
    }
    package_->EndRow();
    ++rowsInPackage_;
    if (sizeLimit && package_->size() > maxBytes) {
        RunWarning alone{RunWarning::Kind::RowAboveLimit};
        alone.limit = rules_.maxBytes;
        alone.path = package_->path();
        observer_.warning(alone);
        ClosePackage();
        return;
    }
    if (rowsInPackage_ == rules_.rowsPerPackage || (sizeLimit && package_->size() >= maxBytes)) {
        ClosePackage();
    }
}

void PackageSequence::Finish(bool stopped) {
    if (rowOpen_) EndRow();
    if (package_) ClosePackage();
    // Equal parts of no rows at all are no packages, as for any other split.
    const bool dataRows = rowsRead_ > (rules_.firstRowHeader ? 1 : 0);
    while (!stopped && dataRows && packagesWritten_ < rules_.leastPackages) {
        package_ = NewPackage();
        ClosePackage();
    }
    form_.Wait();
    outputs_.Finish();
}

void PackageSequence::Abandon() {
    rowOpen_ = inHeader_ = false;
    if (package_) {
        try {
            package_->Abandon();
        } catch (...) {
            Release(package_);
            throw;
        }
        Release(package_);
    }
    form_.Wait();
}

std::unique_ptr<RowPackage> PackageSequence::NewPackage() {
    std::unique_ptr<RowPackage> package =
        form_.Open(outputs_.Open(packageNumber_, PathOf(packageNumber_)));
    ++packagesWritten_;
    unconfirmed_.push_back(package->path());
    observer_.packageOpened(package->path(), packageNumber_);
    if (header_.empty()) return package;
    try {
        try {
            package->WriteHeader(header_);
        } catch (const platform::SystemError& error) {
            HeaderFailed(error);
        }
    } catch (...) {
        GiveUp(package);  // it holds no row: it goes
        throw;
    }
    return package;
}

void PackageSequence::MoveRowToNextPackage() {
    // The full package keeps the row until it has arrived in the next one: should anything on
    // the way fail, the row is taken back out of the full package and the next one goes.
    NextNumber();
    std::unique_ptr<RowPackage> next = NewPackage();
    try {
        package_->MoveOpenRowTo(*next);
        package_->Close();
    } catch (...) {
        GiveUp(next);
        throw;
    }
    Release(package_);
    package_ = std::move(next);
    lines_ = package_->lines();
    rowsInPackage_ = 0;
}

void PackageSequence::ClosePackage() {
    form_.Close(package_);
    if (package_) Release(package_);
    NextNumber();
    rowsInPackage_ = 0;
}

void PackageSequence::NextNumber() {
    if (packageNumber_ == rules_.largerPackages) --rules_.rowsPerPackage;
    ++packageNumber_;
}

void PackageSequence::GiveUp(std::unique_ptr<RowPackage>& package) noexcept {
    try {
        package->Abandon();
    } catch (const SplitError&) {
        // Its writer cut it back, or removed it; the failure that came first is the one reported.
    }
    Release(package);
}

void PackageSequence::Forget() {
    --packagesWritten_;
    if (!unconfirmed_.empty()) unconfirmed_.pop_back();
}

void PackageSequence::ConfirmPackages(std::int64_t count) {
    while (confirmed_ < count && !unconfirmed_.empty()) {
        unconfirmed_.pop_front();
        ++confirmed_;
    }
}

std::int64_t PackageSequence::RemovePackagesAfter(std::int64_t keep) {
    form_.Wait();
    ConfirmPackages(keep);
    std::int64_t removed = 0;
    // Those confirmed are the first `keep`, or every package there is.
    while (confirmed_ == keep && !unconfirmed_.empty()) {
        if (platform::RemoveFile(unconfirmed_.back())) {
            --packagesWritten_;
            ++removed;
        }
        unconfirmed_.pop_back();
    }
    return removed;
}

void PackageSequence::Release(std::unique_ptr<RowPackage>& package) {
    if (package->removed()) Forget();
    replaced_ += package->replacedCharacters();
    if (&package == &package_) lines_ = nullptr;
    package.reset();
}

}  // namespace pw::engine
