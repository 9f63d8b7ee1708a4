#include "platform/window_placement.h"

#include <QEvent>
#include <QObject>
#include <QScreen>
#include <QWidget>

namespace pw::platform {

namespace {

// Watches its window for the first show, centres it then and goes.
class FirstShowCentring final : public QObject {
public:
    explicit FirstShowCentring(QWidget& window) : QObject(&window), window_(window) {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &window_ && event->type() == QEvent::Show) {
            // The layout has given the window its size by now.
            if (const QScreen* screen = window_.screen())
                window_.move(screen->availableGeometry().center() - window_.rect().center());
            window_.removeEventFilter(this);
            deleteLater();
        }
        return false;
    }

private:
    QWidget& window_;
};

}  // namespace

void CentreOnFirstShow(QWidget& window) { new FirstShowCentring(window); }

}  // namespace pw::platform
