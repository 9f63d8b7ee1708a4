#include "engine/package_sequence.h"

#include <utility>

#include "engine/package_naming.h"
#include "engine/split_run.h"
#include "platform/file.h"

namespace pw::engine {

PackageSequence::PackageSequence(PackageRules rules, SplitObserver& observer)
    : rules_(std::move(rules)),
      observer_(observer),
      plainFiles_(rules_.outputs ? nullptr : MakeFileOutputs(Compression::None, 0)),
      outputs_(rules_.outputs ? *rules_.outputs : *plainFiles_),
      headerPending_(rules_.firstRowHeader) {}

PackageSequence::~PackageSequence() = default;

void PackageSequence::AddSlow(std::string_view piece, bool complete) {
    if (!rowOpen_) {
        ++rowsRead_;
        // A package opens with its first row, the header row included.
        const bool opened = !package_ && !workbook_;
        if (opened) OpenPackage();
        if (headerPending_) {
            headerPending_ = false;
            inHeader_ = true;
        } else {
            rowOpenedPackage_ = opened;
            const bool header = rowsInPackage_ == 0 && rules_.repeatHeader && !header_.empty();
            if (workbook_) {
                if (header) workbook_->WriteHeader(header_);
            } else {
                if (header) package_->WriteLine(header_);
                package_->BeginRow();
            }
        }
        rowOpen_ = true;
    }
    // Only a header that is written again is kept.
    if (!inHeader_) {
        if (workbook_) {
            workbook_->WriteText(piece);
        } else {
            package_->WriteText(piece);
        }
    } else if (rules_.repeatHeader) {
        header_.append(piece);
    }
    if (complete) EndRow();
}

void PackageSequence::EndRow() {
    rowOpen_ = false;
    if (inHeader_) {
        inHeader_ = false;
        return;
    }
    if (workbook_) {
        workbook_->EndRow();
        if (++rowsInPackage_ == rules_.rowsPerPackage) ClosePackage();
        return;
    }
    package_->WriteBreak();
    ++rowsInPackage_;
    const bool sizeLimit = rules_.maxBytes >= 1;
    const auto maxBytes = static_cast<std::uint64_t>(rules_.maxBytes);
    if (sizeLimit && package_->size() > maxBytes) {
        if (rowsInPackage_ > 1) {
            // The package closes before this row, which opens the next one.
            std::unique_ptr<PackageWriter> full = std::move(package_);
            ++packageNumber_;
            OpenPackage();
            if (rules_.repeatHeader && !header_.empty()) package_->WriteLine(header_);
            package_->BeginRow();
            full->MoveRowTo(*package_);
            full->Close();
            rowsInPackage_ = 1;
        }
        if (package_->size() > maxBytes) {
            observer_.warning("A row is larger than the package size limit of " +
                              std::to_string(rules_.maxBytes) + " bytes: it was written alone to \"" +
                              package_->path() + "\"");
            ClosePackage();
            return;
        }
    }
    if (rowsInPackage_ == rules_.rowsPerPackage || (sizeLimit && package_->size() >= maxBytes)) {
        ClosePackage();
    }
}

void PackageSequence::Finish(bool stopped) {
    if (rowOpen_) EndRow();
    if (package_ || workbook_) ClosePackage();
    while (!stopped && packagesWritten_ < rules_.leastPackages) {
        OpenPackage();
        if (rules_.repeatHeader && !header_.empty()) {
            if (workbook_) {
                workbook_->WriteHeader(header_);
            } else {
                package_->WriteLine(header_);
            }
        }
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
    const bool rowTakenBack = rowOpen_ && !inHeader_;
    rowOpen_ = inHeader_ = false;
    if (!package_ || !package_->healthy()) return;
    if (rowTakenBack) package_->DiscardRow();
    if (rowTakenBack && rowOpenedPackage_) {
        // A package opened for that row alone goes too, as it would have had the row come whole.
        // Should that fail, it is left with its mark and header only: no row is lost.
        if (package_->Discard()) --packagesWritten_;
    } else {
        package_->Close();
    }
    package_.reset();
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
        if (open->Remove()) --packagesWritten_;
        return;
    }
    open->Close();
}

void PackageSequence::OpenPackage() {
    std::unique_ptr<PackageOutput> output = outputs_.Open(
        packageNumber_, PackagePath(rules_.folder, rules_.prefix, packageNumber_, rules_.extension));
    const std::string shown = output->path();
    if (rules_.workbooks) {
        workbook_ = std::make_unique<WorkbookPackage>(std::move(output), rules_.scratchFolder,
                                                      rules_.delimiter);
    } else {
        package_ = std::make_unique<PackageWriter>(std::move(output), rules_.encoding,
                                                   rules_.ansiCodePage, rules_.copyBytes,
                                                   rules_.bufferSize);
    }
    ++packagesWritten_;
    observer_.status("Writing " + shown + "...");
    observer_.packageOpened();
}

void PackageSequence::ClosePackage() {
    if (workbook_) {
        closer_.Close(std::move(workbook_));
    } else {
        package_->Close();
        package_.reset();
    }
    if (packageNumber_ == rules_.largerPackages) --rules_.rowsPerPackage;
    ++packageNumber_;
    rowsInPackage_ = 0;
}

}  // namespace pw::engine
