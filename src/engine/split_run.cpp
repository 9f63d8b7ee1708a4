#include "engine/split_run.h"

namespace pw::engine {

SplitSummary RunSplit(const SplitJob& job, SplitObserver& observer) {
    (void)job;
    (void)observer;
    throw SplitError("Splitting is not available yet");
}

}  // namespace pw::engine
