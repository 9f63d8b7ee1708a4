#pragma once
// The update-available popup: a small frameless window at the top-right corner of the primary
// screen, always on top and without a taskbar entry, with a link to the download page. It opens
// with a short animation, can be dragged anywhere, and closes itself about eleven seconds after
// its creation unless the user closes it or follows the link first.

#include <QColor>
#include <QPoint>
#include <QString>
#include <QWidget>

#include <functional>

class QFrame;
class QLabel;
class QPushButton;
class QTimer;

namespace pw::platform {
class Dialogs;
class Shell;
}

namespace pw::online {

class TNewVer : public QWidget {
    Q_OBJECT

public:
    // productName and serverVersion make the link line; downloadUrl is opened by the link when it
    // is an http or https address with a host, else `makerSite` is. mainWindow gets the keyboard
    // focus back once the popup is shown; the shell must outlive the popup. When the desktop
    // opens no browser, the dialogs (if given; they must outlive the popup) show the address.
    TNewVer(const QString& productName, const QString& serverVersion, const QString& downloadUrl,
            const QString& makerSite, pw::platform::Shell& shell, QWidget* mainWindow,
            pw::platform::Dialogs* dialogs = nullptr);
    ~TNewVer() override;

    // Controls, named as the rest of the program knows them.
    QFrame* Panel1 = nullptr;
    QLabel* Image1 = nullptr;
    QWidget* Panel2 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QWidget* Panel3 = nullptr;
    QPushButton* Button1 = nullptr;
    QTimer* TimerStart = nullptr;
    QTimer* TimerClose = nullptr;
    QTimer* TimerLink = nullptr;

    // Seconds left before the popup closes itself.
    int PopupCloseCountdown = 11;

    // Dragging state: a drag is on, and the cursor's last screen position.
    bool dragging = false;
    int dx = 0;
    int dy = 0;

    // Where the link handler looks for the mouse cursor (tests put it where they need it).
    std::function<QPoint()> cursorPosition;

    // The link's colours: hovered (the desktop's highlight) and normal (the desktop's link colour).
    QColor LinkHoverColor() const;
    QColor LinkNormalColor() const;
    QColor LinkColor() const;

    // Event handlers.
    void Button1Click();
    void Label2Click();
    void TimerStartTimer();
    void TimerCloseTimer();
    void TimerLinkTimer();
    // Dragging, for the window and the parts that move it; positions in screen coordinates.
    void FormMouseDown(Qt::MouseButton button, QPoint screenPosition);
    void FormMouseMove(QPoint screenPosition);
    void FormMouseUp();

signals:
    // The opening or closing animation has ended.
    void Opened();
    void ClosedByCountdown();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void BuildControls();
    void FormCreate();
    // Grows from (or shrinks to) the window's centre over 100 ms.
    void AnimateOpen();
    void AnimateClose();
    void SetLinkColor(const QColor& color);

    const QString productName_;
    const QString serverVersion_;
    const QString downloadUrl_;
    const QString makerSite_;
    pw::platform::Shell& shell_;
    QWidget* const mainWindow_;
    pw::platform::Dialogs* const dialogs_;
};

}  // namespace pw::online
