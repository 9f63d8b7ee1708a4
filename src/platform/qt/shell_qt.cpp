#include "platform/shell.h"

#include <QDesktopServices>
#include <QProcess>
#include <QUrl>

#include "platform/executable_path.h"

namespace pw::platform {

namespace {

class DesktopShellImpl final : public Shell {
public:
    bool OpenWebAddress(const QString& address) override {
        // Addresses can come from outside (the web service); never hand other schemes over.
        if (!IsWebAddress(address)) return false;
        return QDesktopServices::openUrl(QUrl(address, QUrl::StrictMode));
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
