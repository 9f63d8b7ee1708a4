#pragma once
// A main window with recording dialogs and a temporary folder, for the window tests.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include "app/app_form.h"
#include "platform/fakes/fake_dialogs.h"

namespace pw::app::testing {

class AppFormTest : public ::testing::Test {
protected:
    pw::platform::FakeDialogs dialogs;
    std::unique_ptr<TAppForm> form = std::make_unique<TAppForm>(dialogs);
    QTemporaryDir dir;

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
