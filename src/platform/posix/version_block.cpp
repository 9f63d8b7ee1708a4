/*
 * Reads version details out of an ELF executable without running it. The path goes through the
 * section table to one named section, whose bytes are parsed into name and value pairs that the
 * public functions then query. Malformed files raise a SystemError with ENOEXEC, and a missing
 * block or translation raises a runtime_error with a fixed text. ReadVersionStrings lets these
 * through, while ReadFixedFileVersionMS turns them into a value with all bits set. Nothing is kept
 * between calls, so each one reads the file again.
 */
#include "platform/version_block.h"

#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file.h"

namespace pw::platform {

namespace {

// The block's layout is written by cmake/VersionBlock.cmake: "PWVB" 1 0, then NUL-terminated
// name/value pairs ended by an empty name.
constexpr std::string_view kSectionName = ".pw_version";
// The length is given because the literal contains a NUL, at which a plain conversion would stop.
constexpr std::string_view kMagic{"PWVB\x01\x00", 6};
// 1 MiB; it bounds what a section header can make this code allocate for the block.
constexpr std::uint64_t kMaxBlockSize = 1 << 20;

// Texts of the conditions the system reports for a version block; each caller shows them as is.
const char* const kNoBlock = "The specified resource type cannot be found in the image file";
const char* const kNoTranslation = "The specified resource name cannot be found in the image file";

[[noreturn]] void ThrowNotExecutable() { throw SystemError(ENOEXEC); }

// The executable, read at given offsets.
class ExecutableFile {
public:
    // The size is taken once here, and later range checks rely on it.
    explicit ExecutableFile(const std::string& path) : file_(path), size_(file_.Size()) {}

    std::uint64_t size() const { return size_; }

    // Exactly count bytes at offset; a range outside the file means a malformed executable.
    std::vector<unsigned char> Read(std::uint64_t offset, std::uint64_t count) {
        // Compared by subtraction, as offset + count could wrap around with values taken from the
        // file. The check also comes before the allocation, which therefore never exceeds the
        // file's size.
        if (offset > size_ || count > size_ - offset) ThrowNotExecutable();
        std::vector<unsigned char> bytes(count);
        std::uint64_t done = 0;
        // A read may return fewer bytes than asked, so it is repeated from where it stopped.
        while (done < count) {
            const std::size_t got = file_.ReadAt(bytes.data() + done, count - done, offset + done);
            if (got == 0) ThrowNotExecutable();  // the file shrank under us
            done += got;
        }
        return bytes;
    }

private:
    ReadFile file_;
    std::uint64_t size_ = 0;
};

// Reads integers of the ELF file's byte order and class.
struct Decoder {
    bool bigEndian = false;

    // Collects the bytes from the most significant down. The bytes 34 12 (hex) read with width 2
    // give 0x1234 in a little-endian file and 0x3412 in a big-endian one. A field reaching past
    // the buffer counts as a malformed file.
    std::uint64_t Get(const std::vector<unsigned char>& bytes, std::size_t at, int width) const {
        if (at + static_cast<std::size_t>(width) > bytes.size()) ThrowNotExecutable();
        std::uint64_t value = 0;
        for (int i = 0; i < width; ++i) {
            const unsigned char byte = bytes[at + static_cast<std::size_t>(bigEndian ? i : width - 1 - i)];
            value = (value << 8) | byte;
        }
        return value;
    }
};

// The fields needed here, widened to 64 bits so that both ELF classes share the code that follows.
struct SectionHeader {
    std::uint64_t name = 0;
    std::uint64_t type = 0;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::uint64_t link = 0;
};

constexpr std::uint64_t kNoBits = 8;        // SHT_NOBITS: the section has no bytes in the file
constexpr std::uint64_t kExtendedIndex = 0xFFFF;  // SHN_XINDEX

// The bytes of the ".pw_version" section of an ELF32 or ELF64 file.
std::vector<unsigned char> ReadVersionSection(const std::string& path) {
    ExecutableFile file(path);
    if (file.size() < 16) ThrowNotExecutable();
    const std::vector<unsigned char> ident = file.Read(0, 16);
    if (ident[0] != 0x7F || ident[1] != 'E' || ident[2] != 'L' || ident[3] != 'F') ThrowNotExecutable();
    const bool is64 = ident[4] == 2;
    // Other class or byte order values are refused, since the field offsets and the decoder depend
    // on them.
    if (ident[4] != 1 && ident[4] != 2) ThrowNotExecutable();
    if (ident[5] != 1 && ident[5] != 2) ThrowNotExecutable();
    Decoder d{ident[5] == 2};

    // The header is 64 bytes in ELF64 and 52 in ELF32; a shorter file fails in Read.
    const std::vector<unsigned char> header = file.Read(0, is64 ? 64 : 52);
    const std::uint64_t shoff = is64 ? d.Get(header, 0x28, 8) : d.Get(header, 0x20, 4);
    const std::uint64_t shentsize = d.Get(header, is64 ? 0x3A : 0x2E, 2);
    std::uint64_t shnum = d.Get(header, is64 ? 0x3C : 0x30, 2);
    std::uint64_t shstrndx = d.Get(header, is64 ? 0x3E : 0x32, 2);
    if (shoff == 0) throw std::runtime_error(kNoBlock);  // no section table at all
    const std::uint64_t entrySize = is64 ? 64 : 40;
    // Entries may be larger than the known layout, hence the step by shentsize below, but not
    // smaller. This also keeps shentsize from being zero in the division further down.
    if (shentsize < entrySize || shoff > file.size()) ThrowNotExecutable();

    // Does not check the index itself: callers pass 0 or an index below shnum, and Read refuses
    // anything beyond the file.
    auto readSection = [&](std::uint64_t index) {
        const std::vector<unsigned char> raw = file.Read(shoff + index * shentsize, entrySize);
        SectionHeader s;
        s.name = d.Get(raw, 0, 4);
        s.type = d.Get(raw, 4, 4);
        s.offset = is64 ? d.Get(raw, 0x18, 8) : d.Get(raw, 0x10, 4);
        s.size = is64 ? d.Get(raw, 0x20, 8) : d.Get(raw, 0x14, 4);
        s.link = is64 ? d.Get(raw, 0x28, 4) : d.Get(raw, 0x18, 4);
        return s;
    };

    // Files with very many sections keep the real counts in the first section header.
    if (shnum == 0 || shstrndx == kExtendedIndex) {
        const SectionHeader first = readSection(0);
        // The first header's size field holds the section count and its link field the index of
        // the name table.
        if (shnum == 0) shnum = first.size;
        if (shstrndx == kExtendedIndex) shstrndx = first.link;
    }
    // Limits the count to what the file could hold, which keeps the loop finite and index *
    // shentsize from overflowing. A count that is still zero fails here too, as no index is below
    // it.
    if (shnum > file.size() / shentsize || shstrndx >= shnum) ThrowNotExecutable();

    const SectionHeader names = readSection(shstrndx);
    // The name table must have bytes in the file, or no section could be identified.
    if (names.type == kNoBits || names.size > file.size()) ThrowNotExecutable();
    const std::vector<unsigned char> nameTable = file.Read(names.offset, names.size);

    for (std::uint64_t i = 0; i < shnum; ++i) {
        const SectionHeader s = readSection(i);
        // A section with a bad name offset is passed over, so it does not hide a good one after
        // it.
        if (s.name >= nameTable.size()) continue;
        const char* begin = reinterpret_cast<const char*>(nameTable.data()) + s.name;
        const std::size_t room = nameTable.size() - s.name;
        // The search for the terminator stops at the table's end, as the last name may lack one.
        const std::string_view name(begin, strnlen(begin, room));
        // The first section with this name and with bytes in the file is used.
        if (name != kSectionName || s.type == kNoBits) continue;
        if (s.size > kMaxBlockSize) ThrowNotExecutable();
        return file.Read(s.offset, s.size);
    }
    throw std::runtime_error(kNoBlock);
}

struct VersionBlock {
    std::vector<std::pair<std::string, std::string>> values;

    // Names must match exactly, including case, and the first of several equal names wins. An
    // absent name gives nullopt, which differs from a name stored with an empty value.
    std::optional<std::string> Query(std::string_view name) const {
        for (const auto& [key, value] : values) {
            if (key == name) return value;
        }
        return std::nullopt;
    }
};

VersionBlock ParseBlock(const std::vector<unsigned char>& bytes) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // A block shorter than the mark fails this comparison too, so the position below lies within
    // the text.
    if (text.substr(0, kMagic.size()) != kMagic) throw std::runtime_error(kNoBlock);
    VersionBlock block;
    std::size_t at = kMagic.size();
    // Returns the text up to the next NUL and moves past it. An empty item is a valid result;
    // nullopt means that no terminator is left.
    auto next = [&]() -> std::optional<std::string_view> {
        const std::size_t end = text.find('\0', at);
        if (end == std::string_view::npos) return std::nullopt;  // cut short: take what is whole
        std::string_view item = text.substr(at, end - at);
        at = end + 1;
        return item;
    };
    while (true) {
        const std::optional<std::string_view> name = next();
        if (!name || name->empty()) break;
        const std::optional<std::string_view> value = next();
        // A name whose value was cut off is dropped, while the pairs before it are kept.
        if (!value) break;
        block.values.emplace_back(std::string(*name), std::string(*value));
    }
    return block;
}

VersionBlock ReadBlock(const std::string& path) { return ParseBlock(ReadVersionSection(path)); }

// "2.0.0.0" -> 0x00020000; nullopt unless four numbers of 0-65535.
std::optional<std::uint32_t> ParseFixedVersionMS(const std::string& text) {
    std::array<std::uint32_t, 4> parts{};
    std::size_t index = 0;
    std::size_t digits = 0;
    for (char c : text) {
        if (c == '.') {
            // A dot needs digits before it, which refuses "1..2.3", and a fourth dot would start a
            // fifth number.
            if (digits == 0 || ++index >= parts.size()) return std::nullopt;
            digits = 0;
        } else if (c >= '0' && c <= '9') {
            parts[index] = parts[index] * 10 + static_cast<std::uint32_t>(c - '0');
            // Checked after each digit, so the next multiplication starts from at most 65535 and
            // fits in 32 bits. More than five digits are refused even if they are leading zeros.
            if (++digits > 5 || parts[index] > 0xFFFF) return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    if (index != 3 || digits == 0) return std::nullopt;
    return (parts[0] << 16) | parts[1];
}

bool IsHex(std::string_view text) {
    for (char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

}  // namespace

// Fills the fields from the string table that the first translation entry selects. A field the
// block does not name keeps its initial value, and only a missing block or translation is an
// error.
VersionStrings ReadVersionStrings(const std::string& path) {
    const VersionBlock block = ReadBlock(path);

    // The first translation entry: language then code page, four hex digits each.
    const std::optional<std::string> translations = block.Query("\\VarFileInfo\\Translation");
    if (!translations || translations->size() < 8) throw std::runtime_error(kNoTranslation);
    const std::string first = translations->substr(0, 8);
    // Checked beforehand so that stoul below cannot throw or accept a sign or blanks.
    if (!IsHex(first)) throw std::runtime_error(kNoTranslation);
    const std::uint16_t language = static_cast<std::uint16_t>(std::stoul(first.substr(0, 4), nullptr, 16));
    const std::uint16_t codePage = static_cast<std::uint16_t>(std::stoul(first.substr(4, 4), nullptr, 16));
    char key[9];
    // Writes the digits again in upper case, because the lookup is exact: "040904b0" becomes
    // "040904B0". Eight digits and the NUL fill the buffer.
    std::snprintf(key, sizeof key, "%.4X%.4X", language, codePage);

    VersionStrings data;
    const std::pair<const char*, std::string*> fields[] = {
        {"CompanyName", &data.CompanyName},         {"FileDescription", &data.FileDescription},
        {"FileVersion", &data.FileVersion},         {"InternalName", &data.InternalName},
        {"LegalCopyright", &data.LegalCopyright},   {"LegalTrademarks", &data.LegalTrademarks},
        {"OriginalFileName", &data.OriginalFileName}, {"ProductName", &data.ProductName},
        {"ProductVersion", &data.ProductVersion},   {"Comments", &data.Comments},
        {"PrivateBuild", &data.PrivateBuild},       {"SpecialBuild", &data.SpecialBuild},
    };
    for (const auto& [name, field] : fields) {
        const std::string query = std::string("\\StringFileInfo\\") + key + "\\" + name;
        if (const std::optional<std::string> value = block.Query(query)) {
            *field = *value;
        }
    }
    return data;
}

std::uint32_t ReadFixedFileVersionMS(const std::string& path) {
    try {
        const std::optional<std::string> text = ReadBlock(path).Query("\\FixedFileInfo\\FileVersion");
        // A missing entry and one that does not parse both fall through to the final return.
        if (text) {
            if (const std::optional<std::uint32_t> ms = ParseFixedVersionMS(*text)) return *ms;
        }
    } catch (const std::exception&) {
        // No readable block: the version reads as all bits set.
    }
    return 0xFFFFFFFFu;
}

// The reverse of the packing above: 0x00020001 gives "2.1", and the value for an unreadable
// version gives "65535.65535".
std::string VersionText(std::uint32_t fileVersionMS) {
    return std::to_string(fileVersionMS >> 16) + "." + std::to_string(fileVersionMS & 0xFFFF);
}

}  // namespace pw::platform
