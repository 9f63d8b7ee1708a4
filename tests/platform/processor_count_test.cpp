/*
 * Checks UsableProcessors against the affinity mask the kernel reports, first on the test's own
 * thread, then inside short-lived threads that have narrowed their own masks.
 */
#include "platform/processor_count.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <thread>
#include <vector>

namespace pw::platform {
namespace {

// A thread narrowed to some of the processors it may run on counts just those.
TEST(ProcessorCountTest, FollowsTheAffinityMask) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    std::vector<int> processors;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) processors.push_back(cpu);
    }
    EXPECT_EQ(UsableProcessors(), static_cast<int>(processors.size()));

    for (std::size_t wanted : {std::size_t{1}, std::size_t{2}}) {
        // With one allowed processor, only the round for 1 runs.
        if (wanted > processors.size()) break;
        int counted = 0;
        std::thread narrowed([&] {
            cpu_set_t mask;
            CPU_ZERO(&mask);
            for (std::size_t i = 0; i < wanted; ++i) CPU_SET(processors[i], &mask);
            // Narrows this thread alone, so the next round starts from an unchanged mask; on
            // failure counted stays 0 and the comparison after the join fails.
            if (pthread_setaffinity_np(pthread_self(), sizeof mask, &mask) != 0) return;
            counted = UsableProcessors();
        });
        narrowed.join();
        EXPECT_EQ(counted, static_cast<int>(wanted));
    }
}

}  // namespace
}  // namespace pw::platform
