#pragma once
// settings.ini: an in-memory INI file that is rewritten whole, atomically, on every change.
//
// Format: UTF-8, written with a byte-order mark and CR LF line ends; "[Section]" lines, then
// "Key=Value" lines in the order each key was first written, then an empty line. Section and key
// names match regardless of case; values are kept exactly. Reading trims each line, skips empty
// lines and lines starting with ";", ignores lines before the first section, takes the key before
// the first "=" (trimmed) and the value after it (leading blanks removed); a line without "="
// is a key without a value, which reads as missing. Comments are lost at the next write.

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

namespace pw::app {

class SettingsFile {
public:
    // An empty object over path; nothing is read or written yet.
    explicit SettingsFile(QString path);

    // Reads the file whole when it exists (a missing file leaves the object empty).
    // Throws std::runtime_error when it cannot be read or is not valid UTF-8.
    void Load();

    const QString& FileName() const { return path_; }

    // The value, or nullopt when the key is missing or has no "=".
    std::optional<QString> Value(const QString& section, const QString& key) const;

    QString ReadString(const QString& section, const QString& key, const QString& fallback) const;
    // The value as a 32-bit integer: decimal with an optional sign, or hexadecimal after "0x";
    // fallback when missing or not such a number.
    int ReadInteger(const QString& section, const QString& key, int fallback) const;

    // Changes the value in memory only; UpdateFile() writes it.
    void WriteString(const QString& section, const QString& key, const QString& value);
    void WriteInteger(const QString& section, const QString& key, int value);

    // The whole content in the written layout, byte-order mark included.
    QByteArray Serialize() const;

    // Replaces the file with the current content: written to a temporary file beside it, then
    // renamed over it, so the file is never half-written. Throws std::runtime_error with a text
    // for the user when that fails; the content stays in memory.
    void UpdateFile() const;

    // Parses text (without its byte-order mark) into sections, replacing the current content.
    void SetText(const QString& text);

private:
    struct Entry {
        QString key;
        std::optional<QString> value;  // nullopt: the line had no "="
    };
    struct Section {
        QString name;
        std::vector<Entry> entries;
    };

    Section* FindSection(const QString& name);
    const Section* FindSection(const QString& name) const;

    QString path_;
    std::vector<Section> sections_;
};

// Opens settings.ini at start-up. An unreadable file or one that is not valid UTF-8 is deleted
// and the settings start empty, without a message. When even that fails (the file cannot be
// deleted, or is a folder), the settings start empty in memory.
struct OpenedSettings {
    std::unique_ptr<SettingsFile> file;
    bool deleted = false;      // the old file was unusable and removed
    bool memoryOnly = false;   // the old file was unusable and could not be removed
};
OpenedSettings OpenSettingsFile(const QString& path);

// The integer rule of the INI reads: decimal with an optional sign, or hexadecimal after "0x",
// fitting 32 bits signed; nullopt for anything else.
std::optional<int> ParseIniInteger(const QString& text);

}  // namespace pw::app
