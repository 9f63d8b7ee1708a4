/*
 * Holds one process-wide title, created on first use and handed out as a copy.
 */
#include "identity/application_title.h"

namespace pw::identity {

namespace {
QString& Title() {
    static QString title;
    return title;
}
}  // namespace

QString ApplicationTitle() { return Title(); }

void SetApplicationTitle(const QString& title) { Title() = title; }

}  // namespace pw::identity
