#include "i18n/translate.h"

#include "i18n/interface_language.h"

namespace pw::i18n {

QString TranslateWith(const QStringList& lines, const QString& english) {
    // A plain scan from the top: the first entry wins, an empty entry keeps the English text.
    const QString key = u'{' + english + u'}';
    for (const QString& line : lines) {
        if (!line.startsWith(key)) continue;
        const QString rest = line.mid(line.indexOf(u'}') + 1);
        return rest.isEmpty() ? english : rest;
    }
    return english;
}

QString Translate(const QString& english) {
    const InterfaceLanguage& language = CurrentInterfaceLanguage();
    if (language.LanguageFilePath.isEmpty()) return english;
    return TranslateWith(language.TranslationLines, english);
}

}  // namespace pw::i18n
