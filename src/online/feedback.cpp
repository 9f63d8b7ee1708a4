/*
 * Turns what the user entered into the request's field list, sends it and judges the reply.
 * FeedbackFields takes the choice and the body from FeedbackMessage, which relies on ChoiceText
 * and FeedbackBody; ExchangeFeedback then blocks until it has an answer for IsFeedbackReceived to
 * read. FeedbackFields does not test the address, so the caller runs IsValidEmail first.
 */
#include "online/feedback.h"

#include <QRegularExpression>

#include "i18n/blank_trim.h"
#include "online/service.h"

namespace pw::online {

namespace {

const QString kLikeEnglish = QStringLiteral("I like it!");
const QString kDislikeEnglish = QStringLiteral("I dislike it!");

}  // namespace

bool IsValidEmail(const QString& address) {
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral(
        "^[a-zA-Z0-9_.+-]+@[a-zA-Z0-9-]+\\.[a-zA-Z0-9-.]*[a-zA-Z0-9]+$")));
    return pattern.match(address).hasMatch();
}

QString ChoiceText(const QString& english, const QString& caption) {
    if (caption == english) return english;
    return english + QStringLiteral(" (") + caption + u')';
}

QString FeedbackBody(const QString& text) {
    QString lines = text;
    // Pairs go first, or each would become two line ends: "a\r\nb\rc" turns into "a\nb\nc", then
    // "a\r\nb\r\nc".
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lines.replace(u'\r', u'\n');
    lines.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return pw::i18n::Trimmed(lines);
}

QString FeedbackMessage(const FeedbackInput& input) {
    QString message;
    if (input.choice == FeedbackChoice::Like)
        message = ChoiceText(kLikeEnglish, input.likeCaption) + u'\r';
    else if (input.choice == FeedbackChoice::Dislike)
        message = ChoiceText(kDislikeEnglish, input.dislikeCaption) + u'\r';
    return message + FeedbackBody(input.text);
}

QStringList FeedbackFields(const FeedbackInput& input, const QString& appWindowTitle,
                           const QString& appVersionText) {
    QStringList fields = {
        QStringLiteral("cmd=feedback"),
        QStringLiteral("appname=") + appWindowTitle,
        QStringLiteral("version=") + appVersionText,
        QStringLiteral("feedback=") + FeedbackMessage(input),
    };
    const QString email = pw::i18n::Trimmed(input.email);
    if (!email.isEmpty()) fields << QStringLiteral("email=") + email;
    return fields;
}

bool IsFeedbackReceived(const QString& answer) {
    return pw::i18n::Trimmed(answer) == QLatin1String("OK");
}

QString ExchangeFeedback(const QStringList& fields, pw::platform::RequestStop& stop) {
    RequestContext context;
    context.stop = &stop;
    // A missing answer becomes an empty text, which IsFeedbackReceived rejects.
    return ExchangeWithService(ServiceEndpoint::FromEnvironment(), kFeedbackPath, fields,
                               kFeedbackTimeoutMs, context)
        .answer.value_or(QString());
}

}  // namespace pw::online
