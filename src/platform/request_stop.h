#pragma once
// A stop signal for blocking requests, set from any thread.

#include <atomic>
#include <functional>
#include <mutex>

namespace pw::platform {

// Ends the requests that watch it, at once and from any thread: a request waiting for its peer
// gives up with an HttpError as soon as Stop() is called, and a request that starts afterwards
// fails straight away.
class RequestStop {
public:
    void Stop();
    bool Stopped() const { return stopped_.load(std::memory_order_acquire); }

    // For clients: `wake` is called (from the stopping thread) when Stop() comes while the
    // request runs. Returns false, registering nothing, when the stop has already come.
    bool Watch(std::function<void()> wake);
    void Unwatch();

private:
    std::atomic<bool> stopped_{false};
    std::mutex mutex_;
    std::function<void()> wake_;
};

}  // namespace pw::platform
