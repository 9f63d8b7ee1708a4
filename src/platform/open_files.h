#pragma once
// How many files the process may have open at once, so that a step that keeps many open can stay
// below it.

#include <cstddef>

namespace pw::platform {

// The soft limit on open descriptors (RLIMIT_NOFILE); a large number when there is none.
std::size_t OpenFileLimit();

}  // namespace pw::platform
