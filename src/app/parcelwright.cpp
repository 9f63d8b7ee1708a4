// Parcelwright: cuts a large CSV file into packages of N rows.

#include <QApplication>

#include "app/app_form.h"
#include "app/application_title.h"
#include "app/pictures.h"
#include "platform/dialogs.h"
#include "platform/named_object.h"

int main(int argc, char* argv[]) {
    // Held for the life of the process; nothing waits on it, so a second instance runs as well.
    const pw::platform::NamedObject instanceName("MERIDUX_Parcelwright");

    QApplication application(argc, argv);
    pw::app::SetApplicationTitle(QStringLiteral("Parcelwright"));
    QApplication::setWindowIcon(pw::app::Picture(QStringLiteral("parcelwright")));

    const auto dialogs = pw::platform::CreateQtDialogs();
    pw::app::TAppForm form(*dialogs);
    form.show();
    return QApplication::exec();
}
