/*
 * Checks whether a field can be stored as a number without losing a digit, and escapes text that a
 * cell's XML cannot carry as it stands. AsNumberCell tests the form and the digit counts before it
 * converts, and the decimals it returns are what NumberFormat takes. EscapeCellText scans first
 * and copies only once it meets something to escape. Nothing is kept between calls.
 */
#include "engine/output/cell_value.h"

#include <array>
#include <charconv>

namespace pw::engine {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsHex(char c) { return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// "_xHHHH_" starts at text[at].
bool IsEscapeAt(std::string_view text, std::size_t at) {
    // The length test comes first, so that the reads up to at + 6 stay inside the text. at must
    // not lie beyond the end, or the subtraction wraps.
    if (text.size() - at < 7 || text[at + 1] != 'x' || text[at + 6] != '_') return false;
    for (std::size_t i = at + 2; i < at + 6; ++i) {
        if (!IsHex(text[i])) return false;
    }
    return true;
}

// Bytes that may start something to escape: "_", NUL, and EF (U+FFFE and U+FFFF begin with it).
constexpr std::array<bool, 256> kMayEscape = [] {
    std::array<bool, 256> table{};
    table['_'] = true;
    table[0] = true;
    table[0xEF] = true;
    return table;
}();

}  // namespace

std::optional<NumberCell> AsNumberCell(std::string_view field) {
    const std::size_t size = field.size();
    std::size_t i = field.starts_with('-') ? 1 : 0;
    const std::size_t intStart = i;
    while (i < size && IsDigit(field[i])) ++i;
    const std::size_t intDigits = i - intStart;
    // A lone zero passes, so "0.5" is a number, but "007" stays text.
    if (intDigits == 0 || (intDigits > 1 && field[intStart] == '0')) return std::nullopt;
    std::size_t decimals = 0;
    if (i < size && field[i] == '.') {
        const std::size_t fractionStart = ++i;
        while (i < size && IsDigit(field[i])) ++i;
        decimals = i - fractionStart;
        if (decimals == 0) return std::nullopt;
    }
    // i stops at the first character that does not fit, so "1.5e3" ends short of size and stays
    // text.
    if (i != size || decimals > kMaxNumberDecimals) return std::nullopt;
    // Significant digits: from the first that is not zero to the end.
    std::size_t significant = 0;
    bool started = false;
    for (std::size_t k = intStart; k < size; ++k) {
        if (field[k] == '.') continue;
        started = started || field[k] != '0';
        // Adds 1 for each digit once started is true: "0.0120" counts 3, "1200" counts 4.
        significant += started;
    }
    if (significant > kMaxNumberDigits) return std::nullopt;
    NumberCell cell;
    std::from_chars(field.data(), field.data() + size, cell.value);
    if (intStart == 1 && cell.value == 0) return std::nullopt;
    cell.decimals = static_cast<int>(decimals);
    return cell;
}

std::string NumberFormat(int decimals) {
    return decimals == 0 ? "0" : "0." + std::string(static_cast<std::size_t>(decimals), '0');
}

std::string_view EscapeCellText(std::string_view text, std::string& scratch) {
    std::size_t i = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    // The table only singles out candidates; this decides. Its default case relies on the byte
    // being EF: U+FFFE is EF BF BE and U+FFFF is EF BF BF, and other characters that begin with EF
    // are left alone.
    auto needsEscape = [&](std::size_t at) {
        switch (bytes[at]) {
        case '_': return IsEscapeAt(text, at);
        case 0: return true;
        default:
            return text.size() - at >= 3 && bytes[at + 1] == 0xBF &&
                   (bytes[at + 2] == 0xBE || bytes[at + 2] == 0xBF);
        }
    };
    while (i < text.size() && !(kMayEscape[bytes[i]] && needsEscape(i))) ++i;
    if (i == text.size()) return text;
    scratch.assign(text.data(), i);
    while (i < text.size()) {
        if (!kMayEscape[bytes[i]] || !needsEscape(i)) {
            scratch += text[i++];
        } else if (bytes[i] == '_') {
            scratch += "_x005F_";
            // Only the opening "_" is consumed, because the closing one may open another escape:
            // "_x0041_x0042_" becomes "_x005F_x0041_x005F_x0042_".
            ++i;
        } else if (bytes[i] == 0) {
            scratch += "_x0000_";
            ++i;
        } else {
            scratch += bytes[i + 2] == 0xBE ? "_xFFFE_" : "_xFFFF_";
            i += 3;
        }
    }
    return scratch;
}

std::size_t CountUtf16Units(std::string_view utf8) {
    std::size_t count = 0;
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        // A lead byte starts a character; one of four bytes (F0 and above) starts a surrogate
        // pair.
        count += ((byte & 0xC0) != 0x80) + (byte >= 0xF0);
    }
    return count;
}

}  // namespace pw::engine
