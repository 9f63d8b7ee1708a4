#include "platform/shell.h"

#include <QDesktopServices>
#include <QProcess>
#include <QUrl>

#include <chrono>
#include <exception>
#include <optional>
#include <string>

#include "platform/child_process.h"
#include "platform/executable_path.h"

namespace pw::platform {

namespace {

// How long the desktop's opener is given to say that nothing could take an address: it says so
// within a fraction of a second; one still running by then has started a program that took it.
constexpr std::chrono::milliseconds kOpenerAnswerTime{2000};

// Hands the address to the desktop. xdg-open ends with an error when no program could take it,
// where Qt's own opener only says whether it could start xdg-open; so xdg-open is asked
// directly, and Qt's opener serves where there is none.
bool OpenWithDesktop(const QUrl& url) {
    if (const std::optional<std::string> opener = FindProgramOnPath("xdg-open")) {
        try {
            const std::optional<ProcessEnd> end = StartProgram(
                {*opener, url.toString(QUrl::FullyEncoded).toStdString()}, kOpenerAnswerTime);
            return !end || end->succeeded();
        } catch (const std::exception&) {
            // Not startable after all: Qt's opener tries its own ways.
        }
    }
    return QDesktopServices::openUrl(url);
}

class DesktopShellImpl final : public Shell {
public:
    bool OpenWebAddress(const QString& address) override {
        // Addresses can come from outside (the web service); never hand other schemes over.
        if (!IsWebAddress(address)) return false;
        return OpenWithDesktop(QUrl(address, QUrl::StrictMode));
    }

    bool OpenDocument(const QString& path) override {
        if (path.isEmpty()) return false;
        return OpenWithDesktop(QUrl::fromLocalFile(path));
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
