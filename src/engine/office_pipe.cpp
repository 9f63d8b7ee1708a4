/*
 * Works out how the name of LibreOffice's pipe socket ends for a given profile, and deletes such
 * sockets from the temporary folders. The ending is an MD5 digest of the profile's URL, so
 * OfficePipeSuffix must reproduce the office's own bytes and digit format exactly;
 * RemoveOfficePipe then matches directory entries against it. Md5Hex uses the same digest class
 * but writes ordinary hexadecimal, and the two formats are not interchangeable.
 */
#include "engine/office_pipe.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/file.h"

namespace pw::engine {

namespace {

// RFC 1321.
class Md5 {
public:
    // Input may come in pieces of any size: a partial block waits in block_ for the next call, and
    // used_ is below 64 again whenever this returns.
    void Add(std::string_view bytes) {
        for (const char c : bytes) {
            block_[used_++] = static_cast<std::uint8_t>(c);
            if (used_ == 64) {
                Transform();
                used_ = 0;
            }
        }
        length_ += bytes.size();
    }
    // Ends the digest and leaves the padding in the state, so an object serves one message only.
    std::array<std::uint8_t, 16> Finish() {
        // Taken before the padding, because the Add calls below raise length_ too.
        const std::uint64_t bits = length_ * 8;
        // The padding must stop at byte 56 to leave eight for the length. A block holding 60 bytes
        // has no room: the mark and three zeros complete it, Add transforms it, and 56 zeros start
        // another.
        Add(std::string_view("\x80", 1));
        while (used_ != 56) Add(std::string_view("\0", 1));
        // Written straight into the block, low byte first. used_ stays at 56, so Add would not run
        // the transform; the next line does.
        for (int i = 0; i < 8; ++i) block_[56 + i] = static_cast<std::uint8_t>(bits >> (8 * i));
        Transform();
        std::array<std::uint8_t, 16> digest{};
        // Each state word goes out low byte first: 0x67452301 would give 01 23 45 67.
        for (int i = 0; i < 16; ++i) digest[i] = static_cast<std::uint8_t>(state_[i / 4] >> (8 * (i % 4)));
        return digest;
    }

private:
    // n must be 1 to 31, as a shift by 32 is undefined; the table below holds 4 to 23.
    static std::uint32_t Rotate(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }
    void Transform() {
        static constexpr int kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                                           5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                                           4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                           6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
        static constexpr std::uint32_t kSine[64] = {
            0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613,
            0xfd469501, 0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193,
            0xa679438e, 0x49b40821, 0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d,
            0x02441453, 0xd8a1e681, 0xe7d3fbc8, 0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed,
            0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a, 0xfffa3942, 0x8771f681, 0x6d9d6122,
            0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70, 0x289b7ec6, 0xeaa127fa,
            0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665, 0xf4292244,
            0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
            0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb,
            0xeb86d391};
        std::uint32_t m[16];
        for (int i = 0; i < 16; ++i) {
            // The cast keeps the top byte out of int arithmetic: 0x80 or more shifted by 24 does
            // not fit a signed int.
            m[i] = block_[4 * i] | (block_[4 * i + 1] << 8) | (block_[4 * i + 2] << 16) |
                   (static_cast<std::uint32_t>(block_[4 * i + 3]) << 24);
        }
        std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
        for (int i = 0; i < 64; ++i) {
            std::uint32_t f = 0;
            int g = 0;
            // Each group of 16 steps mixes with its own function and reads every word of the block
            // once, in its own order: steps 16, 17 and 18 take words 1, 6 and 11.
            if (i < 16) {
                f = (b & c) | (~b & d);
                g = i;
            } else if (i < 32) {
                f = (d & b) | (~d & c);
                g = (5 * i + 1) % 16;
            } else if (i < 48) {
                f = b ^ c ^ d;
                g = (3 * i + 5) % 16;
            } else {
                f = c ^ (b | ~d);
                g = (7 * i) % 16;
            }
            // The order matters: f and the sum need the old values, so d is saved before it is
            // overwritten, and a changes last.
            const std::uint32_t next = d;
            d = c;
            c = b;
            b = b + Rotate(a + f + kSine[i] + m[g], kShift[i]);
            a = next;
        }
        // Added to the old state, not stored over it, so that each block depends on those before
        // it. The sums wrap at 32 bits by design.
        state_[0] += a;
        state_[1] += b;
        state_[2] += c;
        state_[3] += d;
    }

    std::uint32_t state_[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    std::uint8_t block_[64] = {};
    std::size_t used_ = 0;
    std::uint64_t length_ = 0;
};

constexpr char kHex[] = "0123456789abcdef";

}  // namespace

// Two digits for every byte, leading zeros kept: always 32 characters.
std::string Md5Hex(std::string_view bytes) {
    Md5 md5;
    md5.Add(bytes);
    std::string hex;
    for (const std::uint8_t b : md5.Finish()) {
        hex += kHex[b >> 4];
        hex += kHex[b & 15];
    }
    return hex;
}

std::string OfficePipeSuffix(std::string_view profileUrl) {
    // The URL is ASCII (file_url percent-encodes everything else): one code unit per byte.
    std::string units;
    // Each byte is followed by a zero, which makes UTF-16 little-endian: "fi" becomes 66 00 69 00.
    for (const char c : profileUrl) {
        units += c;
        units += '\0';
    }
    Md5 md5;
    md5.Add(units);
    std::string suffix = "_SingleOfficeIPC_";
    for (const std::uint8_t b : md5.Finish()) {
        // No leading zero here, unlike Md5Hex: byte 0x0A adds "a" and 0xA0 adds "a0". The suffix
        // therefore varies in length, and padding it would stop it matching the socket's name.
        if (b >= 16) suffix += kHex[b >> 4];
        suffix += kHex[b & 15];
    }
    return suffix;
}

// Call it once the office using this profile has ended: a socket in use matches just as a stale
// one does.
void RemoveOfficePipe(std::string_view profileUrl) noexcept {
    try {
        const std::string suffix = OfficePipeSuffix(profileUrl);
        for (const char* folder : {"/tmp", "/var/tmp"}) {
            std::error_code error;
            // With the error code, a folder that cannot be opened gives an empty loop and the next
            // one is still tried. Advancing the iterator can still throw, which the catch below
            // absorbs.
            for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
                const std::string name = entry.path().filename().string();
                // Whatever stands between prefix and suffix is accepted. The name is compared
                // first, so that other entries need no file type lookup.
                if (name.starts_with("OSL_PIPE_") && name.ends_with(suffix) &&
                    entry.is_socket(error)) {
                    platform::RemoveFile(entry.path().string());
                }
            }
        }
    } catch (...) {
        // Left behind: LibreOffice removes a stale one when it next starts with that profile.
    }
}

}  // namespace pw::engine
