#pragma once
// The general error box that ends every user action that fails.

#include <QString>

class QWidget;

namespace pw::platform {
class Dialogs;
}

namespace pw::app {

// The text with a full stop appended when its last character comes after "." in Unicode order;
// an empty text stays empty.
QString WithFullStop(const QString& text);

// The first sentence of an error's text (up to ". " or a line break), without its full stop: what
// a status bar shows of it.
QString FirstSentence(const QString& text);

// Caption = the application title, error icon, OK, the text through WithFullStop.
void ShowGeneralError(pw::platform::Dialogs& dialogs, QWidget* parent, const QString& text);

}  // namespace pw::app
