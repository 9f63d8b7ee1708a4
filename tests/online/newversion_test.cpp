// The update-available popup: where it opens, what it says, its life from creation to the end
// of its countdown, the link, the close button and dragging.

#include "online/newversion.h"

#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

#include "i18n/interface_language.h"
#include "i18n/translate.h"
#include "platform/fakes/fake_dialogs.h"
#include "platform/fakes/fake_shell.h"

namespace pw::online {
namespace {

// The .invalid ending is reserved and never resolves, so no test can reach a real site by mistake.
const QString kSite = QStringLiteral("https://www.meridux.invalid");

// The popup is handed the shell and the main window, so both must outlive it. The tests hold their
// popups as locals, which are destroyed before the fixture's members.
class NewVerTest : public ::testing::Test {
protected:
    pw::platform::FakeShell shell;
    QWidget mainWindow;

    // Passes no dialogs to the constructor; the test about a missing browser needs them and builds
    // its popups itself.
    std::unique_ptr<TNewVer> Create(const QString& url = "https://example.invalid/download",
                                    const QString& version = "2.1") {
        return std::make_unique<TNewVer>("Parcelwright", version, url, kSite, shell, &mainWindow);
    }

    // Lets the popup's start timer fire and its opening animation run to the end.
    static void WaitUntilOpen(TNewVer& popup) {
        // The popup opens from a timer, and timers fire only while events are processed, so a spy
        // made after the constructor still catches Opened.
        QSignalSpy opened(&popup, &TNewVer::Opened);
        // A failed ASSERT leaves this helper and not the test that called it, so the test runs on
        // with a popup that has not opened.
        ASSERT_TRUE(opened.wait(5000));
    }
};

TEST_F(NewVerTest, CreatedHiddenAtTheTopRightOfThePrimaryScreen) {
    const auto popup = Create();
    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(popup->size(), QSize(320, 68));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // QRect::right() is the last column inside the screen, hence the + 1. On a screen 800 wide
    // that starts at 0 this gives 799 + 1 - 320 - 5 = 475, which leaves a margin of 5 at the
    // right.
    EXPECT_EQ(popup->pos(), QPoint(screen.right() + 1 - 320 - 5, screen.top() + 5));
    const Qt::WindowFlags flags = popup->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    // The window types share bits, so the whole masked type is compared instead of testing one
    // flag.
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool);  // no taskbar entry
    EXPECT_TRUE(popup->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_EQ(popup->Label1->text(), "UPDATE AVAILABLE");
    EXPECT_EQ(popup->Label2->text(), "Click to download Parcelwright 2.1");
    EXPECT_FALSE(popup->Image1->pixmap().isNull());
    EXPECT_FALSE(popup->Button1->icon().isNull());
    EXPECT_EQ(popup->Button1->text(), "");
    // In milliseconds: the popup opens almost at once, the countdown ticks once a second and the
    // link looks for the mouse ten times a second.
    EXPECT_EQ(popup->TimerStart->interval(), 1);
    EXPECT_EQ(popup->TimerClose->interval(), 1000);
    EXPECT_EQ(popup->TimerLink->interval(), 100);
}

TEST_F(NewVerTest, TheServiceTextIsShownAsPlainText) {
    // The version comes from the service. Left to guess, a QLabel would take the tags for rich
    // text and show a bold 9.9; as plain text they appear as they were sent.
    const auto popup = Create("", "<b>9.9</b>");
    EXPECT_EQ(popup->Label2->textFormat(), Qt::PlainText);
    EXPECT_EQ(popup->Label2->text(), "Click to download Parcelwright <b>9.9</b>");
}

TEST_F(NewVerTest, LabelsTranslatedProductAndVersionNot) {
    // path() drops the last folder name, because the loader expects the folder above the language
    // files.
    i18n::LoadInterfaceLanguage(QFileInfo(QStringLiteral(PW_BUILD_LANGUAGES_DIR)).path(), 1031);
    const auto popup = Create();
    // The labels got their texts in the constructor, so the language can go before they are
    // checked. This fixture has no TearDown that would unload it for the tests that follow.
    i18n::UnloadInterfaceLanguage();
    EXPECT_EQ(popup->Label1->text(), QString::fromUtf8("UPDATE VERF\xC3\x9C" "GBAR"));
    EXPECT_EQ(popup->Label2->text(), "Klicken Sie hier zum Herunterladen von Parcelwright 2.1");
}

TEST_F(NewVerTest, OpensThenClosesItselfWhenTheCountdownEnds) {
    const auto popup = Create();
    WaitUntilOpen(*popup);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_FALSE(popup->TimerStart->isActive());
    // An empty mask means that Qt clips nothing of the window, so the opening animation has left
    // no part hidden.
    EXPECT_TRUE(popup->mask().isEmpty());  // fully grown

    // The countdown's ticks, without waiting for eleven real seconds.
    popup->TimerClose->stop();
    // The countdown starts at 11, so ten ticks leave 1 and the popup still shows. The eleventh,
    // below, brings it to 0.
    for (int tick = 1; tick <= 10; ++tick) popup->TimerCloseTimer();
    EXPECT_EQ(popup->PopupCloseCountdown, 1);
    EXPECT_TRUE(popup->isVisible());
    QSignalSpy closed(popup.get(), &TNewVer::ClosedByCountdown);
    popup->TimerCloseTimer();
    EXPECT_EQ(popup->PopupCloseCountdown, 0);
    // wait() accepts only a signal that comes while it waits, so this also shows that the closing
    // is not finished when the last tick returns.
    ASSERT_TRUE(closed.wait(5000));
    EXPECT_FALSE(popup->isVisible());
    EXPECT_FALSE(popup->TimerClose->isActive());
    EXPECT_TRUE(popup->TimerLink->isActive());  // lives on, hidden, until the program ends
}

TEST_F(NewVerTest, TheCountdownRunsOnAfterTheUserClosedIt) {
    const auto popup = Create();
    WaitUntilOpen(*popup);
    // The close button hides the popup but leaves its countdown timer running.
    QTest::mouseClick(popup->Button1, Qt::LeftButton);
    EXPECT_FALSE(popup->isVisible());
    EXPECT_TRUE(popup->TimerClose->isActive());
    popup->TimerClose->stop();
    QSignalSpy closed(popup.get(), &TNewVer::ClosedByCountdown);
    for (int tick = 1; tick <= 11; ++tick) popup->TimerCloseTimer();
    // No waiting here, unlike in the test above: with the popup already hidden, the eleventh tick
    // reports the end before it returns, and does so once.
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(popup->isVisible());
    EXPECT_TRUE(shell.openedAddresses.isEmpty());
}

TEST_F(NewVerTest, TheLinkOpensOnlyWebAddressesElseTheMakersSite) {
    struct Case {
        QString url;
        QString opened;
    };
    const Case cases[] = {
        {"https://example.invalid/download", "https://example.invalid/download"},
        {"http://example.invalid/dl?v=2.1&x=1", "http://example.invalid/dl?v=2.1&x=1"},
        {"", kSite},
        {"file:///etc/passwd", kSite},
        {"javascript:alert(1)", kSite},
        {"https://", kSite},
        {"/download", kSite},
        {"ftp://example.invalid/file", kSite},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        // The fake shell is shared by all the cases, so the addresses of the case before must go
        // first.
        shell.openedAddresses.clear();
        const auto popup = Create(c.url);
        WaitUntilOpen(*popup);
        // A real click on the label, which also covers the path from the mouse event to the
        // opening of the link.
        QTest::mouseClick(popup->Label2, Qt::LeftButton);
        EXPECT_EQ(shell.openedAddresses, QStringList{c.opened});
        EXPECT_FALSE(popup->isVisible());
    }
}

// With no browser to open it (the desktop refuses or fails), a box gives the address instead.
TEST_F(NewVerTest, WithoutABrowserABoxGivesTheAddress) {
    // The desktop can refuse in two ways, by reporting failure or by throwing, and both must end
    // in the same single box.
    for (const bool throws : {false, true}) {
        SCOPED_TRACE(throws);
        pw::platform::FakeDialogs dialogs;
        shell.succeed = false;
        shell.throwOnOpen = throws;
        const auto popup = std::make_unique<TNewVer>("Parcelwright", "2.1",
                                                     "https://example.invalid/download", kSite,
                                                     shell, &mainWindow, &dialogs);
        WaitUntilOpen(*popup);
        popup->Label2Click();
        EXPECT_FALSE(popup->isVisible());
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_EQ(dialogs.messages[0].caption, "UPDATE AVAILABLE");
        EXPECT_EQ(dialogs.messages[0].text,
                  "No browser could open the download page. Its address:\r\r"
                  "https://example.invalid/download");
        EXPECT_EQ(dialogs.messages[0].icon, pw::platform::MessageIcon::Information);
    }
    // The desktop answers after the popup has gone: the box still comes, with the address.
    {
        pw::platform::FakeDialogs dialogs;
        shell.succeed = false;
        shell.throwOnOpen = false;
        shell.answerLater = true;
        auto popup = std::make_unique<TNewVer>("Parcelwright", "2.1",
                                               "https://example.invalid/download", kSite, shell,
                                               &mainWindow, &dialogs);
        WaitUntilOpen(*popup);
        popup->Label2Click();
        EXPECT_TRUE(dialogs.messages.empty());  // not before the answer
        // The popup is destroyed while the answer is still open, so whatever handles the answer
        // must not reach back into it. The dialogs live until the end of the block and can still
        // take the box.
        popup.reset();
        shell.Answer();
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_TRUE(dialogs.messages[0].text.endsWith("https://example.invalid/download"));
        // Back to immediate answers, or the last part would find no box merely because no answer
        // had come.
        shell.answerLater = false;
    }
    // Opened: no box.
    pw::platform::FakeDialogs dialogs;
    shell.succeed = true;
    shell.throwOnOpen = false;
    TNewVer popup("Parcelwright", "2.1", "https://example.invalid/download", kSite, shell,
                  &mainWindow, &dialogs);
    WaitUntilOpen(popup);
    popup.Label2Click();
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(NewVerTest, TheLinkColoursWhileTheMouseIsOverIt) {
    const auto popup = Create();
    WaitUntilOpen(*popup);
    // With two equal colours the checks below would prove nothing, so the test stops here.
    ASSERT_NE(popup->LinkHoverColor(), popup->LinkNormalColor());
    EXPECT_EQ(popup->LinkNormalColor(), popup->palette().color(QPalette::Link));
    EXPECT_TRUE(popup->Label2->font().underline());
    QPoint cursor = popup->Label2->mapToGlobal(popup->Label2->rect().center());
    // Replaces the source of the mouse position. The lambda holds cursor by reference, so
    // assigning to cursor later moves the pointer without touching the real mouse.
    popup->cursorPosition = [&cursor] { return cursor; };
    EXPECT_EQ(popup->LinkColor(), popup->LinkNormalColor());
    // Within one tick of the link timer, without any click.
    EXPECT_TRUE(QTest::qWaitFor([&] { return popup->LinkColor() == popup->LinkHoverColor(); }, 5000));
    cursor = popup->Label1->mapToGlobal(popup->Label1->rect().center());
    EXPECT_TRUE(QTest::qWaitFor([&] { return popup->LinkColor() == popup->LinkNormalColor(); }, 5000));
    // The edges of the label.
    cursor = popup->Label2->mapToGlobal(QPoint(0, 0));
    popup->TimerLinkTimer();
    EXPECT_EQ(popup->LinkColor(), popup->LinkHoverColor());
    // One column past the label: with a width of 200 its columns are 0 to 199, so x = 200 is
    // outside while the corner at (0, 0) above is inside.
    cursor = popup->Label2->mapToGlobal(QPoint(popup->Label2->width(), 0));
    popup->TimerLinkTimer();
    EXPECT_EQ(popup->LinkColor(), popup->LinkNormalColor());
}

TEST_F(NewVerTest, DraggingWithAnyButtonButTheRightOne) {
    const auto popup = Create();
    WaitUntilOpen(*popup);
    const QPoint start = popup->pos();

    // The right button starts no drag, so the move that follows leaves the popup where it was.
    popup->FormMouseDown(Qt::RightButton, {100, 100});
    EXPECT_FALSE(popup->dragging);
    popup->FormMouseMove({150, 150});
    EXPECT_EQ(popup->pos(), start);

    popup->FormMouseDown(Qt::MiddleButton, {100, 100});
    EXPECT_TRUE(popup->dragging);
    popup->FormMouseMove({90, 130});
    popup->FormMouseMove({80, 140});
    // Each move adds the step from the point before: (-10, 30), then (-10, 10), together (-20,
    // 40). That is why dx and dy must hold the latest point, 80 and 140, and not the one first
    // pressed.
    EXPECT_EQ(popup->pos(), start + QPoint(-20, 40));
    EXPECT_EQ(popup->dx, 80);
    EXPECT_EQ(popup->dy, 140);
    popup->FormMouseUp();
    EXPECT_FALSE(popup->dragging);
    // After the release a move has no effect, however far it goes.
    popup->FormMouseMove({0, 0});
    EXPECT_EQ(popup->pos(), start + QPoint(-20, 40));
    EXPECT_EQ(popup->size(), QSize(320, 68));
}

TEST_F(NewVerTest, WhichPartsStartADrag) {
    const auto popup = Create();
    WaitUntilOpen(*popup);
    struct Case {
        QWidget* part;
        bool drags;
    };
    const Case cases[] = {
        {popup.get(), true}, {popup->Panel1, true}, {popup->Image1, true}, {popup->Label1, true},
        {popup->Panel3, true}, {popup->Panel2, true},
        {popup->Label2, false}, {popup->Button1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part->objectName().toStdString());
        // Presses inside the part, close to its lower left corner: one column in, and for a height
        // of 68 at y = 66. Nothing is released, so the presses on the link and the close button do
        // not become clicks.
        QTest::mousePress(c.part, Qt::LeftButton, {}, QPoint(1, c.part->height() - 2));
        EXPECT_EQ(popup->dragging, c.drags);
        // Ends the drag by hand, so that the next part starts with dragging false and cannot pass
        // on a leftover.
        popup->FormMouseUp();
    }
    // Press and release as real events this time, which shows that a release on a label ends the
    // drag without a direct call.
    QTest::mousePress(popup->Label1, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(popup->Label1, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(popup->dragging);
    // Releasing on the link after pressing it does not count as a drag either.
    EXPECT_TRUE(shell.openedAddresses.isEmpty());
}

}  // namespace
}  // namespace pw::online
