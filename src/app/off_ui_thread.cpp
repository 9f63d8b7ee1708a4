/*
 * Runs a function on a worker thread while a nested event loop keeps the window painting, so to
 * its caller the call still looks synchronous. Input is blocked before the thread starts and given
 * back by a scope guard, which also runs when the worker's exception is rethrown.
 */
#include "app/off_ui_thread.h"

#include <QApplication>
#include <QEventLoop>
#include <QMainWindow>
#include <QMenuBar>
#include <QPointer>
#include <QScopeGuard>
#include <QThread>

#include <exception>
#include <memory>
#include <utility>
#include <vector>

namespace pw::app {

namespace {

// Disables every widget under parent but keep and the widgets that hold it; returns the widgets
// disabled, each with whether it had been disabled on its own before.
std::vector<std::pair<QPointer<QWidget>, bool>> DisableAllBut(QWidget* parent, QWidget* keep) {
    std::vector<std::pair<QPointer<QWidget>, bool>> disabled;
    for (QWidget* child : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child == keep) continue;
        // Disabling a widget disables its children too, so one that holds keep stays enabled and
        // only its other children are handled, one level down.
        if (child->isAncestorOf(keep)) {
            for (auto& inner : DisableAllBut(child, keep)) disabled.push_back(std::move(inner));
            continue;
        }
        // WA_ForceDisabled marks a widget disabled by its own setEnabled(false), not through its
        // parent. It must be read before the next line sets it.
        disabled.emplace_back(child, child->testAttribute(Qt::WA_ForceDisabled));
        child->setEnabled(false);
    }
    return disabled;
}

}  // namespace

void RunOffUiThread(QMainWindow* window, const std::function<void()>& work,
                    QWidget* stillEnabled) {
    std::exception_ptr failure;
    std::unique_ptr<QThread> thread(QThread::create([&work, &failure] {
        try {
            work();
        } catch (...) {
            // An exception leaving the thread function would end the program, so it is carried
            // over to the calling thread instead.
            failure = std::current_exception();
        }
    }));

    // Nothing the user does may start another action meanwhile; the window still repaints.
    const QPointer<QWidget> controls = window->centralWidget();
    const QPointer<QMenuBar> menus = window->menuBar();
    const bool acceptedDrops = window->acceptDrops();
    std::vector<std::pair<QPointer<QWidget>, bool>> disabled;
    if (controls && stillEnabled && controls->isAncestorOf(stillEnabled))
        disabled = DisableAllBut(controls, stillEnabled);
    else if (controls)
        controls->setEnabled(false);
    if (menus) menus->setEnabled(false);
    window->setAcceptDrops(false);
    QApplication::setOverrideCursor(Qt::BusyCursor);
    const auto restore = qScopeGuard([&] {
        QApplication::restoreOverrideCursor();
        if (controls) controls->setEnabled(true);
        // The nested loop may have let a widget be destroyed; its QPointer is then null.
        for (const auto& [widget, wasDisabled] : disabled)
            if (widget) widget->setEnabled(!wasDisabled);
        if (menus) menus->setEnabled(true);
        window->setAcceptDrops(acceptedDrops);
    });

    QEventLoop loop;
    // Connected before start(), so even work that ends at once is noticed: the signal comes from
    // another thread, and the queued quit waits for exec().
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit);
    thread->start();
    loop.exec();
    // finished is emitted slightly before the thread is over; wait() closes that gap before
    // failure is read and the QThread destroyed.
    thread->wait();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace pw::app
