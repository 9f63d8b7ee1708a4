#include "engine/output/value_file_name.h"

#include <cstdint>
#include <utility>

#include "engine/output/value_tuple.h"
#include "text/utf8.h"

namespace pw::engine {

namespace {

std::string Hex(std::uint64_t value) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text(16, '0');
    for (int i = 15; i >= 0; --i, value >>= 4) text[static_cast<size_t>(i)] = kDigits[value & 15];
    return text;
}

bool IsBlankOrDot(char c) { return c == ' ' || c == '.' || c == '\t'; }

// Bytes of the character that starts here; a stray byte is one of its own.
size_t CharLength(std::string_view text, size_t at) {
    const size_t length = Utf8SequenceLength(text, at);
    return length != 0 ? length : 1;
}

// The value as it stands where a file name can hold it, before any cut.
std::string CleanName(std::string_view value) {
    std::string_view trimmed = value;
    while (!trimmed.empty() && IsBlankOrDot(trimmed.front())) trimmed.remove_prefix(1);
    while (!trimmed.empty() && IsBlankOrDot(trimmed.back())) trimmed.remove_suffix(1);
    if (trimmed.empty()) return "(empty)";

    std::string name;
    name.reserve(trimmed.size());
    for (size_t at = 0; at < trimmed.size();) {
        const size_t length = CharLength(trimmed, at);
        const auto c = static_cast<unsigned char>(trimmed[at]);
        // C0 controls, DEL and the C1 controls U+0080 to U+009F.
        const bool control = c < 0x20 || c == 0x7F ||
                             (length == 2 && c == 0xC2 &&
                              static_cast<unsigned char>(trimmed[at + 1]) < 0xA0);
        if (c == '/' || control) name += '_';
        else name.append(trimmed.substr(at, length));
        at += length;
    }
    return name;
}

std::string Hashed(std::string name, std::string_view value, std::uint32_t variant) {
    // Room for "~" and 16 hex digits; the cut never splits a character.
    const std::string tail = "~" + Hex(ValueNameHash(value, variant));
    size_t cut = 0;
    while (cut < name.size()) {
        const size_t next = cut + CharLength(name, cut);
        if (next + tail.size() > kValueNameMaxBytes) break;
        cut = next;
    }
    name.resize(cut);
    return name + tail;
}

// The combination's values as they stand where a file name can hold them, joined.
std::string JoinedName(std::string_view key) {
    std::string name;
    for (const std::string_view value : TupleValues(key)) {
        if (!name.empty()) name += '_';
        name += CleanName(value);
    }
    return name;
}

}  // namespace

// 64 bits: enough that two values sharing a long prefix never meet.
std::uint64_t ValueNameHash(std::string_view text, std::uint32_t variant) {
    std::uint64_t hash = 14695981039346656037ULL;
    auto add = [&hash](unsigned char byte) {
        hash ^= byte;
        hash *= 1099511628211ULL;
    };
    for (const char c : text) add(static_cast<unsigned char>(c));
    if (variant != 0) {
        for (int i = 0; i < 4; ++i) add(static_cast<unsigned char>(variant >> (8 * i)));
    }
    return hash;
}

std::string ValueFileName(std::string_view value) {
    std::string name = CleanName(value);
    if (name.size() <= kValueNameMaxBytes) return name;
    return Hashed(std::move(name), value, 0);
}

std::string HashedValueFileName(std::string_view value, std::uint32_t variant) {
    return Hashed(CleanName(value), value, variant);
}

std::string TupleFileName(std::string_view key) {
    std::string name = JoinedName(key);
    if (name.size() <= kValueNameMaxBytes) return name;
    return Hashed(std::move(name), key, 0);
}

std::string HashedTupleFileName(std::string_view key, std::uint32_t variant) {
    return Hashed(JoinedName(key), key, variant);
}

}  // namespace pw::engine
