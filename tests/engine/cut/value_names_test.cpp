#include "engine/cut/value_names.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/output/value_file_name.h"
#include "engine/output/value_tuple.h"
#include "text/case_fold.h"

namespace pw::engine {
namespace {

// In the order they come: the first value keeps its own name, the others take hashed forms;
// no two names meet, letter case ignored, and a value keeps its name when it comes again.
TEST(ValueNamesTest, EachValueItsOwnName) {
    const std::string longValue(200, 'q');
    struct Case {
        std::vector<std::string> values;
        std::vector<bool> own;  // takes ValueFileName's name
        bool numbered = false;
    };
    const Case cases[] = {
        {{"Smith", "Smith ", " Smith", "Smith.", "smith", "SMITH"},
         {true, false, false, false, false, false}},
        {{"smith", "Smith"}, {true, false}},
        {{".", "", "..", "(empty)", "(EMPTY)"}, {false, true, false, false, false}},
        {{"a/b", "a_b", "a\nb"}, {true, false, false}},
        {{"\xC3\xA4rger", "\xC3\x84rger"}, {true, false}},
        {{"Room", "Room (2)", "Room (10)", "Room (x)"}, {true, false, false, true}},
        {{"Room", "Room (2)", "Room (10)"}, {true, true, true}, true},
        {{"Smith", "Smith ", HashedValueFileName("Smith ", 0)}, {true, false, false}},
        {{HashedValueFileName("Smith ", 0), "Smith", "Smith "}, {true, true, false}},
        {{longValue, ValueFileName(longValue), longValue + " "}, {true, false, true}},
    };
    for (const Case& c : cases) {
        ValueNames names(c.numbered);
        std::vector<std::string> given;
        std::set<std::string> folded;
        for (std::size_t i = 0; i < c.values.size(); ++i) {
            const std::string& value = c.values[i];
            if (i % 2 == 0) names.Claim(value);  // noted first, asked for later
            given.push_back(names.NameOf(value));
            SCOPED_TRACE(value + " -> " + given.back());
            if (c.own[i]) EXPECT_EQ(given.back(), ValueFileName(value));
            else EXPECT_NE(given.back().find('~'), std::string::npos);
            EXPECT_TRUE(folded.insert(FoldedCase(given.back())).second);
        }
        for (std::size_t i = c.values.size(); i-- > 0;) {
            names.Claim(c.values[i]);
            EXPECT_EQ(names.NameOf(c.values[i]), given[i]) << c.values[i];
        }
        EXPECT_EQ(names.size(), c.values.size());
    }
}

// Combinations whose joined names meet: the first to come keeps its own name, the later ones
// are hashed, so no two share packages; "(empty)" within a name is the empty value's alone.
TEST(ValueNamesTest, EachCombinationItsOwnName) {
    struct Case {
        std::vector<std::vector<std::string>> combinations;
        std::vector<bool> own;  // takes TupleFileName's name
    };
    const std::string longValue(130, 'L');
    const Case cases[] = {
        {{{"a_b", "c"}, {"a", "b_c"}, {"a_b_c", ""}}, {true, false, true}},
        {{{"a", "b_c"}, {"a_b", "c"}}, {true, false}},
        {{{"DE", "Berlin"}, {"de", "BERLIN"}, {"DE", "Berlin."}}, {true, false, false}},
        {{{"a/b", "c"}, {"a_b", "c"}, {"a", "b/c"}}, {true, false, false}},
        {{{"", "x"}, {" ", "x"}, {"(EMPTY)", "x"}}, {true, false, false}},
        {{{"(empty)", "x"}, {"", "x"}}, {false, true}},
        {{{longValue, "x"}, {longValue, "y"}, {longValue + "_x", ""}}, {true, true, true}},
    };
    for (const Case& c : cases) {
        ValueNames names(/*numbered=*/false, /*tuples=*/true);
        std::set<std::string> folded;
        std::vector<std::string> given;
        for (std::size_t i = 0; i < c.combinations.size(); ++i) {
            std::string key;
            for (const std::string& value : c.combinations[i]) AppendTupleValue(key, value);
            given.push_back(names.NameOf(key));
            SCOPED_TRACE(given.back());
            if (c.own[i]) EXPECT_EQ(given.back(), TupleFileName(key));
            else EXPECT_NE(given.back().find('~'), std::string::npos);
            EXPECT_TRUE(folded.insert(FoldedCase(given.back())).second);
            EXPECT_EQ(names.NameOf(key), given.back());  // the same when it comes again
        }
    }
}

// Many values, each in three spellings that fold to one name: all names apart, and the same
// names from another run (the seeds differ) given the same values in the same order.
TEST(ValueNamesTest, ManyValuesNeverMeet) {
    std::vector<std::string> values;
    for (int i = 0; i < 20000; ++i) {
        const std::string n = std::to_string(i);
        values.insert(values.end(), {"v" + n, "V" + n, "v" + n + "."});
    }
    ValueNames first(false);
    ValueNames second(false);
    std::set<std::string> folded;
    for (const std::string& value : values) {
        const std::string name = first.NameOf(value);
        EXPECT_EQ(second.NameOf(value), name);
        ASSERT_TRUE(folded.insert(FoldedCase(name)).second) << value << " " << name;
    }
    EXPECT_EQ(first.size(), values.size());
}

}  // namespace
}  // namespace pw::engine
