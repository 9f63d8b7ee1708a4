// Package name templates: the names they give, the defaults that give the names packages had
// before templates, and the templates refused because their names could leave the folder or meet.

#include <gtest/gtest.h>

#include <string>

#include "engine/output/package_name_template.h"

namespace {

using pw::engine::NameTemplateError;
using pw::engine::NameUse;
using pw::engine::PackageNameTemplate;

constexpr NameUse kRows{false, true, false};
constexpr NameUse kByValue{true, false, false};
constexpr NameUse kByValueNumbered{true, true, false};
constexpr NameUse kInFolders{true, false, true};

TEST(PackageNameTemplateTest, GivesTheNamesAsked) {
    struct Case {
        const char* text;
        long long number;
        const char* value;
        const char* expected;
    };
    const Case cases[] = {
        {"{name}_{n}{ext}", 7, "", "sales_7.csv"},
        {"{name}_{n:03}{ext}", 7, "", "sales_007.csv"},
        {"{name}_{n:03}{ext}", 1234, "", "sales_1234.csv"},  // wider numbers are kept whole
        {"part-{n:05}.{name}{ext}", 12, "", "part-00012.sales.csv"},
        {"{value}({{x}})-{n}", 3, "DE", "DE({x})-3"},  // braces doubled
        {"{name}_{value}_{n:2}", 0, "", ""},            // not reached: refused by Parse
    };
    for (const Case& c : cases) {
        if (c.expected[0] == '\0') {
            EXPECT_THROW(PackageNameTemplate::Parse(c.text), NameTemplateError) << c.text;
            continue;
        }
        EXPECT_EQ(PackageNameTemplate::Parse(c.text).Expand("sales", c.number, c.value, ".csv"),
                  c.expected)
            << c.text;
    }
}

TEST(PackageNameTemplateTest, DefaultsGiveTheNamesPackagesHad) {
    EXPECT_EQ(PackageNameTemplate::Default(kRows).Expand("in", 12, "", ".csv"), "in_12.csv");
    EXPECT_EQ(PackageNameTemplate::Default(kByValue).Expand("in", 1, "DE", ".csv"), "in_DE.csv");
    EXPECT_EQ(PackageNameTemplate::Default(kByValueNumbered).Expand("in", 2, "DE", ".txt"),
              "in_DE_2.txt");
    EXPECT_EQ(PackageNameTemplate::Default(kRows, 4).Expand("Output", 12, "", ""),
              "Output_0012");
    EXPECT_EQ(PackageNameTemplate::Default(kInFolders).Expand("in", 1, "DE", ".csv"), "in_1.csv");
    // " (2)" of a taken name goes before the extension, after the number or value.
    EXPECT_EQ(PackageNameTemplate::Default(kByValueNumbered).Tail("in", ".csv"), ".csv");
    EXPECT_EQ(PackageNameTemplate::Parse("{n}-{name}.part").Tail("in", ".csv"), "-in.part");
    EXPECT_TRUE(PackageNameTemplate::Default(kByValueNumbered).numberAfterValue());
    EXPECT_FALSE(PackageNameTemplate::Parse("{n}_{value}").numberAfterValue());
}

TEST(PackageNameTemplateTest, AcceptsAndRefusesForTheRunItNames) {
    struct Case {
        const char* text;
        NameUse use;
        bool accepted;
    };
    const Case cases[] = {
        {"{name}_{n}{ext}", kRows, true},
        {"{n:06}{ext}", kRows, true},
        {"{name}{ext}", kRows, false},                  // numbered packages without {n}
        {"{name}_{value}{ext}", kByValue, true},
        {"{value}", kByValue, true},
        {"{name}{ext}", kByValue, false},               // every value in one name
        {"{name}_{n}{ext}", kByValue, false},
        {"{value}_{n:03}{ext}", kByValueNumbered, true},
        {"{n}~{value}", kByValueNumbered, true},
        {"{value}{ext}", kByValueNumbered, false},      // no {n}
        {"{value}{n}", kByValueNumbered, false},        // "a1" + 1 and "a" + 11
        {"{value}12{n}", kByValueNumbered, false},      // digits alone do not tell them apart
        {"{value}{name}{n}", kByValueNumbered, false},  // nor a name that may be digits
        {"{n}_{n}", kRows, false},
        {"{value}_{value}", kByValue, false},
        {"{value}_{n}", kRows, false},                  // {value} without --by
        {"{name}{ext}", kInFolders, true},              // the folder tells the values apart
        {"..", kInFolders, false},                      // names the folder above
        {".", kInFolders, false},
        {"sub/{name}_{n}", kRows, false},               // a path separator
        {"../{n}", kRows, false},
        {"{n}\n", kRows, false},
        {"{n}\x7F", kRows, false},
        {".{name}_{n}", kRows, false},                  // a hidden file
        {"{name}:{n}\\{ext}", kRows, true},             // ordinary characters on Linux
    };
    for (const Case& c : cases) {
        bool accepted = true;
        try {
            PackageNameTemplate::Parse(c.text).CheckFor(c.use);
        } catch (const NameTemplateError&) {
            accepted = false;
        }
        EXPECT_EQ(accepted, c.accepted) << c.text;
    }
}

TEST(PackageNameTemplateTest, RefusesWhatIsNoTemplate) {
    for (const char* text : {"{n", "n}", "{N}", "{n:3}", "{n:00}", "{n:019}", "{n:0x}", "{}",
                             "{value:02}"}) {
        EXPECT_THROW(PackageNameTemplate::Parse(text), NameTemplateError) << text;
    }
    EXPECT_EQ(PackageNameTemplate::Parse("{{{n}}}").Expand("", 5, "", ""), "{5}");
}

}  // namespace
