// libFuzzer target: the language files as the program loads them at start-up.
//
// The first byte picks the ANSI code page of the mapping file, the next two the user's language
// identifier and the fourth how many of the following bytes (at most) are LanguageCodes.csv; the
// rest is the language file "Fuzz.lang.txt". Both are written into a throw-away Languages folder and
// loaded as at start-up. Checked: loading ends normally or with std::runtime_error; the lines hold
// no line break; every lookup gives the English text or what follows its "{...}" key in a line;
// the mapping's choice is a trimmed name from one of its lines.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

#include "fuzz_check.h"
#include "i18n/interface_language.h"
#include "i18n/strict_utf8.h"
#include "i18n/translate.h"

namespace {

void Put(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        std::abort();
    }
}

bool HasBreak(const QString& line) { return line.contains(u'\r') || line.contains(u'\n'); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    static const int kCodePages[] = {1252, 1250, 1251, 874, 932, 936, 949, 950};
    const int codePage = kCodePages[data[0] % (sizeof kCodePages / sizeof kCodePages[0])];
    const auto languageId = static_cast<std::uint16_t>(data[1] << 8 | data[2]);
    const QByteArray rest(reinterpret_cast<const char*>(data + 4), static_cast<qsizetype>(size - 4));
    const qsizetype cut = std::min<qsizetype>(data[3], rest.size());
    const QByteArray mapping = rest.left(cut);
    const QByteArray language = rest.mid(cut);

    // One folder for the whole run, in memory when the machine has /dev/shm.
    static const QTemporaryDir folder(QDir(QStringLiteral("/dev/shm")).exists()
                                          ? QStringLiteral("/dev/shm/pw-language-fuzz-XXXXXX")
                                          : QDir::tempPath() + QStringLiteral("/pw-language-fuzz-XXXXXX"));
    if (!folder.isValid() || !QDir(folder.path()).mkpath(QStringLiteral("Languages"))) std::abort();
    const QString languages = folder.path() + QStringLiteral("/Languages");
    const QString mappingPath = languages + QStringLiteral("/LanguageCodes.csv");
    Put(mappingPath, mapping);
    Put(languages + QStringLiteral("/Fuzz.lang.txt"), language);

    const QStringList mappingLines = pw::i18n::ReadMappingLines(mappingPath, codePage);
    for (const QString& line : mappingLines) CHECK(!HasBreak(line));
    const QString chosen = pw::i18n::MappedFileName(mappingLines, languageId);
    if (!chosen.isEmpty()) {
        bool fromALine = false;
        for (const QString& line : mappingLines) fromALine = fromALine || line.contains(chosen);
        CHECK(fromALine);
        CHECK(chosen.front().unicode() > 0x20 && chosen.back().unicode() > 0x20);
    }

    try {
        pw::i18n::LoadInterfaceLanguage(folder.path(), languageId);
    } catch (const std::runtime_error&) {
        // Unreadable or not UTF-8: refused with a message, every text stays English.
        CHECK(pw::i18n::CurrentInterfaceLanguage().TranslationLines.isEmpty());
    }
    const pw::i18n::InterfaceLanguage& loaded = pw::i18n::CurrentInterfaceLanguage();
    for (const QString& line : loaded.TranslationLines) CHECK(!HasBreak(line));

    // Look up the key of every line (and a text no line has).
    QStringList englishTexts{QStringLiteral("Cancel")};
    for (const QString& line : loaded.TranslationLines) {
        const qsizetype close = line.indexOf(u'}');
        if (line.startsWith(u'{') && close > 0) englishTexts.append(line.mid(1, close - 1));
    }
    for (const QString& english : englishTexts) {
        const QString shown = pw::i18n::Translate(english);
        if (shown == english) continue;
        bool found = false;
        for (const QString& line : loaded.TranslationLines) found = found || line.endsWith(shown);
        CHECK(found);
    }
    pw::i18n::UnloadInterfaceLanguage();
    return 0;
}
