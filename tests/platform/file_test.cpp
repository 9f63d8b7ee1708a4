/*
 * Checks file access on real files in temporary folders, the errors it reports as SystemError, and
 * the ANSI code page chosen from a locale name. One test swaps the read and write calls for slow
 * ones that share the counter g_interrupts, which must be set before each round. Where the error
 * code matters, FAIL() follows the call, so a call that wrongly succeeds is reported too.
 */
#include "platform/file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/ansi_codepage.h"
#include "support/temp_dir.h"

namespace pw::platform {
namespace {

TEST(SystemMessageTest, TrimmedSystemText) {
    EXPECT_EQ(SystemMessage(ENOENT), "No such file or directory");
    EXPECT_EQ(SystemMessage(ENOSPC), "No space left on device");
    EXPECT_EQ(std::string(SystemError(EACCES).what()), "Permission denied");
    EXPECT_EQ(SystemError(EACCES).code(), EACCES);
}

// Interrupted once, then one byte per call: callers must see whole results.
int g_interrupts = 0;
// Forwards to the system's own call, not to the one in force, which would lead back here. With the
// counter at 1, the first call fails with EINTR and the next ones pass on one byte each.
ssize_t SlowRead(int fd, void* buffer, size_t size) {
    if (g_interrupts-- > 0) {
        errno = EINTR;
        return -1;
    }
    return SystemFileCalls().read(fd, buffer, size > 0 ? 1 : 0);
}
ssize_t SlowWrite(int fd, const void* data, size_t size) {
    if (g_interrupts-- > 0) {
        errno = EINTR;
        return -1;
    }
    return SystemFileCalls().write(fd, data, size > 0 ? 1 : 0);
}

TEST(FileTest, InterruptedAndShortCallsAreRetried) {
    test::TempDir dir;
    FileCalls calls = SystemFileCalls();
    calls.read = &SlowRead;
    calls.write = &SlowWrite;
    ScopedFileCalls scoped(calls);

    g_interrupts = 1;
    WriteFile out = WriteFile::CreateNew(dir / "f");
    out.WriteAll("hello", 5);
    out.Close();
    EXPECT_EQ(test::ReadBytes(dir / "f"), "hello");

    // The writes have taken the counter below zero, so it must be set again for the read to be
    // interrupted.
    g_interrupts = 1;
    ReadFile in(dir / "f");
    char buffer[8];
    // Read retries after EINTR but does not fill the buffer: one byte of the eight asked for is a
    // valid result.
    EXPECT_EQ(in.Read(buffer, sizeof buffer), 1u);
    EXPECT_EQ(buffer[0], 'h');
}

TEST(FileTest, CreationIsExclusive) {
    test::TempDir dir;
    test::WriteBytes(dir / "f", "keep");
    try {
        WriteFile::CreateNew(dir / "f");
        FAIL() << "no error";
    } catch (const SystemError& error) {
        EXPECT_EQ(error.code(), EEXIST);
    }
    // The error alone would not show that the old content survived.
    EXPECT_EQ(test::ReadBytes(dir / "f"), "keep");
}

// The system lets a folder be opened for reading and fails only at the read, so the constructor
// itself has to report EISDIR.
TEST(FileTest, ReadingAFolderFails) {
    test::TempDir dir;
    try {
        ReadFile folder(dir.path());
        FAIL() << "no error";
    } catch (const SystemError& error) {
        EXPECT_EQ(error.code(), EISDIR);
    }
}

TEST(FileTest, MakeDirectories) {
    test::TempDir dir;
    // Doubled and trailing slashes add no empty path parts.
    MakeDirectories(dir / "a/b//c/");
    EXPECT_TRUE(IsDirectory(dir / "a/b/c"));
    MakeDirectories(dir / "a/b");  // existing: fine
    MakeDirectories("/");
    test::WriteBytes(dir / "file", "");
    EXPECT_FALSE(IsDirectory(dir / "file"));
    EXPECT_TRUE(FileExists(dir / "file"));
    // A folder exists here, but FileExists does not count it as a file.
    EXPECT_FALSE(FileExists(dir / "a"));
    try {
        MakeDirectories(dir / "file/x");
        FAIL() << "no error";
    } catch (const SystemError& error) {
        EXPECT_EQ(error.code(), ENOTDIR);
    }
    EXPECT_THROW(MakeDirectories(""), SystemError);
}

TEST(FileTest, AbsolutePath) {
    EXPECT_EQ(AbsolutePath("/x/y"), "/x/y");
    EXPECT_EQ(AbsolutePath("y.csv"), std::filesystem::current_path().string() + "/y.csv");
}

// The language decides and the encoding is ignored, except that zh also needs the territory (CN
// 936, TW and HK 950) and "@latin" moves sr from 1251 to 1250.
TEST(AnsiCodePageTest, LanguageDecides) {
    const std::pair<const char*, int> cases[] = {
        {"C", 1252},          {"POSIX", 1252},    {"en_US.UTF-8", 1252}, {"de", 1252},
        {"pl_PL.UTF-8", 1250}, {"cs_CZ", 1250},   {"ru_RU.UTF-8", 1251}, {"uk_UA", 1251},
        {"el_GR", 1253},      {"tr_TR.UTF-8", 1254}, {"he_IL", 1255},    {"ar_EG", 1256},
        {"lt_LT", 1257},      {"vi_VN", 1258},    {"th_TH", 874},        {"ja_JP.UTF-8", 932},
        {"zh_CN.UTF-8", 936}, {"zh_TW", 950},     {"zh_HK.Big5", 950},   {"ko_KR", 949},
        {"sr_RS", 1251}, {"sr_RS@latin", 1250}, {"", 1252},
    };
    for (const auto& [name, page] : cases) EXPECT_EQ(AnsiCodePageForLocaleName(name), page) << name;
}

}  // namespace
}  // namespace pw::platform
