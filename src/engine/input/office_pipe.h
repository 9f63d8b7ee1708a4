#pragma once
// LibreOffice's single-instance pipe: a socket it makes in /tmp (else /var/tmp) whatever TMPDIR
// says, named after the profile it runs with. A LibreOffice that is stopped or times out leaves it
// behind, so whoever started it removes it afterwards.

#include <string>
#include <string_view>

namespace pw::engine {

// The MD5 digest of bytes, as 32 lowercase hex digits.
std::string Md5Hex(std::string_view bytes);

// What ends the socket's name for the profile at profileUrl ("file:///..."):
// "_SingleOfficeIPC_" and the MD5 of the URL's UTF-16 code units, each byte in hex without a
// leading zero (as LibreOffice writes it).
std::string OfficePipeSuffix(std::string_view profileUrl);

// Removes the pipe of the profile at profileUrl, if there is one; nothing is thrown.
void RemoveOfficePipe(std::string_view profileUrl) noexcept;

}  // namespace pw::engine
