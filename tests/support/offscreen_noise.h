#pragma once
// For the programs that run Qt tests offscreen.

#include <QString>
#include <QtGlobal>

namespace pw::test {

// The offscreen platform reports features it lacks; those lines say nothing about our code and
// are dropped from the log. Everything else goes where it went before.
inline void DropOffscreenNoise() {
    static QtMessageHandler previous = nullptr;
    previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext& context, const QString& text) {
            if (text.startsWith(QStringLiteral("This plugin does not support"))) return;
            if (previous) previous(type, context, text);
        });
}

}  // namespace pw::test
