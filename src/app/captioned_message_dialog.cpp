/*
 * Packs the caller's texts, icon and buttons into one request, works out the default button and
 * returns what Dialogs::ShowMessage answers, unchanged.
 */
#include "app/captioned_message_dialog.h"

namespace pw::app {

namespace {

// Each button is a bit in the set, so a nonzero mask means it is present.
bool Has(platform::MessageButtons buttons, platform::MessageButton button) {
    return (buttons & static_cast<unsigned>(button)) != 0;
}

}  // namespace

platform::MessageButton CaptionedMessageDialog(platform::Dialogs& dialogs, QWidget* parent,
                                               const QString& text, platform::MessageIcon icon,
                                               platform::MessageButtons buttons,
                                               const QString& caption,
                                               const QStringList& buttonCaptions) {
    using platform::MessageButton;
    platform::MessageRequest request;
    request.caption = caption;
    request.text = text;
    request.icon = icon;
    request.buttons = buttons;
    // The first match counts: Yes with No gives Yes, Abort with Retry and Ignore gives Retry, and
    // Cancel alone gives None.
    request.defaultButton = Has(buttons, MessageButton::Ok)      ? MessageButton::Ok
                            : Has(buttons, MessageButton::Yes)   ? MessageButton::Yes
                            : Has(buttons, MessageButton::Retry) ? MessageButton::Retry
                                                                 : MessageButton::None;
    request.buttonCaptions = buttonCaptions;
    return dialogs.ShowMessage(parent, request);
}

}  // namespace pw::app
