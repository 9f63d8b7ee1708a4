#pragma once
// The file a split reads: the input itself or, for a workbook (.xls, .xlsx), the CSV text of its
// first worksheet, written where the job's workbook options say and removed when the run ends.

#include <optional>
#include <stop_token>
#include <string>

#include "text/encodings.h"
#include "engine/job/split_job.h"
#include "platform/temp_folder.h"

namespace pw::engine {

class ConvertedInput {
public:
    // Converts a workbook input, telling the observer (readingWorkbook) first. Throws
    // WorkbookError (no spreadsheet application, a file it cannot read, a time-out), SplitError,
    // or StopRequested when a stop is requested through stop; nothing is left behind then.
    ConvertedInput(const SplitJob& job, SplitObserver& observer, const std::stop_token& stop);
    // Removes the CSV text file of the job's workbook options, whatever the input was.
    ~ConvertedInput();
    ConvertedInput(const ConvertedInput&) = delete;
    ConvertedInput& operator=(const ConvertedInput&) = delete;

    const std::string& path() const { return path_; }
    // UTF-8 for a converted workbook; nothing for an ordinary input.
    const std::optional<Encoding>& encoding() const { return encoding_; }

private:
    void RemoveConvertedText() noexcept;

    std::string path_;
    std::optional<Encoding> encoding_;
    std::string convertedText_;  // the file removed at the end; empty when none
    std::optional<platform::TempFolder> privateFolder_;
};

}  // namespace pw::engine
