#pragma once
// The split run: reads one input file line by line and writes packages of N rows into the output
// folder, never overwriting a file. Callers fill a SplitJob from wherever their options live (the
// main window, the command line) and get progress through a SplitObserver.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

#include "engine/encoding_choice.h"

namespace pw::engine {

struct SplitJob {
    std::string inputPath;     // the file to split
    std::string outputFolder;  // created with its parents when missing
    // Data rows per package. Below 1, the rows are not divided: all go into one package.
    std::int64_t rowsPerPackage = 50;
    bool firstRowHeader = false;  // the first line is a header, not data
    bool repeatHeader = false;    // write the header at the top of every package
    bool keepOriginalName = true; // "<input base name>_<n>" instead of "Output_<n>"
    InputChoice inputEncoding = InputChoice::AutoDetect;
    OutputChoice outputEncoding = OutputChoice::Utf8Bom;
    std::string extension = ".csv";  // appended to every package name exactly as given
    int ansiCodePage = 1252;         // the Windows code page that "ANSI" means
};

class SplitObserver {
public:
    virtual ~SplitObserver() = default;
    // "Writing <path>..." as each package opens, "Completed" at the end.
    virtual void status(const std::string& text) = 0;
    // Called once right after each package is opened and its status is set: the window lets
    // pending events run here, and only here.
    virtual void packageOpened() {}
};

// Any failure of a run. what() is the text the user sees, exactly as the general error box shows
// it (before its full-stop rule), e.g. "Cannot open file \"/x/a.csv\". No such file or directory".
class SplitError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The output folder could not be created. The window shows it in its own box: the system's
// message, CR CR, then the folder text.
class FolderError : public SplitError {
public:
    FolderError(std::string systemMessage, std::string folder)
        : SplitError(systemMessage + "\r\r" + folder),
          systemMessage_(std::move(systemMessage)), folder_(std::move(folder)) {}
    const std::string& systemMessage() const { return systemMessage_; }
    const std::string& folder() const { return folder_; }

private:
    std::string systemMessage_;
    std::string folder_;
};

struct SplitSummary {
    std::int64_t packagesWritten = 0;
    std::int64_t linesRead = 0;
};

// Runs the split. Throws FolderError or SplitError; after a failure the packages closed so far
// are intact and the open one holds every line written to it.
SplitSummary RunSplit(const SplitJob& job, SplitObserver& observer);

}  // namespace pw::engine
