#include "online/newversion.h"

#include <QCursor>
#include <QFontDatabase>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QRegion>
#include <QScreen>
#include <QTimer>
#include <QVariantAnimation>

#include <exception>

#include "identity/pictures.h"
#include "i18n/translate.h"
#include "platform/dialogs.h"
#include "platform/shell.h"

namespace pw::online {

namespace {

// Sizes at 96 DPI; Qt scales them with the screen.
constexpr int kWidth = 320;
constexpr int kHeight = 68;
constexpr int kFrame = 1;         // Panel1's raised frame
constexpr int kImageSide = 60;    // Image1, at 4, 4
constexpr int kCloseSide = 22;    // Panel3's width and Button1's size
constexpr int kScreenMargin = 5;  // from the top and right edges of the primary screen
constexpr int kAnimationMs = 100;

QFont TahomaLike(int pixelSize) {
    // Tahoma is not on Linux: the desktop's sans font at the same pixel size.
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(pixelSize);
    return font;
}

}  // namespace

TNewVer::TNewVer(const QString& productName, const QString& serverVersion,
                 const QString& downloadUrl, const QString& makerSite, pw::platform::Shell& shell,
                 QWidget* mainWindow, pw::platform::Dialogs* dialogs)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus),
      productName_(productName),
      serverVersion_(serverVersion),
      downloadUrl_(downloadUrl),
      makerSite_(makerSite),
      shell_(shell),
      mainWindow_(mainWindow),
      dialogs_(dialogs) {
    setObjectName(QStringLiteral("NewVer"));
    // Showing it must leave the keyboard with the main window; Qt::Tool keeps it off the taskbar.
    setAttribute(Qt::WA_ShowWithoutActivating);
    cursorPosition = [] { return QCursor::pos(); };
    BuildControls();
    FormCreate();

    TimerStart = new QTimer(this);
    TimerStart->setObjectName(QStringLiteral("TimerStart"));
    TimerStart->setInterval(1);
    connect(TimerStart, &QTimer::timeout, this, &TNewVer::TimerStartTimer);
    TimerClose = new QTimer(this);
    TimerClose->setObjectName(QStringLiteral("TimerClose"));
    TimerClose->setInterval(1000);
    connect(TimerClose, &QTimer::timeout, this, &TNewVer::TimerCloseTimer);
    TimerLink = new QTimer(this);
    TimerLink->setObjectName(QStringLiteral("TimerLink"));
    TimerLink->setInterval(100);
    connect(TimerLink, &QTimer::timeout, this, &TNewVer::TimerLinkTimer);
    TimerStart->start();
    TimerClose->start();
    TimerLink->start();
}

TNewVer::~TNewVer() = default;

void TNewVer::BuildControls() {
    setFixedSize(kWidth, kHeight);
    setFont(TahomaLike(11));
    setCursor(Qt::ArrowCursor);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setLineWidth(kFrame);
    Panel1->setGeometry(0, 0, kWidth, kHeight);

    Image1 = new QLabel(Panel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setGeometry(4, 4, kImageSide, kImageSide);

    const int middleLeft = 4 + kImageSide;
    const int middleRight = kWidth - kFrame - kCloseSide;
    Panel2 = new QWidget(Panel1);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setGeometry(middleLeft, kFrame, middleRight - middleLeft, kHeight - 2 * kFrame);

    QFont bold = TahomaLike(13);
    bold.setBold(true);
    Label1 = new QLabel(Panel2);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(bold);
    Label1->setTextFormat(Qt::PlainText);
    Label1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    const int label1Height = Label1->fontMetrics().height() + 2;
    Label1->setGeometry(0, 5, Panel2->width(), label1Height);

    QFont underlined = TahomaLike(13);
    underlined.setUnderline(true);
    Label2 = new QLabel(Panel2);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setFont(underlined);
    // What comes from the service is shown as it is, never as markup.
    Label2->setTextFormat(Qt::PlainText);
    Label2->setAlignment(Qt::AlignCenter);
    Label2->setWordWrap(true);
    Label2->setCursor(Qt::PointingHandCursor);
    Label2->setGeometry(0, 5 + label1Height, Panel2->width(),
                        Panel2->height() - 5 - label1Height - 2);
    Label2->installEventFilter(this);
    SetLinkColor(LinkNormalColor());

    Panel3 = new QWidget(Panel1);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->setGeometry(middleRight, kFrame, kCloseSide, kHeight - 2 * kFrame);

    Button1 = new QPushButton(Panel3);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(0, 0, kCloseSide, kCloseSide);
    Button1->setIcon(pw::identity::Picture(QStringLiteral("close")));
    Button1->setIconSize(QSize(14, 14));
    Button1->setFlat(true);
    Button1->setCursor(Qt::PointingHandCursor);
    Button1->setFocusPolicy(Qt::NoFocus);
    connect(Button1, &QPushButton::clicked, this, &TNewVer::Button1Click);
}

void TNewVer::FormCreate() {
    using pw::i18n::Translate;
    Image1->setPixmap(pw::identity::Picture(QStringLiteral("parcelwright"))
                          .pixmap(QSize(kImageSide, kImageSide), devicePixelRatioF()));
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.x() + area.width() - width() - kScreenMargin, area.y() + kScreenMargin);
    }
    Label1->setText(Translate(QStringLiteral("UPDATE AVAILABLE")));
    Label2->setText(Translate(QStringLiteral("Click to download")) + u' ' + productName_ + u' ' +
                    serverVersion_);
}

QColor TNewVer::LinkHoverColor() const { return palette().color(QPalette::Highlight); }
// Underlined in the desktop's link colour, it reads as a link before the mouse finds it.
QColor TNewVer::LinkNormalColor() const { return palette().color(QPalette::Link); }
QColor TNewVer::LinkColor() const { return Label2->palette().color(QPalette::WindowText); }

void TNewVer::SetLinkColor(const QColor& color) {
    if (LinkColor() == color) return;
    QPalette linkPalette = Label2->palette();
    linkPalette.setColor(QPalette::WindowText, color);
    Label2->setPalette(linkPalette);
}

void TNewVer::TimerStartTimer() {
    TimerStart->stop();
    AnimateOpen();
}

void TNewVer::AnimateOpen() {
    // Grows outwards from the vertical centre line, as the window appears.
    const QRect whole = rect();
    setMask(QRegion(whole.center().x(), 0, 1, whole.height()));
    show();
    auto* animation = new QVariantAnimation(this);
    animation->setDuration(kAnimationMs);
    animation->setStartValue(QRect(whole.center().x(), 0, 1, whole.height()));
    animation->setEndValue(whole);
    connect(animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setMask(QRegion(value.toRect())); });
    connect(animation, &QVariantAnimation::finished, this, [this] {
        clearMask();
        // The keyboard stays with the main window; a minimised one cannot take it, which is fine.
        if (mainWindow_ && mainWindow_->isVisible() && !mainWindow_->isMinimized())
            mainWindow_->activateWindow();
        emit Opened();
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void TNewVer::AnimateClose() {
    if (!isVisible()) {
        emit ClosedByCountdown();
        return;
    }
    const QRect whole = rect();
    auto* animation = new QVariantAnimation(this);
    animation->setDuration(kAnimationMs);
    animation->setStartValue(whole);
    animation->setEndValue(QRect(whole.center(), QSize(1, 1)));
    connect(animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setMask(QRegion(value.toRect())); });
    connect(animation, &QVariantAnimation::finished, this, [this] {
        close();
        clearMask();
        emit ClosedByCountdown();
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void TNewVer::TimerCloseTimer() {
    --PopupCloseCountdown;
    if (PopupCloseCountdown != 0) return;
    TimerClose->stop();
    AnimateClose();
}

void TNewVer::TimerLinkTimer() {
    const QPoint local = Label2->mapFromGlobal(cursorPosition());
    SetLinkColor(Label2->rect().contains(local) ? LinkHoverColor() : LinkNormalColor());
}

void TNewVer::Label2Click() {
    // Only a web address goes to the browser; anything else from the service opens the maker's
    // site instead.
    const QString address =
        pw::platform::IsWebAddress(downloadUrl_) ? downloadUrl_ : makerSite_;
    // No browser took it: the user gets the address to open by other means. The answer may come
    // after this popup has gone.
    const auto tell = [dialogs = dialogs_, window = QPointer<QWidget>(mainWindow_),
                       address](bool opened) {
        if (opened || dialogs == nullptr) return;
        using pw::i18n::Translate;
        pw::platform::MessageRequest box;
        box.caption = Translate(QStringLiteral("UPDATE AVAILABLE"));
        box.text = Translate(QStringLiteral("No browser could open the download page. Its address:")) +
                   QStringLiteral("\r\r") + address;
        box.icon = pw::platform::MessageIcon::Information;
        dialogs->ShowMessage(window.data(), box);
    };
    pw::platform::Shell& shell = shell_;  // outlives this popup, which may go with close()
    close();
    try {
        shell.OpenWebAddressThen(address, tell);
    } catch (const std::exception&) {
        tell(false);
    }
}

void TNewVer::Button1Click() { close(); }

void TNewVer::FormMouseDown(Qt::MouseButton button, QPoint screenPosition) {
    if (button == Qt::RightButton) return;
    dragging = true;
    dx = screenPosition.x();
    dy = screenPosition.y();
}

void TNewVer::FormMouseMove(QPoint screenPosition) {
    if (!dragging) return;
    move(x() + screenPosition.x() - dx, y() + screenPosition.y() - dy);
    dx = screenPosition.x();
    dy = screenPosition.y();
}

void TNewVer::FormMouseUp() { dragging = false; }

// Presses on the window and on its parts other than the link and the close button arrive here:
// the labels and panels pass mouse events on to their parents.
void TNewVer::mousePressEvent(QMouseEvent* event) {
    FormMouseDown(event->button(), event->globalPosition().toPoint());
    event->accept();
}

void TNewVer::mouseMoveEvent(QMouseEvent* event) {
    FormMouseMove(event->globalPosition().toPoint());
    event->accept();
}

void TNewVer::mouseReleaseEvent(QMouseEvent* event) {
    FormMouseUp();
    event->accept();
}

// The link takes its own clicks: a left click released over it follows it; it never drags.
bool TNewVer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Label2) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
            return true;
        case QEvent::MouseButtonRelease: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton && Label2->rect().contains(mouse->position().toPoint()))
                Label2Click();
            return true;
        }
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace pw::online
