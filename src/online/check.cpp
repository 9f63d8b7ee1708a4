/*
 * Runs the update check on a thread of its own and leaves the outcome in a shared values object.
 * RunUpdateCheck first updates the usage count in the key store, then decides from the stored
 * date, count and setting whether to ask the service. AskTheService sends the request, validates
 * the answer, counts it for the day and decides whether a version is announced. Failures become a
 * flag instead of leaving the thread, and the done flag is set last.
 */
#include "online/check.h"

#include <QCryptographicHash>

#include <algorithm>
#include <climits>
#include <exception>
#include <mutex>
#include <optional>

#include "i18n/translate.h"
#include "online/web_request.h"
#include "platform/key_store.h"
#include "platform/machine_id.h"
#include "platform/os_description.h"
#include "platform/user_language.h"

namespace pw::online {

namespace {

const QString kLastUpdateCheck = QStringLiteral("LastUpdateCheck");
const QString kLastUpdateCheckCount = QStringLiteral("LastUpdateCheckCount");
const QString kInstalledVersion = QStringLiteral("InstalledVersion");
const QString kHowMany = QStringLiteral("HowMany");
const QString kShowUpdate = QStringLiteral("ShowUpdate");

// Announcements stop with the fifth valid answer of a day, requests after it.
constexpr int kAnswersPerDay = 5;

// A 32-bit signed whole number in decimal ("-12", "+3", "110"); nothing for anything else.
std::optional<int> ParseInteger(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    qsizetype at = 0;
    if (text[0] == u'+' || text[0] == u'-') at = 1;
    if (at == text.size()) return std::nullopt;
    // toInt alone would accept surrounding spaces, so each character after the sign is checked
    // first.
    for (qsizetype i = at; i < text.size(); ++i)
        if (text[i] < u'0' || text[i] > u'9') return std::nullopt;
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    // Digits beyond the int range, such as "2147483648", fail here, and Integer then uses its
    // fallback.
    return ok ? std::optional<int>(value) : std::nullopt;
}

// The key store with the reads that never fail: a missing or unreadable value gives the default.
class SettingsKey {
public:
    SettingsKey(const QString& folder, const QString& key) : store_(folder), key_(key) {}

    void Create() const { store_.CreateKey(key_); }
    QString Text(const QString& name) const { return store_.ReadValue(key_, name).value_or(""); }
    int Integer(const QString& name, int fallback) const {
        return ParseInteger(Text(name)).value_or(fallback);
    }
    void Write(const QString& name, const QString& value) const {
        store_.WriteValue(key_, name, value);
    }

private:
    pw::platform::KeyStore store_;
    QString key_;
};

// Stays at INT_MAX, since signed overflow is undefined and the counts come from stored text.
int PlusOne(int value) { return value == INT_MAX ? value : value + 1; }

// From the request to the decision. A failure noted on the way leaves the answer unused.
void AskTheService(const UpdateCheckSetup& setup, const SettingsKey& key, UpdateCheckValues& values,
                   NoticePresenter& notice, pw::platform::RequestStop* stop,
                   const QString& machineGuid, const QString& previousDate, int previousCount,
                   const QString& today) {
    const QStringList fields = {
        QStringLiteral("cmd=check"),
        QStringLiteral("appname=") + setup.appWindowTitle,
        QStringLiteral("version=") + setup.appVersionText,
        QStringLiteral("os=") + QString::fromStdString(setup.osDescription.empty()
                                                           ? pw::platform::OSDescription()
                                                           : setup.osDescription),
        QStringLiteral("local=") + QString::fromStdString(setup.localeName.empty()
                                                              ? pw::platform::ClientLocaleName()
                                                              : setup.localeName),
        QStringLiteral("guid=") + machineGuid,
        QStringLiteral("howmany=") + QString::number(values.UsageCount),
    };
    RequestContext context;
    context.client = setup.client;
    context.stop = stop;
    const ServiceExchange exchange =
        ExchangeWithService(setup.endpoint, kCheckPath, fields, setup.timeoutMs, context);
    // Noted before the test for an answer, so an https failure with no answer at all stays
    // recorded.
    if (exchange.httpsFailed) values.CheckFailed = true;
    if (!exchange.answer) return;
    // An answer over http after a failed https attempt clears every failure noted so far.
    if (exchange.httpsFailed) values.CheckFailed = false;

    const QString& answer = *exchange.answer;
    const QStringList lines = AnswerLines(answer);
    if (answer.startsWith(QStringLiteral("ERROR"))) values.CheckFailed = true;
    if (!values.CheckFailed) {
        // An answer of fewer than four lines has no result and is rejected. Both "0" and "1" pass;
        // the announcement itself depends on the version line.
        const QString result = lines.size() > 3 ? ExtractTagValue(lines[3], "result") : QString();
        if (result != u"0" && result != u"1") values.CheckFailed = true;
    }
    // Leaving here keeps rejected answers out of the day's count.
    if (values.CheckFailed) return;

    const bool sameDay = previousDate == today;
    // A stored count of 3 becomes 4 on the same day; on another day counting restarts at 1.
    const int dayCount = sameDay ? PlusOne(previousCount) : 1;
    try {
        key.Write(kLastUpdateCheck, today);
        key.Write(kLastUpdateCheckCount, QString::number(dayCount));
    } catch (const std::exception&) {
        // The day's count is bookkeeping; the answer is still good.
    }
    if (lines.size() > 0) values.ServerVersion = ExtractTagValue(lines[0], "version");
    if (lines.size() > 1) values.DownloadURL = ExtractTagValue(lines[1], "url");
    const QString important = lines.size() > 5 ? ExtractTagValue(lines[5], "important") : QString();
    if (!important.trimmed().isEmpty()) notice.ShowNotice(important);
    values.NewVersionFound = AnnouncesVersion(values.ServerVersion, setup.appVersionText,
                                              values.ShowUpdateValue, sameDay, dayCount);
}

}  // namespace

QString UpdateCheckStoreFolder(const QString& configFolder) {
    if (configFolder.isEmpty()) return {};
    return configFolder + QStringLiteral("/MERIDUX/Parcelwright/keys");
}

QString UpdateCheckKey(const QString& appWindowTitle) {
    QByteArray bytes;
    // One "?" stands for each UTF-16 unit outside ASCII, so a character stored as a surrogate pair
    // adds two. Changing this mapping or the hash would move the key and lose sight of the stored
    // settings.
    for (const QChar c : appWindowTitle) bytes.append(c.unicode() < 128 ? static_cast<char>(c.unicode()) : '?');
    return QStringLiteral("SOFTWARE\\Microsoft\\VS\\ServiceModules\\") +
           QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toUpper());
}

QString UpdateCheckSettingsKey(const QString& appWindowTitle) {
    return UpdateCheckKey(appWindowTitle) + QStringLiteral("\\Settings");
}

bool AnnouncesVersion(const QString& serverVersion, const QString& appVersionText,
                      int showUpdateValue, bool sameDay, int newDayCount) {
    if (serverVersion == appVersionText) return false;
    // The dots are dropped before parsing: "2.10" becomes "210" and passes, "2.x" does not. The
    // digits together must fit an int.
    if (!ParseInteger(QString(serverVersion).remove(u'.'))) return false;
    if (showUpdateValue != 1) return false;
    // The fourth answer of a day can still announce a version, the fifth cannot; the first answer
    // of a new day is not limited.
    return !sameDay || newDayCount < kAnswersPerDay;
}

void RunUpdateCheck(const UpdateCheckSetup& setup, UpdateCheckValues& values,
                    NoticePresenter& notice, pw::platform::RequestStop* stop) {
    // Relaxed order is enough, as clearing the flag publishes no results.
    values.UpdateCheckDone.store(false, std::memory_order_relaxed);
    values.CheckFailed = false;

    QString keyName;
    try {
        keyName = UpdateCheckSettingsKey(setup.appWindowTitle);
    } catch (const std::exception&) {
        // A failed preparation step is only noted and the check goes on, because a later answer
        // over http can still clear the flag.
        values.CheckFailed = true;
    }
    QString machineGuid;
    try {
        machineGuid = QString::fromStdString(setup.machineGuid ? setup.machineGuid()
                                                               : pw::platform::ReadMachineGuid());
    } catch (const std::exception&) {
        values.CheckFailed = true;
    }
    const SettingsKey key(setup.keyStoreFolder, keyName);
    try {
        key.Create();
    } catch (const std::exception&) {
        values.CheckFailed = true;
    }

    // Read before the request, since AskTheService overwrites both the date and the count after a
    // valid answer.
    const QString previousDate = key.Text(kLastUpdateCheck);
    const int previousCount = key.Integer(kLastUpdateCheckCount, 0);
    const QString installedVersion = key.Text(kInstalledVersion);

    int howMany = std::max(key.Integer(kHowMany, 0), 0);
    // The usage count belongs to one version: a stored 7 becomes 8 under the same version and 1
    // under another. A negative stored count is taken as 0.
    if (installedVersion != setup.appVersionText) howMany = 0;
    values.UsageCount = PlusOne(howMany);
    try {
        key.Write(kHowMany, QString::number(values.UsageCount));
        key.Write(kInstalledVersion, setup.appVersionText);
    } catch (const std::exception&) {
        values.CheckFailed = true;
    }
    values.ShowUpdateValue = key.Integer(kShowUpdate, 1);

    // Days are compared as formatted text, so a different locale or date format also looks like a
    // new day.
    const QString today = setup.locale.toString(setup.today(), setup.shortDateFormat);
    // With 4 answers stored for today the service is asked once more; with 5 it is not. ShowUpdate
    // 0 stops requests altogether, while values other than 0 and 1 still ask but announce nothing.
    const bool askTheService = values.ShowUpdateValue != 0 &&
                               !(previousDate == today && previousCount >= kAnswersPerDay);
    if (askTheService) {
        try {
            AskTheService(setup, key, values, notice, stop, machineGuid, previousDate,
                          previousCount, today);
        } catch (const std::exception&) {
            values.CheckFailed = true;
            values.NewVersionFound = false;
        }
    }
    // Must remain the last write: the release order lets a thread that reads true with acquire
    // order see all results stored above.
    values.UpdateCheckDone.store(true, std::memory_order_release);
}

void StoreShowUpdate(const QString& keyStoreFolder, const QString& appWindowTitle, bool on) {
    // Takes effect at the next check that reads the setting. Exceptions are not caught here, so
    // they reach the caller.
    pw::platform::KeyStore(keyStoreFolder)
        .WriteValue(UpdateCheckSettingsKey(appWindowTitle), kShowUpdate,
                    on ? QStringLiteral("1") : QStringLiteral("0"));
}

TChecker::TChecker(UpdateCheckSetup setup, std::unique_ptr<NoticePresenter> notice)
    : setup_(std::move(setup)), notice_(std::move(notice)) {
    // Started in the body, once the setup and notice are in place. The thread uses this object's
    // members, so the object must outlive it.
    thread_ = std::thread([this] { RunUpdateCheck(setup_, values_, *notice_, &stop_); });
}

TChecker::~TChecker() {
    // Both signals go out before the join, which would otherwise wait for a pending request or
    // notice to finish by itself. The join keeps the members alive until the thread has stopped
    // using them.
    stop_.Stop();
    notice_->Abandon();
    thread_.join();
}

}  // namespace pw::online
