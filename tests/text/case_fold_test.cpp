#include "text/case_fold.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace pw::engine {
namespace {

TEST(FoldedCaseTest, FoldsLetterCaseOnly) {
    const std::pair<std::string, std::string> cases[] = {
        {"Smith", "smith"},
        {"SMITH (2)_1", "smith (2)_1"},
        {"\xC3\x84RGER", "\xC3\xA4rger"},  // ÄRGER
        {"\xC5\xBF", "s"},                 // ſ, whose upper case is S
        {"\xCE\xA3\xCE\xA9", "\xCF\x83\xCF\x89"},  // ΣΩ
        {"\xCF\x82", "\xCF\x83"},                  // final sigma ς: σ
        {"a\xFF" "B\xC3", "a\xFF" "b\xC3"},        // stray bytes stand for themselves
        {"\xC3" "A", "\xC3" "a"},                  // and take no letter after them along
        {"\xE0\x81\x81", "\xE0\x81\x81"},          // an overlong A is three stray bytes
        {"", ""},
    };
    for (const auto& [text, folded] : cases) EXPECT_EQ(FoldedCase(text), folded) << text;
}

}  // namespace
}  // namespace pw::engine
