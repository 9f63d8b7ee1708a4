#include "platform/dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include <array>
#include <utility>

namespace pw::platform {

namespace {

// Our buttons in the order their captions are replaced, with Qt's counterparts.
constexpr std::array<std::pair<MessageButton, QMessageBox::StandardButton>, 7> kButtons{{
    {MessageButton::Yes, QMessageBox::Yes},
    {MessageButton::No, QMessageBox::No},
    {MessageButton::Ok, QMessageBox::Ok},
    {MessageButton::Cancel, QMessageBox::Cancel},
    {MessageButton::Abort, QMessageBox::Abort},
    {MessageButton::Retry, QMessageBox::Retry},
    {MessageButton::Ignore, QMessageBox::Ignore},
}};

QMessageBox::Icon QtIcon(MessageIcon icon) {
    switch (icon) {
    case MessageIcon::Information: return QMessageBox::Information;
    case MessageIcon::Warning: return QMessageBox::Warning;
    case MessageIcon::Error: return QMessageBox::Critical;
    case MessageIcon::Confirmation: return QMessageBox::Question;
    case MessageIcon::None: break;
    }
    return QMessageBox::NoIcon;
}

class QtDialogs final : public Dialogs {
public:
    MessageButton ShowMessage(QWidget* parent, const MessageRequest& request) override {
        QMessageBox box(parent);
        box.setWindowTitle(request.caption);
        box.setIcon(QtIcon(request.icon));
        // Paths and system messages must show as typed, never as markup.
        box.setTextFormat(Qt::PlainText);
        box.setText(WithLineFeeds(request.text));

        qsizetype captionIndex = 0;
        for (const auto& [ours, qt] : kButtons) {
            if ((request.buttons & static_cast<unsigned>(ours)) == 0) continue;
            QAbstractButton* button = box.addButton(qt);
            if (captionIndex < request.buttonCaptions.size())
                button->setText(request.buttonCaptions[captionIndex++]);
            if (ours == request.defaultButton) box.setDefaultButton(qt);
        }
        if (box.buttons().isEmpty()) box.addButton(QMessageBox::Ok);

        box.exec();
        const QMessageBox::StandardButton pressed = box.standardButton(box.clickedButton());
        for (const auto& [ours, qt] : kButtons)
            if (qt == pressed) return ours;
        return box.buttons().size() == 1 ? request.defaultButton : MessageButton::None;
    }

    std::optional<QString> ChooseOpenFile(QWidget* parent,
                                          const OpenFileRequest& request) override {
        QFileDialog dialog(parent, request.title, request.startFolder);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        if (!request.filters.isEmpty()) {
            dialog.setNameFilters(request.filters);
            dialog.selectNameFilter(request.filters.first());
        }
        dialog.setDefaultSuffix(request.defaultSuffix);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().first();
    }

    std::optional<QString> ChooseFolder(QWidget* parent, const FolderRequest& request) override {
        QFileDialog dialog(parent, request.title, request.startFolder);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
        if (!request.acceptLabel.isEmpty())
            dialog.setLabelText(QFileDialog::Accept, request.acceptLabel);
        if (!request.proposedName.isEmpty()) dialog.selectFile(request.proposedName);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().first();
    }

    std::optional<QString> InputText(QWidget* parent, const InputRequest& request) override {
        QInputDialog dialog(parent);
        dialog.setInputMode(QInputDialog::TextInput);
        dialog.setWindowTitle(request.caption);
        dialog.setLabelText(WithLineFeeds(request.prompt));
        for (QLabel* label : dialog.findChildren<QLabel*>()) label->setTextFormat(Qt::PlainText);
        dialog.setTextValue(request.text);
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        return dialog.textValue();
    }

    void Beep() override { QApplication::beep(); }
};

}  // namespace

std::unique_ptr<Dialogs> CreateQtDialogs() { return std::make_unique<QtDialogs>(); }

QString WithLineFeeds(const QString& text) {
    QString result = text;
    result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    result.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return result;
}

}  // namespace pw::platform
