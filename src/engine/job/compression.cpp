/*
 * Recognises gzip and zstd input by its first bytes, and maps between a format and its file name
 * suffix. A caller holding fewer than four bytes can ask CouldBeSignaturePrefix whether more could
 * change the answer before it takes None from CompressionOfSignature as final. The functions keep
 * no state.
 */
#include "engine/job/compression.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace pw::engine {

namespace {

constexpr std::string_view kGzipSignature("\x1F\x8B\x08", 3);
constexpr std::string_view kZstdSignature("\x28\xB5\x2F\xFD", 4);
// A skippable frame: 0x184D2A50 to 0x184D2A5F, little-endian.
constexpr std::string_view kSkippableTail("\x2A\x4D\x18", 3);

// The low half of the first byte is ignored: 53 2A 4D 18 matches as well as 50 2A 4D 18.
bool IsSkippableFrame(std::string_view head) {
    return head.size() >= 4 && (static_cast<unsigned char>(head[0]) & 0xF0) == 0x50 &&
           head.substr(1, 3) == kSkippableTail;
}

bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
    // Tested first: with a suffix longer than text, the subtraction below would point before its
    // start.
    return text.size() >= suffix.size() &&
           std::equal(suffix.begin(), suffix.end(), text.end() - suffix.size(),
                      [](char a, char b) { return std::tolower(a) == std::tolower(b); });
}

}  // namespace

Compression CompressionOfSignature(std::string_view head) {
    if (head.starts_with(kGzipSignature)) return Compression::Gzip;
    if (head.starts_with(kZstdSignature) || IsSkippableFrame(head)) return Compression::Zstd;
    return Compression::None;
}

bool CouldBeSignaturePrefix(std::string_view head) {
    if (head.size() >= kCompressionSignatureSize) return false;
    const bool skippable = head.empty() || ((static_cast<unsigned char>(head[0]) & 0xF0) == 0x50 &&
                                            kSkippableTail.starts_with(head.substr(1)));
    // 1F 8B could still become gzip; 1F 8B 08 already is, so the size test leaves it out.
    return (head.size() < kGzipSignature.size() && kGzipSignature.starts_with(head)) ||
           kZstdSignature.starts_with(head) || skippable;
}

std::string_view CompressionSuffix(Compression compression) {
    switch (compression) {
    case Compression::Gzip: return ".gz";
    case Compression::Zstd: return ".zst";
    case Compression::None: break;
    }
    return {};
}

std::string WithoutCompressionSuffix(const std::string& name) {
    for (const std::string_view suffix : std::array<std::string_view, 2>{".gz", ".zst"}) {
        // Strictly longer, so a file named just ".gz" keeps its name. One suffix goes at most:
        // "a.gz.zst" becomes "a.gz".
        if (name.size() > suffix.size() && EndsWithNoCase(name, suffix)) {
            return name.substr(0, name.size() - suffix.size());
        }
    }
    return name;
}

}  // namespace pw::engine
