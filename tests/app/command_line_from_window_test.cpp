// A file named on the command line: taken, split at once into a fresh Output folder beside it.

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/spin_edit.h"
#include "app_test_support.h"

namespace pw::app::testing {
namespace {

// Restarts the fixture's window with chosen arguments and runs the command-line tick by a direct
// call, so that most tests here need not wait for the timer.
class CommandLineFromWindowTest : public AppFormTest {
protected:
    // Starts the window again with these arguments and lets its command-line tick run.
    void StartWith(const std::vector<std::string>& arguments) {
        // Set before the restart, because the window is given the environment when it is
        // constructed.
        environment.arguments = arguments;
        Restart();
        form->TimerParamTimer();
        // The split runs on a worker thread and must end before files and boxes are checked. When
        // none was started, this returns at once.
        EXPECT_TRUE(SplitEnded());
    }

    // Arguments are bytes in the encoding of local file names, so a path is encoded the way QFile
    // does it.
    static std::string Local(const QString& path) { return QFile::encodeName(path).toStdString(); }
};

TEST_F(CommandLineFromWindowTest, NoArgumentsStartNothing) {
    StartWith({});
    EXPECT_FALSE(form->TimerParam->isActive());
    EXPECT_EQ(form->Edit1->text(), "[None]");
    EXPECT_EQ(form->Edit2->text(), "[None]");
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(CommandLineFromWindowTest, TheFileIsSplitIntoTheNextFreeOutputFolder) {
    const QString input = WriteFile(QStringLiteral("data.csv"), "1\n2\n3\n");
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Output")));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Output (2)")));
    WriteFile(QStringLiteral("Output (3).csv"), "");  // a file of another name is no obstacle

    // StartWith does not fit here: the package size has to be set after the window is made and
    // before the tick starts the split.
    environment.arguments = {Local(input)};
    Restart();
    form->SpinEdit1->SetValue(2);
    form->TimerParamTimer();
    ASSERT_TRUE(SplitEnded());

    // Output and Output (2) exist as folders, so 3 is the first free number.
    const QString output = Path(QStringLiteral("Output (3)"));
    EXPECT_EQ(form->Edit1->text(), input);
    EXPECT_EQ(form->Edit2->text(), output);
    EXPECT_EQ(form->LastFolder, output);
    EXPECT_TRUE(form->Button5->isEnabled());
    EXPECT_EQ(FilesIn(output), (QStringList{"data_1.csv", "data_2.csv"}));
    // Three rows at two a package leave one row for the second file. It gets the UTF-8 mark and a
    // CRLF, although the input has bare LFs.
    EXPECT_EQ(ReadFile(output + "/data_2.csv"), kBom + "3\r\n");
    EXPECT_TRUE(FilesIn(Path(QStringLiteral("Output"))).isEmpty());
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].caption, "COMPLETE");
    EXPECT_EQ(dialogs.messages[0].text, "Completed!\r\rOutput Folder: " + output);
    EXPECT_FALSE(form->TimerParam->isActive());
}

TEST_F(CommandLineFromWindowTest, ArgumentsAreJoinedWithSingleBlanks) {
    // Two files whose names differ only in the number of blanks, so that the file taken shows how
    // the arguments were joined.
    const QString input = WriteFile(QStringLiteral("my  data.csv"), "1\n");
    const QString single = WriteFile(QStringLiteral("my data.csv"), "1\n");
    struct Case {
        std::vector<std::string> arguments;
        QString taken;  // empty: nothing happens
    };
    const std::vector<Case> cases{
        // Unquoted, the shell splits at the blanks; a run of blanks becomes one.
        {{Local(Path("my")), "data.csv"}, single},
        // Quoted, the path arrives whole.
        {{Local(single)}, single},
        {{Local(input)}, input},
        // Each argument brings its blank, an empty one too.
        {{Local(Path("my")), "", "data.csv"}, input},
        // Blanks and control characters around the whole are trimmed.
        {{"\t", Local(single), " "}, single},
        {{Local(Path("missing.csv"))}, QString()},
        {{Local(dir.path())}, QString()},
    };
    for (const Case& c : cases) {
        // front() needs a non-empty list, so a case must have at least one argument.
        SCOPED_TRACE(c.arguments.front() + " ...");
        // The fake outlives the restart; boxes of the case before would be counted again. The
        // Output folders of earlier cases stay too, and a later split moves on to the next free
        // number.
        dialogs.messages.clear();
        StartWith(c.arguments);
        EXPECT_EQ(form->Edit1->text(), c.taken.isEmpty() ? QStringLiteral("[None]") : c.taken);
        // A split that ran shows one box, its completion; arguments that name no file show none.
        EXPECT_EQ(dialogs.messages.size(), c.taken.isEmpty() ? 0u : 1u);
    }
}

TEST_F(CommandLineFromWindowTest, AFolderThatCannotBeMadeIsReportedAndNothingIsSplit) {
    const QString input = WriteFile(QStringLiteral("data.csv"), "1\n");
    // A plain file does not count as a taken folder, so Output stays the candidate and making it
    // fails.
    WriteFile(QStringLiteral("Output"), "not a folder");

    StartWith({Local(input)});

    ASSERT_EQ(dialogs.messages.size(), 1u);
    const auto& box = dialogs.messages[0];
    EXPECT_EQ(box.caption, "ERROR");
    EXPECT_EQ(box.text, "An error occurred while creating directory: " + Path("Output"));
    EXPECT_EQ(box.icon, MessageIcon::Error);
    EXPECT_EQ(box.buttons, static_cast<unsigned>(MessageButton::Ok));
    EXPECT_EQ(form->Edit1->text(), input);
    // The input stays chosen, but the output field shows the input's own folder instead of the one
    // that could not be made.
    EXPECT_EQ(form->Edit2->text(), dir.path());
    EXPECT_EQ(form->LastFolder, "");
    EXPECT_FALSE(form->Button5->isEnabled());
    EXPECT_TRUE(QFileInfo(Path("Output")).isFile());
    // No numbered folder is made as a substitute for the failed one.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(CommandLineFromWindowTest, TheTimerTakesTheCommandLineOnceTheWindowRuns) {
    const QString input = WriteFile(QStringLiteral("data.csv"), "1\n2\n");
    // Nothing calls TimerParamTimer in this test: the event loop below has to fire the timer by
    // itself.
    environment.arguments = {Local(input)};
    Restart();
    form->show();
    // The completion box ends the wait; the window stays open.
    dialogs.onMessage = [](const pw::platform::MessageRequest&) {
        // The exit is queued for the event loop instead of being made inside the box call, so the
        // code that showed the box can return first.
        QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    };
    // If no box appears within 5 seconds, exec() returns 1 and the test fails instead of hanging.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    watchdog.start(5000);
    EXPECT_EQ(QCoreApplication::exec(), 0);
    dialogs.onMessage = nullptr;

    EXPECT_EQ(FilesIn(Path("Output")), QStringList{"data_1.csv"});
    EXPECT_FALSE(form->TimerParam->isActive());
    EXPECT_TRUE(form->isVisible());
}

}  // namespace
}  // namespace pw::app::testing
