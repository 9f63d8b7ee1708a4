// A program started to go on by itself: how it ended when it ends at once, left running when not.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "platform/child_process.h"
#include "platform/file.h"
#include "support/temp_dir.h"

namespace pw::platform {
namespace {

using namespace std::chrono_literals;

TEST(StartProgramTest, AProgramThatEndsAtOnceSaysHowItEnded) {
    const struct {
        const char* script;
        int exitCode;
        int signal;
    } cases[] = {
        {"exit 0", 0, 0},
        {"exit 3", 3, 0},  // xdg-open: no program could take the address
        {"read line; exit 4", 4, 0},  // its input is empty, never this process's terminal
        {"kill -TERM $$", -1, 15},
    };
    for (const auto& c : cases) {
        const std::optional<ProcessEnd> end = StartProgram({"sh", "-c", c.script}, 10s);
        ASSERT_TRUE(end.has_value()) << c.script;
        EXPECT_EQ(end->exitCode, c.exitCode) << c.script;
        EXPECT_EQ(end->signal, c.signal) << c.script;
    }
}

TEST(StartProgramTest, AProgramStillRunningIsLeftToRun) {
    test::TempDir dir;
    const std::string done = dir / "done";
    const std::optional<ProcessEnd> end =
        StartProgram({"sh", "-c", "sleep 0.3; echo done > \"$0\"", done}, 20ms);
    EXPECT_FALSE(end.has_value());
    // It was not killed: it finishes its work after the wait.
    for (int i = 0; i < 500 && !std::filesystem::exists(done); ++i)
        std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(std::filesystem::exists(done));
}

TEST(StartProgramTest, AMissingProgramCannotStart) {
    try {
        StartProgram({"/nonexistent/pw-no-such-program"}, 1s);
        FAIL() << "started";
    } catch (const SystemError& error) {
        EXPECT_EQ(error.code(), ENOENT);
    }
}

}  // namespace
}  // namespace pw::platform
