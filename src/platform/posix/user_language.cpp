/*
 * Turns POSIX locale settings into Windows language identifiers and language-region names. Names
 * from the environment or the caller go through one parser, and a table then supplies the
 * identifier or the main region of a language. The two results treat failure differently: the
 * user's identifier falls back to US English, while a client name that cannot be resolved becomes
 * "xx". The environment is read anew on each call and nothing is cached.
 */
#include "platform/user_language.h"

#include <cstdlib>

namespace pw::platform {

namespace {

struct LanguageTag {
    std::string_view name;  // language-region as Windows names it
    std::uint16_t id;       // its Windows language identifier
};

// Windows language identifiers. The first entry of each language is its main region, which a
// locale name without a region (or with a region Windows has no identifier for) falls back to.
constexpr LanguageTag kLanguages[] = {
    {"en-US", 1033}, {"en-GB", 2057}, {"en-AU", 3081}, {"en-CA", 4105}, {"en-NZ", 5129},
    {"en-IE", 6153}, {"en-ZA", 7177}, {"en-JM", 8201}, {"en-BZ", 10249}, {"en-TT", 11273},
    {"en-ZW", 12297}, {"en-PH", 13321}, {"en-IN", 16393}, {"en-MY", 17417}, {"en-SG", 18441},
    {"de-DE", 1031}, {"de-CH", 2055}, {"de-AT", 3079}, {"de-LU", 4103}, {"de-LI", 5127},
    {"fr-FR", 1036}, {"fr-BE", 2060}, {"fr-CA", 3084}, {"fr-CH", 4108}, {"fr-LU", 5132},
    {"fr-MC", 6156}, {"fr-RE", 8204}, {"fr-CD", 9228}, {"fr-SN", 10252}, {"fr-CM", 11276},
    {"fr-CI", 12300}, {"fr-ML", 13324}, {"fr-MA", 14348}, {"fr-HT", 15372},
    {"es-ES", 3082}, {"es-MX", 2058}, {"es-GT", 4106}, {"es-CR", 5130}, {"es-PA", 6154},
    {"es-DO", 7178}, {"es-VE", 8202}, {"es-CO", 9226}, {"es-PE", 10250}, {"es-AR", 11274},
    {"es-EC", 12298}, {"es-CL", 13322}, {"es-UY", 14346}, {"es-PY", 15370}, {"es-BO", 16394},
    {"es-SV", 17418}, {"es-HN", 18442}, {"es-NI", 19466}, {"es-PR", 20490}, {"es-US", 21514},
    {"pt-BR", 1046}, {"pt-PT", 2070},
    {"it-IT", 1040}, {"it-CH", 2064},
    {"nl-NL", 1043}, {"nl-BE", 2067},
    {"sv-SE", 1053}, {"sv-FI", 2077},
    {"zh-CN", 2052}, {"zh-TW", 1028}, {"zh-HK", 3076}, {"zh-SG", 4100}, {"zh-MO", 5124},
    {"ar-SA", 1025}, {"ar-IQ", 2049}, {"ar-EG", 3073}, {"ar-LY", 4097}, {"ar-DZ", 5121},
    {"ar-MA", 6145}, {"ar-TN", 7169}, {"ar-OM", 8193}, {"ar-YE", 9217}, {"ar-SY", 10241},
    {"ar-JO", 11265}, {"ar-LB", 12289}, {"ar-KW", 13313}, {"ar-AE", 14337}, {"ar-BH", 15361},
    {"ar-QA", 16385},
    {"tr-TR", 1055}, {"ru-RU", 1049}, {"pl-PL", 1045}, {"ja-JP", 1041}, {"ko-KR", 1042},
    {"bg-BG", 1026}, {"ca-ES", 1027}, {"cs-CZ", 1029}, {"da-DK", 1030}, {"el-GR", 1032},
    {"fi-FI", 1035}, {"he-IL", 1037}, {"hu-HU", 1038}, {"is-IS", 1039}, {"nb-NO", 1044},
    {"no-NO", 1044}, {"nn-NO", 2068}, {"rm-CH", 1047}, {"ro-RO", 1048}, {"hr-HR", 1050},
    {"sk-SK", 1051}, {"sq-AL", 1052}, {"th-TH", 1054}, {"ur-PK", 1056}, {"id-ID", 1057},
    {"uk-UA", 1058}, {"be-BY", 1059}, {"sl-SI", 1060}, {"et-EE", 1061}, {"lv-LV", 1062},
    {"lt-LT", 1063}, {"fa-IR", 1065}, {"vi-VN", 1066}, {"hy-AM", 1067}, {"az-AZ", 1068},
    {"eu-ES", 1069}, {"mk-MK", 1071}, {"af-ZA", 1078}, {"ka-GE", 1079}, {"fo-FO", 1080},
    {"hi-IN", 1081}, {"mt-MT", 1082}, {"ms-MY", 1086}, {"kk-KZ", 1087}, {"ky-KG", 1088},
    {"sw-KE", 1089}, {"uz-UZ", 1091}, {"tt-RU", 1092}, {"bn-IN", 1093}, {"pa-IN", 1094},
    {"gu-IN", 1095}, {"ta-IN", 1097}, {"te-IN", 1098}, {"kn-IN", 1099}, {"ml-IN", 1100},
    {"mr-IN", 1102}, {"mn-MN", 1104}, {"cy-GB", 1106}, {"km-KH", 1107}, {"lo-LA", 1108},
    {"gl-ES", 1110}, {"si-LK", 1115}, {"am-ET", 1118}, {"ne-NP", 1121}, {"fy-NL", 1122},
    {"fil-PH", 1124}, {"ga-IE", 2108}, {"sr-RS", 10266}, {"bs-BA", 5146},
};

// The answer for the built-in locale, for an environment that names no language and for a language
// the table lacks.
constexpr std::uint16_t kEnglishUnitedStates = 1033;

// The texts may be half filled when parsing stops early, so they count only while valid is true
// and neutral is false.
struct ParsedName {
    bool valid = false;  // a language-region name at all
    bool neutral = false;  // "C" or "POSIX": the system's built-in locale
    std::string language;  // lower case
    std::string region;    // upper case, may be empty
};

// These three handle ASCII alone and ignore the C locale, so that the comparison with the table
// gives the same result under every setting.
bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c; }

// "ll[_RR][.charset][@modifier]", also with "-" between language and region.
ParsedName Parse(std::string_view localeName) {
    ParsedName parsed;
    // Charset and modifier are cut off before the comparison, so "C.UTF-8" is neutral as well and
    // "de_DE@euro" is read as "de_DE".
    std::string_view name = localeName.substr(0, localeName.find_first_of(".@"));
    if (name == "C" || name == "POSIX") {
        parsed.valid = true;
        parsed.neutral = true;
        return parsed;
    }
    // Only the first separator splits the name. "zh_Hant_TW" leaves "Hant_TW" as its region, which
    // fails the length check below and makes the whole name invalid.
    const std::string_view::size_type cut = name.find_first_of("_-");
    std::string_view language = name.substr(0, cut);
    std::string_view region = cut == std::string_view::npos ? std::string_view() : name.substr(cut + 1);
    // Three letters are allowed for languages such as "fil".
    if (language.size() < 2 || language.size() > 3) return parsed;
    for (char c : language) {
        if (!IsAsciiLetter(c)) return parsed;
        parsed.language.push_back(Lower(c));
    }
    if (cut != std::string_view::npos) {
        // A separator promises a region: "de_" is invalid, while plain "de" is valid with an empty
        // region.
        if (region.size() != 2) return parsed;
        for (char c : region) {
            if (!IsAsciiLetter(c)) return parsed;
            parsed.region.push_back(Upper(c));
        }
    }
    parsed.valid = true;
    return parsed;
}

// Returns the exact language and region if listed, else the first entry of the language, else
// null. For "de" with region "BE" the scan passes the English entries, remembers de-DE, finds no
// de-BE and returns de-DE. The pointer leads into the constant table and stays valid.
const LanguageTag* Find(const ParsedName& parsed) {
    const LanguageTag* mainRegion = nullptr;
    for (const LanguageTag& tag : kLanguages) {
        const std::string_view tagLanguage = tag.name.substr(0, tag.name.find('-'));
        if (tagLanguage != parsed.language) continue;
        if (mainRegion == nullptr) mainRegion = &tag;
        // An empty region equals none in the table, so such a name runs through to the main
        // region.
        if (tag.name.substr(tagLanguage.size() + 1) == parsed.region) return &tag;
    }
    return mainRegion;
}

// The first non-empty of the given variables.
std::string_view FirstSet(std::initializer_list<const char*> variables) {
    // The order of the arguments is the order of precedence, and a variable set to an empty text
    // counts as unset. The view returned points into the environment itself, so it must be used
    // before that variable is changed.
    for (const char* variable : variables) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') return value;
    }
    return {};
}

}  // namespace

// Gives 0 both for a malformed name and for a language that is not in the table; an unknown region
// alone is no failure, as "de_BE" still gives 1031.
std::uint16_t LanguageIdForLocaleName(std::string_view localeName) {
    const ParsedName parsed = Parse(localeName);
    if (!parsed.valid) return 0;
    if (parsed.neutral) return kEnglishUnitedStates;
    const LanguageTag* tag = Find(parsed);
    return tag != nullptr ? tag->id : 0;
}

std::uint16_t UserDefaultUILanguage() {
    // LANGUAGE is a colon-separated list of preferences; its first entry is the display language.
    std::string_view name = FirstSet({"LANGUAGE"});
    // "de_AT:en" leaves "de_AT", hence 3079. Later preferences are not tried, even when the first
    // one is unknown.
    name = name.substr(0, name.find(':'));
    // Also reached when the list starts with a colon, since its first entry is then empty.
    if (name.empty()) name = FirstSet({"LC_ALL", "LC_MESSAGES", "LANG"});
    if (name.empty()) return kEnglishUnitedStates;
    const std::uint16_t id = LanguageIdForLocaleName(name);
    return id != 0 ? id : kEnglishUnitedStates;
}

// The name given to clients need not be in the table: a well-formed region is kept as it is, so
// "de_be" becomes "de-BE" here although its identifier is that of de-DE. The table serves only
// names without a region, such as "de", which becomes "de-DE".
std::string ClientLocaleNameFor(std::string_view localeName) {
    const ParsedName parsed = Parse(localeName);
    if (!parsed.valid) return "xx";
    if (parsed.neutral) return "en-US";
    if (!parsed.region.empty()) return parsed.language + "-" + parsed.region;
    const LanguageTag* tag = Find(parsed);
    return tag != nullptr ? std::string(tag->name) : std::string("xx");
}

std::string ClientLocaleName() {
    // LANGUAGE is left out here, so this name can differ from the language that
    // UserDefaultUILanguage reports.
    const std::string_view name = FirstSet({"LC_ALL", "LC_MESSAGES", "LANG"});
    // No setting at all means US English, whereas a setting that cannot be parsed gives "xx".
    if (name.empty()) return "en-US";
    return ClientLocaleNameFor(name);
}

}  // namespace pw::platform
