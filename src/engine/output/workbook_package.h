#pragma once
// A package written as an .xlsx workbook of one sheet: rows of CSV record text in (whole or in
// pieces), each field a cell as cell_value.h says. libxlsxwriter writes the workbook in its
// constant-memory mode (one row in memory, the sheet's XML in a temporary file) to a scratch
// folder; closing zips it there and hands it to the package's output (a file created
// exclusively when the package opened). A workbook that cannot be finished is removed: a package
// file is either a whole workbook or gone.
//
// Memory: the row being written (kept until it is whole, so that it can be taken back) and
// libxlsxwriter's buffers.

#include <cstddef>
#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/input/csv_fields.h"
#include "engine/job/split_job.h"
#include "engine/output/package_output.h"
#include "engine/job/split_error.h"

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

namespace pw::engine {

// What a worksheet holds (its rows: kSheetRows, beside PackageFormat).
inline constexpr std::size_t kSheetColumns = 16384;
inline constexpr std::size_t kCellCharacters = 32767;  // UTF-16 code units, as spreadsheets count

// A row or a field beyond what a worksheet holds. The run adds the line it stands on.
class CellLimitError : public SplitError {
public:
    enum class Kind { TooManyFields, FieldTooLong };
    // line: where the row begins, when known here (0: the run knows).
    CellLimitError(Kind kind, std::size_t column, std::int64_t line = 0);
    // "Line <line>, column <column>: ...", with the error's own line when it has one.
    std::string TextAt(std::int64_t line) const;
    Kind kind() const { return kind_; }
    std::size_t column() const { return column_; }

private:
    static std::string TextFor(Kind kind, std::size_t column, std::int64_t line);

    Kind kind_;
    std::size_t column_;  // from 1
    std::int64_t line_;
};

class WorkbookPackage {
public:
    // The workbook is made in scratchFolder (which must outlive the package) and handed to the
    // output when closed. Throws SplitError.
    WorkbookPackage(std::unique_ptr<PackageOutput> output, const std::string& scratchFolder,
                    char delimiter);
    // Gives up a workbook that was not closed: nothing is written, the file is removed.
    ~WorkbookPackage();
    WorkbookPackage(const WorkbookPackage&) = delete;
    WorkbookPackage& operator=(const WorkbookPackage&) = delete;

    const std::string& path() const { return path_; }
    // Data rows written (the header not counted).
    std::int64_t rows() const { return rows_; }

    // The header row (the input's first record), before any other: bold, the panes frozen below
    // it, an autofilter over its columns. Throws CellLimitError.
    void WriteHeader(std::string_view record) {
        WriteHeaderText(record);
        EndHeader();
    }
    // The same in pieces (a long header is read back a step at a time): its text, then its end.
    void WriteHeaderText(std::string_view piece);
    void EndHeader();
    // A row's record text, in pieces; EndRow writes its cells. Throws CellLimitError (the row is
    // then taken back) or SplitError.
    void WriteText(std::string_view piece) {
        try {
            parser_.Add(piece, false, [this](const CsvField& field) { return KeepField(field); });
        } catch (...) {
            DiscardRow();
            throw;
        }
    }
    void EndRow();
    // Takes the row begun back out, as if it had never been begun.
    void DiscardRow();

    // Finishes the workbook and copies it into the package file. Throws SplitError after
    // removing the file when that fails. Safe on another thread than the writing one.
    void Close();
    // Gives the workbook up: its file is removed (a command's package ended without it). False
    // when the file cannot be removed.
    bool Remove();

private:
    struct Cell {
        std::size_t offset;  // of its text, NUL-terminated, in rowText_
        std::size_t size;
        std::size_t column;
    };
    bool KeepField(const CsvField& field);
    void WriteCells(std::uint32_t row, lxw_format* textFormat);
    lxw_format* NumberFormatFor(int decimals);
    // Gives the package's output up without the workbook. False when what it made stays.
    bool DiscardOutput() noexcept;
    [[noreturn]] void Fail(const std::string& reason);

    std::unique_ptr<PackageOutput> output_;
    std::string path_;
    std::string zipPath_;  // the workbook as libxlsxwriter writes it
    lxw_workbook* book_ = nullptr;
    lxw_worksheet* sheet_ = nullptr;
    CsvFieldParser parser_;
    CsvFieldParser headerCounter_;  // counts the header's fields
    std::size_t headerFields_ = 0;
    std::vector<lxw_format*> numberFormats_;  // by decimals, made when first needed
    std::string rowText_;
    std::vector<Cell> cells_;
    std::string escaped_;
    std::int64_t rows_ = 0;
    std::uint32_t nextRow_ = 0;
    std::size_t headerColumns_ = 0;  // 0: no header
};

// Closes each workbook on another thread while the next one is being written (packages are
// independent, and zipping is half the work). One close at a time: the next waits for it.
class WorkbookCloser {
public:
    // Waits for the close in flight; its failure is lost then (call Wait() to hear of it).
    ~WorkbookCloser();
    // Starts closing the package, once the close before it has ended. Throws that close's
    // failure; the package given is then given up (removed).
    void Close(std::unique_ptr<WorkbookPackage> package);
    // Waits for the close in flight. Throws its failure.
    void Wait();

private:
    std::future<void> pending_;
};

}  // namespace pw::engine
