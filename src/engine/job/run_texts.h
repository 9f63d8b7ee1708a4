#pragma once
// The words for what a run reports, each written here once: the status line the front ends
// make of the observer's events, the warnings (RunWarning) as the user reads them, and the
// failure that more than one stage gives.

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/job/split_job.h"

namespace pw::engine {

// The status line's texts for the run's events.
inline constexpr std::string_view kReadingWorkbookStatus = "Reading Excel File...";
inline constexpr std::string_view kCompletedStatus = "Completed";
inline constexpr std::string_view kCancelledStatus = "Cancelled";
std::string WritingStatus(std::string_view path);  // "Writing <path>..."

// An observer that shows the run as one status line: each event becomes its text.
class StatusLineObserver : public SplitObserver {
public:
    virtual void status(const std::string& text) = 0;
    void readingWorkbook() override { status(std::string(kReadingWorkbookStatus)); }
    void packageOpened(const std::string& path, std::int64_t /*number*/) override {
        status(WritingStatus(path));
    }
    void completed() override { status(std::string(kCompletedStatus)); }
    void cancelled(std::int64_t /*packagesWritten*/) override {
        status(std::string(kCancelledStatus));
    }
};

// What a stopped run leaves behind, for the user who stopped it:
// "Cancelled: 30,417 packages written to /data/out" (the count grouped by the separator).
std::string CancelledSummaryText(std::int64_t packagesWritten, std::string_view outputFolder,
                                 std::string_view thousandsSeparator);

// A warning as the user reads it (without the full stop the front ends add).
std::string WarningText(const RunWarning& warning);
inline constexpr std::string_view kHeaderOnlyWarning =
    "The input holds only its header row: no package was written";

// "Cannot create a temporary folder. <the system's reason>".
std::string TemporaryFolderFailure(std::string_view reason);

}  // namespace pw::engine
