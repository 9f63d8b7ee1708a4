// Partition folder names: the values and their escaped forms as Hive and Spark write partition
// paths (the characters they escape, as a fixed table), the empty value, and names too long for
// a folder.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/output/hive_partition.h"

namespace {

using pw::engine::HiveEscaped;
using pw::engine::HivePartitionFolder;
using pw::engine::kMaxFolderNameBytes;

TEST(HivePartitionTest, EscapesAsSparkEscapesPartitionPaths) {
    struct Case {
        std::string value;
        const char* escaped;
    };
    const Case cases[] = {
        {"DE", "DE"},
        {"Berlin Mitte", "Berlin Mitte"},  // blanks stand for themselves
        {"a/b", "a%2Fb"},
        {"k=v", "k%3Dv"},
        {"100%", "100%25"},
        {"\"q\"", "%22q%22"},
        {"#1", "%231"},
        {"it's", "it%27s"},
        {"a*b?c", "a%2Ab%3Fc"},
        {"C:\\x", "C%3A%5Cx"},
        {"{[x]}", "%7B%5Bx%5D}"},  // "}" is not escaped by Spark either
        {"2^3", "2%5E3"},
        {"tab\there", "tab%09here"},
        {"line\r\nbreak", "line%0D%0Abreak"},
        {std::string("nul\0x", 5), "nul%00x"},
        {"\x1F\x7F", "%1F%7F"},
        {"~!@$&()+,;<>|`-_.", "~!@$&()+,;<>|`-_."},  // all kept
        {"München", "München"},
        {"日本", "日本"},
        {"😀", "😀"},
        {"\xC3", "%C3"},              // a lead byte alone
        {"\xC0\xAF", "%C0%AF"},       // an overlong "/"
        {"\xED\xA0\x80", "%ED%A0%80"}, // a surrogate
        {"..", ".."},
        {".", "."},
    };
    for (const Case& c : cases) EXPECT_EQ(HiveEscaped(c.value), c.escaped) << c.value;
}

TEST(HivePartitionTest, FoldersNameTheColumnAndTheValue) {
    EXPECT_EQ(HivePartitionFolder("country", "DE"), "country=DE");
    EXPECT_EQ(HivePartitionFolder("a=b", "x/y"), "a%3Db=x%2Fy");
    EXPECT_EQ(HivePartitionFolder("col3", ""), "col3=__HIVE_DEFAULT_PARTITION__");
    // The value that is the default partition's text stays apart from the empty value.
    EXPECT_EQ(HivePartitionFolder("c", "__HIVE_DEFAULT_PARTITION__"),
              "c=%5F_HIVE_DEFAULT_PARTITION__");
    EXPECT_EQ(HivePartitionFolder("c", ".."), "c=..");
}

TEST(HivePartitionTest, LongNamesFitAFolderAndStayApart) {
    std::set<std::string> folders;
    for (const std::string& value :
         {std::string(300, 'a'), std::string(300, 'a') + "b", std::string(100, '/'),
          std::string(100, '/') + "x", std::string(200, 'a') + "\xC3\xBC" + std::string(100, 'z'),
          std::string(400, 'a').substr(0, 255 - 2)}) {
        const std::string folder = HivePartitionFolder("c", value);
        EXPECT_LE(folder.size(), kMaxFolderNameBytes) << value;
        EXPECT_TRUE(folders.insert(folder).second) << folder;
        if (HiveEscaped(value).size() + 2 > kMaxFolderNameBytes) {
            // Cut at whole escapes, ending in the escaped "~" and the hash.
            EXPECT_NE(folder.find("%7E"), std::string::npos) << folder;
            EXPECT_EQ(folder.find("%7E"), folder.size() - 19) << folder;
        }
    }
    // A value's own folder never ends so: escaping keeps "~" as it is.
    EXPECT_EQ(HivePartitionFolder("c", "x~0123456789ABCDEF"), "c=x~0123456789ABCDEF");
    const std::string longColumn(300, 'k');
    EXPECT_LE(HivePartitionFolder(longColumn, std::string(300, 'v')).size(), kMaxFolderNameBytes);
}

}  // namespace
