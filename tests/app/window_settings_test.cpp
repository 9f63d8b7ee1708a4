// The main window over its data folder: identity and caption, settings.ini kept across restarts,
// Reset to Defaults, Online Help and the interface language.

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "app/data_folder.h"
#include "app/package_names_dialog.h"
#include "app/spin_edit.h"
#include "identity/version_info.h"
#include "app_test_support.h"
#include "i18n/interface_language.h"
#include "support/confirmation.h"

#ifndef PW_BUILD_LANGUAGES_DIR
// The #ifndef guards let the build pass these values and still leave a string literal when it does
// not. A literal is required: QStringLiteral needs one, and the Online Help test joins
// PW_WEB_SITE_FOR_TESTS to a path by literal concatenation.
#define PW_BUILD_LANGUAGES_DIR ""
#endif
#ifndef PW_VERSION_PROBE
#define PW_VERSION_PROBE ""
#endif
#ifndef PW_VERSION_PROBE_BARE
#define PW_VERSION_PROBE_BARE ""
#endif
#ifndef PW_WEB_SITE_FOR_TESTS
#define PW_WEB_SITE_FOR_TESTS ""
#endif

namespace pw::app::testing {
namespace {

// Tests change environment or settings.ini first and then call Restart(), because the window picks
// both up as it starts. Restart() replaces the window, so a pointer to one of its controls must
// not be kept across it.
class WindowSettingsTest : public AppFormTest {
protected:
    void TearDown() override {
        // Later tests start from English, whatever this one loaded.
        form.reset();
        // The loaded language belongs to the process, not to the fixture, so it would outlast this
        // test. The window is destroyed first, so none is alive when its texts are taken away.
        pw::i18n::UnloadInterfaceLanguage();
    }



    // The Languages folder beside the program, as the build ships it.
    void InstallShippedLanguages() const {
        const QDir shipped(QStringLiteral(PW_BUILD_LANGUAGES_DIR));
        ASSERT_TRUE(shipped.exists()) << PW_BUILD_LANGUAGES_DIR;
        // Call this before RestartIn(), since the language is chosen while the window starts. It
        // can run once per program folder: QFile::copy refuses to overwrite, so a second call
        // would fail its assertion. A failed ASSERT here leaves only this helper, not the test
        // that called it.
        const QString target = environment.programFolder + "/Languages";
        ASSERT_TRUE(QDir().mkpath(target));
        for (const QString& name : shipped.entryList(QDir::Files))
            ASSERT_TRUE(QFile::copy(shipped.filePath(name), target + "/" + name));
    }

    // Starts the window again in the user's language.
    void RestartIn(std::uint16_t languageId) {
        environment.userLanguageId = languageId;
        Restart();
    }

    // Runs Reset to Defaults inside the event loop, which it ends when answered Yes.
    int ResetInsideTheEventLoop() {
        // The watchdog turns a reset that never ends the program into exit code 1 after two
        // seconds instead of a hanging test. A return value of 0 therefore means that the reset
        // itself ended the loop.
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        watchdog.start(2000);
        // The trigger is queued rather than called, because a request to quit has no effect before
        // exec() is running. The answer to the question must already be in dialogs.messageAnswers,
        // since nothing can add it once the loop has started.
        QTimer::singleShot(0, [this] { form->ResettoDefaults1->trigger(); });
        return QCoreApplication::exec();
    }
};

TEST_F(WindowSettingsTest, CaptionAndIdentityComeFromTheProgramsVersionBlock) {
    EXPECT_EQ(form->windowTitle(), "MERIDUX - Parcelwright");
    EXPECT_EQ(identity::AppWindowTitle, "MERIDUX - Parcelwright");
    EXPECT_EQ(identity::AppCompanyName, "MERIDUX");
    EXPECT_EQ(identity::AppProductName, "Parcelwright");
    EXPECT_EQ(identity::AppVersionText, "2.0");
    EXPECT_TRUE(dialogs.messages.empty());

    // The identity values are shared by the process and read again at each start from the program
    // named here. After Restart() the same expressions must give the probe's values, with nothing
    // left of the first program's.
    environment.executablePath = QStringLiteral(PW_VERSION_PROBE);
    Restart();
    // The title is the company, " - " and the product. The two escaped bytes are the UTF-8 form of
    // a capital U with umlaut, which shows that text outside ASCII survives the reading.
    EXPECT_EQ(form->windowTitle(), QString::fromUtf8("Probe Works - Probe Tool \xC3\x9C"));
    EXPECT_EQ(identity::AppVersionText, "10.12");
}

TEST_F(WindowSettingsTest, AProgramWithoutAVersionBlockSaysSoOnceAndRunsOn) {
    environment.executablePath = QStringLiteral(PW_VERSION_PROBE_BARE);
    Restart();

    ASSERT_EQ(dialogs.messages.size(), 1u);
    // The product name is empty at this point, as checked below, so the caption of this box cannot
    // come from the version block.
    EXPECT_EQ(dialogs.messages[0].caption, "Parcelwright");
    EXPECT_EQ(dialogs.messages[0].icon, MessageIcon::Error);
    EXPECT_FALSE(dialogs.messages[0].text.isEmpty());
    // With company and product both empty, only the separator of the title is left.
    EXPECT_EQ(form->windowTitle(), " - ");
    EXPECT_EQ(identity::AppVersionText, "65535.65535");
    EXPECT_EQ(identity::AppProductName, "");

    // Settings still work, beside the program.
    form->SpinEdit1->SetValue(9);
    EXPECT_EQ(Settings(), kBom + "[Settings]\r\nNumber=9\r\n\r\n");
    // Still the one box from the start: saving a setting must not report the absent version block
    // again.
    EXPECT_EQ(dialogs.messages.size(), 1u);
}

TEST_F(WindowSettingsTest, DataFolderIsBesideAWritableProgramElseInTheUsersConfigFolder) {
    EXPECT_EQ(DataFolder, environment.programFolder + "/");
    // Finding out whether the program folder can be written to must leave no file of this name
    // behind.
    EXPECT_FALSE(QFileInfo::exists(environment.programFolder + "/chk.tmp"));

    // A program folder where nothing can be made (here: one that does not exist).
    environment.programFolder = home.filePath(QStringLiteral("missing/program"));
    Restart();
    // The fallback path is made of the configuration folder, the company and the product. It ends
    // in a slash because file names are appended to DataFolder directly.
    const QString expected = environment.configFolder + "/MERIDUX/Parcelwright/";
    EXPECT_EQ(DataFolder, expected);
    // The click forces a first save, so reading the file back proves that the fallback folder
    // exists and is really the one used.
    form->CheckBox1->click();
    QFile file(expected + "settings.ini");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), kBom + "[Settings]\r\nFirstRowHeader=ON\r\n\r\n");
}

TEST_F(WindowSettingsTest, StartUpWritesNothingAndTheFirstChangeWritesOneKey) {
    EXPECT_FALSE(QFileInfo::exists(SettingsPath()));
    Restart();
    EXPECT_FALSE(QFileInfo::exists(SettingsPath()));

    form->UTF16LE1->trigger();
    EXPECT_EQ(Settings(), kBom + "[Settings]\r\nInputEncoding=UTF16LE\r\n\r\n");
    form->SpinEdit1->SetValue(7);
    form->UTF81->trigger();
    // InputEncoding keeps its place ahead of Number although it was written last: changing a key
    // replaces its value where it stands, and a new key goes to the end. An option that was never
    // touched gets no line.
    EXPECT_EQ(Settings(), kBom + "[Settings]\r\nInputEncoding=UTF8\r\nNumber=7\r\n\r\n");
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(WindowSettingsTest, EveryOptionSurvivesARestart) {
    // One option to try: change operates the window as a user would, and shown tells whether the
    // window now presents the result. shown runs twice, before and after the restart, so it must
    // look at the current form each time.
    struct Case {
        const char* name;
        std::function<void()> change;
        std::function<bool()> shown;
    };
    // True when item is checked and nothing else in the group is. With UTF81 as item, a checked
    // ANSI1 fails it, and so does an unchecked UTF81.
    const auto only = [](QAction* item, std::vector<QAction*> group) {
        for (QAction* other : group)
            if (other->isChecked() != (other == item)) return false;
        return true;
    };
    // A function rather than a stored list, because Restart() builds a new window and the actions
    // collected from the old one would dangle.
    const auto inputs = [this] {
        return std::vector<QAction*>{form->AutoDetect1, form->ANSI1, form->UTF81, form->UTF16BE1,
                                     form->UTF16LE1};
    };
    const auto outputs = [this] {
        return std::vector<QAction*>{form->ANSI2, form->UTF82, form->UTF8BOM1, form->UTF16BEBOM1,
                                     form->UTF16LEBOM1};
    };
    std::vector<Case> cases{
        {"extension",
         [this] {
             dialogs.inputAnswers.push_back(QStringLiteral(".txt"));
             form->OutputFileExtension1->trigger();
         },
         [this] { return form->OutputExtension == ".txt"; }},
        {"empty extension",
         [this] {
             // An empty extension leads to a question, so this case has to queue two answers: the
             // text for the input box and then Yes for the confirmation. Without the Yes the
             // change would not be confirmed.
             dialogs.inputAnswers.push_back(QString(""));
             dialogs.messageAnswers.push_back(MessageButton::Yes);
             form->OutputFileExtension1->trigger();
             // Its question is the only box; the end of the test looks for any other.
             EXPECT_EQ(std::exchange(dialogs.messages, {}).size(), 1u);
         },
         [this] { return form->OutputExtension.isEmpty(); }},
        {"rows per package", [this] { form->SpinEdit1->SetValue(1234); },
         [this] { return form->SpinEdit1->Value() == 1234; }},
        {"first row header", [this] { form->CheckBox1->click(); },
         [this] {
             // Ticking the first box makes the second one available but does not tick it.
             return form->CheckBox1->isChecked() && form->CheckBox2->isEnabled() &&
                    !form->CheckBox2->isChecked();
         }},
        {"header in each package",
         [this] {
             // The order matters: the second box is disabled until the first is ticked, and
             // QAbstractButton::click() does nothing on a disabled button.
             form->CheckBox1->click();
             form->CheckBox2->click();
         },
         [this] {
             return form->CheckBox1->isChecked() && form->CheckBox2->isChecked() &&
                    form->CheckBox2->isEnabled();
         }},
        {"count input lines off", [this] { form->CountInputLines1->trigger(); },
         [this] { return !form->CountInputLines1->isChecked(); }},
        {"keep original filename off", [this] { form->KeepOriginalFilename1->trigger(); },
         [this] { return !form->KeepOriginalFilename1->isChecked(); }},
        {"keep quoted line breaks on", [this] { form->KeepQuotedLineBreaks1->trigger(); },
         [this] { return form->KeepQuotedLineBreaks1->isChecked(); }},
    };
    for (const char* item : {"AutoDetect1", "ANSI1", "UTF81", "UTF16BE1", "UTF16LE1"}) {
        // The action is looked up by object name inside the lambdas, so each call finds the one in
        // the current window. This relies on the object names being the same as the member names.
        // The name is captured by value, as the loop variable is gone when the lambdas run.
        const QString name = QLatin1String(item);
        cases.push_back({item, [this, name] { form->findChild<QAction*>(name)->trigger(); },
                         [this, name, only, inputs] {
                             return only(form->findChild<QAction*>(name), inputs());
                         }});
    }
    for (const char* item : {"ANSI2", "UTF82", "UTF8BOM1", "UTF16BEBOM1", "UTF16LEBOM1"}) {
        const QString name = QLatin1String(item);
        cases.push_back({item, [this, name] { form->findChild<QAction*>(name)->trigger(); },
                         [this, name, only, outputs] {
                             return only(form->findChild<QAction*>(name), outputs());
                         }});
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The file goes before the restart, so the window starts from defaults. The other way
        // round, it would still hold the values of the previous case.
        QFile::remove(SettingsPath());
        Restart();
        c.change();
        // This has to hold before the restart as well; otherwise a change that never took effect
        // would look like one that was not saved.
        ASSERT_TRUE(c.shown());
        Restart();
        EXPECT_TRUE(c.shown());
        // Only what was changed: the other options show their defaults.
        if (std::string(c.name) != "rows per package") {
            // 50 is the default number of rows. The case left out is the one that stores 1234
            // itself.
            EXPECT_EQ(form->SpinEdit1->Value(), 50);
        }
    }
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(WindowSettingsTest, StoredValuesAreAppliedExactlyAsWritten) {
    struct Case {
        const char* lines;
        std::function<bool()> shown;
    };
    // Values must match exactly, case included, or the default stays: "on" leaves the first box
    // unticked, "off" leaves line counting on. Key names ignore case, and the blank before ".tsv"
    // is dropped. Numbers are brought into 1 to 999999999, so -5 becomes 1 and 1000000000 becomes
    // 999999999. Text that is no number, or one too large for 32 bits such as 99999999999, gives
    // the default 50, while 0x10 is read as hexadecimal 16.
    const std::vector<Case> cases{
        {"FirstRowHeader=on", [this] { return !form->CheckBox1->isChecked(); }},
        {"CountInputLines=off", [this] { return form->CountInputLines1->isChecked(); }},
        {"KeepOriginalFilename=Off", [this] { return form->KeepOriginalFilename1->isChecked(); }},
        {"KeepOriginalFilename=OFF", [this] { return !form->KeepOriginalFilename1->isChecked(); }},
        // Checked but disabled: the first box was not ticked.
        {"IncludeHeader=ON",
         [this] {
             return form->CheckBox2->isChecked() && !form->CheckBox2->isEnabled() &&
                    !form->CheckBox1->isChecked();
         }},
        {"InputEncoding=UTF-8", [this] { return form->AutoDetect1->isChecked(); }},
        {"InputEncoding=UTF16BE", [this] { return form->UTF16BE1->isChecked(); }},
        {"OutputEncoding=utf8", [this] { return form->UTF8BOM1->isChecked(); }},
        {"OutputEncoding=ANSI", [this] { return form->ANSI2->isChecked(); }},
        {"Number=0", [this] { return form->SpinEdit1->Value() == 1; }},
        {"Number=-5", [this] { return form->SpinEdit1->Value() == 1; }},
        {"Number=1000000000", [this] { return form->SpinEdit1->Value() == 999999999; }},
        {"Number=99999999999", [this] { return form->SpinEdit1->Value() == 50; }},
        {"Number=abc", [this] { return form->SpinEdit1->Value() == 50; }},
        {"Number=0x10", [this] { return form->SpinEdit1->Value() == 16; }},
        {"OutputFileExtension=", [this] { return form->OutputExtension.isEmpty(); }},
        {"outputfileextension= .tsv", [this] { return form->OutputExtension == ".tsv"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        WriteSettings(kBom + "[Settings]\r\n" + QByteArray(c.lines) + "\r\n");
        Restart();
        EXPECT_TRUE(c.shown());
        // Exactly one item of each encoding group.
        int input = 0, output = 0;
        // isChecked() adds 0 or 1, so the sums count the checked items. An unknown value such as
        // "UTF-8" must still leave one item chosen, not none.
        for (QAction* item : {form->AutoDetect1, form->ANSI1, form->UTF81, form->UTF16BE1,
                              form->UTF16LE1})
            input += item->isChecked();
        for (QAction* item : {form->ANSI2, form->UTF82, form->UTF8BOM1, form->UTF16BEBOM1,
                              form->UTF16LEBOM1})
            output += item->isChecked();
        EXPECT_EQ(input, 1);
        EXPECT_EQ(output, 1);
    }
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(WindowSettingsTest, ValuesAppliedThroughTheControlsAreWrittenBack) {
    WriteSettings(kBom + "[Settings]\r\nNumber=0\r\nFirstRowHeader=ON\r\nIncludeHeader=ON\r\n"
                         "CountInputLines=OFF\r\n; a note\r\n");
    // Nothing is changed by hand after this start, so the rewritten file below comes from loading
    // alone. Number=0 is raised to 1 by the field, and that corrected value is what gets stored.
    Restart();
    // The field and the boxes ran their change handling; the toggle items were set directly,
    // and the note is gone.
    EXPECT_EQ(Settings(), kBom + "[Settings]\r\nNumber=1\r\nFirstRowHeader=ON\r\n"
                                 "IncludeHeader=ON\r\nCountInputLines=OFF\r\n\r\n");
    EXPECT_TRUE(form->CheckBox2->isEnabled());

    // Unticking the first box stores both boxes as off.
    form->CheckBox1->click();
    // Only the first box was clicked, yet IncludeHeader turns OFF too, because a header in each
    // package depends on there being a header row.
    EXPECT_EQ(Settings(), kBom + "[Settings]\r\nNumber=1\r\nFirstRowHeader=OFF\r\n"
                                 "IncludeHeader=OFF\r\nCountInputLines=OFF\r\n\r\n");
}

TEST_F(WindowSettingsTest, AFileThatIsNotUtf8IsDeletedAndEveryOptionStartsAtItsDefault) {
    // Saved in a single-byte code page: "ü" as one byte.
    WriteSettings("[Settings]\r\nOutputFileExtension=.\xFC\r\nFirstRowHeader=ON\r\nNumber=7\r\n");
    Restart();
    // One bad byte costs the whole file: the valid FirstRowHeader=ON and Number=7 are dropped with
    // the extension. The file is removed without a box and not written anew until something
    // changes.
    EXPECT_FALSE(QFileInfo::exists(SettingsPath()));
    EXPECT_EQ(form->OutputExtension, ".csv");
    EXPECT_FALSE(form->CheckBox1->isChecked());
    EXPECT_EQ(form->SpinEdit1->Value(), 50);
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(WindowSettingsTest, ASettingThatCannotBeSavedIsReportedAndTheWindowCarriesOn) {
    // A folder where the file should be: it can be neither read, nor removed, nor replaced.
    ASSERT_TRUE(QDir().mkpath(SettingsPath()));
    Restart();
    // Failing to read the settings is silent; only a failed save is reported.
    EXPECT_TRUE(dialogs.messages.empty());

    form->CheckBox1->click();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].caption, "Parcelwright");
    EXPECT_EQ(dialogs.messages[0].icon, MessageIcon::Error);
    // The click took effect all the same.
    EXPECT_TRUE(form->CheckBox1->isChecked());
    EXPECT_TRUE(form->CheckBox2->isEnabled());

    form->CountInputLines1->trigger();
    // Each failed save brings its own box, so the second change makes the count two. The option
    // still switches in the window and simply will not be there at the next start.
    EXPECT_EQ(dialogs.messages.size(), 2u);
    EXPECT_FALSE(form->CountInputLines1->isChecked());
    EXPECT_TRUE(QFileInfo(SettingsPath()).isDir());
}

TEST_F(WindowSettingsTest, TwoInstancesShareTheFileAndTheLastWriterWins) {
    // Built before the first window writes anything, so it starts from defaults and has no Number
    // to store. It shares the fixture's dialogs, shell and environment, and so the same data
    // folder.
    TAppForm second(dialogs, shell, environment);
    form->SpinEdit1->SetValue(7);
    EXPECT_EQ(Settings(), kBom + "[Settings]\r\nNumber=7\r\n\r\n");
    // The second window never saw the first one's change; its write replaces the file whole.
    second.CheckBox1->click();
    // Number=7 is lost here, because a window writes the settings it knows and does not merge in
    // what is on disk.
    EXPECT_EQ(Settings(), kBom + "[Settings]\r\nFirstRowHeader=ON\r\n\r\n");
    // Hidden files are listed as well, so a temporary file left over from saving would show up.
    EXPECT_TRUE(QDir(environment.programFolder).entryList(QDir::Files | QDir::Hidden) ==
                QStringList{"settings.ini"});
}

TEST_F(WindowSettingsTest, ResetToDefaultsAnsweredNoChangesNothing) {
    form->SpinEdit1->SetValue(7);
    // Compared byte for byte after the No, so even a rewrite with other contents would be noticed.
    const QByteArray before = Settings();
    dialogs.messageAnswers.push_back(MessageButton::No);
    form->ResettoDefaults1->trigger();

    ASSERT_EQ(dialogs.messages.size(), 1u);
    const auto& box = dialogs.messages[0];
    test::ExpectConfirmation(box, "Restart Application?", MessageButton::Yes);
    EXPECT_EQ(box.buttonCaptions, (QStringList{"Yes", "No"}));
    EXPECT_EQ(Settings(), before);
    EXPECT_EQ(shell.restarts, 0);
    EXPECT_EQ(form->SpinEdit1->Value(), 7);
}

TEST_F(WindowSettingsTest, ResetToDefaultsAnsweredYesRemovesTheFileRestartsAndEnds) {
    form->SpinEdit1->SetValue(7);
    form->CheckBox1->click();
    dialogs.messageAnswers.push_back(MessageButton::Yes);

    // 0 means the reset ended the event loop itself; 1 would come from the watchdog.
    EXPECT_EQ(ResetInsideTheEventLoop(), 0);

    // The window still held 7 and a ticked box when the file was removed, so nothing on the way
    // out may save the settings again.
    EXPECT_FALSE(QFileInfo::exists(SettingsPath()));
    EXPECT_EQ(shell.restarts, 1);
    EXPECT_EQ(dialogs.messages.size(), 1u);
    // The next start shows every default.
    Restart();
    EXPECT_EQ(form->SpinEdit1->Value(), 50);
    EXPECT_FALSE(form->CheckBox1->isChecked());
    EXPECT_FALSE(QFileInfo::exists(SettingsPath()));
}

TEST_F(WindowSettingsTest, OnlineHelpOpensTheProductsPageOnTheMakersSite) {
    // The variable belongs to the whole process, so the test puts it back for those that follow.
    // Remembering whether it was set lets an unset variable be unset again rather than left empty.
    const bool had = qEnvironmentVariableIsSet("PARCELWRIGHT_WEB_SITE");
    const QByteArray saved = qgetenv("PARCELWRIGHT_WEB_SITE");
    qunsetenv("PARCELWRIGHT_WEB_SITE");
    form->Help2->trigger();
    // No restart lies between the two triggers, so the address has to be worked out each time Help
    // is used. The value ends in a slash, and the expected address still has just one before
    // "help".
    qputenv("PARCELWRIGHT_WEB_SITE", "http://127.0.0.1:9/");
    form->Help2->trigger();
    if (had) qputenv("PARCELWRIGHT_WEB_SITE", saved);
    else qunsetenv("PARCELWRIGHT_WEB_SITE");

    EXPECT_EQ(shell.openedAddresses,
              (QStringList{QStringLiteral(PW_WEB_SITE_FOR_TESTS "/help/parcelwright/"),
                           "http://127.0.0.1:9/help/parcelwright/"}));
    EXPECT_EQ(form->Help2->shortcut(), QKeySequence(Qt::Key_F1));
    // A shortcut works only for an action that belongs to a widget, so F1 depends on the window
    // having this one in its list.
    EXPECT_TRUE(form->actions().contains(form->Help2));
    // A desktop that cannot open it is no error: the address is given to be opened otherwise.
    EXPECT_TRUE(dialogs.messages.empty());
    shell.throwOnOpen = true;
    form->Help2->trigger();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].icon, MessageIcon::Information);
    // The variable has been restored by now and may hold anything, so the expected text uses the
    // address last recorded instead of a fixed one. The address is recorded even when opening
    // fails.
    EXPECT_EQ(dialogs.messages[0].text, "No browser could open the help page. Its address:\r\r" +
                                            shell.openedAddresses.back());
}

TEST_F(WindowSettingsTest, TheUsersLanguageTranslatesTheBoxesButNotTheWindow) {
    InstallShippedLanguages();
    RestartIn(1031);  // de-DE
    EXPECT_TRUE(dialogs.messages.empty());
    // The window's own texts stay English even with the German file loaded.
    EXPECT_EQ(form->Button3->text(), "Select CSV File...");

    dialogs.messageAnswers.push_back(MessageButton::No);
    form->ResettoDefaults1->trigger();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].caption, QString::fromUtf8("Best\xC3\xA4tigung"));
    EXPECT_EQ(dialogs.messages[0].text, "Anwendung neu starten?");
    EXPECT_EQ(dialogs.messages[0].buttonCaptions, (QStringList{"Ja", "Nein"}));

    // The completion box of a split.
    const QString input = WriteFile(QStringLiteral("data.csv"), "1\n2\n");
    Choose(input, Path(QStringLiteral("out")));
    form->Button5->click();
    ASSERT_TRUE(SplitEnded());
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_EQ(dialogs.messages[1].caption, "FERTIG");

    // A language without a file stays English.
    RestartIn(1041);  // ja-JP
    dialogs.messageAnswers.push_back(MessageButton::No);
    form->ResettoDefaults1->trigger();
    // The German file is still in the folder, so this also shows that the previous language does
    // not linger when the new one has no file.
    EXPECT_EQ(dialogs.messages.back().caption, "Confirmation");
}

// The texts the program adds of its own speak the user's language in its boxes, its status texts
// and the Split by Column window; the window's own captions stay English.
TEST_F(WindowSettingsTest, TheProgramsOwnTextsSpeakTheUsersLanguage) {
    InstallShippedLanguages();
    RestartIn(1031);  // de-DE
    form->show();
    form->SplitCSVIntoMultipleFiles1->trigger();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, QString::fromUtf8("Keine Eingabedatei gew\xC3\xA4hlt. "
                                                          "W\xC3\xA4hlen Sie zuerst eine mit "
                                                          "Select CSV File..."));
    form->SplitByColumn1->trigger();
    EXPECT_EQ(form->StatusText(), QString::fromUtf8("W\xC3\xA4hlen Sie zuerst eine Eingabedatei"));

    // A run that ends with a warning: the header alone makes no package.
    const QString header = WriteFile(QStringLiteral("header.csv"), "Country;City\n");
    Choose(header, Path(QStringLiteral("out")));
    // With the only line taken as the header, no data rows are left to fill a package.
    form->CheckBox1->setChecked(true);
    form->Button5->click();
    ASSERT_TRUE(SplitEnded());
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_EQ(dialogs.messages[1].caption, "FERTIG");
    EXPECT_TRUE(dialogs.messages[1].text.startsWith("Mit einer Warnung abgeschlossen!\r\r"))
        << dialogs.messages[1].text.toStdString();

    // A run that fails: its folder cannot be made.
    const QString blocked = WriteFile(QStringLiteral("blocked"), "a file");
    dialogs.folderAnswers.push_back(blocked + "/out");
    form->SelectOutputFolder1->trigger();
    form->Button5->click();
    ASSERT_TRUE(SplitEnded());
    EXPECT_TRUE(form->StatusText().startsWith("Aufteilen fehlgeschlagen: "))
        << form->StatusText().toStdString();

    // The Split by Column window.
    const QString sales = WriteFile(QStringLiteral("sales.csv"), "Country;City\nDE;Berlin\n");
    Choose(sales, Path(QStringLiteral("out")));
    QStringList seen;
    // Triggering Split by Column blocks until its modal window closes, so the timer has to be
    // running beforehand. It fires inside the dialog's own event loop, collects the texts and
    // rejects the dialog, which lets trigger() return. The comparison waits until after that.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        // Stopped as soon as the dialog is found, so its texts are collected only once.
        poll.stop();
        seen << dialog->windowTitle()
             << dialog->findChild<QLabel*>(QStringLiteral("PreviewInfo"))->text()
             << dialog->findChild<QListWidget*>(QStringLiteral("ColumnList"))->item(0)->text()
             << dialog->findChild<QLabel*>(QStringLiteral("ThenByTitle"))->text()
             << dialog->findChild<QPushButton*>(QStringLiteral("MoveUp"))->text()
             << dialog->findChild<QCheckBox*>(QStringLiteral("FolderPerValue"))->text();
        for (QAbstractButton* button : dialog->findChild<QDialogButtonBox*>()->buttons())
            seen << button->text();
        dialog->reject();
    });
    poll.start(10);
    form->SplitByColumn1->trigger();
    // Button texts are compared with their & marks, which name the shortcut letter, so a
    // translation that loses one fails here.
    EXPECT_EQ(seen, (QStringList{"Nach Spalte teilen", "Trennzeichen: ; (Semikolon)    Kodierung: UTF-8",
                                 "(keine)", "Danach nach (in dieser Reihenfolge):", "Nach &oben",
                                 "Ein Ordner je Wert (Spalte=Wert), wie Spark und DuckDB "
                                 "Partitionen lesen",
                                 "OK", "Abbrechen"}));
    EXPECT_EQ(form->SplitByColumn1->text(), "Split &by Column...");

    // The Package Names window: its prompt with the placeholders put in after the lookup.
    ActOnDialogOpenedBy<PackageNamesDialog>(*form, *form->PackageNames1, [](PackageNamesDialog& dialog) {
        QStringList texts{dialog.windowTitle()};
        for (const QLabel* label : dialog.findChildren<QLabel*>()) {
            // The example label shows a computed name, so it is left out of the exact comparison
            // and checked below by its opening word alone.
            if (label->objectName() != "NameExample") texts << label->text();
        }
        EXPECT_EQ(texts, (QStringList{"Paketnamen", "Namensvorlage ({name}, {n}, {n:03}, {value}, "
                                                    "{ext}; leer: die Standardnamen):"}));
        EXPECT_TRUE(dialog.findChild<QLabel*>("NameExample")->text().startsWith("Beispiel: "));
        dialog.reject();
    });
}

TEST_F(WindowSettingsTest, AnUnusableLanguageFileIsReportedOnceAndTheProgramRunsInEnglish) {
    const QString languages = environment.programFolder + "/Languages";
    ASSERT_TRUE(QDir().mkpath(languages));
    QFile mapping(languages + "/LanguageCodes.csv");
    ASSERT_TRUE(mapping.open(QIODevice::WriteOnly));
    // The mapping leads from language id 1031 to the file name. Both files must be there, or the
    // program would treat German as a language without a file and report nothing.
    mapping.write("1031,German.lang.txt\r\n");
    mapping.close();
    QFile german(languages + "/German.lang.txt");
    ASSERT_TRUE(german.open(QIODevice::WriteOnly));
    // 0xE4 opens a three-byte sequence in UTF-8, and the "t" after it cannot continue one, so
    // decoding fails. The escape ends by itself, since "t" is not a hexadecimal digit.
    german.write("{Confirmation}Best\xE4tigung\r\n");  // Latin-1, not UTF-8
    german.close();

    RestartIn(1031);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].caption, "Parcelwright");
    EXPECT_EQ(dialogs.messages[0].icon, MessageIcon::Error);
    // This is the Windows system text for ERROR_NO_UNICODE_TRANSLATION, expected word for word.
    EXPECT_EQ(dialogs.messages[0].text,
              "No mapping for the Unicode character exists in the target multi-byte code page.");

    dialogs.messageAnswers.push_back(MessageButton::No);
    form->ResettoDefaults1->trigger();
    // The second box is the question itself, so using a text after the failed load does not repeat
    // the report.
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_EQ(dialogs.messages[1].caption, "Confirmation");
    EXPECT_EQ(dialogs.messages[1].buttonCaptions, (QStringList{"Yes", "No"}));
}

}  // namespace
}  // namespace pw::app::testing
