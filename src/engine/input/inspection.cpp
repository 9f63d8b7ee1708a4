/*
 * Measures an input, counts its rows, and turns the results into package estimates and status
 * texts. InspectInputFile is the selective way in: it skips what is not a plain file and what is
 * above the size limit. CountWholeInput counts whatever the size and accepts streams too. Both
 * send workbooks to GetExcelRowCount and other inputs through OpenedInput to CountOpenedRows,
 * which decodes compressed data on the way. CountRulesOf derives the counting rules from a job so
 * that the count agrees with the rows the split will see.
 */
#include "engine/input/inspection.h"

#include <memory>
#include <utility>

#include "engine/input/decompressing_source.h"
#include "engine/input/excel_conversion.h"
#include "engine/input/line_reader.h"
#include "engine/input/row_counter.h"
#include "engine/job/size_format.h"
#include "engine/job/split_job.h"
#include "engine/input/opened_input.h"
#include "platform/file.h"

namespace pw::engine {

namespace {

// The rows of an opened input, decompressed on the way, read from where it stands.
std::int64_t CountOpenedRows(OpenedInput& input, const CountRules& rules, std::stop_token stop,
                             std::size_t blockSize) {
    const Encoding encoding = input.RowEncoding(rules.inputEncoding);
    // DecompressingSource takes ownership of its source, but the input belongs to the caller. This
    // wrapper holds only a reference, so the input outlives the count and CountWholeInput can
    // still ask it for its size.
    struct Borrowed final : ByteSource {
        OpenedInput& input;
        explicit Borrowed(OpenedInput& opened) : input(opened) {}
        size_t Read(char* buffer, size_t size) override { return input.Read(buffer, size); }
    };
    DecompressingSource text(std::make_unique<Borrowed>(input));
    const RowReading reading{.encoding = encoding,
                             .records = rules.records,
                             .delimiter = rules.delimiter,
                             .ansiCodePage = rules.ansiCodePage,
                             .keepAnsiBytes = rules.keepAnsiBytes};
    return CountRows(text, reading, std::move(stop), blockSize);
}

}  // namespace

// For example, a job with Xlsx packages and ANSI output gets records set and keepAnsiBytes clear,
// even when the job itself did not ask for records.
CountRules CountRulesOf(const SplitJob& job) {
    // As the split opens its reading: records for a split by value and for workbooks too, the
    // code page's bytes kept for ANSI text packages.
    const bool workbooks = job.format == PackageFormat::Xlsx;
    const bool byValue = job.byColumn.has_value();
    return {.inputEncoding = job.inputEncoding,
            .records = job.records || byValue || workbooks,
            .delimiter = job.fieldDelimiter,
            .ansiCodePage = job.ansiCodePage,
            .keepAnsiBytes = !workbooks && !byValue &&
                             SelectOutputEncoding(job.outputEncoding) == Encoding::Ansi};
}

// The stop token is copied into the opening and moved only into the counting, so that a stop can
// reach both steps.
std::int64_t CountInputRows(const std::string& path, const CountRules& rules,
                            std::stop_token stop, std::size_t blockSize) {
    OpenedInput input(path, /*standardInput=*/false, /*streamsAllowed=*/false, stop);
    return CountOpenedRows(input, rules, std::move(stop), blockSize);
}

// A read may return fewer bytes than asked, so the head is gathered until it is full or the file
// ends; a full head leads to a request for zero bytes, whose result of 0 ends the loop. A shorter
// file is judged by the bytes it has, and one that cannot be opened or read counts as not
// compressed.
bool IsCompressedFile(const std::string& path) {
    try {
        FileSource file(path);
        char head[kCompressionSignatureSize];
        std::size_t got = 0;
        while (const std::size_t n = file.Read(head + got, sizeof head - got)) got += n;
        return CompressionOfSignature(std::string_view(head, got)) != Compression::None;
    } catch (const SplitError&) {
        return false;
    }
}

// InspectInputFile takes a negative result to mean that there is no regular file at the path.
std::int64_t GetFileSizeBytes(const std::string& path) {
    return platform::RegularFileSize(path);
}

// With a header and 100 rows per package, 1001 rows leave 1000 data rows and give 10 packages;
// 1002 rows give 11.
std::int64_t EstimatedPackages(std::int64_t rows, const EstimateRules& rules) {
    // A header row alone makes no package, in any mode.
    const std::int64_t dataRows = rows - (rules.firstRowHeader && rows > 0 ? 1 : 0);
    if (dataRows <= 0) return 0;
    // A fixed number of parts wins over the rows per package and is not lowered for short inputs:
    // 3 data rows in 5 parts still give 5.
    if (rules.parts > 0) return rules.parts;
    std::int64_t perPackage = rules.rowsPerPackage;
    if (rules.workbooks) {
        // As the split lowers them to what a sheet holds, the repeated header included.
        const std::int64_t most = kSheetRows - (rules.firstRowHeader && rules.repeatHeader ? 1 : 0);
        // A size below 1 means no limit was set. For workbooks the sheet's capacity then steps in;
        // for other formats everything goes into one package.
        if (perPackage < 1 || perPackage > most) perPackage = most;
    }
    if (perPackage < 1) return 1;
    // Quotient plus one for a remainder, rather than adding perPackage - 1 before dividing, which
    // could overflow for a very large perPackage.
    return dataRows / perPackage + (dataRows % perPackage != 0 ? 1 : 0);
}

// Each entry pairs a row count with the number of values that have it, so the division is done
// once per entry and multiplied. An entry for 4 values whose rows need 3 packages each adds 12.
std::int64_t EstimatedValuePackages(const ValueRowCounts& valueRows, std::int64_t rowsPerPackage) {
    std::int64_t packages = 0;
    for (const auto& [rows, values] : valueRows) {
        packages += values * EstimatedPackages(rows, {.rowsPerPackage = rowsPerPackage});
    }
    return packages;
}

// Zero or less gives an empty text instead of "0 files".
std::string PackagesText(std::int64_t packages) {
    if (packages <= 0) return {};
    return std::to_string(packages) + (packages == 1 ? " file" : " files");
}

std::string PackageEstimate(std::int64_t rows, const EstimateRules& rules) {
    return PackagesText(EstimatedPackages(rows, rules));
}

std::string FileNameOf(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Without countText the rows part is left out altogether, which keeps "not counted" distinct from
// a count of 0.
std::string InputFileStatusText(std::string_view fileName, std::string_view sizeText,
                                std::optional<std::string_view> countText) {
    std::string text = "Input File: ";
    text.append(fileName).append(" (").append(sizeText).append(")");
    if (countText) text.append(" (").append(*countText).append(" rows)");
    return text;
}

// When rows stays unset, nothing was counted.
InputInspection InspectInputFile(const std::string& path, bool countLines, const CountRules& rules,
                                 ConvertedWorkbooks* kept, std::stop_token stop) {
    InputInspection inspection;
    inspection.size = GetFileSizeBytes(path);
    if (!countLines) return inspection;
    // Only plain files are counted: a pipe or a device has no end to count to (and counting
    // would drain what a split must read); a folder has no lines. A missing file is counted so
    // that the failure says why.
    if (inspection.size < 0 && (platform::FileExists(path) || platform::IsDirectory(path)))
        return inspection;
    // Tested before the workbook check, so a workbook above the limit is not converted either.
    if (IsAboveLargeFileLimit(inspection.size)) {
        inspection.tooLargeToCount = true;
    } else if (IsWorkbookPath(path)) {
        inspection.spreadsheetMissing = !IsExcelInstalled();
        // A missing application is reported as 0 rows, not as an unset count, so check
        // spreadsheetMissing before relying on rows.
        inspection.rows = inspection.spreadsheetMissing
                              ? 0
                              : GetExcelRowCount(path, kept, std::move(stop));
    } else {
        inspection.rows = CountInputRows(path, rules, std::move(stop));
    }
    return inspection;
}

InputInspection CountWholeInput(const std::string& path, bool standardInput,
                                const CountRules& rules, std::stop_token stop) {
    // Standard input is never treated as a workbook, whatever the path says.
    if (!standardInput && IsWorkbookPath(path)) {
        // The rows of the first worksheet, whatever the workbook's size.
        InputInspection inspection;
        inspection.size = GetFileSizeBytes(path);
        inspection.spreadsheetMissing = !IsExcelInstalled();
        inspection.rows = inspection.spreadsheetMissing
                              ? 0
                              : GetExcelRowCount(path, nullptr, std::move(stop));
        return inspection;
    }
    OpenedInput input(path, standardInput, /*streamsAllowed=*/true, stop);
    InputInspection inspection;
    // Counting has to come before the size is taken: a stream's size is the number of bytes read,
    // which is complete only once the count has run to the end.
    inspection.rows = CountOpenedRows(input, rules, std::move(stop), RowCountBlockSize);
    inspection.size = input.isFile() ? input.sizeAtOpen() : input.bytesRead();
    return inspection;
}

std::string InspectionStatusText(std::string_view path, const InputInspection& inspection,
                                 std::string_view decimalSeparator,
                                 std::string_view thousandsSeparator) {
    const std::string size = FormatFileSize(inspection.size, decimalSeparator);
    if (!inspection.rows) return InputFileStatusText(FileNameOf(path), size);
    return InputFileStatusText(FileNameOf(path), size,
                               FormatRowCount(*inspection.rows, thousandsSeparator));
}

}  // namespace pw::engine
