/*
 * Strict decoding for files that must be valid UTF-8, and the line splitting shared by language
 * and mapping files.
 */
#include "i18n/strict_utf8.h"

#include <QStringDecoder>

namespace pw::i18n {

std::optional<QString> DecodeStrictUtf8(const QByteArray& bytes) {
    // The decoder drops a leading byte-order mark and flags every malformed sequence.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    // The conversion runs when the result becomes a QString, so the error flag means something
    // only after that.
    if (decoder.hasError()) return std::nullopt;
    return text;
}

QStringList SplitTextLines(const QString& text) {
    QStringList lines;
    qsizetype end = text.indexOf(QChar(u'\0'));
    if (end < 0) end = text.size();
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < end) {
        const QChar c = text.at(i);
        if (c == u'\r' || c == u'\n') {
            lines.append(text.mid(start, i - start));
            // CR LF counts as one break: "a\r\nb\n" gives "a" and "b", and start then equals end,
            // so no empty line follows.
            if (c == u'\r' && i + 1 < end && text.at(i + 1) == u'\n') ++i;
            start = ++i;
        } else {
            ++i;
        }
    }
    if (start < end) lines.append(text.mid(start, end - start));
    return lines;
}

}  // namespace pw::i18n
