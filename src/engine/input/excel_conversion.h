#pragma once
// Workbook inputs (.xls, .xlsx in any letter case): the first worksheet's displayed text, read
// through the spreadsheet application (excel_application.h), counted for the row count and
// written as the CSV text that a split reads in place of the workbook.

#include <cstdint>
#include <stop_token>
#include <string>
#include <string_view>

namespace pw::engine {

class ConvertedWorkbooks;

// Whether the extension (from the last "." of the file name), lower-cased, is ".xls" or ".xlsx".
bool IsWorkbookPath(std::string_view path);

// Whether the spreadsheet application can be started: "soffice" is on PATH.
bool IsExcelInstalled();

// One cell text as a field: enclosed in double quotes, its double quotes doubled, when it holds
// the delimiter or a double quote; otherwise unchanged (line breaks and blanks alone do not
// quote it).
std::string QuoteCsvField(std::string_view value, char delimiter);

// The row number of the last used row of the first worksheet. With kept, a text kept from an
// earlier call for the unchanged workbook serves. Throws WorkbookError, SplitError, and
// StopRequested once a stop is requested through stop.
std::int64_t GetExcelRowCount(const std::string& excelFile, ConvertedWorkbooks* kept = nullptr,
                              std::stop_token stop = {});

// Writes the first worksheet to csvFile (created or replaced): one line per row from row 1 to
// the last used row, one field per column from column 1 to the last used column, each the cell's
// displayed text with every LF turned into a space unless preserveMultiLineCells, quoted by
// QuoteCsvField and joined by the delimiter; CR LF after every line, UTF-8 without a byte-order
// mark. Throws WorkbookError, SplitError ("Cannot create file ...", "Cannot write file ..."),
// and StopRequested once a stop is requested through stop.
void ConvertExcelToCSV(const std::string& excelFile, const std::string& csvFile,
                       bool preserveMultiLineCells, char delimiter,
                       ConvertedWorkbooks* kept = nullptr, std::stop_token stop = {});

}  // namespace pw::engine
