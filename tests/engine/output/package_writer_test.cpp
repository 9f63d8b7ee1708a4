/*
 * Checks the exact bytes a package writer leaves on disk, and the errors it raises when the disk
 * fails. Lines go in as UTF-8, or as code page bytes when the writer is told so; they are
 * converted to the output encoding, ended with CR LF and collected in a buffer. Because of that
 * buffer a write error may surface as late as Close, so the tests close the writer before they
 * read the file or expect an error.
 */
#include "engine/output/package_writer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "engine/job/split_error.h"
#include "platform/file.h"
#include "support/error_text.h"
#include "support/full_disk.h"
#include "support/temp_dir.h"

namespace pw::engine {
namespace {

// Writes the lines to a new file and returns its bytes. The path is the same for each call, so the
// file of the call before is removed first.
std::string WritePackage(const test::TempDir& dir, Encoding encoding, int codePage,
                         const std::vector<std::string>& lines, size_t bufferSize,
                         bool ansiBytes = false) {
    const std::string path = dir / "p.csv";
    std::remove(path.c_str());
    PackageWriter writer(path, platform::WriteFile::CreateNew(path), encoding, codePage, ansiBytes,
                         bufferSize);
    for (const std::string& line : lines) writer.WriteLine(line);
    writer.Close();
    return test::ReadBytes(path);
}

struct WriteCase {
    const char* name;
    Encoding encoding;
    int codePage;
    std::vector<std::string> lines;
    std::string expected;
};

TEST(PackageWriterTest, EveryOutputEncodingByteForByte) {
    // A lone surrogate becomes U+FFFD in UTF-8 but stays as its code unit in UTF-16; U+D7FF, just
    // below the surrogates, is kept. A character outside the code page gives one "?" whatever its
    // length in bytes. Expected texts holding NUL bytes carry their length, since a plain literal
    // would end at the first NUL.
    const std::vector<WriteCase> cases = {
        {"UTF-8 with mark", Encoding::Utf8, 1252, {"a", "\xC3\xA9"}, "\xEF\xBB\xBF" "a\r\n\xC3\xA9\r\n"},
        {"UTF-8 without mark", Encoding::Utf8NoBOM, 1252, {"a"}, "a\r\n"},
        {"UTF-8, no lines: mark only", Encoding::Utf8, 1252, {}, "\xEF\xBB\xBF"},
        {"UTF-8, lone surrogate", Encoding::Utf8NoBOM, 1252, {"\xED\xA0\xBDx\xED\x9F\xBF"},
         "\xEF\xBF\xBDx\xED\x9F\xBF\r\n"},
        {"UTF-16 LE", Encoding::Utf16LE, 1252, {"a\xC3\xA9", "\xF0\x9F\x98\x80"},
         std::string("\xFF\xFE" "a\0\xE9\0\r\0\n\0\x3D\xD8\x00\xDE\r\0\n\0", 18)},
        {"UTF-16 BE", Encoding::Utf16BE, 1252, {"abcdefghij"},
         std::string("\xFE\xFF\0a\0b\0c\0d\0e\0f\0g\0h\0i\0j\0\r\0\n", 26)},
        {"UTF-16 LE, lone surrogate kept", Encoding::Utf16LE, 1252, {"\xED\xA0\xBD"},
         std::string("\xFF\xFE\x3D\xD8\r\0\n\0", 8)},
        {"ANSI 1252", Encoding::Ansi, 1252, {"caf\xC3\xA9 \xE2\x82\xAC"}, "caf\xE9 \x80\r\n"},
        {"ANSI 1252, outside the page", Encoding::Ansi, 1252, {"\xE4\xB8\xAD\xF0\x9F\x98\x80x"}, "??x\r\n"},
        {"ANSI 1251", Encoding::Ansi, 1251, {"\xD0\x9F\xC3\xA9"}, "\xCF?\r\n"},
        {"ANSI 932", Encoding::Ansi, 932, {"\xE6\x97\xA5\xE6\x9C\xAC" "a\xE2\x82\xAC"}, "\x93\xFA\x96\x7B" "a?\r\n"},
        {"ANSI 936", Encoding::Ansi, 936, {"\xE4\xB8\xAD"}, "\xD6\xD0\r\n"},
        {"empty line", Encoding::Utf16BE, 1252, {""}, std::string("\xFE\xFF\0\r\0\n", 6)},
    };
    test::TempDir dir;
    for (const WriteCase& c : cases) {
        // The buffer size must not show in the output; a buffer of 1 is smaller than a line end or
        // a byte order mark.
        for (size_t buffer : {size_t{1}, size_t{70}, PackageWriter::kDefaultBufferSize}) {
            EXPECT_EQ(WritePackage(dir, c.encoding, c.codePage, c.lines, buffer), c.expected)
                << c.name << ", buffer " << buffer;
        }
    }
}

TEST(PackageWriterTest, LongLinesAreCutBetweenCharacters) {
    test::TempDir dir;
    std::string line;
    // Each round adds 8 bytes, in characters of 3, 1 and 4 bytes. The 4,000 bytes are far more
    // than the buffer of 100 takes, and a cut inside a character would spoil the expected output.
    for (int i = 0; i < 500; ++i) line += "\xE2\x82\xAC" "a\xF0\x9F\x98\x80";
    std::string expected(2, '\0');
    expected[0] = '\xFF';
    expected[1] = '\xFE';
    for (int i = 0; i < 500; ++i) expected += std::string("\xAC\x20" "a\0\x3D\xD8\x00\xDE", 8);
    expected += std::string("\r\0\n\0", 4);
    EXPECT_EQ(WritePackage(dir, Encoding::Utf16LE, 1252, {line}, 100), expected);
    EXPECT_EQ(WritePackage(dir, Encoding::Ansi, 1252, {line}, 100), [&] {
        std::string s;
        for (int i = 0; i < 500; ++i) s += "\x80" "a?";
        return s + "\r\n";
    }());
}

TEST(PackageWriterTest, LongAsciiRunsInBothByteOrders) {
    test::TempDir dir;
    const std::string line = "abcdefghijklmnopqrstuvwxyz0123456789,\xC3\xA9" "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string le = "\xFF\xFE", be = "\xFE\xFF";
    // The accented letter stands here as the single byte E9, its UTF-16 value. Each unit is below
    // 0x100, so its other byte is zero: after it in little endian, before it in big endian.
    for (char c : std::string("abcdefghijklmnopqrstuvwxyz0123456789,\xE9" "ABCDEFGHIJKLMNOPQRSTUVWXYZ\r\n")) {
        le += c;
        le += '\0';
        be += '\0';
        be += c;
    }
    EXPECT_EQ(WritePackage(dir, Encoding::Utf16LE, 1252, {line}, 4096), le);
    EXPECT_EQ(WritePackage(dir, Encoding::Utf16BE, 1252, {line}, 4096), be);
}

TEST(PackageWriterTest, CopiesCodePageBytes) {
    test::TempDir dir;
    // These bytes are not valid UTF-8; they come out unchanged because the last argument marks
    // them as code page bytes already.
    EXPECT_EQ(WritePackage(dir, Encoding::Ansi, 1252, {"\x80\xE9\xFF", "x"}, 64, true),
              "\x80\xE9\xFF\r\nx\r\n");
}

// Closes the descriptor for real, so that none leaks, and sets errno afterwards, where the real
// close can no longer change it.
int FailingClose(int fd) {
    platform::SystemFileCalls().close(fd);
    errno = EIO;
    return -1;
}

TEST(PackageWriterTest, FullDiskAndFailedCloseAreErrors) {
    test::TempDir dir;
    const std::string path = dir / "p.csv";
    {
        // "abc" and its line end are exactly 5 bytes, so the flush succeeds. The next 7 bytes fit
        // the buffer of 64 and meet the full disk in Close.
        const test::DiskFullAfter disk(5);
        PackageWriter writer(path, platform::WriteFile::CreateNew(path), Encoding::Utf8NoBOM, 1252,
                             false, 64);
        writer.WriteLine("abc");
        writer.Flush();
        writer.WriteLine("defgh");
        EXPECT_EQ(test::ErrorText<SplitError>([&] { writer.Close(); }),
                  "Cannot write file \"" + path + "\". No space left on device");
        EXPECT_FALSE(writer.healthy());
    }
    EXPECT_EQ(test::ReadBytes(path), "abc\r\n");

    const std::string second = dir / "q.csv";
    platform::FileCalls calls = platform::SystemFileCalls();
    calls.close = &FailingClose;
    // Declared before the writer and so destroyed after it: the writer is gone before the replaced
    // calls are.
    platform::ScopedFileCalls scoped(calls);
    PackageWriter writer(second, platform::WriteFile::CreateNew(second), Encoding::Utf8, 1252);
    writer.WriteLine("x");
    EXPECT_EQ(test::ErrorText<SplitError>([&] { writer.Close(); }),
              "Cannot write file \"" + second + "\". Input/output error");
}

}  // namespace
}  // namespace pw::engine
