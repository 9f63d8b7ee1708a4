#pragma once
// The update check's notice shown in a box on the interface thread.

#include <memory>

#include "online/check.h"

class QWidget;

namespace pw::platform {
class Dialogs;
}

namespace pw::online {

// The warning box "IMPORTANT" with the notice as plain text, shown by `dialogs` on the thread
// of `parent` (the interface thread) while the check thread waits.
std::unique_ptr<NoticePresenter> NoticeBoxOnInterfaceThread(QWidget* parent,
                                                            pw::platform::Dialogs& dialogs);

}  // namespace pw::online
