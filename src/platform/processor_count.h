#pragma once
// The processors this process may run on: those of its affinity mask, which `taskset`, cpusets
// and container limits narrow, rather than all the machine has.

namespace pw::platform {

// Of the calling thread's affinity mask; at least 1.
int UsableProcessors();

}  // namespace pw::platform
