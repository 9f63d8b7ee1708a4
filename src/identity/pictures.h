#pragma once
// The program's pictures, addressed by name ("table", "arrow", ...): scalable drawings, crisp at
// any screen scale.

#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>

namespace pw::identity {

QIcon Picture(const QString& name);

// The picture turned clockwise by `degrees`, drawn for an icon of `size` at the common screen
// scales.
QIcon TurnedPicture(const QString& name, qreal degrees, QSize size);

// The picture drawn afresh to fill size (stretched) at the given screen scale.
QPixmap RenderPicture(const QString& name, QSize size, qreal devicePixelRatio);

}  // namespace pw::identity
