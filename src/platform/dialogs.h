#pragma once
// Message boxes, the file and folder choosers, the one-line input box and the beep. The windows
// reach them only through this interface, so that tests can answer in the user's place.

#include <QLocale>
#include <QString>
#include <QStringList>
#include <QTranslator>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QWidget;

namespace pw::platform {

enum class MessageIcon { None, Information, Warning, Error, Confirmation };

// The buttons of a message box; several are combined into a MessageButtons set.
enum class MessageButton : unsigned {
    None = 0,
    Yes = 1u << 0,
    No = 1u << 1,
    Ok = 1u << 2,
    Cancel = 1u << 3,
    Abort = 1u << 4,
    Retry = 1u << 5,
    Ignore = 1u << 6,
};
using MessageButtons = unsigned;

constexpr MessageButtons operator|(MessageButton a, MessageButton b) {
    return static_cast<unsigned>(a) | static_cast<unsigned>(b);
}

// Lets the one who asked take an open question back once it no longer applies (what it asks
// about has ended meanwhile): the box closes at once and answers MessageButton::None. Withdrawn
// before the box opens, the box never shows. Used on the interface thread; outlives the box.
class MessageWithdrawal {
public:
    void Withdraw() {
        withdrawn_ = true;
        if (close_) close_();
    }
    bool withdrawn() const { return withdrawn_; }
    // The open box's side: how to close it; empty once it has closed.
    void SetCloser(std::function<void()> close) { close_ = std::move(close); }

private:
    std::function<void()> close_;
    bool withdrawn_ = false;
};

struct MessageRequest {
    QString caption;
    QString text;  // always shown as plain text; each CR (as in "a\r\rb") starts a new line
    MessageIcon icon = MessageIcon::None;
    MessageButtons buttons = static_cast<unsigned>(MessageButton::Ok);
    MessageButton defaultButton = MessageButton::Ok;
    // Replaces the captions of the buttons present, in the order Yes, No, OK, Cancel, Abort,
    // Retry, Ignore; buttons beyond the list keep their own captions.
    QStringList buttonCaptions;
    MessageWithdrawal* withdrawal = nullptr;  // none: only the user closes the box
};

struct OpenFileRequest {
    QString title;          // empty: the chooser's own title
    QStringList filters;    // e.g. "CSV File (*.csv)"; the first one is selected
    QString defaultSuffix;  // added to a typed name without one, e.g. "csv"
    // Empty: the home folder; one that is gone: the nearest folder above it still there.
    QString startFolder;
};

struct FolderRequest {
    QString title;
    QString acceptLabel;   // caption of the confirming button
    QString startFolder;   // as for OpenFileRequest
    QString proposedName;  // preselected folder when it exists, may be empty
};

struct InputRequest {
    QString caption;
    QString prompt;  // plain text; each CR starts a new line, as in message boxes
    QString text;    // initial content of the entry field
};

class Dialogs {
public:
    virtual ~Dialogs() = default;

    // Shows a modal message box and returns the button pressed (the default button when the
    // box is closed some other way and has a single button).
    virtual MessageButton ShowMessage(QWidget* parent, const MessageRequest& request) = 0;

    // The chosen path, or nothing when the user cancels.
    virtual std::optional<QString> ChooseOpenFile(QWidget* parent,
                                                  const OpenFileRequest& request) = 0;
    virtual std::optional<QString> ChooseFolder(QWidget* parent, const FolderRequest& request) = 0;

    // The entered text exactly as typed (possibly empty), or nothing when cancelled.
    virtual std::optional<QString> InputText(QWidget* parent, const InputRequest& request) = 0;

    // The desktop's default alert sound.
    virtual void Beep() = 0;
};

// The real dialogs, built on Qt Widgets.
std::unique_ptr<Dialogs> CreateQtDialogs();

// Loads Qt's own translations (the standard buttons, the file and folder choosers) for the
// given display language and installs them for as long as the returned translator lives, so
// that the system dialogs speak the desktop's language. Nothing when Qt has none for it.
std::unique_ptr<QTranslator> InstallSystemDialogTranslations(
    const QLocale& language = QLocale::system());

// The text as a Qt label shows it: CR LF and lone CR become line feeds.
QString WithLineFeeds(const QString& text);

}  // namespace pw::platform
