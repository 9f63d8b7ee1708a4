/*
 * Deletes the sockets that LibreOffice leaves in the temporary folders for one profile. Their name
 * ending is rebuilt from an MD5 of the profile URL, then matched against the folder entries.
 */
#include "engine/input/office_pipe.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include <openssl/evp.h>

#include "platform/file.h"

namespace pw::engine {

namespace {

std::array<std::uint8_t, 16> Md5(std::string_view bytes) {
    std::array<std::uint8_t, 16> digest{};
    unsigned int size = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &size, EVP_md5(), nullptr) != 1)
        throw std::runtime_error("MD5 is not available");
    return digest;
}

constexpr char kHex[] = "0123456789abcdef";

}  // namespace

// Always 32 digits: a byte 0x0a gives "0a", unlike in OfficePipeSuffix.
std::string Md5Hex(std::string_view bytes) {
    std::string hex;
    for (const std::uint8_t b : Md5(bytes)) {
        hex += kHex[b >> 4];
        hex += kHex[b & 15];
    }
    return hex;
}

std::string OfficePipeSuffix(std::string_view profileUrl) {
    // The URL is ASCII (file_url percent-encodes everything else): one code unit per byte.
    std::string units;
    for (const char c : profileUrl) {
        // Low byte first, as in UTF-16 LE: "f" is hashed as 66 00.
        units += c;
        units += '\0';
    }
    std::string suffix = "_SingleOfficeIPC_";
    for (const std::uint8_t b : Md5(units)) {
        // A leading zero is dropped, so 0x0a gives "a" and the suffix varies in length. Padding it
        // would match no socket.
        if (b >= 16) suffix += kHex[b >> 4];
        suffix += kHex[b & 15];
    }
    return suffix;
}

void RemoveOfficePipe(std::string_view profileUrl) noexcept {
    try {
        const std::string suffix = OfficePipeSuffix(profileUrl);
        for (const char* folder : {"/tmp", "/var/tmp"}) {
            std::error_code error;
            // A folder that cannot be opened sets error and gives an empty loop, so the next one
            // is still searched.
            for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
                const std::string name = entry.path().filename().string();
                // The name is tested first, which spares other entries the file type query.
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
