#pragma once
// Workbook packages (.xlsx): each row a CSV record whose fields become cells (WorkbookPackage),
// each workbook closed on another thread while the next is written. A workbook is whole or gone.

#include <memory>
#include <string>

#include "engine/output/row_package.h"
#include "engine/output/workbook_package.h"

namespace pw::engine {

class WorkbookPackages : public RowPackages {
public:
    // Rows are CSV records with this field delimiter; each workbook is made in scratchFolder,
    // which must outlive these packages.
    WorkbookPackages(std::string scratchFolder, char delimiter)
        : scratchFolder_(std::move(scratchFolder)), delimiter_(delimiter) {}

    std::unique_ptr<RowPackage> Open(std::unique_ptr<PackageOutput> output) override;
    void Close(std::unique_ptr<RowPackage>& package) override;
    void Wait() override { closer_.Wait(); }

private:
    std::string scratchFolder_;
    char delimiter_;
    WorkbookCloser closer_;
};

}  // namespace pw::engine
