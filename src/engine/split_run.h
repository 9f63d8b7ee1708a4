#pragma once
// The split run: reads one input file line by line and writes packages of N rows into the output
// folder, never overwriting a file. Callers fill a SplitJob from wherever their options live (the
// main window, the command line) and get progress through a SplitObserver.

#include <cstddef>
#include <cstdint>
#include <stop_token>
#include <string>

#include "engine/encoding_choice.h"
#include "engine/split_error.h"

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
    // Called once right after each package is opened and its status is set.
    virtual void packageOpened() {}
    // Input bytes read so far and the input's size in bytes (-1 when unknown, e.g. a stream).
    // Called whenever another block has been read, from the thread that runs the split.
    virtual void progress(std::int64_t /*bytesRead*/, std::int64_t /*totalBytes*/) {}
    // Asked once when the run starts. A stop requested through it ends the run after the line
    // being written: the open package is closed whole, every package so far stays, and the last
    // status is "Cancelled" instead of "Completed".
    virtual std::stop_token stopToken() { return {}; }
};

struct SplitSummary {
    std::int64_t packagesWritten = 0;
    std::int64_t linesRead = 0;
    bool cancelled = false;  // a stop was requested and the run ended early
};

// Buffer sizes of a run; tests make them tiny to cut the input at every byte. 256 KiB each keeps
// the read block, the text and the package buffer in the processor's cache together.
struct SplitBuffers {
    std::size_t readBlock = std::size_t{256} << 10;
    std::size_t writeBuffer = std::size_t{256} << 10;
};

// Runs the split. Throws FolderError or SplitError; after a failure the packages closed so far
// are intact and the open one holds every line written to it.
SplitSummary RunSplit(const SplitJob& job, SplitObserver& observer,
                      const SplitBuffers& buffers = {});

}  // namespace pw::engine
