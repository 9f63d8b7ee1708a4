/*
 * Checks the path from a locale name to a translated text. The pure functions for strict decoding,
 * line splitting, entry lookup and the comma-separated mapping file run over tables of cases. The
 * loader then joins them: it takes a program folder and a language identifier, picks a file
 * through the mapping and leaves its lines in state that Translate reads for the whole process, so
 * tests that load a language also unload it. The shipped language files are checked against lists
 * of English texts. The locale tests clear the process's locale variables and restore them
 * afterwards.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "i18n/interface_language.h"
#include "i18n/strict_utf8.h"
#include "i18n/translate.h"
#include "platform/user_language.h"
#include "support/error_text.h"
#include "support/qt_files.h"
#include "support/unprivileged.h"

namespace pw::i18n {
namespace {

using test::WriteBytes;

// A refusal is std::nullopt, while an empty input is accepted and gives an empty text, so the
// optional keeps "no text" and "bad bytes" apart. QString compares a null and an empty string as
// equal, so the first and fourth cases do not care which of the two comes back.
TEST(StrictUtf8, AcceptsWellFormedAndRefusesTheRest) {
    struct Case {
        const char* name;
        QByteArray bytes;
        std::optional<QString> expected;
    };
    // Literals such as "\xEF\xBB\xBF" "abc" are split because a hex escape takes every hex digit
    // that follows, and a, b and c are hex digits. Input with a NUL needs an explicit length, or
    // QByteArray would stop at it. The refused sequences carry forbidden values: C0 AF would
    // decode to 2F, the slash, in two bytes instead of one; ED A0 80 to D800, a surrogate; F4 90
    // 80 80 to 110000, one past the last code point.
    const std::vector<Case> cases = {
        {"empty", "", QString()},
        {"ASCII", "abc", "abc"},
        {"byte-order mark dropped", "\xEF\xBB\xBF" "abc", "abc"},
        {"only a byte-order mark", "\xEF\xBB\xBF", QString()},
        {"two to four bytes", "\xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80",
         QString::fromUtf8("\xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80")},
        {"NUL is a character", QByteArray("a\0b", 3), QString(QStringLiteral("a")) + QChar(u'\0') + "b"},
        {"single-byte code page", "t\xFCt", std::nullopt},
        {"lone continuation", "\x80", std::nullopt},
        {"overlong slash", "\xC0\xAF", std::nullopt},
        {"overlong three bytes", "\xE0\x80\xAF", std::nullopt},
        {"encoded surrogate", "\xED\xA0\x80", std::nullopt},
        {"above U+10FFFF", "\xF4\x90\x80\x80", std::nullopt},
        {"cut at the end", "ab\xE2\x82", std::nullopt},
        {"cut in the middle", "\xE2\x82x", std::nullopt},
        {"UTF-16 LE", QByteArray("\xFF\xFE" "a\0", 4), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecodeStrictUtf8(c.bytes), c.expected);
    }
}

// CR LF, a lone CR and a lone LF each count as one break. A break ends a line and does not open
// another, so a final break adds no empty line, and a NUL ends the text whatever follows it.
TEST(TextLines, SplitRules) {
    struct Case {
        QString text;
        QStringList lines;
    };
    // In "a\r\n\r\n" the first pair ends "a" and the second ends an empty line, which gives two
    // lines and not three. In "a\nb", NUL, "c\nd" the second line is cut to "b", and "d" is never
    // reached.
    const std::vector<Case> cases = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\rb\nc", {"a", "b", "c"}},
        {"a\n\nb", {"a", "", "b"}},
        {"a\r\n\r\n", {"a", ""}},
        {"\n", {""}},
        {"a\n\r", {"a", ""}},  // LF then a lone CR: two breaks
        {QString("a\nb") + QChar(u'\0') + "c\nd", {"a", "b"}},
        {QString(QChar(u'\0')) + "a", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(SplitTextLines(c.text), c.lines);
    }
}

// An entry is a line that starts with the English text in braces, compared exactly, and the
// translation is all that follows the closing brace. The first matching line decides. When it has
// nothing after the brace, or when no line matches, the English text itself comes back, so a
// caller always has something to show.
TEST(TranslateWith, LookupRules) {
    // For "Info" the key is "{Info}", six characters; cutting these off leaves "Info {x} }" with
    // its later braces untouched. For "OK" the empty first entry ends the search, so "Tamam" is
    // not reached.
    const QStringList lines = {
        "Some heading",
        "",
        "{OK}",            // empty entry first: OK stays English
        "{OK}Tamam",
        "{Yes}Ja",
        "{Yes}Jawohl",     // later duplicate: not consulted
        " {No}Nein",       // a space before "{": not an entry
        "{no}nein",        // other letter case: not an entry for "No"
        "{Send}Senden  ",  // trailing spaces kept
        "{Info}Info {x} }",  // only the first "}" is cut off
        "{About %s}Über %s",
        "{License...}Lizenz",
        "{Cancel}  ",      // blanks are a translation, not an empty entry
    };
    struct Case {
        QString english;
        QString expected;
    };
    // The expected text spells its first letter as bytes and splits the literal before "ber",
    // since b and e would otherwise be read as part of the hex escape.
    const std::vector<Case> cases = {
        {"OK", "OK"},
        {"Yes", "Ja"},
        {"No", "No"},
        {"no", "nein"},
        {"Send", "Senden  "},
        {"Info", "Info {x} }"},
        {"About %s", QString::fromUtf8("\xC3\x9C" "ber %s")},
        {"License", "License"},  // "{License}" is not the start of "{License...}"
        {"License...", "Lizenz"},
        {"Cancel", "  "},
        {"Missing", "Missing"},
        {"Two\r\nlines", "Two\r\nlines"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.english.toStdString());
        EXPECT_EQ(TranslateWith(lines, c.english), c.expected);
    }
    // The lookup leaves "%s" as it stands. The caller fills it in after translating, because the
    // key in the file contains the placeholder too.
    EXPECT_EQ(TranslateWith(lines, "About %s").replace("%s", "Parcelwright"),
              QString::fromUtf8("\xC3\x9C" "ber Parcelwright"));
}

// A line is split at its first comma and both halves are trimmed. The identifier is compared as
// text, which is why "01036" does not match 1036. The file name keeps its letter case at this
// stage.
TEST(MappingFile, LineRules) {
    const QStringList lines = {
        "no comma here 1031",
        "  1031 , german.LANG.txt \t",
        "1031,French.lang.txt",        // the first line for 1031 decides
        "01036,French.lang.txt",       // "01036" is not "1036"
        "1036,French.lang.txt,extra",  // split at the first comma only
        "1055,",
        ",Nothing.lang.txt",
    };
    // The line without a comma is passed over although it contains 1031, and the second line
    // decides before the later French one is seen.
    EXPECT_EQ(MappedFileName(lines, 1031), "german.LANG.txt");
    EXPECT_EQ(MappedFileName(lines, 1036), "French.lang.txt,extra");
    // A line with an empty name and no line at all give the same empty result, so a caller cannot
    // tell them apart.
    EXPECT_EQ(MappedFileName(lines, 1055), "");
    EXPECT_EQ(MappedFileName(lines, 1046), "");
    EXPECT_EQ(MappedFileName({}, 1031), "");
}

// Writes each UTF-16 code unit as two bytes in the chosen order, with no byte-order mark: the
// caller puts that in front. A character beyond U+FFFF is two units in a QString and so comes out
// as its surrogate pair.
QByteArray Utf16(const QString& text, bool bigEndian) {
    QByteArray bytes;
    for (QChar c : text) {
        // For U+00E9 the high byte is 00 and the low byte E9, so little-endian output is E9 00 and
        // big-endian output is 00 E9.
        const char high = static_cast<char>(c.unicode() >> 8);
        const char low = static_cast<char>(c.unicode() & 0xFF);
        bytes.append(bigEndian ? high : low).append(bigEndian ? low : high);
    }
    return bytes;
}

// All the files hold the same single line, so any difference in the result comes from the choice
// of encoding. Without a mark the bytes are read in the code page passed in, here 1252, where E9
// is the same letter that UTF-8 writes as C3 A9.
TEST(MappingFile, EncodingFromTheByteOrderMark) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString expected = QString::fromUtf8("1031,D\xC3\xA9" "ja.lang.txt");
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const std::vector<Case> cases = {
        {"UTF-8", "\xEF\xBB\xBF" "1031,D\xC3\xA9ja.lang.txt\r\n"},
        {"UTF-16 LE", "\xFF\xFE" + Utf16(expected, false)},
        {"UTF-16 BE", "\xFE\xFF" + Utf16(expected, true)},
        {"ANSI 1252", "1031,D\xE9ja.lang.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a file of its own, named after it, so no case reads what another wrote.
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        WriteBytes(path, c.bytes);
        EXPECT_EQ(ReadMappingLines(path, 1252), QStringList{expected});
    }
    // A missing mapping file gives no lines and throws nothing: having no mapping is an ordinary
    // state.
    EXPECT_EQ(ReadMappingLines(dir.filePath("missing.csv"), 1252), QStringList());
}

// An executable folder with a Languages folder, for LoadInterfaceLanguage.
class InterfaceLanguageTest : public ::testing::Test {
protected:
    // mkpath creates the program folder and Languages inside it in one call. The loader is given
    // the program folder and adds "/Languages" itself. A failed ASSERT here keeps the test body
    // from running.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        program_ = dir_.filePath("program");
        languages_ = program_ + "/Languages";
        ASSERT_TRUE(QDir().mkpath(languages_));
    }
    // The loaded language outlives the fixture, since Translate reads it from shared state.
    // Without this the next test in the process could start with German texts.
    void TearDown() override { UnloadInterfaceLanguage(); }

    void Put(const QString& name, const QByteArray& bytes) { WriteBytes(languages_ + "/" + name, bytes); }

    // Passes through whatever the loader throws, so a test that expects a failure calls
    // LoadInterfaceLanguage directly and reads the state afterwards. The result refers to the
    // shared state: check it before loading again.
    const InterfaceLanguage& Load(std::uint16_t id) {
        LoadInterfaceLanguage(program_, id);
        return CurrentInterfaceLanguage();
    }

    // Removes the whole tree when the fixture is destroyed. GoogleTest builds a new fixture for
    // each test, so no files carry over.
    QTemporaryDir dir_;
    QString program_;
    QString languages_;
};

TEST_F(InterfaceLanguageTest, NoLanguagesFolderLeavesEverythingEnglish) {
    // SetUp has made the folder, so it has to go again for this case. The state still names the
    // folder it looked for, even though nothing is there.
    ASSERT_TRUE(QDir(languages_).removeRecursively());
    const InterfaceLanguage& state = Load(1031);
    EXPECT_EQ(state.LanguageFolder, languages_);
    EXPECT_TRUE(state.LanguageFiles.isEmpty());
    EXPECT_TRUE(state.LanguageFilePath.isEmpty());
    EXPECT_EQ(Translate("Yes"), "Yes");
}

// The mapping says "german.LANG.txt" and the disk "German.lang.txt": the match ignores letter
// case, and the resulting path has the spelling found on disk. This matters on file systems where
// the two names are different files.
TEST_F(InterfaceLanguageTest, MappingLineWithSpacesAndOtherCaseSelectsTheFile) {
    Put("LanguageCodes.csv", "1036,French.lang.txt\r\n 1031 , german.LANG.txt \r\n");
    Put("German.lang.txt", "\xEF\xBB\xBF{Yes}Ja\r\nnote\r\n\r\n{No}Nein\r\n");
    const InterfaceLanguage& state = Load(1031);
    EXPECT_EQ(state.LanguageFilePath, languages_ + "/German.lang.txt");
    // Lines that are no entries, the empty one included, stay in the list; the lookup simply never
    // matches them.
    EXPECT_EQ(state.TranslationLines, (QStringList{"{Yes}Ja", "note", "", "{No}Nein"}));
    EXPECT_EQ(Translate("Yes"), "Ja");  // the first line is an entry despite the byte-order mark
    EXPECT_EQ(Translate("No"), "Nein");
    EXPECT_EQ(Translate("OK"), "OK");
}

// Only names ending in ".lang.txt" in any letter case are candidates, hidden files included.
// "German.txt" is named by the mapping and exists, but is not in the list, so nothing is loaded.
TEST_F(InterfaceLanguageTest, OnlyFilesMatchingTheLanguagePatternCount) {
    Put("LanguageCodes.csv", "1031,German.txt\r\n1036,French.lang.txt\r\n");
    Put("German.txt", "{Yes}Ja\r\n");
    Put(".Hidden.lang.txt", "{Yes}Ja\r\n");
    Put("UPPER.LANG.TXT", "{Yes}Ja\r\n");
    ASSERT_TRUE(QDir().mkpath(languages_ + "/French.lang.txt"));  // a folder, not a file
    const InterfaceLanguage& german = Load(1031);
    EXPECT_TRUE(german.LanguageFilePath.isEmpty());
    QStringList files = german.LanguageFiles;
    // Sorted before comparing, so the test does not depend on the order in which the folder is
    // listed.
    files.sort();
    EXPECT_EQ(files, (QStringList{".Hidden.lang.txt", "UPPER.LANG.TXT"}));
    EXPECT_EQ(Translate("Yes"), "Yes");

    // The mapping line for 1036 names something that exists with a matching name, but it is a
    // folder, and folders are not listed.
    EXPECT_TRUE(Load(1036).LanguageFilePath.isEmpty());
}

// The search stops at the first line for the identifier. It does not go on to the second one when
// the first file is missing, although that second file is there.
TEST_F(InterfaceLanguageTest, TheFirstMappingLineDecidesEvenWhenItsFileIsMissing) {
    Put("LanguageCodes.csv", "1031,Missing.lang.txt\r\n1031,German.lang.txt\r\n");
    Put("German.lang.txt", "{Yes}Ja\r\n");
    EXPECT_TRUE(Load(1031).LanguageFilePath.isEmpty());
    EXPECT_EQ(Translate("Yes"), "Yes");
}

// The three loads also show that each one reads the folder anew: the mapping file written after
// the first load counts for the later ones.
TEST_F(InterfaceLanguageTest, NoMappingOrNoLineForTheUserLoadsNothing) {
    Put("German.lang.txt", "{Yes}Ja\r\n");
    EXPECT_TRUE(Load(1031).LanguageFilePath.isEmpty());
    Put("LanguageCodes.csv", "1036,German.lang.txt\r\n");
    EXPECT_TRUE(Load(1031).LanguageFilePath.isEmpty());
    EXPECT_EQ(Load(1036).LanguageFilePath, languages_ + "/German.lang.txt");
}

// Decoding is all or nothing. The first line would be a good entry, but one bad byte further on
// keeps the whole file out. The path is set before the content is read, so it still names the file
// at fault while the lines stay empty.
TEST_F(InterfaceLanguageTest, AnInvalidLanguageFileFailsAndLeavesEnglish) {
    Put("LanguageCodes.csv", "1031,German.lang.txt\r\n");
    Put("German.lang.txt", "{Yes}Ja\r\n{No}N\xE4in\r\n");  // saved in a single-byte code page
    EXPECT_EQ(test::ErrorText<std::runtime_error>([&] { LoadInterfaceLanguage(program_, 1031); }),
              "No mapping for the Unicode character exists in the target multi-byte code page");
    const InterfaceLanguage& state = CurrentInterfaceLanguage();
    EXPECT_EQ(state.LanguageFilePath, languages_ + "/German.lang.txt");
    EXPECT_TRUE(state.TranslationLines.isEmpty());
    EXPECT_EQ(Translate("Yes"), "Yes");
}

TEST_F(InterfaceLanguageTest, AnUnreadableLanguageFileFailsWithTheSystemsText) {
    // The temporary folder is private to its owner, so it has to be opened first. Otherwise the
    // unprivileged reader would fail on the folder and not on the file this test is about.
    test::OpenForUnprivileged(dir_.path().toStdString());
    Put("LanguageCodes.csv", "1031,German.lang.txt\r\n");
    Put("German.lang.txt", "{Yes}Ja\r\n");
    // Leaves write permission only, so that reading is refused. Root is not held back by
    // permission bits, which is why the load runs unprivileged.
    ASSERT_TRUE(QFile::setPermissions(languages_ + "/German.lang.txt", QFile::WriteOwner));
    // The error, then what "Yes" reads as after it.
    const std::string observed = test::RunUnprivileged([&] {
        // The load and the lookup after it both happen inside the callback, and their results
        // travel out as one string.
        const std::string error =
            test::ErrorText<std::runtime_error>([&] { LoadInterfaceLanguage(program_, 1031); });
        return error + " | " + Translate("Yes").toStdString();
    });
    EXPECT_EQ(observed, "Cannot open file \"" + (languages_ + "/German.lang.txt").toStdString() +
                            "\". Permission denied | Yes");
}

// The shipped Languages folder, as the build places it beside the program.
const QString kShipped = QStringLiteral(PW_BUILD_LANGUAGES_DIR);

// Each text here needs exactly one entry in every shipped language file, so adding one means
// adding a line to all of them. The spelling, including dots and punctuation, is the lookup key.
const QStringList kLookedUp = {
    "About %s", "OK", "Info", "Acknowledgements...", "How to uninstall...", "License...",
    "License", "File not found!", "feedback", "We would really appreciate your feedback.",
    "What did you like or dislike?", "Include my e-mail:", "Send", "Sending...", "Cancel",
    "I like it!", "I dislike it!", "Failure", "Invalid e-mail address!", "Success",
    "Your feedback has been received.", "Thank you!",
    "Something went wrong. Your feedback could not be delivered.", "Please try again later.",
    "UPDATE AVAILABLE", "Click to download",
    "No browser could open the download page. Its address:", "IMPORTANT", "Yes", "No", "Confirmation",
    "Restart Application?", "ERROR", "An error occurred while creating directory:", "COMPLETE",
};

TEST(ShippedLanguages, EveryFileTranslatesEveryLookedUpText) {
    const QStringList files = ListLanguageFiles(kShipped);
    // Guards against a loop over nothing: with an empty or wrong folder every check below would
    // pass without having run.
    ASSERT_GE(files.size(), 5);
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        QFile file(kShipped + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const std::optional<QString> text = DecodeStrictUtf8(file.readAll());
        ASSERT_TRUE(text.has_value());
        const QStringList lines = SplitTextLines(*text);
        for (const QString& english : kLookedUp) {
            SCOPED_TRACE(english.toStdString());
            // The closing brace belongs to the key. Without it "License" would also count the
            // entry for "License...".
            const QString key = "{" + english + "}";
            const qsizetype count = std::count_if(lines.begin(), lines.end(),
                                                  [&](const QString& l) { return l.startsWith(key); });
            // Counting catches what a comparison of texts would miss. With no entry the lookup
            // returns the English, which some languages may rightly use as their translation; with
            // two, the second would never be read.
            EXPECT_EQ(count, 1);
            const QString translated = TranslateWith(lines, english);
            // The lookup accepts blanks as a translation, so an entry of spaces would show up as
            // an empty label.
            EXPECT_FALSE(translated.trimmed().isEmpty());
            EXPECT_EQ(translated.contains("%s"), english.contains("%s"));
        }
    }
}

// Texts the program adds of its own (its questions, status texts, the run's warnings and the Split
// by Column window), translated in the German and French files with the same placeholders.
const QStringList kProgramsOwn = {
    "A split is running. Stop it and close?", "Split failed: %1",
    "Cancelled: %1 package written to %2", "Cancelled: %1 packages written to %2",
    "Completed with a warning!", "Save the packages with no extension?",
    "No input file is chosen. Choose one with Select CSV File... first",
    "No output folder is chosen. Choose one with Select Output Folder... first",
    "No browser could open the help page. Its address:", "Choose an input file first",
    "Split by Column", "Delimiter: %1    Encoding: %2", "(comma)", "(semicolon)", "(pipe)", "Tab",
    "Split by column:", "(none)", "One package per value (ignore the rows box)",
    "Each value's packages hold the rows box's rows at most", "By column: %1",
    "No workbooks while a column is chosen in Split by Column",
    // The run's warnings in the completion box.
    "A row is larger than the package size limit of %1 bytes: it was written alone to \"%2\"",
    "Line %1 has fewer fields than column %2: its row and every such row went to the "
    "\"(empty)\" packages",
    "Rows per package lowered to %1: a worksheet holds %2 rows",
    "Rows per package lowered to %1: a worksheet holds %2 rows, the header included",
    "%1 character could not be written in code page %2 and became \"?\" (at line %3)",
    "%1 characters could not be written in code page %2 and became \"?\" (first at line %3)",
    "%1 character could not be written in UTF-8 and became U+FFFD (at line %2)",
    "%1 characters could not be written in UTF-8 and became U+FFFD (first at line %2)",
    "%1 character could not be written in the output encoding and became U+FFFD (at line %2)",
    "%1 characters could not be written in the output encoding and became U+FFFD (first at "
    "line %2)",
    "The input ends with an odd byte that UTF-16 cannot read: it became U+FFFD (at line %1)",
    "The input is not UTF-8 at line %1: it was read as ANSI (code page %2)",
    "The input ends inside a quoted field that opens at line %1: the rest of the input was "
    "written as one row",
    "The input holds only its header row: no package was written",
};

// Stricter than the check over all files: here a translation must also differ from its English
// text.
TEST(ShippedLanguages, GermanAndFrenchTranslateTheProgramsOwnTexts) {
    for (const char* name : {"German.lang.txt", "French.lang.txt"}) {
        SCOPED_TRACE(name);
        QFile file(kShipped + "/" + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const std::optional<QString> text = DecodeStrictUtf8(file.readAll());
        ASSERT_TRUE(text.has_value());
        const QStringList lines = SplitTextLines(*text);
        for (const QString& english : kProgramsOwn) {
            SCOPED_TRACE(english.toStdString());
            const QString key = "{" + english + "}";
            EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                    [&](const QString& l) { return l.startsWith(key); }),
                      1);
            const QString translated = TranslateWith(lines, english);
            // A missing entry and an empty one both come back as the English text, so this
            // comparison finds either.
            EXPECT_NE(translated, english);
            // Counts each placeholder separately and ignores where it stands, so a translation may
            // put "%2" before "%1" but may not drop or double one.
            for (const QString& placeholder :
                 {QStringLiteral("%1"), QStringLiteral("%2"), QStringLiteral("%3")})
                EXPECT_EQ(translated.count(placeholder), english.count(placeholder));
        }
    }
}

TEST(ShippedLanguages, TheUsersLanguagePicksItsFile) {
    struct Case {
        std::uint16_t id;
        const char* file;  // empty: English
    };
    // Several identifiers share a file: 1031, 2055 and 3079 all lead to German. The two cases with
    // an empty name come after others that loaded a file, so they also show that a load without a
    // match clears the previous language.
    const Case cases[] = {
        {1031, "German.lang.txt"}, {2055, "German.lang.txt"}, {3079, "German.lang.txt"},
        {1036, "French.lang.txt"}, {3084, "French.lang.txt"}, {3082, "Spanish.lang.txt"},
        {2058, "Spanish.lang.txt"}, {1055, "Turkish.lang.txt"},
        {1046, "BrazilianPortuguese.lang.txt"}, {1033, ""}, {2052, ""},
    };
    // The parent of the shipped folder, because the loader adds "/Languages" to what it is given.
    const QString program = QFileInfo(kShipped).path();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        LoadInterfaceLanguage(program, c.id);
        const QString path = CurrentInterfaceLanguage().LanguageFilePath;
        // An empty path has an empty file name, so the same comparison covers the cases that stay
        // English.
        EXPECT_EQ(QFileInfo(path).fileName(), QString::fromLatin1(c.file));
        if (*c.file != '\0') {
            EXPECT_NE(Translate("Yes"), "Yes");
        }
    }
    LoadInterfaceLanguage(program, 1031);
    EXPECT_EQ(Translate("Restart Application?"), "Anwendung neu starten?");
    // A plain TEST has no TearDown to do this.
    UnloadInterfaceLanguage();
}

// Sets locale variables for one test and puts the old values back.
class LocaleEnvironment {
public:
    // Records each variable and then removes it, so a test starts with none of them set, whatever
    // the machine's own locale is. The value is copied into a std::string because the pointer from
    // getenv need not stay valid once the environment changes.
    LocaleEnvironment() {
        for (const char* name : kNames) {
            const char* value = std::getenv(name);
            saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
            ::unsetenv(name);
        }
    }
    // A variable that was not set is removed again and not set to an empty text, so that programs
    // which tell the two apart see no change.
    ~LocaleEnvironment() {
        for (std::size_t i = 0; i < std::size(kNames); ++i) {
            if (saved_[i]) ::setenv(kNames[i], saved_[i]->c_str(), 1);
            else ::unsetenv(kNames[i]);
        }
    }
    // Only names listed in kNames are put back afterwards. The value must not be null, so the
    // callers test for that first.
    void Set(const char* name, const char* value) { ::setenv(name, value, 1); }

    // The position in this list ties a name to its saved value, as the constructor and the
    // destructor both walk it from the start.
    static constexpr const char* kNames[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};

private:
    // One element per name in kNames, in the same order; std::nullopt stands for a variable that
    // was not set.
    std::vector<std::optional<std::string>> saved_;
};

TEST(UiLanguage, IdentifiersOfLocaleNames) {
    struct Case {
        const char* name;
        std::uint16_t id;
    };
    // Encoding and "@" suffixes are ignored, and "-" works like "_". A known language with an
    // unlisted region falls back to the language: "de_BE" gives 1031, as "de" does. A bare "pt"
    // gives 1046, not the 2070 of "pt_PT". An unknown name gives 0, and the caller decides what
    // that means.
    const Case cases[] = {
        {"en_US.UTF-8", 1033}, {"de_DE.UTF-8", 1031}, {"de_AT", 3079}, {"de_CH.utf8", 2055},
        {"de", 1031}, {"de_BE", 1031}, {"fr_FR@euro", 1036}, {"fr-CA", 3084}, {"es_ES", 3082},
        {"es", 3082}, {"es_MX", 2058}, {"tr_TR.UTF-8", 1055}, {"pt_BR", 1046}, {"pt_PT", 2070},
        {"pt", 1046}, {"it_IT", 1040}, {"nl_NL", 1043}, {"pl_PL", 1045}, {"ru_RU", 1049},
        {"ja_JP", 1041}, {"zh_CN", 2052}, {"zh_TW", 1028}, {"en_GB", 2057}, {"en", 1033},
        {"C", 1033}, {"POSIX", 1033}, {"C.UTF-8", 1033}, {"xx_YY", 0}, {"", 0}, {"1031", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::LanguageIdForLocaleName(c.name), c.id);
    }
}

// LANGUAGE comes before LC_ALL, then LC_MESSAGES, then LANG, and the first one that counts as set
// decides. The result is never 0 here: an unknown locale becomes 1033.
TEST(UiLanguage, DisplayLanguageFromTheEnvironment) {
    struct Case {
        const char* language;
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        std::uint16_t id;
    };
    // With "pt_BR:pt:en" the first entry of the list decides and gives 1046, although LC_ALL alone
    // would give 1055. With ":es" the empty first entry makes the whole variable count as unset:
    // "es" is not tried, and LANG gives 1031.
    const Case cases[] = {
        {nullptr, nullptr, nullptr, nullptr, 1033},
        {nullptr, nullptr, nullptr, "de_DE.UTF-8", 1031},
        {nullptr, nullptr, "fr_FR.UTF-8", "de_DE.UTF-8", 1036},
        {nullptr, "tr_TR.UTF-8", "fr_FR.UTF-8", "de_DE.UTF-8", 1055},
        {"pt_BR:pt:en", "tr_TR.UTF-8", nullptr, "de_DE.UTF-8", 1046},
        {"", nullptr, nullptr, "de_DE.UTF-8", 1031},           // empty counts as unset
        {":es", nullptr, nullptr, "de_DE.UTF-8", 1031},        // an empty first entry too
        {nullptr, "", "", "C", 1033},
        {nullptr, nullptr, nullptr, "xx_YY.UTF-8", 1033},      // unknown: English
    };
    for (const Case& c : cases) {
        // Built inside the loop, so each case starts with all four variables unset and nothing
        // leaks from the case before.
        LocaleEnvironment environment;
        if (c.language) environment.Set("LANGUAGE", c.language);
        if (c.lcAll) environment.Set("LC_ALL", c.lcAll);
        if (c.lcMessages) environment.Set("LC_MESSAGES", c.lcMessages);
        if (c.lang) environment.Set("LANG", c.lang);
        EXPECT_EQ(platform::UserDefaultUILanguage(), c.id)
            << (c.language ? c.language : "-") << " " << (c.lcAll ? c.lcAll : "-") << " "
            << (c.lcMessages ? c.lcMessages : "-") << " " << (c.lang ? c.lang : "-");
    }
}

TEST(UiLanguage, ClientLocaleNames) {
    struct Case {
        const char* name;
        const char* expected;
    };
    // Unlike the numeric identifier, this name keeps a region it has no special entry for: "de_BE"
    // stays "de-BE". A bare "fr" gets a region, "pt_br" gets its upper case, and a name that is
    // not recognised becomes "xx".
    const Case cases[] = {
        {"en_US.UTF-8", "en-US"}, {"de_AT.UTF-8@euro", "de-AT"}, {"fr", "fr-FR"},
        {"pt_br", "pt-BR"}, {"C", "en-US"}, {"POSIX", "en-US"}, {"de_BE", "de-BE"},
        {"qq", "xx"}, {"garbage!", "xx"}, {"", "xx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::ClientLocaleNameFor(c.name), c.expected);
    }
    // Each step adds a variable without removing the earlier one, so the last check shows LC_ALL
    // winning while LANG is still set.
    LocaleEnvironment environment;
    EXPECT_EQ(platform::ClientLocaleName(), "en-US");
    environment.Set("LANG", "tr_TR.UTF-8");
    EXPECT_EQ(platform::ClientLocaleName(), "tr-TR");
    environment.Set("LC_ALL", "de_DE.UTF-8");
    EXPECT_EQ(platform::ClientLocaleName(), "de-DE");
}

}  // namespace
}  // namespace pw::i18n
