#pragma once
// One split run on its own thread, so that the window stays responsive while it works. The job
// is a copy taken when the run starts; what the user does meanwhile cannot change it.

#include <exception>
#include <functional>
#include <stop_token>
#include <thread>

#include "app/split_status_observer.h"
#include "engine/run/split_run.h"

namespace pw::app {

class BackgroundSplit {
public:
    // Starts the run at once. `finished` is called on the run's thread as its very last step;
    // it must only hand the news over to the window's thread.
    BackgroundSplit(pw::engine::SplitJob job, std::function<void()> finished,
                    pw::engine::SplitBuffers buffers = {});
    // Asks the run to stop and waits for its thread.
    ~BackgroundSplit();
    BackgroundSplit(const BackgroundSplit&) = delete;
    BackgroundSplit& operator=(const BackgroundSplit&) = delete;

    // The run ends after the line being written; the open package is closed whole.
    void RequestStop() { stop_.request_stop(); }
    bool StopRequested() const { return stop_.stop_requested(); }

    SplitStatusObserver& observer() { return observer_; }

    // Valid once `finished` has been called: what the run did, or why it failed.
    const pw::engine::SplitSummary& summary() const { return summary_; }
    std::exception_ptr error() const { return error_; }

private:
    std::stop_source stop_;
    SplitStatusObserver observer_{stop_.get_token()};
    pw::engine::SplitSummary summary_;
    std::exception_ptr error_;
    std::thread thread_;  // last: starts once everything above exists
};

}  // namespace pw::app
