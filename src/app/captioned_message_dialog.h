#pragma once
// A message box whose window caption and button captions are given, so that they can be shown
// in the interface language.

#include <QString>
#include <QStringList>

#include "platform/dialogs.h"

namespace pw::app {

// Shows text with the icon and buttons under the caption; the n-th entry of buttonCaptions
// labels the n-th button shown (in the order Yes, No, OK, Cancel, Abort, Retry, Ignore), further
// buttons keep their own captions. The default button is OK when present, else Yes, else Retry.
// Returns the button pressed.
platform::MessageButton CaptionedMessageDialog(platform::Dialogs& dialogs, QWidget* parent,
                                               const QString& text, platform::MessageIcon icon,
                                               platform::MessageButtons buttons,
                                               const QString& caption,
                                               const QStringList& buttonCaptions);

}  // namespace pw::app
