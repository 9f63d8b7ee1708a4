#pragma once
// The failures of the engine. what() is the text the user sees, exactly as the general error box
// shows it (before its full-stop rule), e.g. "Cannot open file \"/x/a.csv\". No such file or
// directory".

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

namespace pw::engine {

// Any failure of a run.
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

// A compressed input turned out damaged or cut short. gzip and zstd check a member or frame only
// at its end, so the bytes read from the one that failed were never whole: checkedBytes() is how
// many decoded bytes came before it, from members or frames that checked out.
class DamagedInputError : public SplitError {
public:
    DamagedInputError(const std::string& text, std::int64_t checkedBytes, bool gzip)
        : SplitError(text), checkedBytes_(checkedBytes), gzip_(gzip) {}
    std::int64_t checkedBytes() const { return checkedBytes_; }
    // "member" for gzip, "frame" for zstd.
    const char* unit() const { return gzip_ ? "member" : "frame"; }

private:
    std::int64_t checkedBytes_;
    bool gzip_;
};

// Strict UTF-8 reading met a byte sequence that is not UTF-8.
class DecodingError : public SplitError {
public:
    // line: the input's line (counted from 1) that holds the bytes; 0 when not known.
    explicit DecodingError(std::int64_t line = 0) : SplitError(kText), line_(line) {}
    static constexpr const char* kText =
        "No mapping for the Unicode character exists in the target multi-byte code page";
    std::int64_t line() const { return line_; }

private:
    std::int64_t line_;
};

// The user asked a long step (a workbook's conversion) to stop. Not a failure: nobody is told.
class StopRequested : public std::exception {
public:
    const char* what() const noexcept override { return "Stopped"; }
};

}  // namespace pw::engine
