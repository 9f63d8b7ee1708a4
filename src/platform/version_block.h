#pragma once
// The version block an executable carries (embedded by cmake/VersionBlock.cmake in an ELF section
// of its own): the stand-in for a Windows executable's version resource, read back from the file.
// Plain C++, so that both programs read their identity the same way.

#include <cstdint>
#include <string>

namespace pw::platform {

// The version strings of a block's first translation, UTF-8, in the version resource's order.
struct VersionStrings {
    std::string CompanyName;
    std::string FileDescription;
    std::string FileVersion;
    std::string InternalName;
    std::string LegalCopyright;
    std::string LegalTrademarks;
    std::string OriginalFileName;
    std::string ProductName;
    std::string ProductVersion;
    std::string Comments;
    std::string PrivateBuild;
    std::string SpecialBuild;
};

// Reads the version strings of the executable at path (a file system path, bytes as given).
// Throws std::runtime_error with the system's text when the file cannot be read, is not an
// executable, has no version block, or its block has no translation; a string the block lacks
// stays empty.
VersionStrings ReadVersionStrings(const std::string& path);

// The most significant 32 bits of the fixed file version (major << 16 | minor); all bits set when
// the file has no readable version block. Never throws.
std::uint32_t ReadFixedFileVersionMS(const std::string& path);

// "%d.%d" of major and minor: 0x0002'0000 gives "2.0", 0xFFFF'FFFF gives "65535.65535".
std::string VersionText(std::uint32_t fileVersionMS);

}  // namespace pw::platform
