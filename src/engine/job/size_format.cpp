#include "engine/job/size_format.h"

namespace pw::engine {

namespace {

// Magnitude of a signed value as unsigned, INT64_MIN included.
std::uint64_t Magnitude(std::int64_t value) {
    return value < 0 ? ~static_cast<std::uint64_t>(value) + 1 : static_cast<std::uint64_t>(value);
}

// "#.##" of magnitude / unit: hundredths rounded half up, in integers so that no size loses
// precision on the way through a double.
std::string TwoDecimals(std::uint64_t magnitude, std::uint64_t unit, std::string_view separator) {
    const std::uint64_t whole = magnitude / unit;
    const std::uint64_t rest = magnitude % unit;  // below 2^30, so rest * 100 cannot overflow
    const std::uint64_t hundredths = whole * 100 + (rest * 100 + unit / 2) / unit;

    std::string text;
    if (hundredths / 100 != 0) text = std::to_string(hundredths / 100);
    const unsigned fraction = static_cast<unsigned>(hundredths % 100);
    if (fraction != 0) {
        text += separator;
        text += static_cast<char>('0' + fraction / 10);
        if (fraction % 10 != 0) text += static_cast<char>('0' + fraction % 10);
    }
    return text;
}

}  // namespace

std::string FormatFileSize(std::int64_t size, std::string_view decimalSeparator) {
    constexpr std::int64_t KB = 1024;
    constexpr std::int64_t MB = 1024 * KB;
    constexpr std::int64_t GB = 1024 * MB;
    if (size > GB) return TwoDecimals(Magnitude(size), GB, decimalSeparator) + " GB";
    if (size > MB) return TwoDecimals(Magnitude(size), MB, decimalSeparator) + " MB";
    if (size > KB) return TwoDecimals(Magnitude(size), KB, decimalSeparator) + " KB";
    // Whole bytes: only the sign and the empty whole part of 0 need care.
    std::string text = size < 0 ? "-" : "";
    text += TwoDecimals(Magnitude(size), 1, decimalSeparator);
    return text + " bytes";
}

std::string FormatRowCount(std::int64_t count, std::string_view thousandsSeparator) {
    const std::string digits = std::to_string(Magnitude(count));
    std::string text = count < 0 ? "-" : "";
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i != 0 && (digits.size() - i) % 3 == 0) text += thousandsSeparator;
        text += digits[i];
    }
    return text;
}

}  // namespace pw::engine
