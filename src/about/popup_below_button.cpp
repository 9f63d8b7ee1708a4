/*
 * Opens a button's menu and records when it closed, so that the next press can be checked against
 * that moment.
 */
#include "about/popup_below_button.h"

#include <QMenu>
#include <QPushButton>

#include "platform/tick_count.h"

namespace pw::about {

bool MayOpenPopup(const LastPopup& last, const void* button, const void* menu, std::uint32_t now) {
    if (button != last.button || menu != last.menu) return true;
    // Closed at 0xFFFFFFF0 and asked at 0x10, the difference is 32: refused.
    return static_cast<std::uint32_t>(now - last.closedAt) >= kReopenDelayMs;
}

PopupMenuOpener::PopupMenuOpener() : tickCount(&pw::platform::TickCount) {}

void PopupMenuOpener::PopupBelowButton(QPushButton* button, QMenu* menu) {
    if (!MayOpenPopup(last_, button, menu, tickCount())) {
        // Forgetting the pair lets the very next press through.
        last_.button = nullptr;
        last_.menu = nullptr;
        return;
    }
    menu->exec(button->mapToGlobal(QPoint(0, button->height())));
    // Read after exec, which blocks until the menu closes.
    last_.closedAt = tickCount();
    last_.button = button;
    last_.menu = menu;
}

PopupMenuOpener& InfoMenuOpener() {
    static PopupMenuOpener opener;
    return opener;
}

}  // namespace pw::about
