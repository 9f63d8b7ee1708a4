// GoogleTest entry for the online and About window tests: one QApplication for all of them, offscreen.

#include <QApplication>

#include <gtest/gtest.h>

#include "identity/application_title.h"
#include "support/offscreen_noise.h"
#ifdef PW_TESTS_USE_HTTP
#include "platform/http_client.h"
#endif

int main(int argc, char* argv[]) {
#ifdef PW_TESTS_USE_HTTP
    pw::platform::StartHttpLibrary();
#endif
    // Test discovery runs the program without the tests' environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    pw::test::DropOffscreenNoise();
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    pw::identity::SetApplicationTitle(QStringLiteral("Parcelwright"));
    return RUN_ALL_TESTS();
}
