/*
 * Asks the processor about AVX2 on the first call and keeps the answer.
 */
#include "engine/input/scan_width.h"

namespace pw::engine {

bool HasAvx2() {
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
    return has;
#else
    return false;
#endif
}

}  // namespace pw::engine
