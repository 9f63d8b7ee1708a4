#include "engine/output/held_bytes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace pw::engine {
namespace {

std::string Range(HeldBytes& held, std::uint64_t from, std::uint64_t to) {
    std::string out;
    held.ReadRange(from, to, [&](std::string_view bytes) { out.append(bytes); });
    return out;
}

// The same steps in memory and, past a small limit, in the unnamed file: the bytes read back are
// the same, and the file leaves nothing in the temporary folder.
TEST(HeldBytesTest, MemoryAndFileHoldTheSameBytes) {
    test::TempDir tmp;
    const test::ScopedEnv useTmp("TMPDIR", tmp.path());
    for (const std::size_t inMemory : {std::size_t{1} << 20, std::size_t{4}}) {
        SCOPED_TRACE(inMemory);
        HeldBytes held(inMemory);
        held.Append("header,");
        held.Append("row one\r\n");
        EXPECT_EQ(held.size(), 16u);
        EXPECT_EQ(Range(held, 7, 16), "row one\r\n");
        held.Truncate(7);  // the row taken back
        held.Append("row two\r\n");
        EXPECT_EQ(Range(held, 0, held.size()), "header,row two\r\n");
        held.DropFront(7);  // the header handed on
        EXPECT_EQ(Range(held, 0, held.size()), "row two\r\n");
        held.DropFront(held.size());
        EXPECT_TRUE(held.empty());
        held.Append("ab");  // after all went, small bytes wait in memory again
        std::string all;
        held.Read([&](std::string_view bytes) { all.append(bytes); });
        EXPECT_EQ(all, "ab");
        EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
    }
}

}  // namespace
}  // namespace pw::engine
