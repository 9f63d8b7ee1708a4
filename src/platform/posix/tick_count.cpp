/*
 * Gives the monotonic clock in milliseconds, cut to 32 bits, so the count wraps to 0 about every
 * 49.7 days.
 */
#include "platform/tick_count.h"

#include <time.h>

namespace pw::platform {

std::uint32_t TickCount() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const auto milliseconds = static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                              static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<std::uint32_t>(milliseconds);
}

}  // namespace pw::platform
