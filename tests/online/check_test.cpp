// The update check against the reference service: counters across simulated starts and days,
// the request it sends, which answers count, the announcement rule, the notice, and the thread.

#include "online/check.h"
#include "online/notice_box.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>

#include "platform/fakes/fake_dialogs.h"
#include "platform/key_store.h"
#include "support/qt_files.h"
#include "support/reference_service.h"

namespace pw::online {
namespace {

// The title is hashed into the key name, so a change here changes the expected hex digits in the
// tests below.
const QString kTitle = QStringLiteral("MERIDUX - Parcelwright");
const QString kGuid = QStringLiteral("506aded4-a2ea-4a0e-8af0-b4ca6e307f3d");
const QString kOs = QStringLiteral("Debian GNU/Linux 12 (bookworm) (Version 6.1, Build 0, 64-bit Edition)");

// The notices the check showed, in order.
class RecordingNotice final : public NoticePresenter {
public:
    // Holds only a reference, so the list has to outlive the presenter. Tests that give one to a
    // TChecker declare the list first.
    explicit RecordingNotice(QStringList& shown) : shown_(shown) {}
    void ShowNotice(const QString& notice) override { shown_ << notice; }

private:
    QStringList& shown_;
};

// The first two results differ only in the "\Settings" at the end. In the third title one
// character beyond ASCII becomes one "?", although it takes two bytes in UTF-8, so the hash is
// that of "A - ?".
TEST(UpdateCheckKey, Md5OfTheTitleInUpperCaseHex) {
    EXPECT_EQ(UpdateCheckKey(kTitle),
              "SOFTWARE\\Microsoft\\VS\\ServiceModules\\83321F72AD9EDC90B24249E6C6D93F2B");
    EXPECT_EQ(UpdateCheckSettingsKey(kTitle),
              "SOFTWARE\\Microsoft\\VS\\ServiceModules\\83321F72AD9EDC90B24249E6C6D93F2B\\Settings");
    // Characters beyond ASCII count as "?".
    EXPECT_EQ(UpdateCheckKey(QString::fromUtf8("A - \xC3\x9C")),
              "SOFTWARE\\Microsoft\\VS\\ServiceModules\\A140E3CFE49E869040A3C0E4FAD522DB");
    EXPECT_EQ(UpdateCheckStoreFolder("/home/u/.config"), "/home/u/.config/MERIDUX/Parcelwright/keys");
    // Without a configuration folder there is no store folder either, rather than a path starting
    // at the root.
    EXPECT_EQ(UpdateCheckStoreFolder(""), "");
}

// An announcement needs four things: a version text that reads as a number once its points are
// removed, a difference from the program's own version, a ShowUpdate of exactly 1, and fewer than
// five answers on the same day. For example, "2.0.1" reads as 201 and passes, while "99.999999999"
// becomes 99999999999, above 2147483647, and is refused. On a new day the count does not matter.
TEST(AnnouncesVersion, DecisionTable) {
    struct Case {
        const char* server;
        int showUpdate;
        bool sameDay;
        int newDayCount;
        bool announced;
    };
    // The program's version is 1.9 throughout.
    const Case cases[] = {
        {"1.10", 1, false, 1, true},   // compared as text: another version
        {"2.0", 1, false, 1, true},
        {"1.8", 1, false, 1, true},    // older counts too: any other version
        {"1.9", 1, false, 1, false},   // the same
        {"2.0 beta", 1, false, 1, false},
        {"2.0.1", 1, false, 1, true},
        {"", 1, false, 1, false},
        {"v2", 1, false, 1, false},
        {"99.999999999", 1, false, 1, false},  // beyond 32 bits once the point goes
        {"2.0", 0, false, 1, false},
        {"2.0", 2, false, 1, false},
        {"2.0", 1, true, 4, true},
        {"2.0", 1, true, 5, false},    // the fifth answer of the day announces nothing
        {"2.0", 1, false, 5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.server << " show=" << c.showUpdate << " same="
                                        << c.sameDay << " count=" << c.newDayCount);
        EXPECT_EQ(AnnouncesVersion(c.server, "1.9", c.showUpdate, c.sameDay, c.newDayCount),
                  c.announced);
    }
}

// Each test gets its own reference service and its own empty home folder. The members are the
// settings of a start: a test changes them and calls Start, which reads them afresh through Setup.
// The key store lies on disk, so repeated starts in a test see what earlier ones left.
class UpdateCheckTest : public ::testing::Test {
protected:
    pw::test::ReferenceService service;
    QTemporaryDir home;
    // A fixed date, so the day limits do not depend on the clock. Tests move to the next day by
    // changing it.
    QDate today{2026, 3, 14};
    QString dateFormat = QStringLiteral("M/d/yyyy");
    QString appVersion = QStringLiteral("2.0");
    // A function and not a text, so that a test can make reading the identifier fail by throwing.
    std::function<std::string()> machineGuid = [] { return kGuid.toStdString(); };
    bool trustService = true;
    int timeoutMs = 10000;
    QStringList notices;

    QString StoreFolder() const { return home.path() + "/keys"; }

    // Points the check at the local service on both of its ports and replaces the date, locale,
    // machine identifier and system description with fixed values, so that the request can be
    // compared word for word.
    UpdateCheckSetup Setup() const {
        UpdateCheckSetup setup;
        setup.appWindowTitle = kTitle;
        setup.appVersionText = appVersion;
        setup.keyStoreFolder = StoreFolder();
        setup.locale = QLocale(QLocale::English, QLocale::UnitedStates);
        setup.shortDateFormat = dateFormat;
        // Copied into the lambda, which may run on the check's own thread. Capturing the fixture
        // would let a later change of the date reach a check already running.
        const QDate day = today;
        setup.today = [day] { return day; };
        setup.machineGuid = machineGuid;
        setup.osDescription = kOs.toStdString();
        setup.localeName = "de-DE";
        setup.endpoint.host = "127.0.0.1";
        setup.endpoint.httpsPort = service.httpsPort();
        setup.endpoint.httpPort = service.httpPort();
        // Without the service's CA file its certificate is not accepted, so this one flag makes
        // every https attempt fail while http still works.
        setup.endpoint.extraCaFile = trustService ? service.caFile() : QString();
        setup.timeoutMs = timeoutMs;
        return setup;
    }

    // One start of the program, as far as the check goes.
    std::unique_ptr<UpdateCheckValues> Start() {
        auto values = std::make_unique<UpdateCheckValues>();
        RecordingNotice notice(notices);
        // Runs on the calling thread and returns when the check is over, so tests may read the
        // values, the store and the requests without waiting. The done flag is expected after
        // failed checks as well.
        RunUpdateCheck(Setup(), *values, notice);
        EXPECT_TRUE(values->UpdateCheckDone.load());
        return values;
    }

    // Opens the store anew for each read, so the answer comes from what the check wrote to the
    // folder. A value never written gives std::nullopt, which is not the same as an empty text.
    std::optional<QString> Stored(const QString& name) const {
        return pw::platform::KeyStore(StoreFolder()).ReadValue(UpdateCheckSettingsKey(kTitle), name);
    }
    // Lets a test prepare what an earlier start would have left behind.
    void Store(const QString& name, const QString& value) const {
        pw::platform::KeyStore(StoreFolder()).WriteValue(UpdateCheckSettingsKey(kTitle), name, value);
    }
    qsizetype Requests() const { return service.Requests().size(); }
};

// With nothing stored, ShowUpdate counts as 1, so the very first start asks and may announce.
TEST_F(UpdateCheckTest, FirstStartOnAMachine) {
    service.SetAnswers(R"({"check": {"version": "2.1", "url": "https://example.invalid/get"}})");
    const auto values = Start();

    EXPECT_TRUE(QDir(StoreFolder() +
                     "/SOFTWARE/Microsoft/VS/ServiceModules/83321F72AD9EDC90B24249E6C6D93F2B/Settings")
                    .exists());
    EXPECT_EQ(Stored("HowMany"), "1");
    EXPECT_EQ(Stored("InstalledVersion"), "2.0");
    EXPECT_EQ(Stored("LastUpdateCheck"), "3/14/2026");
    EXPECT_EQ(Stored("LastUpdateCheckCount"), "1");
    EXPECT_EQ(Stored("ShowUpdate"), std::nullopt);  // only the menu item writes it

    const auto requests = service.Requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].scheme, "https");
    EXPECT_EQ(requests[0].path, "/php/check2.php");
    // The lists are compared in order, so the order of the fields matters too. "howmany=1" shows
    // that the start is counted before the request goes out.
    EXPECT_EQ(requests[0].FieldLines(),
              QStringList({"cmd=check", "appname=MERIDUX - Parcelwright", "version=2.0", "os=" + kOs,
                           "local=de-DE", "guid=" + kGuid, "howmany=1"}));

    EXPECT_FALSE(values->CheckFailed);
    EXPECT_TRUE(values->NewVersionFound);
    EXPECT_EQ(values->ServerVersion, "2.1");
    EXPECT_EQ(values->DownloadURL, "https://example.invalid/get");
    EXPECT_EQ(values->ShowUpdateValue, 1);
    EXPECT_EQ(values->UsageCount, 1);
    EXPECT_TRUE(notices.isEmpty());
}

TEST_F(UpdateCheckTest, UsageCounterAcrossStartsAndVersions) {
    struct Case {
        const char* howMany;           // stored before the start; null: missing
        const char* installedVersion;  // likewise
        int usage;
    };
    const Case cases[] = {
        {"5", "2.0", 6},
        {"5", "1.9", 1},  // another version was installed: counting starts again
        {"5", "2.0 ", 1}, // compared exactly
        {"5", nullptr, 1},
        {nullptr, nullptr, 1},
        {"-3", "2.0", 1},  // negative counts as 0
        {"seven", "2.0", 1},
        {"2147483647", "2.0", 2147483647},  // stays at the largest number
    };
    // With 0 nothing is asked, so the cases need no answer from the service and the day limit
    // plays no part.
    Store("ShowUpdate", "0");  // no requests needed for counting
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.howMany ? c.howMany : "-") << " / "
                                        << (c.installedVersion ? c.installedVersion : "-"));
        // A null field is written as an empty text, because leaving the value alone would keep the
        // one from the case before.
        Store("HowMany", c.howMany ? c.howMany : "");
        Store("InstalledVersion", c.installedVersion ? c.installedVersion : "");
        const auto values = Start();
        // "5" with version "2.0" gives 6; "-3" is taken as 0 and gives 1; 2147483647 stays as it
        // is, since one more would overflow a 32-bit number.
        EXPECT_EQ(values->UsageCount, c.usage);
        EXPECT_EQ(Stored("HowMany"), QString::number(c.usage));
        EXPECT_EQ(Stored("InstalledVersion"), "2.0");
    }
    EXPECT_EQ(Requests(), 0);
}

TEST_F(UpdateCheckTest, ShowUpdateDecidesWhetherToAskAndToAnnounce) {
    struct Case {
        const char* showUpdate;  // null: missing
        int value;
        bool asked;
        bool announced;
    };
    // The first case has to be the missing value: the later ones write ShowUpdate, and nothing
    // removes it in between. With 2 the service is still asked, but its version is not announced.
    const Case cases[] = {
        {nullptr, 1, true, true},
        {"1", 1, true, true},
        {"0", 0, false, false},
        {"2", 2, true, false},
        {"on", 1, true, true},  // not a number: the default
    };
    service.SetAnswers(R"({"check": {"version": "2.1"}})");
    int howMany = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.showUpdate ? c.showUpdate : "missing");
        if (c.showUpdate) Store("ShowUpdate", c.showUpdate);
        const qsizetype before = Requests();
        const auto values = Start();
        EXPECT_EQ(values->ShowUpdateValue, c.value);
        EXPECT_EQ(Requests() - before, c.asked ? 1 : 0);
        EXPECT_EQ(values->NewVersionFound, c.announced);
        EXPECT_EQ(Stored("HowMany"), QString::number(++howMany));  // every start counts
        // A new day for each case keeps the daily count of one from affecting the next.
        today = today.addDays(1);
    }
}

TEST_F(UpdateCheckTest, AtMostFiveAnswersADayAndFourAnnouncements) {
    service.SetAnswers(R"({"check": {"version": "2.1"}})");
    struct Expected {
        int requests;  // sent so far
        bool announced;
        const char* dayCount;
    };
    // The fourth answer is the last one announced. The fifth is still fetched and raises the count
    // to 5, and from then on the stored 5 for the same day keeps further starts from asking.
    const Expected starts[] = {
        {1, true, "1"}, {2, true, "2"}, {3, true, "3"}, {4, true, "4"},
        {5, false, "5"},  // fetched, not announced
        {5, false, "5"},  // nothing sent any more today
        {5, false, "5"},
    };
    for (size_t i = 0; i < std::size(starts); ++i) {
        SCOPED_TRACE(i + 1);
        const auto values = Start();
        EXPECT_EQ(Requests(), starts[i].requests);
        EXPECT_EQ(values->NewVersionFound, starts[i].announced);
        // Not asking because of the day limit is not a failure.
        EXPECT_FALSE(values->CheckFailed);
        EXPECT_EQ(Stored("LastUpdateCheckCount"), starts[i].dayCount);
    }
    today = today.addDays(1);
    const auto nextDay = Start();
    EXPECT_EQ(Requests(), 6);
    EXPECT_TRUE(nextDay->NewVersionFound);
    EXPECT_EQ(Stored("LastUpdateCheck"), "3/15/2026");
    EXPECT_EQ(Stored("LastUpdateCheckCount"), "1");
}

// The day is compared as the text that was stored. "3/14/2026" and "14.03.2026" are the same date
// but differ as text, so the check takes it for a new day and starts the count at 1 again.
TEST_F(UpdateCheckTest, AnotherShortDateFormatMakesANewDay) {
    service.SetAnswers(R"({"check": {"version": "2.1"}})");
    Store("LastUpdateCheck", "3/14/2026");
    Store("LastUpdateCheckCount", "5");
    Start();
    EXPECT_EQ(Requests(), 0);

    dateFormat = "dd.MM.yyyy";
    const auto values = Start();
    EXPECT_EQ(Requests(), 1);
    EXPECT_TRUE(values->NewVersionFound);
    EXPECT_EQ(Stored("LastUpdateCheck"), "14.03.2026");
    EXPECT_EQ(Stored("LastUpdateCheckCount"), "1");
}

TEST_F(UpdateCheckTest, WhichAnswersCount) {
    const QByteArray wellFormed =
        "<version>2.1</version>\r\n<url>https://example.invalid/</url>\r\n<date></date>\r\n"
        "<result>RESULT</result>\r\n<size></size>\r\n<important></important>\r\n";
    struct Case {
        QByteArray body;
        bool valid;
    };
    // Each case replaces the marker in a fresh copy, since replace changes the array it is called
    // on. A wrong letter case in the tag is as bad as a wrong value, and an answer of fewer than
    // four lines has no result to read.
    const Case cases[] = {
        {QByteArray(wellFormed).replace("RESULT", "1"), true},
        {QByteArray(wellFormed).replace("RESULT", "0"), true},
        {QByteArray(wellFormed).replace("RESULT", "2"), false},
        {QByteArray(wellFormed).replace("RESULT", ""), false},
        {QByteArray(wellFormed).replace("<result>RESULT</result>", "<Result>1</Result>"), false},
        {"ERROR" + QByteArray(wellFormed).replace("RESULT", "1"), false},  // line 1 is then not read
        {"ERROR: unknown product", false},
        {"<version>2.1</version>\n<url>x</url>\n<date></date>\n", false},  // three lines
        {"", false},
        // Lines 1, 2, 5 and 6 may take any form; only line 4 is checked.
        {"junk\r\njunk\r\njunk\r\n<result>1</result>", true},
        // Any kind of line break.
        {"<version>2.1</version>\r<url>x</url>\n<date></date>\r\n<result>1</result>", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body.toStdString());
        const QJsonObject check{{"body", QString::fromUtf8(c.body)}};
        service.SetAnswers(QJsonDocument(QJsonObject{{"check", check}}).toJson());
        const auto values = Start();
        EXPECT_EQ(values->CheckFailed, !c.valid);
        // Only an answer that counts stores the date, so a useless answer does not use up one of
        // the day's requests.
        EXPECT_EQ(Stored("LastUpdateCheck").has_value(), c.valid);
        if (!c.valid) {
            EXPECT_FALSE(values->NewVersionFound);
            EXPECT_EQ(values->ServerVersion, "");
            EXPECT_EQ(values->DownloadURL, "");
        }
        today = today.addDays(1);
        // Clears the store, so that a date written by one case cannot pass for that of the next.
        QDir(StoreFolder()).removeRecursively();
    }
    // One request per case: an https answer with unusable content is still an answer, and no http
    // attempt follows it.
    EXPECT_EQ(Requests(), static_cast<qsizetype>(std::size(cases)));
}

TEST_F(UpdateCheckTest, AMissingLineLeavesItsValueEmpty) {
    service.SetAnswers(R"({"check": {"body": "junk\n<url>https://x.invalid/</url>\n\n<result>1</result>"}})");
    const auto values = Start();
    EXPECT_FALSE(values->CheckFailed);
    EXPECT_EQ(values->ServerVersion, "");
    EXPECT_EQ(values->DownloadURL, "https://x.invalid/");
    EXPECT_FALSE(values->NewVersionFound);  // an empty version announces nothing
    EXPECT_TRUE(notices.isEmpty());
}

TEST_F(UpdateCheckTest, TheNoticeIsShownAsReceivedEvenWithoutAnnouncement) {
    const QString notice = QString::fromUtf8("Bitte <b>aktualisieren</b> & neu starten \xE2\x80\x94 ");
    // The version equals the program's own, so nothing is announced and the notice has to appear
    // by itself. Its markup, ampersand and trailing space must arrive unchanged.
    QJsonObject check{{"version", "2.0"}, {"important", notice}};
    service.SetAnswers(QJsonDocument(QJsonObject{{"check", check}}).toJson());
    const auto values = Start();
    EXPECT_FALSE(values->NewVersionFound);
    EXPECT_EQ(notices, QStringList{notice});

    // White space alone is no notice; nor is a notice in an answer that does not count.
    notices.clear();
    check["important"] = " \t ";
    service.SetAnswers(QJsonDocument(QJsonObject{{"check", check}}).toJson());
    Start();
    check["important"] = "Read me";
    // A result of 7 makes the whole answer invalid, and the notice in it goes unused too.
    check["result"] = "7";
    service.SetAnswers(QJsonDocument(QJsonObject{{"check", check}}).toJson());
    Start();
    EXPECT_TRUE(notices.isEmpty());
}

TEST_F(UpdateCheckTest, AnHttpAnswerAfterAFailedHttpsAttemptClearsEarlierFailures) {
    // The machine identifier fails before the request; https gets no answer in time; the http
    // answer then counts, and the request went out with an empty guid.
    machineGuid = []() -> std::string { throw std::runtime_error("unreadable"); };
    timeoutMs = 1000;
    // The https delay of 60000 ms is far beyond the time-out of 1000 ms, so that attempt is given
    // up. The http answer comes without delay.
    service.SetAnswers(R"({"https": {"check": {"delay_ms": 60000}}, "check": {"version": "2.1"}})");
    const auto values = Start();
    EXPECT_FALSE(values->CheckFailed);
    EXPECT_TRUE(values->NewVersionFound);
    const auto http = service.Requests("http", kCheckPath);
    ASSERT_EQ(http.size(), 1);
    EXPECT_EQ(http[0].Field("guid"), "");
    // The field is sent empty and not left out, so the service still gets every field.
    EXPECT_TRUE(http[0].FieldLines().contains("guid="));
}

// The answer time-out counts from the connection: an https answer later than it is a time-out
// (not one within both time-outs together), and the one http attempt follows.
TEST_F(UpdateCheckTest, AnHttpsAnswerLaterThanTheAnswerTimeOutIsATimeOut) {
    // The delay of 1600 ms lies between one time-out of 1000 ms and two. A limit that added
    // connection time and answer time would accept this answer. The versions tell which one was
    // used: "3.0" would be the https answer, "2.1" the http one.
    timeoutMs = 1000;
    service.SetAnswers(
        R"({"https": {"check": {"delay_ms": 1600, "version": "3.0"}}, "check": {"version": "2.1"}})");
    const auto values = Start();
    EXPECT_FALSE(values->CheckFailed);
    EXPECT_EQ(values->ServerVersion, "2.1");
    EXPECT_EQ(service.Requests("http", kCheckPath).size(), 1);
}

// The counterpart of the http case above: here https answers at once, so the earlier failure to
// read the identifier stands. The request is sent, but its answer is not used and no date is
// stored.
TEST_F(UpdateCheckTest, AFailureBeforeAnHttpsAnswerMakesTheAnswerUnused) {
    machineGuid = []() -> std::string { throw std::runtime_error("unreadable"); };
    service.SetAnswers(R"({"check": {"version": "2.1"}})");
    const auto values = Start();
    EXPECT_TRUE(values->CheckFailed);
    EXPECT_FALSE(values->NewVersionFound);
    EXPECT_EQ(Stored("LastUpdateCheck"), std::nullopt);
    EXPECT_EQ(Requests(), 1);
}

TEST_F(UpdateCheckTest, NeitherSchemeAnswers) {
    trustService = false;  // https refused
    // A status of 500 is no answer either, so both schemes fail. The start is still counted,
    // because that happens before any request.
    service.SetAnswers(R"({"http": {"check": {"status": 500}}})");
    const auto values = Start();
    EXPECT_TRUE(values->CheckFailed);
    EXPECT_FALSE(values->NewVersionFound);
    EXPECT_EQ(service.Requests("http", kCheckPath).size(), 1);
    EXPECT_EQ(Stored("LastUpdateCheck"), std::nullopt);
    EXPECT_EQ(Stored("HowMany"), "1");
}

TEST_F(UpdateCheckTest, NoKeyStoreStillAsksButIgnoresTheAnswer) {
    QDir().mkpath(home.path());
    // A plain file at the store's path keeps the folder from being created, so nothing can be read
    // or written there. The count sent is then that of a first start.
    pw::test::WriteBytes(StoreFolder(), "a file where the store should be");
    service.SetAnswers(R"({"check": {"version": "2.1"}})");
    const auto values = Start();
    EXPECT_EQ(Requests(), 1);
    EXPECT_TRUE(service.Requests()[0].FieldLines().contains("howmany=1"));
    EXPECT_TRUE(values->CheckFailed);
    EXPECT_FALSE(values->NewVersionFound);
}

TEST_F(UpdateCheckTest, ThreadPublishesItsValuesWhenDone) {
    service.SetAnswers(R"({"check": {"version": "2.1"}})");
    QStringList shown;
    // Creating the object starts the check on its own thread.
    TChecker checker(Setup(), std::make_unique<RecordingNotice>(shown));
    // Waiting this way keeps handling events. The values are read only once the done flag is set,
    // as the check thread fills them until then.
    ASSERT_TRUE(QTest::qWaitFor([&] { return checker.UpdateCheckDone(); }, 20000));
    EXPECT_TRUE(checker.Values().NewVersionFound);
    EXPECT_EQ(checker.Values().ServerVersion, "2.1");
}

TEST_F(UpdateCheckTest, EndingTheProgramEndsAWaitingRequestAtOnce) {
    // Neither the check's time-out nor the service's delay would end this wait before the test
    // itself times out: only the stop can.
    timeoutMs = 1000000;
    service.SetAnswers(R"({"check": {"delay_ms": 2000000}})");
    QStringList shown;
    auto checker = std::make_unique<TChecker>(Setup(), std::make_unique<RecordingNotice>(shown));
    // Waits until the request has reached the service, so that the stop meets a request under way
    // and not a check that has yet to begin.
    ASSERT_TRUE(service.WaitForRequests(1));
    checker.reset();
    // The https attempt was stopped, and no http attempt followed.
    EXPECT_EQ(Requests(), 1);
}

// The box's presenter, watched: when the check thread has handed it the notice, and whether
// the end of the program reached it while it waited.
class WatchedNotice final : public NoticePresenter {
public:
    explicit WatchedNotice(std::unique_ptr<NoticePresenter> box) : box_(std::move(box)) {}
    void ShowNotice(const QString& notice) override {
        handed = true;
        box_->ShowNotice(notice);
        returned = true;
    }
    // Called while ShowNotice is still waiting on the check thread, so it has to come from another
    // one. That is why the flags are atomic.
    void Abandon() override {
        abandoned = true;
        box_->Abandon();
    }
    std::atomic<bool> handed = false, returned = false, abandoned = false;

private:
    std::unique_ptr<NoticePresenter> box_;
};

TEST_F(UpdateCheckTest, EndingTheProgramGivesUpANoticeNotYetShown) {
    service.SetAnswers(R"({"check": {"important": "Read me"}})");
    pw::platform::FakeDialogs dialogs;
    QWidget window;
    auto presenter = std::make_unique<WatchedNotice>(NoticeBoxOnInterfaceThread(&window, dialogs));
    WatchedNotice& notice = *presenter;
    auto checker = std::make_unique<TChecker>(Setup(), std::move(presenter));
    // The check thread waits with the box posted; the interface thread, which would show it,
    // handles no event until the program has ended the check.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Sleeps instead of using qWaitFor, which would handle events and so show the box this test
    // needs to keep waiting.
    while (!notice.handed && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(notice.handed);
    EXPECT_TRUE(dialogs.messages.empty());
    checker.reset();
    EXPECT_TRUE(notice.abandoned);
    EXPECT_TRUE(notice.returned);
    // Gives a call still waiting in the event queue its chance to run: the box must not appear
    // after the check has ended.
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(UpdateCheckTest, TheNoticeBoxIsAWarningOnTheInterfaceThread) {
    service.SetAnswers(R"({"check": {"version": "2.1", "important": "Read <i>me</i>"}})");
    pw::platform::FakeDialogs dialogs;
    QWidget window;
    bool doneWhileShown = true;
    Qt::HANDLE shownOn = nullptr;
    TChecker* running = nullptr;
    dialogs.onMessage = [&](const pw::platform::MessageRequest&) {
        shownOn = QThread::currentThreadId();
        doneWhileShown = running->UpdateCheckDone();
    };
    TChecker checker(Setup(), NoticeBoxOnInterfaceThread(&window, dialogs));
    // Set after the checker exists and before any event is handled. The callback runs only when
    // qWaitFor below handles events, so it never sees the null pointer.
    running = &checker;
    ASSERT_TRUE(QTest::qWaitFor([&] { return checker.UpdateCheckDone(); }, 20000));
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].caption, "IMPORTANT");
    EXPECT_EQ(dialogs.messages[0].text, "Read <i>me</i>");
    EXPECT_EQ(dialogs.messages[0].icon, pw::platform::MessageIcon::Warning);
    EXPECT_EQ(dialogs.messages[0].buttons, static_cast<unsigned>(pw::platform::MessageButton::Ok));
    // The test body runs on the interface thread, so equal identifiers show that the box was moved
    // there from the check thread.
    EXPECT_EQ(shownOn, QThread::currentThreadId());
    EXPECT_FALSE(doneWhileShown);  // the check ends only after the box is closed
}

}  // namespace
}  // namespace pw::online
