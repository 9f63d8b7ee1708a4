#pragma once
// What starting a child in a process group of its own and ending it takes, shared by the
// facilities of child_process.h (inside the platform layer only).

#include <signal.h>
#include <spawn.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/child_process.h"

namespace pw::platform::posix {

// A group of its own, led by the child; signals as a fresh program expects them.
class SpawnAttributes {
public:
    SpawnAttributes();
    ~SpawnAttributes() { ::posix_spawnattr_destroy(&attributes_); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    const posix_spawnattr_t* get() const { return &attributes_; }

private:
    posix_spawnattr_t attributes_;
};

// Waits for the child to end, ends what is left of its group, then collects the child. The
// leader is waited for without being collected first: as long as it is not collected its id
// cannot be taken by another process, so the group signal reaches only what the child started.
ProcessEnd EndGroupAndCollect(pid_t pid);

// Waits for the child to end and collects it: how it ended.
ProcessEnd Collect(pid_t pid);

// True once the child has ended, leaving it uncollected.
bool HasEnded(pid_t pid);

// This process's environment with the given "NAME=value" items in place of variables of the same
// names, for posix_spawn; the pointers are valid while items and the environment are unchanged.
std::vector<char*> ChildEnvironment(const std::vector<std::string>& items);

}  // namespace pw::platform::posix
