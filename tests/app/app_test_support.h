#pragma once
// A main window with recording dialogs and a temporary folder, for the window tests.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include "app/app_environment.h"
#include "app/app_form.h"
#include "platform/fakes/fake_dialogs.h"
#include "platform/fakes/fake_shell.h"

#ifndef PW_PARCELWRIGHT_EXE
#define PW_PARCELWRIGHT_EXE ""
#endif

namespace pw::app::testing {

// A process environment inside root: the program's folder (where settings.ini and Languages
// go) is root/program, the user's configuration folder root/config; the identity comes from the
// real program's version block; English; no arguments.
inline AppEnvironment TestEnvironment(const QString& root) {
    AppEnvironment environment;
    environment.executablePath = QStringLiteral(PW_PARCELWRIGHT_EXE);
    environment.programFolder = root + QStringLiteral("/program");
    environment.configFolder = root + QStringLiteral("/config");
    environment.userLanguageId = 1033;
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

    QString SettingsPath() const { return environment.programFolder + "/settings.ini"; }

    // Closes the window and opens a new one over the same folders, as a restart of the program.
    void Restart() {
        form.reset();
        form = std::make_unique<TAppForm>(dialogs, shell, environment);
    }

    QString Path(const QString& name) const { return dir.filePath(name); }

    QString WriteFile(const QString& name, const QByteArray& bytes) const {
        QFile file(Path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }

    static QByteArray ReadFile(const QString& path) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        return file.readAll();
    }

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

}  // namespace pw::app::testing
