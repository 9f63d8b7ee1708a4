/*
 * Turns "name=value" fields into a form-encoded POST and the reply back into text that callers can
 * split and search. PostForm encodes the fields, fills a request whose headers depend on the
 * scheme, hands it to the client and decodes the body by its declared charset. AnswerLines and
 * ExtractTagValue are separate steps for the caller: first cut the text into lines, then read one
 * tagged value from a line. The functions share no state, so they impose no order beyond that.
 */
#include "online/web_request.h"

#include <QStringDecoder>
#include <QtGlobal>

#include "text/encodings.h"
#include "text/text_codec.h"
#include "platform/http_client.h"

namespace pw::online {

namespace {

bool KeptAsIs(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           c == '-' || c == '.' || c == '_' || c == '~';
}

// Works on UTF-8 bytes, not characters, so one letter may give several escapes: "é" is C3 A9 and
// becomes "%C3%A9".
void AppendEncoded(QByteArray& body, const QString& text) {
    static const char kHex[] = "0123456789ABCDEF";
    for (const char byte : text.toUtf8()) {
        // Where char is signed, a byte from 0x80 up would be negative and the shift below would
        // index outside kHex.
        const auto c = static_cast<unsigned char>(byte);
        if (KeptAsIs(c)) {
            body.append(byte);
        } else if (c == ' ') {
            body.append('+');
        } else {
            body.append('%');
            body.append(kHex[c >> 4]);
            body.append(kHex[c & 0x0F]);
        }
    }
}

// The charset parameter of a Content-Type value, lower case, quotes removed; empty when none.
QByteArray CharsetOf(const std::string& contentType) {
    const QList<QByteArray> parts = QByteArray::fromStdString(contentType).split(';');
    // Part 0 is the media type itself, so the search for parameters starts at 1.
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray part = parts[i].trimmed();
        const qsizetype equals = part.indexOf('=');
        if (equals < 0 || part.left(equals).trimmed().toLower() != "charset") continue;
        QByteArray value = part.mid(equals + 1).trimmed();
        // The size test keeps a lone quote mark from counting as both the opening and the closing
        // one.
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        return value.toLower();
    }
    return {};
}

// 1252 for "windows-1252" or "cp1252" when the engine knows the code page; else 0.
int WindowsCodePageOf(const QByteArray& charset) {
    for (const char* prefix : {"windows-", "cp"}) {
        if (!charset.startsWith(prefix)) continue;
        bool ok = false;
        const int codePage = charset.mid(qstrlen(prefix)).toInt(&ok);
        if (ok && pw::engine::IsSupportedAnsiCodePage(codePage)) return codePage;
    }
    return 0;
}

}  // namespace

QByteArray FormEncode(const QStringList& fields) {
    QByteArray body;
    for (const QString& field : fields) {
        // Each field adds at least its "=", so the body is empty only before the first field.
        if (!body.isEmpty()) body.append('&');
        const qsizetype equals = field.indexOf(u'=');
        // A field without "=" is sent as a name with an empty value. In "a=b=c" the second "="
        // belongs to the value, giving "a=b%3Dc".
        AppendEncoded(body, equals < 0 ? field : field.left(equals));
        body.append('=');
        if (equals >= 0) AppendEncoded(body, field.mid(equals + 1));
    }
    return body;
}

QString DecodeAnswer(const std::string& body, const std::string& contentType) {
    const QByteArray bytes = QByteArray::fromStdString(body);
    const QByteArray charset = CharsetOf(contentType);
    if (!charset.isEmpty() && charset != "utf-8" && charset != "utf8") {
        QStringDecoder decoder(charset.constData(), QStringDecoder::Flag::Stateless);
        if (decoder.isValid()) return decoder.decode(bytes);
        // Reached only when Qt has no decoder for the charset; if this finds no code page either,
        // the UTF-8 reading at the end applies.
        if (const int codePage = WindowsCodePageOf(charset); codePage != 0) {
            const auto decoder = pw::engine::MakeDecoder(pw::engine::Encoding::Ansi, codePage);
            std::string text(pw::engine::Decoder::MaxOutput(body.size()), '\0');
            const auto result = decoder->Decode(body.data(), body.size(), true, text.data());
            // The buffer was sized for the largest possible output, so only the bytes reported as
            // written are text.
            return QString::fromUtf8(text.data(), static_cast<qsizetype>(result.written));
        }
    }
    return QString::fromUtf8(bytes);
}

QString PostForm(const QString& address, const QStringList& fields, int timeoutMs,
                 const RequestContext& context) {
    const bool https = address.toLower().startsWith(QStringLiteral("https://"));
    pw::platform::HttpRequest request;
    request.url = address.toStdString();
    request.body = FormEncode(fields).toStdString();
    if (https) {
        request.headers = {"Connection: close",
                           "Content-Type: application/x-www-form-urlencoded; charset=utf-8"};
    } else {
        request.headers = {"Content-Type: application/x-www-form-urlencoded"};
    }
    request.connectTimeoutMs = timeoutMs;
    request.responseTimeoutMs = timeoutMs;
    request.extraCaFile = context.extraCaFile.toStdString();
    request.stop = context.stop;

    pw::platform::HttpClient& client =
        context.client ? *context.client : pw::platform::SystemHttpClient();
    const pw::platform::HttpResponse response = client.Post(request);
    // Over http an error status must throw, since its page would otherwise pass for an answer;
    // over https the body is returned whatever the status.
    if (!https && response.status >= 400) {
        throw pw::platform::HttpError(response.statusLine.empty()
                                          ? "HTTP status " + std::to_string(response.status)
                                          : response.statusLine);
    }
    return DecodeAnswer(response.body, response.contentType);
}

QString PostForm(const QString& address, const QStringList& fields, int timeoutMs) {
    RequestContext context;
    context.extraCaFile = qEnvironmentVariable("PARCELWRIGHT_CA_FILE");
    return PostForm(address, fields, timeoutMs, context);
}

QStringList AnswerLines(const QString& answer) {
    QStringList lines;
    QString line;
    for (qsizetype i = 0; i < answer.size(); ++i) {
        const QChar c = answer[i];
        if (c == u'\r' || c == u'\n') {
            lines.append(line);
            line.clear();
            // Skips the LF of a CR LF pair, which would otherwise add an empty line. Blank lines
            // inside the text are kept: "a\r\n\r\nb" gives "a", "" and "b".
            if (c == u'\r' && i + 1 < answer.size() && answer[i + 1] == u'\n') ++i;
        } else {
            line.append(c);
        }
    }
    if (!line.isEmpty()) lines.append(line);
    return lines;
}

QString ExtractTagValue(const QString& line, const QString& tag) {
    if (line.isEmpty() || tag.isEmpty()) return {};
    const QString lower = tag.toLower();
    const QString opening = u'<' + lower + u'>';
    const QString closing = QStringLiteral("</") + lower + u'>';
    // Keeps the length computed for the value from going negative.
    if (line.size() < opening.size() + closing.size()) return {};
    if (!line.startsWith(opening) || !line.endsWith(closing)) return {};
    // For "<ver>2.1</ver>" and the tag "VER", 14 - 5 - 6 leaves 3 characters, "2.1". An empty
    // value gives the same result as a line that does not match.
    return line.mid(opening.size(), line.size() - opening.size() - closing.size());
}

}  // namespace pw::online
