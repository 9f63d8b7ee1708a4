// Workbooks in the main window: the row count while "Reading Excel File..." shows, the split of
// the first worksheet through temp.csv in the data folder, LibreOffice started once for both,
// and a clear message when LibreOffice is missing.

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/data_folder.h"
#include "app_test_support.h"
#include "support/scoped_env.h"
#include "support/workbooks.h"

namespace pw::app::testing {
namespace {

using pw::test::ScopedEnv;

class WorkbookFromWindowTest : public AppFormTest {
protected:
    void SetUp() override {
        form->ListSeparator = QStringLiteral(",");
        QDir().mkpath(Path("tmp"));
    }
    std::string Local(const QString& name) const { return Path(name).toStdString(); }

    ScopedEnv locale_{"LC_ALL", "C.UTF-8"};
    // Private folders of the conversion land here, so the test can see them go.
    ScopedEnv tmp_{"TMPDIR", dir.filePath("tmp").toStdString()};
};

TEST_F(WorkbookFromWindowTest, CountsThenSplitsTheFirstWorksheetStartingLibreOfficeOnce) {
    // A soffice in front of the real one that notes every start.
    pw::test::WriteStandInSoffice(Local(""), "echo started >> '" + Local("starts.log") +
                                                 "'\nexec /usr/bin/soffice \"$@\"\n");
    ScopedEnv path("PATH", dir.path().toStdString() + ":/usr/bin:/bin");
    pw::test::MakeThreeSheetWorkbook(Local("Book.xlsx"));
    // Left over from a run that failed: never split.
    pw::test::WriteBytes((DataFolder + "temp.csv").toStdString(), "stale\r\n");
    QDir().mkpath(Path("out"));

    form->show();
    RecordStatuses();
    Choose(Path("Book.xlsx"), Path("out"));
    ASSERT_GE(statuses.size(), 3);
    EXPECT_EQ(statuses[0], "Reading Excel File...");
    EXPECT_EQ(statuses[1], "");
    EXPECT_TRUE(statuses[2].startsWith("Input File: Book.xlsx (")) << statuses[2].toStdString();
    EXPECT_TRUE(statuses[2].endsWith(" KB) (4 rows)")) << statuses[2].toStdString();
    EXPECT_EQ(form->InputRowCount, 4);
    EXPECT_EQ(form->Label4->text(), "1 file");
    EXPECT_TRUE(form->centralWidget()->isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    form->Button5->click();
    ASSERT_TRUE(SplitEnded(300000));
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].icon, MessageIcon::Information);
    EXPECT_EQ(form->StatusText(), "Completed");
    EXPECT_EQ(FilesIn(Path("out")), QStringList{"Book_1.csv"});
    EXPECT_EQ(ReadFile(Path("out/Book_1.csv")), kBom + QByteArray(pw::test::kFirstSheetText));
    EXPECT_FALSE(QFile::exists(DataFolder + "temp.csv"));
    EXPECT_EQ(ReadFile(Path("starts.log")), "started\n");

    // Another input: the kept text goes.
    EXPECT_FALSE(QDir(Path("tmp")).isEmpty());
    Choose(WriteFile("plain.csv", "a\n"), Path("out"));
    EXPECT_TRUE(QDir(Path("tmp")).isEmpty());
}

TEST_F(WorkbookFromWindowTest, WithoutLibreOfficeTheCountIsZeroAndNothingIsWritten) {
    QDir().mkpath(Path("no-programs"));
    ScopedEnv path("PATH", Local("no-programs"));
    const QString workbook = WriteFile("Book.xls", QByteArray("\xD0\xCF\x11\xE0 binary", 11));
    const QString missing = QString::fromUtf8(
        "Reading Excel workbooks needs LibreOffice Calc, which is not installed. Install it with "
        "\"sudo apt install libreoffice-calc-nogui\"");

    form->show();
    form->InputRowCount = 7;
    Choose(workbook, Path("out"));
    EXPECT_TRUE(form->StatusText().endsWith(" bytes) (0 rows)")) << form->StatusText().toStdString();
    EXPECT_EQ(form->InputRowCount, 0);
    EXPECT_TRUE(form->Label4->isHidden());
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, missing);
    EXPECT_EQ(dialogs.messages[0].icon, MessageIcon::Error);

    form->Button5->click();
    ASSERT_TRUE(SplitEnded());
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_EQ(dialogs.messages[1].text, missing);
    EXPECT_TRUE(FilesIn(Path("out")).isEmpty());
}

// Cancel while LibreOffice reads the workbook: the run ends at once, long before the conversion's
// time-out, with nothing written and nothing claiming completion.
TEST_F(WorkbookFromWindowTest, CancelWhileTheWorkbookIsReadEndsTheRunAtOnce) {
    const pw::test::ApplicationThatNeverAnswers application(dir.path().toStdString());
    ScopedEnv path("PATH", dir.path().toStdString() + ":/usr/bin:/bin");
    pw::test::MakeNumberedWorkbook(Local("Book.xlsx"), 1, 1);
    QDir().mkpath(Path("out"));
    form->CountInputLines1->setChecked(false);  // only the split reads the workbook
    Choose(Path("Book.xlsx"), Path("out"));

    form->Button5->click();
    application.WaitUntilUp();
    ASSERT_EQ(form->Button5->text(), "Cancel");
    // The conversion's length is unknown: the bar runs as a busy indicator meanwhile.
    const auto* bar = form->findChild<QProgressBar*>(QStringLiteral("StatusBar1Progress"));
    ASSERT_NE(bar, nullptr);
    for (QDeadlineTimer deadline(30000); bar->maximum() != 0 && !deadline.hasExpired();)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_FALSE(bar->isHidden());
    EXPECT_EQ(bar->maximum(), 0);
    form->Button5->click();
    ASSERT_TRUE(SplitEnded());

    EXPECT_TRUE(form->StatusText().startsWith("Cancelled: 0 packages written to "));
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_TRUE(FilesIn(Path("out")).isEmpty());
    EXPECT_FALSE(QFile::exists(DataFolder + "temp.csv"));
    EXPECT_EQ(form->Button5->text(), "Split CSV Into Multiple Files");
    EXPECT_TRUE(form->Button3->isEnabled());
    EXPECT_TRUE(application.HelperEnded());
}

// While a workbook is read for its row count, the Split button is its Cancel and Escape cancels
// too: the reading ends at once, LibreOffice with it, and the workbook stays the input, shown
// without a count. The earlier file's estimate is gone from the moment the workbook is taken.
TEST_F(WorkbookFromWindowTest, CancelAndEscapeStopTheReadingOfAWorkbook) {
    const pw::test::ApplicationThatNeverAnswers application(dir.path().toStdString());
    ScopedEnv path("PATH", dir.path().toStdString() + ":/usr/bin:/bin");
    pw::test::MakeNumberedWorkbook(Local("Book.xlsx"), 1, 1);
    const QString counted = WriteFile("counted.csv", "a\nb\nc\n");
    form->show();

    const std::vector<std::pair<const char*, std::function<void()>>> ways{
        {"the Split button", [this] { form->Button5->click(); }},
        {"Escape",
         [this] {
             QAction* escape = form->findChild<QAction*>(QStringLiteral("CancelCountShortcut"));
             ASSERT_NE(escape, nullptr);
             EXPECT_EQ(escape->shortcut(), QKeySequence(Qt::Key_Escape));
             escape->trigger();
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.first);
        form->DosyaSec(counted);
        form->DegisimKontrol();
        ASSERT_EQ(form->Label4->text(), "1 file");
        ASSERT_FALSE(form->Label4->isHidden());

        QString buttonText;
        bool buttonEnabled = false;
        bool chooserEnabled = true;
        bool estimateHidden = false;
        std::jthread canceller([&] {
            application.WaitUntilUp();
            QMetaObject::invokeMethod(
                form.get(),
                [&] {
                    buttonText = form->Button5->text();
                    buttonEnabled = form->Button5->isEnabled();
                    chooserEnabled = form->Button3->isEnabled();
                    estimateHidden = form->Label4->isHidden();
                    way.second();
                },
                Qt::QueuedConnection);
        });
        const auto started = std::chrono::steady_clock::now();
        dialogs.openFileAnswers.push_back(Path("Book.xlsx"));
        form->SelectCSVFile1->trigger();
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));

        EXPECT_EQ(buttonText, "Cancel");
        EXPECT_TRUE(buttonEnabled);
        EXPECT_FALSE(chooserEnabled);
        EXPECT_TRUE(estimateHidden);
        EXPECT_TRUE(application.HelperEnded());
        EXPECT_EQ(form->Edit1->text(), Path("Book.xlsx"));
        EXPECT_TRUE(form->StatusText().startsWith("Input File: Book.xlsx ("));
        EXPECT_FALSE(form->StatusText().contains("rows")) << form->StatusText().toStdString();
        EXPECT_EQ(form->InputRowCount, 0);
        EXPECT_TRUE(form->Label4->isHidden());
        EXPECT_EQ(form->Button5->text(), "Split CSV Into Multiple Files");
        EXPECT_TRUE(form->Button5->isEnabled());
        EXPECT_TRUE(form->Button3->isEnabled());
        EXPECT_TRUE(dialogs.messages.empty());
    }
}

// A workbook LibreOffice cannot open leaves Split off, with the failure in the status bar, until
// another file is taken.
TEST_F(WorkbookFromWindowTest, ADamagedWorkbookLeavesSplitOffAndTheStatusBarSaysWhy) {
    // Exports nothing, as LibreOffice does for a file it cannot open.
    pw::test::WriteStandInSoffice(Local(""), "exit 0\n");
    ScopedEnv path("PATH", dir.path().toStdString() + ":/usr/bin:/bin");
    const QString plain = WriteFile("plain.csv", "a\n");
    const QString broken = WriteFile("Broken.xlsx", "PK\x03\x04 not a workbook");
    Choose(plain, Path("out"));
    ASSERT_TRUE(form->Button5->isEnabled());

    dialogs.openFileAnswers.push_back(broken);
    form->SelectCSVFile1->trigger();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].icon, MessageIcon::Error);
    EXPECT_TRUE(dialogs.messages[0].text.contains("it is damaged, encrypted or not a workbook"));
    EXPECT_FALSE(form->Button5->isEnabled());
    EXPECT_TRUE(form->StatusText().startsWith("Cannot read workbook \""));
    EXPECT_TRUE(form->StatusText().endsWith("Broken.xlsx\"")) << form->StatusText().toStdString();
    EXPECT_TRUE(form->Label4->isHidden());

    // Another folder does not turn it back on; another file does.
    dialogs.folderAnswers.push_back(Path("elsewhere"));
    form->SelectOutputFolder1->trigger();
    EXPECT_FALSE(form->Button5->isEnabled());
    // The menu item says why nothing starts: the reason the workbook gave.
    form->SplitCSVIntoMultipleFiles1->trigger();
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_EQ(dialogs.messages[1].icon, MessageIcon::Error);
    EXPECT_EQ(dialogs.messages[1].text, dialogs.messages[0].text);
    Choose(plain, Path("out"));
    EXPECT_TRUE(form->Button5->isEnabled());
}

// Closing the window while LibreOffice reads a workbook for its row count does not wait for it.
TEST_F(WorkbookFromWindowTest, ClosingTheWindowWhileAWorkbookIsCountedDoesNotWaitForIt) {
    const pw::test::ApplicationThatNeverAnswers application(dir.path().toStdString());
    ScopedEnv path("PATH", dir.path().toStdString() + ":/usr/bin:/bin");
    pw::test::MakeNumberedWorkbook(Local("Book.xlsx"), 1, 1);
    form->show();
    ASSERT_TRUE(form->CountInputLines1->isChecked());

    const std::jthread closer([&] {
        application.WaitUntilUp();
        QMetaObject::invokeMethod(
            form.get(), [this] { form->close(); }, Qt::QueuedConnection);
    });
    const auto started = std::chrono::steady_clock::now();
    dialogs.openFileAnswers.push_back(Path("Book.xlsx"));
    form->SelectCSVFile1->trigger();  // the count runs until the window closes
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));

    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_TRUE(application.HelperEnded());
}

}  // namespace
}  // namespace pw::app::testing
