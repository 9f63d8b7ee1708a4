/*
 * Makes a plain frame pass for a radio button with assistive technology. A tile is marked by a
 * property that points to its caption label; the factory answers for marked widgets alone, and the
 * interface it returns reads name and checked state from the live widgets at each query, so no
 * copy has to be kept in step. A press comes back to the tile as a key event, while changes of
 * state must be announced by the caller.
 */
#include "online/choice_tile_access.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QVariant>

namespace pw::online {

namespace {

constexpr const char* kCaptionProperty = "pwChoiceTileCaption";

// Null for an object without the property, which is how the factory tells tiles from other
// widgets.
QLabel* CaptionOf(const QObject* tile) {
    return qobject_cast<QLabel*>(tile->property(kCaptionProperty).value<QObject*>());
}

class ChoiceTileAccessible final : public QAccessibleWidget {
public:
    explicit ChoiceTileAccessible(QWidget* tile) : QAccessibleWidget(tile, QAccessible::RadioButton) {}

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name) {
            if (const QLabel* caption = CaptionOf(widget())) return caption->text();
        }
        return QAccessibleWidget::text(kind);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.checked = static_cast<const QFrame*>(widget())->frameShadow() == QFrame::Sunken;
        return state;
    }

    QStringList actionNames() const override {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& name) override {
        if (name != pressAction()) {
            QAccessibleWidget::doAction(name);
            return;
        }
        // The window handles Space on a tile: it chooses it.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QCoreApplication::sendEvent(widget(), &press);
    }
};

// A null result lets Qt go on to its other factories.
QAccessibleInterface* ChoiceTileFactory(const QString& /*className*/, QObject* object) {
    if (!object || !object->isWidgetType() || !CaptionOf(object)) return nullptr;
    return new ChoiceTileAccessible(static_cast<QWidget*>(object));
}

}  // namespace

void MakeChoiceTileAccessible(QFrame* tile, QLabel* caption) {
    // Installs the factory once, however many tiles are made.
    static const bool installed = [] {
        QAccessible::installFactory(&ChoiceTileFactory);
        return true;
    }();
    (void)installed;
    tile->setProperty(kCaptionProperty, QVariant::fromValue<QObject*>(caption));
}

void TellChoiceTileChanged(QFrame* tile) {
    QAccessible::State changed;
    // The event carries which flags changed, not their new values, so this is true for a tile
    // being released too.
    changed.checked = true;
    QAccessibleStateChangeEvent event(tile, changed);
    QAccessible::updateAccessibility(&event);
}

}  // namespace pw::online
