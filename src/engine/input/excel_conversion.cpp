/*
 * Counts the rows of a workbook's first worksheet and rewrites that worksheet as CSV. Both jobs
 * take the worksheet's text either from the caller's ConvertedWorkbooks or, when none is passed,
 * from an ExcelApplication started for that one call. For the CSV, records are pulled one at a
 * time, quoted into the buffer that CsvTextFile owns, and flushed between rows. CsvTextFile has to
 * be closed explicitly, because the tail of the text is still in memory until then.
 */
#include "engine/input/excel_conversion.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "engine/input/converted_workbooks.h"
#include "engine/input/excel_application.h"
#include "engine/input/worksheet_text.h"
#include "platform/child_process.h"
#include "platform/file.h"
#include "platform/temp_folder.h"

namespace pw::engine {

namespace {

// A threshold, not a cap: fullness is tested after whole rows, so the buffer can outgrow it by one
// row.
constexpr std::size_t kWriteBlock = std::size_t{256} << 10;

// Only ASCII letters change, whatever the locale; the bytes of other UTF-8 characters pass through
// untouched.
std::string LowerCase(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

// Writes the CSV text in blocks; every failure names the file.
class CsvTextFile {
public:
    // The old file is removed first, so the text goes to a new file and not over old bytes.
    explicit CsvTextFile(const std::string& path) : path_(path) {
        try {
            platform::RemoveFileIfExists(path);
            file_ = platform::WriteFile::CreateNew(path);
        } catch (const platform::SystemError& error) {
            throw SplitError("Cannot create file \"" + platform::AbsolutePath(path) + "\". " +
                             error.what());
        }
        buffer_.reserve(kWriteBlock);
    }

    std::string& buffer() { return buffer_; }
    void FlushIfFull() {
        if (buffer_.size() >= kWriteBlock) Flush();
    }
    // Writes what is left below a full block. No destructor does this, so leaving out the call
    // would lose the last rows.
    void Close() {
        Flush();
        Checked([this] { file_.Close(); });
    }

private:
    void Flush() {
        Checked([this] { file_.WriteAll(buffer_.data(), buffer_.size()); });
        buffer_.clear();
    }
    // Turns a SystemError from the step into a SplitError that names the file; other exceptions
    // pass unchanged.
    template <typename Step>
    void Checked(Step step) {
        try {
            step();
        } catch (const platform::SystemError& error) {
            throw SplitError("Cannot write file \"" + platform::AbsolutePath(path_) + "\". " +
                             error.what());
        }
    }

    std::string path_;
    platform::WriteFile file_;
    std::string buffer_;
};

// quoteBreaks: a field holding a line break is quoted too, so that it stays one record.
void AppendQuoted(std::string& out, std::string_view value, char delimiter,
                  bool quoteBreaks = false) {
    // With a comma as delimiter, a,b becomes "a,b" and 5" becomes "5""", while a field with
    // neither character is copied as it is.
    if (value.find(delimiter) == std::string_view::npos &&
        value.find('"') == std::string_view::npos &&
        (!quoteBreaks || value.find_first_of("\r\n") == std::string_view::npos)) {
        out.append(value);
        return;
    }
    out += '"';
    for (const char c : value) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

// The worksheet's text, re-written with the program's own rules.
void WriteCsvText(const std::string& worksheetText, const std::string& csvFile,
                  bool preserveMultiLineCells, char delimiter) {
    WorksheetRecords records(worksheetText);
    std::vector<std::string> fields;
    // The first record is fetched before CsvTextFile is constructed, since that already creates
    // the file. The loop below therefore writes before it fetches again.
    if (!records.Next(fields)) {
        // No row at all: no file, as for an empty list of lines.
        return;
    }
    CsvTextFile out(csvFile);
    do {
        std::string& line = out.buffer();
        for (std::size_t column = 0; column < fields.size(); ++column) {
            std::string& text = fields[column];
            // Done before quoting, so a cell whose only special character was an LF is written
            // without quotes.
            if (!preserveMultiLineCells) std::ranges::replace(text, '\n', ' ');
            if (column > 0) line += delimiter;
            AppendQuoted(line, text, delimiter, preserveMultiLineCells);
        }
        line += "\r\n";
        out.FlushIfFull();
    } while (records.Next(fields));
    out.Close();
}

}  // namespace

bool IsWorkbookPath(std::string_view path) {
    // Without a slash, rfind gives npos and adding 1 wraps to 0, which keeps the whole path.
    // Cutting the folders off first stops a dot in a folder name from counting: "/a.xls/data" is
    // no workbook.
    const std::string_view name = path.substr(path.rfind('/') + 1);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return false;
    const std::string extension = LowerCase(name.substr(dot));
    return extension == ".xls" || extension == ".xlsx";
}

bool IsExcelInstalled() { return platform::FindProgramOnPath("soffice").has_value(); }

std::string QuoteCsvField(std::string_view value, char delimiter) {
    std::string field;
    AppendQuoted(field, value, delimiter);
    return field;
}

std::int64_t GetExcelRowCount(const std::string& excelFile, ConvertedWorkbooks* kept,
                              std::stop_token stop) {
    if (kept != nullptr) return kept->RowCount(excelFile, std::move(stop));
    ExcelApplication excel;
    return CountWorksheetRecords(excel.OpenFirstWorksheet(excelFile, std::move(stop)));
}

void ConvertExcelToCSV(const std::string& excelFile, const std::string& csvFile,
                       bool preserveMultiLineCells, char delimiter, ConvertedWorkbooks* kept,
                       std::stop_token stop) {
    if (kept != nullptr) {
        kept->UseFirstWorksheet(
            excelFile,
            [&](const std::string& text) {
                WriteCsvText(text, csvFile, preserveMultiLineCells, delimiter);
            },
            std::move(stop));
        return;
    }
    // A named object, because the text file lies in its folder and is removed with it; it must
    // outlive the writing.
    ExcelApplication excel;
    WriteCsvText(excel.OpenFirstWorksheet(excelFile, std::move(stop)), csvFile,
                 preserveMultiLineCells, delimiter);
}

}  // namespace pw::engine
