/*
 * Stores a tree of keys as folders under one root, and the values of a key as text lines in a file
 * inside its folder. KeyFolder checks a backslash-separated path and turns it into a folder path;
 * creating, reading and writing all go through it. WriteValue reads the whole file, changes one
 * entry in memory and replaces the file through QSaveFile. Nothing is cached between calls, so
 * each read goes to the disk.
 */
#include "platform/key_store.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

#include <stdexcept>
#include <utility>
#include <vector>

namespace pw::platform {

namespace {

// The values of a key, in the file ".values" of its folder: one "name=value" line each, with
// backslash, CR and LF in values written as \\, \r and \n.
const QString kValuesFile = QStringLiteral(".values");

using Values = std::vector<std::pair<QString, QString>>;

QString Escape(const QString& value) {
    QString escaped;
    for (const QChar c : value) {
        if (c == u'\\') escaped += QStringLiteral("\\\\");
        else if (c == u'\r') escaped += QStringLiteral("\\r");
        else if (c == u'\n') escaped += QStringLiteral("\\n");
        else escaped += c;
    }
    return escaped;
}

// No result means damaged text, which is different from an empty value: "name=" is valid and gives
// an empty string.
std::optional<QString> Unescape(const QString& text) {
    QString value;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'\\') {
            value += text[i];
            continue;
        }
        if (++i == text.size()) return std::nullopt;
        if (text[i] == u'\\') value += u'\\';
        else if (text[i] == u'r') value += u'\r';
        else if (text[i] == u'n') value += u'\n';
        else return std::nullopt;
    }
    return value;
}

// Names are written without escaping, so a "=" or a line break in one would change where the line
// is split on reading.
bool IsValueName(const QString& name) {
    return !name.isEmpty() && !name.contains(u'=') && !name.contains(u'\r') &&
           !name.contains(u'\n');
}

// Reads a values file; a damaged one (not UTF-8, a line without "=", a bad escape) reads as
// empty, so that one bad byte cannot make up a value.
Values ReadValues(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) return {};
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError()) return {};
    Values values;
    for (const QString& line : text.split(u'\n', Qt::SkipEmptyParts)) {
        const qsizetype equals = line.indexOf(u'=');
        // Covers a missing "=" (-1) and an empty name (0). The first "=" splits the line, so
        // "a=b=c" gives the value "b=c".
        if (equals <= 0) return {};
        std::optional<QString> value = Unescape(line.mid(equals + 1));
        if (!value) return {};
        values.emplace_back(line.left(equals), *value);
    }
    return values;
}

}  // namespace

KeyStore::KeyStore(QString rootFolder) : root_(std::move(rootFolder)) {}

QString KeyStore::KeyFolder(const QString& keyPath) const {
    if (root_.isEmpty()) throw std::runtime_error("There is no folder for the key store");
    const QStringList parts = keyPath.split(u'\\');
    for (const QString& part : parts) {
        // Refusing a leading dot keeps out "..", which would climb out of the folder, and
        // ".values", which would collide with the values file. Empty parts come from an empty path
        // or a leading, doubled or trailing backslash.
        if (part.isEmpty() || part.startsWith(u'.') || part.contains(u'/') ||
            part.contains(QChar(0)))
            throw std::runtime_error("Invalid key path: " + keyPath.toStdString());
    }
    return root_ + u'/' + parts.join(u'/');
}

void KeyStore::CreateKey(const QString& keyPath) const {
    const QString folder = KeyFolder(keyPath);
    if (!QDir().mkpath(folder))
        throw std::runtime_error("Cannot create the key folder " + folder.toStdString());
}

std::optional<QString> KeyStore::ReadValue(const QString& keyPath, const QString& name) const {
    QString folder;
    try {
        folder = KeyFolder(keyPath);
    } catch (const std::exception&) {
        // Reading treats an invalid path as a key without values, while CreateKey and WriteValue
        // throw for it.
        return std::nullopt;
    }
    for (const auto& [storedName, value] : ReadValues(folder + u'/' + kValuesFile))
        if (storedName == name) return value;
    return std::nullopt;
}

void KeyStore::WriteValue(const QString& keyPath, const QString& name, const QString& value) const {
    if (!IsValueName(name)) throw std::runtime_error("Invalid value name: " + name.toStdString());
    // The folder must exist before QSaveFile can create its temporary file there.
    CreateKey(keyPath);
    const QString path = KeyFolder(keyPath) + u'/' + kValuesFile;
    Values values = ReadValues(path);
    bool replaced = false;
    for (auto& [storedName, storedValue] : values) {
        if (storedName == name) {
            storedValue = value;
            replaced = true;
        }
    }
    if (!replaced) values.emplace_back(name, value);

    QByteArray content;
    for (const auto& [storedName, storedValue] : values)
        content += (storedName + u'=' + Escape(storedValue) + u'\n').toUtf8();
    QSaveFile file(path);
    // Until the commit succeeds the old file stays in place, so a failed write leaves the stored
    // values as they were.
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit())
        throw std::runtime_error("Cannot write " + path.toStdString() + ": " +
                                 file.errorString().toStdString());
}

}  // namespace pw::platform
