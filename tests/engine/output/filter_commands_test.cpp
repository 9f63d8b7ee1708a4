#include "engine/output/filter_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/output/command_output.h"
#include "engine/job/split_error.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace pw::engine {
namespace {

std::string ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const SplitError& error) {
        return error.what();
    } catch (const StopRequested&) {
        return "stopped";
    }
    return {};
}

// Packages 1..count of text "package <n>\n", each written and closed in turn, then the end.
void RunPackages(FilterCommands& commands, const test::TempDir& dir, int count) {
    for (int n = 1; n <= count; ++n) {
        auto package = commands.Open(dir / ("p_" + std::to_string(n) + ".csv"), n);
        const std::string text = "package " + std::to_string(n) + "\n";
        commands.Write(*package, text.data(), text.size());
        commands.Close(*package);
    }
    commands.Finish();
}

TEST(FilterCommandsTest, StartsInOrderAndNeverRunsMoreThanAsked) {
    for (int jobs : {1, 3}) {
        test::TempDir dir;
        const std::string log = dir / "log";
        FilterSettings settings{"echo start $PW_PACKAGE >> '" + log + "'; cat > \"$FILE\"; sleep 0.05;"
                                " echo end $PW_PACKAGE >> '" + log + "'",
                                jobs};
        FilterCommands commands(settings, {});
        RunPackages(commands, dir, 8);
        // The log is written by the commands themselves: it shows the start order where one
        // runs at a time, and never more running at once than allowed.
        std::istringstream lines(test::ReadBytes(log));
        int running = 0, most = 0, starts = 0;
        std::string what;
        int number = 0;
        while (lines >> what >> number) {
            if (what == "start") {
                ++starts;
                if (jobs == 1) {
                    EXPECT_EQ(number, starts);
                }
                most = std::max(most, ++running);
            } else {
                --running;
            }
        }
        EXPECT_EQ(starts, 8);
        EXPECT_LE(most, jobs);
        EXPECT_GE(most, std::min(jobs, 2)) << "the commands never ran together";
        for (int n = 1; n <= 8; ++n) {
            EXPECT_EQ(test::ReadBytes(dir / ("p_" + std::to_string(n) + ".csv")),
                      "package " + std::to_string(n) + "\n");
        }
    }
}

// With more than one job the next package's command starts while the one before still works
// through its package, even one larger than its pipe and its share of the backlogs' memory (which
// shrinks as jobs grow): the first command here reads nothing until the second has started
// (giving up after 20 s).
TEST(FilterCommandsTest, JobsWorkSideBySideOnPackagesLargerThanThePipe) {
    for (const int jobs : {2, 8}) {
        SCOPED_TRACE(jobs);
        test::TempDir dir;
        const std::string mark = dir / "second-started";
        const std::string gaveUp = dir / "first-gave-up";
        FilterSettings settings{"if [ $PW_PACKAGE = 2 ]; then touch '" + mark + "'; else n=0; "
                                "while [ ! -e '" + mark + "' ] && [ $n -lt 2000 ]; do sleep 0.01; "
                                "n=$((n+1)); done; [ -e '" + mark + "' ] || touch '" + gaveUp +
                                    "'; fi; cat > \"$FILE\"",
                                jobs};
        FilterCommands commands(settings, {});
        std::string big(std::size_t{3} << 20, 'x');
        for (std::size_t i = 0; i < big.size(); i += 4099) big[i] = static_cast<char>('0' + i % 10);
        auto first = commands.Open(dir / "p_1.csv", 1);
        for (std::size_t at = 0; at < big.size(); at += 64 << 10) {
            commands.Write(*first, big.data() + at, std::min<std::size_t>(64 << 10, big.size() - at));
        }
        commands.Close(*first);
        auto second = commands.Open(dir / "p_2.csv", 2);
        commands.Write(*second, "b\n", 2);
        commands.Close(*second);
        commands.Finish();
        EXPECT_TRUE(test::ReadBytes(dir / "p_1.csv") == big) << "the first package came out changed";
        EXPECT_EQ(test::ReadBytes(dir / "p_2.csv"), "b\n");
        EXPECT_FALSE(std::filesystem::exists(gaveUp))
            << "the second command started only after the first had most of its package";
    }
}

TEST(FilterCommandsTest, AFailureEndsTheRunOnceTheRunningCommandsHaveEnded) {
    test::TempDir dir;
    // Package 2 fails at once while package 1's command is still at work: the error names
    // package 2, and comes only after package 1's command has finished.
    const std::string done = dir / "done1";
    FilterSettings settings{"if [ $PW_PACKAGE = 2 ]; then exit 3; fi; cat > /dev/null; sleep 0.3;"
                            " touch '" + done + "'",
                            2};
    FilterCommands commands(settings, {});
    const std::string error = ErrorOf([&] { RunPackages(commands, dir, 5); });
    EXPECT_EQ(error, "The filter command for \"" + (dir / "p_2.csv") + "\" failed: exit status 3");
    EXPECT_TRUE(std::filesystem::exists(done));
}

TEST(FilterCommandsTest, AMissingShellFailsBeforeAnything) {
    FilterCommands commands({"cat", 1, "/nonexistent/sh"}, {});
    EXPECT_EQ(ErrorOf([&] { commands.CheckShell("out/x_1.csv"); }),
              "The filter command for \"out/x_1.csv\" failed: cannot start /nonexistent/sh: No "
              "such file or directory");
    EXPECT_EQ(ErrorOf([&] { commands.Open("out/x_1.csv", 1); }),
              "The filter command for \"out/x_1.csv\" failed: cannot start /nonexistent/sh: No "
              "such file or directory");
}

TEST(FilterCommandsTest, AStopEndsEveryCommandsGroup) {
    test::TempDir dir;
    // One command at work on its input, one that ignores SIGTERM: both end, the second after the
    // grace, and the run ends as stopped, not as failed.
    std::stop_source stop;
    FilterCommands commands({"trap '' TERM; if [ $PW_PACKAGE = 1 ]; then cat > /dev/null; fi;"
                             " sleep 60",
                             2},
                            stop.get_token());
    auto first = commands.Open(dir / "p_1.csv", 1);
    commands.Write(*first, "a\n", 2);
    commands.Close(*first);
    auto second = commands.Open(dir / "p_2.csv", 2);
    const auto started = std::chrono::steady_clock::now();
    std::thread requester([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        stop.request_stop();
    });
    const std::string big(std::size_t{4} << 20, 'x');
    EXPECT_EQ(ErrorOf([&] {
                  commands.Write(*second, big.data(), big.size());
                  commands.Finish();
              }),
              "stopped");
    requester.join();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
}

std::string RowOf(PackageOutput& output) {
    std::string row;
    output.ReadRow([&](const char* data, std::size_t size) { row.append(data, size); });
    return row;
}

// A command that makes its file only once it has read its whole input.
constexpr char kWholeOnly[] = "cat > \"$FILE.part\" && mv \"$FILE.part\" \"$FILE\"";

TEST(FilterCommandsTest, AnOutputHoldsBackTheRowBeingWritten) {
    test::TempDir dir;
    FilterCommands commands({kWholeOnly, 1}, {});
    {
        CommandOutput output(commands, dir / "held.csv", 1);
        output.Write("a\r\nbb\r\ncc", 9, 7);  // the row "cc" is still open
        output.Write("c", 1, 7);
        EXPECT_EQ(RowOf(output), "ccc");
        output.DiscardRow();
        output.Write("d\r\n", 3, 7);
        output.Close();
    }
    // One never closed (a run that failed) is not handed over as if it were whole, nor one
    // discarded.
    {
        CommandOutput output(commands, dir / "cut.csv", 2);
        output.Write("half a row\r\n", 12, 12);
        output.Write("half a pack", 11, 12);
    }
    {
        CommandOutput output(commands, dir / "gone.csv", 3);
        output.Write("x\r\n", 3, 3);
        EXPECT_TRUE(output.Discard());
    }
    EXPECT_EQ(ErrorOf([&] { commands.Finish(); }), "");
    EXPECT_EQ(test::ReadBytes(dir / "held.csv"), "a\r\nbb\r\nd\r\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "cut.csv"));
    EXPECT_FALSE(std::filesystem::exists(dir / "gone.csv"));
}

// Another error ends the run while a package is being written (the input changed, a read
// failed): its command is ended, never told by the end of its input that the package is whole.
TEST(FilterCommandsTest, APackageCutByAnotherErrorIsNeverHandedOverAsWhole) {
    test::TempDir dir;
    FilterCommands commands({kWholeOnly, 2}, {});
    auto first = commands.Open(dir / "p_1.csv", 1);
    commands.Write(*first, "a\r\n", 3);
    commands.Close(*first);
    auto second = commands.Open(dir / "p_2.csv", 2);
    commands.Write(*second, "b\r\n", 3);
    commands.WaitQuietly();
    EXPECT_EQ(test::ReadBytes(dir / "p_1.csv"), "a\r\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "p_2.csv"));
}

TEST(FilterCommandsTest, ALongRowWaitsOnDiskNotInMemory) {
    test::TempDir dir;
    test::TempDir tmp;
    const test::ScopedEnv useTmp("TMPDIR", tmp.path());
    FilterCommands commands({"cat > \"$FILE\"", 1}, {});
    const std::string row(CommandOutput::kHeldInMemory + 12345, 'x');
    {
        CommandOutput output(commands, dir / "long.csv", 1);
        output.Write("a\r\n", 3, 3);
        output.Write(row.data(), row.size() / 2, 3);
        output.Write(row.data(), row.size() - row.size() / 2, 3);
        EXPECT_TRUE(std::filesystem::is_empty(tmp.path())) << "the held row has a name";
        EXPECT_EQ(RowOf(output), row);
        output.Write("\r\n", 2, 3);
        output.Write("b\r\n", 3, 3 + row.size() + 2);
        output.DiscardRow();
        output.Close();
    }
    commands.Finish();
    EXPECT_EQ(test::ReadBytes(dir / "long.csv"), "a\r\n" + row + "\r\n");
    EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
}

}  // namespace
}  // namespace pw::engine
