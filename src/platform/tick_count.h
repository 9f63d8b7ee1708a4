#pragma once
// The system tick count: milliseconds of a monotonic clock, wrapped to 32 bits. Differences of
// two readings, taken unsigned, are right across the wrap.

#include <cstdint>

namespace pw::platform {

std::uint32_t TickCount();

}  // namespace pw::platform
