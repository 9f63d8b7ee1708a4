#include "engine/output/value_file_name.h"
#include "engine/cut/value_index.h"
#include "engine/output/value_tuple.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace pw::engine {
namespace {

TEST(ValueFileNameTest, ValuesBecomeSafeNames) {
    using namespace std::string_literals;
    const std::pair<std::string, std::string> cases[] = {
        {"Germany", "Germany"},
        {"Côte d'Ivoire", "Côte d'Ivoire"},         // kept as it stands
        {"a/b", "a_b"},
        {"../../etc/passwd", "_.._etc_passwd"},      // leading dots go, "/" becomes "_"
        {"..", "(empty)"},
        {".", "(empty)"},
        {"a\0b"s, "a_b"},
        {"line\nbreak\r\x7f", "line_break__"},
        {"tab\tin", "tab_in"},
        {"c1\xC2\x85" "end", "c1_end"},              // U+0085, a C1 control
        {"nbsp\xC2\xA0" "ok", "nbsp\xC2\xA0" "ok"},  // U+00A0 is no control
        {"  padded . ", "padded"},
        {".hidden", "hidden"},
        {"trailing...", "trailing"},
        {"", "(empty)"},
        {"   ", "(empty)"},
        {"(empty)", "(empty)"},  // shares the name: the package takes " (2)"
        {"a:b\\c*?", "a:b\\c*?"},
    };
    for (const auto& [value, name] : cases) EXPECT_EQ(ValueFileName(value), name) << value;
}

TEST(ValueFileNameTest, LongValuesAreCutAndHashed) {
    const std::string prefix(195, 'x');
    const std::string a = prefix + "aaaaa";
    const std::string b = prefix + "bbbbb";
    const std::string nameA = ValueFileName(a);
    const std::string nameB = ValueFileName(b);
    EXPECT_EQ(nameA.size(), kValueNameMaxBytes);
    EXPECT_NE(nameA, nameB);
    EXPECT_EQ(nameA.substr(0, 103), prefix.substr(0, 103));
    EXPECT_EQ(nameA[103], '~');
    EXPECT_EQ(ValueFileName(a), nameA);  // the same value, the same name
    EXPECT_EQ(ValueFileName(std::string(120, 'y')), std::string(120, 'y'));

    // Never cut inside a character: 2-byte "é" repeated puts the cut on its boundary.
    std::string accents;
    for (int i = 0; i < 100; ++i) accents += "\xC3\xA9";
    const std::string cut = ValueFileName(accents);
    ASSERT_LE(cut.size(), kValueNameMaxBytes);
    const size_t tilde = cut.find('~');
    EXPECT_EQ(tilde % 2, 0u);
    EXPECT_EQ(cut.substr(0, tilde), accents.substr(0, tilde));
}

std::string Tuple(const std::vector<std::string>& values) {
    std::string key;
    for (const std::string& value : values) AppendTupleValue(key, value);
    return key;
}

// A combination's key gives back its values, whatever bytes they hold; its name joins each
// value's own name, and a long one is cut and hashed over the whole key.
TEST(ValueFileNameTest, CombinationsJoinTheirValuesNames) {
    using namespace std::string_literals;
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"DE", "Berlin"}, "DE_Berlin"},
        {{"a/b", "", " c. "}, "a_b_(empty)_c"},
        {{"", ""}, "(empty)_(empty)"},
        {{"x\0y"s, "\x01\x02\x03\x04"s}, "x_y_____"},  // bytes that look like a length
        {{"Köln", "東京"}, "Köln_東京"},
    };
    for (const auto& [values, name] : cases) {
        const std::string key = Tuple(values);
        const std::vector<std::string_view> back = TupleValues(key);
        EXPECT_EQ(std::vector<std::string>(back.begin(), back.end()), values) << name;
        EXPECT_EQ(TupleFileName(key), name);
    }
    // Long: within the limit, whole characters, and apart for combinations that share the cut.
    const std::string longValue(100, 'x');
    const std::string a = TupleFileName(Tuple({longValue, "ä" + std::string(40, 'a')}));
    const std::string b = TupleFileName(Tuple({longValue, "ä" + std::string(40, 'a') + "b"}));
    for (const std::string& name : {a, b}) {
        EXPECT_LE(name.size(), kValueNameMaxBytes);
        EXPECT_EQ(name.substr(0, 101), longValue + "_");
        EXPECT_EQ(name[name.size() - 17], '~');
    }
    EXPECT_NE(a, b);
    EXPECT_NE(HashedTupleFileName(Tuple({"a", "b"}), 0), HashedTupleFileName(Tuple({"a", "b"}), 1));
    EXPECT_EQ(HashedTupleFileName(Tuple({"a", "b"}), 0).substr(0, 4), "a_b~");
}

TEST(ValueIndexTest, NumbersTellValuesApart) {
    const std::string longA = std::string(200, 'p') + "A";
    const std::string longB = std::string(200, 'p') + "B";
    // Equal but for case, equal once made safe, short and long: all different values.
    const std::string values[] = {"DE", "de", "a/b", "a_b", "", "(empty)", longA, longB,
                                  ValueFileName(longA)};
    ValueIndex index;
    for (std::uint32_t i = 0; i < std::size(values); ++i) {
        EXPECT_EQ(index.Find(values[i]), std::make_pair(i, true)) << values[i];
    }
    for (std::uint32_t i = std::size(values); i-- > 0;) {
        EXPECT_EQ(index.Find(values[i]), std::make_pair(i, false)) << values[i];
        EXPECT_EQ(index.Find(values[i]), std::make_pair(i, false)) << values[i];  // the last one
    }
    EXPECT_EQ(index.Kept(0), "DE");
    EXPECT_EQ(index.Kept(6), ValueFileName(longA));  // a long value is kept as its name
    EXPECT_EQ(index.Kept(7), ValueFileName(longB));
}

TEST(ValueIndexTest, ShortValuesDifferingInOneByteAreDifferent) {
    // Every size around the ones held in a slot, each value with one byte changed at each place
    // (also NUL, which a zero-padded word would hide), and a prefix of each: all new values,
    // found again after the table has grown many times.
    std::vector<std::string> values;
    for (std::size_t size = 0; size <= 18; ++size) {
        const std::string base(size, 'k');
        values.push_back(base);
        for (std::size_t at = 0; at < size; ++at) {
            for (const char other : {'K', '\0'}) {
                std::string changed = base;
                changed[at] = other;
                values.push_back(changed);
            }
        }
    }
    ValueIndex index;
    for (std::uint32_t i = 0; i < values.size(); ++i) {
        ASSERT_EQ(index.Find(values[i]), std::make_pair(i, true)) << i;
    }
    for (std::uint32_t i = 0; i < values.size(); ++i) {
        EXPECT_EQ(index.Lookup(values[i]), i) << i;
        EXPECT_EQ(index.Kept(i), values[i]) << i;
    }
    EXPECT_EQ(index.Lookup("kkkkX"), ValueIndex::kNotFound);
    EXPECT_FALSE(index.Contains(std::string(19, 'k')));
}

}  // namespace
}  // namespace pw::engine
