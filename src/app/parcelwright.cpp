// Parcelwright: cuts a large CSV file into packages of N rows.

#include <QApplication>

#include <string>
#include <vector>

#include "app/app_environment.h"
#include "app/app_form.h"
#include "identity/application_title.h"
#include "identity/pictures.h"
#include "platform/dialogs.h"
#include "platform/http_client.h"
#include "platform/named_object.h"
#include "platform/process_start.h"
#include "platform/shell.h"

int main(int argc, char* argv[]) {
    pw::platform::StartHttpLibrary();
    pw::platform::OpenClosedStandardDescriptors();
    pw::platform::IgnoreFileSizeLimitSignal();
    // Held for the life of the process; nothing waits on it, so a second instance runs as well.
    const pw::platform::NamedObject instanceName("MERIDUX_Parcelwright");

    QApplication application(argc, argv);
    // The file and folder choosers and the standard buttons follow the desktop's language.
    const auto systemDialogTexts = pw::platform::InstallSystemDialogTranslations();
    pw::identity::SetApplicationTitle(QStringLiteral("Parcelwright"));
    QApplication::setWindowIcon(pw::identity::Picture(QStringLiteral("parcelwright")));

    // What Qt left of the command line (it takes its own options out): the path of a file to
    // split, possibly in several pieces. Kept as bytes, since file names need not be UTF-8.
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);

    const auto dialogs = pw::platform::CreateQtDialogs();
    pw::app::TAppForm form(*dialogs, pw::platform::DesktopShell(),
                           pw::app::AppEnvironment::ForThisProcess(std::move(arguments)));
    form.show();
    return QApplication::exec();
}
