/*
 * Checks how a new package file gets its name and claims it on disk. A base name comes from the
 * input path alone, while finding a free name and creating the file depend on what the folder
 * holds, so those tests first put entries there and then ask for a name already taken. Finding
 * returns just a path; creating returns the path with its file, and reports failure as a
 * SplitError.
 */
#include "engine/output/package_naming.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/job/split_error.h"
#include "support/error_text.h"
#include "support/temp_dir.h"

namespace pw::engine {
namespace {

// The folder is dropped first, so the dot in "/a.b/noext" does not count. Then a compression
// suffix goes, and after it one extension: "sales.csv.gz" becomes "sales.csv" and then "sales",
// but "data.backup.csv" keeps "data.backup". A name that is nothing but a suffix gives an empty
// base.
TEST(PackageNamingTest, BaseNameFromTheInputName) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/data/sales.csv", "sales"},
        {"/data/data.backup.csv", "data.backup"},
        {"/data/README", "README"},
        {"/data/.csv", ""},
        {"/data/.hidden.csv", ".hidden"},
        {"/a.b/noext", "noext"},
        {"relative.txt", "relative"},
        {"/data/c:\\x\\y.csv", "c:\\x\\y"},  // ":" and "\" belong to the name on Linux
        {"/data/trailing.", "trailing"},
        {"/data/sales.csv.gz", "sales"},  // a compression suffix goes first
        {"/data/sales.csv.ZST", "sales"},
        {"/data/sales.gz", "sales"},
        {"/data/.gz", ""},
    };
    for (const auto& [input, base] : cases) EXPECT_EQ(InputBaseName(input), base) << input;
}

TEST(PackageNamingTest, MakeUniqueFileNameCountsFromTwo) {
    test::TempDir dir;
    EXPECT_EQ(MakeUniqueFileName(dir / "a_1.csv"), dir / "a_1.csv");
    test::WriteBytes(dir / "a_1.csv", "");
    EXPECT_EQ(MakeUniqueFileName(dir / "a_1.csv"), dir / "a_1 (2).csv");
    test::WriteBytes(dir / "a_1 (2).csv", "");
    EXPECT_EQ(MakeUniqueFileName(dir / "a_1.csv"), dir / "a_1 (3).csv");

    test::WriteBytes(dir / "noext", "");
    EXPECT_EQ(MakeUniqueFileName(dir / "noext"), dir / "noext (2)");
    test::WriteBytes(dir / "x.tar.gz", "");
    // Without a given extension, just the part after the last dot counts as one, so the number
    // lands inside ".tar.gz".
    EXPECT_EQ(MakeUniqueFileName(dir / "x.tar.gz"), dir / "x.tar (2).gz");

    // Any entry takes the name: a folder, a FIFO, a link to nowhere.
    std::filesystem::create_directory(dir / "folder.csv");
    EXPECT_EQ(MakeUniqueFileName(dir / "folder.csv"), dir / "folder (2).csv");
    ASSERT_EQ(::mkfifo((dir / "fifo.csv").c_str(), 0600), 0);
    EXPECT_EQ(MakeUniqueFileName(dir / "fifo.csv"), dir / "fifo (2).csv");
    // The target does not exist, so a check that follows links would report this name as free.
    std::filesystem::create_symlink(dir / "nowhere", dir / "link.csv");
    EXPECT_EQ(MakeUniqueFileName(dir / "link.csv"), dir / "link (2).csv");
}

TEST(PackageNamingTest, CreationNeverReplacesAFile) {
    test::TempDir dir;
    test::WriteBytes(dir / "p_1.csv", "keep");
    auto [path, file] = CreateUniqueFile(dir / "p_1.csv");
    EXPECT_EQ(path, dir / "p_1 (2).csv");
    EXPECT_EQ(test::ReadBytes(dir / "p_1.csv"), "keep");
    // A compressed package's suffix follows the numbered name.
    test::WriteBytes(dir / "p_1.csv.gz", "keep");
    // The number is sought for the whole name: "p_1 (2).csv" exists by now, but "p_1 (2).csv.gz"
    // does not, so 2 is used here too.
    EXPECT_EQ(CreateUniqueFile(dir / "p_1.csv", ".gz").first, dir / "p_1 (2).csv.gz");

    // Any entry takes the name, as for MakeUniqueFileName: the next number is used, and a link
    // to nowhere makes nothing where it points.
    std::filesystem::create_symlink(dir / "nowhere", dir / "q_1.csv");
    std::filesystem::create_directory(dir / "r_1.csv");
    ASSERT_EQ(::mkfifo((dir / "s_1.csv").c_str(), 0600), 0);
    for (const char* taken : {"q_1", "r_1", "s_1"}) {
        auto [created, createdFile] = CreateUniqueFile(dir / (std::string(taken) + ".csv"));
        EXPECT_EQ(created, dir / (std::string(taken) + " (2).csv"));
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "nowhere"));

    // With the extension given, " (2)" goes before it, never before a dot of the name.
    const struct {
        const char* taken;
        const char* extension;
        const char* suffix;
        const char* created;
    } given[] = {{"v_3.5", "", "", "v_3.5 (2)"},
                 {"v_a.tar.gz", ".tar.gz", "", "v_a (2).tar.gz"},
                 {"v_x.y.csv", ".csv", "", "v_x.y (2).csv"},
                 {"v_b.txt.zst", ".txt", ".zst", "v_b (2).txt.zst"}};
    for (const auto& c : given) {
        test::WriteBytes(dir / c.taken, "keep");
        // The candidate is the taken path without its suffix, which the call adds back:
        // "v_b.txt.zst" is asked for as "v_b.txt" with ".zst".
        const std::string candidate =
            (dir / c.taken).substr(0, (dir / c.taken).size() - std::string(c.suffix).size());
        // An empty extension still counts as given and means there is none: "v_3.5" becomes "v_3.5
        // (2)", not "v_3 (2).5".
        EXPECT_EQ(CreateUniqueFile(candidate, c.suffix, std::string(c.extension)).first,
                  dir / c.created);
    }
}

TEST(PackageNamingTest, CreationErrorsNameTheFile) {
    test::TempDir dir;
    test::WriteBytes(dir / "file", "");
    const struct {
        std::string path;
        const char* reason;
    } cases[] = {{dir / "file/p_1.csv", "Not a directory"},
                 {dir / "missing/p_1.csv", "No such file or directory"}};
    // Neither failure is a taken name, so another number would not help: the error names the path
    // asked for and the system's reason.
    for (const auto& c : cases) {
        EXPECT_EQ(test::ErrorText<SplitError>([&] { CreateUniqueFile(c.path); }),
                  "Cannot create file \"" + c.path + "\". " + c.reason);
    }
}

}  // namespace
}  // namespace pw::engine
