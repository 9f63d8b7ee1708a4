/*
 * Wraps another set of outputs and notes the path of each one opened, under a mutex, so that
 * RemoveAll can delete those files and then forget them.
 */
#include "engine/output/created_outputs.h"

#include "platform/file.h"

namespace pw::engine {

std::unique_ptr<PackageOutput> CreatedOutputs::Open(std::int64_t number,
                                                    const std::string& candidate) {
    std::unique_ptr<PackageOutput> output = outputs_->Open(number, candidate);
    const std::lock_guard lock(mutex_);
    // Reached only when the open succeeded: one that throws leaves no path.
    created_.push_back(output->path());
    return output;
}

std::int64_t CreatedOutputs::RemoveAll() {
    const std::lock_guard lock(mutex_);
    std::int64_t removed = 0;
    // One the run gave up itself is gone already.
    for (const std::string& path : created_) removed += platform::RemoveFile(path);
    created_.clear();
    return removed;
}

}  // namespace pw::engine
