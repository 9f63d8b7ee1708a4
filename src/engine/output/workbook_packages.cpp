#include "engine/output/workbook_packages.h"

#include <utility>

namespace pw::engine {

namespace {

class WorkbookRows final : public RowPackage {
public:
    WorkbookRows(std::unique_ptr<WorkbookPackage> workbook, WorkbookCloser& closer)
        : workbook_(std::move(workbook)), closer_(closer) {}

    const std::string& path() const override { return workbook_->path(); }
    void WriteHeader(HeldBytes& header) override {
        header.Read([&](std::string_view piece) { workbook_->WriteHeaderText(piece); });
        workbook_->EndHeader();
    }
    void WriteRow(std::string_view row) override {
        workbook_->WriteText(row);
        workbook_->EndRow();
    }
    // A row the sheet cannot hold is taken back by the workbook.
    void WriteText(std::string_view piece) override { workbook_->WriteText(piece); }
    void EndRow() override { workbook_->EndRow(); }
    void MoveOpenRowTo(RowPackage&) override {}  // a workbook has no size limit
    void Close() override { workbook_->Close(); }
    void Abandon() override;
    bool removed() const override { return removed_; }
    std::unique_ptr<WorkbookPackage> Take() { return std::move(workbook_); }

private:
    std::unique_ptr<WorkbookPackage> workbook_;
    WorkbookCloser& closer_;
    bool removed_ = false;
};

void WorkbookRows::Abandon() {
    // The open workbook is finished with its whole rows, unless it was opened for the row taken
    // back. The workbook closing meanwhile ends first (its output may share a command pool with
    // this one's).
    workbook_->DiscardRow();
    try {
        closer_.Wait();
    } catch (...) {
        // That package was removed: the user hears of it rather than of what stopped the run.
        workbook_->Remove();
        throw;
    }
    if (workbook_->rows() == 0) {
        removed_ = workbook_->Remove();
        return;
    }
    workbook_->Close();
}

}  // namespace

std::unique_ptr<RowPackage> WorkbookPackages::Open(std::unique_ptr<PackageOutput> output) {
    return std::make_unique<WorkbookRows>(
        std::make_unique<WorkbookPackage>(std::move(output), scratchFolder_, delimiter_), closer_);
}

void WorkbookPackages::Close(std::unique_ptr<RowPackage>& package) {
    std::unique_ptr<RowPackage> closing = std::move(package);
    closer_.Close(static_cast<WorkbookRows&>(*closing).Take());
}

}  // namespace pw::engine
