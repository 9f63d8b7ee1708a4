#pragma once
// The interface language: the language files in the "Languages" folder beside the executable,
// the mapping file LanguageCodes.csv that names one per Windows language identifier, and the
// one file loaded at start-up for Translate.

#include <QString>
#include <QStringList>
#include <cstdint>

namespace pw::i18n {

// Written only by LoadInterfaceLanguage, before any other thread exists; read-only afterwards.
struct InterfaceLanguage {
    QString LanguageFolder;       // executable folder + "/Languages", no trailing "/"
    QStringList LanguageFiles;    // names matching "*lang.txt", in the folder's own order
    QString LanguageFilePath;     // the loaded file; empty when none is loaded
    QStringList TranslationLines; // its lines, in file order
};

const InterfaceLanguage& CurrentInterfaceLanguage();

// Picks and loads the language file for userLanguageId (a Windows language identifier) from
// executableFolder + "/Languages". Replaces the previous state. Nothing is reported when there is
// no folder, no mapping file, no line for the identifier or no such file: every text stays
// English. Throws std::runtime_error with the system's text when the chosen file cannot be read
// or is not valid UTF-8; LanguageFilePath is then set and TranslationLines empty, so every text
// still stays English.
void LoadInterfaceLanguage(const QString& executableFolder, std::uint16_t userLanguageId);

// The names (not paths) of the files in folder that match "*lang.txt" (ASCII letters in any
// case), hidden ones included, folders left out; empty when the folder does not exist.
QStringList ListLanguageFiles(const QString& folder);

// The lines of LanguageCodes.csv: encoding from its byte-order mark (UTF-8, UTF-16 LE or BE),
// else the ANSI code page. Empty when it cannot be read.
QStringList ReadMappingLines(const QString& path, int ansiCodePage);

// The file name the mapping lines give for the identifier (first matching line wins), or empty.
QString MappedFileName(const QStringList& mappingLines, std::uint16_t userLanguageId);

// The lookup over given lines, as Translate does it.
QString TranslateWith(const QStringList& lines, const QString& english);

// Back to no language at all (tests only).
void UnloadInterfaceLanguage();

}  // namespace pw::i18n
