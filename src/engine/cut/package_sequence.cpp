#include "engine/cut/package_sequence.h"

#include <utility>

#include "engine/job/run_texts.h"
#include "engine/output/package_naming.h"
#include "engine/job/split_error.h"
#include "engine/job/split_job.h"
#include "platform/file.h"

namespace pw::engine {

PackageSequence::PackageSequence(PackageRules rules, SplitObserver& observer)
    : rules_(std::move(rules)),
      observer_(observer),
      plainFiles_(rules_.outputs ? nullptr : MakeFileOutputs(Compression::None, 0)),
      outputs_(rules_.outputs ? *rules_.outputs : *plainFiles_),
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
        const bool opened = !package_ && !workbook_ && !headerPending_;
        if (opened) OpenPackage();
        if (headerPending_) {
            headerPending_ = false;
            inHeader_ = true;
        } else if (workbook_) {
            rowOpenedPackage_ = opened;
            // Open already, so that a header the sheet cannot hold takes the workbook opened
            // for this row with it.
            rowOpen_ = true;
            if (rowsInPackage_ == 0 && !header_.empty()) WriteWorkbookHeader();
        }
        rowOpen_ = true;
    }
    if (!inHeader_) {
        if (workbook_) {
            workbook_->WriteText(piece);
        } else {
            package_->WriteText(piece);
        }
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
    if (workbook_) {
        // A row the sheet cannot hold stays open, so that Abandon also removes a package that
        // was opened for it alone.
        workbook_->EndRow();
        rowOpen_ = false;
        if (++rowsInPackage_ == rules_.rowsPerPackage) ClosePackage();
        return;
    }
    rowOpen_ = false;
    const bool sizeLimit = rules_.maxBytes >= 1;
    const auto maxBytes = static_cast<std::uint64_t>(rules_.maxBytes);
    // The package closes before a row that would make it too large; that row opens the next.
    if (sizeLimit && rowsInPackage_ > 0 && package_->size() + package_->breakSize() > maxBytes) {
        MoveRowToNextPackage();
    }
    package_->WriteBreak();
    ++rowsInPackage_;
    if (sizeLimit && package_->size() > maxBytes) {
        observer_.warning(RowAboveLimitWarning(rules_.maxBytes, package_->path()));
        ClosePackage();
        return;
    }
    if (rowsInPackage_ == rules_.rowsPerPackage || (sizeLimit && package_->size() >= maxBytes)) {
        ClosePackage();
    }
}

void PackageSequence::Finish(bool stopped) {
    if (rowOpen_) EndRow();
    if (package_ || workbook_) ClosePackage();
    // Equal parts of no rows at all are no packages, as for any other split.
    const bool dataRows = rowsRead_ > (rules_.firstRowHeader ? 1 : 0);
    while (!stopped && dataRows && packagesWritten_ < rules_.leastPackages) {
        OpenPackage();
        if (workbook_ && !header_.empty()) WriteWorkbookHeader();
        ClosePackage();
    }
    closer_.Wait();
    outputs_.Finish();
}

void PackageSequence::Abandon() {
    if (rules_.workbooks) {
        AbandonWorkbook();
        return;
    }
    rowOpen_ = inHeader_ = false;
    if (!package_) return;
    try {
        package_->Abandon();
    } catch (...) {
        Release(package_);
        throw;
    }
    Release(package_);
}

void PackageSequence::AbandonWorkbook() {
    // A workbook is whole or gone: the open one is finished with its whole rows, unless it was
    // opened for the row taken back. The workbook closing meanwhile ends first (its output may
    // share a command pool with this one's).
    std::unique_ptr<WorkbookPackage> open = std::move(workbook_);
    const bool rowTakenBack = open && rowOpen_ && !inHeader_;
    rowOpen_ = inHeader_ = false;
    if (rowTakenBack) open->DiscardRow();
    try {
        closer_.Wait();
    } catch (...) {
        // That package was removed: the user hears of it rather than of what stopped the run.
        if (open) open->Remove();
        throw;
    }
    if (!open) return;
    if (rowTakenBack && rowOpenedPackage_) {
        if (open->Remove()) Forget();
        return;
    }
    open->Close();
}

void PackageSequence::OpenPackage() {
    if (!rules_.workbooks) {
        package_ = NewPackage();
        return;
    }
    std::unique_ptr<PackageOutput> output = outputs_.Open(
        packageNumber_, PathOf(packageNumber_));
    const std::string shown = output->path();
    workbook_ = std::make_unique<WorkbookPackage>(std::move(output), rules_.scratchFolder,
                                                  rules_.delimiter);
    ++packagesWritten_;
    unconfirmed_.push_back(shown);
    observer_.packageOpened(shown, packageNumber_);
}

std::unique_ptr<PackageWriter> PackageSequence::NewPackage() {
    auto package = std::make_unique<PackageWriter>(
        outputs_.Open(packageNumber_,
                      PathOf(packageNumber_)),
        rules_.encoding, rules_.ansiCodePage, rules_.copyBytes, rules_.bufferSize);
    ++packagesWritten_;
    unconfirmed_.push_back(package->path());
    observer_.packageOpened(package->path(), packageNumber_);
    try {
        WriteHeader(*package);
    } catch (...) {
        GiveUp(package);  // it holds no row: it goes
        throw;
    }
    return package;
}

void PackageSequence::WriteHeader(PackageWriter& package) {
    if (header_.empty()) return;
    // The text goes in whole characters, while a piece of the held bytes may end inside one:
    // the last character of each piece waits for the next.
    std::string carry;
    try {
        header_.Read([&](std::string_view piece) {
            std::string joined;
            if (!carry.empty()) {
                joined = std::move(carry) + std::string(piece);
                piece = joined;
            }
            std::size_t start = piece.size();
            while (start > 0 && (static_cast<unsigned char>(piece[start - 1]) & 0xC0) == 0x80) {
                --start;
            }
            const std::size_t cut = start > 0 ? start - 1 : piece.size();
            carry.assign(piece.substr(cut));
            package.WriteText(piece.substr(0, cut));
        });
    } catch (const platform::SystemError& error) {
        HeaderFailed(error);
    }
    package.WriteText(carry);
    package.WriteBreak();
    package.EndHeader();
}

void PackageSequence::WriteWorkbookHeader() {
    try {
        header_.Read([&](std::string_view piece) { workbook_->WriteHeaderText(piece); });
    } catch (const platform::SystemError& error) {
        HeaderFailed(error);
    }
    workbook_->EndHeader();
}

void PackageSequence::MoveRowToNextPackage() {
    // The full package keeps the row until it has arrived in the next one: should anything on
    // the way fail, the row is taken back out of the full package and the next one goes.
    NextNumber();
    std::unique_ptr<PackageWriter> next = NewPackage();
    try {
        package_->MoveOpenLineTo(*next);
        package_->Close();
    } catch (...) {
        GiveUp(next);
        throw;
    }
    Release(package_);
    package_ = std::move(next);
    rowsInPackage_ = 0;
}

void PackageSequence::ClosePackage() {
    if (workbook_) {
        closer_.Close(std::move(workbook_));
    } else {
        package_->Close();
        Release(package_);
    }
    NextNumber();
    rowsInPackage_ = 0;
}

void PackageSequence::NextNumber() {
    if (packageNumber_ == rules_.largerPackages) --rules_.rowsPerPackage;
    ++packageNumber_;
}

void PackageSequence::GiveUp(std::unique_ptr<PackageWriter>& package) noexcept {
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
    closer_.Wait();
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

void PackageSequence::Release(std::unique_ptr<PackageWriter>& package) {
    if (package->removed()) Forget();
    replaced_ += package->replacedCharacters();
    package.reset();
}

}  // namespace pw::engine
