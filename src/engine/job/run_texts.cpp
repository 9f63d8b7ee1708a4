#include "engine/job/run_texts.h"

#include "engine/job/size_format.h"

namespace pw::engine {

std::string WritingStatus(std::string_view path) {
    return "Writing " + std::string(path) + "...";
}

std::string CancelledSummaryText(std::int64_t packagesWritten, std::string_view outputFolder,
                                 std::string_view thousandsSeparator) {
    return std::string(kCancelledStatus) + ": " +
           FormatRowCount(packagesWritten, thousandsSeparator) +
           (packagesWritten == 1 ? " package" : " packages") + " written to " +
           std::string(outputFolder);
}

std::string RowAboveLimitWarning(std::int64_t maxBytes, std::string_view path) {
    return "A row is larger than the package size limit of " + std::to_string(maxBytes) +
           " bytes: it was written alone to \"" + std::string(path) + "\"";
}

std::string TemporaryFolderFailure(std::string_view reason) {
    return "Cannot create a temporary folder. " + std::string(reason);
}

}  // namespace pw::engine
