#include "platform/dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QIcon>
#include <QInputDialog>
#include <QLabel>
#include <QLayout>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QProxyStyle>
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

// Message box pictures from the desktop's icon theme, or the program's own drawings where the
// theme has none: Qt's built-in ones are small bitmaps, blurred on a high-density screen.
class MessageIconStyle final : public QProxyStyle {
public:
    QIcon standardIcon(StandardPixmap which, const QStyleOption* option,
                       const QWidget* widget) const override {
        const char* name = nullptr;
        switch (which) {
        case SP_MessageBoxInformation: name = "dialog-information"; break;
        case SP_MessageBoxWarning: name = "dialog-warning"; break;
        case SP_MessageBoxCritical: name = "dialog-error"; break;
        case SP_MessageBoxQuestion: name = "dialog-question"; break;
        default: return QProxyStyle::standardIcon(which, option, widget);
        }
        const QString themeName = QString::fromLatin1(name);
        return QIcon::fromTheme(themeName, QIcon(QStringLiteral(":/message-icons/") + themeName +
                                                 QStringLiteral(".svg")));
    }
};

// Some desktop styles put Qt's green tick and red cross on OK and Cancel; the buttons' words
// say enough.
void DropButtonPictures(QWidget* dialog) {
    for (QDialogButtonBox* buttonBox : dialog->findChildren<QDialogButtonBox*>())
        for (QAbstractButton* button : buttonBox->buttons()) button->setIcon(QIcon());
}

// The window manager draws the caption in the title bar beside its own buttons; an input box
// sized for its short prompt alone cuts the caption. Its entry field takes the extra width.
void FitCaption(QWidget* dialog) {
    QLayout* layout = dialog->layout();
    auto* field = dialog->findChild<QLineEdit*>();
    if (!layout || !field) return;
    QFont titleFont = dialog->font();
    titleFont.setBold(true);
    constexpr int kTitleBarButtons = 120;
    const QMargins margins = layout->contentsMargins();
    field->setMinimumWidth(QFontMetrics(titleFont).horizontalAdvance(dialog->windowTitle()) +
                           kTitleBarButtons - margins.left() - margins.right());
    layout->activate();
}

// Finishes a dialog's look when it is about to show: only then has an input box built its
// buttons and layout.
class FinishLookOnShow final : public QObject {
public:
    explicit FinishLookOnShow(bool fitCaption) : fitCaption_(fitCaption) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto* dialog = static_cast<QWidget*>(watched);
            DropButtonPictures(dialog);
            if (fitCaption_) FitCaption(dialog);
        }
        return false;
    }

private:
    bool fitCaption_;
};

// Where a chooser opens: the folder asked for, or when it is gone (a removed stick, a deleted
// output folder) the nearest folder above it that is still there; else the home folder. Qt's own
// choice would be the folder the program was started from, which means nothing to the user.
QString StartFolder(const QString& wanted) {
    if (!QFileInfo(wanted).isAbsolute()) return QDir::homePath();
    if (QFileInfo(wanted).isDir()) return wanted;
    for (QString folder = QFileInfo(QDir::cleanPath(wanted)).path(); folder != QStringLiteral("/");
         folder = QFileInfo(folder).path()) {
        if (QFileInfo(folder).isDir()) return folder;
    }
    return QDir::homePath();
}

class QtDialogs final : public Dialogs {
public:
    MessageButton ShowMessage(QWidget* parent, const MessageRequest& request) override {
        MessageIconStyle iconStyle;  // outlive the box
        FinishLookOnShow finish(false);
        QMessageBox box(parent);
        box.installEventFilter(&finish);
        box.setStyle(&iconStyle);
        box.setWindowTitle(request.caption);
        box.setIcon(QtIcon(request.icon));
        // Paths and system messages must show as typed, never as markup.
        box.setTextFormat(Qt::PlainText);
        box.setText(WithLineFeeds(request.text));
        // A path or an address in a box can be copied.
        box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);

        qsizetype captionIndex = 0;
        for (const auto& [ours, qt] : kButtons) {
            if ((request.buttons & static_cast<unsigned>(ours)) == 0) continue;
            QAbstractButton* button = box.addButton(qt);
            if (captionIndex < request.buttonCaptions.size())
                button->setText(request.buttonCaptions[captionIndex++]);
            if (ours == request.defaultButton) box.setDefaultButton(qt);
        }
        if (box.buttons().isEmpty()) box.addButton(QMessageBox::Ok);

        MessageWithdrawal* const withdrawal = request.withdrawal;
        if (withdrawal) {
            if (withdrawal->withdrawn()) return MessageButton::None;
            withdrawal->SetCloser([&box] { box.reject(); });
        }
        box.exec();
        if (withdrawal) {
            withdrawal->SetCloser({});
            if (withdrawal->withdrawn()) return MessageButton::None;
        }
        const QMessageBox::StandardButton pressed = box.standardButton(box.clickedButton());
        for (const auto& [ours, qt] : kButtons)
            if (qt == pressed) return ours;
        return box.buttons().size() == 1 ? request.defaultButton : MessageButton::None;
    }

    std::optional<QString> ChooseOpenFile(QWidget* parent,
                                          const OpenFileRequest& request) override {
        FinishLookOnShow finish(false);
        QFileDialog dialog(parent, request.title, StartFolder(request.startFolder));
        dialog.installEventFilter(&finish);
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
        FinishLookOnShow finish(false);
        QFileDialog dialog(parent, request.title, StartFolder(request.startFolder));
        dialog.installEventFilter(&finish);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
        if (!request.acceptLabel.isEmpty())
            dialog.setLabelText(QFileDialog::Accept, request.acceptLabel);
        // A folder that is gone is not offered again.
        if (QFileInfo(request.proposedName).isDir()) dialog.selectFile(request.proposedName);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().first();
    }

    std::optional<QString> InputText(QWidget* parent, const InputRequest& request) override {
        FinishLookOnShow finish(true);
        QInputDialog dialog(parent);
        dialog.installEventFilter(&finish);
        dialog.setInputMode(QInputDialog::TextInput);
        dialog.setWindowTitle(request.caption);
        dialog.setLabelText(WithLineFeeds(request.prompt));
        for (QLabel* label : dialog.findChildren<QLabel*>()) label->setTextFormat(Qt::PlainText);
        dialog.setTextValue(request.text);
        // The text it opens with is selected: Enter keeps it, typing replaces it.
        if (auto* field = dialog.findChild<QLineEdit*>()) field->selectAll();
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        return dialog.textValue();
    }

    void Beep() override { QApplication::beep(); }
};

}  // namespace

std::unique_ptr<Dialogs> CreateQtDialogs() { return std::make_unique<QtDialogs>(); }

std::unique_ptr<QTranslator> InstallSystemDialogTranslations(const QLocale& language) {
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(language, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return nullptr;
    QCoreApplication::installTranslator(translator.get());
    return translator;
}

QString WithLineFeeds(const QString& text) {
    QString result = text;
    result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    result.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return result;
}

}  // namespace pw::platform
