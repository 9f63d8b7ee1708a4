#pragma once
// Letter case ignored, for names: the packages' names as a folder on a FAT or exFAT stick or a
// network share compares them, and a column named on the command line against the header's names.

#include <string>
#include <string_view>

namespace pw::engine {

// The text with each letter in one case (letters of every script, as the C library knows them).
// Through upper case first, so that letters with one upper case form fold together ("ſ" and "s",
// "ς" and "σ"). A byte that begins no well-formed UTF-8 sequence stands for itself.
std::string FoldedCase(std::string_view text);

inline bool EqualIgnoringCase(std::string_view a, std::string_view b) {
    return FoldedCase(a) == FoldedCase(b);
}

}  // namespace pw::engine
