#pragma once
// The machine identifier sent with update checks. /etc/machine-id itself is confidential (it must
// never leave the machine), so what is sent is the identifier derived from it for this
// application alone, the way systemd derives application-specific identifiers: stable per
// machine, useless for recognising the machine anywhere else.

#include <string>
#include <string_view>

namespace pw::platform {

// Parcelwright's application ID, the key material mixed with the machine ID.
inline constexpr std::string_view kApplicationId = "e746d19f-9527-4dc0-8f6e-7edfe8c06960";

// The application-specific identifier for /etc/machine-id, in lower-case 8-4-4-4-12 form.
// Empty when the file is missing or does not hold a machine ID; throws SystemError when it
// exists but cannot be read.
std::string ReadMachineGuid();

// The same for another file (tests).
std::string ReadMachineGuidFrom(const std::string& path);

// HMAC-SHA256 keyed by the 16 bytes of the machine ID over the 16 bytes of the application ID;
// the first 16 bytes of the digest as a version 4, variant 1 UUID. `machineId` is the file's
// content: 32 hexadecimal digits, optionally followed by a line feed. Empty when it is not a
// machine ID (wrong length, not hexadecimal, all zeros, "uninitialized").
std::string AppSpecificMachineId(std::string_view machineId, std::string_view applicationId);

}  // namespace pw::platform
