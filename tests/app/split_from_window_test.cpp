// Splits started from the main window: the files, the status texts and the boxes.

#include <QAction>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include "app/elided_label.h"
#include "app/spin_edit.h"
#include "support/confirmation.h"
#include "support/full_disk.h"
#include "app_test_support.h"
#include "i18n/interface_language.h"

#ifndef PW_BUILD_LANGUAGES_DIR
#define PW_BUILD_LANGUAGES_DIR ""
#endif

namespace pw::app::testing {
namespace {

class SplitFromWindowTest : public AppFormTest {
protected:
    void SetUp() override { RecordStatuses(); }

    QString Out() const { return Path(QStringLiteral("out")); }

    // Each shown text is one of the run's texts, in the run's order, none twice.
    static void ExpectShownInOrder(const QStringList& shown, const QStringList& run) {
        qsizetype next = 0;
        for (const QString& text : shown) {
            const qsizetype at = run.indexOf(text, next);
            ASSERT_GE(at, 0) << "out of order or unknown: " << text.toStdString();
            next = at + 1;
        }
    }
};

TEST_F(SplitFromWindowTest, WritesThePackagesReportsEachAndShowsTheCompletionBox) {
    const QString input = WriteFile(QStringLiteral("data.csv"), "id,name\n1,a\n2,b\n3,c\n4,d\n");
    Choose(input, Out());
    form->SpinEdit1->SetValue(2);
    form->CheckBox1->click();
    form->CheckBox2->click();

    form->Button5->click();
    ASSERT_TRUE(SplitEnded());

    EXPECT_EQ(FilesIn(Out()), (QStringList{"data_1.csv", "data_2.csv"}));
    EXPECT_EQ(ReadFile(Out() + "/data_1.csv"), kBom + "id,name\r\n1,a\r\n2,b\r\n");
    EXPECT_EQ(ReadFile(Out() + "/data_2.csv"), kBom + "id,name\r\n3,c\r\n4,d\r\n");
    // Shown at most about 30 times a second, so texts may be left out; the order stays, and the
    // last package and the end are always shown.
    ExpectShownInOrder(statuses, {"Input File: data.csv (24 bytes) (5 rows)",
                                  "Writing " + Out() + "/data_1.csv...",
                                  "Writing " + Out() + "/data_2.csv...", "Completed"});
    ASSERT_GE(statuses.size(), 3);
    EXPECT_EQ(statuses.mid(statuses.size() - 2),
              (QStringList{"Writing " + Out() + "/data_2.csv...", "Completed"}));
    EXPECT_EQ(form->StatusText(), "Completed");

    ASSERT_EQ(dialogs.messages.size(), 1u);
    const auto& box = dialogs.messages.front();
    EXPECT_EQ(box.caption, "COMPLETE");
    EXPECT_EQ(box.text, "Completed!\r\rOutput Folder: " + Out());
    EXPECT_EQ(box.icon, MessageIcon::Information);
    EXPECT_EQ(box.buttons, static_cast<unsigned>(MessageButton::Ok));
    EXPECT_TRUE(form->Button5->isEnabled());
}

// A header row and no data row: no package, whichever of the two header boxes is ticked, for
// text, gzip and workbook packages, and the completion box says why the folder stays empty.
TEST_F(SplitFromWindowTest, AHeaderAloneMakesNoPackageAndTheCompletionBoxSaysSo) {
    const QString input = WriteFile(QStringLiteral("h.csv"), "id,v,w\r\n");
    Choose(input, Out());
    form->CheckBox1->click();
    const std::vector<std::function<void()>> settings = {
        [] {},
        [this] { form->CheckBox2->click(); },                         // repeated
        [this] { form->CompressPackages1->actions()[1]->trigger(); },  // gzip
        [this] {
            form->CompressPackages1->actions()[0]->trigger();
            form->OutputFormat1->actions()[1]->trigger();  // workbooks
        },
    };
    for (std::size_t i = 0; i < settings.size(); ++i) {
        settings[i]();
        form->Button5->click();
        ASSERT_TRUE(SplitEnded());
        EXPECT_EQ(FilesIn(Out()), QStringList{}) << i;
        EXPECT_EQ(form->StatusText(), "Completed");
    }
    EXPECT_EQ(form->CurrentSplitJob().format, engine::PackageFormat::Xlsx);
    ASSERT_EQ(dialogs.messages.size(), settings.size());
    for (const auto& box : dialogs.messages) {
        EXPECT_EQ(box.caption, "COMPLETE");
        EXPECT_EQ(box.text, "Completed with a warning!\r\rThe input holds only its header row: no "
                            "package was written.\r\rOutput Folder: " + Out());
        EXPECT_EQ(box.icon, MessageIcon::Warning);
    }
}

TEST_F(SplitFromWindowTest, MenuItemSplitsLikeTheButtonAndNeverOverwrites) {
    const QString input = WriteFile(QStringLiteral("data.csv"), "1\n2\n3\n");
    Choose(input, Out());
    form->KeepOriginalFilename1->trigger();

    for (int run = 0; run < 2; ++run) {
        form->SplitCSVIntoMultipleFiles1->trigger();
        ASSERT_TRUE(SplitEnded());
    }

    EXPECT_EQ(dialogs.beeps, 0);
    EXPECT_EQ(FilesIn(Out()), (QStringList{"Output_1 (2).csv", "Output_1.csv"}));
    EXPECT_EQ(ReadFile(Out() + "/Output_1 (2).csv"), kBom + "1\r\n2\r\n3\r\n");
    EXPECT_EQ(dialogs.messages.size(), 2u);
}

TEST_F(SplitFromWindowTest, ExtensionIsAppendedAsTyped) {
    const QString input = WriteFile(QStringLiteral("data.csv"), "1\n2\n");
    Choose(input, Out());
    form->SpinEdit1->SetValue(1);
    dialogs.messageAnswers.push_back(MessageButton::Yes);  // no extension at all, confirmed
    for (const QString& typed : {QString(), QStringLiteral("txt")}) {
        dialogs.inputAnswers.push_back(typed);
        form->OutputFileExtension1->trigger();
        form->Button5->click();
    ASSERT_TRUE(SplitEnded());
    }
    EXPECT_EQ(FilesIn(Out()), (QStringList{"data_1", "data_1txt", "data_2", "data_2txt"}));
}

TEST_F(SplitFromWindowTest, InvalidUtf8EndsTheRunInTheGeneralErrorBoxKeepingWhatWasWritten) {
    // Far enough into the file that packages are written before the bad byte is read.
    QByteArray text;
    QList<QByteArray> lines;
    for (int i = 1; i <= 3000; ++i) lines << "line " + QByteArray::number(i) + ",é";
    text = lines.join('\n') + "\n\xFF\xFE broken\nafter\n";
    const QString input = WriteFile(QStringLiteral("big.csv"), text);
    Choose(input, Out());
    form->UTF81->trigger();
    form->SpinEdit1->SetValue(100);

    form->Button5->click();
    ASSERT_TRUE(SplitEnded());

    ASSERT_EQ(dialogs.messages.size(), 1u);
    const auto& box = dialogs.messages.front();
    EXPECT_EQ(box.caption, "Parcelwright");
    EXPECT_EQ(box.text, "No mapping for the Unicode character exists in the target multi-byte "
                        "code page.");
    EXPECT_EQ(box.icon, MessageIcon::Error);
    EXPECT_EQ(box.buttons, static_cast<unsigned>(MessageButton::Ok));

    // Every package holds the next lines of the input in order; all but the last are full.
    const QStringList files = FilesIn(Out());
    ASSERT_FALSE(files.isEmpty());
    int next = 0;
    for (qsizetype n = 1; n <= files.size(); ++n) {
        const QString name = QStringLiteral("big_%1.csv").arg(n);
        ASSERT_TRUE(files.contains(name)) << name.toStdString();
        QByteArray content = ReadFile(Out() + "/" + name);
        ASSERT_TRUE(content.startsWith(kBom));
        const QList<QByteArray> written = content.mid(3).split('\n');
        ASSERT_EQ(written.back(), "");  // every line ends with CR LF
        const qsizetype count = written.size() - 1;
        if (n < files.size()) {
            EXPECT_EQ(count, 100) << name.toStdString();
        }
        for (qsizetype i = 0; i < count; ++i, ++next)
            ASSERT_EQ(written[i], lines[next] + "\r") << name.toStdString();
    }
    EXPECT_GT(next, 0);
    EXPECT_LE(next, 3000);
    EXPECT_TRUE(std::any_of(statuses.begin(), statuses.end(), [this](const QString& status) {
        return status.startsWith("Writing " + Out() + "/big_");
    }));
    EXPECT_EQ(form->StatusText(), "Split failed: No mapping for the Unicode character exists in "
                                  "the target multi-byte code page");
    EXPECT_FALSE(statuses.contains("Completed"));
}

// This thread, and the split's thread it starts, on one of its processors while it lives: the
// window's split then uses one thread, as it does under `taskset -c 0`.
class OneProcessor {
public:
    OneProcessor() {
        CPU_ZERO(&allowed_);
        sched_getaffinity(0, sizeof allowed_, &allowed_);
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &allowed_)) {
                CPU_SET(cpu, &one);
                break;
            }
        }
        sched_setaffinity(0, sizeof one, &one);
    }
    ~OneProcessor() { sched_setaffinity(0, sizeof allowed_, &allowed_); }

private:
    cpu_set_t allowed_;
};

TEST_F(SplitFromWindowTest, AWriteErrorShowsTheErrorBoxAndLeavesNoTornPackage) {
    // The disk fills in the order one thread writes the packages: on more, whichever package
    // comes first takes the room (what a failure then leaves is RangeRunTest's).
    const OneProcessor oneProcessor;
    const QString input = WriteFile(QStringLiteral("data.csv"), "1\n2\n3\n4\n");
    Choose(input, Out());
    form->SpinEdit1->SetValue(2);
    {
        // The first package and part of the second reach the disk.
        const pw::test::DiskFullAfter disk(kBom.size() + 6 + 2);
        form->Button5->click();
        ASSERT_TRUE(SplitEnded());
    }
    ASSERT_EQ(dialogs.messages.size(), 1u);
    const auto& box = dialogs.messages.front();
    EXPECT_EQ(box.caption, "Parcelwright");
    EXPECT_EQ(box.text, "Cannot write file \"" + Out() + "/data_2.csv\". No space left on device.");
    EXPECT_EQ(box.icon, MessageIcon::Error);
    EXPECT_EQ(FilesIn(Out()), QStringList{"data_1.csv"});
    EXPECT_EQ(ReadFile(Out() + "/data_1.csv"), kBom + "1\r\n2\r\n");
    EXPECT_FALSE(statuses.contains("Completed"));
}

TEST_F(SplitFromWindowTest, FolderThatCannotBeMadeShowsTheFolderErrorBox) {
    const QString input = WriteFile(QStringLiteral("data.csv"), "1\n");
    const QString blocker = WriteFile(QStringLiteral("plain-file"), "x");
    const QString folder = blocker + "/sub";
    Choose(input, folder);

    form->Button5->click();
    ASSERT_TRUE(SplitEnded());

    ASSERT_EQ(dialogs.messages.size(), 1u);
    const auto& box = dialogs.messages.front();
    EXPECT_EQ(box.caption, "ERROR");
    EXPECT_EQ(box.icon, MessageIcon::Error);
    EXPECT_TRUE(box.text.endsWith("\r\r" + folder)) << box.text.toStdString();
    EXPECT_GT(box.text.size(), folder.size() + 2);  // a system message comes first
    // Nothing after the inspection of the input but the failure.
    ASSERT_EQ(statuses.size(), 2);
    EXPECT_EQ(statuses[0], "Input File: data.csv (2 bytes) (1 rows)");
    EXPECT_EQ(statuses[1], "Split failed: Not a directory");
}

// A link to nothing in the folder's place is said to be that, not "Not a directory".
TEST_F(SplitFromWindowTest, AFolderThatIsALinkToNothingSaysSo) {
    const QString input = WriteFile(QStringLiteral("data.csv"), "1\n");
    const QString link = Path(QStringLiteral("dangling"));
    ASSERT_EQ(::symlink(Path(QStringLiteral("gone")).toLocal8Bit().constData(),
                        link.toLocal8Bit().constData()),
              0);
    Choose(input, link);
    form->Button5->click();
    ASSERT_TRUE(SplitEnded());
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages.front().caption, "ERROR");
    EXPECT_EQ(dialogs.messages.front().text, "Symbolic link to a missing target\r\r" + link);
    EXPECT_EQ(form->StatusText(), "Split failed: Symbolic link to a missing target");
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("gone"))));
}

// A run that fails after one that completed says so, instead of keeping "Completed".
TEST_F(SplitFromWindowTest, AFailedRunShowsItsFailureNotAnEarlierSuccess) {
    const QString input = WriteFile(QStringLiteral("data.csv"), "1\n2\n");
    Choose(input, Out());
    form->Button5->click();
    ASSERT_TRUE(SplitEnded());
    ASSERT_EQ(form->StatusText(), "Completed");

    QFile::remove(input);
    form->Button5->click();
    ASSERT_TRUE(SplitEnded());
    EXPECT_EQ(form->StatusText(), "Split failed: Cannot open file \"" + input + "\"");
    EXPECT_EQ(dialogs.messages.back().text,
              "Cannot open file \"" + input + "\". No such file or directory.");
}

TEST_F(SplitFromWindowTest, MissingInputShowsItsPathAsTyped) {
    const QString input = Path(QStringLiteral("<b>x.csv"));
    Choose(input, Out());

    form->Button5->click();
    ASSERT_TRUE(SplitEnded());

    // Taking the file already failed to count it, with the same text.
    ASSERT_EQ(dialogs.messages.size(), 2u);
    for (const auto& box : dialogs.messages) {
        EXPECT_EQ(box.caption, "Parcelwright");
        EXPECT_EQ(box.text, "Cannot open file \"" + input + "\". No such file or directory.");
    }
}

// A window whose runs read a pipe as the command line does (the window itself refuses one).
class StreamingForm : public TAppForm {
public:
    using TAppForm::TAppForm;
    pw::engine::SplitJob CurrentSplitJob() const override {
        pw::engine::SplitJob job = TAppForm::CurrentSplitJob();
        job.streamsAllowed = true;
        return job;
    }
};

// With quoted line breaks kept, rows are records: counted, estimated and split as such, and an
// input that ends inside quotes is reported after the completion box.
TEST_F(SplitFromWindowTest, QuotedLineBreaksStayInTheirRowsWhenAsked) {
    const QString input =
        WriteFile(QStringLiteral("data.csv"), "id,note\n1,\"two\nlines\"\n2,\"open\nend\n");
    form->KeepQuotedLineBreaks1->trigger();
    Choose(input, Out());
    EXPECT_EQ(statuses.front(), "Input File: data.csv (34 bytes) (3 rows)");
    form->SpinEdit1->SetValue(2);

    form->Button5->click();
    ASSERT_TRUE(SplitEnded());

    EXPECT_EQ(FilesIn(Out()), (QStringList{"data_1.csv", "data_2.csv"}));
    EXPECT_EQ(ReadFile(Out() + "/data_1.csv"), kBom + "id,note\r\n1,\"two\nlines\"\r\n");
    EXPECT_EQ(ReadFile(Out() + "/data_2.csv"), kBom + "2,\"open\nend\n\r\n");
    // One box: completed, with the warning.
    ASSERT_EQ(dialogs.messages.size(), 1u);
    const auto& box = dialogs.messages[0];
    EXPECT_EQ(box.caption, "COMPLETE");
    EXPECT_EQ(box.icon, MessageIcon::Warning);
    EXPECT_EQ(box.text, "Completed with a warning!\r\rThe input ends inside a quoted field that "
                        "opens at line 4: the rest of the input was written as one row.\r\r"
                        "Output Folder: " + Out());
}

// The runs below read from a pipe the test feeds: the run waits for every piece, so the test
// knows exactly which lines were read when it cancels.
class FedSplitTest : public SplitFromWindowTest {
protected:
    void SetUp() override {
        form = std::make_unique<StreamingForm>(dialogs, shell, environment);
        SplitFromWindowTest::SetUp();
        input_ = Path(QStringLiteral("fed.csv"));
        ASSERT_EQ(::mkfifo(QFile::encodeName(input_).constData(), 0600), 0);
        // Read and write: opening never waits for the other end, and the run's own opening
        // finds a writer.
        feed_ = ::open(QFile::encodeName(input_).constData(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(feed_, 0);
        form->CountInputLines1->trigger();  // a pipe is not counted anyway; nothing to wait for
        form->UTF81->trigger();             // no detection: that would read ahead
        Choose(input_, Out());
        form->SpinEdit1->SetValue(2);
    }
    void TearDown() override {
        // A run a failed test left behind: stopped, also while it waits for input.
        if (feed_ >= 0 && form->IsSplitRunning()) {
            form->CancelSplit();
            EXPECT_TRUE(SplitEnded());
        }
        EndFeed();
    }

    void Feed(const QByteArray& bytes) {
        ASSERT_EQ(::write(feed_, bytes.constData(), static_cast<size_t>(bytes.size())),
                  bytes.size());
    }
    // The end of the input: a run still reading sees it and ends. Only once the run has opened
    // the pipe (it has shown a status): opening a pipe without a writer would wait for ever.
    void EndFeed() {
        if (feed_ >= 0) ::close(feed_);
        feed_ = -1;
    }

    // Waits, within a bound, until the status bar shows the text.
    bool StatusShows(const QString& text) {
        QSignalSpy changed(form.get(), &TAppForm::StatusTextChanged);
        QDeadlineTimer deadline(30000);
        while (form->StatusText() != text) {
            if (deadline.hasExpired() || !changed.wait(static_cast<int>(deadline.remainingTime())))
                return form->StatusText() == text;
        }
        return true;
    }

    QString Package(int n) const { return Out() + QStringLiteral("/fed_%1.csv").arg(n); }

    // The controls that would change the job, and whether each is enabled.
    std::vector<bool> JobControlsEnabled() const {
        return {form->Button3->isEnabled(),        form->Button4->isEnabled(),
                form->SpinEdit1->isEnabled(),      form->CheckBox1->isEnabled(),
                form->CheckBox2->isEnabled(),      form->SelectCSVFile1->isEnabled(),
                form->SelectOutputFolder1->isEnabled(), form->Settings1->menuAction()->isEnabled()};
    }

    QString input_;
    int feed_ = -1;
};

TEST_F(FedSplitTest, CancelInTheMiddleOfAPackageKeepsItsWholeLinesAndClaimsNoCompletion) {
    form->CheckBox1->click();  // enabled and unchecked CheckBox2 must come back as it was
    const std::vector<bool> before = JobControlsEnabled();
    QAction* escape = form->findChild<QAction*>(QStringLiteral("CancelSplitShortcut"));
    ASSERT_NE(escape, nullptr);
    EXPECT_EQ(escape->shortcut(), QKeySequence(Qt::Key_Escape));
    EXPECT_FALSE(escape->isEnabled());

    form->Button5->click();
    Feed("id\n1\n2\n3\n");
    ASSERT_TRUE(StatusShows("Writing " + Package(2) + "..."));

    // While it runs: Cancel instead of Split, nothing that changes the job takes input, and a
    // pipe's size is unknown, so the bar runs as a busy indicator.
    EXPECT_TRUE(form->IsSplitRunning());
    EXPECT_EQ(form->Button5->text(), "Cancel");
    EXPECT_TRUE(form->Button5->isEnabled());
    EXPECT_EQ(form->SplitCSVIntoMultipleFiles1->text(), "&Cancel Split");
    EXPECT_EQ(JobControlsEnabled(), std::vector<bool>(before.size(), false));
    EXPECT_TRUE(escape->isEnabled());
    auto* bar = form->findChild<QProgressBar*>(QStringLiteral("StatusBar1Progress"));
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->isHidden());
    EXPECT_EQ(bar->maximum(), 0);
    // A second run cannot start meanwhile.
    form->StremWriterKullanarakDosyalariYaz();

    escape->trigger();
    Feed("4\n5\n");  // read after the stop: never written
    ASSERT_TRUE(SplitEnded());

    EXPECT_EQ(FilesIn(Out()), (QStringList{"fed_1.csv", "fed_2.csv"}));
    EXPECT_EQ(ReadFile(Package(1)), kBom + "1\r\n2\r\n");
    EXPECT_EQ(ReadFile(Package(2)), kBom + "3\r\n");
    EXPECT_EQ(form->StatusText(), "Cancelled: 2 packages written to " + Out());
    EXPECT_EQ(statuses.back(), form->StatusText());
    EXPECT_FALSE(statuses.contains("Completed"));
    EXPECT_TRUE(dialogs.messages.empty());

    // Everything as it was before the run.
    EXPECT_FALSE(form->IsSplitRunning());
    EXPECT_EQ(form->Button5->text(), "Split CSV Into Multiple Files");
    EXPECT_EQ(form->SplitCSVIntoMultipleFiles1->text(), "S&plit CSV Into Multiple Files");
    EXPECT_EQ(JobControlsEnabled(), before);
    EXPECT_FALSE(form->CheckBox2->isChecked());
    EXPECT_FALSE(escape->isEnabled());
    EXPECT_TRUE(bar->isHidden());
}

TEST_F(FedSplitTest, CancelAtAPackageBoundaryLeavesNoEmptyPackage) {
    form->Button5->click();
    Feed("1\n2\n");
    ASSERT_TRUE(StatusShows("Writing " + Package(1) + "..."));

    form->SplitCSVIntoMultipleFiles1->trigger();  // reads "Cancel Split" now
    Feed("3\n");
    ASSERT_TRUE(SplitEnded());

    EXPECT_EQ(FilesIn(Out()), QStringList{"fed_1.csv"});
    EXPECT_EQ(ReadFile(Package(1)), kBom + "1\r\n2\r\n");
    EXPECT_EQ(form->StatusText(), "Cancelled: 1 package written to " + Out());
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(dialogs.beeps, 0);
}

TEST_F(FedSplitTest, TheJobIsTakenWhenTheRunStarts) {
    form->Button5->click();
    // Changed in code while the run goes on (the controls themselves take no input).
    form->SpinEdit1->SetValue(1);
    form->KeepOriginalFilename1->trigger();
    form->OutputExtension = QStringLiteral(".txt");
    Feed("1\n2\n3\n");
    ASSERT_TRUE(StatusShows("Writing " + Package(2) + "..."));
    EndFeed();
    ASSERT_TRUE(SplitEnded());

    EXPECT_EQ(FilesIn(Out()), (QStringList{"fed_1.csv", "fed_2.csv"}));
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, "Completed!\r\rOutput Folder: " + Out());
}

// Exit and the close button ask first; "No" lets the run go on, "Yes" cancels it, then closes.
TEST_F(FedSplitTest, ExitAndTheCloseButtonAskThenCancelTheRunThenClose) {
    const std::pair<const char*, std::function<void()>> ends[] = {
        {"Exit", [this] { form->Exit1->trigger(); }},
        {"close button", [this] { EXPECT_FALSE(form->close()); }},
    };
    for (const auto& [name, end] : ends) {
        SCOPED_TRACE(name);
        const QString folder = Out() + "/" + name;
        Choose(input_, folder);
        form->show();
        form->Button5->click();
        Feed("1\n2\n3\n");
        ASSERT_TRUE(StatusShows("Writing " + folder + "/fed_2.csv..."));

        dialogs.messages.clear();
        dialogs.messageAnswers = {MessageButton::No};
        end();
        ASSERT_EQ(dialogs.messages.size(), 1u);
        test::ExpectConfirmation(dialogs.messages[0], "A split is running. Stop it and close?",
                                 MessageButton::No);
        EXPECT_TRUE(form->IsSplitRunning());

        dialogs.messageAnswers = {MessageButton::Yes};
        end();
        EXPECT_TRUE(form->isVisible());  // not before the run has stopped
        // The run waits for more input: the stop ends that wait, nothing more need come.
        ASSERT_TRUE(SplitEnded());

        EXPECT_FALSE(form->isVisible());
        EXPECT_EQ(form->StatusText(), "Cancelled: 2 packages written to " + folder);
        EXPECT_EQ(FilesIn(folder), (QStringList{"fed_1.csv", "fed_2.csv"}));
        EXPECT_EQ(ReadFile(folder + "/fed_2.csv"), kBom + "3\r\n");
        EXPECT_EQ(dialogs.messages.size(), 2u);  // the two questions, nothing else
    }
}

// The same window speaking German: the program's own question and status texts are translated.
class GermanFedSplitTest : public FedSplitTest {
protected:
    void SetUp() override {
        const QDir shipped(QStringLiteral(PW_BUILD_LANGUAGES_DIR));
        ASSERT_TRUE(shipped.exists());
        const QString target = environment.programFolder + "/Languages";
        ASSERT_TRUE(QDir().mkpath(target));
        for (const QString& name : shipped.entryList(QDir::Files))
            ASSERT_TRUE(QFile::copy(shipped.filePath(name), target + "/" + name));
        environment.userLanguageId = 1031;
        FedSplitTest::SetUp();
    }
    void TearDown() override {
        FedSplitTest::TearDown();
        form.reset();
        pw::i18n::UnloadInterfaceLanguage();  // later tests start from English
    }
};

TEST_F(GermanFedSplitTest, TheQuestionToStopAndTheCancelledStatusAreGerman) {
    form->Button5->click();
    Feed("1\n2\n3\n");
    ASSERT_TRUE(StatusShows("Writing " + Package(2) + "..."));  // the window's own status text

    dialogs.messages.clear();
    dialogs.messageAnswers = {MessageButton::No};
    EXPECT_FALSE(form->close());
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].caption, QString::fromUtf8("Best\xC3\xA4tigung"));
    EXPECT_EQ(dialogs.messages[0].text,
              QString::fromUtf8("Eine Aufteilung l\xC3\xA4uft. Abbrechen und schlie\xC3\x9F" "en?"));

    form->CancelSplit();
    ASSERT_TRUE(SplitEnded());
    EXPECT_EQ(form->StatusText(), "Abgebrochen: 2 Pakete geschrieben nach " + Out());
}

// The completion box words the run's warnings in German too (a file here, not the pipe: a header
// alone opens no package, so nothing would show that the run has opened the pipe).
TEST_F(GermanFedSplitTest, TheCompletionBoxGivesTheWarningInGerman) {
    Choose(WriteFile(QStringLiteral("h.csv"), "id,v,w\r\n"), Out());
    form->CheckBox1->click();
    dialogs.messages.clear();

    form->Button5->click();
    ASSERT_TRUE(SplitEnded());
    EXPECT_EQ(FilesIn(Out()), QStringList{});
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(
        dialogs.messages[0].text,
        QString::fromUtf8("Mit einer Warnung abgeschlossen!\r\rDie Eingabe enth\xC3\xA4lt nur "
                          "ihre Kopfzeile: Es wurde kein Paket geschrieben.\r\rOutput Folder: ") +
            Out());
    EXPECT_EQ(dialogs.messages[0].icon, MessageIcon::Warning);
}

// The run ends while "Stop it and close?" is open: the question goes before the completion box
// shows, the window stays, and closing it later asks nothing.
TEST_F(FedSplitTest, AQuestionToStopARunThatEndsMeanwhileIsTakenBack) {
    form->show();
    form->Button5->click();
    Feed("1\n2\n3\n");
    ASSERT_TRUE(StatusShows("Writing " + Package(2) + "..."));

    dialogs.messages.clear();
    bool ended = false;
    std::vector<std::size_t> shownDuringQuestion;
    bool takenBackFirst = false;
    dialogs.onMessage = [&](const pw::platform::MessageRequest& box) {
        if (box.caption == "COMPLETE") {
            ASSERT_NE(dialogs.messages[0].withdrawal, nullptr);
            takenBackFirst = dialogs.messages[0].withdrawal->withdrawn();
        }
        if (box.caption != "Confirmation") return;
        EndFeed();
        QSignalSpy finished(form.get(), &TAppForm::SplitFinished);
        ended = finished.wait(60000);
        shownDuringQuestion.push_back(dialogs.messages.size());
    };
    dialogs.messageAnswers = {MessageButton::Ok, MessageButton::Yes};  // the completion box first
    EXPECT_FALSE(form->close());
    dialogs.onMessage = nullptr;

    ASSERT_TRUE(ended);
    ASSERT_EQ(dialogs.messages.size(), 2u);
    test::ExpectConfirmation(dialogs.messages[0], "A split is running. Stop it and close?",
                             MessageButton::No);
    EXPECT_EQ(dialogs.messages[1].text, "Completed!\r\rOutput Folder: " + Out());
    EXPECT_EQ(shownDuringQuestion, std::vector<std::size_t>{2u});
    EXPECT_TRUE(takenBackFirst);
    // The Yes meant for the question was never used: the question was gone.
    EXPECT_EQ(dialogs.messageAnswers, std::deque<MessageButton>{MessageButton::Yes});
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->IsSplitRunning());
    EXPECT_EQ(form->StatusText(), "Completed");

    EXPECT_TRUE(form->close());
    EXPECT_EQ(dialogs.messages.size(), 2u);
}

TEST_F(SplitFromWindowTest, ProgressRisesToAHundredPercentAndHidesAtTheEnd) {
    QByteArray text;
    for (int i = 0; i < 200000; ++i) text += "row " + QByteArray::number(i) + ",some text\n";
    const QString input = WriteFile(QStringLiteral("big.csv"), text);
    Choose(input, Out());
    form->SpinEdit1->SetValue(1000);
    QList<int> shown;
    QObject::connect(form.get(), &TAppForm::ProgressChanged,
                     [&](int percent) { shown << percent; });

    form->Button5->click();
    ASSERT_TRUE(SplitEnded());

    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.front(), 0);
    EXPECT_EQ(shown.back(), 100);
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
    EXPECT_TRUE(form->findChild<QProgressBar*>(QStringLiteral("StatusBar1Progress"))->isHidden());
}

TEST_F(SplitFromWindowTest, LongTextsAreShortenedInTheMiddleWithTheWholeTextAsTooltip) {
    form->show();
    auto* panel = form->findChild<ElidedLabel*>(QStringLiteral("StatusBar1Panel0"));
    ASSERT_NE(panel, nullptr);
    const QString longText =
        "Writing " + QString(60, QLatin1Char('d')) + "/" + QString(60, QLatin1Char('e')) +
        "/the-package-name_17.csv...";
    form->SetStatusText(longText);
    EXPECT_EQ(form->StatusText(), longText);
    const QString shown = panel->displayedText();
    EXPECT_LT(shown.size(), longText.size());
    EXPECT_TRUE(shown.startsWith("Writing ")) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(".csv...")) << shown.toStdString();
    EXPECT_LE(panel->fontMetrics().horizontalAdvance(shown), panel->contentsRect().width());
    EXPECT_EQ(panel->toolTip(), longText);

    form->SetStatusText(QStringLiteral("Completed"));
    EXPECT_EQ(panel->displayedText(), "Completed");
    EXPECT_TRUE(panel->toolTip().isEmpty());

    // The path fields keep the end of a long path in view and show it whole as the tooltip.
    const QString folder = Path(QString(80, QLatin1Char('f')));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString input = WriteFile(QString(80, QLatin1Char('f')) + "/the-input.csv", "1\n");
    Choose(input, folder);
    for (QLineEdit* field : {form->Edit1, form->Edit2}) {
        SCOPED_TRACE(field->objectName().toStdString());
        EXPECT_EQ(field->toolTip(), field->text());
        EXPECT_EQ(field->cursorPosition(), field->text().size());
    }
    EXPECT_EQ(form->Edit1->text(), input);
}

}  // namespace
}  // namespace pw::app::testing
