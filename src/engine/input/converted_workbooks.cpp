#include "engine/input/converted_workbooks.h"

#include <chrono>
#include <system_error>

#include "engine/job/run_texts.h"
#include "engine/input/excel_application.h"
#include "engine/input/worksheet_text.h"
#include "platform/file.h"

namespace pw::engine {

namespace {

// Size and modification time, or nothing when the file cannot be looked at (the application
// then says why it cannot read it).
template <typename Stamp>
std::optional<Stamp> StampOf(const std::string& path) {
    std::error_code error;
    Stamp stamp;
    stamp.size = std::filesystem::file_size(path, error);
    if (error) return std::nullopt;
    stamp.modified = std::filesystem::last_write_time(path, error);
    if (error) return std::nullopt;
    return stamp;
}

}  // namespace

std::unique_lock<std::timed_mutex> ConvertedWorkbooks::Lock(const std::stop_token& stop) {
    std::unique_lock lock(mutex_, std::defer_lock);
    // Another caller may be converting for minutes; a stop must not wait for it.
    while (!lock.try_lock_for(std::chrono::milliseconds(50)))
        if (stop.stop_requested()) throw StopRequested();
    return lock;
}

ConvertedWorkbooks::Kept& ConvertedWorkbooks::Current(const std::string& workbook,
                                                      const std::stop_token& stop) {
    const std::string absolute = platform::AbsolutePath(workbook);
    // Taken before the conversion: a workbook saved while it is read counts as changed.
    const std::optional<Stamp> stamp = StampOf<Stamp>(absolute);
    if (kept_ && stamp && kept_->workbook == absolute && kept_->stamp == *stamp) return *kept_;
    kept_.reset();

    platform::TempFolder folder = [] {
        try {
            return platform::TempFolder("parcelwright-kept-");
        } catch (const platform::SystemError& error) {
            throw SplitError(TemporaryFolderFailure(error.what()));
        }
    }();
    const std::string textPath = folder.path() + "/first-sheet.csv";
    {
        ExcelApplication excel;
        ++conversions_;
        const std::string exported = excel.OpenFirstWorksheet(absolute, stop);
        std::error_code error;
        std::filesystem::rename(exported, textPath, error);
        // Another file system: copy instead.
        if (error) std::filesystem::copy_file(exported, textPath, error);
        if (error) {
            throw SplitError("Cannot create file \"" + textPath + "\". " +
                             platform::SystemMessage(error.value()));
        }
    }
    // Without a stamp (the file could not be looked at) the text is never used again.
    kept_.emplace(Kept{absolute, stamp.value_or(Stamp{}), std::move(folder), textPath, std::nullopt});
    return *kept_;
}

std::int64_t ConvertedWorkbooks::RowCount(const std::string& workbook, std::stop_token stop) {
    const auto lock = Lock(stop);
    Kept& kept = Current(workbook, stop);
    if (!kept.rows) kept.rows = CountWorksheetRecords(kept.textPath);
    return *kept.rows;
}

void ConvertedWorkbooks::UseFirstWorksheet(
    const std::string& workbook, const std::function<void(const std::string& textPath)>& use,
    std::stop_token stop) {
    const auto lock = Lock(stop);
    use(Current(workbook, stop).textPath);
}

void ConvertedWorkbooks::KeepOnly(const std::string& workbook, std::stop_token stop) {
    try {
        const auto lock = Lock(stop);
        if (kept_ && kept_->workbook != platform::AbsolutePath(workbook)) kept_.reset();
    } catch (const StopRequested&) {
    }
}

void ConvertedWorkbooks::Forget(std::stop_token stop) {
    try {
        const auto lock = Lock(stop);
        kept_.reset();
    } catch (const StopRequested&) {
    }
}

}  // namespace pw::engine
