#pragma once
// Text files the program reads as UTF-8 and refuses when they are not.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace pw::i18n {

// The system's text for bytes that are not valid UTF-8.
inline constexpr char kNoUnicodeMapping[] =
    "No mapping for the Unicode character exists in the target multi-byte code page";

// Decodes strict UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF, no cut
// sequences), skipping a leading byte-order mark; nullopt on any invalid sequence.
std::optional<QString> DecodeStrictUtf8(const QByteArray& bytes);

// Splits at CR LF, a lone CR and a lone LF; a break at the very end adds no empty line, and a NUL
// character ends the text.
QStringList SplitTextLines(const QString& text);

}  // namespace pw::i18n
