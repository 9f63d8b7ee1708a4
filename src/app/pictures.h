#pragma once
// The program's pictures, addressed by name ("table", "arrow", ...): scalable drawings, crisp at
// any screen scale.

#include <QIcon>
#include <QString>

namespace pw::app {

QIcon Picture(const QString& name);

}  // namespace pw::app
