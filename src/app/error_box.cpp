/*
 * Prepares error texts for display: the whole text closed by a full stop for the message box, or
 * just its first sentence for a short view.
 */
#include "app/error_box.h"

#include "identity/application_title.h"
#include "platform/dialogs.h"

namespace pw::app {

QString WithFullStop(const QString& text) {
    if (text.isEmpty()) return text;
    // Compare whole code points: a character outside the BMP ends in a low surrogate.
    char32_t last = text.back().unicode();
    if (text.size() >= 2 && text.back().isLowSurrogate() && text[text.size() - 2].isHighSurrogate())
        last = QChar::surrogateToUcs4(text[text.size() - 2], text.back());
    // The test is code point order, so "?" (U+003F) and letters get a stop, while "!" (U+0021),
    // ")" and "." itself do not.
    return last > U'.' ? text + QLatin1Char('.') : text;
}

QString FirstSentence(const QString& text) {
    qsizetype end = text.indexOf(QStringLiteral(". "));
    // The earlier of the two breaks wins: "Disk full.\rRetry. Or stop" is cut at the carriage
    // return to "Disk full.", and the stop left over is chopped below.
    if (const qsizetype lineEnd = text.indexOf(u'\r'); lineEnd >= 0 && (end < 0 || lineEnd < end))
        end = lineEnd;
    QString sentence = (end < 0 ? text : text.left(end)).trimmed();
    if (sentence.endsWith(u'.')) sentence.chop(1);
    return sentence;
}

void ShowGeneralError(pw::platform::Dialogs& dialogs, QWidget* parent, const QString& text) {
    pw::platform::MessageRequest request;
    request.caption = identity::ApplicationTitle();
    request.text = WithFullStop(text);
    request.icon = pw::platform::MessageIcon::Error;
    request.buttons = static_cast<unsigned>(pw::platform::MessageButton::Ok);
    request.defaultButton = pw::platform::MessageButton::Ok;
    dialogs.ShowMessage(parent, request);
}

}  // namespace pw::app
