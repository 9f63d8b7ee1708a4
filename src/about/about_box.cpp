/*
 * Runs a fixed-size dialog in which falling letters are drawn behind a panel of controls. The
 * constructor builds the controls first and then fills them, takes the surface's size and starts
 * the animation timer. Each tick steps the rain, which draws through a painter object onto an
 * off-screen image; the window's paint event later copies that image to the screen. A second timer
 * slides the panel aside to uncover a picture. Mouse presses that no control takes drag the
 * window, while an event filter turns clicks and keys on the link and double-clicks on the
 * pictures into actions.
 */
#include "about/about_box.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QRegion>
#include <QStyle>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <array>
#include <memory>
#include <utility>

#include "about/popup_below_button.h"
#include "identity/online_help.h"
#include "identity/pictures.h"
#include "identity/version_info.h"
#include "i18n/translate.h"
#include "platform/dialogs.h"
#include "platform/shell.h"
#include "platform/window_placement.h"

namespace pw::about {

namespace {

using pw::i18n::Translate;

constexpr int kClientWidth = 446;
constexpr int kClientHeight = 374;
// Centred across the window: (446 - 350) / 2 = 48. ImageEggDblClick computes the same x when it
// puts the panel back.
constexpr QRect kPanel1Geometry(48, 42, 350, 291);
constexpr QSize kEggPanelSize(324, 220);
constexpr QSize kLogoSize(344, 105);
constexpr QSize kEggSize(320, 214);
constexpr int kLinkHeight = 13;
constexpr int kTickMs = 50;
constexpr int kSlideMs = 5;
constexpr int kSlideStep = 5;
const QColor kLinkColour(0x00, 0xFF, 0x00);  // lime

// Sizes are in pixels because the controls sit at fixed pixel positions; a point size would grow
// with the screen's DPI and overflow them.
QFont FontOfHeight(int pixels) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(pixels);
    return font;
}

QPalette WhiteOnBlack(QPalette palette) {
    palette.setColor(QPalette::Window, Qt::black);
    palette.setColor(QPalette::WindowText, Qt::white);
    return palette;
}

// The web link, reached with Tab: it shows its keyboard focus as a dotted frame around its text.
class LinkLabel final : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* event) override {
        QLabel::paintEvent(event);
        if (!hasFocus()) return;
        const QRect text = style()->itemTextRect(fontMetrics(), contentsRect(), alignment(),
                                                 isEnabled(), this->text());
        QPainter painter(this);
        painter.setPen(QPen(palette().color(QPalette::WindowText), 1, Qt::DotLine));
        // drawRect paints one pixel beyond the given width. For text on pixels 100 to 159 the
        // sides fall on 98 and 161, leaving a gap of one pixel each side.
        painter.drawRect(QRect(text.left() - 2, 0, text.width() + 3, height() - 1));
    }
};

}  // namespace

// The letters' font and measures, taken once.
struct TAboutBox::LetterFont {
    // Initialised before the constructor's body runs, which measures with it.
    QFont font = FontOfHeight(kCharHeight);
    int ascent = 0;
    std::array<QString, 128> texts;
    std::array<int, 128> advances{};

    LetterFont() {
        const QFontMetrics metrics(font);
        ascent = metrics.ascent();
        for (std::size_t c = 0; c < texts.size(); ++c) {
            // One ready string per 7-bit code, so that drawing a letter neither builds a string
            // nor measures it.
            texts[c] = QString(QChar(static_cast<char16_t>(c)));
            advances[c] = metrics.horizontalAdvance(texts[c]);
        }
    }
};

// Draws the letters of one tick on the window's surface.
class TAboutBox::CanvasPainter final : public DropPainter {
public:
    // The painter is active on the canvas from here until this object is destroyed. Both the
    // canvas and the letters are held by reference and must outlive it.
    CanvasPainter(QImage& canvas, const LetterFont& letters) : painter_(&canvas), letters_(letters) {
        painter_.setFont(letters_.font);
    }

    void EraseCell(std::int32_t column, std::int32_t row) override {
        // Cell positions are logical pixels; the canvas carries the screen's scale, and the
        // painter applies it.
        painter_.fillRect(column * kCharWidth, row * kCharHeight, kCharWidth, kCharHeight,
                          Qt::black);
    }

    // The letter stays inside its cell, so that no neighbour's background cuts it: its
    // background is the cell, and a letter wider than the cell ("m") is drawn narrower.
    void DrawLetter(std::int32_t column, std::int32_t row, char letter,
                    const Rgb& colour) override {
        // The unsigned cast prevents a negative index and the mask keeps it below 128, the size of
        // both tables: byte 0xC1 becomes 0x41.
        const auto index = static_cast<unsigned char>(letter) & 0x7F;
        const int x = column * kCharWidth;
        const int y = row * kCharHeight;
        painter_.fillRect(x, y, kCharWidth, kCharHeight, Qt::black);
        painter_.setPen(QColor(colour.red, colour.green, colour.blue));
        // The move and the narrowing apply to this letter alone; without save and restore they
        // would add up from cell to cell.
        painter_.save();
        // drawText places the baseline at the given point, so the origin goes down by the ascent
        // to put the letter's top at the cell's top.
        painter_.translate(x, y + letters_.ascent);
        if (letters_.advances[index] > kCharWidth)
            painter_.scale(static_cast<qreal>(kCharWidth) / letters_.advances[index], 1.0);
        painter_.drawText(0, 0, letters_.texts[index]);
        painter_.restore();
    }

private:
    QPainter painter_;
    const LetterFont& letters_;
};

TAboutBox::TAboutBox(pw::platform::Dialogs& dialogs, pw::platform::Shell& shell,
                     const QString& programFolder, QWidget* parent, MatrixRain::Random random)
    : QDialog(parent),
      dialogs_(dialogs),
      shell_(shell),
      programFolder_(programFolder),
      rain_(std::move(random)),
      letters_(std::make_unique<LetterFont>()) {
    setObjectName(QStringLiteral("AboutBox"));
    // A tool window's frame with only its close box; fixed size.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    // The size must be set before FormCreate, which measures the window for the surface and for
    // centring the hidden picture.
    setFixedSize(kClientWidth, kClientHeight);
    pw::platform::CentreOnFirstShow(*this);
    setFont(FontOfHeight(11));
    setPalette(WhiteOnBlack(palette()));
    // Every pixel comes from the letters' surface.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // FormCreate writes into the controls and starts a timer, so they must exist by then.
    BuildControls();
    FormCreate();
}

// Defined here, where LetterFont is complete, because the unique_ptr must be able to delete it.
TAboutBox::~TAboutBox() = default;

void TAboutBox::BuildControls() {
    // Created before Panel1 and therefore stacked beneath it.
    PanelEgg = new QFrame(this);
    PanelEgg->setObjectName(QStringLiteral("PanelEgg"));
    PanelEgg->setFrameShape(QFrame::NoFrame);
    PanelEgg->setAutoFillBackground(true);
    PanelEgg->resize(kEggPanelSize);
    PanelEgg->hide();
    ImageEgg = new QLabel(PanelEgg);
    ImageEgg->setObjectName(QStringLiteral("ImageEgg"));
    // Leaves an even border in the panel: 2 pixels at each side (324 - 320 = 4) and 3 above and
    // below (220 - 214 = 6).
    ImageEgg->setGeometry(QRect(QPoint(2, 3), kEggSize));
    ImageEgg->setScaledContents(true);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::NoFrame);
    Panel1->setGeometry(kPanel1Geometry);
    Panel1->setAutoFillBackground(true);

    Image2 = new QLabel(Panel1);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setGeometry(QRect(QPoint(3, 4), kLogoSize));
    Image2->setScaledContents(true);

    Bevel1 = new QFrame(Panel1);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    // One pixel larger than the 32 x 32 icon on every side, so the frame shows around it. The icon
    // is created later and lies on top.
    Bevel1->setGeometry(9, 122, 34, 34);
    Image1 = new QLabel(Panel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(10, 123, 32, 32);
    Image1->setAlignment(Qt::AlignCenter);

    Label2 = new QLabel(Panel1);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(49, 122, 290, 40);
    Label2->setWordWrap(true);
    Label2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label2->setFont(FontOfHeight(16));

    // The buttons keep the desktop's colours: white text on a light button would be unreadable.
    BitBtn1 = new QPushButton(Panel1);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(49, 224, 122, 33);
    BitBtn1->setFont(FontOfHeight(16));
    BitBtn1->setPalette(QApplication::palette(BitBtn1));
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);

    BitBtn2 = new QPushButton(Panel1);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setGeometry(177, 224, 122, 33);
    BitBtn2->setFont(FontOfHeight(16));
    BitBtn2->setPalette(QApplication::palette(BitBtn2));
    // The arrow points down, where the menu opens.
    BitBtn2->setIcon(pw::identity::TurnedPicture(QStringLiteral("arrow"), 90, QSize(16, 16)));
    BitBtn2->setIconSize(QSize(16, 16));
    // The arrow sits at the right end of the button.
    BitBtn2->setLayoutDirection(Qt::RightToLeft);
    connect(BitBtn2, &QPushButton::clicked, this, &TAboutBox::BitBtn2Click);
    setTabOrder(BitBtn1, BitBtn2);

    Label5 = new LinkLabel(Panel1);
    Label5->setObjectName(QStringLiteral("Label5"));
    // The link fills the panel's bottom strip, y = 291 - 13 = 278, over its whole width. A click
    // beside the text but within the strip counts too.
    Label5->setGeometry(0, kPanel1Geometry.height() - kLinkHeight, kPanel1Geometry.width(),
                        kLinkHeight);
    Label5->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    QFont linkFont = FontOfHeight(11);
    linkFont.setUnderline(true);
    Label5->setFont(linkFont);
    QPalette link = WhiteOnBlack(Label5->palette());
    link.setColor(QPalette::WindowText, kLinkColour);
    Label5->setPalette(link);
    Label5->setAutoFillBackground(true);
    Label5->setCursor(Qt::PointingHandCursor);
    Label5->setText(MakerHost());
    Label5->setToolTip(QStringLiteral("http://") + MakerHost() + u'/');
    Label5->setFocusPolicy(Qt::StrongFocus);
    // QLabel has no clicked signal, so eventFilter watches for the mouse and the keys.
    Label5->installEventFilter(this);
    setTabOrder(BitBtn2, Label5);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    PopupMenu1->setPalette(QApplication::palette(PopupMenu1));
    // Entries start without text; FormCreate supplies the translated captions.
    const auto addItem = [this](const char* name, void (TAboutBox::*handler)()) {
        QAction* item = PopupMenu1->addAction(QString());
        item->setObjectName(QLatin1String(name));
        connect(item, &QAction::triggered, this, handler);
        return item;
    };
    Credits1 = addItem("Credits1", &TAboutBox::Credits1Click);
    Howtouninstall1 = addItem("Howtouninstall1", &TAboutBox::Howtouninstall1Click);
    LicensePrivacyPolicy1 = addItem("LicensePrivacyPolicy1", &TAboutBox::LicensePrivacyPolicy1Click);

    tmTimer = new QTimer(this);
    tmTimer->setObjectName(QStringLiteral("tmTimer"));
    connect(tmTimer, &QTimer::timeout, this, &TAboutBox::tmTimerTimer);
    TimerEgg = new QTimer(this);
    TimerEgg->setObjectName(QStringLiteral("TimerEgg"));
    // Set once here because Image1DblClick starts this timer without an interval. The animation
    // timer gets its interval in StartMatrix.
    TimerEgg->setInterval(kSlideMs);
    connect(TimerEgg, &QTimer::timeout, this, &TAboutBox::TimerEggTimer);

    // Double-clicks on the two pictures; everything else passes through to the window's drag.
    Image1->installEventFilter(this);
    ImageEgg->installEventFilter(this);
}

void TAboutBox::FormCreate() {
    StartMatrix();
    // The placeholder is replaced after translation, so a translation may put the name wherever
    // its word order needs it.
    setWindowTitle(Translate(QStringLiteral("About %s")).replace(QStringLiteral("%s"),
                                                                  pw::identity::AppProductName));
    Image1->setPixmap(pw::identity::Picture(QStringLiteral("parcelwright"))
                          .pixmap(QSize(32, 32), devicePixelRatio()));
    Label2->setText(pw::identity::AppProductName + u' ' + pw::identity::AppVersionText);
    BitBtn1->setText(Translate(QStringLiteral("OK")));
    BitBtn2->setText(Translate(QStringLiteral("Info")));
    Credits1->setText(Translate(QStringLiteral("Acknowledgements...")));
    Howtouninstall1->setText(Translate(QStringLiteral("How to uninstall...")));
    LicensePrivacyPolicy1->setText(Translate(QStringLiteral("License...")));
    HighDPIImageYukle();
    // Lands at (61, 77) and, at 324 x 220, lies wholly within Panel1's area, so nothing of it
    // shows until the panel slides away.
    PanelEgg->move((width() - PanelEgg->width()) / 2, (height() - PanelEgg->height()) / 2);
}

// --- The animation -------------------------------------------------------------------------

void TAboutBox::StartMatrix() {
    rain_.ResetFrames();
    // Measured on the outer size, border and caption included, as the grid always has been: the
    // last rows lie beyond the client area and are clipped.
    const QSize outer = frameGeometry().size();
    // Kept in members because SetupMatrix also runs on later events and must reuse this size.
    bitmapWidth = outer.width();
    bitmapHeight = outer.height();
    SetupMatrix();
    tmTimer->start(kTickMs);
}

void TAboutBox::SetupMatrix() {
    // A fresh, black surface at the screen's scale; the grid keeps the size StartMatrix took.
    const qreal scale = devicePixelRatio();
    // The image has real pixels for the scale: 446 x 374 at 1.5 needs 669 x 561. With the ratio
    // set, drawing code still works in logical units.
    outCanvas = QImage(QSize(bitmapWidth, bitmapHeight) * scale, QImage::Format_RGB32);
    outCanvas.setDevicePixelRatio(scale);
    // A new QImage holds uninitialised memory, so it must be filled before anything shows it.
    outCanvas.fill(Qt::black);
    rain_.SetupMatrix(bitmapWidth, bitmapHeight);
    update();
}

void TAboutBox::tmTimerTimer() {
    {
        // The inner block destroys the painter, and so ends drawing on the canvas, before a
        // repaint is requested.
        CanvasPainter painter(outCanvas, *letters_);
        rain_.StepMatrix(painter);
    }
    // Only the surface shows the letters: the panels are not repainted under them.
    QRegion shown(rect());
    // Follows the panel's current place, so the strip it uncovers while sliding is animated again.
    // Once it is beyond the edge, nothing is cut out for it.
    if (Panel1->isVisible()) shown -= Panel1->geometry();
    if (PanelEgg->isVisible()) shown -= PanelEgg->geometry();
    update(shown);
}

void TAboutBox::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    // Qt does not erase an opaque window first, so this fill covers whatever the canvas might
    // leave bare.
    painter.fillRect(event->rect(), Qt::black);
    painter.drawImage(QPoint(0, 0), outCanvas);
}

void TAboutBox::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // Qt also sends a resize event at the first showing, even to a fixed-size window; the surface
    // and grid then start afresh at the stored size.
    SetupMatrix();
}

void TAboutBox::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The dialog can be shown repeatedly; without the flag each showing would add another
    // connection and repeat the redrawing.
    if (screenWatched_) return;
    screenWatched_ = true;
    // Moved to a screen of another scale: the pictures and the letters are drawn afresh.
    if (QWindow* window = windowHandle()) {
        // The native window's handle exists only once the window has been created, which is why
        // this is connected here and not in the constructor.
        connect(window, &QWindow::screenChanged, this, [this] {
            HighDPIImageYukle();
            SetupMatrix();
        });
    }
}

// --- Pictures ------------------------------------------------------------------------------

void TAboutBox::HighDPIImageYukle() {
    const qreal scale = devicePixelRatio();
    Image2->clear();
    // Rendered for the scale at a fixed logical size, so a denser screen gets more pixels, not a
    // larger picture.
    Image2->setPixmap(pw::identity::RenderPicture(QStringLiteral("meridux-logo-big-ai-black"),
                                             kLogoSize, scale));
    ImageEgg->clear();
    ImageEgg->setPixmap(pw::identity::RenderPicture(QStringLiteral("cat"), kEggSize, scale));
}

// --- The hidden picture --------------------------------------------------------------------

void TAboutBox::Image1DblClick() {
    // A double-click during the slide is ignored. The picture is shown before the panel moves, so
    // that the slide uncovers it.
    if (TimerEgg->isActive()) return;
    PanelEgg->show();
    TimerEgg->start();
}

void TAboutBox::TimerEggTimer() {
    Panel1->move(Panel1->x() + kSlideStep, Panel1->y());
    // Stops when the left edge has passed the window's width: from 48, step 80 reaches 448 > 446,
    // after about 0.4 seconds at 5 ms a step.
    if (width() < Panel1->x()) TimerEgg->stop();
}

void TAboutBox::ImageEggDblClick() {
    // Ignored while the panel still moves; otherwise the running timer would push the restored
    // panel away again.
    if (TimerEgg->isActive()) return;
    PanelEgg->hide();
    // The panel returns in one jump; its y never changed.
    Panel1->move((width() - Panel1->width()) / 2, Panel1->y());
}

// --- Dragging ------------------------------------------------------------------------------

void TAboutBox::FormMouseDown(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) return;
    dragging = true;
    // Screen coordinates, because the window moves under the pointer and positions within it would
    // shift with each move.
    const QPoint p = event->globalPosition().toPoint();
    dx = p.x();
    dy = p.y();
}

void TAboutBox::FormMouseMove(QMouseEvent* event) {
    if (!dragging) return;
    const QPoint p = event->globalPosition().toPoint();
    // Moves by the distance since the last event: with the pointer going from 500 to 507, a window
    // at x = 100 goes to 107. The new position then becomes the reference.
    move(x() + p.x() - dx, y() + p.y() - dy);
    dx = p.x();
    dy = p.y();
}

// Releasing any button ends the drag.
void TAboutBox::FormMouseUp(QMouseEvent*) { dragging = false; }

// The panel, its labels and pictures leave mouse presses to the window, so these see them too.
void TAboutBox::mousePressEvent(QMouseEvent* event) { FormMouseDown(event); }
void TAboutBox::mouseMoveEvent(QMouseEvent* event) { FormMouseMove(event); }
void TAboutBox::mouseReleaseEvent(QMouseEvent* event) { FormMouseUp(event); }

// Returning true consumes the event; whatever is not handled goes on to QDialog.
bool TAboutBox::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (watched == Image1) {
            Image1DblClick();
            return true;
        }
        if (watched == ImageEgg) {
            ImageEggDblClick();
            return true;
        }
    }
    if (watched == Label5 && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // The label that took the press also gets the release, even outside its bounds, so
        // dragging off the link before letting go cancels the click.
        if (mouse->button() == Qt::LeftButton &&
            Label5->rect().contains(mouse->position().toPoint()))
            Label5Click();
        return true;
    }
    // Consumed so that pressing the link does not start dragging the window.
    if (watched == Label5 && event->type() == QEvent::MouseButtonPress) return true;
    // With the focus, Enter (or Space) follows the link as a click does.
    if (watched == Label5 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
            Label5Click();
            // Consumed, since QDialog would otherwise answer Enter by pressing its default button.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// --- Info menu and links -------------------------------------------------------------------

void TAboutBox::BitBtn2Click() { InfoMenuOpener().PopupBelowButton(BitBtn2, PopupMenu1); }

QString TAboutBox::MakerHost() {
    const QString site = pw::identity::MakerWebSite();
    const QString host = QUrl(site).host();
    // QUrl reads a bare name without a scheme as a path and gives an empty host; the text itself
    // is then used.
    return host.isEmpty() ? site : host;
}

void TAboutBox::OpenPage(const QString& scheme, const QString& path) {
    try {
        // The path must begin with a slash, as nothing is put between it and the host.
        shell_.OpenWebAddress(scheme + QStringLiteral("://") + MakerHost() + path);
    } catch (...) {
        // A page that does not open is not reported.
    }
}

// Opens the same address that the link's tooltip shows.
void TAboutBox::Label5Click() { OpenPage(QStringLiteral("http"), QStringLiteral("/")); }

void TAboutBox::Credits1Click() {
    OpenPage(QStringLiteral("https"), QStringLiteral("/blog/credits-and-acknowledgements/"));
}

void TAboutBox::Howtouninstall1Click() {
    OpenPage(QStringLiteral("http"), QStringLiteral("/blog/how-to-uninstall-meridux-software/"));
}

void TAboutBox::LicensePrivacyPolicy1Click() {
    const QString path = programFolder_ + QStringLiteral("/license.txt");
    // A folder of that name counts as missing too.
    if (QFileInfo(path).isFile()) {
        try {
            shell_.OpenDocument(path);
        } catch (...) {
            // The viewer that does not start is not reported.
        }
        // Returns even if the viewer failed, so the message below appears only when the file is
        // absent.
        return;
    }
    pw::platform::MessageRequest box;
    box.caption = Translate(QStringLiteral("License"));
    box.text = Translate(QStringLiteral("File not found!"));
    box.icon = pw::platform::MessageIcon::Error;
    dialogs_.ShowMessage(this, box);
}

}  // namespace pw::about
