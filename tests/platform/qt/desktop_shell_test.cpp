// The desktop's shell: whether an address was taken is what the desktop's opener answers.

#include "platform/shell.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>

#include <filesystem>
#include <optional>
#include <string>

#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace pw::platform {
namespace {

// An xdg-open that notes what it was handed and ends as told.
class StubOpener {
public:
    explicit StubOpener(int exitCode) {
        test::WriteBytes(dir_ / "xdg-open", "#!/bin/sh\nprintf '%s' \"$*\" > \"$(dirname \"$0\")/handed\"\nexit " +
                                                std::to_string(exitCode) + "\n");
        ::chmod((dir_ / "xdg-open").c_str(), 0755);
    }
    std::string Handed() const {
        const std::string path = dir_ / "handed";
        return std::filesystem::exists(path) ? test::ReadBytes(path) : std::string("(nothing)");
    }
    const std::string& folder() const { return dir_.path(); }

private:
    test::TempDir dir_;
};

TEST(DesktopShellTest, AnAddressIsOpenedOnlyWhenTheOpenerTookIt) {
    const struct {
        int exitCode;
        bool opened;
    } cases[] = {
        {0, true},
        {3, false},  // no browser: the caller shows the address instead
        {4, false},  // the browser failed
    };
    for (const auto& c : cases) {
        const StubOpener opener(c.exitCode);
        const test::ScopedEnv path("PATH", opener.folder() + ":/usr/bin:/bin");
        // The answer comes back through the event loop, not while the caller waits.
        std::optional<bool> taken;
        DesktopShell().OpenWebAddressThen(
            QStringLiteral("https://www.example.org/get?v=2.1&os=linux"),
            [&taken](bool opened) { taken = opened; });
        EXPECT_FALSE(taken.has_value()) << c.exitCode;
        QDeadlineTimer deadline(30000);
        while (!taken && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        EXPECT_EQ(taken, std::optional<bool>(c.opened)) << c.exitCode;
        EXPECT_EQ(opener.Handed(), "https://www.example.org/get?v=2.1&os=linux") << c.exitCode;
    }
}

TEST(DesktopShellTest, OnlyWebAddressesReachTheOpener) {
    const StubOpener opener(0);
    const test::ScopedEnv path("PATH", opener.folder() + ":/usr/bin:/bin");
    for (const char* address : {"file:///etc/passwd", "javascript:alert(1)", "-x", ""}) {
        EXPECT_FALSE(DesktopShell().OpenWebAddress(QString::fromLatin1(address))) << address;
        std::optional<bool> taken;
        DesktopShell().OpenWebAddressThen(QString::fromLatin1(address),
                                          [&taken](bool opened) { taken = opened; });
        EXPECT_EQ(taken, std::optional<bool>(false)) << address;
    }
    EXPECT_EQ(opener.Handed(), "(nothing)");
}

}  // namespace
}  // namespace pw::platform
