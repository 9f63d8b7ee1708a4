#include "screenshots.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

#include "about/about_box.h"
#include "app/app_form.h"
#include "app/split_by_column_dialog.h"
#include "app/spin_edit.h"
#include "app_test_support.h"
#include "online/feedback_form.h"
#include "online/newversion.h"
#include "platform/dialogs.h"
#include "platform/fakes/fake_dialogs.h"
#include "platform/fakes/fake_shell.h"
#include "platform/http_client.h"
#include "support/scoped_env.h"
#include "support/workbooks.h"

namespace pw::app::testing {

namespace {

// Lets the display catch up for a while: the window manager frames and paints asynchronously.
void Settle(int ms) {
    QEventLoop wait;
    QTimer::singleShot(ms, &wait, &QEventLoop::quit);
    wait.exec();
}

// A window as the desktop shows it: with the window manager's frame and caption when one runs
// (scripts/screenshots.sh starts one), else the window's own contents.
QPixmap Grab(QWidget* widget) {
    static bool framesSeen = true;  // until a window stays unframed
    const bool framed = widget->isWindow() &&
                        (widget->windowFlags() & Qt::WindowType_Mask) != Qt::Popup &&
                        !widget->windowFlags().testFlag(Qt::FramelessWindowHint);
    if (!framed || !framesSeen) {
        QApplication::processEvents();
        return widget->grab();
    }
    if (widget->frameGeometry() != widget->geometry()) {
        QApplication::processEvents();  // paints what changed; a run goes on meanwhile
    } else {
        for (int waited = 0; widget->frameGeometry() == widget->geometry(); waited += 50) {
            if (waited >= 2000) {
                framesSeen = false;
                return widget->grab();
            }
            Settle(50);
        }
        Settle(150);  // the frame's and the window's first paint
    }
    const QRect frame = widget->frameGeometry();
    const QPixmap shot = widget->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(),
                                                      frame.height());
    return shot.isNull() ? widget->grab() : shot;  // off the screen: its contents only
}

bool Save(QWidget* widget, const QDir& folder, const QString& name) {
    const QString path = folder.filePath(name + QStringLiteral(".png"));
    if (!Grab(widget).save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

// Opens a menu under its title in the menu bar and saves it.
bool SaveMenu(TAppForm& form, QMenu* menu, const QDir& folder, const QString& name) {
    const QRect title = form.menuBar()->actionGeometry(menu->menuAction());
    menu->popup(form.menuBar()->mapToGlobal(title.bottomLeft()));
    const bool saved = Save(menu, folder, name);
    menu->hide();
    return saved;
}

// Runs `open`, which shows a modal box of the real dialogs, saves the box once it has settled
// (a file chooser fills its list in the background) and closes it.
bool SaveModal(const QDir& folder, const QString& name, const std::function<void()>& open,
               int settleMs = 0) {
    bool saved = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &poll, [&poll, folder, name, settleMs, &saved] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) return;
        poll.stop();
        QTimer::singleShot(settleMs, modal, [modal, folder, name, &saved] {
            saved = Save(modal, folder, name);
            modal->close();
        });
    });
    poll.start(20);
    open();
    return saved;
}

// Waits, within a bound, for the window's split run to end.
bool WaitForSplit(TAppForm& form) {
    if (!form.IsSplitRunning()) return true;
    QEventLoop loop;
    QObject::connect(&form, &TAppForm::SplitFinished, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    return !form.IsSplitRunning();
}

// A file of `rows` customer rows with a header.
QString WriteCustomers(const QString& path, int rows) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return QString();
    QByteArray chunk = "id,name,city,email,balance\n";
    for (int row = 1; row <= rows; ++row) {
        chunk += QByteArray::number(row) + ",Customer " + QByteArray::number(row) +
                 ",Hamburg,customer" + QByteArray::number(row) + "@example.org," +
                 QByteArray::number(row % 9973) + ".50\n";
        if (chunk.size() > (1 << 20)) {
            file.write(chunk);
            chunk.clear();
        }
    }
    file.write(chunk);
    return path;
}

bool SaveFeedbackWindow(platform::Dialogs& dialogs, QWidget& parent, const QDir& folder) {
    // Nothing is sent from here: the request waits until it is cancelled.
    online::TFeedbackForm feedback(
        dialogs,
        [](const QStringList&, pw::platform::RequestStop& stop) {
            while (!stop.Stopped()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return QString();
        },
        &parent);
    feedback.show();
    bool ok = Save(&feedback, folder, QStringLiteral("feedback-window"));
    feedback.Image1Click();
    feedback.Memo1->setPlainText(QStringLiteral(
        "Splitting a 3 GB export took under a minute.\nCould it also cut by file size?"));
    feedback.Edit1->setText(QStringLiteral("jane.doe@example.org"));
    ok &= Save(&feedback, folder, QStringLiteral("feedback-window-filled"));
    // The choice reached with the keyboard.
    feedback.Panel5->setFocus(Qt::TabFocusReason);
    ok &= Save(&feedback, folder, QStringLiteral("feedback-window-choice-focus"));
    feedback.BitBtn1->click();
    ok &= Save(&feedback, folder, QStringLiteral("feedback-window-sending"));
    feedback.ButtonCancelClick();
    return ok;
}

bool SaveAboutWindow(platform::Dialogs& dialogs, platform::Shell& shell, QWidget& parent,
                     const QDir& folder) {
    const QTemporaryDir programFolder;
    about::TAboutBox about(dialogs, shell, programFolder.path(), &parent);
    about.show();
    about.tmTimer->stop();
    for (int tick = 0; tick < 80; ++tick) about.tmTimerTimer();
    bool ok = Save(&about, folder, QStringLiteral("about-window"));
    about.activateWindow();
    QApplication::setActiveWindow(&about);
    about.Label5->setFocus(Qt::TabFocusReason);
    ok &= Save(&about, folder, QStringLiteral("about-link-focus"));

    about.PopupMenu1->popup(about.BitBtn2->mapToGlobal(QPoint(0, about.BitBtn2->height())));
    ok &= Save(about.PopupMenu1, folder, QStringLiteral("about-info-menu"));
    about.PopupMenu1->hide();

    about.Image1DblClick();
    about.TimerEgg->stop();
    while (about.Panel1->x() <= about.width()) about.TimerEggTimer();
    ok &= Save(&about, folder, QStringLiteral("about-hidden-picture"));
    return ok;
}

// Split by Column chosen through its window in form (a real file, counted): the window with the
// country column chosen, then the main window in that mode and its Output Format menu.
bool SaveByColumnMode(TAppForm& form, const QDir& folder, const QString& input) {
    form.CountInputLines1->setChecked(true);
    form.CheckBox1->setChecked(true);
    form.DosyaSec(input);
    form.DegisimKontrol();
    form.SpinEdit1->SetValue(2);
    bool ok = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
        auto* dialog = qobject_cast<SplitByColumnDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        poll.stop();
        QTimer::singleShot(300, dialog, [dialog, folder, &ok] {
            dialog->findChild<QListWidget*>(QStringLiteral("ColumnList"))->setCurrentRow(4);
            ok = Save(dialog, folder, QStringLiteral("split-by-column-chosen"));
            dialog->accept();
        });
    });
    poll.start(20);
    form.SplitByColumn1Click();
    form.SetStatusText(QStringLiteral("Input File: ") + QFileInfo(input).fileName());
    ok &= Save(&form, folder, QStringLiteral("main-window-by-column"));
    form.Settings1->popup(form.menuBar()->mapToGlobal(
        form.menuBar()->actionGeometry(form.Settings1->menuAction()).bottomLeft()));
    form.OutputFormat1->popup(form.Settings1->mapToGlobal(
        form.Settings1->actionGeometry(form.OutputFormat1->menuAction()).topRight()));
    ok &= Save(form.OutputFormat1, folder, QStringLiteral("menu-output-format-by-column"));
    form.OutputFormat1->hide();
    form.Settings1->hide();
    return ok;
}

// A small table of customers' orders, by country.
QString WriteOrders(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return QString();
    file.write("Order;Date;Customer;Country;Amount\n");
    const char* countries[] = {"DE", "FR", "IT", "DE", "ES", "FR", "DE", "NL"};
    for (int row = 0; row < 40; ++row) {
        file.write(QByteArray::number(5000 + row) + ";2024-03-" +
                   QByteArray::number(10 + row % 18) + ";Customer " +
                   QByteArray::number(1000 + row * 37) + ";" + countries[row % 8] + ";" +
                   QByteArray::number(row * 113 % 997) + ".50\n");
    }
    return path;
}

// The English window: its states, menus, boxes and secondary windows.
bool SaveEnglish(const QDir& folder) {
    bool ok = true;
    platform::FakeDialogs fake;
    platform::FakeShell shell;
    // The options set below are stored in a throw-away folder, never beside the program.
    const QTemporaryDir home;
    TAppForm form(fake, shell, TestEnvironment(home.path()));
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

    // Workbook packages chosen: the submenu, and the items that do not apply to them greyed.
    form.OutputFormat1->actions().value(1)->trigger();
    form.Settings1->popup(form.menuBar()->mapToGlobal(
        form.menuBar()->actionGeometry(form.Settings1->menuAction()).bottomLeft()));
    form.OutputFormat1->popup(form.Settings1->mapToGlobal(
        form.Settings1->actionGeometry(form.OutputFormat1->menuAction()).topRight()));
    ok &= Save(form.OutputFormat1, folder, QStringLiteral("menu-output-format"));
    form.OutputFormat1->hide();
    form.Settings1->hide();
    ok &= SaveMenu(form, form.Settings1, folder, QStringLiteral("menu-settings-xlsx"));

    const auto dialogs = platform::CreateQtDialogs();
    platform::MessageRequest done;
    done.caption = QStringLiteral("COMPLETE");
    done.text = QStringLiteral("Completed!\r\rOutput Folder: /home/user/Documents");
    done.icon = platform::MessageIcon::Information;
    ok &= SaveModal(folder, QStringLiteral("completion-box"),
                    [&] { dialogs->ShowMessage(&form, done); });

    platform::MessageRequest error;
    error.caption = QStringLiteral("ERROR");
    error.text = QStringLiteral(
        "Cannot open file \"/home/user/Documents/customers-2024.csv\". Permission denied.");
    error.icon = platform::MessageIcon::Error;
    ok &= SaveModal(folder, QStringLiteral("error-box"),
                    [&] { dialogs->ShowMessage(&form, error); });

    ok &= SaveModal(folder, QStringLiteral("extension-box"), [&] {
        dialogs->InputText(&form, {QStringLiteral("Output File Extension"),
                                   QStringLiteral("Current extension: .csv\r\rEnter new extension:"),
                                   QStringLiteral(".csv")});
    });

    // Settings > Split by Column...: the preview of a file's first rows, its first column chosen.
    engine::ColumnPreview preview;
    preview.delimiter = ';';
    preview.records = {{"Country", "City", "Customer", "Sales"}};
    const char* countries[] = {"DE", "FR", "IT", "DE", "ES", "FR", "DE", "NL"};
    const char* cities[] = {"Berlin", "Paris", "Roma", "M\xC3\xBCnchen", "Madrid", "Lyon",
                            "Hamburg", "Delft"};
    for (int row = 0; row < 19; ++row) {
        preview.records.push_back({countries[row % 8], cities[row % 8],
                                   std::string("Customer ").append(std::to_string(1000 + row * 37)),
                                   std::to_string(row * 113 % 997) + ".50"});
    }
    ok &= SaveModal(folder, QStringLiteral("split-by-column"), [&] {
        SplitByColumnDialog chooser(preview, /*headerRow=*/true, {1, 2}, /*limitRows=*/true,
                                    &form);
        chooser.exec();
    }, 300);
    // Workbooks chosen: no column is offered, and the window says why.
    ok &= SaveModal(folder, QStringLiteral("split-by-column-workbooks"), [&] {
        SplitByColumnDialog chooser(preview, /*headerRow=*/true, {}, true, &form);
        chooser.MakeChoiceUnavailable(QStringLiteral(
            "Packages by column value are not written as workbooks: choose CSV Files in "
            "Settings > Output Format to split by a column"));
        chooser.exec();
    }, 300);
    {
        const QTemporaryDir orders;
        TAppForm byColumn(fake, shell, TestEnvironment(orders.path()));
        byColumn.show();
        ok &= SaveByColumnMode(byColumn, folder,
                               WriteOrders(orders.filePath(QStringLiteral("orders-2024.csv"))));
    }

    // The update check's notice, as the service might send it, and the update popup.
    platform::MessageRequest notice;
    notice.caption = QStringLiteral("IMPORTANT");
    notice.text = QStringLiteral(
        "Version 2.0 cannot read files saved by 2.2 <beta>. "
        "Please update before sharing packages.");
    notice.icon = platform::MessageIcon::Warning;
    ok &= SaveModal(folder, QStringLiteral("update-notice-box"),
                    [&] { dialogs->ShowMessage(&form, notice); });

    online::TNewVer popup(QStringLiteral("Parcelwright"), QStringLiteral("2.1"),
                          QStringLiteral("https://www.meridux.invalid/download/"),
                          QStringLiteral("https://www.meridux.invalid"), shell, &form);
    QEventLoop opening;
    QObject::connect(&popup, &online::TNewVer::Opened, &opening, &QEventLoop::quit);
    QTimer::singleShot(5000, &opening, &QEventLoop::quit);
    opening.exec();
    popup.TimerClose->stop();
    ok &= Save(&popup, folder, QStringLiteral("update-popup"));
    popup.cursorPosition = [&popup] {
        return popup.Label2->mapToGlobal(popup.Label2->rect().center());
    };
    popup.TimerLinkTimer();
    ok &= Save(&popup, folder, QStringLiteral("update-popup-hover"));
    // The link followed on a desktop without a browser.
    shell.succeed = false;
    online::TNewVer noBrowser(QStringLiteral("Parcelwright"), QStringLiteral("2.1"),
                              QStringLiteral("https://www.meridux.invalid/download/"),
                              QStringLiteral("https://www.meridux.invalid"), shell, &form,
                              dialogs.get());
    noBrowser.TimerClose->stop();
    ok &= SaveModal(folder, QStringLiteral("update-popup-no-browser-box"),
                    [&] { noBrowser.Label2Click(); });
    shell.succeed = true;
    ok &= SaveFeedbackWindow(fake, form, folder);
    ok &= SaveAboutWindow(fake, shell, form, folder);
    return ok;
}

// A real split of a large file: the window while it runs (progress bar), then after Cancel.
bool SaveRunAndCancel(const QDir& folder) {
    platform::FakeDialogs fake;
    platform::FakeShell shell;
    const QTemporaryDir home;
    const QString input = WriteCustomers(home.filePath(QStringLiteral("customers-2024.csv")),
                                         2'000'000);
    if (input.isEmpty()) return false;
    TAppForm form(fake, shell, TestEnvironment(home.path()));
    form.CountInputLines1->setChecked(false);
    form.show();
    form.DosyaSec(input);
    form.SpinEdit1->SetValue(20000);
    form.CheckBox1->setChecked(true);
    form.CheckBox2->setChecked(true);
    form.DegisimKontrol();

    // Grabbed on the interface thread as the bar passes a third, then cancelled at once: the
    // run still has most of the file ahead of it.
    bool grabbed = false;
    bool running = false;
    QObject::connect(&form, &TAppForm::ProgressChanged, &form, [&](int percent) {
        if (grabbed || percent < 33) return;
        grabbed = true;
        running = Save(&form, folder, QStringLiteral("main-window-running"));
        form.CancelSplit();
    });
    form.Button5->click();
    if (!WaitForSplit(form) || !running) return false;
    return Save(&form, folder, QStringLiteral("main-window-cancelled"));
}

// A workbook read for its row count by a LibreOffice that never answers: the Split button is its
// Cancel meanwhile; grabbed, then cancelled.
bool SaveReadingWorkbook(const QDir& folder) {
    platform::FakeDialogs fake;
    platform::FakeShell shell;
    const QTemporaryDir home;
    const test::ApplicationThatNeverAnswers application(home.path().toStdString());
    const test::ScopedEnv path("PATH", home.path().toStdString() + ":/usr/bin:/bin");
    const QString workbook = home.filePath(QStringLiteral("customers-2024.xlsx"));
    test::MakeNumberedWorkbook(workbook.toStdString(), 3, 2);
    TAppForm form(fake, shell, TestEnvironment(home.path()));
    form.show();
    bool saved = false;
    const std::jthread canceller([&] {
        application.WaitUntilUp();
        QMetaObject::invokeMethod(
            &form,
            [&] {
                saved = Save(&form, folder, QStringLiteral("main-window-reading-workbook"));
                form.Button5->click();
            },
            Qt::QueuedConnection);
    });
    form.DosyaSec(workbook);
    return saved;
}

// A German desktop: the window's own texts stay English, the boxes and secondary windows that
// are translated speak German, and so do Qt's own buttons and choosers.
bool SaveGerman(const QDir& folder) {
    const auto qtGerman = platform::InstallSystemDialogTranslations(QLocale(QLocale::German));
    if (!qtGerman) std::fprintf(stderr, "Qt's German translations are missing\n");
    const QTemporaryDir home;
    AppEnvironment environment = TestEnvironment(home.path());
    environment.userLanguageId = 1031;
    // The program's language files, as installed beside it.
    const QDir shipped(
        QFileInfo(environment.executablePath).dir().filePath(QStringLiteral("Languages")));
    QDir(environment.programFolder).mkpath(QStringLiteral("Languages"));
    for (const QString& name : shipped.entryList(QDir::Files))
        QFile::copy(shipped.filePath(name),
                    environment.programFolder + QStringLiteral("/Languages/") + name);

    platform::FakeShell shell;
    const auto dialogs = platform::CreateQtDialogs();
    TAppForm form(*dialogs, shell, environment);
    form.CountInputLines1->setChecked(false);
    form.show();
    bool ok = Save(&form, folder, QStringLiteral("main-window"));

    ok &= SaveModal(folder, QStringLiteral("reset-confirmation-box"),
                    [&] { form.ResettoDefaults1Click(); });
    ok &= SaveModal(folder, QStringLiteral("extension-box"),
                    [&] { form.OutputFileExtension1Click(); });

    // The folder chooser, started in a home folder with a few folders in it.
    for (const char* name : {"Dokumente", "Downloads", "Exporte", "Rechnungen 2024"})
        QDir(home.path()).mkpath(QString::fromLatin1(name));
    form.LastFolder = home.filePath(QStringLiteral("Exporte"));
    ok &= SaveModal(
        folder, QStringLiteral("folder-chooser"), [&] { form.Button4Click(); }, 700);

    // A split that fails: the input went missing after it was chosen.
    const QString input = WriteCustomers(home.filePath(QStringLiteral("kunden.csv")), 10);
    form.DosyaSec(input);
    form.Edit2->setText(home.filePath(QStringLiteral("Exporte")));
    form.DegisimKontrol();
    QFile::remove(input);
    ok &= SaveModal(folder, QStringLiteral("error-box"), [&] {
        form.Button5->click();
        WaitForSplit(form);
    });
    // And one that completes.
    WriteCustomers(input, 10);
    ok &= SaveModal(folder, QStringLiteral("completion-box"), [&] {
        form.Button5->click();
        WaitForSplit(form);
    });
    ok &= SaveByColumnMode(form, folder, WriteOrders(home.filePath(QStringLiteral("bestellungen.csv"))));
    platform::FakeDialogs fake;  // nothing is sent or opened from the secondary windows
    ok &= SaveFeedbackWindow(fake, form, folder);
    ok &= SaveAboutWindow(fake, shell, form, folder);
    return ok;
}

}  // namespace

int SaveScreenshots(const QString& target) {
    const QDir folder(target);
    const QDir german(folder.filePath(QStringLiteral("de")));
    if (!folder.mkpath(QStringLiteral(".")) || !german.mkpath(QStringLiteral("."))) return 1;
    bool ok = SaveEnglish(folder);
    ok &= SaveRunAndCancel(folder);
    ok &= SaveReadingWorkbook(folder);
    ok &= SaveGerman(german);
    return ok ? 0 : 1;
}

}  // namespace pw::app::testing
