#include "app/split_status_observer.h"

#include <QCoreApplication>

namespace pw::app {

void SplitStatusObserver::status(const std::string& text) {
    showStatus_(QString::fromStdString(text));
}

void SplitStatusObserver::packageOpened() { QCoreApplication::processEvents(); }

}  // namespace pw::app
