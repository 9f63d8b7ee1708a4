/*
 * Chooses between ";" and "," by asking the C library for the decimal character of a locale, and
 * falls back on built-in tables when the locale cannot be opened. UserListSeparator takes the name
 * from the environment and passes it to ListSeparatorForLocaleName, which opens the locale for
 * this one query and leaves the locale of the process unchanged.
 */
#include "platform/list_separator.h"

#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace pw::platform {

namespace {

// Languages that write decimals with a comma, for locales this machine has not generated.
constexpr std::string_view kDecimalCommaLanguages[] = {
    "af", "az", "be", "bg", "bs", "ca", "cs", "da", "de", "el", "es", "et", "eu", "fi", "fo",
    "fr", "gl", "hr", "hu", "hy", "id", "is", "it", "ka", "kk", "ky", "lt", "lv", "mk", "mn",
    "nb", "nl", "nn", "no", "pl", "pt", "ro", "ru", "sk", "sl", "sq", "sr", "sv", "tr", "uk",
    "uz", "vi"};

// Regions of those languages that use a full stop after all.
constexpr std::string_view kDecimalPointLocales[] = {"de_CH", "de_LI", "it_CH", "es_MX", "es_US",
                                                     "es_PR", "es_GT", "es_DO", "es_HN", "es_NI",
                                                     "es_PA", "es_SV"};

// The exceptions are checked first: "de_CH.UTF-8" is cut to "de_CH" and gives ',', while "de_AT"
// is not among them and gives ';' through "de".
char FromTable(std::string_view name) {
    const std::string_view languageRegion = name.substr(0, name.find_first_of(".@"));
    const std::string_view language = languageRegion.substr(0, languageRegion.find('_'));
    if (std::ranges::find(kDecimalPointLocales, languageRegion) != std::end(kDecimalPointLocales))
        return ',';
    return std::ranges::find(kDecimalCommaLanguages, language) != std::end(kDecimalCommaLanguages)
               ? ';'
               : ',';
}

}  // namespace

char ListSeparatorForLocaleName(std::string_view localeName) {
    if (localeName.empty() || localeName == "C" || localeName == "POSIX" ||
        localeName.starts_with("C.")) {
        return ',';
    }
    // newlocale needs a terminated string, which a string_view does not promise.
    const std::string name(localeName);
    if (locale_t locale = ::newlocale(LC_NUMERIC_MASK, name.c_str(), locale_t{})) {
        const std::string_view point = ::nl_langinfo_l(RADIXCHAR, locale);
        // point refers to memory of the locale, so the choice is made before freelocale.
        const char separator = point == "," ? ';' : ',';
        ::freelocale(locale);
        return separator;
    }
    return FromTable(localeName);
}

char UserListSeparator() {
    for (const char* variable : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') return ListSeparatorForLocaleName(value);
    }
    return ',';
}

}  // namespace pw::platform
