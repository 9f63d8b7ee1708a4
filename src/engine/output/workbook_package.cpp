/*
 * Turns delimited row text into a one-sheet workbook in a scratch folder, then copies the finished
 * file to the package's output. The parser's callback gathers the open row's non-empty fields in
 * rowText_ and cells_, and ending the row writes them to the sheet and empties both. The output
 * gets its first byte in Close, so dropping a package before that means freeing the book and
 * discarding the output. A non-null book_ marks a workbook still to be freed. WorkbookCloser runs
 * one such Close at a time on another thread.
 */
#include "engine/output/workbook_package.h"

#include <xlsxwriter.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>

#include "engine/output/cell_value.h"
#include "engine/job/size_format.h"

// libxlsxwriter writes each workbook's dates through gmtime(), whose result is one buffer for the
// whole process: workbooks closed side by side would write into it at once. Defined here, in the
// program itself, gmtime() keeps a buffer per thread (the library's calls come here). A fixed
// creation time (lxw_doc_properties::created) would not help: the library formats that through
// gmtime() too.
extern "C" std::tm* gmtime(const std::time_t* time) noexcept {  // as <time.h> declares it
    // The returned pointer holds good until the same thread calls gmtime() again.
    thread_local std::tm result;
    return gmtime_r(time, &result);
}

namespace pw::engine {

namespace {

// Longer fields are surely too long: a UTF-16 unit takes at most three bytes of UTF-8.
constexpr std::size_t kMaxFieldBytes = 4 * kCellCharacters + 4;
constexpr std::size_t kCopyBlock = std::size_t{256} << 10;

std::string ScratchName(const std::string& folder) {
    // Shared by the whole process and atomic, so packages made on different threads in one folder
    // get different names.
    static std::atomic<unsigned> next{0};
    return folder + "/workbook-" + std::to_string(next.fetch_add(1)) + ".xlsx";
}

std::string Grouped(std::int64_t n) { return FormatRowCount(n, ","); }

}  // namespace

CellLimitError::CellLimitError(Kind kind, std::size_t column, std::int64_t line)
    : SplitError(TextFor(kind, column, line)), kind_(kind), column_(column), line_(line) {}

std::string CellLimitError::TextFor(Kind kind, std::size_t column, std::int64_t line) {
    std::string text = "Line " + Grouped(line) + ", column " +
                       Grouped(static_cast<std::int64_t>(column)) + ": ";
    if (kind == Kind::TooManyFields) {
        return text + "the row has more fields than the " +
               Grouped(static_cast<std::int64_t>(kSheetColumns)) + " columns of a worksheet";
    }
    return text + "the field is longer than the " +
           Grouped(static_cast<std::int64_t>(kCellCharacters)) +
           " characters a workbook cell holds";
}

std::string CellLimitError::TextAt(std::int64_t line) const {
    return TextFor(kind_, column_, line_ != 0 ? line_ : line);
}

WorkbookPackage::WorkbookPackage(std::unique_ptr<PackageOutput> output,
                                 const std::string& scratchFolder, char delimiter)
    : output_(std::move(output)),
      path_(output_->path()),
      zipPath_(ScratchName(scratchFolder)),
      parser_(delimiter, kMaxFieldBytes),
      headerCounter_(delimiter, 0) {
    lxw_workbook_options options{};
    // libxlsxwriter then holds only the current row in memory, so rows must be written in
    // ascending order, as nextRow_ does.
    options.constant_memory = LXW_TRUE;
    options.tmpdir = const_cast<char*>(scratchFolder.c_str());
    book_ = workbook_new_opt(zipPath_.c_str(), &options);
    if (book_ != nullptr) sheet_ = workbook_add_worksheet(book_, nullptr);
    if (sheet_ == nullptr) Fail(lxw_strerror(LXW_ERROR_MEMORY_MALLOC_FAILED));
}

WorkbookPackage::~WorkbookPackage() {
    if (book_ != nullptr) Remove();
}

bool WorkbookPackage::KeepField(const CsvField& field) {
    // Fields count from 0, while the errors name columns from 1.
    const std::size_t column = field.column + 1;
    if (field.column >= kSheetColumns) {
        throw CellLimitError(CellLimitError::Kind::TooManyFields, column);
    }
    // A text never has more UTF-16 units than UTF-8 bytes, so the size test spares most short
    // fields the count. Three-byte characters take one unit each, so a text over the limit in
    // bytes may still fit.
    if (field.cut ||
        (field.text.size() > kCellCharacters && CountUtf16Units(field.text) > kCellCharacters)) {
        throw CellLimitError(CellLimitError::Kind::FieldTooLong, column);
    }
    // Empty fields stay empty cells.
    if (!field.text.empty()) {
        // Offsets rather than views, because a later append may move rowText_. The zero byte after
        // each text is not part of its size: "ab" and "c" start at 0 and 3.
        cells_.push_back({rowText_.size(), field.text.size(), field.column});
        rowText_.append(field.text);
        rowText_.push_back('\0');
    }
    return true;
}

// Both parsers get the same piece: one keeps cells, the other only counts fields. With a comma as
// delimiter, "a,,c" gives two cells but three columns.
void WorkbookPackage::WriteHeaderText(std::string_view piece) {
    try {
        parser_.Add(piece, false, [this](const CsvField& field) { return KeepField(field); });
    } catch (const CellLimitError& error) {
        DiscardRow();
        throw CellLimitError(error.kind(), error.column(), 1);
    }
    // The columns the header names: its fields, the empty ones included.
    headerCounter_.Add(piece, false, [&](const CsvField&) {
        ++headerFields_;
        return true;
    });
}

void WorkbookPackage::EndHeader() {
    try {
        parser_.Add({}, true, [this](const CsvField& field) { return KeepField(field); });
    } catch (const CellLimitError& error) {
        DiscardRow();
        throw CellLimitError(error.kind(), error.column(), 1);
    }
    headerCounter_.Add({}, true, [&](const CsvField&) {
        ++headerFields_;
        return true;
    });
    lxw_format* bold = workbook_add_format(book_);
    format_set_bold(bold);
    WriteCells(nextRow_++, bold);
    // Kept apart for the filter in Close, since DiscardRow sets headerFields_ back to 0 for any
    // later row.
    headerColumns_ = headerFields_;
    worksheet_freeze_panes(sheet_, 1, 0);
}

void WorkbookPackage::EndRow() {
    try {
        parser_.Add({}, true, [this](const CsvField& field) { return KeepField(field); });
    } catch (...) {
        DiscardRow();
        throw;
    }
    // The row number moves on even if WriteCells throws, whereas rows_ counts only rows written
    // without an error.
    WriteCells(nextRow_++, nullptr);
    ++rows_;
}

// Resets both parsers as well as the gathered cells, so the next piece starts a new row and not
// the middle of a quoted field.
void WorkbookPackage::DiscardRow() {
    parser_.Reset();
    headerCounter_.Reset();
    headerFields_ = 0;
    rowText_.clear();
    cells_.clear();
}

// textFormat also tells header from data: with a format given, every cell is text, so a header
// named "2024" stays a string. Only rows without one are tried as numbers.
void WorkbookPackage::WriteCells(std::uint32_t row, lxw_format* textFormat) {
    for (const Cell& cell : cells_) {
        const std::string_view text(rowText_.data() + cell.offset, cell.size);
        const auto column = static_cast<lxw_col_t>(cell.column);
        lxw_error error = LXW_NO_ERROR;
        const std::optional<NumberCell> number = textFormat == nullptr ? AsNumberCell(text)
                                                                       : std::nullopt;
        if (number) {
            error = worksheet_write_number(sheet_, row, column, number->value,
                                           NumberFormatFor(number->decimals));
        } else {
            error = worksheet_write_string(sheet_, row, column,
                                           EscapeCellText(text, escaped_).data(), textFormat);
        }
        if (error != LXW_NO_ERROR) {
            DiscardRow();
            if (error == LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED) {
                // Escaping made it longer than a cell holds.
                throw CellLimitError(CellLimitError::Kind::FieldTooLong, cell.column + 1);
            }
            Fail(lxw_strerror(error));
        }
    }
    rowText_.clear();
    cells_.clear();
}

// One format per count of decimals, made on first use and owned by the book. Asking for 2 first
// grows the list to three slots, with 0 and 1 left null until needed. decimals must not be
// negative.
lxw_format* WorkbookPackage::NumberFormatFor(int decimals) {
    const auto index = static_cast<std::size_t>(decimals);
    if (numberFormats_.size() <= index) numberFormats_.resize(index + 1, nullptr);
    lxw_format*& format = numberFormats_[index];
    if (format == nullptr) {
        format = workbook_add_format(book_);
        format_set_num_format(format, NumberFormat(decimals).c_str());
    }
    return format;
}

void WorkbookPackage::Close() {
    // Without header columns there is nothing to filter, and subtracting 1 would wrap. nextRow_ is
    // the next free row: a header and three rows make it 4, so the filter ends at row 3.
    if (headerColumns_ != 0) {
        worksheet_autofilter(sheet_, 0, 0, nextRow_ > 1 ? nextRow_ - 1 : 0,
                             static_cast<lxw_col_t>(headerColumns_ - 1));
    }
    // The sheet's XML went to a temporary file whose write errors libxlsxwriter does not check.
    if (FILE* sheetData = sheet_->optimize_tmpfile; sheetData != nullptr) {
        // The flush pushes out what stdio still buffers; ferror also reports a write that failed
        // earlier.
        if (std::fflush(sheetData) != 0 || std::ferror(sheetData) != 0) {
            const int code = errno;
            Remove();
            Fail(platform::SystemMessage(code != 0 ? code : EIO));
        }
    }
    // workbook_close frees the book even when it fails, so the members are cleared first and the
    // destructor cannot free it again.
    lxw_workbook* book = book_;
    book_ = nullptr;
    sheet_ = nullptr;
    const lxw_error error = workbook_close(book);
    if (error != LXW_NO_ERROR) {
        platform::RemoveFile(zipPath_);
        DiscardOutput();
        Fail(lxw_strerror(error));
    }
    try {
        platform::ReadFile zip(zipPath_);
        auto block = std::make_unique_for_overwrite<char[]>(kCopyBlock);
        // Every byte is final: the workbook is whole.
        std::uint64_t written = 0;
        for (size_t n; (n = zip.Read(block.get(), kCopyBlock)) != 0;) {
            written += n;
            output_->Write(block.get(), n, written);
        }
        // Closed inside the try, so a system error on finishing the output is handled like a
        // failed write.
        output_->Close();
    } catch (const platform::SystemError& error) {
        platform::RemoveFile(zipPath_);
        DiscardOutput();
        Fail(error.what());
    }
    platform::RemoveFile(zipPath_);
}

bool WorkbookPackage::Remove() {
    if (book_ != nullptr) {
        lxw_workbook_free(book_);
        book_ = nullptr;
        sheet_ = nullptr;
    }
    platform::RemoveFile(zipPath_);
    return DiscardOutput();
}

// Taking output_ out first means it is discarded at most once; a later call finds none and returns
// true. A system error becomes false because the destructor comes through here and must not throw.
bool WorkbookPackage::DiscardOutput() noexcept {
    // Through the output: a file is removed, a command ended without the package (whatever it
    // made under that name is its own).
    const std::unique_ptr<PackageOutput> output = std::move(output_);
    if (!output) return true;
    try {
        return output->Discard();
    } catch (const platform::SystemError&) {
        return false;
    }
}

// Always throws, so any clean-up has to come before the call.
void WorkbookPackage::Fail(const std::string& reason) {
    throw SplitError("Cannot write file \"" + platform::AbsolutePath(path_) + "\". " + reason);
}

// ---- WorkbookCloser ----

WorkbookCloser::~WorkbookCloser() {
    // Waits without get(), so a failed close is not thrown from the destructor.
    if (pending_.valid()) pending_.wait();
}

void WorkbookCloser::Close(std::unique_ptr<WorkbookPackage> package) {
    // Throws the previous package's failure, if any. The new package is then destroyed unclosed,
    // and its destructor removes it.
    Wait();
    pending_ = std::async(std::launch::async, [closing = std::move(package)] { closing->Close(); });
}

void WorkbookCloser::Wait() {
    // get() rethrows what Close threw and leaves pending_ invalid, so each failure is reported
    // once.
    if (pending_.valid()) pending_.get();
}

}  // namespace pw::engine
