#pragma once
// The Windows code page that "ANSI" stands for on this machine, taken from the user's locale.

#include <string_view>

namespace pw::platform {

// From the first set of LC_ALL, LC_CTYPE, LANG; 1252 when none is set or the language is unknown.
int ActiveAnsiCodePage();

// "ru_RU.UTF-8" -> 1251, "ja_JP" -> 932, "de" -> 1252, "C" -> 1252.
int AnsiCodePageForLocaleName(std::string_view localeName);

}  // namespace pw::platform
