// Times a split started from the main window, without the window's start-up: from the press of
// the Split button to the end of the run (the status "Completed" and the completion box). The
// window runs offscreen with recording dialogs and its settings in a temporary folder; the job
// is the window's defaults (automatic input encoding, UTF-8 with BOM, packages named after the
// input) with the given rows per package, as `parcelwright-split -n ROWS INPUT OUTPUT` runs it;
// with FORMAT xlsx, Settings > Output Format > Excel Workbooks (.xlsx) is chosen first, as
// `--format xlsx`; with FORMAT byN, Settings > Split by Column... has chosen column N with the
// rows box unticked (one package per value), as `--by N` without -n.
//
// Usage: window_split_bench INPUT OUTPUT_FOLDER [ROWS [FORMAT]]
// Prints the microseconds from the press to the end on standard output; exit status 1 when the
// run did not complete.

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

#include "app/app_environment.h"
#include "app/app_form.h"
#include "app/spin_edit.h"
#include "platform/fakes/fake_dialogs.h"
#include "platform/fakes/fake_shell.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 3) {
        std::fprintf(stderr, "Usage: window_split_bench INPUT OUTPUT_FOLDER [ROWS [FORMAT]]\n");
        return 2;
    }

    QTemporaryDir home;
    pw::app::AppEnvironment environment;
    environment.executablePath = QCoreApplication::applicationFilePath();
    environment.programFolder = home.filePath(QStringLiteral("program"));
    environment.configFolder = home.filePath(QStringLiteral("config"));
    environment.userLanguageId = 1033;

    pw::platform::FakeDialogs dialogs;
    pw::platform::FakeShell shell;
    pw::app::TAppForm form(dialogs, shell, environment);
    // Counting the rows when the file is taken is not part of the split.
    if (form.CountInputLines1->isChecked()) form.CountInputLines1Click();
    if (arguments.size() > 4 && arguments[4] == QStringLiteral("xlsx")) {
        form.OutputFormat1->actions().value(1)->trigger();
    }
    form.DosyaSec(arguments[1]);
    if (arguments.size() > 4 && arguments[4].startsWith(QStringLiteral("by"))) {
        form.ByColumns = {arguments[4].mid(2).toLongLong()};
        form.ByColumnInput = form.Edit1->text();
        form.ByColumnLimitRows = false;
    }
    form.Edit2->setText(arguments[2]);
    if (arguments.size() > 3) form.SpinEdit1->SetValue(arguments[3].toInt());
    form.DegisimKontrol();
    dialogs.messages.clear();  // the start-up's own notes (this program has no version block)

    QElapsedTimer clock;
    qint64 elapsedUs = -1;
    QObject::connect(&form, &pw::app::TAppForm::SplitFinished, &app, [&] {
        elapsedUs = clock.nsecsElapsed() / 1000;
        QCoreApplication::quit();
    });
    QTimer::singleShot(0, &form, [&] {
        clock.start();
        form.Button5->click();
    });
    QApplication::exec();

    const bool completed = form.StatusText() == QStringLiteral("Completed") &&
                           dialogs.messages.size() == 1 &&
                           dialogs.messages.front().caption == QStringLiteral("COMPLETE");
    if (!completed) {
        std::fprintf(stderr, "The split did not complete: %s\n",
                     qPrintable(dialogs.messages.empty() ? form.StatusText()
                                                         : dialogs.messages.back().text));
        return 1;
    }
    std::printf("%lld\n", static_cast<long long>(elapsedUs));
    return 0;
}
