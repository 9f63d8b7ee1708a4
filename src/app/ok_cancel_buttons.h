#pragma once
// OK and Cancel at the foot of the window's own dialogs.

class QDialog;
class QDialogButtonBox;

namespace pw::app {

// The buttons in the interface language, wired to accept and reject the dialog (not yet placed
// in its layout). They carry no pictures: some desktop styles add a tick and a cross, and the
// words say enough, as on the message boxes.
QDialogButtonBox* OkCancelButtons(QDialog* dialog);

}  // namespace pw::app
