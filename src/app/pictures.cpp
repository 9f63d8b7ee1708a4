#include "app/pictures.h"

namespace pw::app {

QIcon Picture(const QString& name) {
    const QString file = QStringLiteral(":/icons/") + name + QStringLiteral(".svg");
    QIcon icon(file);
    // Drawn pictures already say "disabled" where they need to; Qt's own greying is only for
    // the others.
    if (name.endsWith(QStringLiteral("-disabled"))) icon.addFile(file, QSize(), QIcon::Disabled);
    return icon;
}

}  // namespace pw::app
