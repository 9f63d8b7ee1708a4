#pragma once
// The spreadsheet application that reads workbooks for us: LibreOffice Calc, started as
// "soffice" from PATH. Each object is one hidden instance for one call: it gets a throw-away
// profile of its own (two instances sharing one would queue behind each other), runs headless
// and asks nothing, opens the workbook read-only, and is always quit, which removes everything
// it wrote: its temporary files go into that profile's folder, and the socket of its
// single-instance pipe, which it makes in /tmp whatever it is told, is removed after it. A workbook
// that makes it hang does not hang us: after the time-out its whole process group is killed and
// the call fails. Only a regular file is given to it: on a pipe it would wait for ever.

#include <chrono>
#include <stop_token>
#include <string>

#include "engine/job/split_error.h"
#include "platform/temp_folder.h"

namespace pw::engine {

// A workbook could not be read: the spreadsheet application is missing, cannot start, cannot
// open the file, or did not finish in time. what() names the file.
class WorkbookError : public SplitError {
public:
    using SplitError::SplitError;
};

// The text shown when no spreadsheet application is installed.
inline constexpr const char* kSpreadsheetMissingText =
    "Reading Excel workbooks needs LibreOffice Calc, which is not installed. Install it with "
    "\"sudo apt install libreoffice-calc-nogui\"";

// How long one call may take: the whole seconds in PARCELWRIGHT_CONVERT_TIMEOUT when it holds a
// positive number, else 600 s.
std::chrono::seconds ConvertTimeout();

class ExcelApplication {
public:
    // Prepares a hidden instance with alerts off. Throws WorkbookError (the application is not
    // installed) or SplitError (its folder cannot be made).
    ExcelApplication();
    ~ExcelApplication() { Quit(); }
    ExcelApplication(const ExcelApplication&) = delete;
    ExcelApplication& operator=(const ExcelApplication&) = delete;

    // Opens the workbook read-only (links not updated) and gives the displayed text of its first
    // worksheet, whichever sheet was active when it was saved, as the path of a file in the
    // application's own folder (see worksheet_text.h), valid until Quit. Throws WorkbookError, or
    // StopRequested as soon as a stop is requested through stop (the application is ended).
    std::string OpenFirstWorksheet(const std::string& workbook, std::stop_token stop = {});

    // Ends the instance and removes its folder; also when a step failed. Never throws.
    void Quit() noexcept;

private:
    std::string program_;
    platform::TempFolder folder_;
};

}  // namespace pw::engine
