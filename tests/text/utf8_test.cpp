#include "text/utf8.h"

#include <gtest/gtest.h>

#include <string_view>

namespace pw::engine {
namespace {

// The one rule for a bad byte: it begins no sequence (0), alone, and the byte after it is read
// afresh. Well-formed means the Unicode standard's table: no overlong forms, no surrogates,
// nothing above U+10FFFF, no sequence cut short by the text's end.
TEST(Utf8SequenceLengthTest, WellFormedSequencesOnly) {
    const struct {
        std::string_view text;
        size_t at;
        size_t length;
    } cases[] = {
        {"a", 0, 1},
        {"\x7F", 0, 1},
        {"\xC3\xA9", 0, 2},             // é
        {"\xE2\x82\xAC", 0, 3},         // €
        {"\xF0\x9F\x98\x80", 0, 4},     // an emoji
        {"\xF4\x8F\xBF\xBF", 0, 4},     // U+10FFFF
        {"x\xC3\xA9", 1, 2},
        {"\x80", 0, 0},                 // a continuation byte alone
        {"\xC0\xAF", 0, 0},             // overlong "/"
        {"\xC1\xBF", 0, 0},
        {"\xE0\x80\xAF", 0, 0},         // overlong, three bytes
        {"\xE0\xA0\x80", 0, 3},         // U+0800, the first of three bytes
        {"\xED\xA0\x80", 0, 0},         // a surrogate
        {"\xED\x9F\xBF", 0, 3},         // U+D7FF
        {"\xF0\x8F\xBF\xBF", 0, 0},     // overlong, four bytes
        {"\xF4\x90\x80\x80", 0, 0},     // above U+10FFFF
        {"\xF5\x80\x80\x80", 0, 0},
        {"\xFF", 0, 0},
        {"\xC3" "A", 0, 0},             // the letter after a lead byte is not taken along
        {"\xE2\x82" "A", 0, 0},
        {"\xC3", 0, 0},                 // cut short by the end
        {"\xF0\x9F\x98", 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8SequenceLength(c.text, c.at), c.length) << testing::PrintToString(c.text);
    }
}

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
