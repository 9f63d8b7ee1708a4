// parcelwright-split --filter: packages handed to a shell command instead of being created.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/run_cli.h"
#include "support/temp_dir.h"

namespace {

using pw::test::ListNames;
using pw::test::Outcome;
using pw::test::ReadBytes;
using pw::test::RunCli;
using pw::test::TempDir;
using pw::test::WriteBytes;

// Rows of every kind: a header, quoted fields with line breaks, longer and shorter rows, LF and
// CR LF ends, no end on the last.
std::string Input() {
    // Forty numbered rows between the header and the unended last one make 42 records. Rows 7, 14,
    // 21, 28 and 35 carry a quoted line break, so the same text is 47 lines: the package counts in
    // the tests below depend on whether --records is given.
    std::string text = "id,name,note\n";
    for (int i = 1; i <= 40; ++i) {
        text += std::to_string(i) + ",\"name " + std::to_string(i) + "\"," +
                (i % 7 == 0 ? "\"two\nlines\""
                            : std::string(static_cast<std::size_t>(i * 3), 'x')) +
                (i % 2 == 0 ? "\r\n" : "\n");
    }
    return text + "41,last,row";
}

// A package far larger than a pipe holds.
std::string LargeInput() {
    // Some 4.27 MB in all, against the 64 KiB a Linux pipe holds by default: the writer has to
    // wait for its command to read, or notice that it has stopped.
    std::string text;
    const std::string filler(100, 'y');
    for (int i = 0; i < 40000; ++i) text += std::to_string(i) + "," + filler + "\n";
    return text;
}

// Works on its own copy of args, so the caller's list stays as it was. Order counts: the output
// folder is positional and has to be added last.
std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// Every way of cutting hands the command exactly the bytes the file would hold, compressed ones
// included.
TEST(CliFilterTest, TheCommandGetsThePackagesBytes) {
    // Each case ends with its input, a file or "-", so that With() can put the output folder after
    // it. The trace below reads the first two entries, so a case needs at least two.
    const std::vector<std::vector<std::string>> cases = {
        {"-n", "7", "in.csv"},
        {"--max-bytes", "300", "in.csv"},
        {"--records", "-n", "3", "in.csv"},
        {"--repeat-header", "-n", "5", "--output-encoding", "utf16lebom", "in.csv"},
        {"--records", "--max-bytes", "100", "--name", "data", "-"},
        {"--compress", "gzip", "-n", "7", "in.csv"},
        {"--compress", "zstd", "--max-bytes", "300", "in.csv"},
    };
    for (const auto& options : cases) {
        SCOPED_TRACE(options[0] + " " + options[1]);
        TempDir dir;
        WriteBytes(dir / "in.csv", Input());
        // Under --filter the run does not create the folder, and the shell's redirection to
        // "$FILE" would fail without it.
        std::filesystem::create_directory(dir / "filtered");
        const Outcome plain = RunCli(dir, With(options, {"plain"}), {}, Input());
        const Outcome filtered = RunCli(
            dir,
            With({"--filter", "cat > \"$FILE\"; echo \"$PW_PACKAGE\" >> numbers"},
                 With(options, {"filtered"})),
            {}, Input());
        ASSERT_EQ(plain.status, 0) << plain.err;
        EXPECT_EQ(filtered.status, 0) << filtered.err;
        const std::vector<std::string> names = ListNames(dir / "plain");
        ASSERT_GT(names.size(), 2u);
        EXPECT_EQ(ListNames(dir / "filtered"), names);
        std::string numbers;
        // The commands append to one file, so the expected 1, 2, 3 and so on also shows that they
        // ran in package order without --filter-jobs. The number comes from the counter, not from
        // names[i], so the order of the listing does not matter.
        for (std::size_t i = 0; i < names.size(); ++i) {
            EXPECT_EQ(ReadBytes(dir / ("filtered/" + names[i])),
                      ReadBytes(dir / ("plain/" + names[i])))
                << names[i];
            numbers += std::to_string(i + 1) + "\n";
        }
        EXPECT_EQ(ReadBytes(dir / "numbers"), numbers);
        // The same messages, the folder's name aside; warnings included.
        std::string expected = plain.err;
        // The search restarts from the beginning each time and still ends, because "filtered/"
        // does not contain "plain/", whose length is the 6.
        for (std::size_t at; (at = expected.find("plain/")) != std::string::npos;) {
            expected.replace(at, 6, "filtered/");
        }
        EXPECT_EQ(filtered.err, expected);
    }
}

TEST(CliFilterTest, AFailedCommandFailsTheRun) {
    struct Case {
        const char* command;
        bool large;         // a package larger than the pipe holds
        const char* error;  // after "The filter command for "out/in_N.csv" failed: "
    };
    // The small input is 47 lines, five packages at -n 10, so package 2 fails with others still to
    // come. The large cases fail on their only package: leaving input unread is an error even with
    // exit status 0, but a non-zero status, as in the last case, is what gets reported.
    const Case cases[] = {
        {"cat > /dev/null; [ $PW_PACKAGE != 2 ] || exit 3", false,
         "_2.csv\" failed: exit status 3."},
        {"cat > /dev/null; [ $PW_PACKAGE != 2 ] || kill -TERM $$", false,
         "_2.csv\" failed: killed by signal 15 (SIGTERM)"},
        {"exit 0", true,
         "_1.csv\" failed: it stopped reading its input before the end of the package."},
        {"head -c 200000 > /dev/null", true,
         "_1.csv\" failed: it stopped reading its input before the end of the package."},
        {"head -c 1000 > /dev/null; exit 4", true, "_1.csv\" failed: exit status 4."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        TempDir dir;
        WriteBytes(dir / "in.csv", c.large ? LargeInput() : Input());
        const Outcome r = RunCli(
            dir, {"-n", c.large ? "100000" : "10", "--filter", c.command, "in.csv", "out"});
        EXPECT_EQ(r.status, 1);
        const std::string prefix = "The filter command for \"out/in";
        const std::size_t at = r.err.find(prefix);
        ASSERT_NE(at, std::string::npos) << r.err;
        // Compared up to the end of the output, so nothing may follow the error. Text before the
        // prefix, such as progress lines, is allowed.
        EXPECT_EQ(r.err.substr(at + prefix.size()), std::string(c.error) + "\n");
        EXPECT_EQ(r.err.find("Completed"), std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(dir / "out")) << "the output folder was created";
    }
}

// A command that fails part-way keeps what it made: the run never removes a command's FILE.
TEST(CliFilterTest, WhatAFailedCommandMadeStays) {
    TempDir dir;
    WriteBytes(dir / "in.csv", LargeInput());
    std::filesystem::create_directory(dir / "out");
    const Outcome r = RunCli(
        dir, {"-n", "100000", "--filter", "head -c 1000 > \"$FILE\"", "in.csv", "out"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("stopped reading its input"), std::string::npos) << r.err;
    // Exactly what head let through before it closed its input, neither removed nor cut back.
    EXPECT_EQ(ReadBytes(dir / "out/in_1.csv").size(), 1000u);
}

TEST(CliFilterTest, NamesReachTheCommandOnlyThroughItsEnvironment) {
    TempDir dir;
    WriteBytes(dir / "in.csv", Input());
    std::filesystem::create_directory(dir / "out");
    // Pasted into the command line, this name would close a quote, run touch three ways and expand
    // $HOME. Passed in a variable, it comes out of printf unchanged.
    const std::string name = "a'b\"c; touch pwned1; $(touch pwned2) `touch pwned3` $HOME";
    const Outcome r = RunCli(
        dir, {"-n", "20", "--name", name, "--filter",
              "printf '%s\\n' \"$FILE\" >> names; cat > /dev/null", "in.csv", "out"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::string expected;
    for (int n = 1; n <= 3; ++n) expected += "out/" + name + "_" + std::to_string(n) + ".csv\n";
    EXPECT_EQ(ReadBytes(dir / "names"), expected);
    // The command discards its input, and the run itself puts nothing in the folder.
    EXPECT_EQ(ListNames(dir / "out"), std::vector<std::string>{});
    for (const char* file : {"pwned1", "pwned2", "pwned3"}) {
        EXPECT_FALSE(std::filesystem::exists(dir / file)) << file;
    }
}

TEST(CliFilterTest, JobsRunTogetherAndEachPackageReachesItsOwnCommand) {
    TempDir dir;
    WriteBytes(dir / "in.csv", LargeInput());
    std::filesystem::create_directory(dir / "out");
    // The sleep holds each command before it reads, so that several are open at once and a mix-up
    // of their inputs would show in the contents.
    const Outcome r = RunCli(dir, {"-n", "3000", "--filter-jobs", "4", "--filter",
                                   "sleep 0.1; gzip -1 > \"$FILE.gz\"", "in.csv", "out"});
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(RunCli(dir, {"-n", "3000", "in.csv", "plain"}).status, 0);
    const std::vector<std::string> names = ListNames(dir / "plain");
    // 40,000 rows at 3,000 each: 13 full packages and one of 1,000.
    ASSERT_EQ(names.size(), 14u);
    for (const std::string& name : names) {
        // The shell returns the status of cmp, the last command of the pipe, so 0 means the
        // unpacked bytes equal those of the plain run.
        ASSERT_EQ(std::system(("gzip -dc '" + dir / ("out/" + name) + ".gz' | cmp -s - '" +
                               dir / ("plain/" + name) + "'")
                                  .c_str()),
                  0)
            << name;
    }
}

// Ctrl-C (once) while commands run: their groups end (the TERM-proof one two seconds later), the
// run is cancelled with 130, whatever the input.
TEST(CliFilterTest, AnInterruptEndsTheRunningCommands) {
    struct Case {
        const char* what;
        const char* command;
        bool stream;
    };
    // The pid reaches its file by a rename, so a command ended between the redirection and
    // the echo leaves no empty file behind for the check below to misread.
    const std::string record = "sleep 60 & echo $! > \"tmp.$PW_PACKAGE\"; mv \"tmp.$PW_PACKAGE\" "
                               "\"sleep.$PW_PACKAGE\"; { [ $PW_PACKAGE != 1 ] || kill -INT $PPID; }; wait";
    // The trap has to come first: an ignored signal stays ignored in the processes started
    // afterwards, so the background sleep resists TERM as well.
    const std::string ignoringTerm = "trap '' TERM; " + record;
    const Case cases[] = {
        {"file", record.c_str(), false},
        {"stream", record.c_str(), true},
        {"TERM ignored", ignoringTerm.c_str(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        WriteBytes(dir / "in.csv", Input());
        const auto started = std::chrono::steady_clock::now();
        // Only the command of package 1 signals its parent, the program, and does so after its
        // rename, so at least one pid file is there to check. The sleeps last 60 seconds; ending
        // within 30 shows that nobody waited for them.
        const Outcome r = RunCli(dir,
                                 {"-n", "10", "--filter-jobs", "2", "--filter", c.command,
                                  c.stream ? "-" : "in.csv", "out"},
                                 {}, c.stream ? std::optional(Input()) : std::nullopt);
        EXPECT_EQ(r.status, 130) << r.err;
        EXPECT_NE(r.err.find("Cancelled"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("failed"), std::string::npos) << r.err;
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
        // Whatever the commands started is gone too.
        int commandsSeen = 0;
        for (const std::string& name : ListNames(dir.path())) {
            // A "tmp." file is skipped: its command was ended before the rename.
            if (name.rfind("sleep.", 0) != 0) continue;
            ++commandsSeen;
            const std::string pid = ReadBytes(dir / name);
            const std::string stat = "/proc/" + std::to_string(std::stoi(pid)) + "/stat";
            bool gone = false;
            // Up to three seconds for the process to go. A zombie counts as gone: it has ended and
            // only waits for its parent to collect it, which shows as state Z after the name in
            // parentheses.
            for (int tries = 0; tries < 300 && !gone; ++tries) {
                gone = !std::filesystem::exists(stat) ||
                       ReadBytes(stat).find(") Z") != std::string::npos;
                if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            EXPECT_TRUE(gone) << name;
        }
        // Without this, a run that started no command would pass the loop above.
        EXPECT_GE(commandsSeen, 1);
    }
}

}  // namespace
