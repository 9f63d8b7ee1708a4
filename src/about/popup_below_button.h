#pragma once
// Opens a menu under the button that asks for it, except right after that same menu closed: the
// click on the button that closed the open menu must not open it again at once.

#include <cstdint>
#include <functional>

class QMenu;
class QPushButton;

namespace pw::about {

// The last opening: its button and menu (none after a refused opening) and when the menu closed.
struct LastPopup {
    const void* button = nullptr;
    const void* menu = nullptr;
    std::uint32_t closedAt = 0;
};

// Milliseconds within which a press on the same button does not reopen its menu.
constexpr std::uint32_t kReopenDelayMs = 100;

// True when the menu may open now; false for the same button and menu within the delay
// (tick counts compared unsigned, so the 32-bit wrap does no harm).
bool MayOpenPopup(const LastPopup& last, const void* button, const void* menu, std::uint32_t now);

class PopupMenuOpener {
public:
    // Milliseconds, wrapping at 32 bits; the system tick count unless a test sets another.
    std::function<std::uint32_t()> tickCount;

    PopupMenuOpener();

    // Opens the menu with its top-left corner at the button's bottom-left corner and returns when
    // it closes; does nothing when MayOpenPopup says no, and then forgets the last opening.
    void PopupBelowButton(QPushButton* button, QMenu* menu);

    const LastPopup& last() const { return last_; }

private:
    LastPopup last_;
};

// The one opener of the program: the state outlives the windows that use it.
PopupMenuOpener& InfoMenuOpener();

}  // namespace pw::about
