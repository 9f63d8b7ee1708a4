#include "engine/job/run_texts.h"

#include "engine/job/split_job.h"

namespace pw::engine {

void AnnouncePackage(SplitObserver& observer, std::string_view path) {
    observer.status("Writing " + std::string(path) + "...");
    observer.packageOpened();
}

std::string RowAboveLimitWarning(std::int64_t maxBytes, std::string_view path) {
    return "A row is larger than the package size limit of " + std::to_string(maxBytes) +
           " bytes: it was written alone to \"" + std::string(path) + "\"";
}

std::string TemporaryFolderFailure(std::string_view reason) {
    return "Cannot create a temporary folder. " + std::string(reason);
}

}  // namespace pw::engine
