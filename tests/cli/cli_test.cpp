// parcelwright-split as a user runs it: exit statuses, messages and files.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace {

using pw::test::ListNames;
using pw::test::ReadBytes;
using pw::test::TempDir;
using pw::test::WriteBytes;

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

Outcome RunCli(const TempDir& dir, const std::vector<std::string>& args,
            const std::vector<std::string>& env = {}) {
    const std::string outPath = dir / ".stdout";
    const std::string errPath = dir / ".stderr";
    pid_t pid = ::fork();
    if (pid == 0) {
        int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(out, 1);
        ::dup2(err, 2);
        if (::chdir(dir.path().c_str()) != 0) ::_exit(127);
        for (const std::string& e : env) ::putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> argv{const_cast<char*>(PW_CLI_PATH)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(PW_CLI_PATH, argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    Outcome outcome;
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    outcome.out = ReadBytes(outPath);
    outcome.err = ReadBytes(errPath);
    std::filesystem::remove(outPath);
    std::filesystem::remove(errPath);
    return outcome;
}

TEST(CliTest, SplitsAndReportsEachPackage) {
    TempDir dir;
    WriteBytes(dir / "data.csv", "id\n1\n2\n3\n");
    Outcome r = RunCli(dir, {"-n", "2", "--repeat-header", "data.csv", "out"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "Writing out/data_1.csv...\nWriting out/data_2.csv...\nCompleted\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(ListNames(dir / "out"), (std::vector<std::string>{"data_1.csv", "data_2.csv"}));
    EXPECT_EQ(ReadBytes(dir / "out/data_1.csv"), "\xEF\xBB\xBFid\r\n1\r\n2\r\n");
    EXPECT_EQ(ReadBytes(dir / "out/data_2.csv"), "\xEF\xBB\xBFid\r\n3\r\n");
}

TEST(CliTest, OptionsReachTheRun) {
    TempDir dir;
    WriteBytes(dir / "in.csv", "h\n\xE9\n");
    Outcome r = RunCli(dir, {"--header", "--rows=5", "--input-encoding", "ansi", "--output-encoding",
                          "utf16bebom", "--prefix-output", "--ext", ".txt", "-q", "in.csv", "o"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(ReadBytes(dir / "o/Output_1.txt"), std::string("\xFE\xFF\0\xE9\0\r\0\n", 8));

    // The code page: given, or from the locale.
    WriteBytes(dir / "ru.csv", "\xCF\n");
    r = RunCli(dir, {"--codepage", "1251", "--input-encoding", "ansi", "--output-encoding", "utf8",
                  "ru.csv", "c"});
    EXPECT_EQ(ReadBytes(dir / "c/ru_1.csv"), "\xD0\x9F\r\n");
    r = RunCli(dir, {"--input-encoding", "ansi", "--output-encoding", "utf8", "ru.csv", "l"},
            {"LC_ALL=ru_RU.UTF-8"});
    EXPECT_EQ(ReadBytes(dir / "l/ru_1.csv"), "\xD0\x9F\r\n");
}

TEST(CliTest, UsageErrorsExitTwo) {
    TempDir dir;
    WriteBytes(dir / "in.csv", "a\n");
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"-n", "0", "in.csv", "o"}, "invalid row count '0' (1 to 999999999)"},
        {{"-n", "1000000000", "in.csv", "o"}, "invalid row count '1000000000' (1 to 999999999)"},
        {{"-n", "abc", "in.csv", "o"}, "invalid row count 'abc' (1 to 999999999)"},
        {{"-n", "-5", "in.csv", "o"}, "invalid row count '-5' (1 to 999999999)"},
        {{"in.csv", "o", "-n"}, "option '-n' needs a value"},
        {{"--input-encoding", "latin1", "in.csv", "o"}, "unknown input encoding 'latin1'"},
        {{"--output-encoding", "utf7", "in.csv", "o"}, "unknown output encoding 'utf7'"},
        {{"--codepage", "437", "in.csv", "o"}, "unsupported code page '437'"},
        {{"--frobnicate", "in.csv", "o"}, "unknown option '--frobnicate'"},
        {{"-x", "in.csv", "o"}, "unknown option '-x'"},
        {{"--quiet=yes", "in.csv", "o"}, "option '--quiet' takes no value"},
        {{"in.csv"}, "missing INPUT or OUTPUT_FOLDER"},
        {{}, "missing INPUT or OUTPUT_FOLDER"},
        {{"in.csv", "o", "extra"}, "too many arguments: 'extra'"},
        {{"--count"}, "missing INPUT"},
        {{"--count", "in.csv", "o"}, "too many arguments: 'o'"},
    };
    for (const auto& [args, message] : cases) {
        Outcome r = RunCli(dir, args);
        EXPECT_EQ(r.status, 2) << message;
        EXPECT_EQ(r.err, "parcelwright-split: " + message +
                             "\nUsage: parcelwright-split [OPTIONS] INPUT OUTPUT_FOLDER\n"
                             "       parcelwright-split --count [-n N] INPUT\n"
                             "Try 'parcelwright-split --help' for more information.\n");
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "o"));
}

TEST(CliTest, RunFailuresExitOneWithTheProgramsText) {
    TempDir dir;
    Outcome r = RunCli(dir, {"missing.csv", "o"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Cannot open file \"" + (dir / "missing.csv") +
                         "\". No such file or directory.\n");

    WriteBytes(dir / "bad.csv", "a\nb\xE9\n");
    r = RunCli(dir, {"-n", "1", "--input-encoding", "utf8", "bad.csv", "o"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Writing o/bad_1.csv...\nNo mapping for the Unicode character exists in the "
                     "target multi-byte code page.\n");
    EXPECT_EQ(ReadBytes(dir / "o/bad_1.csv"), "\xEF\xBB\xBF" "a\r\n");

    WriteBytes(dir / "file", "");
    r = RunCli(dir, {"-q", "bad.csv", "file/sub"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Not a directory\n\nfile/sub\n");
}

TEST(CliTest, SecondRunWritesNewNames) {
    TempDir dir;
    WriteBytes(dir / "in.csv", "a\n");
    EXPECT_EQ(RunCli(dir, {"-q", "in.csv", "o"}).status, 0);
    EXPECT_EQ(RunCli(dir, {"-q", "in.csv", "o"}).status, 0);
    EXPECT_EQ(ListNames(dir / "o"), (std::vector<std::string>{"in_1 (2).csv", "in_1.csv"}));
}

TEST(CliTest, HelpAndVersion) {
    TempDir dir;
    Outcome help = RunCli(dir, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.starts_with("Usage: parcelwright-split [OPTIONS] INPUT OUTPUT_FOLDER\n"));
    for (const char* option : {"--rows N", "--header", "--repeat-header", "--input-encoding E",
                               "--output-encoding E", "--codepage N", "--prefix-output",
                               "--ext TEXT", "--quiet", "--help", "--version"}) {
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    }
    Outcome version = RunCli(dir, {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "parcelwright-split 2.0\n");
}

}  // namespace

// --count prints what the window shows on taking the file, and writes nothing.
TEST(CliTest, CountPrintsTheWindowsStatusTextAndEstimate) {
    TempDir dir;
    std::string rows;
    for (int i = 0; i < 1234; ++i) rows += "row " + std::to_string(i) + "\r\n";
    WriteBytes(dir / "data.csv", rows);  // 11,230 bytes

    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    const std::vector<Case> cases = {
        {{"--count", "data.csv"}, "Input File: data.csv (10.97 KB) (1,234 rows)\n25 files\n"},
        {{"--count", "-n", "1234", "data.csv"}, "Input File: data.csv (10.97 KB) (1,234 rows)\n1 file\n"},
        {{"--count", "-n", "1000", "data.csv"}, "Input File: data.csv (10.97 KB) (1,234 rows)\n2 files\n"},
        {{"--count", "empty.csv"}, "Input File: empty.csv ( bytes) (0 rows)\n"},
    };
    WriteBytes(dir / "empty.csv", "");
    for (const Case& c : cases) {
        Outcome r = RunCli(dir, c.args, {"LC_ALL=C"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "");
    }
    EXPECT_EQ(ListNames(dir.path()), (std::vector<std::string>{"data.csv", "empty.csv"}));

    Outcome missing = RunCli(dir, {"--count", "missing.csv"}, {"LC_ALL=C"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "Cannot open file \"" + (dir / "missing.csv") +
                               "\". No such file or directory.\n");
}

// Above the window's counting limit the size is shown without rows and without an estimate.
TEST(CliTest, CountLeavesLargeFilesUncounted) {
    TempDir dir;
    const std::string path = dir / "big.csv";
    WriteBytes(path, "");
    ASSERT_EQ(::truncate(path.c_str(), 105906177), 0);  // sparse: one byte over the limit
    Outcome r = RunCli(dir, {"--count", "big.csv"}, {"LC_ALL=C"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Input File: big.csv (101 MB)\n");
}
