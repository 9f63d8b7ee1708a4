#pragma once
// Requests to the maker's web service: one form-encoded POST (PostForm), the answer's lines, and
// the reader of their tagged items. No state is kept between calls; every call may come from
// any thread.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <string>

namespace pw::platform {
class HttpClient;
class RequestStop;
}

namespace pw::online {

// How a request is carried; the defaults give the system's client and certificate store.
struct RequestContext {
    pw::platform::HttpClient* client = nullptr;  // null: libcurl
    QString extraCaFile;  // a PEM file of authorities trusted besides the system's; empty: none
    pw::platform::RequestStop* stop = nullptr;   // ends the request at once when stopped
};

// Sends the fields ("name=value" lines, in order) as one form-encoded POST to the address and
// returns the answer's body, decoded by the charset it declares (UTF-8 when none).
// https: adds "Connection: close" and declares "; charset=utf-8"; an error status is an answer
// like any other. http: no extra header, no charset; an error status throws.
// Both time-outs (connecting, then waiting for the answer) are timeoutMs. Throws
// platform::HttpError with the client's message when no answer arrives.
QString PostForm(const QString& address, const QStringList& fields, int timeoutMs,
                 const RequestContext& context);
// The same with the system's client, trusting also $PARCELWRIGHT_CA_FILE.
QString PostForm(const QString& address, const QStringList& fields, int timeoutMs);

// "name=value" lines as a form body: split at the first "=", both halves percent-encoded from
// UTF-8 (upper-case hex; letters, digits and "-._~" kept), spaces as "+", pairs joined by "&".
QByteArray FormEncode(const QStringList& fields);

// The body as text, by the charset of its Content-Type ("text/plain; charset=ISO-8859-1");
// UTF-8 when none is declared or the charset is unknown.
QString DecodeAnswer(const std::string& body, const std::string& contentType);

// The lines of an answer: split at CR LF, a lone CR and a lone LF; a break at the very end
// makes no extra empty line. An empty text has no lines.
QStringList AnswerLines(const QString& answer);

// The value of a line "<tag>value</tag>" (the tag given in any case, compared in lower case,
// the line compared exactly); empty when the line has another form or either argument is empty.
QString ExtractTagValue(const QString& line, const QString& tag);

}  // namespace pw::online
