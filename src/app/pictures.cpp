#include "app/pictures.h"

#include <QPainter>
#include <QSvgRenderer>

namespace pw::app {

QIcon Picture(const QString& name) {
    const QString file = QStringLiteral(":/icons/") + name + QStringLiteral(".svg");
    QIcon icon(file);
    // Drawn pictures already say "disabled" where they need to; Qt's own greying is only for
    // the others.
    if (name.endsWith(QStringLiteral("-disabled"))) icon.addFile(file, QSize(), QIcon::Disabled);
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

}  // namespace pw::app
