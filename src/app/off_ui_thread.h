#pragma once
// Long work that the window must not wait on frozen: it runs on a thread of its own while the
// window keeps painting, with a busy cursor and its controls and menus blocked until it ends.

#include <functional>

class QMainWindow;
class QWidget;

namespace pw::app {

// Runs work on another thread and returns when it has ended; what it throws is thrown here. work
// must not touch widgets (post to the window's thread for that). stillEnabled, a control of the
// window (its Cancel), keeps taking clicks meanwhile; the window's actions (shortcuts) stay on.
void RunOffUiThread(QMainWindow* window, const std::function<void()>& work,
                    QWidget* stillEnabled = nullptr);

}  // namespace pw::app
