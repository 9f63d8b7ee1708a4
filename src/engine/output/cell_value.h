#pragma once
// What a CSV field becomes in a workbook cell, so that the cell shows the field back as it was:
// a number only when a number cell holds it exactly and its number format shows the same digits;
// text, character for character, otherwise.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace pw::engine {

struct NumberCell {
    double value = 0;
    int decimals = 0;  // digits after the decimal point: the number format shows as many
};

// Digits a number cell holds exactly.
inline constexpr int kMaxNumberDigits = 15;
// Decimals a number format can show.
inline constexpr int kMaxNumberDecimals = 30;

// A plain decimal number: an optional "-", digits without a leading zero (one "0" alone is
// fine), optionally "." and at least one digit; at most kMaxNumberDigits significant digits
// (trailing zeros count: they are shown) and kMaxNumberDecimals decimals. A negative zero ("-0",
// "-0.00") is not one: a number cell would lose its sign. Anything else is text.
std::optional<NumberCell> AsNumberCell(std::string_view field);

// The number format that shows `decimals` digits after the point: "0", "0.0", "0.00", ...
std::string NumberFormat(int decimals);

// Text as a cell's string holds it, for a writer that already escapes the control characters
// other than NUL: NUL, U+FFFE and U+FFFF (which XML cannot hold) become "_x0000_", "_xFFFE_",
// "_xFFFF_", and an "_xHHHH_" already in the text gets its "_" escaped ("_x005F_"), so that a
// reader turns every escape back into exactly the input's characters. Returns the text itself
// when nothing needs escaping, else the escaped copy in scratch. NUL-terminated either way when
// the field is (the copy always is).
std::string_view EscapeCellText(std::string_view text, std::string& scratch);

// UTF-8 text's length in UTF-16 code units, the unit of a cell's length limit as spreadsheets
// count it: a character beyond U+FFFF (an emoji) counts two.
std::size_t CountUtf16Units(std::string_view utf8);

}  // namespace pw::engine
