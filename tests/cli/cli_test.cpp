// parcelwright-split as a user runs it: exit statuses, messages and files.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/resource.h>
#include <sys/syscall.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/run_cli.h"
#include "support/temp_dir.h"

namespace {

using pw::test::ListNames;
using pw::test::ReadBytes;
using pw::test::TempDir;
using pw::test::WriteBytes;

using pw::test::Outcome;
using pw::test::RunCli;
using pw::test::RunCliWith;

// Runs the built program as a child process in a temporary folder and compares its exit status,
// its output streams and the files it leaves. The statuses expected are 0 for a finished run, 1
// for a failed one, 2 for a usage error and 130 after an interrupt. RunCli covers the plain cases;
// RunCliWith also takes a function that changes descriptors, limits or signals before the program
// starts. The interrupt test forks by itself, because it has to act while the program is still
// running. Relative arguments are resolved in the temporary folder, where the checks then look.
TEST(CliTest, SplitsAndReportsEachPackage) {
    TempDir dir;
    WriteBytes(dir / "data.csv", "id\n1\n2\n3\n");
    Outcome r = RunCli(dir, {"-n", "2", "--repeat-header", "data.csv", "out"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "Writing out/data_1.csv...\nWriting out/data_2.csv...\nCompleted\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(ListNames(dir / "out"), (std::vector<std::string>{"data_1.csv", "data_2.csv"}));
    // The header is not counted against -n 2: the first package holds "id" and two rows, the
    // second "id" and the one row left. Line feeds in the input come out as CR LF.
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
    // Eight bytes: the mark FE FF, then 00 E9, 00 0D and 00 0A. The length is given because the
    // text contains zero bytes, at which a plain literal would end. The row "h" is gone since
    // --header without --repeat-header leaves it out of the packages.
    EXPECT_EQ(ReadBytes(dir / "o/Output_1.txt"), std::string("\xFE\xFF\0\xE9\0\r\0\n", 8));

    // The code page: given, or from the locale.
    WriteBytes(dir / "ru.csv", "\xCF\n");
    // The byte CF tells the code pages apart: in 1251 it is U+041F, D0 9F in UTF-8, while in 1252
    // it would be U+00CF, C3 8F.
    r = RunCli(dir, {"--codepage", "1251", "--input-encoding", "ansi", "--output-encoding", "utf8",
                  "ru.csv", "c"});
    EXPECT_EQ(ReadBytes(dir / "c/ru_1.csv"), "\xD0\x9F\r\n");
    // No --codepage here, so the Russian locale has to lead to the same page and the same two
    // bytes.
    r = RunCli(dir, {"--input-encoding", "ansi", "--output-encoding", "utf8", "ru.csv", "l"},
            {"LC_ALL=ru_RU.UTF-8"});
    EXPECT_EQ(ReadBytes(dir / "l/ru_1.csv"), "\xD0\x9F\r\n");
}

TEST(CliTest, UsageErrorsExitTwo) {
    TempDir dir;
    WriteBytes(dir / "in.csv", "a\n");
    // Takes the name as the message shows it, not as it was passed: a line break in the argument
    // has to appear as the characters \r\n, which keeps the message on one line.
    const auto badName = [](const std::string& shown) {
        return "invalid package name '" + shown +
               "' (not empty, no leading \".\", no \"/\", \"..\" or control character)";
    };
    // Numeric options are tried just outside their ranges, as with 0 and 1000000000 rows or 0 and
    // 257 jobs. -64284 would become 1252 if cut to 16 bits, since 65536 - 64284 = 1252.
    // 99999999999G is about 1.07e20 bytes, more than 64 bits can hold, so the multiplication by
    // the unit must not wrap into a valid size. --prefix-output and --name are given in both
    // orders, as the conflict must not depend on which is read first.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"-n", "0", "in.csv", "o"}, "invalid row count '0' (1 to 999999999)"},
        {{"-n", "1000000000", "in.csv", "o"}, "invalid row count '1000000000' (1 to 999999999)"},
        {{"-n", "abc", "in.csv", "o"}, "invalid row count 'abc' (1 to 999999999)"},
        {{"-n", "-5", "in.csv", "o"}, "invalid row count '-5' (1 to 999999999)"},
        {{"in.csv", "o", "-n"}, "option '-n' needs a value"},
        {{"--input-encoding", "latin1", "in.csv", "o"}, "unknown input encoding 'latin1'"},
        {{"--output-encoding", "utf7", "in.csv", "o"}, "unknown output encoding 'utf7'"},
        {{"--codepage", "437", "in.csv", "o"}, "unsupported code page '437'"},
        // 4294968548 is 1252 once cut to 32 bits: the range is checked first.
        {{"--codepage", "4294968548", "in.csv", "o"}, "unsupported code page '4294968548'"},
        {{"--codepage", "-64284", "in.csv", "o"}, "unsupported code page '-64284'"},
        {{"--ext", "/../../escaped.csv", "in.csv", "o"},
         "invalid extension '/../../escaped.csv' (it cannot contain \"/\", \"..\" or a control "
         "character)"},
        {{"--ext=a/b", "in.csv", "o"},
         "invalid extension 'a/b' (it cannot contain \"/\", \"..\" or a control character)"},
        {{"--ext", "..", "in.csv", "o"},
         "invalid extension '..' (it cannot contain \"/\", \"..\" or a control character)"},
        {{"--ext", ".csv\n", "in.csv", "o"},
         "invalid extension '.csv\\n' (it cannot contain \"/\", \"..\" or a control character)"},
        {{"--ext", ".c\x7Fsv", "in.csv", "o"},
         "invalid extension '.c\\x7fsv' (it cannot contain \"/\", \"..\" or a control "
         "character)"},
        {{"-j", "0", "in.csv", "o"}, "invalid number of jobs '0' (1 to 256)"},
        {{"--jobs=257", "in.csv", "o"}, "invalid number of jobs '257' (1 to 256)"},
        {{"-jx", "in.csv", "o"}, "invalid number of jobs 'x' (1 to 256)"},
        {{"--frobnicate", "in.csv", "o"}, "unknown option '--frobnicate'"},
        {{"-x", "in.csv", "o"}, "unknown option '-x'"},
        {{"--quiet=yes", "in.csv", "o"}, "option '--quiet' takes no value"},
        {{"in.csv"}, "missing INPUT or OUTPUT_FOLDER"},
        {{}, "missing INPUT or OUTPUT_FOLDER"},
        {{"in.csv", "o", "extra"}, "too many arguments: 'extra'"},
        {{"--count"}, "missing INPUT"},
        {{"--count", "in.csv", "o"}, "too many arguments: 'o'"},
        {{"--delimiter", "ab", "in.csv", "o"},
         "invalid delimiter 'ab' (one ASCII character other than a double quote or a line break, "
         "or 'tab')"},
        {{"--format", "ods", "in.csv", "o"}, "unknown package format 'ods' (csv or xlsx)"},
        {{"--format", "xlsx", "--ext", ".xlsx", "in.csv", "o"},
         "--ext cannot be used with --format xlsx"},
        {{"--output-encoding", "utf8", "--format=xlsx", "in.csv", "o"},
         "--output-encoding cannot be used with --format xlsx"},
        {{"--format", "xlsx", "--max-bytes", "1M", "in.csv", "o"},
         "--max-bytes cannot be used with --format xlsx"},
        {{"--format", "xlsx", "--by", "1", "in.csv", "o"},
         "--by cannot be combined with --format xlsx"},
        {{"--compress", "gzip", "--format", "xlsx", "in.csv", "o"},
         "--compress cannot be used with --format xlsx"},
        {{"--max-bytes", "0", "in.csv", "o"}, "invalid size '0' (e.g. 500000, 64K, 10M, 2G)"},
        {{"--max-bytes", "12Q", "in.csv", "o"}, "invalid size '12Q' (e.g. 500000, 64K, 10M, 2G)"},
        {{"--max-bytes", "-1K", "in.csv", "o"}, "invalid size '-1K' (e.g. 500000, 64K, 10M, 2G)"},
        {{"--max-bytes", "K", "in.csv", "o"}, "invalid size 'K' (e.g. 500000, 64K, 10M, 2G)"},
        {{"--max-bytes", "99999999999G", "in.csv", "o"},
         "invalid size '99999999999G' (e.g. 500000, 64K, 10M, 2G)"},
        {{"--name", "a/b", "in.csv", "o"}, badName("a/b")},
        {{"--name", "", "in.csv", "o"}, badName("")},
        {{"--name", "..", "in.csv", "o"}, badName("..")},
        {{"--name", ".hidden", "in.csv", "o"}, badName(".hidden")},
        {{"--name", "a..b", "in.csv", "o"}, badName("a..b")},
        {{"--name=sales\r\n2024", "in.csv", "o"}, badName("sales\\r\\n2024")},
        {{"--prefix-output", "--name", "x", "in.csv", "o"},
         "--prefix-output cannot be combined with --name"},
        {{"--name", "x", "--prefix-output", "in.csv", "o"},
         "--prefix-output cannot be combined with --name"},
    };
    for (const auto& [args, message] : cases) {
        Outcome r = RunCli(dir, args);
        EXPECT_EQ(r.status, 2) << message;
        // Standard error is compared whole, so a second message or a "Writing" line before the
        // error would fail the case too.
        EXPECT_EQ(r.err, "parcelwright-split: " + message +
                             "\nUsage: parcelwright-split [OPTIONS] INPUT OUTPUT_FOLDER\n"
                             "       parcelwright-split --count [-n N] [--by COL[,COL...]] INPUT\n"
                             "Try 'parcelwright-split --help' for more information.\n");
    }
    // The folder is shared by the cases, so one look at the end covers them together: none of them
    // may have got as far as creating "o".
    EXPECT_FALSE(std::filesystem::exists(dir / "o"));
    // Joined to a package name, the extension "/../../escaped.csv" would give a path like
    // o/in_1/../../escaped.csv, which climbs out of "o" to this place.
    EXPECT_FALSE(std::filesystem::exists(dir / "escaped.csv"));
}

TEST(CliTest, RunFailuresExitOneWithTheProgramsText) {
    TempDir dir;
    Outcome r = RunCli(dir, {"missing.csv", "o"});
    EXPECT_EQ(r.status, 1);
    // The argument was relative, but the message gives the full path of the file.
    EXPECT_EQ(r.err, "Cannot open file \"" + (dir / "missing.csv") +
                         "\". No such file or directory.\n");

    // The bad byte is in the second row and -n is 1, so the first package is already complete when
    // the run fails. It stays on disk, and no second package is announced.
    WriteBytes(dir / "bad.csv", "a\nb\xE9\n");
    r = RunCli(dir, {"-n", "1", "--input-encoding", "utf8", "bad.csv", "o"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Writing o/bad_1.csv...\nNo mapping for the Unicode character exists in the "
                     "target multi-byte code page at line 2.\nThe input is not UTF-8: give its "
                     "encoding, e.g. --input-encoding ansi.\n");
    EXPECT_EQ(ReadBytes(dir / "o/bad_1.csv"), "\xEF\xBB\xBF" "a\r\n");

}

// An output folder that cannot be made: one line, the program's name, the folder as given and
// what stands in the way.
TEST(CliTest, AnOutputFolderThatCannotBeMadeIsOneLine) {
    TempDir dir;
    WriteBytes(dir / "in.csv", "a\n");
    WriteBytes(dir / "file", "");
    // The link is made while its target does not exist and the target is never created, so it
    // dangles for the whole test.
    std::filesystem::create_symlink(dir / "gone", dir / "dangling");
    std::filesystem::create_directory(dir / "real");
    std::filesystem::create_symlink(dir / "real", dir / "link");
    // The reason alone is given when the folder itself is the obstacle. For "dangling/sub/x" the
    // link stands higher up in the path, so the message also names that part.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"file/sub", "Not a directory"},
        {"file", "Not a directory"},
        {"dangling", "Symbolic link to a missing target"},
        {"dangling/", "Symbolic link to a missing target"},
        {"dangling/sub/x", "Symbolic link to a missing target: dangling"},
        {"link/file/x", "Not a directory"},  // a link that leads somewhere is followed
        {"/proc/parcelwright", "No such file or directory"},
    };
    // Reached as "link/file", this regular file blocks the path only after the link has been
    // followed.
    WriteBytes(dir / "real/file", "");
    for (const auto& [folder, reason] : cases) {
        const Outcome r = RunCli(dir, {"-q", "in.csv", folder});
        EXPECT_EQ(r.status, 1) << folder;
        // The folder is repeated exactly as typed, including the trailing slash of "dangling/".
        EXPECT_EQ(r.err, "parcelwright-split: " + folder + ": " + reason + "\n");
    }
    // Creating the folder through the dangling link would have made its target appear here.
    EXPECT_FALSE(std::filesystem::exists(dir / "gone"));
    // A link to a folder is a folder.
    EXPECT_EQ(RunCli(dir, {"-q", "in.csv", "link/out"}).status, 0);
    // The package written by way of "link/out" must be found in the folder the link points to.
    EXPECT_EQ(ListNames(dir / "real/out"), std::vector<std::string>{"in_1.csv"});
}

// Started with standard output and error closed, the program must not hand their numbers to
// the packages: its messages would be written into them.
TEST(CliTest, ClosedStandardDescriptorsAreNotTakenByPackages) {
    TempDir dir;
    WriteBytes(dir / "in.csv", "a\nb\nc\n");
    // open() returns the lowest free number, so with 0, 1 and 2 closed the files opened next would
    // get exactly those. There is no -q here: the "Writing" lines are really sent to descriptor 2
    // and would show up in a package that held it.
    Outcome r = RunCliWith(dir, {"-n", "2", "in.csv", "o"}, {}, std::nullopt, [] {
        ::close(0);
        ::close(1);
        ::close(2);
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(ListNames(dir / "o"), (std::vector<std::string>{"in_1.csv", "in_2.csv"}));
    EXPECT_EQ(ReadBytes(dir / "o/in_1.csv"), "\xEF\xBB\xBF" "a\r\nb\r\n");
    EXPECT_EQ(ReadBytes(dir / "o/in_2.csv"), "\xEF\xBB\xBF" "c\r\n");
}

// What the program prints must reach standard output; a full device there is a failure.
TEST(CliTest, AFailedWriteToStandardOutputFails) {
    TempDir dir;
    WriteBytes(dir / "in.csv", "a\n");
    // Each write to /dev/full fails with "No space left on device". The function runs in the
    // child, where descriptor 1 can be replaced without touching the test's own output.
    auto toFull = [] {
        const int full = ::open("/dev/full", O_WRONLY);
        // 126 is none of the statuses expected in this test, so a failed setup cannot pass for the
        // program's own error. _exit skips exit handlers and buffers inherited from the test
        // process.
        if (full < 0) ::_exit(126);
        ::dup2(full, 1);
        ::close(full);
    };
    // The first element is spelled out because the type of the list is deduced from it; the bare
    // braces after it give nothing to deduce from.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--count", "in.csv"}, {"--help"}, {"--version"}}) {
        Outcome r = RunCliWith(dir, args, {"LC_ALL=C"}, std::nullopt, toFull);
        EXPECT_EQ(r.status, 1) << args[0];
        EXPECT_EQ(r.err, "Cannot write to standard output. No space left on device.\n") << args[0];
    }
}

// Under a file-size limit the write fails with the usual error instead of the process being
// killed by SIGXFSZ without a word, and the package is cut back to whole rows.
TEST(CliTest, AFileSizeLimitIsAWriteError) {
    TempDir dir;
    std::string rows;
    std::string written = "\xEF\xBB\xBF";
    // As written with CR LF and the mark, these rows take 428,893 bytes, well over the limit of
    // 300,000 set below. Making the rows fewer or shorter could bring the package under the limit,
    // and the write would no longer fail.
    for (int i = 0; i < 40000; ++i) {
        rows += "row " + std::to_string(i) + "\n";
        written += "row " + std::to_string(i) + "\r\n";
    }
    WriteBytes(dir / "big.csv", rows);
    // A row count above 40,000 keeps all the rows in a single package, the one that hits the
    // limit.
    Outcome r = RunCliWith(dir, {"-n", "1000000", "big.csv", "o"}, {}, std::nullopt, [] {
        // An ignored signal stays ignored across exec, so a test process that ignores SIGXFSZ
        // would pass that on. With the default action restored, the program survives only if it
        // deals with the signal itself.
        std::signal(SIGXFSZ, SIG_DFL);
        // The soft and the hard limit are equal, so an unprivileged program cannot raise its limit
        // again.
        const rlimit limit{300000, 300000};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
    });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Writing o/big_1.csv...\nCannot write file \"" + (dir / "o/big_1.csv") +
                         "\". File too large.\n");
    const std::string kept = ReadBytes(dir / "o/big_1.csv");
    // Guards the two checks that follow: a package cut back to almost nothing could still be a
    // prefix that ends in a line break.
    EXPECT_GT(kept.size(), 200000u);
    // Comparing with the full expected text shows that the cut only took bytes from the end and
    // that no row was changed or skipped.
    EXPECT_TRUE(written.starts_with(kept));
    EXPECT_TRUE(kept.ends_with("\r\n"));
}

TEST(CliTest, SecondRunWritesNewNames) {
    TempDir dir;
    WriteBytes(dir / "in.csv", "a\n");
    EXPECT_EQ(RunCli(dir, {"-q", "in.csv", "o"}).status, 0);
    EXPECT_EQ(RunCli(dir, {"-q", "in.csv", "o"}).status, 0);
    // The second run leaves the first package alone and puts " (2)" before the extension. In the
    // list that name comes first, since a space sorts before a dot.
    EXPECT_EQ(ListNames(dir / "o"), (std::vector<std::string>{"in_1 (2).csv", "in_1.csv"}));
}

TEST(CliTest, HelpAndVersion) {
    TempDir dir;
    Outcome help = RunCli(dir, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.starts_with("Usage: parcelwright-split [OPTIONS] INPUT OUTPUT_FOLDER\n"));
    // The options are looked up with their value names, so renaming "N" or "E" in the help text
    // fails here as well.
    for (const char* option : {"--rows N", "--header", "--repeat-header", "--input-encoding E",
                               "--output-encoding E", "--codepage N", "--prefix-output",
                               "--ext TEXT", "--quiet", "--help", "--version"}) {
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    }
    Outcome version = RunCli(dir, {"--version"});
    EXPECT_EQ(version.status, 0);
    // GNU form: name, product and version on the first line, then copyright and licence.
    EXPECT_TRUE(version.out.starts_with("parcelwright-split (Parcelwright) 2.0\nCopyright (c) "))
        << version.out;
}

}  // namespace

// --count prints what the window shows on taking the file, and writes nothing.
TEST(CliTest, CountPrintsTheWindowsStatusTextAndEstimate) {
    TempDir dir;
    std::string rows;
    // Four characters, the digits and two for the break: 1234 * 6 + 3826 digits = 11,230 bytes,
    // and 11,230 / 1024 gives the 10.97 KB expected below.
    for (int i = 0; i < 1234; ++i) rows += "row " + std::to_string(i) + "\r\n";
    WriteBytes(dir / "data.csv", rows);  // 11,230 bytes

    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    // Without -n the 25 files fit packages of 50 rows: 24 full ones hold 1,200 rows and the last
    // one 34. With -n 1234 the rows fill one package exactly and no empty second one is counted.
    // An empty input gets no line with a number of files.
    const std::vector<Case> cases = {
        {{"--count", "data.csv"}, "Input File: data.csv (10.97 KB) (1,234 rows)\n25 files\n"},
        {{"--count", "-n", "1234", "data.csv"}, "Input File: data.csv (10.97 KB) (1,234 rows)\n1 file\n"},
        {{"--count", "-n", "1000", "data.csv"}, "Input File: data.csv (10.97 KB) (1,234 rows)\n2 files\n"},
        {{"--count", "empty.csv"}, "Input File: empty.csv ( bytes) (0 rows)\n"},
    };
    WriteBytes(dir / "empty.csv", "");
    for (const Case& c : cases) {
        // The C locale has no thousands separator, so the comma in "1,234" has to come from the
        // program.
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

// The window's counting limit is not the command line's: any size is counted.
TEST(CliTest, CountsFilesAboveTheWindowsLimit) {
    TempDir dir;
    const std::string path = dir / "big.csv";
    WriteBytes(path, "");
    // 101 * 1024 * 1024 is 105,906,176, and one more byte is asked for. The hole reads as zero
    // bytes without a line break, which is why the whole file counts as one row.
    ASSERT_EQ(::truncate(path.c_str(), 105906177), 0);  // sparse: one byte over the limit
    Outcome r = RunCli(dir, {"--count", "big.csv"}, {"LC_ALL=C"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Input File: big.csv (101 MB) (1 rows)\n1 file\n");
}

namespace {

// Both ends are included and each number ends in a line feed: Numbered(1, 3) is "1\n2\n3\n". If
// from is greater than to, the text is empty.
std::string Numbered(int from, int to) {
    std::string text;
    for (int i = from; i <= to; ++i) text += std::to_string(i) + "\n";
    return text;
}

}  // namespace

// Standard input, "/dev/stdin" and a named FIFO are read in one pass: every byte, in order, once.
TEST(CliTest, StreamsAreReadOnce) {
    TempDir dir;
    const std::string many = "id,name\n" + Numbered(1, 100000);  // several read blocks
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string input;
        std::vector<std::string> packages;
        std::string firstPackage;
    };
    // Input from "-" has no file name to borrow, so its packages are called "Output", while
    // "/dev/stdin" gives "stdin". The UTF-16 text needs an explicit length for its zero bytes. The
    // case with many blocks has to stay last, because its packages are read again after the loop.
    const std::vector<Case> cases = {
        {"empty pipe", {"-q", "-", "o"}, "", {}, ""},
        {"one block", {"-q", "-", "o"}, "id,name\n1,Zo\xC3\xAB\n", {"Output_1.csv"},
         "\xEF\xBB\xBFid,name\r\n1,Zo\xC3\xAB\r\n"},
        {"/dev/stdin by name", {"-q", "/dev/stdin", "o"}, "id,name\n1,Zo\xC3\xAB\n",
         {"stdin_1.csv"}, "\xEF\xBB\xBFid,name\r\n1,Zo\xC3\xAB\r\n"},
        {"byte-order mark decides", {"-q", "--output-encoding", "utf8", "-", "o"},
         std::string("\xFF\xFE" "a\0\n\0", 6), {"Output_1.csv"}, "a\r\n"},
        {"many blocks, --name", {"-q", "-n", "60000", "--name", "sales", "-", "o"}, many,
         {"sales_1.csv", "sales_2.csv"}, ""},
    };
    for (const Case& c : cases) {
        // Cleared before a case and not after it: the names start afresh each time, yet the
        // packages of the last case survive the loop.
        std::filesystem::remove_all(dir / "o");
        Outcome r = RunCli(dir, c.args, {}, c.input);
        EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
        EXPECT_EQ(r.err, "") << c.name;
        // An empty stream may leave no output folder at all, which counts the same as an empty
        // one.
        const auto names = std::filesystem::exists(dir / "o") ? ListNames(dir / "o")
                                                              : std::vector<std::string>{};
        EXPECT_EQ(names, c.packages) << c.name;
        // An empty firstPackage means the content is not compared in the loop. For the long
        // stream, the joined packages are checked below instead.
        if (!c.firstPackage.empty() && !names.empty()) {
            EXPECT_EQ(ReadBytes(dir / ("o/" + names[0])), c.firstPackage) << c.name;
        }
    }
    // Nothing lost or repeated across the blocks of a long stream.
    std::string joined = ReadBytes(dir / "o/sales_1.csv") + ReadBytes(dir / "o/sales_2.csv");
    std::string expected = "\xEF\xBB\xBF" "id,name\r\n";
    for (int i = 1; i <= 100000; ++i) {
        expected += std::to_string(i) + "\r\n";
        if (i == 59999) expected += "\xEF\xBB\xBF";  // "id,name" is the first of 60000 rows
    }
    EXPECT_TRUE(joined == expected);  // no diff of half a megabyte

    // A named FIFO: the writer comes after the program has started to wait for it.
    const std::string fifo = dir / "feed";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO for writing blocks until a reader opens it, and RunCli blocks until the
    // program ends. The two therefore have to run side by side, or each would wait for the other.
    std::thread writer([&] {
        int fd = ::open(fifo.c_str(), O_WRONLY);
        if (fd < 0) return;
        const std::string text = "a\nb\n";
        EXPECT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        ::close(fd);
    });
    Outcome r = RunCli(dir, {"-q", "feed", "f"});
    // Joined before any check on the result: destroying a thread that is still joinable calls
    // std::terminate, so an ASSERT_ that returned before this point would bring down the whole
    // test program.
    writer.join();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadBytes(dir / "f/feed_1.csv"), "\xEF\xBB\xBF" "a\r\nb\r\n");
}

// Whether the process's main thread waits in poll(), as a read of a stalled stream does. Where
// the system call cannot be read, whether it sleeps.
bool WaitsInPoll(pid_t pid) {
    const std::string proc = "/proc/" + std::to_string(pid);
    const auto readOrEmpty = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    // For a blocked process the file starts with the number of the system call it is in. A process
    // that is on the CPU shows the word "running" instead, which takes the branch below and is
    // told apart there by its state.
    const std::string call = readOrEmpty(proc + "/syscall");
    if (call.empty() || !std::isdigit(static_cast<unsigned char>(call[0]))) {
        const std::string stat = readOrEmpty(proc + "/stat");
        // The process name stands in parentheses and may itself contain spaces or a ")", so the
        // last one is searched for. The state letter follows after one space: in "12 (a) b) S 1"
        // the search ends behind "b", and two characters on is the S of an interruptible sleep.
        const std::size_t end = stat.rfind(')');
        return end != std::string::npos && end + 2 < stat.size() && stat[end + 2] == 'S';
    }
    // atol stops at the space after the number, so the call's arguments are ignored: a line
    // starting "7 0x7ff" gives 7, which is poll on x86-64.
    const long number = std::atol(call.c_str());
#ifdef SYS_poll
    // Some architectures, arm64 among them, have no poll system call, and there the C library
    // carries out poll() by ppoll. Hence the #ifdef, and the test of the second number in either
    // case.
    if (number == SYS_poll) return true;
#endif
    return number == SYS_ppoll;
}

// Ctrl-C while a stream keeps the program waiting (a stalled pipe, in the middle of a row or
// between rows; a FIFO whose writer has not come) ends the run at once, as on a file: the row
// begun is taken back, "Cancelled", 130. The writer keeps its end open throughout.
TEST(CliTest, AnInterruptEndsAStalledStream) {
    struct Case {
        const char* name;
        const char* written;  // before the stall; nullptr: a FIFO nobody opens
        std::vector<std::string> packages;
        const char* cancelled;
    };
    // With -n 1 the rows "a,b" and "1,2" each fill a package. The unfinished "3,unfini" must not
    // leave a third, so both stalled pipes end with the same two.
    const std::vector<Case> cases = {
        {"stalled inside a row", "a,b\n1,2\n3,unfini", {"Output_1.csv", "Output_2.csv"},
         "Cancelled: 2 packages written to o\n"},
        {"stalled between rows", "a,b\n1,2\n", {"Output_1.csv", "Output_2.csv"},
         "Cancelled: 2 packages written to o\n"},
        {"FIFO without a writer", nullptr, {}, "Cancelled: 0 packages written to o\n"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        int feed[2] = {-1, -1};
        ASSERT_EQ(::pipe(feed), 0);
        const std::string fifo = dir / "feed";
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(feed[0], 0);
            ::close(feed[0]);
            ::close(feed[1]);
            // Standard error goes to a file, so the parent can watch the process without having to
            // empty a pipe. The file lies outside "o" and does not appear in the list of packages.
            const int err = ::open((dir / ".stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(err, 2);
            if (::chdir(dir.path().c_str()) != 0) ::_exit(127);
            const char* input = c.written ? "-" : "feed";
            ::execl(PW_CLI_PATH, PW_CLI_PATH, "-n", "1", input, "o", nullptr);
            ::_exit(127);
        }
        ::close(feed[0]);
        if (c.written) {
            // The text is far smaller than a pipe's buffer, so this write does not block even if
            // the child has not started reading.
            ASSERT_GT(::write(feed[1], c.written, std::strlen(c.written)), 0) << c.name;
        }
        // Interrupted only once it waits for more (the signals are taken over before that).
        int status = 0;
        bool waiting = false;
        // Up to 2000 rounds of 10 ms, about 20 seconds, for the program to reach its wait.
        for (int i = 0; i < 2000 && !waiting; ++i) {
            // Waiting in poll() alone would not show how far the run has come. The last expected
            // package must exist too, which proves that the rows before the stall were taken in.
            // The FIFO case has no package to look for and relies on the first two conditions.
            waiting = WaitsInPoll(pid) && std::filesystem::exists(dir / ".stderr") &&
                      (c.packages.empty() ||
                       std::filesystem::exists(dir / ("o/" + c.packages.back())));
            if (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(waiting) << c.name;
        ::kill(pid, SIGINT);
        // Not a time limit on the run: only a guard against waiting for ever on a fault.
        pid_t ended = 0;
        // With WNOHANG, waitpid returns 0 while the child is running and its pid once it has
        // ended. The write end of the pipe stays open until this loop is over: closing it earlier
        // would give the program an end of input, and it could finish without the interrupt having
        // had any effect.
        for (int i = 0; i < 3000 && ended == 0; ++i) {
            ended = ::waitpid(pid, &status, WNOHANG);
            if (ended == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::close(feed[1]);
        // A child that is still running is killed and reaped here, so that it does not outlive the
        // test, and the remaining cases still get their turn.
        if (ended == 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            ADD_FAILURE() << c.name << ": still waiting for its input after the interrupt";
            continue;
        }
        // The program has to catch SIGINT and exit by itself; a process killed by the signal's
        // default action fails here. 130 is the shell's convention of 128 plus the signal number,
        // 2.
        ASSERT_TRUE(WIFEXITED(status)) << c.name << ": ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 130) << c.name;
        const std::string err = ReadBytes(dir / ".stderr");
        // Only the end is compared, since the "Writing" lines come before it.
        EXPECT_TRUE(err.ends_with(c.cancelled)) << c.name << ": " << err;
        const auto names = std::filesystem::exists(dir / "o") ? ListNames(dir / "o")
                                                              : std::vector<std::string>{};
        EXPECT_EQ(names, c.packages) << c.name;
        if (names.size() == 2) {
            // The last package holds its own row and nothing of the row that was begun after it.
            EXPECT_EQ(ReadBytes(dir / "o/Output_2.csv"), "\xEF\xBB\xBF" "1,2\r\n") << c.name;
        }
    }
}

// On a stream, bytes that are not UTF-8 end the run at their line, with the way out; the
// packages before that line are whole.
TEST(CliTest, InvalidUtf8OnAStreamNamesItsLine) {
    TempDir dir;
    struct Case {
        const char* name;
        std::string input;
        int line;
        std::vector<std::string> packages;
    };
    const std::string big = Numbered(1, 99999);  // 588,894 bytes: three read blocks
    const std::vector<Case> cases = {
        {"first block", "a\n\xE9\n", 2, {"Output_1.csv"}},
        {"middle block", Numbered(1, 50000) + "x\xFF\n" + big, 50001,
         {"Output_1.csv", "Output_2.csv", "Output_3.csv", "Output_4.csv", "Output_5.csv"}},
        {"last block", big + "\xC3", 100000,
         {"Output_1.csv", "Output_2.csv", "Output_3.csv", "Output_4.csv", "Output_5.csv",
          "Output_6.csv", "Output_7.csv", "Output_8.csv", "Output_9.csv", "Output_10.csv"}},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(dir / "o");
        Outcome r = RunCli(dir, {"-q", "-n", "10000", "-", "o"}, {}, c.input);
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_EQ(r.err, "No mapping for the Unicode character exists in the target multi-byte "
                         "code page at line " + std::to_string(c.line) +
                             ".\nThe input is not UTF-8: give its encoding, e.g. "
                             "--input-encoding ansi.\n") << c.name;
        std::vector<std::string> names =
            std::filesystem::exists(dir / "o") ? ListNames(dir / "o") : std::vector<std::string>{};
        // Both lists are sorted the same way because the expected one is written in number order,
        // while by characters "Output_10.csv" comes before "Output_2.csv".
        std::sort(names.begin(), names.end());
        std::vector<std::string> expected = c.packages;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(names, expected) << c.name;
    }
    // The package that was open holds the rows before the bad line, each whole.
    EXPECT_EQ(ReadBytes(dir / "o/Output_10.csv").size(), 3 + 9999 * 7);
}

TEST(CliTest, CountsStandardInputAndRecords) {
    TempDir dir;
    // The quoted field "two\nlines" spans a line break. The text therefore has 5 lines but 4
    // records, and at two rows per package the records make 2 files.
    const std::string csv = "id,note\n1,\"two\nlines\"\n2,\"a \"\"quoted\"\" word\"\r\n3,x\n";
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    const std::vector<Case> cases = {
        {{"--count", "-"}, "Input File: - (49 bytes) (5 rows)\n1 file\n"},
        {{"--count", "--records", "-n", "2", "-"}, "Input File: - (49 bytes) (4 rows)\n2 files\n"},
    };
    for (const Case& c : cases) {
        Outcome r = RunCli(dir, c.args, {"LC_ALL=C"}, csv);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
    }
}

TEST(CliTest, RecordsKeepQuotedBreaksAndWarnOfAnUnclosedQuote) {
    TempDir dir;
    WriteBytes(dir / "in.csv", "h,\"a\nb\"\n1,\"x\r\ny\"\n2,\"open\nrest\n");
    Outcome r = RunCli(dir, {"-q", "--records", "--repeat-header", "-n", "1",
                             "--output-encoding", "utf8", "in.csv", "o"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "Warning: The input ends inside a quoted field that opens at line 5: the "
                     "rest of the input was written as one row.\n");
    // The header is itself a record of two lines and is repeated as a whole. Breaks inside quotes
    // stay as they were, LF or CR LF; only the break that ends a record is written as CR LF.
    EXPECT_EQ(ReadBytes(dir / "o/in_1.csv"), "h,\"a\nb\"\r\n1,\"x\r\ny\"\r\n");
    // The final line feed still belongs to the open field, so it is kept and the row's own CR LF
    // comes after it.
    EXPECT_EQ(ReadBytes(dir / "o/in_2.csv"), "h,\"a\nb\"\r\n2,\"open\nrest\n\r\n");
}

// A quote inside a field is an ordinary character: each row below is a row of its own, for the
// split by value, the count and the records alike.
TEST(CliTest, AStrayQuoteJoinsNoRows) {
    TempDir dir;
    WriteBytes(dir / "in.csv", "name,city,height\nBob,Paris,5ft10\"\nAnn,Rome,6ft\n"
                               "Cid,Oslo,5ft\"\nDan,Bonn,6ft\n");
    // If the quote after 5ft10 opened a field, everything up to the quote in Cid's row would be
    // one row. Ann and Cid would then have no package of their own, and the count below would be 3
    // rows instead of 5.
    Outcome r = RunCli(dir, {"-q", "--by", "city", "--header", "--output-encoding", "utf8",
                             "in.csv", "by"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::vector<std::string> names = ListNames(dir / "by");
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"in_Bonn.csv", "in_Oslo.csv", "in_Paris.csv",
                                               "in_Rome.csv"}));
    EXPECT_EQ(ReadBytes(dir / "by/in_Oslo.csv"), "Cid,Oslo,5ft\"\r\n");
    r = RunCli(dir, {"--count", "--records", "in.csv"}, {"LC_ALL=C"});
    EXPECT_EQ(r.out, "Input File: in.csv (74 bytes) (5 rows)\n1 file\n");
}

// What automatic detection and the encodings change is said on standard error with its line.
TEST(CliTest, ChangedCharactersAreSaid) {
    TempDir dir;
    WriteBytes(dir / "ansi.csv", "a,b\nc\xE9,d\n");
    // In a named file, under automatic detection, such a byte only brings a warning and the run
    // succeeds. With --input-encoding utf8, or on a stream, it ends the run with status 1. The
    // code page is given so that the text does not depend on the locale, and -q does not silence
    // warnings.
    Outcome r = RunCli(dir, {"-q", "--codepage", "1252", "ansi.csv", "o1"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "Warning: The input is not UTF-8 at line 2: it was read as ANSI (code page "
                     "1252).\n");
    // Seven bytes: the mark, "a" and a line feed of two bytes each, and a lone "b" that lacks its
    // second half. The length has to be explicit because of the zero bytes.
    WriteBytes(dir / "odd.csv", std::string("\xFF\xFE" "a\0\n\0b", 7));
    r = RunCli(dir, {"-q", "odd.csv", "o2"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "Warning: The input ends with an odd byte that UTF-16 cannot read: it became "
                     "U+FFFD (at line 2).\n");
}

TEST(CliTest, MaxBytesClosesPackagesBySize) {
    TempDir dir;
    WriteBytes(dir / "in.csv", "h\n1234\n5678\n9\n" + std::string(20, 'x') + "\nend\n");
    // Each package: mark (3) + "h\r\n" (3), so 1234 and 5678 (6 bytes each) fit in 18.
    Outcome r = RunCli(dir, {"-q", "--repeat-header", "--max-bytes", "18", "in.csv", "o"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "Warning: A row is larger than the package size limit of 18 bytes: it was "
                     "written alone to \"o/in_3.csv\".\n");
    // 6 + 6 + 6 is exactly 18, so a package may reach the limit but not pass it. The row "9" would
    // make it 21 and starts the next package.
    EXPECT_EQ(ReadBytes(dir / "o/in_1.csv"), "\xEF\xBB\xBFh\r\n1234\r\n5678\r\n");
    EXPECT_EQ(ReadBytes(dir / "o/in_2.csv"), "\xEF\xBB\xBFh\r\n9\r\n");
    // With mark and header this row comes to 6 + 22 = 28 bytes. It is written whole rather than
    // split or dropped, and "end" goes into a package of its own after it.
    EXPECT_EQ(ReadBytes(dir / "o/in_3.csv"), "\xEF\xBB\xBFh\r\n" + std::string(20, 'x') + "\r\n");
    EXPECT_EQ(ReadBytes(dir / "o/in_4.csv"), "\xEF\xBB\xBFh\r\nend\r\n");

    // With -n, whichever limit comes first; K means 1024.
    r = RunCli(dir, {"-q", "-n", "1", "--max-bytes", "1K", "in.csv", "k"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Without --repeat-header the "h" is a row like the others, so six rows give six packages.
    // None of them comes near 1,024 bytes, which leaves -n 1 to decide.
    EXPECT_EQ(ListNames(dir / "k").size(), 6u);
}

