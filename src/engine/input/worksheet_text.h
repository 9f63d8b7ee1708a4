#pragma once
// The displayed text of a worksheet as the spreadsheet application exports it: CSV in UTF-8,
// fields separated by ",", a field holding ",", a double quote, CR or LF enclosed in double
// quotes with its double quotes doubled, every record ending with LF outside quotes, and every
// record as wide as the used range. Records start at A1, so the number of records is the row
// number of the last used row.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/file.h"

namespace pw::engine {

class WorksheetRecords {
public:
    // Throws SplitError when the file cannot be opened.
    explicit WorksheetRecords(const std::string& path,
                              std::size_t blockSize = std::size_t{256} << 10);

    // The next record's fields, unquoted; false after the last. Memory: one record and one block.
    // Throws SplitError when the file cannot be read.
    bool Next(std::vector<std::string>& fields);

private:
    bool Fill();

    std::string path_;
    platform::ReadFile file_;
    std::unique_ptr<char[]> block_;
    std::size_t blockSize_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool atEnd_ = false;
};

// The number of records: LFs outside quotes, plus a last record without one. Reads the file in
// blocks, never more than one at a time. Throws SplitError.
std::int64_t CountWorksheetRecords(const std::string& path);

}  // namespace pw::engine
