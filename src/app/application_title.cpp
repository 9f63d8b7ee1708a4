/*
 * Keeps one title for the whole process, empty until SetApplicationTitle is first called.
 */
#include "app/application_title.h"

namespace pw::app {

namespace {
QString& Title() {
    static QString title;
    return title;
}
}  // namespace

QString ApplicationTitle() { return Title(); }

void SetApplicationTitle(const QString& title) { Title() = title; }

}  // namespace pw::app
