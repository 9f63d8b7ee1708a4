#include "platform/shell.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QMetaObject>
#include <QProcess>
#include <QUrl>

#include <chrono>
#include <exception>
#include <optional>
#include <string>
#include <thread>

#include "platform/child_process.h"
#include "platform/executable_path.h"

namespace pw::platform {

namespace {

// How long the desktop's opener is given to say that nothing could take an address: it says so
// within a fraction of a second; one still running by then has started a program that took it.
constexpr std::chrono::milliseconds kOpenerAnswerTime{2000};

// Whether xdg-open took the address: it ends with an error when no program could, where Qt's own
// opener only says whether it could start xdg-open. Waits for that answer: never on the
// interface thread.
bool OpenerTook(const std::string& opener, const QUrl& url) {
    try {
        const std::optional<ProcessEnd> end =
            StartProgram({opener, url.toString(QUrl::FullyEncoded).toStdString()}, kOpenerAnswerTime);
        return !end || end->succeeded();
    } catch (const std::exception&) {
        return false;
    }
}

class DesktopShellImpl final : public Shell {
public:
    bool OpenWebAddress(const QString& address) override {
        // Addresses can come from outside (the web service); never hand other schemes over.
        if (!IsWebAddress(address)) return false;
        return QDesktopServices::openUrl(QUrl(address, QUrl::StrictMode));
    }

    void OpenWebAddressThen(const QString& address, std::function<void(bool)> taken) override {
        if (!IsWebAddress(address)) {
            taken(false);
            return;
        }
        const QUrl url(address, QUrl::StrictMode);
        const std::optional<std::string> opener = FindProgramOnPath("xdg-open");
        if (!opener) {
            taken(QDesktopServices::openUrl(url));
            return;
        }
        // The answer is awaited beside the window and handed back to the interface thread.
        std::thread([opener = *opener, url, taken = std::move(taken)] {
            const bool took = OpenerTook(opener, url);
            QCoreApplication* const application = QCoreApplication::instance();
            if (application == nullptr) return;
            QMetaObject::invokeMethod(
                application, [taken, took] { taken(took); }, Qt::QueuedConnection);
        }).detach();
    }

    bool OpenDocument(const QString& path) override {
        if (path.isEmpty()) return false;
        return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    }

    bool StartProgramAgain() override {
        const QString program = QString::fromStdString(RunningExecutablePath());
        if (program.isEmpty()) return false;
        return QProcess::startDetached(program, {});
    }
};

}  // namespace

bool IsWebAddress(const QString& address) {
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

Shell& DesktopShell() {
    static DesktopShellImpl shell;
    return shell;
}

}  // namespace pw::platform
