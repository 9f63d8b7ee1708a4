/*
 * Draws one line of text in a frame and shortens it in the middle when the room is too small. The
 * full text is kept, and what is shown is worked out from the current width each time it is
 * needed. A new text or a new size therefore also has to refresh the tool tip.
 */
#include "app/elided_label.h"

#include <QPainter>
#include <QResizeEvent>
#include <QStyle>

namespace pw::app {

namespace {
constexpr int kTextMargin = 3;  // between the frame and the text, each side
}

ElidedLabel::ElidedLabel(QWidget* parent) : QFrame(parent) {
    // Ignored lets a layout make the label narrower than its text, so a long path cannot widen the
    // window.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidedLabel::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    UpdateToolTip();
    update();
}

// Never negative: a contents width of 4 would give 4 - 6 = -2 and becomes 0.
int ElidedLabel::TextRoom() const { return std::max(0, contentsRect().width() - 2 * kTextMargin); }

QString ElidedLabel::displayedText() const {
    return fontMetrics().elidedText(text_, Qt::ElideMiddle, TextRoom());
}

QSize ElidedLabel::sizeHint() const {
    const QMargins margins = contentsMargins();
    return {fontMetrics().horizontalAdvance(text_) + 2 * kTextMargin + margins.left() +
                margins.right(),
            fontMetrics().height() + margins.top() + margins.bottom()};
}

// Leaves the text's width out, unlike sizeHint, because the text can be shortened.
QSize ElidedLabel::minimumSizeHint() const {
    const QMargins margins = contentsMargins();
    return {2 * kTextMargin + margins.left() + margins.right(),
            fontMetrics().height() + margins.top() + margins.bottom()};
}

void ElidedLabel::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    QPainter painter(this);
    const QRect room = contentsRect().adjusted(kTextMargin, 0, -kTextMargin, 0);
    style()->drawItemText(&painter, room, Qt::AlignLeft | Qt::AlignVCenter, palette(),
                          isEnabled(), displayedText(), foregroundRole());
}

// The width decides whether the text is shortened, so the tool tip may have to appear or go.
void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    UpdateToolTip();
}

void ElidedLabel::UpdateToolTip() {
    // Only a shortened text needs the whole one beside it.
    setToolTip(displayedText() != text_ ? text_ : QString());
}

}  // namespace pw::app
