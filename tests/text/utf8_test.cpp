#include "text/utf8.h"

#include <gtest/gtest.h>

#include <string_view>

namespace pw::engine {
namespace {

// Text read back in pieces goes on in whole characters: the first bytes of one cut short wait.
TEST(WholeCharactersLengthTest, EndsBetweenCharacters) {
    const struct {
        std::string_view text;
        size_t whole;
    } cases[] = {
        {"", 0},
        {"abc", 3},
        {"a\xC3\xA9", 3},                 // é whole
        {"a\xC3", 1},                     // é cut after its first byte
        {"a\xE2\x82\xAC", 4},             // € whole
        {"a\xE2\x82", 1},                 // € cut short
        {"a\xE2", 1},
        {"\xF0\x9F\x98\x80", 4},          // an emoji whole
        {"x\xF0\x9F\x98", 1},             // and cut short
        {"\x82\xAC", 2},                  // continuation bytes alone: nothing to wait for
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WholeCharactersLength(c.text), c.whole) << testing::PrintToString(c.text);
    }
}

}  // namespace
}  // namespace pw::engine
