/*
 * Runs the split on the member thread and leaves either a summary or an exception behind.
 */
#include "app/background_split.h"

#include <utility>

namespace pw::app {

BackgroundSplit::BackgroundSplit(pw::engine::SplitJob job, std::function<void()> finished,
                                 pw::engine::SplitBuffers buffers)
    : thread_([this, job = std::move(job), finished = std::move(finished), buffers] {
          try {
              summary_ = pw::engine::RunSplit(job, observer_, buffers);
          } catch (...) {
              // An exception escaping a thread's function would terminate the program.
              error_ = std::current_exception();
          }
          finished();
      }) {}

BackgroundSplit::~BackgroundSplit() {
    // Asked before the join, which would otherwise wait for the whole job.
    stop_.request_stop();
    if (thread_.joinable()) thread_.join();
}

}  // namespace pw::app
