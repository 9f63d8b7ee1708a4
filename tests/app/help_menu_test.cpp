// The Help menu's windows opened from the main window.

#include <QApplication>
#include <QPlainTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include "about/about_box.h"
#include "online/feedback_form.h"
#include "app_test_support.h"

namespace pw::app::testing {
namespace {

// Runs check on the next modal window once it is up, then closes it.
void OnNextModal(const std::function<void(QWidget*)>& check) {
    // Must be called before the action that opens the window: a modal window holds its caller
    // until it closes, so only a timer firing inside that wait can reach it.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, check] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) return;
        // Stopped first, so that events handled during check or close cannot run this a second
        // time. deleteLater is used because the timer is still emitting the signal that runs this
        // lambda.
        poll->stop();
        poll->deleteLater();
        check(modal);
        modal->close();
    });
    poll->start(10);
}

TEST_F(AppFormTest, AboutOpensAModalAboutWindowEachTime) {
    form->show();
    for (int opening = 0; opening < 2; ++opening) {
        QString title;
        bool animating = false;
        OnNextModal([&](QWidget* modal) {
            auto* box = qobject_cast<pw::about::TAboutBox*>(modal);
            // A failed ASSERT leaves only this lambda, so OnNextModal still closes the window and
            // the test goes on.
            ASSERT_NE(box, nullptr);
            title = box->windowTitle();
            animating = box->tmTimer->isActive();
            EXPECT_EQ(box->parentWidget(), form.get());
        });
        // Returns once the window has closed, so the locals captured by reference are filled in by
        // the next line.
        form->About1->trigger();
        EXPECT_EQ(title, "About Parcelwright");
        EXPECT_TRUE(animating);
    }
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(AppFormTest, SendFeedbackOpensAnEmptyModalFeedbackWindowEachTime) {
    form->show();
    for (int opening = 0; opening < 2; ++opening) {
        QString title;
        QString text;
        OnNextModal([&](QWidget* modal) {
            auto* feedback = qobject_cast<pw::online::TFeedbackForm*>(modal);
            ASSERT_NE(feedback, nullptr);
            title = feedback->windowTitle();
            text = feedback->Memo1->toPlainText();
            // Left behind on the first pass, so the second pass finds an empty memo only if the
            // text does not outlive the window.
            feedback->Memo1->setPlainText(QStringLiteral("typed, then closed"));
        });
        form->SendFeedback1->trigger();
        EXPECT_EQ(title, "Parcelwright feedback");
        EXPECT_EQ(text, "");
    }
    EXPECT_TRUE(dialogs.messages.empty());
}

// Online Help (F1) with no browser to open the help page: the address is shown to be copied.
TEST_F(AppFormTest, OnlineHelpWithNoBrowserShowsTheAddress) {
    form->show();
    form->Help2->trigger();
    // Fatal, since the next line indexes the list.
    ASSERT_EQ(shell.openedAddresses.size(), 1);
    const QString page = shell.openedAddresses[0];
    EXPECT_TRUE(page.endsWith("/help/parcelwright/")) << page.toStdString();
    EXPECT_TRUE(dialogs.messages.empty());

    shell.succeed = false;
    form->Help2->trigger();
    // The failed attempt is recorded too, making two.
    ASSERT_EQ(shell.openedAddresses.size(), 2);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].caption, "Parcelwright");
    EXPECT_EQ(dialogs.messages[0].icon, MessageIcon::Information);
    // The page comes from the first, successful call, so both calls must use the same address.
    EXPECT_EQ(dialogs.messages[0].text,
              "No browser could open the help page. Its address:\r\r" + page);
}

}  // namespace
}  // namespace pw::app::testing
