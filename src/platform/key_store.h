#pragma once
// The per-user store of keys and text values that stands in for the registry's
// HKEY_CURRENT_USER: a folder per key under a root folder (a key path "A\B\C" is the folder
// A/B/C), its values in one text file. Every write replaces that file atomically; a file that
// cannot be read or is damaged reads as a key without values.

#include <QString>

#include <optional>

namespace pw::platform {

class KeyStore {
public:
    // Keys live under rootFolder, which is created when a key is.
    explicit KeyStore(QString rootFolder);

    // Creates the key and its parents when missing. Throws std::runtime_error when it cannot, or
    // when the path is not a key path (empty parts, ".", "..", a "/", a name beginning with ".").
    void CreateKey(const QString& keyPath) const;

    // The value as stored; nothing when the key or the value is missing or unreadable.
    std::optional<QString> ReadValue(const QString& keyPath, const QString& name) const;

    // Stores the value, creating the key when missing; the others stay as they were. Throws
    // std::runtime_error when it cannot, leaving the stored values unchanged.
    void WriteValue(const QString& keyPath, const QString& name, const QString& value) const;

    // The folder of a key (for tests and for whoever looks at the store by hand).
    QString KeyFolder(const QString& keyPath) const;

private:
    QString root_;
};

}  // namespace pw::platform
