// The update check as the main window runs it: TimerChecker starts it and polls for its end, the
// notice comes before the popup, the Update Notifications item, and closing the program while
// the service keeps it waiting.

#include <QAction>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "app_test_support.h"
#include "online/check.h"
#include "online/newversion.h"
#include "platform/key_store.h"
#include "support/reference_service.h"

namespace pw::app::testing {
namespace {

class UpdateCheckFromWindowTest : public AppFormTest {
protected:
    pw::test::ReferenceService service;

    UpdateCheckFromWindowTest() {
        environment.service.host = QStringLiteral("127.0.0.1");
        environment.service.httpsPort = service.httpsPort();
        environment.service.httpPort = service.httpPort();
        environment.service.extraCaFile = service.caFile();
        Restart();
    }

    QString Stored(const QString& name) const {
        return pw::platform::KeyStore(online::UpdateCheckStoreFolder(environment.configFolder))
            .ReadValue(online::UpdateCheckSettingsKey("MERIDUX - Parcelwright"), name)
            .value_or("<missing>");
    }

    // The timer's ticks: the first starts the check, the one after its end finishes.
    void RunCheck() {
        form->TimerCheckerTimer();
        ASSERT_TRUE(form->UpdateCheckStarted);
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->UpdateChecker()->UpdateCheckDone(); }, 30000));
        EXPECT_TRUE(form->TimerChecker->isActive());
        EXPECT_FALSE(form->UpdateNotifications1->isEnabled());
        form->TimerCheckerTimer();
        EXPECT_FALSE(form->TimerChecker->isActive());
        EXPECT_TRUE(form->UpdateNotifications1->isEnabled());
    }
};

TEST_F(UpdateCheckFromWindowTest, TheNoticeComesBeforeThePopup) {
    service.SetAnswers(R"({"check": {"version": "2.1", "url": "https://example.invalid/dl",
                                     "important": "Please read this first."}})");
    bool popupBeforeNotice = true;
    dialogs.onMessage = [&](const pw::platform::MessageRequest&) {
        popupBeforeNotice = form->NewVer() != nullptr;
    };
    RunCheck();

    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].caption, "IMPORTANT");
    EXPECT_EQ(dialogs.messages[0].text, "Please read this first.");
    EXPECT_EQ(dialogs.messages[0].icon, MessageIcon::Warning);
    EXPECT_FALSE(popupBeforeNotice);

    ASSERT_NE(form->NewVer(), nullptr);
    EXPECT_EQ(form->NewVer()->Label2->text(), "Click to download Parcelwright 2.1");
    EXPECT_TRUE(form->UpdateNotifications1->isChecked());
    // The request names this program as its version block does.
    const auto requests = service.Requests("https", "/php/check2.php");
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].Field("appname"), "MERIDUX - Parcelwright");
    EXPECT_EQ(requests[0].Field("version"), "2.0");
    EXPECT_EQ(requests[0].Field("howmany"), "1");

    // The link opens the download page through the desktop.
    form->NewVer()->Label2Click();
    EXPECT_EQ(shell.openedAddresses, QStringList{"https://example.invalid/dl"});
}

TEST_F(UpdateCheckFromWindowTest, NoPopupForTheVersionRunning) {
    service.SetAnswers(R"({"check": {"version": "2.0"}})");
    RunCheck();
    EXPECT_EQ(form->NewVer(), nullptr);
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_TRUE(form->UpdateNotifications1->isChecked());
}

TEST_F(UpdateCheckFromWindowTest, AFailedCheckStillEnablesTheItemAndSaysNothing) {
    service.SetAnswers(R"({"check": {"version": "2.1", "error": "ERROR: try later"}})");
    RunCheck();
    EXPECT_EQ(form->NewVer(), nullptr);
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_TRUE(form->UpdateNotifications1->isChecked());
}

TEST_F(UpdateCheckFromWindowTest, TheMenuItemSwitchesAnnouncementsFromTheNextStart) {
    service.SetAnswers(R"({"check": {"version": "2.1"}})");
    RunCheck();
    ASSERT_NE(form->NewVer(), nullptr);

    form->UpdateNotifications1->trigger();
    EXPECT_FALSE(form->UpdateNotifications1->isChecked());
    EXPECT_EQ(Stored("ShowUpdate"), "0");

    // The next start asks nothing, announces nothing, and shows the item unchecked.
    Restart();
    RunCheck();
    EXPECT_EQ(service.Requests().size(), 1);
    EXPECT_EQ(form->NewVer(), nullptr);
    EXPECT_FALSE(form->UpdateNotifications1->isChecked());
    EXPECT_EQ(Stored("HowMany"), "2");

    form->UpdateNotifications1->trigger();
    EXPECT_TRUE(form->UpdateNotifications1->isChecked());
    EXPECT_EQ(Stored("ShowUpdate"), "1");
}

TEST_F(UpdateCheckFromWindowTest, ClosingTheProgramWhileTheServiceKeepsItWaiting) {
    // https holds the answer back; http would answer at once. A check that merely timed out
    // would go on to http; one that is stopped when the window goes asks nothing more.
    service.SetAnswers(R"({"https": {"check": {"delay_ms": 600000}}})");
    form->show();
    form->TimerCheckerTimer();
    ASSERT_TRUE(service.WaitForRequests(1));
    QTimer::singleShot(0, form.get(), [this] { form->close(); });
    EXPECT_EQ(QApplication::exec(), 0);
    form.reset();
    EXPECT_EQ(service.Requests().size(), 1);
    EXPECT_TRUE(service.Requests("http", "/php/check2.php").isEmpty());
}

}  // namespace
}  // namespace pw::app::testing
