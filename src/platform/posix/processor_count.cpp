#include "platform/processor_count.h"

#include <sched.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

namespace pw::platform {

int UsableProcessors() {
    // The kernel's mask may be wider than cpu_set_t's 1024 processors: grow the set until it fits.
    for (int processors = 1024; processors <= (1 << 20); processors *= 2) {
        const std::size_t size = CPU_ALLOC_SIZE(processors);
        const std::unique_ptr<cpu_set_t, void (*)(cpu_set_t*)> set(CPU_ALLOC(processors),
                                                                    [](cpu_set_t* s) { CPU_FREE(s); });
        if (!set) return 1;
        CPU_ZERO_S(size, set.get());
        if (sched_getaffinity(0, size, set.get()) == 0) {
            const int count = CPU_COUNT_S(size, set.get());
            return count > 0 ? count : 1;
        }
        if (errno != EINVAL) return 1;
    }
    return 1;
}

}  // namespace pw::platform
