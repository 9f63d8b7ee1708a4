#include "engine/output/byte_backlog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace pw::engine {
namespace {

// Bytes written in pieces of `writeSize` and taken `takeSize` at a time (as a pipe takes them,
// one take after each write, the rest at the end) come out in order, with at most `inMemory`
// bytes (or the one piece read back from the file) in memory, and no file left behind.
TEST(ByteBacklogTest, BytesComeOutInOrderWithBoundedMemory) {
    struct Case {
        std::size_t inMemory, writeSize, takeSize;
    };
    const Case cases[] = {
        {ByteBacklog::kUnlimited, 1000, 700},  // all in memory
        {0, 1000, 700},                        // all through the file
        {4096, 1000, 300},                     // the writer ahead: memory, then the file
        {4096, 1000, 5000},                    // the reader catches up: back into memory
        {1 << 20, 300 << 10, 100 << 10},       // pieces larger than a piece read back
    };
    test::TempDir tmp;
    const test::ScopedEnv useTmp("TMPDIR", tmp.path());
    const std::size_t kTotal = std::size_t{3} << 20;
    std::string input(kTotal, '\0');
    for (std::size_t i = 0; i < kTotal; ++i) input[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.inMemory << " " << c.writeSize << " " << c.takeSize);
        ByteBacklog::Spares spares;
        std::string output;
        std::size_t mostInMemory = 0;
        {
            ByteBacklog backlog(spares, c.inMemory);
            const auto take = [&](std::size_t want) {
                while (want > 0 && !backlog.empty()) {
                    const std::string_view front = backlog.Front();
                    const std::size_t count = std::min(want, front.size());
                    output.append(front.substr(0, count));
                    backlog.Drop(count);
                    want -= count;
                }
            };
            for (std::size_t at = 0; at < kTotal; at += c.writeSize) {
                const std::size_t count = std::min(c.writeSize, kTotal - at);
                backlog.Append(input.data() + at, count);
                mostInMemory = std::max(mostInMemory, backlog.inMemory());
                take(c.takeSize);
                ASSERT_EQ(output.size() + backlog.size(), at + count);
            }
            take(kTotal);
            EXPECT_TRUE(backlog.empty());
            backlog.Append("left", 4);  // cleared with the backlog
        }
        EXPECT_TRUE(output == input) << "the bytes came out changed or out of order";
        if (c.inMemory != ByteBacklog::kUnlimited) {
            EXPECT_LE(mostInMemory, std::max<std::size_t>(c.inMemory, 256 << 10));
        }
        EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
    }
}

}  // namespace
}  // namespace pw::engine
