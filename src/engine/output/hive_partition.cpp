/*
 * Builds the folder name in two steps: HiveEscaped percent-escapes a text, and Fitted cuts the
 * result to a byte limit, closing it with a hash of the text before escaping. HivePartitionFolder
 * does this for the column first, since the length of that part decides how many bytes the value
 * may take.
 */
#include "engine/output/hive_partition.h"

#include <cstdint>

#include "engine/output/value_file_name.h"
#include "text/utf8.h"

namespace pw::engine {

namespace {

bool NeedsEscape(unsigned char c) {
    if (c < 0x20 || c == 0x7F) return true;
    switch (c) {
    case '"': case '#': case '%': case '\'': case '*': case '/': case ':': case '=': case '?':
    case '\\': case '{': case '[': case ']': case '^':
        return true;
    default:
        return false;
    }
}

void AppendEscape(std::string& out, unsigned char c) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 15];
}

// The escaped text within `limit` bytes: whole escapes and characters only, then the hash.
std::string Fitted(std::string escaped, std::string_view original, std::size_t limit) {
    if (escaped.size() <= limit) return escaped;
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string tail = "%7E";
    const std::uint64_t hash = ValueNameHash(original);
    for (int i = 15; i >= 0; --i) tail += kHex[(hash >> (4 * i)) & 15];
    std::size_t cut = 0;
    for (std::size_t at = 0; at < escaped.size();) {
        // A "%" here always opens an escape of three bytes, as HiveEscaped escapes a "%" of the
        // text itself.
        std::size_t step = escaped[at] == '%' ? 3 : Utf8SequenceLength(escaped, at);
        if (step == 0) step = 1;
        // The tail is 19 bytes, so a limit of 127 leaves 108 for the text: 36 escapes fit exactly,
        // and a 37th ends the loop.
        if (at + step + tail.size() > limit) break;
        at += step;
        cut = at;
    }
    escaped.resize(cut);
    return escaped + tail;
}

}  // namespace

std::string HiveEscaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const auto c = static_cast<unsigned char>(text[at]);
        if (c < 0x80) {
            if (NeedsEscape(c)) AppendEscape(out, c);
            else out += static_cast<char>(c);
            ++at;
            continue;
        }
        const std::size_t length = Utf8SequenceLength(text, at);
        // Only this one byte is escaped and the next is tried afresh, so a whole character after a
        // stray byte is kept.
        if (length == 0) {
            AppendEscape(out, c);
            ++at;
            continue;
        }
        out.append(text.substr(at, length));
        at += length;
    }
    return out;
}

std::string HivePartitionFolder(std::string_view column, std::string_view value) {
    // The column's name takes at most about half of the folder name, the value the rest.
    const std::string name = Fitted(HiveEscaped(column), column, kMaxFolderNameBytes / 2);
    std::string escaped;
    if (value.empty()) {
        escaped = kHiveDefaultPartition;
    } else {
        escaped = HiveEscaped(value);
        if (escaped == kHiveDefaultPartition) escaped = "%5F" + escaped.substr(1);
    }
    // The 1 is the "=": a name of 4 bytes leaves 250 for the value.
    return name + "=" + Fitted(std::move(escaped), value, kMaxFolderNameBytes - name.size() - 1);
}

}  // namespace pw::engine
