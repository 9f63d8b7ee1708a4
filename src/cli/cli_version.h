#pragma once
// The text of parcelwright-split --version, from the version block of the running executable:
// the same block, and so the same name and version, as the window shows.

#include <string>

namespace pw::cli {

// The GNU form: "parcelwright-split (Parcelwright) 2.0", the copyright line, the licence.
// Throws std::runtime_error with the system's text when the block cannot be read.
std::string VersionMessage(const std::string& executablePath);

}  // namespace pw::cli
