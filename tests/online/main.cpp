// GoogleTest entry for the online tests: one QApplication for all of them, offscreen.

#include <QApplication>

#include <gtest/gtest.h>

#include "app/application_title.h"

namespace {

QtMessageHandler previousHandler = nullptr;

// The offscreen platform reports features it lacks; those lines say nothing about our code.
void DropOffscreenNoise(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (text.startsWith(QStringLiteral("This plugin does not support"))) return;
    if (previousHandler) previousHandler(type, context, text);
}

}  // namespace

int main(int argc, char* argv[]) {
    // Test discovery runs the program without the tests' environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    previousHandler = qInstallMessageHandler(DropOffscreenNoise);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    pw::app::SetApplicationTitle(QStringLiteral("Parcelwright"));
    return RUN_ALL_TESTS();
}
