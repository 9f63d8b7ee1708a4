// The set of fingerprints behind the values' names: in memory and in its temporary file it holds
// the same entries (found by all bits but the flag, which comes back as inserted), through pages
// that double and pages that fill up, and its file goes with it.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/cut/fingerprint_set.h"
#include "support/scoped_env.h"
#include "support/split_folder.h"
#include "support/temp_dir.h"

namespace pw::engine {
namespace {

TEST(FingerprintSetTest, HoldsTheSameEntriesInMemoryAndOnDisk) {
    struct Case {
        const char* name;
        std::size_t inMemory;
        bool crowded;  // entries alike in their top bits fill one page
    };
    const Case cases[] = {
        {"in memory", std::size_t{1} << 20, false},
        {"on disk", 100, false},
        {"on disk, one page full", 100, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir tmp;
        const test::ScopedEnv useTmp("TMPDIR", tmp.path());
        {
            FingerprintSet set(c.inMemory);
            std::mt19937_64 random(7);
            std::map<std::uint64_t, std::uint64_t> expected;  // by 63 bits
            for (int i = 0; i < 60000; ++i) {
                std::uint64_t entry = random() | 2;
                if (c.crowded && i % 3 == 0) entry = (entry >> 20) | (std::uint64_t{0xABCDE} << 44);
                const bool fresh = expected.emplace(entry >> 1, entry).second;
                EXPECT_EQ(set.Insert(entry), fresh);
                // The same 63 bits with the other flag: there already.
                EXPECT_FALSE(set.Insert(entry ^ 1));
            }
            EXPECT_EQ(set.size(), expected.size());
            EXPECT_EQ(set.onDisk(), c.inMemory < expected.size());
            EXPECT_EQ(set.diskBytes() != 0, set.onDisk());
            for (const auto& [key, entry] : expected) {
                ASSERT_EQ(set.Find(entry), entry);
                ASSERT_EQ(set.Find(entry ^ 1), entry);
            }
            std::mt19937_64 other(8);
            for (int i = 0; i < 1000; ++i) {
                const std::uint64_t entry = other() | 2;
                if (!expected.contains(entry >> 1)) {
                    EXPECT_EQ(set.Find(entry), 0u);
                }
            }
        }
        EXPECT_TRUE(test::ListNames(tmp.path()).empty());
    }
}

}  // namespace
}  // namespace pw::engine
