#include "app/split_controller.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QKeySequence>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <string>

#include "app/app_form.h"
#include "app/app_form_layout.h"
#include "app/background_split.h"
#include "app/error_box.h"
#include "app/run_warning_text.h"
#include "app/spin_edit.h"
#include "engine/job/size_format.h"
#include "i18n/translate.h"
#include "identity/pictures.h"
#include "platform/dialogs.h"

namespace pw::app {

namespace {

using pw::i18n::Translate;

// The status of a failed run: its error's first sentence.
QString FailedStatusText(const QString& error) {
    return Translate(QStringLiteral("Split failed: %1")).arg(FirstSentence(error));
}

// The status of a cancelled run: what it left, and where.
QString CancelledStatusText(std::int64_t packages, const QString& folder) {
    const QString text = packages == 1
                             ? Translate(QStringLiteral("Cancelled: %1 package written to %2"))
                             : Translate(QStringLiteral("Cancelled: %1 packages written to %2"));
    const std::string count =
        pw::engine::FormatRowCount(packages, QLocale::system().groupSeparator().toStdString());
    return text.arg(QString::fromStdString(count), folder);
}

}  // namespace

SplitController::SplitController(TAppForm& window, pw::platform::Dialogs& dialogs)
    : QObject(&window), window_(window), dialogs_(dialogs) {
    // About 30 status updates a second while a split runs, whatever the run's pace.
    timer_ = new QTimer(this);
    timer_->setObjectName(QStringLiteral("SplitStatusTimer"));
    timer_->setInterval(33);
    connect(timer_, &QTimer::timeout, this, &SplitController::Tick);
    cancelShortcut_ = new QAction(&window);
    cancelShortcut_->setObjectName(QStringLiteral("CancelSplitShortcut"));
    cancelShortcut_->setShortcut(QKeySequence(Qt::Key_Escape));
    cancelShortcut_->setEnabled(false);
    window.addAction(cancelShortcut_);
    connect(cancelShortcut_, &QAction::triggered, this, &SplitController::RequestStop);
}

SplitController::~SplitController() { split_.reset(); }

void SplitController::Start(pw::engine::SplitJob job, const QString& outputFolder) {
    if (split_) return;  // one run at a time

    outputFolder_ = outputFolder;
    closeAfterSplit_ = false;
    // The finish is handed to the window's thread; should the controller go first, the posted
    // call goes with it (and the run is stopped and waited for by then).
    split_ = std::make_unique<BackgroundSplit>(std::move(job), [this] {
        QMetaObject::invokeMethod(this, &SplitController::Finish, Qt::QueuedConnection);
    });
    EnterRunState();
    window_.ShowProgress(0);
    timer_->start();
}

void SplitController::RequestStop() {
    if (split_) split_->RequestStop();
}

void SplitController::StopToClose() {
    if (!split_) return;
    // The run stops first (its open package closed whole); the window closes when it has.
    closeAfterSplit_ = true;
    split_->RequestStop();
}

void SplitController::Tick() {
    if (!split_) return;
    // Only the latest text: the others are already out of date.
    for (const QString& text : split_->observer().TakeStatuses(false)) window_.SetStatusText(text);
    const int percent = split_->observer().Percent();
    if (percent >= 0)
        window_.ShowProgress(percent);
    else
        window_.ShowBusyProgress();
}

void SplitController::ShowEndBox(pw::platform::MessageIcon icon, const QString& caption,
                                 const QString& text) {
    pw::platform::MessageRequest box;
    box.caption = Translate(caption);
    box.text = text;
    box.icon = icon;
    dialogs_.ShowMessage(&window_, box);
}

void SplitController::Finish() {
    if (!split_) return;
    timer_->stop();
    // Joins the run's thread, which has nothing left to do.
    const std::unique_ptr<BackgroundSplit> run = std::move(split_);
    emit Ended();
    for (const QString& text : run->observer().TakeStatuses(true)) window_.SetStatusText(text);
    const bool completed = !run->error() && !run->summary().cancelled;
    if (completed) window_.ShowProgress(100);
    window_.HideProgress();
    LeaveRunState();

    using pw::platform::MessageIcon;
    if (run->error()) {
        try {
            std::rethrow_exception(run->error());
        } catch (const pw::engine::FolderError& error) {
            window_.SetStatusText(FailedStatusText(QString::fromUtf8(error.what())));
            ShowEndBox(MessageIcon::Error, QStringLiteral("ERROR"), QString::fromUtf8(error.what()));
        } catch (const std::exception& error) {
            // The status bar must not go on showing an earlier run's "Completed".
            window_.SetStatusText(FailedStatusText(QString::fromUtf8(error.what())));
            ShowGeneralError(dialogs_, &window_, QString::fromUtf8(error.what()));
        }
    } else if (completed) {
        const QString folderLine = QStringLiteral("\r\rOutput Folder: ") + outputFolder_;
        // What the user should know of the packages (an input that ended inside quotes), in the
        // same box.
        const std::vector<pw::engine::RunWarning>& warnings = run->summary().warnings;
        if (warnings.empty()) {
            ShowEndBox(MessageIcon::Information, QStringLiteral("COMPLETE"),
                       QStringLiteral("Completed!") + folderLine);
        } else {
            QString text = Translate(QStringLiteral("Completed with a warning!"));
            for (const pw::engine::RunWarning& warning : warnings)
                text += QStringLiteral("\r\r") + RunWarningText(warning) + u'.';
            ShowEndBox(MessageIcon::Warning, QStringLiteral("COMPLETE"), text + folderLine);
        }
    } else {
        // A cancelled run says what it left, in the status bar only: nothing claims completion.
        window_.SetStatusText(CancelledStatusText(run->summary().packagesWritten, outputFolder_));
    }

    emit Finished();
}

void SplitController::EnterRunState() {
    // The job is fixed now: nothing that would change it, or start another, takes input.
    enabledBefore_.clear();
    const auto disable = [this](auto* object) {
        enabledBefore_.emplace_back(object, object->isEnabled());
        object->setEnabled(false);
    };
    TAppForm& w = window_;
    for (QWidget* control : std::initializer_list<QWidget*>{w.Button3, w.Button4, w.Label2,
                                                            w.SpinEdit1, w.CheckBox1, w.CheckBox2})
        disable(control);
    for (QAction* item : {w.SelectCSVFile1, w.SelectOutputFolder1, w.Settings1->menuAction()})
        disable(item);
    w.Button5->setText(QStringLiteral("Cancel"));
    w.SplitCSVIntoMultipleFiles1->setText(kCancelSplitItemText);
    // Cancel stops: its picture says so, not the arrow that starts a split.
    w.Button5->setIcon(identity::Picture(QStringLiteral("stop")));
    w.SplitCSVIntoMultipleFiles1->setIcon(identity::Picture(QStringLiteral("stop")));
    cancelShortcut_->setEnabled(true);
}

void SplitController::LeaveRunState() {
    cancelShortcut_->setEnabled(false);
    TAppForm& w = window_;
    w.Button5->setText(QStringLiteral("Split CSV Into Multiple Files"));
    w.SplitCSVIntoMultipleFiles1->setText(kSplitItemText);
    w.Button5->setIcon(identity::Picture(QStringLiteral("arrow")));
    w.SplitCSVIntoMultipleFiles1->setIcon(identity::Picture(QStringLiteral("arrow")));
    for (const auto& [object, enabled] : enabledBefore_) {
        if (auto* widget = qobject_cast<QWidget*>(object))
            widget->setEnabled(enabled);
        else if (auto* action = qobject_cast<QAction*>(object))
            action->setEnabled(enabled);
    }
    enabledBefore_.clear();
}

}  // namespace pw::app
