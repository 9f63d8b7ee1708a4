/*
 * Tests the rule for reopening a popup menu from a table of cases, then drives a real about box
 * whose dialogs and shell are fakes, so that messages, addresses and documents are recorded for
 * checking. Animation steps are made by calling the timer handlers directly, and the popup's clock
 * is a variable, so these results do not depend on elapsed time. The fixture loads the program's
 * identity before each test and unloads the interface language afterwards, since both live outside
 * the box.
 */
#include "about/about_box.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "about/popup_below_button.h"
#include "identity/version_info.h"
#include "i18n/interface_language.h"
#include "platform/fakes/fake_dialogs.h"
#include "platform/fakes/fake_shell.h"
#include "platform/tick_count.h"
#include "support/qt_files.h"

namespace pw::about {
namespace {

using pw::platform::MessageIcon;

TEST(PopupBelowButton, ASecondPressWithin100MsOfTheCloseDoesNotReopen) {
    // Only the distinct addresses of these variables count; they stand for two buttons and a menu.
    int button = 0, other = 0, menu = 0;
    struct Case {
        const char* name;
        LastPopup last;
        const void* button;
        std::uint32_t now;
        bool opens;
    };
    // The age is an unsigned 32-bit difference: 0x20 - 0xFFFFFFF0 is 0x30, 48 ms, and is refused,
    // while 0x60 gives 0x70, 112 ms, and opens. The limit itself already opens: 99 ms does not,
    // 100 ms does.
    const std::vector<Case> cases = {
        {"nothing opened yet", {}, &button, 5, true},
        {"same button at once", {&button, &menu, 1000}, &button, 1000, false},
        {"same button after 99 ms", {&button, &menu, 1000}, &button, 1099, false},
        {"same button after 100 ms", {&button, &menu, 1000}, &button, 1100, true},
        {"another button", {&button, &menu, 1000}, &other, 1000, true},
        {"across the wrap", {&button, &menu, 0xFFFFFFF0u}, &button, 0x20, false},
        {"long after, across the wrap", {&button, &menu, 0xFFFFFFF0u}, &button, 0x60, true},
        {"forgotten after a refusal", {nullptr, nullptr, 1000}, &button, 1000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MayOpenPopup(c.last, c.button, &menu, c.now), c.opens);
    }
}

class AboutBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        pw::identity::LoadAppIdentity(QStringLiteral(PW_PARCELWRIGHT_EXE));
        ASSERT_TRUE(home.isValid());
    }
    // Runs even when a failed ASSERT ends a test early, so a language loaded by one test does not
    // reach the next.
    void TearDown() override { pw::i18n::UnloadInterfaceLanguage(); }

    pw::platform::FakeDialogs dialogs;
    pw::platform::FakeShell shell;
    QTemporaryDir home;  // the program's folder
};

TEST_F(AboutBoxTest, CreationFillsTheWindowAndStartsTheRain) {
    TAboutBox box(dialogs, shell, home.path());
    EXPECT_EQ(box.windowTitle(), "About Parcelwright");
    EXPECT_EQ(box.Label2->text(), "Parcelwright 2.0");
    EXPECT_EQ(box.BitBtn1->text(), "OK");
    EXPECT_EQ(box.BitBtn2->text(), "Info");
    EXPECT_EQ(box.Credits1->text(), "Acknowledgements...");
    EXPECT_EQ(box.Howtouninstall1->text(), "How to uninstall...");
    EXPECT_EQ(box.LicensePrivacyPolicy1->text(), "License...");
    EXPECT_EQ(box.size(), QSize(446, 374));
    EXPECT_EQ(box.Panel1->geometry(), QRect(48, 42, 350, 291));
    EXPECT_EQ(box.PanelEgg->geometry(), QRect(61, 77, 324, 220));
    // The box is not shown yet, so isVisible() would be false for every child; isVisibleTo asks
    // whether the panel would appear together with the box.
    EXPECT_FALSE(box.PanelEgg->isVisibleTo(&box));
    EXPECT_FALSE(box.Image2->pixmap().isNull());
    EXPECT_FALSE(box.ImageEgg->pixmap().isNull());
    EXPECT_EQ(box.Label5->text(), TAboutBox::MakerHost());

    // The grid is measured on the outer size the window had when the rain started.
    EXPECT_EQ(box.BitmapWidth(), box.frameGeometry().width());
    EXPECT_EQ(box.BitmapHeight(), box.frameGeometry().height());
    // Cells are 8 by 12 pixels, and part of a cell at the edge is dropped: an outer size of 446 by
    // 374 gives 55 columns, 31 rows and 110 drops.
    EXPECT_EQ(box.Rain().matrixWidth(), box.BitmapWidth() / 8);
    EXPECT_EQ(box.Rain().matrixHeight(), box.BitmapHeight() / 12);
    EXPECT_EQ(box.Rain().dropCount(), 2 * (box.BitmapWidth() / 8));
    EXPECT_TRUE(box.tmTimer->isActive());
    EXPECT_EQ(box.tmTimer->interval(), 50);
}

TEST_F(AboutBoxTest, TicksDrawLettersOnTheSurface) {
    // Every drop at full brightness: after a tick, green letters stand on the black surface.
    TAboutBox box(dialogs, shell, home.path(), nullptr,
                  [](std::int32_t bound) { return bound == 100 ? 99 : 0; });
    box.SetupMatrix();
    const QImage before = box.OutCanvas();
    // Called directly: no event loop runs here, so the active timer adds no frame of its own and
    // the counter below is exactly 1.
    box.tmTimerTimer();
    const QImage& after = box.OutCanvas();
    ASSERT_EQ(after.size(), before.size());
    int green = 0;
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x)
            if (qGreen(after.pixel(x, y)) > 100) ++green;
    EXPECT_GT(green, 0);
    EXPECT_EQ(box.Rain().frameCounter(), 1);
}

// Every letter is drawn whole inside its cell, so that no neighbour's background can cut it:
// one lit drop (its head in row 5 of the first column, its dim letter above) lights nothing
// outside those two cells.
TEST_F(AboutBoxTest, EachLetterStaysInsideItsCell) {
    for (std::int32_t letter = 0; letter < 3; ++letter) {
        SCOPED_TRACE(letter);
        // The drops are made in order: row, speed, brightness each. The first one is bright and
        // in row 5; the others are dark, far below it. Every letter drawn is the same.
        int calls = 0;
        TAboutBox box(dialogs, shell, home.path(), nullptr, [&calls, letter](std::int32_t bound) {
            // The bound tells which number is wanted: 100 is a brightness, 3 the choice of letter.
            // The count covers the first drop's three numbers, so later calls give dark drops in
            // row 20.
            const bool first = calls++ < 3;
            if (bound == 100) return first ? 99 : 0;
            if (bound == 3) return letter;
            return first ? 5 : 20;
        });
        // The constructor has already used up the first three numbers, so the count must restart
        // for SetupMatrix to make the bright drop again.
        calls = 0;
        box.SetupMatrix();  // the drops afresh, from the first number on
        box.tmTimerTimer();
        const QImage& canvas = box.OutCanvas();
        // Rows count from zero: the dim letter is in row 4 and the head in row 5, so the two cells
        // start at four cell heights.
        const QRect cells(0, 4 * kCharHeight, kCharWidth, 2 * kCharHeight);
        int inside = 0, outside = 0;
        for (int y = 0; y < canvas.height(); ++y)
            for (int x = 0; x < canvas.width(); ++x)
                if (qGreen(canvas.pixel(x, y)) > 40) ++(cells.contains(x, y) ? inside : outside);
        // Guards the next check, which a blank surface would pass too.
        EXPECT_GT(inside, 4);
        EXPECT_EQ(outside, 0);
    }
}

TEST_F(AboutBoxTest, HiddenPictureSlidesOutAndBackAndIgnoresDoubleClicksWhileSliding) {
    TAboutBox box(dialogs, shell, home.path());
    box.show();
    QTest::mouseDClick(box.Image1, Qt::LeftButton);
    ASSERT_TRUE(box.TimerEgg->isActive());
    EXPECT_TRUE(box.PanelEgg->isVisible());
    EXPECT_EQ(box.TimerEgg->interval(), 5);

    box.TimerEggTimer();
    EXPECT_EQ(box.Panel1->x(), 53);
    // While it slides, neither picture reacts.
    box.ImageEggDblClick();
    EXPECT_TRUE(box.PanelEgg->isVisible());
    EXPECT_EQ(box.Panel1->x(), 53);
    box.Image1DblClick();
    EXPECT_TRUE(box.TimerEgg->isActive());
    EXPECT_EQ(box.Panel1->x(), 53);

    // The step made above counts as the first, so the panel stands at 48 + 5 * ticks; it passes a
    // width of 446 at step 80, at 448. The limit of 1000 ends the loop if the timer never stops.
    int ticks = 1;
    while (box.TimerEgg->isActive() && ticks < 1000) {
        box.TimerEggTimer();
        ++ticks;
    }
    EXPECT_FALSE(box.TimerEgg->isActive());
    EXPECT_GT(box.Panel1->x(), box.width());
    EXPECT_EQ(box.Panel1->x(), 48 + 5 * ticks);
    EXPECT_EQ(box.Panel1->y(), 42);

    QTest::mouseDClick(box.ImageEgg, Qt::LeftButton);
    EXPECT_FALSE(box.PanelEgg->isVisible());
    EXPECT_EQ(box.Panel1->pos(), QPoint(48, 42));
}

TEST_F(AboutBoxTest, DraggingMovesTheWindowAndTheRightButtonDoesNot) {
    TAboutBox box(dialogs, shell, home.path());
    box.show();
    box.move(100, 100);
    // Read back, because the window system may not place the window exactly at the point asked
    // for.
    const QPoint start = box.pos();

    QTest::mousePress(box.Label2, Qt::RightButton, {}, QPoint(5, 5));
    EXPECT_FALSE(box.Dragging());
    QTest::mouseRelease(box.Label2, Qt::RightButton, {}, QPoint(5, 5));

    QTest::mousePress(box.Label2, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(box.Dragging());
    // The pointer goes from (5, 5) to (25, 15) in the label, so the window must follow by (20,
    // 10). A move names no button as its cause but carries the left one as held.
    QMouseEvent move(QEvent::MouseMove, QPointF(25, 15), box.Label2->mapToGlobal(QPointF(25, 15)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box.Label2, &move);
    EXPECT_EQ(box.pos(), start + QPoint(20, 10));
    QTest::mouseRelease(box.Label2, Qt::LeftButton, {}, QPoint(25, 15));
    EXPECT_FALSE(box.Dragging());
}

TEST_F(AboutBoxTest, EscapeOnEitherButtonCloses) {
    for (const char* name : {"BitBtn1", "BitBtn2"}) {
        SCOPED_TRACE(name);
        TAboutBox box(dialogs, shell, home.path());
        box.show();
        auto* button = box.findChild<QPushButton*>(QLatin1String(name));
        QTest::keyClick(button, Qt::Key_Escape);
        EXPECT_FALSE(box.isVisible());
    }
    TAboutBox box(dialogs, shell, home.path());
    box.show();
    box.BitBtn1->click();
    EXPECT_FALSE(box.isVisible());
    EXPECT_EQ(box.result(), QDialog::Accepted);
}

TEST_F(AboutBoxTest, InfoMenuOpensBelowTheButtonAndAPressThatClosesItDoesNotReopenIt) {
    TAboutBox box(dialogs, shell, home.path());
    box.show();
    std::uint32_t now = 5000;
    // The opener is shared and outlives the box, so its clock must be put back at the end: the
    // lambda refers to a local variable.
    PopupMenuOpener& opener = InfoMenuOpener();
    opener.tickCount = [&now] { return now; };

    QPoint shownAt;
    int shown = 0;
    QObject::connect(box.PopupMenu1, &QMenu::aboutToShow, [&] {
        ++shown;
        // Closed as a click elsewhere would close it, once it is up.
        QTimer::singleShot(0, box.PopupMenu1, [&] {
            shownAt = box.PopupMenu1->pos();
            box.PopupMenu1->close();
        });
    });
    // The click must run an event loop for the menu and return after it closes: the position is
    // recorded by a zero timer, which fires only in such a loop.
    box.BitBtn2->click();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(shownAt, box.BitBtn2->mapToGlobal(QPoint(0, box.BitBtn2->height())));

    now += 20;  // the press that closed the menu, replayed on the button
    box.BitBtn2->click();
    EXPECT_EQ(shown, 1);
    // The clock has not moved, but the refusal forgets the last popup, so only one press is
    // swallowed.
    box.BitBtn2->click();  // the next press opens it again
    EXPECT_EQ(shown, 2);
    now += 100;
    box.BitBtn2->click();
    EXPECT_EQ(shown, 3);
    opener.tickCount = &pw::platform::TickCount;
}

TEST_F(AboutBoxTest, PagesOnTheMakersSite) {
    TAboutBox box(dialogs, shell, home.path());
    const QString host = TAboutBox::MakerHost();
    ASSERT_FALSE(host.isEmpty());
    box.Label5Click();
    box.Credits1->trigger();
    box.Howtouninstall1->trigger();
    EXPECT_EQ(shell.openedAddresses,
              (QStringList{"http://" + host + "/", "https://" + host + "/blog/credits-and-acknowledgements/",
                           "http://" + host + "/blog/how-to-uninstall-meridux-software/"}));
    EXPECT_EQ(box.Label5->toolTip(), "http://" + host + "/");

    // A click on the link opens it too; a desktop that fails is not reported.
    shell.throwOnOpen = true;
    QTest::mouseClick(box.Label5, Qt::LeftButton);
    EXPECT_EQ(shell.openedAddresses.size(), 4);
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(AboutBoxTest, TheLinkTakesTheFocusAfterTheButtonsAndOpensWithEnter) {
    TAboutBox box(dialogs, shell, home.path());
    box.show();
    // A widget gets the keyboard focus only in an active window, so the focus check below would
    // fail without this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
    box.BitBtn2->setFocus();
    QTest::keyClick(box.BitBtn2, Qt::Key_Tab);
    ASSERT_TRUE(box.Label5->hasFocus());
    QTest::keyClick(box.Label5, Qt::Key_Return);
    EXPECT_EQ(shell.openedAddresses, QStringList{"http://" + TAboutBox::MakerHost() + "/"});
    EXPECT_TRUE(box.isVisible());  // Enter follows the link; it does not press OK
    QTest::keyClick(box.Label5, Qt::Key_Escape);
    EXPECT_FALSE(box.isVisible());
}

TEST_F(AboutBoxTest, LicenseOpensTheTextBesideTheProgramOrSaysItIsMissing) {
    {
        TAboutBox box(dialogs, shell, home.path());
        box.LicensePrivacyPolicy1->trigger();
        // Messages add up across the three boxes, as the fakes belong to the fixture: one here,
        // two after the German round, and still two once the file exists.
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_EQ(dialogs.messages[0].caption, "License");
        EXPECT_EQ(dialogs.messages[0].text, "File not found!");
        EXPECT_EQ(dialogs.messages[0].icon, MessageIcon::Error);
        EXPECT_TRUE(shell.openedDocuments.isEmpty());
    }
    {
        // 1031 is German; the loader gets the parent of the languages folder.
        pw::i18n::LoadInterfaceLanguage(QFileInfo(QStringLiteral(PW_BUILD_LANGUAGES_DIR)).path(),
                                        1031);
        TAboutBox box(dialogs, shell, home.path());
        // The literal is split after \x9C because the following b is a hexadecimal digit and would
        // be read as part of the escape.
        EXPECT_EQ(box.windowTitle(), QString::fromUtf8("\xC3\x9C" "ber Parcelwright"));
        box.LicensePrivacyPolicy1->trigger();
        ASSERT_EQ(dialogs.messages.size(), 2u);
        EXPECT_EQ(dialogs.messages[1].caption, "Lizenz");
        EXPECT_EQ(dialogs.messages[1].text, "Datei nicht gefunden!");
        pw::i18n::UnloadInterfaceLanguage();
    }
    pw::test::WriteBytes(home.filePath("license.txt"), "Licence\n");
    TAboutBox box(dialogs, shell, home.path());
    box.LicensePrivacyPolicy1->trigger();
    EXPECT_EQ(dialogs.messages.size(), 2u);
    EXPECT_EQ(shell.openedDocuments, QStringList{home.filePath("license.txt")});
}

}  // namespace
}  // namespace pw::about
