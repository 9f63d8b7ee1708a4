#include "app/command_line.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace pw::app {
namespace {

namespace fs = std::filesystem;

class CommandLineFolder : public testing::Test {
protected:
    std::string file(const std::string& name) const {
        const std::string path = at(name);
        test::WriteBytes(path, "a,b\n");
        return path;
    }
    std::string folder(const std::string& name) const {
        fs::create_directories(at(name));
        return at(name);
    }
    std::string at(const std::string& name) const { return root_ / name; }

    test::TempDir root_;
};

TEST(JoinCommandLineArguments, JoinsWithSingleBlanksAndTrims) {
    const struct {
        std::vector<std::string> arguments;
        std::string joined;
    } cases[] = {
        {{}, ""},
        {{"/data/in.csv"}, "/data/in.csv"},
        {{"/my", "data", "in.csv"}, "/my data in.csv"},        // unquoted path with blanks
        {{"/my data in.csv"}, "/my data in.csv"},              // the same path quoted
        {{"/my  data.csv"}, "/my  data.csv"},                  // blanks inside one argument stay
        {{"", ""}, ""},
        {{" /a.csv ", "\t"}, "/a.csv"},
        {{"\x01/a.csv\x1f\r\n"}, "/a.csv"},                    // control characters at both ends
        {{"/a", "", "b.csv"}, "/a  b.csv"},                    // an empty argument still adds its blank
        {{"/\xC3\xA9t\xC3\xA9.csv"}, "/\xC3\xA9t\xC3\xA9.csv"},  // bytes above 0x7F are text
        {{"/a.csv\x7F"}, "/a.csv\x7F"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.joined, JoinCommandLineArguments(c.arguments));
}

TEST_F(CommandLineFolder, InputFileMustBeAnExistingFile) {
    const std::string blanks = file("my data.csv");
    file("two  blanks.csv");
    folder("sub");
    EXPECT_EQ(std::nullopt, CommandLineInputFile({}));
    EXPECT_EQ(blanks, CommandLineInputFile({at("my"), "data.csv"}));
    EXPECT_EQ(blanks, CommandLineInputFile({blanks}));
    // Unquoted, the run of blanks comes back as one blank: no such file.
    EXPECT_EQ(std::nullopt, CommandLineInputFile({at("two"), "blanks.csv"}));
    EXPECT_EQ(std::nullopt, CommandLineInputFile({at("sub")}));
    EXPECT_EQ(std::nullopt, CommandLineInputFile({at("missing.csv")}));
    EXPECT_EQ(std::nullopt, CommandLineInputFile({"   "}));

    // Links are followed; a pipe is no file to split.
    fs::create_symlink(blanks, at("link.csv"));
    EXPECT_EQ(at("link.csv"), CommandLineInputFile({at("link.csv")}));
    fs::create_directory_symlink(at("sub"), at("sublink"));
    EXPECT_EQ(std::nullopt, CommandLineInputFile({at("sublink")}));
    ASSERT_EQ(0, ::mkfifo(at("pipe").c_str(), 0600));
    EXPECT_EQ(std::nullopt, CommandLineInputFile({at("pipe")}));
}

TEST_F(CommandLineFolder, RelativeInputBecomesAbsolute) {
    const std::string path = file("in.csv");
    const fs::path before = fs::current_path();
    fs::current_path(root_.path());
    const std::optional<std::string> found = CommandLineInputFile({"in.csv"});
    fs::current_path(before);
    EXPECT_EQ(path, found);
}

TEST(InputFolderOf, FolderWithoutTrailingSeparator) {
    const struct {
        const char* path;
        const char* folder;
    } cases[] = {
        {"/data/in.csv", "/data"},
        {"/data/sub dir/in.csv", "/data/sub dir"},
        {"/in.csv", "/"},
        {"//in.csv", "/"},
        {"/data//in.csv", "/data"},
        {"in.csv", "."},
        {"rel/in.csv", "rel"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.folder, InputFolderOf(c.path)) << c.path;
}

TEST_F(CommandLineFolder, NextOutputFolderSkipsExistingFolders) {
    const std::string input = file("in.csv");
    EXPECT_EQ(at("Output"), NextOutputFolder(input));
    folder("Output");
    EXPECT_EQ(at("Output (2)"), NextOutputFolder(input));
    folder("Output (2)");
    EXPECT_EQ(at("Output (3)"), NextOutputFolder(input));
    // A gap further on does not matter: the first free name wins.
    folder("Output (4)");
    EXPECT_EQ(at("Output (3)"), NextOutputFolder(input));
}

TEST_F(CommandLineFolder, NextOutputFolderCountsOnlyFolders) {
    const std::string input = file("in.csv");
    // A plain file named Output is no folder: it stays the candidate, and making it fails later.
    file("Output");
    EXPECT_EQ(at("Output"), NextOutputFolder(input));

    const std::string other = folder("other");
    std::ofstream(other + "/in.csv") << "x\n";
    fs::create_directory_symlink(at("other"), other + "/Output");  // a link to a folder is one
    EXPECT_EQ(other + "/Output (2)", NextOutputFolder(other + "/in.csv"));
}

TEST(NextOutputFolder, InputAtTheRoot) {
    const std::string next = NextOutputFolder("/in.csv");
    EXPECT_EQ(0u, next.rfind("/Output", 0)) << next;
}

}  // namespace
}  // namespace pw::app
