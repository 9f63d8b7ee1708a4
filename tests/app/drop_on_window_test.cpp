// Files and folders dropped on the main window, delivered as the drag-and-drop events a file
// manager's drop produces.

#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/spin_edit.h"
#include "app_test_support.h"

namespace pw::app::testing {
namespace {

// Sends hand-built drag-enter and drop events to the main window and checks what its fields,
// status text and error box hold afterwards. Drop turns paths into file URLs, offers them through
// Enters and sends the drop event only if the enter event was accepted. A dropped folder goes to
// Edit2 and a dropped file to Edit1; a file that comes without a folder also puts its own
// directory in Edit2. Dropping never starts a split, which needs a click on Button5. Statuses are
// recorded from SetUp on, and again after a Restart.
class DropOnWindowTest : public AppFormTest {
protected:
    void SetUp() override { RecordStatuses(); }

    // The caller owns the data and must keep it alive while events use it, because Qt's drag
    // events hold only a plain pointer to it.
    static std::unique_ptr<QMimeData> Carrying(const QList<QUrl>& urls) {
        auto data = std::make_unique<QMimeData>();
        data->setUrls(urls);
        return data;
    }

    static QList<QUrl> Local(const QStringList& paths) {
        QList<QUrl> urls;
        for (const QString& path : paths) urls << QUrl::fromLocalFile(path);
        return urls;
    }

    // Whether the window takes a drag that carries data, entering over target.
    bool Enters(const QMimeData& data, QWidget* target) {
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction | Qt::MoveAction, &data,
                              Qt::LeftButton, Qt::NoModifier);
        // sendEvent delivers synchronously, so the event can live on the stack and its accepted
        // flag is settled when the call returns. Qt creates drop events ignored, so true means
        // that a handler accepted it.
        QCoreApplication::sendEvent(target, &enter);
        return enter.isAccepted();
    }

    // Drops the paths on the window; returns whether the drop was taken, and as what.
    bool Drop(const QStringList& paths, Qt::DropAction* action = nullptr) {
        const auto data = Carrying(Local(paths));
        // After a refused enter no drop event is sent, and action keeps the value the caller gave
        // it.
        if (!Enters(*data, form.get())) return false;
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction | Qt::MoveAction, data.get(),
                        Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(form.get(), &drop);
        if (action) *action = drop.dropAction();
        return drop.isAccepted();
    }
};

// A FIFO (nobody writing to it) dropped on the window, then Split: refused at once in the error
// box, nothing waits and nothing is written.
TEST_F(DropOnWindowTest, AFifoIsRefusedWhenSplitWithoutWaiting) {
    const QString fifo = Path(QStringLiteral("feed.csv"));
    // Opening a FIFO for reading blocks until a writer opens it. Nothing does so here, so a plain
    // blocking open during the drop or the split would hang the test. Mode 0600 lets the owner
    // read it, so the refusal is not about permissions.
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    const QString folder = Path(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // The drop itself succeeds: the FIFO's path is put in Edit1 like a file's, and the refusal
    // comes only with the split.
    ASSERT_TRUE(Drop({folder, fifo}));
    EXPECT_EQ(form->Edit1->text(), fifo);

    form->Button5->click();
    ASSERT_TRUE(SplitEnded());

    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages.front().text,
              "Cannot open file \"" + fifo + "\". It is not a regular file (a pipe, a device or "
              "a socket) and cannot be split here.");
    EXPECT_EQ(dialogs.messages.front().icon, MessageIcon::Error);
    EXPECT_TRUE(FilesIn(folder).isEmpty());
}

TEST_F(DropOnWindowTest, AFolderAndAFileSetOutputAndInputInEitherOrder) {
    const QString input = WriteFile(QStringLiteral("in.csv"), "1\n2\n3\n");
    const QString folder = Path(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(folder));

    const std::vector<QStringList> orders{{folder, input}, {input, folder}};
    for (const QStringList& order : orders) {
        SCOPED_TRACE(order.front().toStdString());
        Restart();
        RecordStatuses();

        // Starts as IgnoreAction so that the CopyAction expected below can only come from the
        // drop. Move is offered too, but answering with it would tell the drag source that it may
        // remove the originals.
        Qt::DropAction action = Qt::IgnoreAction;
        ASSERT_TRUE(Drop(order, &action));
        EXPECT_EQ(action, Qt::CopyAction);
        EXPECT_EQ(form->Edit1->text(), input);
        // The input lies in the folder above "out", and a file on its own would put that parent in
        // Edit2. The dropped folder must win even when the file is handled after it.
        EXPECT_EQ(form->Edit2->text(), folder);
        EXPECT_EQ(form->LastFolder, "");  // the chooser still starts where it did
        EXPECT_TRUE(form->Button5->isEnabled());
        // Exactly one status in each pass: the folder adds none, and nothing is left from the pass
        // before. Three lines of two bytes give 6 bytes and 3 rows.
        EXPECT_EQ(statuses, QStringList{"Input File: in.csv (6 bytes) (3 rows)"});
        EXPECT_FALSE(form->Label4->isHidden());
        // Never a split.
        EXPECT_TRUE(FilesIn(folder).isEmpty());
        EXPECT_TRUE(dialogs.messages.empty());
    }
}

TEST_F(DropOnWindowTest, TwoFilesAreTakenInTurnAndTheSecondStays) {
    const QString first = WriteFile(QStringLiteral("first.csv"), "1\n");
    const QString second = WriteFile(QStringLiteral("second.csv"), "1\n2\n");
    ASSERT_TRUE(Drop({first, second}));

    // Both files are inspected, in the order of the list, so each leaves its own status before the
    // second replaces the first as input.
    EXPECT_EQ(statuses, (QStringList{"Input File: first.csv (2 bytes) (1 rows)",
                                     "Input File: second.csv (4 bytes) (2 rows)"}));
    EXPECT_EQ(form->Edit1->text(), second);
    EXPECT_EQ(form->Edit2->text(), dir.path());
    // The count belongs to the second file alone; adding up both files would give 3.
    EXPECT_EQ(form->InputRowCount, 2);
    EXPECT_TRUE(form->Button5->isEnabled());
    EXPECT_EQ(FilesIn(dir.path()), (QStringList{"first.csv", "second.csv"}));
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(DropOnWindowTest, AFolderAloneChangesOnlyTheOutputField) {
    ASSERT_TRUE(Drop({dir.path()}));
    EXPECT_EQ(form->Edit2->text(), dir.path());
    EXPECT_EQ(form->Edit1->text(), "[None]");
    EXPECT_FALSE(form->Button5->isEnabled());
    EXPECT_TRUE(statuses.isEmpty());
}

TEST_F(DropOnWindowTest, PathsOfAnyLengthAreTaken) {
    // Each pass adds 26 characters, so a short temporary path ends up 600 to 625 long, while each
    // added folder name stays at 25 characters.
    QString folder = dir.path();
    while (folder.size() < 600) folder += QStringLiteral("/a-rather-long-folder-name");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString input = folder + QStringLiteral("/data.csv");
    QFile file(input);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("1\n");
    // QFile buffers writes, so the file must be closed before the drop reads its size, or the 2
    // bytes might not be on the disk yet.
    file.close();

    ASSERT_TRUE(Drop({input}));
    EXPECT_EQ(form->Edit1->text(), input);
    EXPECT_EQ(form->Edit2->text(), folder);
    EXPECT_EQ(form->StatusText(), "Input File: data.csv (2 bytes) (1 rows)");
}

TEST_F(DropOnWindowTest, OneItemThatCannotBeCountedDoesNotStopTheOthers) {
    // This path is only built, not created. It goes first in the drop, so in.csv reaches Edit1
    // only if handling carries on after the failure.
    const QString missing = Path(QStringLiteral("gone.csv"));
    const QString input = WriteFile(QStringLiteral("in.csv"), "1\n");
    ASSERT_TRUE(Drop({missing, input}));
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text,
              "Cannot open file \"" + missing + "\". No such file or directory.");
    EXPECT_EQ(form->Edit1->text(), input);
    EXPECT_EQ(form->StatusText(), "Input File: in.csv (2 bytes) (1 rows)");
}

TEST_F(DropOnWindowTest, OnlyDragsCarryingLocalFilesAreTaken) {
    QMimeData web;
    // Having URLs is not enough, they must name local files; the plain text below is refused even
    // though it spells a local path.
    web.setUrls({QUrl(QStringLiteral("https://example.invalid/data.csv"))});
    EXPECT_FALSE(Enters(web, form.get()));
    QMimeData text;
    text.setText(Path(QStringLiteral("in.csv")));
    EXPECT_FALSE(Enters(text, form.get()));

    // Wherever the drop lands, the window takes it: no field claims it (file managers add the
    // path as text too, which the rows box would take as typed text).
    const auto files = Carrying(Local({Path(QStringLiteral("in.csv"))}));
    files->setText(QStringLiteral("12"));
    EXPECT_TRUE(form->acceptDrops());
    // findChildren searches the whole tree, so it also reaches the line edit inside the rows box.
    // Qt line edits accept drops by default, so a newly added field fails here until that is
    // switched off.
    for (QWidget* child : form->findChildren<QWidget*>())
        EXPECT_FALSE(child->acceptDrops()) << child->objectName().toStdString();
    EXPECT_TRUE(Enters(*files, form.get()));
}

}  // namespace
}  // namespace pw::app::testing
