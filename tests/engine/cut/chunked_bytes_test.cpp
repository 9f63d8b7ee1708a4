#include "engine/cut/chunked_bytes.h"

#include <gtest/gtest.h>

#include <string>

namespace pw::engine {
namespace {

std::string Contents(const ChunkedBytes& bytes) {
    std::string out;
    bytes.ForEachPiece([&](const char* data, std::size_t size) {
        EXPECT_LE(size, ChunkPool::kChunkBytes);
        out.append(data, size);
    });
    return out;
}

// Text that tells where each byte of it stands.
std::string Text(std::size_t size, char seed) {
    std::string text(size, ' ');
    for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>(seed + i % 61);
    return text;
}

TEST(ChunkedBytesTest, HoldsAppendsAcrossChunks) {
    constexpr std::size_t kChunk = ChunkPool::kChunkBytes;
    // Appends that fill a chunk exactly, end one byte before or after it, or span several.
    const std::size_t sizes[][3] = {
        {kChunk, 1, 0}, {kChunk - 1, 1, 1}, {kChunk + 1, kChunk - 1, 0}, {3 * kChunk + 7, 5, 0},
        {0, 0, 0},      {100, 0, 100},
    };
    for (const auto& parts : sizes) {
        ChunkPool pool(2 * kChunk);  // small: larger holdings come from the heap
        ChunkedBytes bytes(pool);
        std::string expected;
        char seed = 'A';
        for (const std::size_t size : parts) {
            const std::string text = Text(size, seed++);
            bytes.Append(text);
            expected += text;
        }
        EXPECT_EQ(bytes.size(), expected.size());
        EXPECT_EQ(Contents(bytes), expected);
        EXPECT_EQ(pool.overflowing(), expected.size() > 2 * kChunk);

        // Cut back to any point, then appended to again; a copy from a point is the rest.
        for (const std::size_t keep : {expected.size(), expected.size() / 2, std::size_t{0}}) {
            std::string rest;
            bytes.CopyFrom(keep, rest);
            EXPECT_EQ(rest, expected.substr(keep));
            bytes.Truncate(keep);
            expected.resize(keep);
            bytes.Append("tail");
            expected += "tail";
            EXPECT_EQ(Contents(bytes), expected);
        }
        bytes.Clear();
        EXPECT_TRUE(bytes.empty());
        EXPECT_FALSE(pool.overflowing());  // heap chunks are given back
    }
}

TEST(ChunkedBytesTest, ChunksGivenBackAreUsedAgain) {
    ChunkPool pool(4 * ChunkPool::kChunkBytes);
    ChunkedBytes a(pool);
    ChunkedBytes b(pool);
    for (int round = 0; round < 100; ++round) {
        a.Append(Text(ChunkPool::kChunkBytes + 1, 'a'));
        b.Append(Text(ChunkPool::kChunkBytes, 'b'));
        // Four chunks in all: the pool has them, round after round.
        EXPECT_FALSE(pool.overflowing()) << round;
        EXPECT_EQ(Contents(b), Text(ChunkPool::kChunkBytes, 'b'));
        a.Clear();
        b.Clear();
    }
    pool.Release();
    a.Append("after release");  // the memory is taken again
    EXPECT_EQ(Contents(a), "after release");
}

}  // namespace
}  // namespace pw::engine
