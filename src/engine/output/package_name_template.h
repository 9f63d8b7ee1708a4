#pragma once
// The pattern that package names follow: "{name}_{n}{ext}" unless the user gives another.
//
//   {name}   the input's base name, the --name text, or "Output"
//   {n}      the package number; {n:0W} zero-padded to W digits (1 to 18)
//   {value}  the value's name (a split by column value)
//   {ext}    the extension, as given (".csv")
//   {{ }}    a brace
//
// A template is checked against the run it names before any package is written: no "/" (a
// package in another folder, or outside the output folder), no control character, no name that
// two packages could share.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/job/split_error.h"

namespace pw::engine {

// What is wrong with a template, in words the user can act on.
class NameTemplateError : public SplitError {
public:
    using SplitError::SplitError;
};

// What a run names: the fixed parts and whether its packages are numbered and by value.
struct NameUse {
    bool byValue = false;
    bool numbered = true;   // more than one package per value (rows: always)
    bool inFolders = false; // by value, each value's packages in a folder of its own
};

class PackageNameTemplate {
public:
    // Today's names: "{name}_{n}{ext}"; by value "{name}_{value}{ext}", numbered
    // "{name}_{value}_{n}{ext}"; in folders of their own "{name}_{n}{ext}". width > 0: {n:0W}.
    static PackageNameTemplate Default(const NameUse& use, int width = 0);
    // Throws NameTemplateError when the text is not a template.
    static PackageNameTemplate Parse(std::string_view text);

    // Throws NameTemplateError when the names could leave the folder or meet.
    void CheckFor(const NameUse& use) const;

    std::string Expand(std::string_view name, std::int64_t number, std::string_view value,
                       std::string_view extension) const;
    // What follows the last number or value: where " (2)" goes when a name is taken.
    std::string Tail(std::string_view name, std::string_view extension) const;

    bool hasNumber() const { return Count(Kind::Number) > 0; }
    bool hasValue() const { return Count(Kind::Value) > 0; }
    // The number follows the value: a value's name is never the last thing before the tail.
    bool numberAfterValue() const;
    const std::string& text() const { return text_; }

    // Largest padding width.
    static constexpr int kMaxWidth = 18;

private:
    enum class Kind { Text, Name, Number, Value, Extension };
    struct Piece {
        Kind kind;
        std::string text;  // Text: the literal
        int width = 0;     // Number: zero-padded to this many digits
    };
    int Count(Kind kind) const;
    void Append(std::string& out, const Piece& piece, std::string_view name, std::int64_t number,
                std::string_view value, std::string_view extension) const;

    std::string text_;
    std::vector<Piece> pieces_;
};

// The names of a run's packages: the text of {name} and the template; none: today's names.
struct PackageNames {
    std::string name;
    std::optional<PackageNameTemplate> pattern = {};

    // The template in force for these packages.
    PackageNameTemplate PatternFor(const NameUse& use) const {
        return pattern ? *pattern : PackageNameTemplate::Default(use);
    }
};

}  // namespace pw::engine
