/*
 * Drives the feedback window with mouse, keyboard, accessibility and direct calls, then checks its
 * widgets, the fake dialogs and the exchange it was given. The exchange is a callable that
 * receives the fields and a stop handle and returns the service's answer as text. It runs on a
 * worker thread, so a test that needs the outcome waits on SendFinished while Qt events are
 * processed. An answer of "OK" ends in a success box and a hidden window; another answer or an
 * exception ends in a failure box with the entries kept. Tests that hold a request open do so with
 * a promise or the stop handle.
 */
#include "online/feedback_form.h"

#include <QAccessible>
#include <QApplication>
#include <QCursor>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <initializer_list>
#include <stdexcept>
#include <thread>
#include <vector>

#include "identity/version_info.h"
#include "platform/fakes/fake_dialogs.h"
#include "platform/http_client.h"

namespace pw::online {
namespace {

using pw::platform::MessageIcon;

// Window behaviour around the exchange; what reaches the service is tested against the real
// reference service in feedback_service_test.cpp.
class FeedbackFormTest : public ::testing::Test {
protected:
    // Runs before each test body, so the identity is loaded before a form is built. The macro must
    // be a string literal, because QStringLiteral joins a prefix to it at compile time.
    void SetUp() override { pw::identity::LoadAppIdentity(QStringLiteral(PW_PARCELWRIGHT_EXE)); }

    // Belongs to the fixture, so it outlives the forms made in a test body, and its beeps and
    // messages add up across the forms of one test.
    pw::platform::FakeDialogs dialogs;
    std::vector<QStringList> sent;  // the fields of every exchange started
    // Read when the exchange runs, so a test may change it until it presses Send.
    QString answer = QStringLiteral("OK");

    // The returned callable writes to the fixture from the worker thread without a lock. After
    // starting a send, wait for SendFinished before reading sent or changing answer.
    FeedbackExchange Recording() {
        return [this](const QStringList& fields, pw::platform::RequestStop&) {
            sent.push_back(fields);
            return answer;
        };
    }
};

TEST_F(FeedbackFormTest, OpensEmptyWithItsTextsAndLimits) {
    TFeedbackForm form(dialogs, Recording());
    EXPECT_EQ(form.windowTitle(), "Parcelwright feedback");
    EXPECT_EQ(form.Label1->text(), "We would really appreciate your feedback.");
    EXPECT_EQ(form.Label2->text(), "What did you like or dislike?");
    EXPECT_EQ(form.Label3->text(), "Include my e-mail:");
    EXPECT_EQ(form.BitBtn1->text(), "Send");
    EXPECT_EQ(TFeedbackForm::PanelCaption(form.Panel4), "I like it!");
    EXPECT_EQ(TFeedbackForm::PanelCaption(form.Panel5), "I dislike it!");
    EXPECT_EQ(form.size(), QSize(525, 326));
    EXPECT_EQ(form.Choice(), FeedbackChoice::None);
    EXPECT_EQ(form.Edit1->maxLength(), 100);
    EXPECT_EQ(form.Memo1->toPlainText(), "");

    // The limit must also hold for text set from code, not just typed: of 10005 characters the
    // first check would let through, 10000 remain.
    form.Memo1->setPlainText(QString(10005, u'x'));
    EXPECT_EQ(form.Memo1->toPlainText().size(), 10000);
}

TEST_F(FeedbackFormTest, ChoicePanelsTakeTurnsAndNeverGoBackToNone) {
    TFeedbackForm form(dialogs, Recording());
    form.show();
    // Taken before a choice is made, to show later that a panel which loses the choice gets its
    // own colour back, not just some unhighlighted one.
    const QColor face = form.Panel4->palette().color(QPalette::Window);
    // The click lands on the picture, not the panel, and must still choose the panel's side.
    QTest::mouseClick(form.Image1, Qt::LeftButton);
    EXPECT_EQ(form.Choice(), FeedbackChoice::Like);
    EXPECT_EQ(form.Panel4->frameShadow(), QFrame::Sunken);
    EXPECT_EQ(form.Panel4->palette().color(QPalette::Window),
              QApplication::palette().color(QPalette::Highlight));
    QTest::mouseClick(form.Panel4, Qt::LeftButton);  // chosen already: nothing changes
    EXPECT_EQ(form.Choice(), FeedbackChoice::Like);

    QTest::mouseClick(form.Panel5, Qt::LeftButton);
    EXPECT_EQ(form.Choice(), FeedbackChoice::Dislike);
    EXPECT_EQ(form.Panel4->frameShadow(), QFrame::Raised);
    EXPECT_EQ(form.Panel4->palette().color(QPalette::Window), face);
    // Calls the handler directly while Dislike is chosen, so the choice must also move back
    // without a mouse event.
    form.Image1Click();
    EXPECT_EQ(form.Choice(), FeedbackChoice::Like);
}

// Assistive technology finds the tiles as radio buttons named by their captions, hears which is
// checked, and can press one; the two fields are named by their labels.
TEST_F(FeedbackFormTest, TilesAndFieldsAreKnownToAssistiveTechnology) {
    TFeedbackForm form(dialogs, Recording());
    form.show();
    QAccessibleInterface* like = QAccessible::queryAccessibleInterface(form.Panel4);
    QAccessibleInterface* dislike = QAccessible::queryAccessibleInterface(form.Panel5);
    ASSERT_NE(like, nullptr);
    ASSERT_NE(dislike, nullptr);
    for (QAccessibleInterface* tile : {like, dislike}) {
        EXPECT_EQ(tile->role(), QAccessible::RadioButton);
        EXPECT_TRUE(tile->state().checkable);
        EXPECT_FALSE(tile->state().checked);
        EXPECT_TRUE(tile->state().focusable);
    }
    EXPECT_EQ(like->text(QAccessible::Name), "I like it!");
    EXPECT_EQ(dislike->text(QAccessible::Name), "I dislike it!");

    QTest::mouseClick(form.Image1, Qt::LeftButton);
    EXPECT_TRUE(like->state().checked);
    EXPECT_FALSE(dislike->state().checked);
    // Pressing through the accessibility interface must take the same path as a click: Dislike
    // becomes checked and Like, chosen just before, is released.
    QAccessibleActionInterface* press = dislike->actionInterface();
    ASSERT_NE(press, nullptr);
    ASSERT_TRUE(press->actionNames().contains(QAccessibleActionInterface::pressAction()));
    press->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(form.Choice(), FeedbackChoice::Dislike);
    EXPECT_FALSE(like->state().checked);
    EXPECT_TRUE(dislike->state().checked);

    EXPECT_EQ(QAccessible::queryAccessibleInterface(form.Memo1)->text(QAccessible::Name),
              "What did you like or dislike?");
    // The label's closing colon is left out of the spoken name, while the question mark of the
    // message's label above stays.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(form.Edit1)->text(QAccessible::Name),
              "Include my e-mail");
}

// Every control keeps a margin from the window's edges.
TEST_F(FeedbackFormTest, ControlsKeepAMarginFromTheEdges) {
    TFeedbackForm form(dialogs, Recording());
    form.show();
    // For the 525 by 326 window this is the area from (8, 8) to (516, 317). A control may touch
    // that border, so one starting at x = 8 passes and one at x = 7 fails.
    const QRect inner = form.rect().adjusted(8, 8, -8, -8);
    for (QWidget* control : std::initializer_list<QWidget*>{
             form.Panel4, form.Panel5, form.Label1, form.Label2, form.Memo1, form.Label3,
             form.Edit1, form.BitBtn1, form.ButtonCancel, form.LabelSending}) {
        SCOPED_TRACE(control->objectName().toStdString());
        // Mapped into the form's coordinates, since a control's own position is relative to its
        // parent, which need not be the form.
        const QRect placed(control->mapTo(&form, QPoint(0, 0)), control->size());
        EXPECT_TRUE(inner.contains(placed)) << placed.x() << "," << placed.y() << " "
                                            << placed.width() << "x" << placed.height();
    }
}

TEST_F(FeedbackFormTest, ABlankMessageOnlyBeeps) {
    TFeedbackForm form(dialogs, Recording());
    // A choice without a message is not enough to send.
    form.Image1Click();
    // Spaces, tabs and line breaks alone count as blank.
    form.Memo1->setPlainText(QStringLiteral("  \n\t "));
    form.BitBtn1->click();
    EXPECT_EQ(dialogs.beeps, 1);
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_TRUE(sent.empty());
    EXPECT_FALSE(form.Sending());
}

TEST_F(FeedbackFormTest, AMalformedAddressIsRefusedBeforeAnythingIsSent) {
    TFeedbackForm form(dialogs, Recording());
    form.Memo1->setPlainText(QStringLiteral("Hello"));
    form.Edit1->setText(QStringLiteral("name@host"));
    form.BitBtn1->click();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].caption, "Failure");
    EXPECT_EQ(dialogs.messages[0].text, "Invalid e-mail address!");
    EXPECT_EQ(dialogs.messages[0].icon, MessageIcon::Error);
    EXPECT_TRUE(sent.empty());
    // A bad address is reported by the box alone; the beep is kept for a blank message.
    EXPECT_EQ(dialogs.beeps, 0);
}

TEST_F(FeedbackFormTest, WhileSendingTheWindowSaysSoUnderTheBusyCursorWithOnlyCancelOpen) {
    std::promise<QString> release;
    // Shared, so that get() is const and can be called through the lambda's reference without
    // using the result up.
    std::shared_future<QString> reply = release.get_future().share();
    // Set on the worker and polled here, hence atomic. Like the promise and reply, it is declared
    // before the form, which is therefore destroyed first.
    std::atomic<bool> started = false;
    TFeedbackForm form(dialogs, [&](const QStringList&, pw::platform::RequestStop&) {
        started = true;
        return reply.get();
    });
    // A failing check must not leave the window waiting for ever on its worker.
    const auto releaseOnExit = qScopeGuard([&] {
        // The guard is declared after the form and so runs before the form's destructor. On the
        // normal path the value is already set, and the second set_value throws; it must be caught
        // here, as an exception leaving a destructor ends the program.
        try {
            release.set_value(QString());
        } catch (const std::future_error&) {
        }
    });
    form.show();
    form.Memo1->setPlainText(QStringLiteral("Hello"));
    // Attached before the click, so that the signal cannot be missed.
    QSignalSpy finished(&form, &TFeedbackForm::SendFinished);
    form.BitBtn1->click();

    EXPECT_TRUE(form.Sending());
    for (QWidget* input : {static_cast<QWidget*>(form.Panel4), static_cast<QWidget*>(form.Panel5),
                           static_cast<QWidget*>(form.Memo1), static_cast<QWidget*>(form.Edit1),
                           static_cast<QWidget*>(form.BitBtn1)})
        EXPECT_FALSE(input->isEnabled()) << input->objectName().toStdString();
    EXPECT_TRUE(form.LabelSending->isVisible());
    EXPECT_EQ(form.LabelSending->text(), "Sending...");
    EXPECT_TRUE(form.ButtonCancel->isVisible());
    EXPECT_TRUE(form.ButtonCancel->isEnabled());
    EXPECT_EQ(form.ButtonCancel->text(), "Cancel");
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
    // Polls while processing events. Once it succeeds, the exchange is blocked on reply, so the
    // state checked above belongs to a request in progress.
    EXPECT_TRUE(QTest::qWaitFor([&] { return started.load(); }, 5000));

    // The cursor is back before the box shows.
    dialogs.onMessage = [](const pw::platform::MessageRequest&) {
        // Installed before the answer is released, so it is in place when the result box is
        // requested.
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    };
    release.set_value(QStringLiteral("OK"));
    ASSERT_TRUE(finished.wait(5000));
    // The signal's first argument tells whether the feedback was received.
    EXPECT_TRUE(finished.at(0).at(0).toBool());
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].caption, "Success");
    EXPECT_EQ(dialogs.messages[0].text, "Your feedback has been received.\r\rThank you!");
    EXPECT_EQ(dialogs.messages[0].icon, MessageIcon::Information);
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(form.LabelSending->isVisible());
}

// Set when the thread it was made on ends: after everything that thread handed on.
struct ThreadEndMark {
    // Not owned: the flag must outlive the thread that holds the mark.
    std::atomic<bool>* ended;
    ~ThreadEndMark() { *ended = true; }
};

// Cancel, Escape and the close box each end the request at once, without a box.
TEST_F(FeedbackFormTest, CancelEndsTheRequestAtOnceAndKeepsEverythingEntered) {
    for (const char* how : {"Cancel", "Escape", "close"}) {
        SCOPED_TRACE(how);
        std::atomic<bool> started = false;
        std::atomic<bool> requestThreadEnded = false;
        // Waits, as a service that does not answer, until the window stops it.
        TFeedbackForm form(dialogs, [&](const QStringList&, pw::platform::RequestStop& stop) {
            // Built on the thread's first pass and destroyed when that thread ends. Each round
            // therefore needs a thread of its own: a reused one would keep pointing to an earlier
            // round's flag, and the wait below would time out.
            thread_local ThreadEndMark mark{&requestThreadEnded};
            started = true;
            while (!stop.Stopped()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return QStringLiteral("OK");  // what the service said in the meantime is dropped
        });
        form.show();
        form.Image2Click();
        form.Memo1->setPlainText(QStringLiteral("Kept"));
        form.Edit1->setText(QStringLiteral("a@b.c"));
        QSignalSpy finished(&form, &TFeedbackForm::SendFinished);
        form.BitBtn1->click();
        // Makes sure the request is really running, so that what follows stops it rather than a
        // send that has not begun.
        ASSERT_TRUE(QTest::qWaitFor([&] { return started.load(); }, 5000));

        if (QLatin1String(how) == "Cancel")
            QTest::mouseClick(form.ButtonCancel, Qt::LeftButton);
        else if (QLatin1String(how) == "Escape")
            QTest::keyClick(form.ButtonCancel, Qt::Key_Escape);
        else
            form.close();
        // Checked without processing events in between: the window must be free at once, not when
        // the worker has noticed the stop.
        EXPECT_FALSE(form.Sending());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_FALSE(form.ButtonCancel->isVisible());
        EXPECT_FALSE(form.LabelSending->isVisible());
        // During a send, Escape only cancels and leaves the window open; with nothing being sent
        // it closes the window, as a later test shows.
        EXPECT_EQ(form.isVisible(), QLatin1String(how) != "close");
        EXPECT_TRUE(form.BitBtn1->isEnabled());
        EXPECT_TRUE(form.Memo1->isEnabled());
        EXPECT_EQ(form.Memo1->toPlainText(), "Kept");
        EXPECT_EQ(form.Edit1->text(), "a@b.c");
        EXPECT_EQ(form.Choice(), FeedbackChoice::Dislike);
        // The stopped request's answer arrives (its thread has handed it on before it ended),
        // and is not told.
        ASSERT_TRUE(QTest::qWaitFor([&] { return requestThreadEnded.load(); }, 10000));
        // Delivers whatever the ended thread had queued for the window. Without this the two
        // checks below could pass merely because the late answer had not been handled yet.
        QCoreApplication::processEvents();
        EXPECT_EQ(finished.size(), 0);
        EXPECT_TRUE(dialogs.messages.empty());
    }
}

TEST_F(FeedbackFormTest, TheChoiceIsMadeAndChangedWithTheKeyboard) {
    TFeedbackForm form(dialogs, Recording());
    form.show();
    // Keyboard focus is only reported in an active window, so the focus checks below depend on
    // this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    EXPECT_TRUE(form.Memo1->hasFocus());
    QTest::keyClick(form.Memo1, Qt::Key_Backtab);  // back from the message to the choice
    ASSERT_TRUE(form.Panel5->hasFocus());
    EXPECT_EQ(form.Choice(), FeedbackChoice::None);  // reaching a panel chooses nothing
    QTest::keyClick(form.Panel5, Qt::Key_Space);
    EXPECT_EQ(form.Choice(), FeedbackChoice::Dislike);
    // An arrow key moves the focus and the choice in one step, unlike Tab and Backtab, which move
    // only the focus.
    QTest::keyClick(form.Panel5, Qt::Key_Left);
    EXPECT_TRUE(form.Panel4->hasFocus());
    EXPECT_EQ(form.Choice(), FeedbackChoice::Like);
    QTest::keyClick(form.Panel4, Qt::Key_Right);
    EXPECT_EQ(form.Choice(), FeedbackChoice::Dislike);
    QTest::keyClick(form.Panel5, Qt::Key_Tab);
    EXPECT_TRUE(form.Memo1->hasFocus());
    EXPECT_TRUE(sent.empty());
}

TEST_F(FeedbackFormTest, NotReceivedKeepsEverythingForAnotherTry) {
    // Differs from the accepted answer only in case, which shows that the comparison is exact.
    answer = QStringLiteral("ok");
    TFeedbackForm form(dialogs, Recording());
    form.show();
    form.Image2Click();
    form.Memo1->setPlainText(QStringLiteral("Slow"));
    form.Edit1->setText(QStringLiteral("a@b.c"));
    QSignalSpy finished(&form, &TFeedbackForm::SendFinished);
    form.BitBtn1->click();
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_FALSE(finished.at(0).at(0).toBool());
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].caption, "Failure");
    EXPECT_EQ(dialogs.messages[0].text,
              "Something went wrong. Your feedback could not be delivered.\r\rPlease try again "
              "later.");
    EXPECT_EQ(dialogs.messages[0].icon, MessageIcon::Error);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.Memo1->toPlainText(), "Slow");
    EXPECT_EQ(form.Edit1->text(), "a@b.c");
    EXPECT_EQ(form.Choice(), FeedbackChoice::Dislike);

    // An exchange that raises is the same failure.
    TFeedbackForm again(dialogs, [](const QStringList&, pw::platform::RequestStop&) -> QString {
        // Raised on the worker, where an uncaught exception would end the whole program; it must
        // come back as a SendFinished carrying false.
        throw std::runtime_error("x");
    });
    again.Memo1->setPlainText(QStringLiteral("Slow"));
    QSignalSpy finishedAgain(&again, &TFeedbackForm::SendFinished);
    again.BitBtn1->click();
    ASSERT_TRUE(finishedAgain.wait(5000));
    // The second box joins the first, as both forms share the fixture's dialogs.
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_EQ(dialogs.messages[1].caption, "Failure");
}

TEST_F(FeedbackFormTest, EscapeClosesFromEachPlaceWithoutSending) {
    for (const char* name : {"Memo1", "Edit1", "BitBtn1"}) {
        SCOPED_TRACE(name);
        TFeedbackForm form(dialogs, Recording());
        form.show();
        form.Memo1->setPlainText(QStringLiteral("Unsent"));
        // Finds the control by its object name, so the names in the list must match those set on
        // the form's widgets.
        QTest::keyClick(form.findChild<QWidget*>(QLatin1String(name)), Qt::Key_Escape);
        EXPECT_FALSE(form.isVisible());
    }
    // Checked after the loop, so it covers all three rounds.
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(dialogs.beeps, 0);
}

TEST_F(FeedbackFormTest, EnterStartsANewLineInTheMessageAndSendsNothingFromTheAddress) {
    TFeedbackForm form(dialogs, Recording());
    form.show();
    QTest::keyClicks(form.Memo1, QStringLiteral("one"));
    QTest::keyClick(form.Memo1, Qt::Key_Return);
    QTest::keyClicks(form.Memo1, QStringLiteral("two"));
    EXPECT_EQ(form.Memo1->toPlainText(), "one\ntwo");
    // The message is not blank by now, so if Return pressed Send, the blank check would not hold
    // the request back.
    QTest::keyClick(form.Edit1, Qt::Key_Return);
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(sent.empty());
}

}  // namespace
}  // namespace pw::online
