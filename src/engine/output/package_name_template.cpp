/*
 * Parses a name template into pieces of literal text and fields, checks it against how the
 * packages are split, and expands it into file names. Parse judges only the syntax and the width;
 * the rules that depend on the split are in CheckFor, and Expand does not repeat them, so a
 * template has to be checked before names are made from it. Expand and Tail write their pieces
 * through the same Append, so the end that Tail gives matches the end of the full name.
 */
#include "engine/output/package_name_template.h"

#include <algorithm>

namespace pw::engine {

namespace {

bool IsControl(char c) {
    // Without the cast, a byte of 0x80 or more would be negative where char is signed, and UTF-8
    // letters would count as control characters.
    return static_cast<unsigned char>(c) < 0x20 || c == '\x7F';
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

PackageNameTemplate PackageNameTemplate::Default(const NameUse& use, int width) {
    // A width of 3 gives {n:03}; zero or less gives a plain {n}. A width that Parse refuses throws
    // from here too.
    const std::string n = width > 0 ? "{n:0" + std::to_string(width) + "}" : std::string("{n}");
    if (!use.byValue || use.inFolders) return Parse("{name}_" + n + "{ext}");
    return Parse(use.numbered ? "{name}_{value}_" + n + "{ext}" : std::string("{name}_{value}{ext}"));
}

PackageNameTemplate PackageNameTemplate::Parse(std::string_view text) {
    PackageNameTemplate result;
    result.text_ = std::string(text);
    // Neighbouring characters join one Text piece, and a piece is made only when a character goes
    // into it. So no Text piece is empty, which CheckFor needs when it looks at the first
    // character.
    auto literal = [&result](char c) {
        if (result.pieces_.empty() || result.pieces_.back().kind != Kind::Text) {
            result.pieces_.push_back({Kind::Text, {}});
        }
        result.pieces_.back().text += c;
    };
    for (std::size_t at = 0; at < text.size();) {
        const char c = text[at];
        if (c == '}') {
            if (at + 1 < text.size() && text[at + 1] == '}') {
                literal('}');
                at += 2;
                continue;
            }
            throw NameTemplateError("A \"}\" in a name template is written \"}}\"");
        }
        if (c != '{') {
            literal(c);
            ++at;
            continue;
        }
        // Tested before a field is looked for, so "{{n}}" gives the text "{n}" and not a number.
        if (at + 1 < text.size() && text[at + 1] == '{') {
            literal('{');
            at += 2;
            continue;
        }
        // The first "}" ends the field, so "{n}}}" is a number followed by a literal "}".
        const std::size_t close = text.find('}', at);
        if (close == std::string_view::npos) {
            throw NameTemplateError("A \"{\" in a name template opens {name}, {n}, {n:0W}, "
                                    "{value} or {ext}, or is written \"{{\"");
        }
        const std::string_view field = text.substr(at + 1, close - at - 1);
        at = close + 1;
        if (field == "name") {
            result.pieces_.push_back({Kind::Name, {}});
        } else if (field == "value") {
            result.pieces_.push_back({Kind::Value, {}});
        } else if (field == "ext") {
            result.pieces_.push_back({Kind::Extension, {}});
        } else if (field == "n") {
            result.pieces_.push_back({Kind::Number, {}});
        } else if (field.starts_with("n:0") && field.size() > 3 &&
                   std::all_of(field.begin() + 3, field.end(), IsDigit) && field.size() <= 5) {
            // At most two digits get here, so stoi cannot overflow. "{n:00}" arrives as 0 and is
            // refused below, while "{n:0}" has no digit after the prefix and falls to the last
            // branch.
            const int width = std::stoi(std::string(field.substr(3)));
            if (width < 1 || width > kMaxWidth) {
                throw NameTemplateError("The width in {n:0W} is 1 to " + std::to_string(kMaxWidth));
            }
            result.pieces_.push_back({Kind::Number, {}, width});
        } else {
            throw NameTemplateError("A name template knows {name}, {n}, {n:0W}, {value} and {ext}, "
                                    "not {" + std::string(field) + "}");
        }
    }
    return result;
}

int PackageNameTemplate::Count(Kind kind) const {
    return static_cast<int>(std::count_if(pieces_.begin(), pieces_.end(),
                                          [kind](const Piece& p) { return p.kind == kind; }));
}

// True for {value}_{n}, false for {n}_{value}: a value once seen is remembered until a number
// turns up.
bool PackageNameTemplate::numberAfterValue() const {
    bool value = false;
    for (const Piece& piece : pieces_) {
        if (piece.kind == Kind::Value) value = true;
        if (piece.kind == Kind::Number && value) return true;
    }
    return false;
}

void PackageNameTemplate::CheckFor(const NameUse& use) const {
    // Only the template's own text is tested here; what the fields will be filled with is not
    // known yet.
    for (const Piece& piece : pieces_) {
        if (piece.kind != Kind::Text) continue;
        if (piece.text.find('/') != std::string::npos) {
            throw NameTemplateError("A name template cannot contain \"/\": every package goes "
                                    "into the output folder");
        }
        if (std::any_of(piece.text.begin(), piece.text.end(), IsControl)) {
            throw NameTemplateError(
                "A name template cannot contain a line break or another control character");
        }
    }
    // Catches a literal dot only: a template that opens with {name} passes, whatever the name
    // begins with.
    if (!pieces_.empty() && pieces_.front().kind == Kind::Text &&
        pieces_.front().text.front() == '.') {
        throw NameTemplateError("A name template cannot begin with \".\" (a hidden file)");
    }
    // The search for a separator further down relies on this: it looks only between the first two
    // such fields.
    if (Count(Kind::Number) > 1 || Count(Kind::Value) > 1) {
        throw NameTemplateError("{n} and {value} may each appear once in a name template");
    }
    if (hasValue() && !use.byValue) {
        throw NameTemplateError("{value} names the packages of a split by column value (--by)");
    }
    if (use.numbered && !hasNumber()) {
        throw NameTemplateError(
            "The name template needs {n} (or {n:0W}): there is more than one package to number");
    }
    // With inFolders set, {value} may be left out, as Default does.
    if (use.byValue && !use.inFolders && !hasValue()) {
        throw NameTemplateError(
            "The name template needs {value}: each value has packages of its own");
    }
    // With no field at all, every package gets the same name, so one trial expansion shows it. An
    // empty template gets this far when neither a number nor a value is required.
    if (!hasNumber() && !hasValue() && Count(Kind::Name) == 0 && Count(Kind::Extension) == 0) {
        const std::string fixed = Expand({}, 1, {}, {});
        if (fixed.empty() || fixed == "." || fixed == "..") {
            throw NameTemplateError("The name template gives no name of a file");
        }
    }
    // The number and the value meet: "a1" + "1" and "a" + "11" would share a name. A character
    // other than a digit between them tells where one ends.
    if (hasNumber() && hasValue()) {
        // The first of the two fields sets `inside` and the second ends the loop, so only text
        // between them counts. {value}_{n} passes, {value}0{n} does not. {value}{ext}{n} is
        // refused too, since the extension could be empty or end in a digit.
        bool between = false;
        bool inside = false;
        for (const Piece& piece : pieces_) {
            if (piece.kind == Kind::Number || piece.kind == Kind::Value) {
                if (inside) break;
                inside = true;
                continue;
            }
            if (inside && piece.kind == Kind::Text &&
                std::any_of(piece.text.begin(), piece.text.end(),
                            [](char c) { return !IsDigit(c); })) {
                between = true;
            }
        }
        if (!between) {
            throw NameTemplateError("{n} and {value} need a character other than a digit between "
                                    "them, or two packages could share a name");
        }
    }
}

void PackageNameTemplate::Append(std::string& out, const Piece& piece, std::string_view name,
                                 std::int64_t number, std::string_view value,
                                 std::string_view extension) const {
    switch (piece.kind) {
    case Kind::Text: out += piece.text; break;
    case Kind::Name: out += name; break;
    case Kind::Value: out += value; break;
    case Kind::Extension: out += extension; break;
    case Kind::Number: {
        const std::string digits = std::to_string(number);
        // The width is a minimum: with 3, number 7 becomes 007 and 1234 stays whole.
        if (static_cast<int>(digits.size()) < piece.width) {
            out.append(static_cast<std::size_t>(piece.width) - digits.size(), '0');
        }
        out += digits;
        break;
    }
    }
}

// The arguments go in as they are, and one whose field the template lacks is dropped silently.
std::string PackageNameTemplate::Expand(std::string_view name, std::int64_t number,
                                        std::string_view value, std::string_view extension) const {
    std::string out;
    for (const Piece& piece : pieces_) Append(out, piece, name, number, value, extension);
    return out;
}

// The part of a name after its last number or value, which is the same for all packages with this
// name and extension. For {name}_{n}{ext} it is the extension alone; with neither field, `last`
// stays 0 and the whole name comes back.
std::string PackageNameTemplate::Tail(std::string_view name, std::string_view extension) const {
    std::size_t last = 0;
    for (std::size_t i = 0; i < pieces_.size(); ++i) {
        if (pieces_[i].kind == Kind::Number || pieces_[i].kind == Kind::Value) last = i + 1;
    }
    std::string out;
    for (std::size_t i = last; i < pieces_.size(); ++i) {
        // The 0 and the empty value are never written, as no Number or Value piece is left from
        // `last` on.
        Append(out, pieces_[i], name, 0, {}, extension);
    }
    return out;
}

}  // namespace pw::engine
