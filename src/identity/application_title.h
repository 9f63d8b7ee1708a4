#pragma once
// The application's title: the caption of the general error box. The program entry sets it.

#include <QString>

namespace pw::identity {

QString ApplicationTitle();
void SetApplicationTitle(const QString& title);

}  // namespace pw::identity
