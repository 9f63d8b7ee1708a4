#pragma once
// The displayed text of the last workbook read, kept so that choosing a workbook and then
// splitting it starts the spreadsheet application once. The text lives in a private temporary
// folder (mode 0700) that goes when another workbook is read, when Forget is called and with the
// object. It is used again only while the workbook's size and modification time are unchanged.
// Safe to share between threads: a second caller waits for the first. Every call takes a stop
// token: a stop requested through it ends the call, waiting or converting, with StopRequested.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

#include "platform/temp_folder.h"

namespace pw::engine {

class ConvertedWorkbooks {
public:
    ConvertedWorkbooks() = default;
    ConvertedWorkbooks(const ConvertedWorkbooks&) = delete;
    ConvertedWorkbooks& operator=(const ConvertedWorkbooks&) = delete;

    // The row count of the workbook's first worksheet. Throws WorkbookError, SplitError.
    std::int64_t RowCount(const std::string& workbook, std::stop_token stop = {});

    // Calls use with the path of the first worksheet's text (worksheet_text.h), valid during
    // the call. Throws WorkbookError, SplitError, and whatever use throws.
    void UseFirstWorksheet(const std::string& workbook,
                           const std::function<void(const std::string& textPath)>& use,
                           std::stop_token stop = {});

    // Removes what is kept unless it belongs to this workbook (another input was chosen). A stop
    // while another caller still converts gives up the wait and leaves all as it was: the
    // interface thread must not hang on a conversion it is about to end.
    void KeepOnly(const std::string& workbook, std::stop_token stop = {});
    void Forget(std::stop_token stop = {});

    // How many times the spreadsheet application was started (for the tests and the bench).
    int conversions() const { return conversions_; }

private:
    struct Stamp {
        std::uintmax_t size = 0;
        std::filesystem::file_time_type modified;
        bool operator==(const Stamp&) const = default;
    };
    struct Kept {
        std::string workbook;  // absolute path
        Stamp stamp;
        platform::TempFolder folder;
        std::string textPath;
        std::optional<std::int64_t> rows;
    };

    // The mutex, waited for only until a stop is requested.
    std::unique_lock<std::timed_mutex> Lock(const std::stop_token& stop);
    // The kept text of the workbook, read again when it is missing or out of date. Called with
    // the mutex held.
    Kept& Current(const std::string& workbook, const std::stop_token& stop);

    std::timed_mutex mutex_;
    std::optional<Kept> kept_;
    int conversions_ = 0;
};

}  // namespace pw::engine
