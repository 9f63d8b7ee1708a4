#pragma once
// What the feedback window sends and how it reads the answer, apart from the window itself.

#include <QString>
#include <QStringList>

#include <functional>

namespace pw::platform {
class RequestStop;
}

namespace pw::online {

// The message box texts at most, and the address.
constexpr int kFeedbackMaxLength = 10000;
constexpr int kEmailMaxLength = 100;
// Connecting and waiting for the answer, each attempt.
constexpr int kFeedbackTimeoutMs = 3000;

// True when the whole address matches the pattern the service accepts, case-sensitively.
bool IsValidEmail(const QString& address);

enum class FeedbackChoice { None, Like, Dislike };

// What the user said, as the window holds it.
struct FeedbackInput {
    FeedbackChoice choice = FeedbackChoice::None;
    QString likeCaption;     // the caption of the "I like it!" panel, translated or not
    QString dislikeCaption;  // the same for "I dislike it!"
    QString text;            // the message as typed
    QString email;           // the address as typed
};

// The text of a choice: the English words, followed by the translated caption in brackets when
// an interface language renders them differently.
QString ChoiceText(const QString& english, const QString& caption);

// The message without ends of blanks and control characters, its lines joined by CR LF.
QString FeedbackBody(const QString& text);

// The "feedback" field: the choice's text and a CR when a choice is made, then the body.
QString FeedbackMessage(const FeedbackInput& input);

// The request's fields in order: cmd, appname, version, feedback, and email only when the
// trimmed address is not empty.
QStringList FeedbackFields(const FeedbackInput& input, const QString& appWindowTitle,
                           const QString& appVersionText);

// "OK" with any blanks or line breaks around it; nothing else, not even "ok".
bool IsFeedbackReceived(const QString& answer);

// Sends the fields to the feedback exchange of the maker's web service (https, then http once
// when that raised) and returns the answer; empty when both attempts raised. Blocks until then,
// or until `stop` is stopped (from another thread), which ends the exchange at once.
using FeedbackExchange =
    std::function<QString(const QStringList& fields, pw::platform::RequestStop& stop)>;

// The feedback exchange with the maker's web service, where the environment says it is, with
// the feedback time-out. Safe from any thread.
QString ExchangeFeedback(const QStringList& fields, pw::platform::RequestStop& stop);

}  // namespace pw::online
