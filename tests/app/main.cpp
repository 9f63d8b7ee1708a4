// GoogleTest entry for the window tests: one QApplication for all of them, offscreen unless a
// display platform was asked for. With "--screenshot DIR" it runs no tests and instead saves
// pictures of the windows in known states (scripts/screenshots.sh).

#include <QApplication>
#include <QString>

#include <gtest/gtest.h>

#include <cstring>

#include "identity/application_title.h"
#include "platform/http_client.h"
#include "screenshots.h"
#include "support/offscreen_noise.h"

int main(int argc, char* argv[]) {
    pw::platform::StartHttpLibrary();
    QString screenshots;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--screenshot") == 0)
            screenshots = QString::fromLocal8Bit(argv[i + 1]);

    // Test discovery runs the program without the tests' environment.
    if (screenshots.isEmpty() && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    pw::test::DropOffscreenNoise();
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    pw::identity::SetApplicationTitle(QStringLiteral("Parcelwright"));
    if (!screenshots.isEmpty()) return pw::app::testing::SaveScreenshots(screenshots);
    return RUN_ALL_TESTS();
}
