/*
 * Pins down how an INI-style settings file is read, rewritten and recovered, by comparing exact
 * bytes on disk with the values the code reports. Tests write raw bytes to a path in a temporary
 * folder, load them through a SettingsFile or OpenSettingsFile, and query the values. SettingsFile
 * works on an in-memory view: Load fills it, the Write calls change it, and UpdateFile replaces
 * the whole file with it. That is why a value outlives a failed write, and why one instance can
 * overwrite what another has saved.
 */
#include "app/settings_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/qt_files.h"
#include "support/unprivileged.h"

namespace pw::app {
namespace {

// UpdateFile puts this mark at the front of the file even when the file it loaded had none, so
// every expected layout below begins with it. Reading works with or without it.
const QByteArray kBom("\xEF\xBB\xBF");

using test::ReadBytes;
using test::WriteBytes;

// GoogleTest builds a new fixture for each test, so every test starts with its own empty folder.
// path_ names a file that does not exist until a test writes it.
class SettingsFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp skips the test body, so no test goes on with an unusable
        // folder.
        ASSERT_TRUE(dir_.isValid());
        path_ = dir_.filePath("settings.ini");
    }

    QTemporaryDir dir_;
    QString path_;
};

TEST_F(SettingsFileTest, ReadRules) {
    struct Case {
        const char* name;
        QByteArray file;
        QString section;
        QString key;
        // nullopt means the key is missing, which differs from an empty string:
        // "OutputFileExtension=" yields "", while a bare "Number" line yields nullopt.
        std::optional<QString> expected;
    };
    const std::vector<Case> cases = {
        {"byte-order mark skipped", kBom + "[Settings]\r\nNumber=5\r\n", "Settings", "Number", "5"},
        {"no byte-order mark", "[Settings]\r\nNumber=5\r\n", "Settings", "Number", "5"},
        {"line feeds only", "[Settings]\nA=1\nNumber=5", "Settings", "Number", "5"},
        {"carriage returns only", "[Settings]\rA=1\rNumber=5\r", "Settings", "Number", "5"},
        {"names match in any case", "[SETTINGS]\r\nnUmBeR=5\r\n", "Settings", "Number", "5"},
        {"blanks around lines, keys and values", "  [ Settings ]  \r\n\t Number  =   5  \r\n",
         "Settings", "Number", "5"},
        {"blanks inside a value kept", "[Settings]\r\nOutputFileExtension= .c s v\r\n", "Settings",
         "OutputFileExtension", ".c s v"},
        {"value case kept", "[Settings]\r\nFirstRowHeader=on\r\n", "Settings", "FirstRowHeader", "on"},
        {"everything after the first =", "[Settings]\r\nKey=a=b\r\n", "Settings", "Key", "a=b"},
        {"empty value is present", "[Settings]\r\nOutputFileExtension=\r\n", "Settings",
         "OutputFileExtension", ""},
        {"key without = reads as missing", "[Settings]\r\nNumber\r\n", "Settings", "Number",
         std::nullopt},
        {"lines before the first section ignored", "Number=7\r\n[Settings]\r\n", "Settings",
         "Number", std::nullopt},
        {"comment lines skipped", "[Settings]\r\n;Number=7\r\n", "Settings", "Number", std::nullopt},
        {"comment after blanks skipped", "[Settings]\r\n   ;Number=7\r\n", "Settings", "Number",
         std::nullopt},
        {"other section", "[Other]\r\nNumber=7\r\n", "Settings", "Number", std::nullopt},
        {"repeated section continues", "[Settings]\r\nA=1\r\n[Other]\r\nB=2\r\n[settings]\r\nNumber=9\r\n",
         "Settings", "Number", "9"},
        {"first of duplicate keys wins", "[Settings]\r\nNumber=1\r\nNumber=2\r\n", "Settings",
         "Number", "1"},
        {"= with empty key", "[Settings]\r\n=5\r\n", "Settings", "", "5"},
        {"empty file", "", "Settings", "Number", std::nullopt},
        {"only a byte-order mark", kBom, "Settings", "Number", std::nullopt},
        {"non-ASCII value", kBom + "[Settings]\r\nOutputFileExtension=.t\xC3\xBCt\r\n", "Settings",
         "OutputFileExtension", QString::fromUtf8(".t\xC3\xBCt")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(path_, c.file);
        // A new instance for each case, so no value from the previous file can answer for this
        // one.
        SettingsFile settings(path_);
        settings.Load();
        EXPECT_EQ(settings.Value(c.section, c.key), c.expected);
    }
}

TEST_F(SettingsFileTest, ReadDefaults) {
    WriteBytes(path_, "[Settings]\r\nNumber=12\r\nBad=12x\r\nHex=0x1F\r\nText=abc\r\n");
    SettingsFile settings(path_);
    settings.Load();
    EXPECT_EQ(settings.ReadString("Settings", "Text", "d"), "abc");
    EXPECT_EQ(settings.ReadString("Settings", "Missing", "d"), "d");
    EXPECT_EQ(settings.ReadInteger("Settings", "Number", 50), 12);
    // The hexadecimal form is accepted here too: 0x1F is 1 * 16 + 15 = 31.
    EXPECT_EQ(settings.ReadInteger("Settings", "Hex", 50), 31);
    // "12x" gives the default 50, not 12: a number with trailing characters is rejected as a
    // whole.
    EXPECT_EQ(settings.ReadInteger("Settings", "Bad", 50), 50);
    EXPECT_EQ(settings.ReadInteger("Settings", "Missing", 50), 50);
}

TEST(IniInteger, Rules) {
    struct Case {
        QString text;
        std::optional<int> expected;
    };
    // The accepted range is that of a 32-bit int, and anything outside it is refused instead of
    // wrapped or clamped. 0x80000000 is 2147483648, one above the maximum, so it gives nullopt and
    // not a negative number. A sign goes with decimal digits only, hence "-0x10" fails. The
    // minimum is written as -2147483647 - 1 because the literal 2147483648 does not fit an int.
    const Case cases[] = {
        {"0", 0}, {"42", 42}, {"+42", 42}, {"-42", -42}, {"007", 7},
        {"2147483647", 2147483647}, {"-2147483648", -2147483647 - 1},
        {"2147483648", std::nullopt}, {"-2147483649", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"0x10", 16}, {"0X1f", 31}, {"0x7FFFFFFF", 2147483647}, {"0x80000000", std::nullopt},
        {"0x", std::nullopt}, {"0xG", std::nullopt}, {"-0x10", std::nullopt},
        {"", std::nullopt}, {"+", std::nullopt}, {"-", std::nullopt}, {"12a", std::nullopt},
        {"abc", std::nullopt}, {"1 2", std::nullopt}, {"1.5", std::nullopt},
        {QString::fromUtf8("\xD9\xA1"), std::nullopt},  // an Arabic-Indic digit is not a digit here
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(ParseIniInteger(c.text), c.expected);
    }
}

TEST_F(SettingsFileTest, WrittenLayout) {
    SettingsFile settings(path_);
    settings.Load();
    EXPECT_FALSE(QFileInfo::exists(path_));  // opening alone writes nothing

    settings.WriteString("Settings", "FirstRowHeader", "ON");
    settings.UpdateFile();
    // Each section ends with an empty line, the last one included, so the file closes with two
    // line ends.
    EXPECT_EQ(ReadBytes(path_), kBom + "[Settings]\r\nFirstRowHeader=ON\r\n\r\n");

    // Keys stay in the order of their first write; a rewrite keeps the place and the key's case.
    settings.WriteInteger("Settings", "Number", 120);
    // Section and key differ in case from the first write, yet they must reach the same entry and
    // not add a second one.
    settings.WriteString("settings", "firstrowheader", "OFF");
    // An empty value has to be written as "OutputFileExtension=", with the equals sign, or it
    // would read back as missing.
    settings.WriteString("Settings", "OutputFileExtension", "");
    settings.UpdateFile();
    EXPECT_EQ(ReadBytes(path_), kBom +
                                    "[Settings]\r\nFirstRowHeader=OFF\r\nNumber=120\r\n"
                                    "OutputFileExtension=\r\n\r\n");
    // Nothing but the file itself is left in the folder.
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"settings.ini"});
}

TEST_F(SettingsFileTest, RewriteDropsCommentsAndKeepsSections) {
    WriteBytes(path_, "; note\r\nstray=1\r\n[Other]\r\nA=1\r\n[Settings]\r\n;c\r\nNumber=5\r\nFlag\r\n"
                      "[other]\r\nB=2\r\n");
    SettingsFile settings(path_);
    settings.Load();
    settings.WriteString("Settings", "Flag", "ON");  // a key without "=" does not count as the key
    settings.UpdateFile();
    // "stray=1" is dropped along with the comments because it precedes any section. B=2 moves up
    // into [Other], since [other] is the same section and the first spelling stays. The bare Flag
    // line survives, and Flag=ON is added after it.
    EXPECT_EQ(ReadBytes(path_), kBom +
                                    "[Other]\r\nA=1\r\nB=2\r\n\r\n"
                                    "[Settings]\r\nNumber=5\r\nFlag\r\nFlag=ON\r\n\r\n");
    // Reading the result back shows that the bare Flag line does not hide Flag=ON, although the
    // first of two duplicate keys wins.
    SettingsFile again(path_);
    again.Load();
    EXPECT_EQ(again.Value("Settings", "Flag"), "ON");
}

TEST_F(SettingsFileTest, AFailedWriteIsReportedAndKeepsTheValue) {
    const QString inMissingFolder = dir_.filePath("missing/settings.ini");
    SettingsFile settings(inMissingFolder);
    settings.WriteString("Settings", "Number", "7");
    try {
        settings.UpdateFile();
        FAIL() << "the write should fail";
    } catch (const std::runtime_error& error) {
        const QString text = QString::fromUtf8(error.what());
        EXPECT_TRUE(text.startsWith("Cannot create file \"" + inMissingFolder + "\". "))
            << text.toStdString();
        // Something must follow the fixed prefix, so the message also carries a reason, whose
        // wording is left open.
        EXPECT_GT(text.size(), QString("Cannot create file \"" + inMissingFolder + "\". ").size());
    }
    EXPECT_EQ(settings.Value("Settings", "Number"), "7");
    EXPECT_FALSE(QFileInfo::exists(dir_.filePath("missing")));
}

TEST_F(SettingsFileTest, AFailedWriteLeavesTheOldFileWhole) {
    WriteBytes(path_, kBom + "[Settings]\r\nNumber=5\r\n\r\n");
    const QByteArray before = ReadBytes(path_);
    // A folder where the temporary file would go: the replacement cannot be made.
    ASSERT_TRUE(QFile::setPermissions(dir_.path(), QFile::ReadOwner | QFile::ExeOwner |
                                                       QFile::ReadOther | QFile::ExeOther));
    // Root ignores permission bits, so the write could succeed if it ran with full rights. Both
    // returns spell out std::string because a lambda's deduced return type must be the same in
    // each.
    const std::string observed = test::RunUnprivileged([&] {
        SettingsFile settings(path_);
        settings.Load();
        settings.WriteString("Settings", "Number", "6");
        try {
            settings.UpdateFile();
            return std::string("no error");
        } catch (const std::runtime_error&) {
            return std::string("runtime_error");
        }
    });
    EXPECT_EQ(observed, "runtime_error");
    // Write permission comes back before the fixture is destroyed, as QTemporaryDir could not
    // delete the file from a read-only folder. The check above is non-fatal, so this line is
    // reached even when it fails.
    QFile::setPermissions(dir_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(ReadBytes(path_), before);
}

TEST_F(SettingsFileTest, TwoInstancesLastWriterWins) {
    SettingsFile first(path_);
    first.Load();
    SettingsFile second(path_);
    // Both instances must load before either writes; loading after first.UpdateFile() would bring
    // FirstRowHeader into the second view and the test would prove nothing.
    second.Load();

    first.WriteString("Settings", "FirstRowHeader", "ON");
    first.UpdateFile();
    second.WriteString("Settings", "Number", "9");
    second.UpdateFile();

    // The second instance never saw the first one's key; its whole view replaced the file.
    SettingsFile third(path_);
    third.Load();
    EXPECT_EQ(third.Value("Settings", "Number"), "9");
    EXPECT_EQ(third.Value("Settings", "FirstRowHeader"), std::nullopt);
    EXPECT_EQ(ReadBytes(path_), kBom + "[Settings]\r\nNumber=9\r\n\r\n");
}

TEST_F(SettingsFileTest, OpeningRecovers) {
    struct Case {
        const char* name;
        QByteArray file;  // what settings.ini holds before the start
        bool deleted;     // an unusable file was removed
        std::optional<QString> number;
    };
    // One malformed sequence anywhere condemns the whole file, even where Number=5 is readable
    // before it. The UTF-16 case passes its length, 8, because the text contains zero bytes that
    // would otherwise end it early.
    const std::vector<Case> cases = {
        {"valid", kBom + "[Settings]\r\nNumber=5\r\n", false, "5"},
        {"single-byte code page", "[Settings]\r\nOutputFileExtension=.t\xFCt\r\nNumber=5\r\n", true,
         std::nullopt},
        {"overlong form", "[Settings]\r\nNumber=5\xC0\xAF\r\n", true, std::nullopt},
        {"encoded surrogate", "[Settings]\r\nNumber=5\xED\xA0\x80\r\n", true, std::nullopt},
        {"cut sequence at the end", "[Settings]\r\nNumber=5\r\n\xE2\x82", true, std::nullopt},
        {"UTF-16", QByteArray("\xFF\xFE[\0S\0]\0", 8), true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(path_, c.file);
        // OpenSettingsFile has already loaded the file, so the values can be queried without a
        // call to Load.
        const OpenedSettings opened = OpenSettingsFile(path_);
        ASSERT_NE(opened.file, nullptr);
        EXPECT_EQ(opened.deleted, c.deleted);
        EXPECT_FALSE(opened.memoryOnly);
        // A removed file is not replaced by an empty one; the path stays free until something is
        // saved.
        EXPECT_EQ(QFileInfo::exists(path_), !c.deleted);
        EXPECT_EQ(opened.file->Value("Settings", "Number"), c.number);
    }
}

TEST_F(SettingsFileTest, NoFileStartsEmptyAndWritesNothing) {
    const OpenedSettings opened = OpenSettingsFile(path_);
    // A file that was never there is not reported as deleted, so a first start can be told from a
    // recovery.
    EXPECT_FALSE(opened.deleted);
    EXPECT_FALSE(opened.memoryOnly);
    EXPECT_EQ(opened.file->Value("Settings", "Number"), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(path_));
}

TEST_F(SettingsFileTest, AnUndeletableUnreadableFileLeavesDefaultsInMemory) {
    ASSERT_TRUE(QDir().mkdir(path_));  // a folder cannot be read as a file, nor removed as one
    const OpenedSettings opened = OpenSettingsFile(path_);
    ASSERT_NE(opened.file, nullptr);
    EXPECT_TRUE(opened.memoryOnly);
    EXPECT_EQ(opened.file->Value("Settings", "Number"), std::nullopt);
    opened.file->WriteString("Settings", "Number", "3");
    // Memory-only settings still take writes, but saving throws, so callers have to expect the
    // exception. The new value stays readable afterwards.
    EXPECT_THROW(opened.file->UpdateFile(), std::runtime_error);
    EXPECT_EQ(opened.file->Value("Settings", "Number"), "3");
}

}  // namespace
}  // namespace pw::app
