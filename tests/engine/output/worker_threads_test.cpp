#include "engine/output/worker_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "support/thread_shortage.h"

namespace pw::engine {
namespace {

// Every part runs once, on a worker in range that runs one part at a time, piece after piece on
// the same threads, with fewer parts than threads too.
TEST(WorkerThreadsTest, RunsEveryPartOnceOnItsWorkers) {
    for (const std::size_t threads : {1, 3, 8}) {
        WorkerThreads workers(threads);
        for (const std::size_t parts : {0, 1, 2, 50, 1000}) {
            SCOPED_TRACE(testing::Message() << threads << " threads, " << parts << " parts");
            std::vector<std::atomic<int>> runs(parts);
            std::vector<std::atomic<int>> busy(threads);
            std::atomic<bool> overlapped = false, outOfRange = false;
            workers.Run(parts, [&](std::size_t index, std::size_t worker) {
                if (worker >= threads) {
                    outOfRange = true;
                    return;
                }
                if (busy[worker]++ != 0) overlapped = true;
                ++runs[index];
                --busy[worker];
            });
            for (std::size_t i = 0; i < parts; ++i) EXPECT_EQ(runs[i], 1) << i;
            EXPECT_FALSE(outOfRange);
            EXPECT_FALSE(overlapped) << "a worker ran two parts at once";
        }
    }
}

// Where fewer threads can be had than asked for, the calling thread and those that started do
// every part.
TEST(WorkerThreadsTest, RunsEveryPartOnTheThreadsThatCanBeHad) {
    for (const int started : {0, 1}) {
        SCOPED_TRACE(testing::Message() << started << " of 3 more threads");
        const test::ThreadShortage shortage(started);
        WorkerThreads workers(4);
        std::vector<std::atomic<int>> runs(20);
        workers.Run(runs.size(), [&](std::size_t index, std::size_t) { ++runs[index]; });
        for (std::size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(runs[i], 1) << i;
        EXPECT_EQ(workers.threads(), static_cast<std::size_t>(started) + 1);
    }
}

}  // namespace
}  // namespace pw::engine
