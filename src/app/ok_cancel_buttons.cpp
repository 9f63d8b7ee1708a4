/*
 * Builds a dialog's button box, translates its two captions and ties its outcomes to the dialog's
 * own slots.
 */
#include "app/ok_cancel_buttons.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QIcon>
#include <QPushButton>

#include "i18n/translate.h"

namespace pw::app {

QDialogButtonBox* OkCancelButtons(QDialog* dialog) {
    using pw::i18n::Translate;
    // The dialog becomes the box's parent and deletes it, so the caller must not.
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(Translate(QStringLiteral("OK")));
    buttons->button(QDialogButtonBox::Cancel)->setText(Translate(QStringLiteral("Cancel")));
    // An empty icon replaces whatever the style gave the button.
    for (QAbstractButton* button : buttons->buttons()) button->setIcon(QIcon());
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

}  // namespace pw::app
