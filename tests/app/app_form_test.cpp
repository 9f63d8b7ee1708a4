// The main window's controls, menus and choosers, without splitting.

#include <QAccessible>
#include <QAction>
#include <QFrame>
#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "identity/pictures.h"
#include "app/spin_edit.h"
#include "app_test_support.h"
#include "online/check.h"
#include "platform/list_separator.h"
#include "support/confirmation.h"

namespace pw::app::testing {
namespace {

using pw::engine::InputChoice;
using pw::engine::OutputChoice;

// Draws the icon at a fixed 16 by 16 pixels and a device pixel ratio of 1.0, whatever the screen,
// so that two icons can be compared pixel by pixel. QIcon itself has no equality operator.
QImage Rendered(const QIcon& icon, QIcon::Mode mode = QIcon::Normal) {
    return icon.pixmap(QSize(16, 16), 1.0, mode).toImage();
}

TEST_F(AppFormTest, ControlsStartWithTheirTextsPlacesAndStates) {
    struct Control {
        QWidget* widget;
        const char* name;
        QRect geometry;
        bool enabled;
    };
    // Two controls start disabled: CheckBox2 waits for CheckBox1 to be checked, and Button5 for an
    // input file and an output folder. The tests further down take them out of that state.
    const std::vector<Control> controls{
        {form->Button3, "Button3", {8, 8, 155, 25}, true},
        {form->Edit1, "Edit1", {169, 10, 272, 21}, true},
        {form->Button4, "Button4", {8, 39, 155, 25}, true},
        {form->Edit2, "Edit2", {169, 41, 272, 21}, true},
        {form->CheckBox1, "CheckBox1", {169, 99, 272, 17}, true},
        {form->CheckBox2, "CheckBox2", {169, 122, 272, 17}, false},
        {form->Button5, "Button5", {169, 145, 272, 25}, false},
    };
    for (const Control& c : controls) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.widget->objectName(), QLatin1String(c.name));
        EXPECT_EQ(c.widget->geometry(), c.geometry);
        EXPECT_EQ(c.widget->isEnabled(), c.enabled);
        // pixelSize() is -1 for a font whose size was set in points, so this also demands that the
        // size was set in pixels.
        EXPECT_EQ(c.widget->font().pixelSize(), 11);
    }

    EXPECT_EQ(form->Button3->text(), "Select CSV File...");
    EXPECT_EQ(form->Button4->text(), "Select Output Folder...");
    EXPECT_EQ(form->Button5->text(), "Split CSV Into Multiple Files");
    EXPECT_EQ(form->Label2->text(), "Number of rows per package:");
    EXPECT_EQ(form->CheckBox1->text(), "First row contains column header");
    EXPECT_EQ(form->CheckBox2->text(), "Include header in each new package");
    EXPECT_EQ(form->Edit1->text(), "[None]");
    EXPECT_EQ(form->Edit2->text(), "[None]");
    EXPECT_TRUE(form->Edit1->isReadOnly());
    EXPECT_TRUE(form->Edit2->isReadOnly());
    EXPECT_FALSE(form->CheckBox1->isChecked());
    EXPECT_FALSE(form->CheckBox2->isChecked());

    EXPECT_EQ(form->SpinEdit1->objectName(), "SpinEdit1");
    EXPECT_EQ(form->SpinEdit1->Value(), 50);
    EXPECT_EQ(form->SpinEdit1->Minimum(), 1);
    EXPECT_EQ(form->SpinEdit1->Maximum(), 999999999);
    EXPECT_EQ(form->Label4->text(), "1 file");
    // isHidden() is true for a control hidden on its own account. isVisible() would not tell, as
    // it is false for every child of a window that is not shown.
    EXPECT_TRUE(form->Label4->isHidden());

    EXPECT_EQ(Rendered(form->Button3->icon()), Rendered(identity::Picture("table")));
    EXPECT_EQ(Rendered(form->Button4->icon()), Rendered(identity::Picture("folder48")));
    // Button5 is still disabled here, so its icon is compared in disabled mode and with a picture
    // of its own. Once a file is chosen the picture is "arrow" instead.
    EXPECT_EQ(Rendered(form->Button5->icon(), QIcon::Disabled),
              Rendered(identity::Picture("arrow-disabled"), QIcon::Disabled));
    // Two null images compare equal, so without this line a missing "table" picture could pass the
    // comparison above.
    EXPECT_FALSE(Rendered(identity::Picture("table")).isNull());

    EXPECT_EQ(form->StatusBar1->objectName(), "StatusBar1");
    EXPECT_EQ(form->StatusText(), "");
    EXPECT_EQ(form->windowTitle(), "MERIDUX - Parcelwright");
    EXPECT_EQ(form->OutputExtension, ".csv");
    EXPECT_EQ(form->LastFolder, "");
    // The locale's own answer, as the command line reads it from the C library.
    EXPECT_EQ(form->ListSeparator, QString(QChar(pw::platform::UserListSeparator())));

    // Both timers must be running from the start. The last test calls their handlers directly and
    // so would not notice a timer that was never started or had another interval.
    EXPECT_TRUE(form->TimerParam->isActive());
    EXPECT_EQ(form->TimerParam->interval(), 500);
    EXPECT_TRUE(form->TimerChecker->isActive());
    EXPECT_EQ(form->TimerChecker->interval(), 1000);
}

TEST_F(AppFormTest, WindowHasAFixedClientAreaAndNoMaximiseButton) {
    // The window is shown first because the heights of the menu bar and status bar are settled by
    // the layout, which runs at the latest when the window appears.
    form->show();
    EXPECT_EQ(form->centralWidget()->size(), QSize(451, 182));
    // The status bar is 19 high or, where its font needs more (underscores, letter tails), that.
    auto* panel = form->findChild<QFrame*>(QStringLiteral("StatusBar1Panel0"));
    // An assertion, since the lines below dereference the panel.
    ASSERT_NE(panel, nullptr);
    EXPECT_GE(form->StatusBar1->height(), 19);
    EXPECT_GE(panel->contentsRect().height(), panel->fontMetrics().height());
    // Menu bar, client area and status bar must add up to the whole height with nothing between
    // them. A status bar that grows for its font therefore makes the window taller and leaves the
    // 182 pixels of the client area alone.
    EXPECT_EQ(form->height(), form->menuBar()->height() + 182 + form->StatusBar1->height());
    // Equal minimum and maximum sizes are what keeps the user from resizing the window.
    EXPECT_EQ(form->minimumSize(), form->maximumSize());
    EXPECT_FALSE(form->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(form->windowFlags() & Qt::WindowMinimizeButtonHint);
}

TEST_F(AppFormTest, TextsFitTheirControls) {
    for (QPushButton* button : {form->Button3, form->Button4, form->Button5}) {
        SCOPED_TRACE(button->objectName().toStdString());
        // Text and icon must leave 12 pixels of the button free. With a 16-pixel icon, the
        // 272-pixel Button5 has room for a text of 272 - 16 - 12 = 244 pixels.
        const int needed = button->fontMetrics().horizontalAdvance(button->text()) +
                           button->iconSize().width() + 12;
        EXPECT_LE(needed, button->width());
    }
    for (QCheckBox* box : {form->CheckBox1, form->CheckBox2}) {
        SCOPED_TRACE(box->objectName().toStdString());
        EXPECT_LE(box->sizeHint().width(), box->width());
        // Two pixels of slack: the boxes are 17 high, so a size hint of up to 19 passes.
        EXPECT_LE(box->sizeHint().height(), box->height() + 2);
    }
    // The label keeps 8 px from the window's edge and shows its whole text: it grows to the left
    // of its place when the font is wider than the original one, and when even that is not
    // enough the rows box beside it gives way; the rows box keeps its right edge.
    const int textWidth = form->Label2->fontMetrics().horizontalAdvance(form->Label2->text());
    EXPECT_LE(textWidth, form->Label2->width());
    EXPECT_GE(form->Label2->x(), 8);
    // The right edge stays at 163 while the text fits left of it. With the label at x = 8 that
    // holds up to a text width of 154; a text of 170 moves the edge to 8 + 170 + 1 = 179.
    EXPECT_EQ(form->Label2->x() + form->Label2->width(),
              std::max(163, form->Label2->x() + textWidth + 1));
    EXPECT_EQ(form->Label2->y(), 76);
    const QRect panel = form->Panel3->geometry();
    // QRect::right() is left + width - 1. With the label's edge at 163 this gives 162 + 4 = 166,
    // so 169 decides; with the edge at 179 it gives 178 + 4 = 182, and the rows box must begin
    // there or further right.
    EXPECT_GE(panel.left(), std::max(169, form->Label2->geometry().right() + 4));
    // The right edge is fixed at 441, the same as that of the fields above, so a rows box pushed
    // to the right becomes narrower and does not move out of line.
    EXPECT_EQ(panel.left() + panel.width(), 169 + 272);
    EXPECT_EQ(panel.top(), 72);
    EXPECT_EQ(panel.height(), 22);
}

// Assistive technology finds the fields and the rows box by name; the rows box's label points
// at it.
TEST_F(AppFormTest, FieldsAndTheRowsBoxCarryAccessibleNames) {
    form->show();
    const std::pair<QWidget*, const char*> named[] = {
        {form->Edit1, "Input file"},
        {form->Edit2, "Output folder"},
        {form->SpinEdit1, "Number of rows per package"},
    };
    for (const auto& [control, name] : named) {
        SCOPED_TRACE(name);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
        // Asserted because the next line calls through the pointer.
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->text(QAccessible::Name), QLatin1String(name));
    }
    EXPECT_EQ(form->Label2->buddy(), form->SpinEdit1);
}

TEST_F(AppFormTest, MenuItemsStartWithTheirCaptionsAndStates) {
    struct Item {
        QAction* action;
        const char* name;
        const char* caption;
        bool checkable;
        bool checked;
        bool enabled;
    };
    // SplitCSVIntoMultipleFiles1 is enabled from the start although Button5, which does the same
    // work, is not: chosen without an input it answers with a message. UpdateNotifications1 is the
    // one item that starts disabled, and it is checked all the same.
    const std::vector<Item> items{
        {form->SelectCSVFile1, "SelectCSVFile1", "&Select CSV File...", false, false, true},
        {form->SelectOutputFolder1, "SelectOutputFolder1", "Select &Output Folder...", false, false,
         true},
        {form->SplitCSVIntoMultipleFiles1, "SplitCSVIntoMultipleFiles1",
         "S&plit CSV Into Multiple Files", false, false, true},
        {form->Exit1, "Exit1", "E&xit", false, false, true},
        {form->AutoDetect1, "AutoDetect1", "&Auto Detect", true, true, true},
        {form->ANSI1, "ANSI1", "A&NSI", true, false, true},
        {form->UTF81, "UTF81", "UTF-&8", true, false, true},
        {form->UTF16BE1, "UTF16BE1", "UTF-16 &BE", true, false, true},
        {form->UTF16LE1, "UTF16LE1", "UTF-16 &LE", true, false, true},
        {form->ANSI2, "ANSI2", "&ANSI", true, false, true},
        {form->UTF82, "UTF82", "UTF-&8", true, false, true},
        {form->UTF8BOM1, "UTF8BOM1", "UTF-8 &BOM", true, true, true},
        {form->UTF16BEBOM1, "UTF16BEBOM1", "UTF-16 B&E BOM", true, false, true},
        {form->UTF16LEBOM1, "UTF16LEBOM1", "UTF-16 &LE BOM", true, false, true},
        {form->OutputFileExtension1, "OutputFileExtension1", "Output File E&xtension...", false,
         false, true},
        {form->CountInputLines1, "CountInputLines1", "Count Input &Lines", true, true, true},
        {form->KeepOriginalFilename1, "KeepOriginalFilename1", "&Keep Original Filename", true, true,
         true},
        {form->KeepQuotedLineBreaks1, "KeepQuotedLineBreaks1", "Keep &Quoted Line Breaks in Rows",
         true, false, true},
        {form->ResettoDefaults1, "ResettoDefaults1", "&Reset to Defaults...", false, false, true},
        {form->Help2, "Help2", "Online &Help", false, false, true},
        {form->UpdateNotifications1, "UpdateNotifications1", "&Update Notifications", true, true,
         false},
        {form->SendFeedback1, "SendFeedback1", "Send &Feedback...", false, false, true},
        {form->About1, "About1", "&About...", false, false, true},
    };
    for (const Item& item : items) {
        SCOPED_TRACE(item.name);
        EXPECT_EQ(item.action->objectName(), QLatin1String(item.name));
        EXPECT_EQ(item.action->text(), QLatin1String(item.caption));
        EXPECT_EQ(item.action->isCheckable(), item.checkable);
        EXPECT_EQ(item.action->isChecked(), item.checked);
        EXPECT_EQ(item.action->isEnabled(), item.enabled);
    }
    EXPECT_EQ(form->Help2->shortcut(), QKeySequence(Qt::Key_F1));

    // Reached with Alt+F, Alt+S, Alt+H.
    EXPECT_EQ(form->File1->title(), "&File");
    EXPECT_EQ(form->Settings1->title(), "&Settings");
    EXPECT_EQ(form->Help1->title(), "&Help");
    EXPECT_EQ(form->SelectCSVFile1->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
    EXPECT_EQ(form->Exit1->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    // A shortcut works through the widgets its action is attached to. With the actions attached to
    // the window itself, the keys do not depend on the menus alone.
    for (QAction* item : {form->SelectCSVFile1, form->Exit1, form->Help2})
        EXPECT_TRUE(form->actions().contains(item)) << item->objectName().toStdString();
    EXPECT_EQ(form->InputEncoding1->title(), "&Input Encoding");
    EXPECT_EQ(form->OutputEncoding1->title(), "Output &Encoding");
    const QList<QAction*> file = form->File1->actions();
    // Asserted, as the lines below index the list up to 5.
    ASSERT_EQ(file.size(), 6);
    EXPECT_EQ(file[0], form->SelectCSVFile1);
    EXPECT_TRUE(file[2]->isSeparator());
    EXPECT_EQ(file[3], form->SplitCSVIntoMultipleFiles1);
    EXPECT_TRUE(file[4]->isSeparator());
    EXPECT_EQ(file[5], form->Exit1);
}

TEST_F(AppFormTest, ChoosingAFileWithNoFolderFillsBothFieldsAndEnablesSplit) {
    form->CountInputLines1->setChecked(false);  // made-up paths: nothing to count
    // The click below takes this queued answer. With no answer queued a chooser counts as
    // cancelled, which the other tests use to cancel one.
    dialogs.openFileAnswers.push_back(QStringLiteral("/data/in/table.csv"));
    form->Button3->click();

    ASSERT_EQ(dialogs.openFileRequests.size(), 1u);
    const auto& request = dialogs.openFileRequests.front();
    EXPECT_EQ(request.filters, (QStringList{"CSV File (*.csv *.csv.gz *.csv.zst)",
                                            "Excel File (*.xls *.xlsx)",
                                            "Any File (*)"}));
    EXPECT_EQ(request.defaultSuffix, "csv");
    EXPECT_EQ(form->Edit1->text(), "/data/in/table.csv");
    // No folder was chosen, so the file's own folder is taken, and that is enough to enable Split.
    EXPECT_EQ(form->Edit2->text(), "/data/in");
    EXPECT_EQ(form->LastFolder, "/data/in");
    EXPECT_TRUE(form->Button5->isEnabled());
    EXPECT_EQ(Rendered(form->Button5->icon()), Rendered(identity::Picture("arrow")));
}

TEST_F(AppFormTest, TakingAFileKeepsAChosenFolderAndTheRootItsSeparator) {
    form->CountInputLines1->setChecked(false);  // made-up paths: nothing to count
    // DosyaSec takes a path as if it had been chosen, without opening the chooser.
    form->DosyaSec(QStringLiteral("/top.csv"));
    // Cutting the path at its last slash would leave an empty folder here; the root has to keep
    // its separator.
    EXPECT_EQ(form->Edit2->text(), "/");
    form->DosyaSec(QStringLiteral("/elsewhere/next.csv"));
    EXPECT_EQ(form->Edit1->text(), "/elsewhere/next.csv");
    // The folder filled in from the first file now counts as chosen, so a second file from
    // elsewhere does not replace it.
    EXPECT_EQ(form->Edit2->text(), "/");
}

TEST_F(AppFormTest, CancellingTheChoosersChangesNothingAndKeepsSplitEnabled) {
    form->CountInputLines1->setChecked(false);  // made-up paths: nothing to count
    // Cancelled with nothing chosen: still nothing, still disabled.
    form->Button3->click();
    form->Button4->click();
    EXPECT_EQ(form->Edit1->text(), "[None]");
    EXPECT_EQ(form->Edit2->text(), "[None]");
    EXPECT_FALSE(form->Button5->isEnabled());

    // Choose goes through both choosers: its requests are among the three of each kind counted at
    // the end.
    Choose(QStringLiteral("/data/in/a.csv"), QStringLiteral("/data/out"));
    ASSERT_TRUE(form->Button5->isEnabled());

    form->Button3->click();
    // The menu item stands in for Button4 here, so both ways to the folder chooser are covered by
    // the same expectations.
    form->SelectOutputFolder1->trigger();
    EXPECT_EQ(form->Edit1->text(), "/data/in/a.csv");
    EXPECT_EQ(form->Edit2->text(), "/data/out");
    EXPECT_EQ(form->LastFolder, "/data/out");
    EXPECT_TRUE(form->Button5->isEnabled());
    // Three of each: the pair cancelled at the start, the pair from Choose and the pair cancelled
    // just now.
    EXPECT_EQ(dialogs.openFileRequests.size(), 3u);
    EXPECT_EQ(dialogs.folderRequests.size(), 3u);
}

TEST_F(AppFormTest, FolderChooserStartsWhereTheLastChoiceWas) {
    form->CountInputLines1->setChecked(false);  // made-up paths: nothing to count
    dialogs.folderAnswers.push_back(QStringLiteral("/data/out"));
    form->Button4->click();
    EXPECT_EQ(form->Edit2->text(), "/data/out");
    EXPECT_EQ(form->LastFolder, "/data/out");
    // A folder alone does not enable Split; the input file is still missing.
    EXPECT_FALSE(form->Button5->isEnabled());

    // A file taken afterwards leaves the chosen folder alone.
    form->DosyaSec(QStringLiteral("/data/in/a.csv"));
    EXPECT_EQ(form->Edit2->text(), "/data/out");
    // No answer is queued any more, so this second request is cancelled. It is made for what it
    // records: the folder it would have started in.
    form->Button4->click();

    ASSERT_EQ(dialogs.folderRequests.size(), 2u);
    EXPECT_EQ(dialogs.folderRequests[0].title, "Select folder:");
    EXPECT_EQ(dialogs.folderRequests[0].acceptLabel, "Select");
    EXPECT_EQ(dialogs.folderRequests[0].startFolder, "");
    EXPECT_EQ(dialogs.folderRequests[1].startFolder, "/data/out");
    // The folder in the field is both the place where the chooser opens and the name it proposes.
    EXPECT_EQ(dialogs.folderRequests[1].proposedName, "/data/out");
    // The cancelled second choice still ran the check that enables Split.
    EXPECT_TRUE(form->Button5->isEnabled());
}

// Each chooser opens where its field points, else in the last folder chosen (LastFolder in
// settings.ini, so a restart keeps it).
TEST_F(AppFormTest, ChoosersStartInTheirFieldsFolderElseInTheLastFolderChosen) {
    form->CountInputLines1->setChecked(false);  // made-up paths: nothing to count
    // Opens both choosers and returns where each one started. It must be called with no answers
    // queued: both are then cancelled and change neither the fields nor LastFolder, so it can be
    // called repeatedly between the steps.
    const auto starts = [this] {
        form->Button3->click();
        form->Button4->click();
        return std::pair(dialogs.openFileRequests.back().startFolder,
                         dialogs.folderRequests.back().startFolder);
    };
    using Starts = std::pair<QString, QString>;  // {file chooser, folder chooser}
    // Neither a field nor LastFolder has a value yet, and the placeholder "[None]" must not be
    // passed on as a folder.
    EXPECT_EQ(starts(), Starts("", ""));

    dialogs.folderAnswers.push_back(QStringLiteral("/data/out"));
    form->Button4->click();
    EXPECT_EQ(form->LastFolder, "/data/out");
    // The line end is part of the text looked for, so a stored value that merely begins with
    // /data/out does not pass.
    EXPECT_TRUE(Settings().contains("LastFolder=/data/out\r\n")) << Settings().toStdString();
    // The file field is still empty, so the file chooser falls back on LastFolder, which the
    // folder chooser has just set.
    EXPECT_EQ(starts(), Starts("/data/out", "/data/out"));

    dialogs.openFileAnswers.push_back(QStringLiteral("/data/in/a.csv"));
    form->Button3->click();
    EXPECT_EQ(form->LastFolder, "/data/in");
    // Each chooser now follows its own field. LastFolder is /data/in, but the folder field still
    // holds /data/out and comes first.
    EXPECT_EQ(starts(), Starts("/data/in", "/data/out"));

    Restart();
    EXPECT_EQ(form->LastFolder, "/data/in");
    // The folder chooser now opens in /data/in and no longer in /data/out: the fields did not
    // outlive the restart, LastFolder did.
    EXPECT_EQ(starts(), Starts("/data/in", "/data/in"));
}

TEST_F(AppFormTest, EachEncodingGroupKeepsExactlyOneItemChecked) {
    struct Group {
        const char* name;
        std::vector<QAction*> items;
    };
    const std::vector<Group> groups{
        {"input", {form->AutoDetect1, form->ANSI1, form->UTF81, form->UTF16BE1, form->UTF16LE1}},
        {"output",
         {form->ANSI2, form->UTF82, form->UTF8BOM1, form->UTF16BEBOM1, form->UTF16LEBOM1}},
    };
    for (const Group& group : groups) {
        for (QAction* clicked : group.items) {
            // The second click hits the item that is already checked.
            for (int click = 0; click < 2; ++click) {
                SCOPED_TRACE(std::string(group.name) + " " + clicked->objectName().toStdString() +
                             " click " + std::to_string(click + 1));
                // Triggering a checkable action normally inverts it, so a second click would leave
                // the group with nothing checked. Here it has to leave the mark where it is.
                clicked->trigger();
                for (QAction* item : group.items)
                    EXPECT_EQ(item->isChecked(), item == clicked) << item->objectName().toStdString();
            }
        }
    }
}

TEST_F(AppFormTest, CheckedEncodingItemsReachTheSplitJob) {
    const std::vector<std::pair<QAction*, InputChoice>> inputs{
        {form->AutoDetect1, InputChoice::AutoDetect}, {form->ANSI1, InputChoice::Ansi},
        {form->UTF81, InputChoice::Utf8},             {form->UTF16BE1, InputChoice::Utf16BE},
        {form->UTF16LE1, InputChoice::Utf16LE},
    };
    // The job is read anew after each trigger, so a choice that stuck from the item before would
    // show up at the next one.
    for (const auto& [item, choice] : inputs) {
        item->trigger();
        EXPECT_EQ(form->CurrentSplitJob().inputEncoding, choice) << item->objectName().toStdString();
    }
    const std::vector<std::pair<QAction*, OutputChoice>> outputs{
        {form->ANSI2, OutputChoice::Ansi},
        {form->UTF82, OutputChoice::Utf8},
        {form->UTF8BOM1, OutputChoice::Utf8Bom},
        {form->UTF16BEBOM1, OutputChoice::Utf16BEBom},
        {form->UTF16LEBOM1, OutputChoice::Utf16LEBom},
    };
    for (const auto& [item, choice] : outputs) {
        item->trigger();
        EXPECT_EQ(form->CurrentSplitJob().outputEncoding, choice) << item->objectName().toStdString();
    }
    // With no item checked, ANSI stands for both.
    form->ClearInputEncoding();
    form->ClearOutputEncoding();
    EXPECT_EQ(form->CurrentSplitJob().inputEncoding, InputChoice::Ansi);
    EXPECT_EQ(form->CurrentSplitJob().outputEncoding, OutputChoice::Ansi);
    // Should code leave several items checked, the first in menu order counts on both sides.
    form->UTF16LE1->setChecked(true);
    // Both pairs are checked in the reverse of their menu order. A job that took the item checked
    // first would come out as Utf16LE and Utf16BEBom.
    form->UTF81->setChecked(true);
    form->UTF16BEBOM1->setChecked(true);
    form->UTF82->setChecked(true);
    EXPECT_EQ(form->CurrentSplitJob().inputEncoding, InputChoice::Utf8);
    EXPECT_EQ(form->CurrentSplitJob().outputEncoding, OutputChoice::Utf8);
}

TEST_F(AppFormTest, SplitJobReadsTheControls) {
    form->CountInputLines1->setChecked(false);  // made-up paths: nothing to count
    // The space and the non-ASCII letter must reach the job's path unchanged.
    Choose(QStringLiteral("/data/in/ä b.csv"), QStringLiteral("/data/out"));
    // A value other than the starting 50, so that a job which ignored the box would fail.
    form->SpinEdit1->SetValue(7);
    form->CheckBox1->setChecked(true);
    form->CheckBox2->setChecked(true);
    // The item starts checked, so one trigger clears it; that is why keepOriginalName is expected
    // to be false.
    form->KeepOriginalFilename1->trigger();

    const pw::engine::SplitJob job = form->CurrentSplitJob();
    EXPECT_EQ(job.inputPath, "/data/in/ä b.csv");
    EXPECT_EQ(job.outputFolder, "/data/out");
    EXPECT_EQ(job.rowsPerPackage, 7);
    EXPECT_TRUE(job.firstRowHeader);
    EXPECT_TRUE(job.repeatHeader);
    EXPECT_FALSE(job.keepOriginalName);
    EXPECT_EQ(job.extension, ".csv");
}

TEST_F(AppFormTest, HeaderBoxesAreCoupledForClicksAndAssignments) {
    // click() emits clicked and toggled, while setChecked() emits toggled alone. The first half of
    // this test uses clicks and the second assignments, so coupling tied to clicked alone would
    // fail in the second.
    form->CheckBox1->click();
    EXPECT_TRUE(form->CheckBox2->isEnabled());
    EXPECT_FALSE(form->CheckBox2->isChecked());
    form->CheckBox2->click();
    ASSERT_TRUE(form->CheckBox2->isChecked());

    // Unchecking the first box by a click unchecks and disables the second.
    form->CheckBox1->click();
    EXPECT_FALSE(form->CheckBox1->isChecked());
    EXPECT_FALSE(form->CheckBox2->isChecked());
    EXPECT_FALSE(form->CheckBox2->isEnabled());

    // The same when the state is assigned in code.
    form->CheckBox1->setChecked(true);
    EXPECT_TRUE(form->CheckBox2->isEnabled());
    EXPECT_FALSE(form->CheckBox2->isChecked());
    form->CheckBox2->setChecked(true);
    form->CheckBox1->setChecked(false);
    EXPECT_FALSE(form->CheckBox2->isChecked());
    EXPECT_FALSE(form->CheckBox2->isEnabled());

    // Checking the second box alone changes nothing else.
    form->CheckBox2->setChecked(true);
    EXPECT_FALSE(form->CheckBox1->isChecked());
    EXPECT_FALSE(form->CheckBox2->isEnabled());
}

TEST_F(AppFormTest, ToggleItemsInvertTheirCheckMark) {
    for (QAction* item : {form->KeepOriginalFilename1, form->CountInputLines1}) {
        SCOPED_TRACE(item->objectName().toStdString());
        item->trigger();
        EXPECT_FALSE(item->isChecked());
        item->trigger();
        EXPECT_TRUE(item->isChecked());
    }
    // Two triggers have left both marks set again. The handlers, called here without the menu,
    // must invert the mark themselves.
    form->KeepOriginalFilename1Click();
    EXPECT_FALSE(form->KeepOriginalFilename1->isChecked());
    form->CountInputLines1Click();
    EXPECT_FALSE(form->CountInputLines1->isChecked());
}

TEST_F(AppFormTest, ExtensionBoxTakesTheTextExactlyAsTyped) {
    // The cases build on each other: each box opens with what the case before typed, spaces and
    // angle brackets included. Their order therefore matters.
    const std::vector<std::pair<QString, QString>> cases{
        // {typed, extension the box opens with}
        {QStringLiteral(" txt "), QStringLiteral(".csv")},
        {QStringLiteral("<b>.tsv"), QStringLiteral(" txt ")},
        {QStringLiteral(""), QStringLiteral("<b>.tsv")},  // confirmed
    };
    // Used up by the third case, whose empty text brings up a question. The first two ask nothing
    // and leave it in the queue.
    dialogs.messageAnswers.push_back(MessageButton::Yes);
    for (const auto& [typed, shown] : cases) {
        dialogs.inputAnswers.push_back(typed);
        form->OutputFileExtension1->trigger();
        ASSERT_FALSE(dialogs.inputRequests.empty());
        const auto& request = dialogs.inputRequests.back();
        EXPECT_EQ(request.caption, "Output File Extension");
        EXPECT_EQ(request.prompt, "Current extension: " + shown + "\r\rEnter new extension:");
        EXPECT_EQ(request.text, shown);
        EXPECT_EQ(form->OutputExtension, typed);
    }
    // Cancelled: unchanged.
    form->OutputFileExtension1->trigger();
    EXPECT_EQ(form->OutputExtension, "");
    EXPECT_EQ(dialogs.messages.size(), 1u);  // the question for the emptied box only
}

// An emptied box takes the extension away only when the user says so; "No" brings the box back
// as it opened.
TEST_F(AppFormTest, AnEmptiedExtensionBoxAsksBeforePackagesLoseTheirExtension) {
    // The empty string is an OK with nothing in the box, std::nullopt a cancel. The second answer
    // is needed because the box comes back after "No".
    dialogs.inputAnswers = {QString(), std::nullopt};
    form->OutputFileExtension1->trigger();  // the question's default: No
    ASSERT_EQ(dialogs.messages.size(), 1u);
    test::ExpectConfirmation(dialogs.messages[0], "Save the packages with no extension?",
                             MessageButton::No);
    ASSERT_EQ(dialogs.inputRequests.size(), 2u);
    // The box reopens with the extension in force, not with the empty text that was typed.
    EXPECT_EQ(dialogs.inputRequests[1].text, ".csv");
    EXPECT_EQ(dialogs.inputRequests[1].prompt, dialogs.inputRequests[0].prompt);
    EXPECT_EQ(form->OutputExtension, ".csv");
    // The value in force is the default and was never changed, so settings.ini has no line for it
    // yet.
    EXPECT_FALSE(Settings().contains("OutputFileExtension"));

    dialogs.inputAnswers = {QString()};
    dialogs.messageAnswers = {MessageButton::Yes};
    form->OutputFileExtension1->trigger();
    EXPECT_EQ(form->OutputExtension, "");
    // The empty value is written as a line of its own. With no line at all, the next start could
    // not tell "no extension" from "never set".
    EXPECT_TRUE(Settings().contains("OutputFileExtension=\r\n")) << Settings().toStdString();

    // Nothing left to lose: an empty entry asks nothing.
    dialogs.inputAnswers = {QString()};
    form->OutputFileExtension1->trigger();
    // Still the two questions from before: the extension is already empty.
    EXPECT_EQ(dialogs.messages.size(), 2u);
}

// "/" or NUL would put packages outside the output folder, a control character or ".." makes
// names that break scripts or shrink on other file systems: the box comes back saying so, with
// the text as typed, and nothing is taken or stored until the text is usable.
TEST_F(AppFormTest, ExtensionBoxRefusesWhatCannotEndAPackageName) {
    const QString refusedPrompt = QStringLiteral(
        "Current extension: .csv\r\rAn output file extension cannot contain \"/\", \"..\", a line "
        "break or another control character.\rEnter new extension:");
    // The NUL stands in the middle, so code that treated the text as a C string would see ".c" and
    // accept it.
    const QString withNul = QStringLiteral(".c") + QChar(0) + QStringLiteral("sv");
    // Pasted into the box: a line break, a tab; ".." that some file systems shorten.
    const QStringList refused = {QStringLiteral("/../../escaped.csv"), withNul,
                                 QStringLiteral(".csv\n"), QStringLiteral(".c\tsv"),
                                 QStringLiteral("..csv")};
    dialogs.inputAnswers.assign(refused.begin(), refused.end());
    dialogs.inputAnswers.push_back(QStringLiteral(".txt"));
    form->OutputFileExtension1->trigger();
    // Five refused texts and the accepted one make six openings within a single trigger.
    ASSERT_EQ(dialogs.inputRequests.size(), 6u);
    for (qsizetype i = 0; i < refused.size(); ++i) {
        // Request 0 is the ordinary opening, so the answer refused[i] shows its effect in request
        // i + 1. Each of these prompts still names .csv as current, because no refused text was
        // taken over.
        EXPECT_EQ(dialogs.inputRequests[i + 1].prompt, refusedPrompt) << i;
        EXPECT_EQ(dialogs.inputRequests[i + 1].text, refused[i]);
    }
    EXPECT_EQ(form->OutputExtension, ".txt");
    const QByteArray stored = Settings();
    EXPECT_TRUE(stored.contains("OutputFileExtension=.txt\r\n")) << stored.toStdString();
    // The first refused text contains this word, so finding it would mean that a refused entry had
    // reached the file.
    EXPECT_FALSE(stored.contains("escaped"));

    // Cancelled after a refusal: nothing changes, nothing is stored.
    dialogs.inputAnswers = {QStringLiteral("a/b"), std::nullopt};
    form->OutputFileExtension1->trigger();
    EXPECT_EQ(form->OutputExtension, ".txt");
    // The whole file is compared, so a rewrite that changed some other line would be noticed too.
    EXPECT_EQ(Settings(), stored);
    // Refusals are told in the input box's own prompt, not in a message box.
    EXPECT_TRUE(dialogs.messages.empty());
}

// With no input the menu item says why nothing happens, in the error box a failed run uses.
TEST_F(AppFormTest, MenuSplitWithNoInputSaysTheInputIsMissing) {
    form->SplitCSVIntoMultipleFiles1->trigger();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].caption, "Parcelwright");
    EXPECT_EQ(dialogs.messages[0].icon, MessageIcon::Error);
    EXPECT_EQ(dialogs.messages[0].text,
              "No input file is chosen. Choose one with Select CSV File... first.");
    EXPECT_EQ(form->StatusText(), "");
    // The message comes in place of a run: no split was started and the status bar stayed empty.
    EXPECT_FALSE(form->IsSplitRunning());

    // A folder alone is not enough either.
    dialogs.folderAnswers.push_back(dir.path());
    form->SelectOutputFolder1->trigger();
    form->SplitCSVIntoMultipleFiles1->trigger();
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_EQ(dialogs.messages[1].text, dialogs.messages[0].text);
    // The chosen folder must stay empty; a run that began and then failed could have left files
    // there.
    EXPECT_TRUE(FilesIn(dir.path()).isEmpty());
}

// Every item of File and Settings (their submenus too) and of Help has a mnemonic, and no two
// items of one menu share it (hidden items are not reached at all).
TEST_F(AppFormTest, MenuItemsHaveMnemonicsUniqueInTheirMenu) {
    // Returns the letter after the first single ampersand in lower case, or a null QChar if there
    // is none. "S&plit" gives p. Lower case matters because Alt+P and Alt+p are the same key.
    const auto mnemonic = [](const QString& text) -> QChar {
        for (qsizetype i = 0; i + 1 < text.size(); ++i) {
            if (text[i] != u'&') continue;
            // "&&" shows a plain ampersand and marks no key, so both characters are skipped: "A&&B
            // &Cut" gives c, not b.
            if (text[i + 1] == u'&') { ++i; continue; }
            return text[i + 1].toLower();
        }
        return {};
    };
    // A std::function, because the lambda calls itself for submenus.
    std::function<void(QMenu*)> check = [&](QMenu* menu) {
        SCOPED_TRACE(menu->objectName().toStdString());
        // Kept per menu, so a submenu may use a letter that its parent uses as well.
        QList<QChar> seen;
        for (QAction* item : menu->actions()) {
            if (item->isSeparator() || !item->isVisible()) continue;
            SCOPED_TRACE(item->text().toStdString());
            const QChar key = mnemonic(item->text());
            // Inside a lambda a failed assertion leaves just this call, so the menus after this
            // one are still checked.
            ASSERT_FALSE(key.isNull());
            EXPECT_FALSE(seen.contains(key));
            seen << key;
            if (item->menu()) check(item->menu());
        }
    };
    for (QMenu* menu : {form->File1, form->Settings1, form->Help1}) check(menu);
    // While a split runs, File's Split item reads "&Cancel Split".
    for (QAction* item : {form->SelectCSVFile1, form->SelectOutputFolder1, form->Exit1})
        EXPECT_NE(mnemonic(item->text()), u'c');
}

TEST_F(AppFormTest, ExitAndTheCloseButtonEndTheEventLoop) {
    // Ends the loop with code 1 if nothing else does, so that a window which fails to quit gives a
    // failed expectation and not a hanging test.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    const std::pair<const char*, std::function<void()>> ends[] = {
        {"Exit", [this] { form->Exit1->trigger(); }},
        {"close button", [this] { form->close(); }},
    };
    for (const auto& [name, end] : ends) {
        SCOPED_TRACE(name);
        form->show();
        watchdog.start(2000);
        // Delivered once exec() runs. Called directly, the exit would come before there was a loop
        // to end, and exec() would then wait for the watchdog.
        QTimer::singleShot(0, end);
        EXPECT_EQ(QApplication::exec(), 0);
        // Stopped so that it cannot go off later, in another test's event loop.
        watchdog.stop();
    }
}

TEST_F(AppFormTest, TimerParamStopsAtItsFirstTickTimerCheckerOnceTheCheckHasEnded) {
    // The handler is called directly, which saves waiting for the 500 ms tick.
    form->TimerParamTimer();
    EXPECT_FALSE(form->TimerParam->isActive());

    // The first tick starts the check (the test's service address refuses at once), the
    // following ones poll until it has ended.
    form->TimerCheckerTimer();
    EXPECT_TRUE(form->UpdateCheckStarted);
    ASSERT_NE(form->UpdateChecker(), nullptr);
    // The timer has to outlive the first tick, because its later ticks are what notices the end of
    // the check.
    EXPECT_TRUE(form->TimerChecker->isActive());
    // qWaitFor keeps processing events, which the check may need to finish, and returns as soon as
    // the condition holds. The 30 seconds are an upper limit, not a delay.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->UpdateChecker()->UpdateCheckDone(); }, 30000));
    // This tick finds the check done and stops the timer.
    form->TimerCheckerTimer();
    EXPECT_FALSE(form->TimerChecker->isActive());
}

}  // namespace
}  // namespace pw::app::testing
