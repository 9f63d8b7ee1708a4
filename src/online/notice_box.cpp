/*
 * Lets a worker thread show a message box that has to run on the interface thread. ShowNotice
 * posts a queued call to the parent's thread and sleeps on a condition variable; the posted call
 * opens the box and then wakes it, and Abandon wakes it early. Both sides hold the mutex,
 * condition and abandoned flag through a shared pointer, so a late call still finds them. Once
 * abandoned, a presenter shows no further notice.
 */
#include "online/notice_box.h"

#include <QMetaObject>
#include <QWidget>

#include <condition_variable>
#include <mutex>

#include "i18n/translate.h"
#include "platform/dialogs.h"

namespace pw::online {

namespace {

// Hands the notice to the interface thread and waits there until the box is closed, or until
// the check is abandoned because the program ends.
class InterfaceThreadNotice final : public NoticePresenter {
public:
    InterfaceThreadNotice(QWidget* parent, pw::platform::Dialogs& dialogs)
        : parent_(parent), dialogs_(dialogs) {}

    void ShowNotice(const QString& notice) override {
        auto shared = shared_;
        // A fresh flag for this call, owned jointly with the posted call, which may set it after
        // an abandoned ShowNotice has returned.
        auto closed = std::make_shared<bool>(false);
        {
            std::lock_guard lock(shared->mutex);
            if (shared->abandoned) return;
        }
        pw::platform::Dialogs* dialogs = &dialogs_;
        QWidget* parent = parent_;
        const bool posted = QMetaObject::invokeMethod(
            parent_,
            [shared, closed, dialogs, parent, notice] {
                // Abandon may come between posting and running, so the flag is read again. The
                // lock ends before the box opens, because Abandon needs the same mutex while the
                // box is up.
                bool abandoned;
                {
                    std::lock_guard lock(shared->mutex);
                    abandoned = shared->abandoned;
                }
                if (!abandoned) {
                    pw::platform::MessageRequest box;
                    box.caption = pw::i18n::Translate(QStringLiteral("IMPORTANT"));
                    box.text = notice;
                    box.icon = pw::platform::MessageIcon::Warning;
                    box.buttons = static_cast<unsigned>(pw::platform::MessageButton::Ok);
                    dialogs->ShowMessage(parent, box);
                }
                std::lock_guard lock(shared->mutex);
                *closed = true;
                shared->changed.notify_all();
            },
            Qt::QueuedConnection);
        if (!posted) return;
        std::unique_lock lock(shared->mutex);
        // Must not be reached on the parent's own thread, which would sleep here and never run the
        // queued call.
        shared->changed.wait(lock, [&] { return *closed || shared->abandoned; });
    }

    void Abandon() override {
        std::lock_guard lock(shared_->mutex);
        shared_->abandoned = true;
        shared_->changed.notify_all();
    }

private:
    struct Shared {
        std::mutex mutex;
        std::condition_variable changed;
        bool abandoned = false;
    };
    QWidget* const parent_;
    pw::platform::Dialogs& dialogs_;
    const std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

}  // namespace

std::unique_ptr<NoticePresenter> NoticeBoxOnInterfaceThread(QWidget* parent,
                                                            pw::platform::Dialogs& dialogs) {
    return std::make_unique<InterfaceThreadNotice>(parent, dialogs);
}

}  // namespace pw::online
