/*
 * Reads version blocks out of executables and checks the strings, the fixed version number and the
 * error texts that come back. Real inputs are the program and two probe executables named by the
 * build; the others are ELF files put together in memory by MakeElf around a block from Block, or
 * damaged copies of a probe. The string reader reports trouble by throwing, while the fixed
 * version reader returns a number with every bit set, so many tests check both on the same file.
 * LoadAppIdentity writes shared App values that outlast a test, so a test that loads another
 * identity has to put the program's back.
 */
#include "identity/version_info.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/error_text.h"
#include "support/qt_files.h"

namespace pw::identity {
namespace {

const QString kProbe = QStringLiteral(PW_VERSION_PROBE);
const QString kBareProbe = QStringLiteral(PW_VERSION_PROBE_BARE);
const QString kProgram = QStringLiteral(PW_PARCELWRIGHT_EXE);

// Two different failures: kNoBlock means that no version block was found, kNoTranslation that a
// block was found but gives no usable translation to look strings up by.
constexpr char kNoBlock[] = "The specified resource type cannot be found in the image file";
constexpr char kNoTranslation[] = "The specified resource name cannot be found in the image file";

using test::ReadBytes;
using test::WriteBytes;

// Reduces a failed read to its message, so that the tables below can compare plain text.
std::string ErrorOf(const QString& path) {
    return test::ErrorText<std::runtime_error>([&] { ReadEXEVersionData(path); });
}

TEST(VersionInfo, ReadsTheProgramsOwnBlock) {
    const TEXEVersionData data = ReadEXEVersionData(kProgram);
    EXPECT_EQ(data.CompanyName, "MERIDUX");
    EXPECT_EQ(data.ProductName, "Parcelwright");
    EXPECT_EQ(data.FileVersion, "2.0.0.0");
    EXPECT_EQ(VersionText(ReadFixedFileVersionMS(kProgram)), "2.0");

    LoadAppIdentity(kProgram);
    EXPECT_EQ(AppCompanyName, "MERIDUX");
    EXPECT_EQ(AppProductName, "Parcelwright");
    EXPECT_EQ(AppVersionText, "2.0");
    EXPECT_EQ(AppWindowTitle, "MERIDUX - Parcelwright");
}

TEST(VersionInfo, ReadsAnotherExecutablesBlock) {
    const TEXEVersionData data = ReadEXEVersionData(kProbe);
    EXPECT_EQ(data.CompanyName, "Probe Works");
    EXPECT_EQ(data.ProductName, QString::fromUtf8("Probe Tool \xC3\x9C"));
    EXPECT_EQ(data.LegalCopyright, "(c) Probe Works");
    EXPECT_EQ(data.Comments, "a \"quoted\"; value");
    EXPECT_EQ(data.FileVersion, "10.12.3.4");
    EXPECT_EQ(data.ProductVersion, "10.12.3.4");
    // Strings the block does not carry stay empty.
    EXPECT_EQ(data.InternalName, "");
    EXPECT_EQ(data.LegalTrademarks, "");
    EXPECT_EQ(data.SpecialBuild, "");

    // The major number sits in the upper 16 bits and the minor in the lower: 0x000A is 10 and
    // 0x000C is 12, which gives "10.12".
    EXPECT_EQ(ReadFixedFileVersionMS(kProbe), 0x000A000Cu);
    EXPECT_EQ(VersionText(ReadFixedFileVersionMS(kProbe)), "10.12");

    LoadAppIdentity(kProbe);
    EXPECT_EQ(AppVersionText, "10.12");
    EXPECT_EQ(AppWindowTitle, QString::fromUtf8("Probe Works - Probe Tool \xC3\x9C"));
    // The App values are shared by the whole process, so the program's own identity goes back in
    // for whatever runs next.
    LoadAppIdentity(kProgram);
}

TEST(VersionInfo, FilesWithoutABlockFailWithTheSystemsText) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString script = dir.filePath("script.sh");
    WriteBytes(script, "#!/bin/sh\necho hello\n");
    const QString empty = dir.filePath("empty");
    WriteBytes(empty, "");
    const QString truncated = dir.filePath("truncated");
    // 100 bytes keep the whole 64-byte ELF header but cut off what it points to; the next file
    // ends exactly where the header does.
    WriteBytes(truncated, ReadBytes(kProbe).left(100));
    const QString headerOnly = dir.filePath("header-only");
    WriteBytes(headerOnly, ReadBytes(kProbe).left(64));

    struct Case {
        QString path;
        std::string error;
    };
    // The bare probe is a proper executable without a block, so it gets a different text from the
    // files that are not complete ELF files. A missing path and a folder give the system's own
    // file errors.
    const std::vector<Case> cases = {
        {kBareProbe, kNoBlock},
        {script, "Exec format error"},
        {empty, "Exec format error"},
        {truncated, "Exec format error"},
        {headerOnly, "Exec format error"},
        {dir.filePath("missing"), "No such file or directory"},
        {dir.path(), "Is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(ErrorOf(c.path), c.error);
        // With no readable block the fixed version has every bit set.
        EXPECT_EQ(ReadFixedFileVersionMS(c.path), 0xFFFFFFFFu);
        // Both 16-bit halves of 0xFFFFFFFF are 65535, so a failed read shows up as this text and
        // not as an exception.
        EXPECT_EQ(VersionText(ReadFixedFileVersionMS(c.path)), "65535.65535");
    }
}

TEST(VersionInfo, TheBlockSurvivesStripping) {
    // Distribution packages strip their executables.
    const QString strip = QStandardPaths::findExecutable("strip");
    if (strip.isEmpty()) GTEST_SKIP() << "no strip on this machine";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString stripped = dir.filePath("stripped");
    // The result goes to a new file with -o, because the other tests still need the probe
    // unchanged.
    ASSERT_EQ(QProcess::execute(strip, {"-o", stripped, kProbe}), 0);
    EXPECT_EQ(ReadEXEVersionData(stripped).CompanyName, "Probe Works");
    EXPECT_EQ(VersionText(ReadFixedFileVersionMS(stripped)), "10.12");
}

// The read has to succeed before any App value is assigned. If values were set one by one during
// the read, a failure would leave a mix of two identities.
TEST(VersionInfo, AFailedIdentityLeavesTheValuesAlone) {
    LoadAppIdentity(kProgram);
    EXPECT_THROW(LoadAppIdentity(kBareProbe), std::runtime_error);
    EXPECT_EQ(AppWindowTitle, "MERIDUX - Parcelwright");
}

// A minimal ELF file around a given version block, in either class and byte order.
QByteArray MakeElf(bool is64, bool bigEndian, const QByteArray& block) {
    QByteArray file;
    // Appends the lowest width bytes of value in the chosen byte order. For value 3 and width 2,
    // little-endian shifts by 0 then 8 and writes 03 00; big-endian shifts by 8 then 0 and writes
    // 00 03.
    auto put = [&](std::uint64_t value, int width) {
        for (int i = 0; i < width; ++i) {
            const int shift = 8 * (bigEndian ? width - 1 - i : i);
            file.append(static_cast<char>((value >> shift) & 0xFF));
        }
    };
    // The length is given because the text holds zero bytes. Names are referred to by offset:
    // ".shstrtab" starts at 1 and ".pw_version" at 11, the numbers passed to section() below.
    // Renaming a section means recounting both the offsets and the 23.
    const QByteArray names("\0.shstrtab\0.pw_version\0", 23);
    const int headerSize = is64 ? 64 : 52;
    // The parts follow each other without gaps: header, names, block, section table. In a 64-bit
    // file the names start at 64, the block at 64 + 23 = 87, and the table right after the block.
    const std::uint64_t namesAt = headerSize;
    const std::uint64_t blockAt = namesAt + names.size();
    const std::uint64_t sectionsAt = blockAt + block.size();
    const int entrySize = is64 ? 64 : 40;
    const int word = is64 ? 8 : 4;

    // The literal is split because a hex escape takes in every hex digit that follows, and the E
    // would become part of it.
    file.append("\x7F" "ELF", 4);
    file.append(static_cast<char>(is64 ? 2 : 1));
    file.append(static_cast<char>(bigEndian ? 2 : 1));
    file.append(static_cast<char>(1));
    // Pads the identification to its fixed 16 bytes: 4 of magic, 3 single bytes and these 9.
    file.append(QByteArray(9, '\0'));
    put(2, 2);                 // e_type: executable
    put(is64 ? 62 : 3, 2);     // e_machine
    put(1, 4);                 // e_version
    put(0, word);              // e_entry
    put(0, word);              // e_phoff
    put(sectionsAt, word);     // e_shoff
    put(0, 4);                 // e_flags
    put(headerSize, 2);        // e_ehsize
    put(0, 2);                 // e_phentsize
    put(0, 2);                 // e_phnum
    put(entrySize, 2);         // e_shentsize
    put(3, 2);                 // e_shnum
    put(1, 2);                 // e_shstrndx
    file.append(names);
    file.append(block);
    // Section headers have the same field order in both classes and differ only in the width of
    // six fields: 16 + 6 * 4 = 40 bytes or 16 + 6 * 8 = 64, which has to agree with entrySize.
    auto section = [&](std::uint64_t name, std::uint64_t type, std::uint64_t offset,
                       std::uint64_t size) {
        put(name, 4);
        put(type, 4);
        put(0, word);       // flags
        put(0, word);       // addr
        put(offset, word);
        put(size, word);
        put(0, 4);          // link
        put(0, 4);          // info
        put(1, word);       // addralign
        put(0, word);       // entsize
    };
    // ELF reserves entry 0 as an empty one. The names table must be entry 1, since e_shstrndx says
    // 1, and the count of three in the header covers these calls.
    section(0, 0, 0, 0);
    section(1, 3, namesAt, static_cast<std::uint64_t>(names.size()));
    section(11, 1, blockAt, static_cast<std::uint64_t>(block.size()));
    return file;
}

// Builds a block: a six-byte start, then name and value each closed by a zero byte, then one more
// zero, which reads as an empty name and ends the list. Nothing is checked, so tests can pass
// broken values.
QByteArray Block(const std::vector<std::pair<QByteArray, QByteArray>>& pairs) {
    QByteArray block("PWVB\x01\x00", 6);
    for (const auto& [name, value] : pairs) {
        block.append(name).append('\0').append(value).append('\0');
    }
    block.append('\0');
    return block;
}

TEST(VersionInfo, ReadsBothElfClassesAndByteOrders) {
    // The translation value is also the middle part of the string names, so the reader has to
    // fetch 041F04E6 first and then look under it for the company and product.
    const QByteArray block = Block({{"\\FixedFileInfo\\FileVersion", "3.7.0.1"},
                                    {"\\VarFileInfo\\Translation", "041F04E6"},
                                    {"\\StringFileInfo\\041F04E6\\CompanyName", "Acme"},
                                    {"\\StringFileInfo\\041F04E6\\ProductName", "Widget"}});
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (bool is64 : {false, true}) {
        for (bool bigEndian : {false, true}) {
            SCOPED_TRACE(std::string(is64 ? "ELF64" : "ELF32") + (bigEndian ? " BE" : " LE"));
            const QString path = dir.filePath(QStringLiteral("elf-%1-%2").arg(is64).arg(bigEndian));
            WriteBytes(path, MakeElf(is64, bigEndian, block));
            const TEXEVersionData data = ReadEXEVersionData(path);
            EXPECT_EQ(data.CompanyName, "Acme");
            EXPECT_EQ(data.ProductName, "Widget");
            EXPECT_EQ(VersionText(ReadFixedFileVersionMS(path)), "3.7");
        }
    }
}

TEST(VersionInfo, MalformedBlocks) {
    struct Case {
        const char* name;
        QByteArray block;
        std::string error;  // empty: reads without error
        QString company;
        QString versionText;
    };
    // The strings and the fixed version are judged separately: a block without a translation still
    // yields 1.2, and a bad fixed version does not stop the strings. 70000 does not fit in 16
    // bits, so that version is refused as a whole. The block cut short loses the end mark, the
    // value's closing zero and the last letter of "Acme"; the unfinished value is dropped and not
    // returned as "Acm".
    const std::vector<Case> cases = {
        {"no translation", Block({{"\\FixedFileInfo\\FileVersion", "1.2.0.0"}}), kNoTranslation,
         "", "1.2"},
        {"translation not hex", Block({{"\\VarFileInfo\\Translation", "0409XXXX"}}),
         kNoTranslation, "", "65535.65535"},
        {"strings of another translation are not used",
         Block({{"\\VarFileInfo\\Translation", "040904E4"},
                {"\\StringFileInfo\\040704B0\\CompanyName", "Other"}}),
         "", "", "65535.65535"},
        {"lower-case translation finds upper-case keys",
         Block({{"\\VarFileInfo\\Translation", "040904e4"},
                {"\\StringFileInfo\\040904E4\\CompanyName", "Acme"}}),
         "", "Acme", "65535.65535"},
        {"bad fixed version", Block({{"\\VarFileInfo\\Translation", "040904E4"},
                                     {"\\FixedFileInfo\\FileVersion", "1.70000.0.0"}}),
         "", "", "65535.65535"},
        {"wrong magic", QByteArray("XXXX\x01\x00", 6), kNoBlock, "", "65535.65535"},
        {"cut short", Block({{"\\VarFileInfo\\Translation", "040904E4"},
                             {"\\StringFileInfo\\040904E4\\CompanyName", "Acme"}}).chopped(3),
         "", "", "65535.65535"},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        WriteBytes(path, MakeElf(true, false, c.block));
        if (c.error.empty()) {
            EXPECT_EQ(ReadEXEVersionData(path).CompanyName, c.company);
        } else {
            EXPECT_EQ(ErrorOf(path), c.error);
        }
        EXPECT_EQ(VersionText(ReadFixedFileVersionMS(path)), c.versionText);
    }
}

TEST(VersionInfo, CutOrDamagedExecutablesFailCleanly) {
    const QByteArray probe = ReadBytes(kProbe);
    ASSERT_GT(probe.size(), 1000);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("damaged");
    // A damaged file may still be readable, but then the answer has to be the right one. Wrong
    // text fails the expectation, and an exception that is not a runtime_error escapes and fails
    // the test.
    auto expectReadableOrRefused = [&](const QByteArray& bytes) {
        WriteBytes(path, bytes);
        try {
            EXPECT_EQ(ReadEXEVersionData(path).CompanyName, "Probe Works");
        } catch (const std::runtime_error&) {
            // Refused with a message: as good as it gets for a damaged file.
        }
        const std::uint32_t ms = ReadFixedFileVersionMS(path);
        EXPECT_TRUE(ms == 0x000A000Cu || ms == 0xFFFFFFFFu) << ms;
    };
    // Cut at every length through the headers, then in coarser steps to the end.
    for (qsizetype length = 0; length < probe.size(); length += length < 128 ? 1 : 61) {
        SCOPED_TRACE(length);
        expectReadableOrRefused(probe.left(length));
    }
    // Every byte of the file header set to 0xFF in turn.
    for (int at = 0; at < 64; ++at) {
        SCOPED_TRACE(at);
        QByteArray damaged = probe;
        damaged[at] = static_cast<char>(0xFF);
        expectReadableOrRefused(damaged);
    }
}

TEST(VersionInfo, SectionTableOutsideTheFileIsRefused) {
    QByteArray elf = MakeElf(true, false, Block({{"\\VarFileInfo\\Translation", "040904E4"}}));
    // e_shoff far beyond the end of the file.
    for (int i = 0; i < 8; ++i) elf[0x28 + i] = static_cast<char>(0x7F);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    WriteBytes(dir.filePath("bad"), elf);
    EXPECT_EQ(ErrorOf(dir.filePath("bad")), "Exec format error");
}

}  // namespace
}  // namespace pw::identity
