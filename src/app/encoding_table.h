#pragma once
// The two encoding menus in one table each: the choice, the text settings.ini stores for it, and
// the menu item (name and caption) that stands for it, in menu order. The window builds its items
// from these rows, reads the checked one back and stores the stored text; nothing else spells
// them out.

#include <array>

#include "text/encoding_choice.h"

namespace pw::app {

template <typename Choice>
struct EncodingRow {
    Choice choice;
    const char* storedText;  // in settings.ini, compared exactly at start-up
    const char* itemName;    // the menu item's object name
    const char* caption;     // the menu item's text, with its mnemonic
};

using InputEncodingRow = EncodingRow<engine::InputChoice>;
using OutputEncodingRow = EncodingRow<engine::OutputChoice>;

inline constexpr std::array<InputEncodingRow, 5> kInputEncodings{{
    {engine::InputChoice::AutoDetect, "Auto", "AutoDetect1", "&Auto Detect"},
    {engine::InputChoice::Ansi, "ANSI", "ANSI1", "A&NSI"},
    {engine::InputChoice::Utf8, "UTF8", "UTF81", "UTF-&8"},
    {engine::InputChoice::Utf16BE, "UTF16BE", "UTF16BE1", "UTF-16 &BE"},
    {engine::InputChoice::Utf16LE, "UTF16LE", "UTF16LE1", "UTF-16 &LE"},
}};

inline constexpr std::array<OutputEncodingRow, 5> kOutputEncodings{{
    {engine::OutputChoice::Ansi, "ANSI", "ANSI2", "&ANSI"},
    {engine::OutputChoice::Utf8, "UTF8", "UTF82", "UTF-&8"},
    {engine::OutputChoice::Utf8Bom, "UTF8BOM", "UTF8BOM1", "UTF-8 &BOM"},
    {engine::OutputChoice::Utf16BEBom, "UTF16BEBOM", "UTF16BEBOM1", "UTF-16 B&E BOM"},
    {engine::OutputChoice::Utf16LEBom, "UTF16LEBOM", "UTF16LEBOM1", "UTF-16 &LE BOM"},
}};

// The row of a choice; every choice has one.
template <typename Choice, std::size_t N>
constexpr std::size_t EncodingIndex(const std::array<EncodingRow<Choice>, N>& items,
                                    Choice choice) {
    for (std::size_t i = 0; i < N; ++i)
        if (items[i].choice == choice) return i;
    return 0;
}

}  // namespace pw::app
