#pragma once
// The user's display language as a Windows language identifier, and the process locale's name in
// language-region form, both taken from the POSIX locale variables.

#include <cstdint>
#include <string>
#include <string_view>

namespace pw::platform {

// From the first set of LANGUAGE (its first entry), LC_ALL, LC_MESSAGES, LANG.
// 1033 (en-US) when none is set, for "C" and "POSIX", and for languages the table does not know.
std::uint16_t UserDefaultUILanguage();

// "de_DE.UTF-8" -> 1031, "de" -> 1031 (the language's main region), "pt_BR" -> 1046,
// "es" -> 3082, "C" -> 1033; 0 when the name names no language the table knows.
std::uint16_t LanguageIdForLocaleName(std::string_view localeName);

// The process locale (LC_ALL, LC_MESSAGES, LANG) as language-region, e.g. "en-US"; "C", "POSIX"
// and an unset locale give "en-US"; a name that is not a locale name gives "xx".
std::string ClientLocaleName();

// The same rule for a given name: "de_AT.UTF-8@euro" -> "de-AT", "fr" -> "fr-FR", "C" -> "en-US".
std::string ClientLocaleNameFor(std::string_view localeName);

}  // namespace pw::platform
