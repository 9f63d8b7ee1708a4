#pragma once
// The update check: once per start, on its own thread, ask the maker's web service whether
// another version is out. On the way it counts the starts of this version and the day's valid
// answers in the per-user key store, and shows the service's notice; it leaves its findings in
// UpdateCheckValues for the main window, which polls UpdateCheckDone.

#include <QDate>
#include <QLocale>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "online/service.h"
#include "platform/http_client.h"

namespace pw::online {

// What one check leaves behind. The check thread fills the other values and sets
// UpdateCheckDone last (release); readers test UpdateCheckDone first (acquire) and only then
// read the rest, which does not change afterwards.
struct UpdateCheckValues {
    std::atomic<bool> UpdateCheckDone{false};
    bool NewVersionFound = false;  // announce ServerVersion (the popup)
    QString ServerVersion;         // "version" of the last valid answer
    QString DownloadURL;           // "url" of the last valid answer
    int ShowUpdateValue = 1;       // "ShowUpdate" as this run read it
    int UsageCount = 0;            // "HowMany" after this start's increment
    bool CheckFailed = false;      // a failure was noted; the answer, if any, was not used
};

// Shows the service's notice to the user and returns once it is closed. Called on the check
// thread.
class NoticePresenter {
public:
    virtual ~NoticePresenter() = default;
    virtual void ShowNotice(const QString& notice) = 0;
    // From another thread: a ShowNotice that waits, or comes later, returns at once.
    virtual void Abandon() {}
};

// Everything a check reads from outside, taken on the interface thread before it starts.
struct UpdateCheckSetup {
    QString appWindowTitle;  // names the key, and `appname` in the request
    QString appVersionText;  // e.g. "2.0"
    QString keyStoreFolder;  // root of the per-user key store
    // The day's date text: today() in the user's short date format, read at start-up.
    QLocale locale = QLocale::system();
    QString shortDateFormat = QLocale::system().dateFormat(QLocale::ShortFormat);
    std::function<QDate()> today = [] { return QDate::currentDate(); };
    // The client's identity in the request.
    std::function<std::string()> machineGuid;  // may throw; null: ReadMachineGuid
    std::string osDescription;                 // empty: OSDescription()
    std::string localeName;                    // empty: ClientLocaleName()
    ServiceEndpoint endpoint = ServiceEndpoint::FromEnvironment();
    int timeoutMs = 10000;
    pw::platform::HttpClient* client = nullptr;  // null: libcurl
};

// The key store folder under the user's configuration folder; empty when there is none.
QString UpdateCheckStoreFolder(const QString& configFolder);
// "SOFTWARE\Microsoft\VS\ServiceModules\" + the MD5 of the title (characters as single bytes,
// "?" for those beyond ASCII) in 32 upper-case hex digits.
QString UpdateCheckKey(const QString& appWindowTitle);
// Its subkey "Settings", which holds every value.
QString UpdateCheckSettingsKey(const QString& appWindowTitle);

// The announcement rule: another version than ours, a number once its points are removed,
// announcements on (exactly 1), and not the fifth valid answer of the same day.
bool AnnouncesVersion(const QString& serverVersion, const QString& appVersionText,
                      int showUpdateValue, bool sameDay, int newDayCount);

// One whole check on the calling thread: counters, request, answer, notice, decision; then
// UpdateCheckDone. Never throws. `stop` (may be null) ends a waiting request at once.
void RunUpdateCheck(const UpdateCheckSetup& setup, UpdateCheckValues& values,
                    NoticePresenter& notice, pw::platform::RequestStop* stop = nullptr);

// Stores the Update Notifications choice ("ShowUpdate" "1" or "0"). Throws when it cannot.
void StoreShowUpdate(const QString& keyStoreFolder, const QString& appWindowTitle, bool on);

// The check thread: starts at once and runs RunUpdateCheck. Destroying it while the check waits
// for the service or for a notice that is not yet shown ends the wait at once and joins the
// thread, so that the program can always end.
class TChecker {
public:
    TChecker(UpdateCheckSetup setup, std::unique_ptr<NoticePresenter> notice);
    ~TChecker();
    TChecker(const TChecker&) = delete;
    TChecker& operator=(const TChecker&) = delete;

    const UpdateCheckValues& Values() const { return values_; }
    bool UpdateCheckDone() const {
        return values_.UpdateCheckDone.load(std::memory_order_acquire);
    }

private:
    const UpdateCheckSetup setup_;
    const std::unique_ptr<NoticePresenter> notice_;
    UpdateCheckValues values_;
    pw::platform::RequestStop stop_;
    std::thread thread_;
};

}  // namespace pw::online
