/*
 * Couples a stop flag with one wake callback under a mutex, so a stop either calls the callback or
 * makes a later Watch refuse.
 */
#include "platform/request_stop.h"

namespace pw::platform {

void RequestStop::Stop() {
    std::lock_guard lock(mutex_);
    stopped_.store(true, std::memory_order_release);
    if (wake_) wake_();
}

bool RequestStop::Watch(std::function<void()> wake) {
    std::lock_guard lock(mutex_);
    if (stopped_.load(std::memory_order_acquire)) return false;
    wake_ = std::move(wake);
    return true;
}

// Waits for a wake call in progress, as Stop makes it under this lock.
void RequestStop::Unwatch() {
    std::lock_guard lock(mutex_);
    wake_ = nullptr;
}

}  // namespace pw::platform
