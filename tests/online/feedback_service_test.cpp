// The feedback window's request as the reference service receives it, and what the window makes
// of the service's answers.

#include <QDir>
#include <QEventLoop>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <vector>

#include "identity/version_info.h"
#include "i18n/interface_language.h"
#include "online/feedback.h"
#include "online/feedback_form.h"
#include "online/service.h"
#include "platform/fakes/fake_dialogs.h"
#include "support/qt_files.h"
#include "support/reference_service.h"

namespace pw::online {
namespace {

using pw::platform::MessageIcon;
using pw::test::RecordedRequest;

const QString kAppName = QStringLiteral("MERIDUX - Parcelwright");

// GoogleTest builds a new fixture object for each test, so the service's request log and the
// recorded boxes start empty. A test that walks several cases shares one fixture and has to count
// from where the last case ended.
class FeedbackServiceTest : public ::testing::Test {
protected:
    void SetUp() override { pw::identity::LoadAppIdentity(QStringLiteral(PW_PARCELWRIGHT_EXE)); }
    // Runs even when an ASSERT has ended the test early. Without it the German texts loaded by one
    // test would still be in force for the later ones, which expect English captions.
    void TearDown() override { pw::i18n::UnloadInterfaceLanguage(); }

    pw::test::ReferenceService service;
    pw::platform::FakeDialogs dialogs;

    // Presses Send and waits (bounded) for the outcome; false when nothing was sent or no outcome
    // came in time.
    static bool Send(TFeedbackForm& form) {
        QEventLoop loop;
        bool finished = false;
        // Connected before the click, so that an early outcome is not missed. The loop is the
        // context object, which ends the connection when Send returns; the lambda refers to locals
        // of this call, and one test sends twice from the same form.
        QObject::connect(&form, &TFeedbackForm::SendFinished, &loop, [&] {
            finished = true;
            loop.quit();
        });
        // If no outcome comes within 30 seconds the timer ends the loop instead, finished stays
        // false and the caller's ASSERT_TRUE fails rather than hangs.
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        form.BitBtn1->click();
        // click() runs the button's handler before it returns, so Sending() already tells whether
        // a request is under way. A blank message leaves it false, and entering the loop would
        // then only wait for the time limit.
        if (!form.Sending()) return false;
        loop.exec();
        return finished;
    }

    // Filters by scheme as well as path, so a request that went out over http cannot pass for the
    // https one.
    QList<RecordedRequest> FeedbackRequests(const QString& scheme) const {
        return service.Requests(scheme, kFeedbackPath);
    }
};

TEST_F(FeedbackServiceTest, LikeInEnglishWithoutAnAddress) {
    // Made before the form, and so destroyed after it: ExchangeFeedback must find the reference
    // service for as long as the form can send.
    pw::test::ServiceEnvironment environment(service);
    TFeedbackForm form(dialogs, &ExchangeFeedback);
    form.show();
    form.Image1Click();
    form.Memo1->setPlainText(QStringLiteral("Fast and simple.\n"));
    ASSERT_TRUE(Send(form));

    // Counts the requests of both schemes, which shows that no http request went along with the
    // https one.
    ASSERT_EQ(service.Requests().size(), 1);
    const QList<RecordedRequest> sent = FeedbackRequests("https");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].method, "POST");
    // The whole list is compared, so an email line would fail the test: an untouched address box
    // adds no field. The choice and the text are joined by a bare CR, and the line break typed at
    // the end is gone.
    EXPECT_EQ(sent[0].FieldLines(),
              (QStringList{"cmd=feedback", "appname=" + kAppName, "version=2.0",
                           "feedback=I like it!\rFast and simple."}));
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].caption, "Success");
    EXPECT_EQ(dialogs.messages[0].icon, MessageIcon::Information);
    EXPECT_FALSE(form.isVisible());
}

TEST_F(FeedbackServiceTest, TheChoiceCarriesItsTranslationAndTheBoxesAreTranslated) {
    pw::test::ServiceEnvironment environment(service);
    const QTemporaryDir program;
    ASSERT_TRUE(QDir(program.path()).mkpath("Languages"));
    // Links the language number 1031 to its text file. LoadInterfaceLanguage is given the folder
    // that holds Languages, not Languages itself.
    pw::test::WriteBytes(program.filePath("Languages/LanguageCodes.csv"),
                         "1031,German.lang.txt\r\n");
    pw::test::WriteBytes(program.filePath("Languages/German.lang.txt"),
                         "{I like it!}Gef\xC3\xA4llt mir!\r\n"
                         "{I dislike it!}Gef\xC3\xA4llt mir nicht!\r\n"
                         "{Success}Erfolg\r\n");
    pw::i18n::LoadInterfaceLanguage(program.path(), 1031);

    const struct {
        bool like;
        QString feedback;
    } cases[] = {
        {true, QString::fromUtf8("I like it! (Gef\xC3\xA4llt mir!)\rGut")},
        {false, QString::fromUtf8("I dislike it! (Gef\xC3\xA4llt mir nicht!)\rGut")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.like);
        // The log grows from case to case, so each case expects one request more than before and
        // reads the last one.
        const qsizetype before = service.Requests().size();
        TFeedbackForm form(dialogs, &ExchangeFeedback);
        if (c.like) form.Image1Click();
        else form.Image2Click();
        form.Memo1->setPlainText(QStringLiteral("Gut"));
        ASSERT_TRUE(Send(form));
        const QList<RecordedRequest> requests = service.Requests();
        ASSERT_EQ(requests.size(), before + 1);
        EXPECT_EQ(requests.last().Field("feedback"), c.feedback);
        EXPECT_EQ(dialogs.messages.back().caption, "Erfolg");
    }
}

TEST_F(FeedbackServiceTest, NoChoiceSendsTheTrimmedTextAndTheAddress) {
    pw::test::ServiceEnvironment environment(service);
    TFeedbackForm form(dialogs, &ExchangeFeedback);
    // The outer blanks and the last line break go, while the break inside becomes CR LF. The
    // characters & % = and the euro sign would split or damage the form if they were sent
    // unencoded.
    form.Memo1->setPlainText(QString::fromUtf8("  Two\nlines & 100% = \xE2\x82\xAC  \n"));
    // Blanks around the address are trimmed. The plus sign has to survive too: a form decoder
    // reads an unencoded plus as a space.
    form.Edit1->setText(QStringLiteral(" jane.doe+pw@mail.example-host.org "));
    ASSERT_TRUE(Send(form));
    const QList<RecordedRequest> sent = FeedbackRequests("https");
    ASSERT_EQ(sent.size(), 1);
    // Without a choice the message starts with the text itself, with no phrase and no CR before
    // it.
    EXPECT_EQ(sent[0].FieldLines(),
              (QStringList{"cmd=feedback", "appname=" + kAppName, "version=2.0",
                           QString::fromUtf8("feedback=Two\r\nlines & 100% = \xE2\x82\xAC"),
                           "email=jane.doe+pw@mail.example-host.org"}));
}

TEST_F(FeedbackServiceTest, ABlankMessageSendsNothing) {
    pw::test::ServiceEnvironment environment(service);
    TFeedbackForm form(dialogs, &ExchangeFeedback);
    // A choice is made on purpose: it does not stand in for a text, so the send is still refused.
    form.Image2Click();
    form.Memo1->setPlainText(QStringLiteral(" \n "));
    EXPECT_FALSE(Send(form));
    // The refusal is a single beep, with neither a box nor a request.
    EXPECT_EQ(dialogs.beeps, 1);
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_TRUE(service.Requests().isEmpty());
}

TEST_F(FeedbackServiceTest, OnlyOkAroundBlanksIsReceived) {
    pw::test::ServiceEnvironment environment(service);
    // The comparison is exact after trimming, so "  OK \r\n" counts and "ok" does not. The status
    // plays no part over https: the last row answers 500 and still counts as received.
    const struct {
        const char* answers;
        bool received;
    } cases[] = {
        {R"({"feedback": {"body": "OK"}})", true},
        {R"({"feedback": {"body": "  OK \r\n"}})", true},
        {R"({"feedback": {"body": "ok"}})", false},
        {R"({"feedback": {"body": "ERROR"}})", false},
        // An https answer with an error status is an answer: no second attempt.
        {R"({"feedback": {"body": "OK", "status": 500}})", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answers);
        service.SetAnswers(c.answers);
        // The fake keeps its boxes between cases; clearing them lets the size check below count
        // this case's box alone.
        dialogs.messages.clear();
        const qsizetype before = service.Requests().size();
        TFeedbackForm form(dialogs, &ExchangeFeedback);
        form.show();
        form.Memo1->setPlainText(QStringLiteral("Hello"));
        ASSERT_TRUE(Send(form));
        // Holds for the refused answers too: "ERROR" over https is still an answer, so it leads to
        // the failure box and not to an http attempt.
        EXPECT_EQ(service.Requests().size(), before + 1);
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_EQ(dialogs.messages[0].caption, c.received ? "Success" : "Failure");
        // The window closes on success and stays open on failure, with the typed text still in it
        // for another try.
        EXPECT_EQ(form.isVisible(), !c.received);
        if (!c.received) {
            EXPECT_EQ(dialogs.messages[0].text,
                      "Something went wrong. Your feedback could not be delivered.\r\r"
                      "Please try again later.");
            EXPECT_EQ(form.Memo1->toPlainText(), "Hello");
        }
    }
}

TEST_F(FeedbackServiceTest, HttpsFailsThenHttpAnswersOkAndOneSuccessBoxShows) {
    // The service's certificate is not trusted: the https attempt fails, http follows once.
    pw::test::ServiceEnvironment environment(service, /*trustCertificate=*/false);
    TFeedbackForm form(dialogs, &ExchangeFeedback);
    form.show();
    form.Image1Click();
    form.Memo1->setPlainText(QStringLiteral("Hello"));
    ASSERT_TRUE(Send(form));
    // The https attempt breaks off while the connection is being set up, before the form is sent.
    // The service therefore logs the http request alone, and the https list below is empty
    // although https was tried first.
    const QList<RecordedRequest> sent = FeedbackRequests("http");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].Field("feedback"), "I like it!\rHello");
    EXPECT_TRUE(FeedbackRequests("https").isEmpty());
    // The failed https attempt shows no box of its own; the user sees the final outcome.
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].caption, "Success");
    EXPECT_FALSE(form.isVisible());
}

TEST_F(FeedbackServiceTest, NeitherSchemeDeliversAndTheUserMayTryAgain) {
    pw::test::ServiceEnvironment environment(service, /*trustCertificate=*/false);
    // The answer is set for http alone. Status 503 makes it a failure there even though the body
    // says OK, unlike https, where an error status still counts as an answer.
    service.SetAnswers(R"({"http": {"feedback": {"body": "OK", "status": 503}}})");
    TFeedbackForm form(dialogs, &ExchangeFeedback);
    form.show();
    form.Memo1->setPlainText(QStringLiteral("Hello"));
    form.Edit1->setText(QStringLiteral("a@b.c"));
    ASSERT_TRUE(Send(form));
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].caption, "Failure");
    EXPECT_EQ(dialogs.messages[0].icon, MessageIcon::Error);
    EXPECT_TRUE(form.isVisible());

    // An empty object brings back the service's usual answers, and the usual feedback answer is
    // one the window accepts.
    service.SetAnswers("{}");
    ASSERT_TRUE(Send(form));
    EXPECT_EQ(dialogs.messages.back().caption, "Success");
    // Two presses of Send give two http requests, one for each fallback, since https is refused
    // both times. The second still carries the address, so the failure did not empty the boxes.
    EXPECT_EQ(FeedbackRequests("http").size(), 2);
    EXPECT_EQ(FeedbackRequests("http").last().Field("email"), "a@b.c");
}

// A service that holds its answer back: Cancel ends the https request at once, so that no
// attempt over http follows it, and the window keeps what was typed.
TEST_F(FeedbackServiceTest, CancelEndsAWaitingRequestWithoutTheHttpAttempt) {
    pw::test::ServiceEnvironment environment(service);
    service.SetAnswers(R"({"feedback": {"body": "OK", "delay_ms": 20000}})");
    {
        TFeedbackForm form(dialogs, &ExchangeFeedback);
        form.show();
        form.Memo1->setPlainText(QStringLiteral("Hello"));
        // Clicked directly, because Send() would sit in its loop until an outcome and leave no
        // chance to press Cancel.
        form.BitBtn1->click();
        ASSERT_TRUE(form.Sending());
        ASSERT_TRUE(service.WaitForRequests(1));  // logged as it arrives, before the delay
        form.ButtonCancel->click();
        // Already false when the click returns, with no event loop run in between.
        EXPECT_FALSE(form.Sending());
        EXPECT_EQ(form.Memo1->toPlainText(), "Hello");
    }  // waits for the request's thread, which the cancel has ended
    // Checked after the block, when the form is gone and its thread has ended, so an http attempt
    // that came late would be in the log by now.
    EXPECT_EQ(FeedbackRequests("https").size(), 1);
    EXPECT_TRUE(FeedbackRequests("http").isEmpty());
    EXPECT_TRUE(dialogs.messages.empty());
}

}  // namespace
}  // namespace pw::online
