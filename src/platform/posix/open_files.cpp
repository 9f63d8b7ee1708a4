/*
 * Reports the soft limit on open descriptors, giving the largest size_t when the query fails or no
 * limit is set.
 */
#include "platform/open_files.h"

#include <sys/resource.h>

#include <limits>

namespace pw::platform {

std::size_t OpenFileLimit() {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return std::numeric_limits<std::size_t>::max();
    }
    return static_cast<std::size_t>(limit.rlim_cur);
}

}  // namespace pw::platform
