#include "engine/input/converted_input.h"

#include <filesystem>
#include <system_error>

#include "engine/job/run_texts.h"
#include "engine/input/excel_application.h"
#include "engine/input/excel_conversion.h"
#include "platform/file.h"

namespace pw::engine {

namespace {

bool SameFile(const std::string& a, const std::string& b) {
    std::error_code error;
    return std::filesystem::equivalent(a, b, error) && !error;
}

}  // namespace

ConvertedInput::ConvertedInput(const SplitJob& job, SplitObserver& observer,
                               const std::stop_token& stop)
    : path_(job.inputPath) {
    const WorkbookOptions& options = job.workbook;
    // An input that is itself the text file of a conversion is never removed.
    if (!options.csvPath.empty() && !SameFile(options.csvPath, job.inputPath)) {
        convertedText_ = options.csvPath;
    }
    if (job.standardInput || !IsWorkbookPath(job.inputPath)) return;

    if (convertedText_.empty()) {
        try {
            privateFolder_.emplace("parcelwright-run-");
        } catch (const platform::SystemError& error) {
            throw SplitError(TemporaryFolderFailure(error.what()));
        }
        convertedText_ = privateFolder_->path() + "/temp.csv";
    }
    try {
        observer.readingWorkbook();
        try {
            platform::RemoveFileIfExists(convertedText_);
        } catch (const platform::SystemError& error) {
            throw SplitError("Cannot delete file \"" + platform::AbsolutePath(convertedText_) +
                             "\". " + error.what());
        }
        // Workbook packages keep a cell's line breaks in its cell.
        ConvertExcelToCSV(job.inputPath, convertedText_,
                          /*preserveMultiLineCells=*/job.format == PackageFormat::Xlsx,
                          options.delimiter, options.kept, stop);
        // Never the workbook's own bytes in its place: they would only make garbage packages.
        if (!platform::FileExists(convertedText_)) {
            throw WorkbookError("Cannot read workbook \"" + platform::AbsolutePath(job.inputPath) +
                                "\". LibreOffice Calc gave no text for its first worksheet");
        }
    } catch (...) {
        RemoveConvertedText();
        throw;
    }
    path_ = convertedText_;
    encoding_ = Encoding::Utf8;
}

ConvertedInput::~ConvertedInput() { RemoveConvertedText(); }

void ConvertedInput::RemoveConvertedText() noexcept {
    if (convertedText_.empty()) return;
    try {
        platform::RemoveFileIfExists(convertedText_);
    } catch (const platform::SystemError&) {
        // Left behind; the next workbook run deletes it before converting.
    }
}

}  // namespace pw::engine
