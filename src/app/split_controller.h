#pragma once
// The main window's split run: it starts one run at a time on a worker thread, shows its status
// and progress, holds still every control that would change the job while it runs (Cancel and
// Escape stop it), and tells how it ended: in the status bar and, unless it was cancelled, in a
// box.

#include <QObject>
#include <QString>

#include <memory>
#include <utility>
#include <vector>

#include "engine/run/split_run.h"

class QAction;
class QTimer;

namespace pw::platform {
class Dialogs;
enum class MessageIcon;
}

namespace pw::app {

class BackgroundSplit;
class TAppForm;

class SplitController final : public QObject {
    Q_OBJECT

public:
    // A child of the window, whose controls and status bar it uses; the dialogs show its boxes.
    SplitController(TAppForm& window, pw::platform::Dialogs& dialogs);
    // A run still going is stopped and waited for.
    ~SplitController() override;

    // Starts a run of the job, whose packages go to outputFolder (the field's text); nothing
    // happens while a run is going on.
    void Start(pw::engine::SplitJob job, const QString& outputFolder);
    bool IsRunning() const { return split_ != nullptr; }
    // The run ends after the line being written; nothing without a run.
    void RequestStop();
    // Stops the run so that the window closes once it has ended.
    void StopToClose();
    // The run was stopped by StopToClose.
    bool closing() const { return closeAfterSplit_; }

signals:
    // The run has ended; what it did is told next (in the status bar and maybe a box).
    void Ended();
    // The run has ended and its box, if any, has been answered.
    void Finished();

private:
    void Tick();
    void Finish();
    void EnterRunState();
    void LeaveRunState();
    // Every box that tells how a run ended: its caption is translated.
    void ShowEndBox(pw::platform::MessageIcon icon, const QString& caption, const QString& text);

    TAppForm& window_;
    pw::platform::Dialogs& dialogs_;
    std::unique_ptr<BackgroundSplit> split_;
    QString outputFolder_;  // as the field read when the run started
    QTimer* timer_ = nullptr;
    QAction* cancelShortcut_ = nullptr;  // Escape during a run
    std::vector<std::pair<QObject*, bool>> enabledBefore_;
    bool closeAfterSplit_ = false;
};

}  // namespace pw::app
