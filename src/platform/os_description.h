#pragma once
// A one-line description of the operating system for web requests, e.g.
// "Debian GNU/Linux 12 (bookworm) (Version 6.1, Build 0, 64-bit Edition)".

#include <string>
#include <string_view>

namespace pw::platform {

// From /etc/os-release (else /usr/lib/os-release) and the running kernel.
std::string OSDescription();

// "<name> (Version <major>.<minor>, Build <patch>, 32-bit Edition|64-bit Edition)". The numbers
// are the leading numbers of the kernel release ("6.1.0-18-amd64" gives 6, 1, 0; missing ones
// are 0); the edition follows the kernel's machine name ("x86_64", "aarch64": 64-bit).
std::string FormatOSDescription(std::string_view name, std::string_view kernelRelease,
                                std::string_view machine);

// PRETTY_NAME of an os-release file's content, unquoted; "Linux" when it has none.
std::string PrettyNameFromOsRelease(std::string_view content);

}  // namespace pw::platform
