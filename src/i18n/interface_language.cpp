/*
 * Finds the translation file for a Windows language identifier and loads its lines into
 * g_language, the one state that CurrentInterfaceLanguage hands out. LoadInterfaceLanguage drives
 * the rest: ListLanguageFiles collects the candidates, ReadMappingLines and MappedFileName turn
 * the identifier into a name, and only a candidate with that name is opened. The two files fail
 * differently: an unreadable mapping file counts as none, while a chosen language file that can't
 * be read or decoded throws.
 */
#include "i18n/interface_language.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <stdexcept>

#include "text/text_codec.h"
#include "i18n/blank_trim.h"
#include "i18n/strict_utf8.h"
#include "platform/ansi_codepage.h"

namespace pw::i18n {

namespace {

// Assigned in place on load and unload, so a reference handed out earlier stays valid and shows
// the new state.
InterfaceLanguage g_language;

// Only A-Z are folded, as the file system's name comparison does.
QString AsciiLower(QString text) {
    for (QChar& c : text) {
        if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() + (u'a' - u'A'));
    }
    return text;
}

// The decoder writes UTF-8, which is then turned into a QString. The buffer has the decoder's
// largest output size and may start uninitialized, because only the bytes written are kept.
QString DecodeAnsi(const QByteArray& bytes, int codePage) {
    std::unique_ptr<engine::Decoder> decoder = engine::MakeDecoder(engine::Encoding::Ansi, codePage);
    QByteArray utf8(static_cast<qsizetype>(engine::Decoder::MaxOutput(static_cast<size_t>(bytes.size()))),
                    Qt::Uninitialized);
    const engine::Decoder::Result result = decoder->Decode(
        bytes.constData(), static_cast<size_t>(bytes.size()), true, utf8.data());
    utf8.truncate(static_cast<qsizetype>(result.written));
    return QString::fromUtf8(utf8);
}

}  // namespace

const InterfaceLanguage& CurrentInterfaceLanguage() { return g_language; }

void UnloadInterfaceLanguage() { g_language = InterfaceLanguage(); }

QStringList ListLanguageFiles(const QString& folder) {
    QStringList names;
    QDirIterator entries(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (entries.hasNext()) {
        entries.next();
        const QString name = entries.fileName();
        if (entries.fileInfo().isDir()) continue;
        // "German.LANG.TXT" matches, and so does a file called just "lang.txt". The name is added
        // in its own spelling, which is needed to open it where case matters.
        if (AsciiLower(name).endsWith(QLatin1String("lang.txt"))) names.append(name);
    }
    return names;
}

QStringList ReadMappingLines(const QString& path, int ansiCodePage) {
    try {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) return {};
        const QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError) return {};
        QString text;
        // A byte-order mark picks the encoding and is cut off before decoding: FF FE 31 00 gives
        // "1". The ANSI code page comes last, as it has no mark to test for.
        if (bytes.startsWith("\xEF\xBB\xBF")) {
            text = QString::fromUtf8(bytes.mid(3));
        } else if (bytes.startsWith("\xFF\xFE")) {
            QStringDecoder decoder(QStringConverter::Utf16LE);
            text = decoder.decode(bytes.mid(2));
        } else if (bytes.startsWith("\xFE\xFF")) {
            QStringDecoder decoder(QStringConverter::Utf16BE);
            text = decoder.decode(bytes.mid(2));
        } else {
            text = DecodeAnsi(bytes, ansiCodePage);
        }
        return SplitTextLines(text);
    } catch (const std::exception&) {
        return {};  // an unreadable mapping file is the same as none
    }
}

// Cuts at the first comma, so a file name may itself hold commas: for 1031, the line "1031, German
// lang.txt" gives "German lang.txt". The identifier is compared as text, so "01031" doesn't match.
// A matching line with nothing after the comma ends the search with an empty name.
QString MappedFileName(const QStringList& mappingLines, std::uint16_t userLanguageId) {
    const QString code = QString::number(userLanguageId);
    for (const QString& line : mappingLines) {
        const qsizetype comma = line.indexOf(u',');
        if (comma < 0) continue;
        if (Trimmed(line.left(comma)) == code) return Trimmed(line.mid(comma + 1));
    }
    return QString();
}

void LoadInterfaceLanguage(const QString& executableFolder, std::uint16_t userLanguageId) {
    // Cleared first, so that each early return below leaves no language loaded.
    g_language = InterfaceLanguage();
    QString base = executableFolder;
    if (!base.endsWith(u'/')) base += u'/';
    g_language.LanguageFolder = base + QStringLiteral("Languages");
    const QString& folder = g_language.LanguageFolder;
    if (!QFileInfo(folder).isDir()) return;
    g_language.LanguageFiles = ListLanguageFiles(folder);

    QString chosen;
    const QString mappingPath = folder + QStringLiteral("/LanguageCodes.csv");
    if (QFileInfo(mappingPath).isFile()) {
        const QString target = AsciiLower(MappedFileName(
            ReadMappingLines(mappingPath, platform::ActiveAnsiCodePage()), userLanguageId));
        if (!target.isEmpty()) {
            // The name is taken from the folder's list and not from the mapping, which gives the
            // spelling on disk. A mapped name with a folder part, or one not ending in "lang.txt",
            // matches nothing.
            for (const QString& name : g_language.LanguageFiles) {
                if (AsciiLower(name) == target) {
                    chosen = name;
                    break;
                }
            }
        }
    }
    const QString path = folder + u'/' + chosen;
    if (chosen.isEmpty() || !QFileInfo(path).isFile()) return;

    g_language.LanguageFilePath = path;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // Both texts go into one arg call, so a "%2" inside the path isn't taken for a
        // placeholder.
        throw std::runtime_error(
            QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString()).toStdString());
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) throw std::runtime_error(file.errorString().toStdString());
    const std::optional<QString> text = DecodeStrictUtf8(bytes);
    if (!text) throw std::runtime_error(kNoUnicodeMapping);
    g_language.TranslationLines = SplitTextLines(*text);
}

}  // namespace pw::i18n
