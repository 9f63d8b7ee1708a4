#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/child_process.h"
#include "support/temp_dir.h"

namespace pw::platform {
namespace {

int ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const SystemError& error) {
        return error.code();
    }
    return 0;
}

// Every byte, waiting for room as a split does.
void WriteEvery(PipedCommand& command, std::string_view bytes) {
    while (!bytes.empty()) {
        bytes.remove_prefix(command.WriteSome(bytes.data(), bytes.size()));
        if (bytes.empty()) break;
        PipedCommand* const one[] = {&command};
        WaitForRoomOrEnd(one, {}, std::chrono::seconds(1));
    }
}

// Not a time limit on the command: only a guard against waiting for ever on a fault.
constexpr auto kPatience = std::chrono::seconds(30);

// The process with this id has ended: it is gone, or a zombie its new parent has yet to collect.
bool Gone(const std::string& pidText) {
    const std::string stat = "/proc/" + std::to_string(std::stoi(pidText)) + "/stat";
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    for (;;) {
        if (!std::filesystem::exists(stat)) return true;
        const std::string text = test::ReadBytes(stat);
        const std::size_t state = text.rfind(')') + 2;
        if (state < text.size() && (text[state] == 'Z' || text[state] == 'X')) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Waits until the command has written a whole line to the file; empty when it never does.
std::string LineFrom(const std::string& path) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    for (;;) {
        if (std::filesystem::exists(path)) {
            const std::string text = test::ReadBytes(path);
            if (text.find('\n') != std::string::npos) return text;
        }
        if (std::chrono::steady_clock::now() > deadline) return {};
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

TEST(PipedCommandTest, BytesAndEnvironmentReachTheCommandUnchanged) {
    test::TempDir dir;
    std::string bytes;
    for (int i = 0; i < 300000; ++i) bytes += static_cast<char>(i * 7 % 256);
    // The values are never part of the command text: quotes, ";" and $(...) stay plain text.
    const std::string hostile = dir / "a'b\"; touch pwned; $(touch pwned2) `touch pwned3`";
    PipedCommand command("cat > \"$DIR/out\"; printf '%s|%s' \"$FILE\" \"$PW_PACKAGE\" > \"$DIR/env\"",
                         {"DIR=" + dir.path(), "FILE=" + hostile, "PW_PACKAGE=7"});
    WriteEvery(command, bytes);
    command.CloseInput();
    const ProcessEnd end = command.Collect();
    EXPECT_TRUE(end.succeeded()) << DescribeProcessEnd(end);
    EXPECT_EQ(test::ReadBytes(dir / "out"), bytes);
    EXPECT_EQ(test::ReadBytes(dir / "env"), hostile + "|7");
    for (const char* name : {"pwned", "pwned2", "pwned3"}) {
        EXPECT_FALSE(std::filesystem::exists(dir / name)) << name;
    }
}

TEST(PipedCommandTest, HowTheCommandEnded) {
    struct Case {
        const char* command;
        int exitCode;
        int signal;
        const char* text;
    };
    const Case cases[] = {
        {"cat > /dev/null", 0, 0, "exit status 0"},
        {"cat > /dev/null; exit 3", 3, 0, "exit status 3"},
        {"kill -TERM $$", -1, SIGTERM, "killed by signal 15 (SIGTERM)"},
        {"kill -KILL $$", -1, SIGKILL, "killed by signal 9 (SIGKILL)"},
        {"no-such-program-here 2>/dev/null", 127, 0, "exit status 127"},
    };
    for (const Case& c : cases) {
        PipedCommand command(c.command, {});
        command.CloseInput();
        const ProcessEnd end = command.Collect();
        EXPECT_EQ(end.exitCode, c.exitCode) << c.command;
        EXPECT_EQ(end.signal, c.signal) << c.command;
        EXPECT_EQ(DescribeProcessEnd(end), c.text) << c.command;
        EXPECT_TRUE(command.collected());
    }
}

TEST(PipedCommandTest, ACommandThatStopsReadingIsABrokenPipeNotASignal) {
    // More than any pipe holds, to a command that reads nothing or only the start.
    const std::string bytes(std::size_t{8} << 20, 'x');
    for (const char* text : {"exit 0", "head -c 1000 > /dev/null"}) {
        PipedCommand command(text, {});
        EXPECT_EQ(ErrorOf([&] { WriteEvery(command, bytes); }), EPIPE) << text;
        sigset_t pending;
        sigpending(&pending);
        EXPECT_EQ(sigismember(&pending, SIGPIPE), 0) << "a SIGPIPE was left pending";
        sigset_t mask;
        ::pthread_sigmask(SIG_SETMASK, nullptr, &mask);
        EXPECT_EQ(sigismember(&mask, SIGPIPE), 0) << "SIGPIPE stayed blocked";
        EXPECT_TRUE(command.Collect().succeeded());
    }
}

TEST(PipedCommandTest, AMissingShellCannotStart) {
    EXPECT_EQ(ErrorOf([] { PipedCommand("true", {}, "/nonexistent/sh"); }), ENOENT);
}

TEST(PipedCommandTest, TheWholeGroupEndsWithTheCommand) {
    test::TempDir dir;
    // What the shell leaves behind is killed when it is collected.
    {
        PipedCommand command("sleep 60 & echo $! > \"$DIR/pid\"", {"DIR=" + dir.path()});
        command.CloseInput();
        EXPECT_TRUE(command.Collect().succeeded());
        EXPECT_TRUE(Gone(test::ReadBytes(dir / "pid")));
    }
    // A signal to the group reaches the programs the shell runs, not only the shell.
    {
        PipedCommand command("sleep 60 & echo $! > \"$DIR/pid2\"; wait", {"DIR=" + dir.path()});
        const std::string pid = LineFrom(dir / "pid2");
        ASSERT_FALSE(pid.empty()) << "the command never said its child's id";
        command.SignalGroup(SIGTERM);
        EXPECT_EQ(command.Collect().signal, SIGTERM);
        EXPECT_TRUE(Gone(pid));
    }
    // One never collected by its owner does not outlive it.
    {
        std::string pid;
        {
            PipedCommand command("sleep 60 & echo $! > \"$DIR/pid3\"; wait", {"DIR=" + dir.path()});
            pid = LineFrom(dir / "pid3");
        }
        ASSERT_FALSE(pid.empty()) << "the command never said its child's id";
        EXPECT_TRUE(Gone(pid));
    }
}

TEST(PipedCommandTest, CommandsRunningTogetherEachSeeTheirOwnEnd) {
    test::TempDir dir;
    // The second command must not hold the first one's pipe open: the first ends on its own.
    PipedCommand first("cat > \"$DIR/1\"", {"DIR=" + dir.path()});
    PipedCommand second("cat > \"$DIR/2\"", {"DIR=" + dir.path()});
    WriteEvery(first, "one");
    WriteEvery(second, "two");
    first.CloseInput();
    PipedCommand* const both[] = {&first, &second};
    const auto started = std::chrono::steady_clock::now();
    while (!first.Ended() && std::chrono::steady_clock::now() - started < std::chrono::seconds(30)) {
        WaitForRoomOrEnd({}, both, std::chrono::seconds(30));
    }
    EXPECT_TRUE(first.Ended());
    EXPECT_FALSE(second.Ended());
    EXPECT_TRUE(first.Collect().succeeded());
    second.CloseInput();
    EXPECT_TRUE(second.Collect().succeeded());
    EXPECT_EQ(test::ReadBytes(dir / "1"), "one");
    EXPECT_EQ(test::ReadBytes(dir / "2"), "two");
}

// A full pipe: the wait ends once the command reads, and the write without waiting takes nothing
// until then.
TEST(PipedCommandTest, AFullPipeHasRoomOnceTheCommandReads) {
    PipedCommand command("sleep 0.2; cat > /dev/null", {});
    const std::string bytes(std::size_t{64} << 10, 'x');
    std::size_t taken = 0;
    while (const std::size_t n = command.WriteSome(bytes.data(), bytes.size())) taken += n;
    EXPECT_GT(taken, 0u);
    PipedCommand* const one[] = {&command};
    const auto started = std::chrono::steady_clock::now();
    std::size_t more = 0;
    while (more == 0 && std::chrono::steady_clock::now() - started < std::chrono::seconds(30)) {
        WaitForRoomOrEnd(one, {}, std::chrono::seconds(30));
        more = command.WriteSome(bytes.data(), bytes.size());
    }
    EXPECT_GT(more, 0u);
    command.CloseInput();
    EXPECT_TRUE(command.Collect().succeeded());
}

}  // namespace
}  // namespace pw::platform
