#pragma once
// Trimming as the settings and language files are read: blanks and control characters (every
// code up to U+0020) go from the ends of a name or a value.

#include <QChar>
#include <QString>

namespace pw::i18n {

inline bool IsBlankOrControl(QChar c) { return c.unicode() <= 0x20; }

inline QString Trimmed(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && IsBlankOrControl(text.at(begin))) ++begin;
    while (end > begin && IsBlankOrControl(text.at(end - 1))) --end;
    return text.mid(begin, end - begin);
}

inline QString TrimmedLeft(const QString& text) {
    qsizetype begin = 0;
    while (begin < text.size() && IsBlankOrControl(text.at(begin))) ++begin;
    return text.mid(begin);
}

}  // namespace pw::i18n
