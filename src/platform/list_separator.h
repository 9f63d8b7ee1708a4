#pragma once
// The list separator of the user's locale for programs without a window toolkit: ";" where the
// locale writes decimals with a comma, else "," (what Windows does for almost every locale).

#include <string_view>

namespace pw::platform {

// From LC_ALL, LC_NUMERIC, LANG, the first that is set.
char UserListSeparator();

// The same for a locale name: "de_DE.UTF-8" -> ';', "en_US" -> ',', "C" -> ','.
char ListSeparatorForLocaleName(std::string_view localeName);

}  // namespace pw::platform
