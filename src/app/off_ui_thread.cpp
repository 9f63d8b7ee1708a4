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

namespace pw::app {

void RunOffUiThread(QMainWindow* window, const std::function<void()>& work) {
    std::exception_ptr failure;
    std::unique_ptr<QThread> thread(QThread::create([&work, &failure] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
    }));

    // Nothing the user does may start another action meanwhile; the window still repaints.
    const QPointer<QWidget> controls = window->centralWidget();
    const QPointer<QMenuBar> menus = window->menuBar();
    const bool acceptedDrops = window->acceptDrops();
    if (controls) controls->setEnabled(false);
    if (menus) menus->setEnabled(false);
    window->setAcceptDrops(false);
    QApplication::setOverrideCursor(Qt::BusyCursor);
    const auto restore = qScopeGuard([&] {
        QApplication::restoreOverrideCursor();
        if (controls) controls->setEnabled(true);
        if (menus) menus->setEnabled(true);
        window->setAcceptDrops(acceptedDrops);
    });

    QEventLoop loop;
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit);
    thread->start();
    loop.exec();
    thread->wait();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace pw::app
