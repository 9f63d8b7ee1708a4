#pragma once
// A one-line text that never widens its window: a text too long for the room is shortened in
// the middle ("...") and shown whole as the tooltip.

#include <QFrame>
#include <QString>

namespace pw::app {

class ElidedLabel : public QFrame {
    Q_OBJECT

public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text);
    // What is drawn: the text, or its shortened form.
    QString displayedText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void UpdateToolTip();
    int TextRoom() const;

    QString text_;
};

}  // namespace pw::app
