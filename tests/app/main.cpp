// GoogleTest entry for the window tests: one QApplication for all of them, offscreen unless a
// display platform was asked for. With "--screenshot DIR" it runs no tests and instead saves
// pictures of the windows in known states (scripts/screenshots.sh).

#include <QApplication>
#include <QByteArray>
#include <QCheckBox>
#include <QDir>
#include <QEventLoop>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "about/about_box.h"
#include "app/app_form.h"
#include "app/application_title.h"
#include "app/spin_edit.h"
#include "online/newversion.h"
#include "online/feedback_form.h"
#include "platform/dialogs.h"
#include "platform/fakes/fake_dialogs.h"
#include "platform/fakes/fake_shell.h"
#include "app_test_support.h"

namespace {

QtMessageHandler previousHandler = nullptr;

// The offscreen platform reports features it lacks; those lines say nothing about our code.
void DropOffscreenNoise(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (text.startsWith(QStringLiteral("This plugin does not support"))) return;
    if (previousHandler) previousHandler(type, context, text);
}

bool Save(QWidget* widget, const QDir& folder, const QString& name) {
    QApplication::processEvents();
    const QString path = folder.filePath(name + QStringLiteral(".png"));
    if (!widget->grab().save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

// Opens a menu under its title in the menu bar and saves it.
bool SaveMenu(pw::app::TAppForm& form, QMenu* menu, const QDir& folder, const QString& name) {
    const QRect title = form.menuBar()->actionGeometry(menu->menuAction());
    menu->popup(form.menuBar()->mapToGlobal(title.bottomLeft()));
    const bool saved = Save(menu, folder, name);
    menu->hide();
    return saved;
}

// Saves the next modal box the real dialogs open, then closes it.
void SaveNextModal(const QDir& folder, const QString& name, bool* saved) {
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, folder, name, saved] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) return;
        poll->stop();
        poll->deleteLater();
        *saved = Save(modal, folder, name);
        modal->close();
    });
    poll->start(20);
}

bool SaveFeedbackWindow(pw::platform::Dialogs& dialogs, QWidget& parent, const QDir& folder) {
    // Nothing is sent from here.
    pw::online::TFeedbackForm feedback(dialogs, [](const QStringList&) { return QString(); },
                                       &parent);
    feedback.show();
    bool ok = Save(&feedback, folder, QStringLiteral("feedback-window"));
    feedback.Image1Click();
    feedback.Memo1->setPlainText(QStringLiteral(
        "Splitting a 3 GB export took under a minute.\nCould it also cut by file size?"));
    feedback.Edit1->setText(QStringLiteral("jane.doe@example.org"));
    ok &= Save(&feedback, folder, QStringLiteral("feedback-window-filled"));
    return ok;
}

bool SaveAboutWindow(pw::platform::Dialogs& dialogs, pw::platform::Shell& shell, QWidget& parent,
                     const QDir& folder) {
    const QTemporaryDir programFolder;
    pw::about::TAboutBox about(dialogs, shell, programFolder.path(), &parent);
    about.show();
    about.tmTimer->stop();
    for (int tick = 0; tick < 80; ++tick) about.tmTimerTimer();
    bool ok = Save(&about, folder, QStringLiteral("about-window"));

    about.PopupMenu1->popup(about.BitBtn2->mapToGlobal(QPoint(0, about.BitBtn2->height())));
    ok &= Save(about.PopupMenu1, folder, QStringLiteral("about-info-menu"));
    about.PopupMenu1->hide();

    about.Image1DblClick();
    about.TimerEgg->stop();
    while (about.Panel1->x() <= about.width()) about.TimerEggTimer();
    ok &= Save(&about, folder, QStringLiteral("about-hidden-picture"));
    return ok;
}

int SaveScreenshots(const QString& target) {
    QDir folder(target);
    if (!folder.mkpath(QStringLiteral("."))) return 1;
    bool ok = true;

    pw::platform::FakeDialogs fake;
    pw::platform::FakeShell shell;
    // The options set below are stored in a throw-away folder, never beside the program.
    const QTemporaryDir home;
    pw::app::TAppForm form(fake, shell, pw::app::testing::TestEnvironment(home.path()));
    form.show();
    ok &= Save(&form, folder, QStringLiteral("main-window"));

    // A made-up path: nothing to count.
    form.CountInputLines1->setChecked(false);
    form.DosyaSec(QStringLiteral("/home/user/Documents/customers-2024.csv"));
    form.DegisimKontrol();
    form.SpinEdit1->SetValue(2500);
    form.KacDosyaOlusacak(123456, 2500);  // as if 123,456 rows had been counted
    form.CheckBox1->setChecked(true);
    form.CheckBox2->setChecked(true);
    form.SetStatusText(QStringLiteral("Writing /home/user/Documents/customers-2024_3.csv..."));
    ok &= Save(&form, folder, QStringLiteral("main-window-filled"));

    ok &= SaveMenu(form, form.File1, folder, QStringLiteral("menu-file"));
    ok &= SaveMenu(form, form.Settings1, folder, QStringLiteral("menu-settings"));
    ok &= SaveMenu(form, form.Help1, folder, QStringLiteral("menu-help"));

    const auto dialogs = pw::platform::CreateQtDialogs();
    bool saved = false;
    SaveNextModal(folder, QStringLiteral("completion-box"), &saved);
    pw::platform::MessageRequest done;
    done.caption = QStringLiteral("COMPLETE");
    done.text = QStringLiteral("Completed!\r\rOutput Folder: /home/user/Documents");
    done.icon = pw::platform::MessageIcon::Information;
    dialogs->ShowMessage(&form, done);
    ok &= saved;

    saved = false;
    SaveNextModal(folder, QStringLiteral("extension-box"), &saved);
    dialogs->InputText(&form, {QStringLiteral("Output File Extension"),
                               QStringLiteral("Current extension: .csv\r\rEnter new extension:"),
                               QString()});
    ok &= saved;

    // The update check's notice, as the service might send it, and the update popup.
    saved = false;
    SaveNextModal(folder, QStringLiteral("update-notice-box"), &saved);
    pw::platform::MessageRequest notice;
    notice.caption = QStringLiteral("IMPORTANT");
    notice.text = QStringLiteral("Version 2.0 cannot read files saved by 2.2 <beta>. "
                                 "Please update before sharing packages.");
    notice.icon = pw::platform::MessageIcon::Warning;
    dialogs->ShowMessage(&form, notice);
    ok &= saved;

    pw::online::TNewVer popup(QStringLiteral("Parcelwright"), QStringLiteral("2.1"),
                              QStringLiteral("https://www.meridux.invalid/download/"),
                              QStringLiteral("https://www.meridux.invalid"), shell, &form);
    QEventLoop opening;
    QObject::connect(&popup, &pw::online::TNewVer::Opened, &opening, &QEventLoop::quit);
    QTimer::singleShot(5000, &opening, &QEventLoop::quit);
    opening.exec();
    popup.TimerClose->stop();
    ok &= Save(&popup, folder, QStringLiteral("update-popup"));
    popup.cursorPosition = [&popup] {
        return popup.Label2->mapToGlobal(popup.Label2->rect().center());
    };
    popup.TimerLinkTimer();
    ok &= Save(&popup, folder, QStringLiteral("update-popup-hover"));
    ok &= SaveFeedbackWindow(fake, form, folder);
    ok &= SaveAboutWindow(fake, shell, form, folder);
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char* argv[]) {
    QString screenshots;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--screenshot") == 0)
            screenshots = QString::fromLocal8Bit(argv[i + 1]);

    // Test discovery runs the program without the tests' environment.
    if (screenshots.isEmpty() && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    previousHandler = qInstallMessageHandler(DropOffscreenNoise);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    pw::app::SetApplicationTitle(QStringLiteral("Parcelwright"));
    if (!screenshots.isEmpty()) return SaveScreenshots(screenshots);
    return RUN_ALL_TESTS();
}
