#pragma once
// The About window: the program's icon, name and version, the maker's logo and site, the Info
// menu, falling letters behind the panel and a hidden picture behind the panel itself.

#include <QDialog>
#include <QImage>
#include <QString>

#include <cstdint>
#include <memory>

#include "about/matrix_rain.h"

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QPushButton;
class QTimer;

namespace pw::platform {
class Dialogs;
class Shell;
}

namespace pw::about {

class TAboutBox : public QDialog {
    Q_OBJECT

public:
    // The dialogs show the "File not found!" box, the shell opens the pages and the licence;
    // both must outlive the window. programFolder holds license.txt. random draws the letters
    // and drops (the process's generator unless a test gives its own).
    TAboutBox(pw::platform::Dialogs& dialogs, pw::platform::Shell& shell,
              const QString& programFolder, QWidget* parent = nullptr,
              MatrixRain::Random random = &ProcessRandom);
    ~TAboutBox() override;

    // Controls, named as the rest of the program knows them.
    QFrame* PanelEgg = nullptr;
    QLabel* ImageEgg = nullptr;
    QFrame* Panel1 = nullptr;
    QLabel* Image2 = nullptr;
    QFrame* Bevel1 = nullptr;
    QLabel* Image1 = nullptr;
    QLabel* Label2 = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* BitBtn2 = nullptr;
    QLabel* Label5 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* Credits1 = nullptr;
    QAction* Howtouninstall1 = nullptr;
    QAction* LicensePrivacyPolicy1 = nullptr;
    QTimer* tmTimer = nullptr;
    QTimer* TimerEgg = nullptr;

    // The animation's state and the surface its letters are drawn on.
    const MatrixRain& Rain() const { return rain_; }
    const QImage& OutCanvas() const { return outCanvas; }
    std::int32_t BitmapWidth() const { return bitmapWidth; }
    std::int32_t BitmapHeight() const { return bitmapHeight; }
    bool Dragging() const { return dragging; }

    // The animation.
    void StartMatrix();
    void SetupMatrix();
    void tmTimerTimer();

    // The hidden picture.
    void Image1DblClick();
    void ImageEggDblClick();
    void TimerEggTimer();

    // Event handlers.
    void BitBtn2Click();
    void Label5Click();
    void Credits1Click();
    void Howtouninstall1Click();
    void LicensePrivacyPolicy1Click();

    // Renders the logo and the hidden picture afresh at the screen's scale.
    void HighDPIImageYukle();

    // The maker's site without scheme or path, e.g. "www.meridux.invalid".
    static QString MakerHost();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    struct LetterFont;
    class CanvasPainter;

    void BuildControls();
    void FormCreate();
    void FormMouseDown(QMouseEvent* event);
    void FormMouseMove(QMouseEvent* event);
    void FormMouseUp(QMouseEvent* event);
    void OpenPage(const QString& scheme, const QString& path);

    pw::platform::Dialogs& dialogs_;
    pw::platform::Shell& shell_;
    const QString programFolder_;
    MatrixRain rain_;
    std::unique_ptr<LetterFont> letters_;
    bool screenWatched_ = false;  // the window's screen changes are followed

    QImage outCanvas;
    std::int32_t bitmapWidth = 0;
    std::int32_t bitmapHeight = 0;
    bool dragging = false;
    std::int32_t dx = 0;
    std::int32_t dy = 0;
};

}  // namespace pw::about
