/*
 * Keeps an INI file as a list of sections, each a list of entries, in file order. Load() decodes
 * the bytes and hands them to SetText(), reads and writes then work on the lists alone, and
 * UpdateFile() puts the result of Serialize() on disk. Lookups are linear and ignore case.
 * OpenSettingsFile() wraps loading with the recovery from an unusable file, so start-up gets an
 * object to work with even then.
 */
#include "app/settings_file.h"

#include <QFile>
#include <QSaveFile>

#include <stdexcept>

#include "i18n/blank_trim.h"
#include "i18n/strict_utf8.h"

namespace pw::app {

namespace {

using pw::i18n::Trimmed;
using pw::i18n::TrimmedLeft;

bool SameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

int HexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') return u - u'0';
    if (u >= u'a' && u <= u'f') return u - u'a' + 10;
    if (u >= u'A' && u <= u'F') return u - u'A' + 10;
    return -1;
}

}  // namespace

std::optional<int> ParseIniInteger(const QString& text) {
    constexpr qint64 kMax = 2147483647;
    // A bare "0x" is too short for this branch and fails further down at its "x", as does a signed
    // "-0x10".
    if (text.size() > 2 && text.at(0) == u'0' && (text.at(1) == u'x' || text.at(1) == u'X')) {
        qint64 value = 0;
        for (qsizetype i = 2; i < text.size(); ++i) {
            const int digit = HexDigit(text.at(i));
            if (digit < 0) return std::nullopt;
            value = value * 16 + digit;
            // Checked after each digit, so value cannot overflow however long the text is:
            // "0x7FFFFFFF" passes, "0x80000000" does not.
            if (value > kMax) return std::nullopt;
        }
        return static_cast<int>(value);
    }
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-')) {
        negative = text.at(i) == u'-';
        ++i;
    }
    if (i == text.size()) return std::nullopt;
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        if (u < u'0' || u > u'9') return std::nullopt;
        value = value * 10 + (u - u'0');
        // One more than kMax is let through because the sign is not applied yet: "-2147483648"
        // fits an int, while the check after the loop turns down "2147483648".
        if (value > kMax + 1) return std::nullopt;
    }
    if (negative) value = -value;
    if (value > kMax || value < -kMax - 1) return std::nullopt;
    return static_cast<int>(value);
}

SettingsFile::SettingsFile(QString path) : path_(std::move(path)) {}

void SettingsFile::Load() {
    QFile file(path_);
    // A missing file means empty settings, not an error; OpenSettingsFile() relies on this after
    // removing a bad file.
    if (!file.exists()) {
        sections_.clear();
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error(QStringLiteral("Cannot open file \"%1\". %2")
                                     .arg(path_, file.errorString()).toStdString());
    }
    const QByteArray bytes = file.readAll();
    // readAll() returns whatever it got even when reading failed midway, so only error() tells a
    // cut-off file from a whole one.
    if (file.error() != QFileDevice::NoError) {
        throw std::runtime_error(file.errorString().toStdString());
    }
    // sections_ is not touched until the whole text has decoded, so a throw from here or above
    // leaves the earlier content as it was.
    const std::optional<QString> text = i18n::DecodeStrictUtf8(bytes);
    if (!text) throw std::runtime_error(i18n::kNoUnicodeMapping);
    SetText(*text);
}

void SettingsFile::SetText(const QString& text) {
    sections_.clear();
    Section* current = nullptr;
    for (const QString& raw : i18n::SplitTextLines(text)) {
        const QString line = Trimmed(raw);
        if (line.isEmpty() || line.startsWith(u';')) continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            const QString name = Trimmed(line.mid(1, line.size() - 2));
            // A section name seen again, in whatever case, continues the earlier section, so at
            // the next write its keys stand in that first block.
            current = FindSection(name);
            if (current == nullptr) {
                sections_.push_back(Section{name, {}});
                // push_back may move the sections in memory, which would leave an older pointer
                // dangling; current is therefore taken anew after it.
                current = &sections_.back();
            }
            continue;
        }
        if (current == nullptr) continue;  // before the first section
        // The first "=" splits the line: "Path = a=b" gives the key "Path" and the value "a=b".
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0) {
            current->entries.push_back(Entry{line, std::nullopt});
        } else {
            current->entries.push_back(
                Entry{Trimmed(line.left(equals)), TrimmedLeft(line.mid(equals + 1))});
        }
    }
}

SettingsFile::Section* SettingsFile::FindSection(const QString& name) {
    for (Section& section : sections_) {
        if (SameName(section.name, name)) return &section;
    }
    return nullptr;
}

const SettingsFile::Section* SettingsFile::FindSection(const QString& name) const {
    for (const Section& section : sections_) {
        if (SameName(section.name, name)) return &section;
    }
    return nullptr;
}

std::optional<QString> SettingsFile::Value(const QString& section, const QString& key) const {
    const Section* found = FindSection(section);
    if (found == nullptr) return std::nullopt;
    for (const Entry& entry : found->entries) {
        // With duplicate keys the first one that has a value wins. A line of the same name without
        // "=" is passed over, so it does not hide a later "Key=Value".
        if (entry.value && SameName(entry.key, key)) return entry.value;
    }
    return std::nullopt;
}

QString SettingsFile::ReadString(const QString& section, const QString& key,
                                 const QString& fallback) const {
    return Value(section, key).value_or(fallback);
}

int SettingsFile::ReadInteger(const QString& section, const QString& key, int fallback) const {
    const std::optional<QString> text = Value(section, key);
    if (!text) return fallback;
    // Text that is no integer gives the fallback, just as a missing key does.
    return ParseIniInteger(*text).value_or(fallback);
}

void SettingsFile::WriteString(const QString& section, const QString& key, const QString& value) {
    Section* found = FindSection(section);
    if (found == nullptr) {
        sections_.push_back(Section{section, {}});
        found = &sections_.back();
    }
    for (Entry& entry : found->entries) {
        // The same match as in Value(), so the entry changed is the one a later read finds. The
        // key keeps the spelling it already had.
        if (entry.value && SameName(entry.key, key)) {
            entry.value = value;
            return;
        }
    }
    found->entries.push_back(Entry{key, value});
}

void SettingsFile::WriteInteger(const QString& section, const QString& key, int value) {
    WriteString(section, key, QString::number(value));
}

QByteArray SettingsFile::Serialize() const {
    QString text;
    for (const Section& section : sections_) {
        text += u'[' + section.name + QStringLiteral("]\r\n");
        for (const Entry& entry : section.entries) {
            text += entry.key;
            // A line read without "=" goes out without one too, whereas an empty value still gets
            // its "=", which keeps the two apart at the next load.
            if (entry.value) text += u'=' + *entry.value;
            text += QStringLiteral("\r\n");
        }
        text += QStringLiteral("\r\n");
    }
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

void SettingsFile::UpdateFile() const {
    const QByteArray bytes = Serialize();
    QSaveFile file(path_);
    // Never fall back to writing the file in place: a failure must leave the old file whole.
    file.setDirectWriteFallback(false);
    // The chain stops at the first failure, and a short write counts as one. The old file stays in
    // place until commit() renames the new one over it.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        throw std::runtime_error(
            QStringLiteral("Cannot create file \"%1\". %2").arg(path_, reason).toStdString());
    }
}

OpenedSettings OpenSettingsFile(const QString& path) {
    OpenedSettings opened;
    opened.file = std::make_unique<SettingsFile>(path);
    try {
        opened.file->Load();
        return opened;
    } catch (const std::exception&) {
        // Unreadable or not UTF-8: start again from the defaults, without a message.
    }
    // The result is not checked because the second Load() tells: with the file gone it succeeds as
    // empty, with the file still there it throws again.
    QFile::remove(path);
    opened.file = std::make_unique<SettingsFile>(path);
    try {
        opened.file->Load();
        opened.deleted = true;
    } catch (const std::exception&) {
        // The file is still there and still unusable: keep the defaults in memory only.
        opened.file = std::make_unique<SettingsFile>(path);
        // The flag is for the caller to act on: the object keeps its path and does not itself hold
        // back UpdateFile().
        opened.memoryOnly = true;
    }
    return opened;
}

}  // namespace pw::app
