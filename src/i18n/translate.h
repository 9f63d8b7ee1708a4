#pragma once
// Interface-text lookup: renders an English interface text in the loaded interface language.

#include <QString>

namespace pw::i18n {

// The text unchanged when no language is loaded, the file has no entry for it, or the entry is
// empty. Safe from any thread once the language has been loaded at start-up.
QString Translate(const QString& english);

}  // namespace pw::i18n
