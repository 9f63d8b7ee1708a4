#include "platform/ansi_codepage.h"

#include <cstdlib>
#include <string>

namespace pw::platform {

namespace {

struct LanguagePage {
    std::string_view language;
    int codePage;
};

// The Windows ANSI code page of each language that does not use 1252.
constexpr LanguagePage kPages[] = {
    // Central European
    {"cs", 1250}, {"pl", 1250}, {"hu", 1250}, {"sk", 1250}, {"sl", 1250}, {"hr", 1250},
    {"ro", 1250}, {"sq", 1250}, {"bs", 1250}, {"hsb", 1250}, {"dsb", 1250},
    // Cyrillic
    {"ru", 1251}, {"uk", 1251}, {"be", 1251}, {"bg", 1251}, {"mk", 1251}, {"sr", 1251},
    {"kk", 1251}, {"ky", 1251}, {"tt", 1251}, {"mn", 1251}, {"ba", 1251}, {"sah", 1251},
    {"tg", 1251},
    // Greek, Turkish, Hebrew, Arabic, Baltic, Vietnamese, Thai
    {"el", 1253}, {"tr", 1254}, {"az", 1254}, {"uz", 1254}, {"he", 1255}, {"iw", 1255},
    {"yi", 1255}, {"ar", 1256}, {"fa", 1256}, {"ur", 1256}, {"ps", 1256}, {"ug", 1256},
    {"lt", 1257}, {"lv", 1257}, {"et", 1257}, {"vi", 1258}, {"th", 874},
    // East Asian
    {"ja", 932}, {"ko", 949},
};

}  // namespace

int AnsiCodePageForLocaleName(std::string_view localeName) {
    // "ll_CC.charset@modifier": the language decides, the region only for Chinese.
    std::string_view name = localeName.substr(0, localeName.find_first_of(".@"));
    std::string_view language = name.substr(0, name.find_first_of("_-"));
    std::string_view region;
    if (language.size() < name.size()) region = name.substr(language.size() + 1);

    std::string lower(language);
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);

    // Serbian in Latin script writes with the Central European page.
    if (lower == "sr" && localeName.ends_with("@latin")) return 1250;
    if (lower == "zh") {
        // Traditional script in Taiwan, Hong Kong and Macau; simplified elsewhere.
        if (region == "TW" || region == "HK" || region == "MO" || region == "Hant") return 950;
        return 936;
    }
    for (const LanguagePage& entry : kPages) {
        if (entry.language == lower) return entry.codePage;
    }
    return 1252;
}

int ActiveAnsiCodePage() {
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') return AnsiCodePageForLocaleName(value);
    }
    return 1252;
}

}  // namespace pw::platform
