/*
 * Turns SVG drawings from the program's resources into icons and pixmaps. Picture leaves the
 * scaling to QIcon, while the other two paint the drawing themselves at given sizes and scales.
 */
#include "identity/pictures.h"

#include <QPainter>
#include <QSvgRenderer>

namespace pw::identity {

QIcon Picture(const QString& name) {
    const QString file = QStringLiteral(":/icons/") + name + QStringLiteral(".svg");
    QIcon icon(file);
    // Drawn pictures already say "disabled" where they need to; Qt's own greying is only for
    // the others.
    if (name.endsWith(QStringLiteral("-disabled"))) icon.addFile(file, QSize(), QIcon::Disabled);
    return icon;
}

QIcon TurnedPicture(const QString& name, qreal degrees, QSize size) {
    QSvgRenderer renderer(QStringLiteral(":/icons/") + name + QStringLiteral(".svg"));
    QIcon icon;
    for (const qreal scale : {1.0, 1.25, 1.5, 2.0, 3.0}) {
        // Size 16x16 at scale 1.5 makes 24x24 device pixels; with the ratio set, painting still
        // uses 16x16 coordinates.
        QPixmap pixmap(size * scale);
        pixmap.setDevicePixelRatio(scale);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        const QSizeF logical(size);
        // Rotation is about the origin, so the centre is moved there and back; the translation
        // written last acts on the drawing first.
        painter.translate(logical.width() / 2, logical.height() / 2);
        painter.rotate(degrees);
        painter.translate(-logical.width() / 2, -logical.height() / 2);
        renderer.render(&painter, QRectF(QPointF(0, 0), logical));
        // Painting must end before the icon takes the pixmap.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

QPixmap RenderPicture(const QString& name, QSize size, qreal devicePixelRatio) {
    QPixmap pixmap(size * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(QStringLiteral(":/icons/") + name + QStringLiteral(".svg"));
    renderer.setAspectRatioMode(Qt::IgnoreAspectRatio);
    QPainter painter(&pixmap);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return pixmap;
}

}  // namespace pw::identity
