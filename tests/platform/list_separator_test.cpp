// The list separator for programs without a window toolkit.

#include <gtest/gtest.h>

#include "platform/list_separator.h"

namespace {

// The territory counts, not the language alone: de_DE takes a semicolon, de_CH a comma. Encoding
// and modifier change nothing, so de_AT@euro still gives a semicolon; C, POSIX and an empty name
// give a comma.
TEST(ListSeparatorTest, SemicolonWhereDecimalsTakeAComma) {
    struct Case {
        const char* locale;
        char separator;
    } cases[] = {
        {"C", ','},          {"C.UTF-8", ','},      {"POSIX", ','},     {"", ','},
        {"en_US.UTF-8", ','}, {"en_GB", ','},       {"ja_JP.UTF-8", ','}, {"de_DE.UTF-8", ';'},
        {"de_AT@euro", ';'}, {"de_CH.UTF-8", ','},  {"fr_FR", ';'},      {"ru_RU.UTF-8", ';'},
        {"pt_BR", ';'},      {"es_MX.UTF-8", ','},  {"tr_TR", ';'},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pw::platform::ListSeparatorForLocaleName(c.locale), c.separator) << c.locale;
    }
}

}  // namespace
