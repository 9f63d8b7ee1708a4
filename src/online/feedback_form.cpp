/*
 * Runs the feedback window: it gathers a like or dislike, a message and an optional address, sends
 * them from a worker thread and reports the outcome. The constructor places the controls at fixed
 * positions and then fills in the translated texts. Sending checks the input, gives the request a
 * number and starts the thread, whose answer returns to the interface thread as a queued call and
 * counts only while its number is current. Cancel, Escape and closing share one path that stops
 * the exchange and moves the number on. The sending state is changed on the interface thread
 * alone; the worker has its own copies.
 */
#include "online/feedback_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>

#include <algorithm>
#include <initializer_list>
#include <utility>

#include "identity/pictures.h"
#include "online/choice_tile_access.h"
#include "identity/version_info.h"
#include "i18n/blank_trim.h"
#include "i18n/translate.h"
#include "platform/dialogs.h"
#include "platform/http_client.h"
#include "platform/window_placement.h"

namespace pw::online {

namespace {

using pw::i18n::Translate;

constexpr int kClientWidth = 525;
constexpr int kClientHeight = 326;
// Every control keeps this margin from the window's edges.
constexpr int kMargin = 8;
constexpr int kChoiceStripHeight = 46;  // the tiles inside it, below the top margin
constexpr int kChoiceGap = 6;
constexpr int kAddressStripHeight = 30;
constexpr int kButtonHeight = 33;
// 3 above the buttons, 33 for them and 8 below: 44 pixels.
constexpr int kButtonStripHeight = 3 + kButtonHeight + kMargin;
constexpr int kLabel1Height = 22;
constexpr int kLabel2Height = 18;
constexpr int kLabel3Width = 120;
constexpr int kTextIndent = 6;
constexpr int kSendWidth = 172;
constexpr int kCancelWidth = 110;

// Sizes are in pixels, like the fixed geometry of the controls, so that text and boxes keep their
// proportions.
QFont FontOfHeight(int pixels, bool bold = false) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

QFrame* MakeStrip(QWidget* parent, const char* name, QRect geometry) {
    auto* strip = new QFrame(parent);
    strip->setObjectName(QLatin1String(name));
    strip->setFrameShape(QFrame::NoFrame);
    strip->setGeometry(geometry);
    return strip;
}

// A label passed in must already have its parent, as parent is then not used; this lets a caller
// supply a subclass such as ChoiceCaption.
QLabel* MakeLabel(QWidget* parent, const char* name, QRect geometry, const QFont& font,
                  QLabel* label = nullptr) {
    if (!label) label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(geometry);
    label->setFont(font);
    return label;
}

// The caption of a choice panel. It covers its panel, so it also shows the panel's keyboard
// focus: a dotted frame in the text's colour, seen on the chosen colours as on the others.
class ChoiceCaption final : public QLabel {
public:
    using QLabel::QLabel;

protected:
    // The base class paints first, so that the dotted frame lies on top. A one-pixel outline
    // reaches one pixel past the rectangle's width and height, hence -5 against 4: the frame ends
    // up 4 pixels from every edge.
    void paintEvent(QPaintEvent* event) override {
        QLabel::paintEvent(event);
        if (!parentWidget()->hasFocus()) return;
        QPainter painter(this);
        painter.setPen(QPen(palette().color(QPalette::WindowText), 1, Qt::DotLine));
        painter.drawRect(rect().adjusted(4, 4, -5, -5));
    }
};

}  // namespace

TFeedbackForm::TFeedbackForm(pw::platform::Dialogs& dialogs, FeedbackExchange exchange,
                             QWidget* parent)
    : QDialog(parent), dialogs_(dialogs), exchange_(std::move(exchange)) {
    setObjectName(QStringLiteral("FeedbackForm"));
    // A fixed frame with only the system menu and its close box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFont(FontOfHeight(11));
    setFixedSize(kClientWidth, kClientHeight);
    pw::platform::CentreOnFirstShow(*this);
    BuildControls();
    // Writes into the controls and measures one of them, so it has to follow BuildControls.
    FormCreate();
    Memo1->setFocus();
}

TFeedbackForm::~TFeedbackForm() {
    // A request still under way ends at once; its answer is dropped with the window.
    if (stop_) stop_->Stop();
    // The worker uses this window as the target of its queued call, so it must have ended before
    // the window goes. A call already queued is discarded by Qt together with its target.
    if (worker_.joinable()) worker_.join();
    // Override cursors form a stack in the application. Cancelling and delivery take off their own
    // entry and clear sending_, so one is left here just when a request was still under way.
    if (sending_) QApplication::restoreOverrideCursor();
}

void TFeedbackForm::BuildControls() {
    Panel3 = MakeStrip(this, "Panel3", QRect(0, 0, kClientWidth, kChoiceStripHeight));

    const auto makeChoice = [this](const char* panelName, const char* imageName, QRect geometry,
                                   const QString& face) {
        QFrame* panel = MakeStrip(Panel3, panelName, geometry);
        panel->setAutoFillBackground(true);
        panel->setCursor(Qt::PointingHandCursor);
        // Reached with Tab (a click chooses without taking the focus from the message).
        panel->setFocusPolicy(Qt::TabFocus);
        auto* caption = MakeLabel(panel, "Caption", QRect(QPoint(0, 0), geometry.size()),
                                  FontOfHeight(16), new ChoiceCaption(panel));
        caption->setAlignment(Qt::AlignCenter);
        MakeChoiceTileAccessible(panel, caption);
        auto* image = MakeLabel(panel, imageName, QRect(8, (geometry.height() - 32) / 2, 32, 32),
                                font());
        // Asking at the window's pixel ratio gives the 32 by 32 face its full detail on a scaled
        // screen.
        image->setPixmap(pw::identity::Picture(face).pixmap(QSize(32, 32), devicePixelRatio()));
        image->setScaledContents(true);
        // The caption covers the panel and the image lies over the caption, so the mouse meets the
        // children first; the filter has to watch them as well as the panel, which gets the keys.
        panel->installEventFilter(this);
        caption->installEventFilter(this);
        image->installEventFilter(this);
        // A new strip has a plain shadow and so counts as not chosen already: this call sets the
        // colours and the raised frame without announcing a change.
        SetChosen(panel, false);
        return std::pair{panel, image};
    };
    const int tileHeight = kChoiceStripHeight - kMargin;
    const int tileWidth = (kClientWidth - 2 * kMargin - kChoiceGap) / 2;
    std::tie(Panel4, Image1) =
        makeChoice("Panel4", "Image1", QRect(kMargin, kMargin, tileWidth, tileHeight),
                   QStringLiteral("face-smile"));
    // The right tile takes the odd pixel: of 525 - 16 - 6 = 503 the left one gets 251 and the
    // right one 252. It starts at 265, which is 8 + 251 + 6.
    const int rightTileWidth = kClientWidth - 2 * kMargin - kChoiceGap - tileWidth;
    std::tie(Panel5, Image2) =
        makeChoice("Panel5", "Image2",
                   QRect(kClientWidth - kMargin - rightTileWidth, kMargin, rightTileWidth, tileHeight),
                   QStringLiteral("face-frown"));

    const int innerWidth = kClientWidth - 2 * kMargin;
    int top = kChoiceStripHeight;
    Label1 = MakeLabel(this, "Label1", QRect(kMargin, top, innerWidth, kLabel1Height),
                       FontOfHeight(16));
    top += kLabel1Height;
    Label2 = MakeLabel(this, "Label2", QRect(kMargin, top, innerWidth, kLabel2Height),
                       FontOfHeight(13, true));
    top += kLabel2Height;

    // The address and button strips are placed from the bottom up and the message box fills what
    // remains: its top is 46 + 22 + 18 = 86, addressTop is 326 - 44 - 30 = 252, so it is 166
    // pixels high.
    const int addressTop = kClientHeight - kButtonStripHeight - kAddressStripHeight;
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(kMargin, top, innerWidth, addressTop - top);
    Memo1->setFont(FontOfHeight(13));
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves on to the address instead of being typed into the message; the tab order set below
    // depends on it.
    Memo1->setTabChangesFocus(true);
    connect(Memo1, &QPlainTextEdit::textChanged, this, &TFeedbackForm::LimitMemoLength);

    Panel1 = MakeStrip(this, "Panel1", QRect(0, addressTop, kClientWidth, kAddressStripHeight));
    Label3 = MakeLabel(Panel1, "Label3", QRect(kMargin, 0, kLabel3Width, kAddressStripHeight),
                       FontOfHeight(13));
    Label3->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Edit1 = new QLineEdit(Panel1);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(kMargin + kLabel3Width, 3, kClientWidth - 2 * kMargin - kLabel3Width,
                       kAddressStripHeight - 6);
    Label3->setBuddy(Edit1);
    Edit1->setFont(FontOfHeight(13));
    Edit1->setMaxLength(kEmailMaxLength);

    Panel2 = MakeStrip(this, "Panel2", QRect(0, kClientHeight - kButtonStripHeight, kClientWidth,
                                             kButtonStripHeight));
    BitBtn1 = new QPushButton(Panel2);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(kClientWidth - kSendWidth - kMargin, 3, kSendWidth, kButtonHeight);
    BitBtn1->setFont(FontOfHeight(16));
    BitBtn1->setIcon(pw::identity::Picture(QStringLiteral("feedback")));
    BitBtn1->setIconSize(QSize(16, 16));
    // Enter in the address field sends nothing; only a click or Space on the button does.
    BitBtn1->setAutoDefault(false);
    connect(BitBtn1, &QPushButton::clicked, this, &TFeedbackForm::BitBtn1Click);

    // Worked out from right to left: the send button starts at 345, so Cancel starts at 345 - 6 -
    // 110 = 229, and the sending label gets the 215 pixels before it.
    const int cancelLeft = BitBtn1->x() - kTextIndent - kCancelWidth;
    ButtonCancel = new QPushButton(Panel2);
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
    ButtonCancel->setGeometry(cancelLeft, 3, kCancelWidth, kButtonHeight);
    ButtonCancel->setFont(FontOfHeight(13));
    ButtonCancel->setAutoDefault(false);
    ButtonCancel->hide();
    connect(ButtonCancel, &QPushButton::clicked, this, &TFeedbackForm::ButtonCancelClick);
    LabelSending = MakeLabel(Panel2, "LabelSending",
                             QRect(kMargin, 3, cancelLeft - kMargin - kTextIndent, kButtonHeight),
                             FontOfHeight(13));
    LabelSending->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    LabelSending->hide();

    // The choice comes first, as on the screen; the window still opens in the message.
    setTabOrder(Panel4, Panel5);
    setTabOrder(Panel5, Memo1);
    setTabOrder(Memo1, Edit1);
    setTabOrder(Edit1, BitBtn1);
    setTabOrder(BitBtn1, ButtonCancel);
}

void TFeedbackForm::FormCreate() {
    setWindowTitle(pw::identity::AppProductName + u' ' + Translate(QStringLiteral("feedback")));
    Label1->setText(Translate(QStringLiteral("We would really appreciate your feedback.")));
    Label2->setText(Translate(QStringLiteral("What did you like or dislike?")));
    Label3->setText(Translate(QStringLiteral("Include my e-mail:")));
    // Room for the label in any language; the address takes the rest of the strip.
    const int labelWidth = std::max(kLabel3Width, Label3->fontMetrics().horizontalAdvance(
                                                      Label3->text()) + kTextIndent);
    // Replaces the provisional geometry from BuildControls now that the text is known. A text 150
    // pixels wide gives a label of 156 and leaves 525 - 16 - 156 = 353 for the address; a short
    // one keeps 120 and leaves 389.
    Label3->setGeometry(kMargin, 0, labelWidth, kAddressStripHeight);
    Edit1->setGeometry(kMargin + labelWidth, 3, kClientWidth - 2 * kMargin - labelWidth,
                       kAddressStripHeight - 6);
    // What a screen reader says of the two fields: the labels that stand for them.
    Memo1->setAccessibleName(Label2->text());
    // Drops one trailing colon, if the translation has one, so that it is not part of the spoken
    // name.
    Edit1->setAccessibleName(Label3->text().chopped(Label3->text().endsWith(u':') ? 1 : 0));
    BitBtn1->setText(Translate(QStringLiteral("Send")));
    ButtonCancel->setText(Translate(QStringLiteral("Cancel")));
    LabelSending->setText(Translate(QStringLiteral("Sending...")));
    Panel4->findChild<QLabel*>(QStringLiteral("Caption"))
        ->setText(Translate(QStringLiteral("I like it!")));
    Panel5->findChild<QLabel*>(QStringLiteral("Caption"))
        ->setText(Translate(QStringLiteral("I dislike it!")));
}

// Returns the caption as shown, thus in the interface language; the choice's text in the message
// is built from it.
QString TFeedbackForm::PanelCaption(const QFrame* panel) {
    return panel->findChild<QLabel*>(QStringLiteral("Caption"))->text();
}

// The sunken frame is the sole record of the choice: Choice() and the accessible state both read
// it. A change to how the panels are framed must keep this meaning.
bool TFeedbackForm::IsChosen(const QFrame* panel) {
    return panel->frameShadow() == QFrame::Sunken;
}

void TFeedbackForm::SetChosen(QFrame* panel, bool chosen) {
    // Must be taken before setFrameStyle below, which overwrites the state it compares with.
    const bool changed = IsChosen(panel) != chosen;
    // The panel's own colours show the choice, whatever the desktop's style draws.
    QPalette colours = panel->palette();
    // Colours come from the application's palette, not the panel's current one, so a released
    // panel gets the standard colours back.
    const QPalette standard = QApplication::palette(this);
    colours.setColor(QPalette::Window, standard.color(chosen ? QPalette::Highlight
                                                             : QPalette::Button));
    colours.setColor(QPalette::WindowText,
                     standard.color(chosen ? QPalette::HighlightedText : QPalette::WindowText));
    panel->setPalette(colours);
    panel->setFrameStyle(QFrame::Panel | (chosen ? QFrame::Sunken : QFrame::Raised));
    // Told after the frame is set, so that a client asking for the state in response reads the new
    // one.
    if (changed) TellChoiceTileChanged(panel);
}

FeedbackChoice TFeedbackForm::Choice() const {
    if (IsChosen(Panel4)) return FeedbackChoice::Like;
    if (IsChosen(Panel5)) return FeedbackChoice::Dislike;
    return FeedbackChoice::None;
}

// Presses this tile before releasing the other, so a choice once made is not lost in between.
// Clicking a chosen tile leaves it chosen: there is no way back to no choice.
void TFeedbackForm::Image1Click() {
    if (!IsChosen(Panel4)) SetChosen(Panel4, true);
    if (IsChosen(Panel5)) SetChosen(Panel5, false);
}

void TFeedbackForm::Image2Click() {
    if (!IsChosen(Panel5)) SetChosen(Panel5, true);
    if (IsChosen(Panel4)) SetChosen(Panel4, false);
}

bool TFeedbackForm::eventFilter(QObject* watched, QEvent* event) {
    // The two panels are one choice, as a pair of radio buttons: Space or Enter chooses the
    // panel with the focus, an arrow key moves to the other panel and chooses it.
    if (event->type() == QEvent::KeyPress && (watched == Panel4 || watched == Panel5)) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        QFrame* target = nullptr;
        if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter ||
            key == Qt::Key_Select)
            target = static_cast<QFrame*>(watched);
        else if (key == Qt::Key_Left || key == Qt::Key_Up)
            target = Panel4;
        else if (key == Qt::Key_Right || key == Qt::Key_Down)
            target = Panel5;
        // Arrows do not wrap: Left on the first panel stays there. Returning true consumes the
        // key, so that Enter, for one, does not travel on to the dialog.
        if (target) {
            target->setFocus(Qt::OtherFocusReason);
            if (target == Panel4) Image1Click();
            else Image2Click();
            return true;
        }
    }
    // The panel has the focus but its caption draws the mark, so the caption must be repainted
    // when the focus comes or goes.
    if ((event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) &&
        (watched == Panel4 || watched == Panel5))
        static_cast<QWidget*>(watched)->findChild<QLabel*>(QStringLiteral("Caption"))->update();
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* widget = qobject_cast<QWidget*>(watched);
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // A click is a release over the control that was pressed.
        if (widget && mouse->button() == Qt::LeftButton && widget->rect().contains(mouse->position().toPoint())) {
            if (widget == Panel4 || widget->parentWidget() == Panel4) Image1Click();
            else if (widget == Panel5 || widget->parentWidget() == Panel5) Image2Click();
        }
    }
    // Mouse events are passed on after the choice is made. A label hands a release it does not use
    // to its parent, so one click can arrive here twice; the second time the tile is already
    // chosen and nothing changes.
    return QDialog::eventFilter(watched, event);
}

void TFeedbackForm::LimitMemoLength() {
    // characterCount includes the document's closing paragraph mark, hence the - 1. Pasting 50
    // characters into a full message gives 10051 - 1 - 10000 = 50 in excess.
    const int excess = Memo1->document()->characterCount() - 1 - kFeedbackMaxLength;
    if (excess <= 0) return;
    // What was typed or pasted last goes: the text before the cursor.
    QTextCursor cursor = Memo1->textCursor();
    // With fewer characters before the cursor than must go, the cut is made at the end of the text
    // instead.
    if (cursor.position() < excess) cursor.movePosition(QTextCursor::End);
    cursor.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, excess);
    // Removing text emits textChanged and so enters this method again; that inner call finds no
    // excess and returns.
    cursor.removeSelectedText();
}

void TFeedbackForm::BitBtn1Click() {
    if (sending_) return;
    FeedbackInput input;
    input.choice = Choice();
    input.likeCaption = PanelCaption(Panel4);
    input.dislikeCaption = PanelCaption(Panel5);
    input.text = Memo1->toPlainText();
    input.email = Edit1->text();

    // Tested on the trimmed body, so a message of blanks counts as empty, and a chosen tile alone
    // is not enough to send.
    if (FeedbackBody(input.text).isEmpty()) {
        Memo1->setFocus();
        dialogs_.Beep();
        return;
    }
    const QStringList fields =
        FeedbackFields(input, pw::identity::AppWindowTitle, pw::identity::AppVersionText);
    const QString email = pw::i18n::Trimmed(input.email);
    // The address is optional: left empty or blank it passes here, and FeedbackFields leaves it
    // out.
    if (!email.isEmpty() && !IsValidEmail(email)) {
        Edit1->setFocus();
        pw::platform::MessageRequest box;
        box.caption = Translate(QStringLiteral("Failure"));
        box.text = Translate(QStringLiteral("Invalid e-mail address!"));
        box.icon = pw::platform::MessageIcon::Error;
        dialogs_.ShowMessage(this, box);
        return;
    }

    // The exchange can take two attempts of up to twice the time-out each: it runs on its own
    // thread while the window shows that it waits, and offers to stop waiting.
    if (worker_.joinable()) worker_.join();  // a cancelled request, ended by now
    sending_ = true;
    ShowSending(true);
    // Pushes one cursor, to be taken off exactly once: by ButtonCancelClick, Delivered or the
    // destructor, whichever ends this request.
    QApplication::setOverrideCursor(Qt::BusyCursor);
    // Each request has its own stop, so ending one does not touch the next. It is shared because
    // the worker holds it as well.
    stop_ = std::make_shared<pw::platform::RequestStop>();
    // If request 1 is cancelled the number goes to 2 and the next send is 3, so a late answer
    // marked 1 matches nothing.
    const unsigned request = ++request_;
    // Everything the exchange needs is copied into the thread; this serves just as the target of
    // the queued call, so the worker reads no member that the interface thread may change.
    worker_ = std::thread([this, exchange = exchange_, fields, stop = stop_, request] {
        // Stays empty when the exchange throws, which Delivered reports as a failure. The
        // exception must be caught here, since one leaving a thread's function ends the program.
        QString answer;
        try {
            answer = exchange(fields, *stop);
        } catch (...) {
            // No answer: not received.
        }
        // Queued, so Delivered runs on the interface thread, where widgets may be used and the
        // worker can be joined; called directly, it would have the thread join itself.
        QMetaObject::invokeMethod(this, [this, answer, request] { Delivered(answer, request); },
                                  Qt::QueuedConnection);
    });
}

// Disabling a strip disables the controls inside it, so the tiles and the address are locked too
// and the window keeps showing what was sent.
void TFeedbackForm::ShowSending(bool sending) {
    for (QWidget* input : std::initializer_list<QWidget*>{Panel3, Memo1, Panel1, BitBtn1})
        input->setEnabled(!sending);
    LabelSending->setVisible(sending);
    ButtonCancel->setVisible(sending);
    // The send button has just been disabled and cannot keep the focus. Cancel can take it now
    // that it is visible.
    if (sending) ButtonCancel->setFocus(Qt::OtherFocusReason);
}

// Also called for Escape and on closing; with no request under way it does nothing, so the cursor
// is not restored twice.
void TFeedbackForm::ButtonCancelClick() {
    if (!sending_) return;
    // The request gives up at once on its own thread; whatever it brings back is dropped.
    stop_->Stop();
    // Makes Delivered ignore this request even if its answer is already waiting in the event
    // queue. The thread is not joined here: the next send or the destructor does that.
    ++request_;
    sending_ = false;
    QApplication::restoreOverrideCursor();
    ShowSending(false);
    BitBtn1->setFocus(Qt::OtherFocusReason);
}

void TFeedbackForm::Delivered(const QString& answer, unsigned request) {
    if (request != request_) return;  // cancelled: the user has moved on
    // Hardly waits, as posting the answer was the worker's last step.
    if (worker_.joinable()) worker_.join();
    sending_ = false;
    QApplication::restoreOverrideCursor();
    ShowSending(false);

    // An empty answer, as left by a failed exchange, is not "OK" and takes the failure branch.
    const bool received = IsFeedbackReceived(answer);
    pw::platform::MessageRequest box;
    if (received) {
        box.caption = Translate(QStringLiteral("Success"));
        box.text = Translate(QStringLiteral("Your feedback has been received.")) + QStringLiteral("\r\r") +
                   Translate(QStringLiteral("Thank you!"));
        box.icon = pw::platform::MessageIcon::Information;
    } else {
        box.caption = Translate(QStringLiteral("Failure"));
        box.text = Translate(QStringLiteral(
                       "Something went wrong. Your feedback could not be delivered.")) +
                   QStringLiteral("\r\r") + Translate(QStringLiteral("Please try again later."));
        box.icon = pw::platform::MessageIcon::Error;
    }
    dialogs_.ShowMessage(this, box);
    // On failure the window stays open with its text, so the user can send again.
    if (received) accept();
    emit SendFinished(received);
}

// Caught before the base class sees it, because QDialog answers Escape by rejecting the dialog,
// which would hide the window.
void TFeedbackForm::keyPressEvent(QKeyEvent* event) {
    // Escape while sending stops the request and keeps the window, like Cancel.
    if (sending_ && event->key() == Qt::Key_Escape) {
        ButtonCancelClick();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TFeedbackForm::closeEvent(QCloseEvent* event) {
    // Closing while sending ends the request at once; its answer is not waited for.
    ButtonCancelClick();
    QDialog::closeEvent(event);
}

}  // namespace pw::online
