#pragma once
// A main window with recording dialogs and a temporary folder, for the window tests.

#include <QAction>
#include <QApplication>
#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "app/app_environment.h"
#include "app/app_form.h"
#include "platform/fakes/fake_dialogs.h"
#include "platform/fakes/fake_shell.h"
#include "support/qt_files.h"

#ifndef PW_PARCELWRIGHT_EXE
#define PW_PARCELWRIGHT_EXE ""
#endif

namespace pw::app::testing {

using pw::platform::MessageButton;
using pw::platform::MessageIcon;

// The mark UTF-8 files begin with: settings.ini and packages in the default encoding.
inline const QByteArray kBom("\xEF\xBB\xBF");

// A process environment inside root: the program's folder (where settings.ini and Languages
// go) is root/program, the user's configuration folder root/config; the identity comes from the
// real program's version block; English; no arguments; the web service on a loopback port where
// nothing listens, so that an update check started by a test reaches nobody.
inline AppEnvironment TestEnvironment(const QString& root) {
    AppEnvironment environment;
    environment.executablePath = QStringLiteral(PW_PARCELWRIGHT_EXE);
    environment.programFolder = root + QStringLiteral("/program");
    environment.configFolder = root + QStringLiteral("/config");
    environment.userLanguageId = 1033;
    environment.service.host = QStringLiteral("127.0.0.1");
    environment.service.httpsPort = 9;
    environment.service.httpPort = 9;
    QDir().mkpath(environment.programFolder);
    return environment;
}

class AppFormTest : public ::testing::Test {
protected:
    pw::platform::FakeDialogs dialogs;
    pw::platform::FakeShell shell;
    QTemporaryDir home;  // the program's and the user's folders
    AppEnvironment environment = TestEnvironment(home.path());
    std::unique_ptr<TAppForm> form = std::make_unique<TAppForm>(dialogs, shell, environment);
    QTemporaryDir dir;   // the test's own files

    QStringList statuses;  // the status texts since RecordStatuses()

    QString SettingsPath() const { return environment.programFolder + "/settings.ini"; }
    // settings.ini as it stands; nothing while there is none.
    QByteArray Settings() const { return pw::test::ReadBytesIfAny(SettingsPath()); }
    void WriteSettings(const QByteArray& bytes) const { pw::test::WriteBytes(SettingsPath(), bytes); }

    // Collects the status texts of the current window, from now on, in `statuses`.
    void RecordStatuses() {
        statuses.clear();
        QObject::connect(form.get(), &TAppForm::StatusTextChanged,
                         [this](const QString& text) { statuses << text; });
    }

    // Closes the window and opens a new one over the same folders, as a restart of the program.
    void Restart() {
        form.reset();
        form = std::make_unique<TAppForm>(dialogs, shell, environment);
    }

    // Waits, within a bound, for the split run on the worker thread to end and its box to be
    // answered. True when no run is going on any more.
    bool SplitEnded(int timeoutMs = 60000) {
        if (!form->IsSplitRunning()) return true;
        QSignalSpy ended(form.get(), &TAppForm::SplitFinished);
        return ended.wait(timeoutMs) || !form->IsSplitRunning();
    }

    QString Path(const QString& name) const { return dir.filePath(name); }

    QString WriteFile(const QString& name, const QByteArray& bytes) const {
        pw::test::WriteBytes(Path(name), bytes);
        return Path(name);
    }

    static QByteArray ReadFile(const QString& path) { return pw::test::ReadBytes(path); }

    static QStringList FilesIn(const QString& folder) {
        return QDir(folder).entryList(QDir::Files, QDir::Name);
    }

    // Takes the input through the file chooser and the output folder through the folder chooser.
    void Choose(const QString& input, const QString& folder) {
        dialogs.openFileAnswers.push_back(input);
        form->SelectCSVFile1->trigger();
        dialogs.folderAnswers.push_back(folder);
        form->SelectOutputFolder1->trigger();
    }
};

// Triggers item and hands the dialog it opens to act, which answers it, once the dialog is as
// the user meets it: shown, active, with the focus inside it.
template <typename Dialog>
void ActOnDialogOpenedBy(QWidget& window, QAction& item, const std::function<void(Dialog&)>& act) {
    bool seen = false;
    QDeadlineTimer deadline(20000);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = window.findChild<Dialog*>();
        if (dialog == nullptr || !dialog->isVisible() || seen) return;
        const bool ready =
            dialog->isActiveWindow() && dialog->isAncestorOf(QApplication::focusWidget());
        if (!ready && !deadline.hasExpired()) return;
        seen = true;
        if (!ready) {
            ADD_FAILURE() << "the dialog never took the focus";
            dialog->reject();
            return;
        }
        act(*dialog);
    });
    poll.start(10);
    item.trigger();
    EXPECT_TRUE(seen);
}

}  // namespace pw::app::testing
