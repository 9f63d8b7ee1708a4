#pragma once
// Where a window of the program appears.

class QWidget;

namespace pw::platform {

// Centres the window on its screen's free area the first time it is shown; later shows (after a
// hide, a minimise) leave it where the user put it. Call once, from the window's constructor.
void CentreOnFirstShow(QWidget& window);

}  // namespace pw::platform
