/*
 * Creates a uniquely named folder and deletes it with its contents when its owner goes away. An
 * empty path_ means that nothing is owned; a move hands the path over and empties the source, so
 * two objects never remove the same folder.
 */
#include "platform/temp_folder.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/file.h"

namespace pw::platform {

TempFolder::TempFolder(const std::string& prefix) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = (base != nullptr && *base != '\0') ? base : "/tmp";
    // "/var/tmp/" with prefix "a" becomes "/var/tmp/aXXXXXX".
    if (pattern.size() > 1 && pattern.back() == '/') pattern.pop_back();
    pattern += "/" + prefix + "XXXXXX";
    // mkdtemp writes the chosen name over the X characters, so it needs a writable, NUL-terminated
    // copy.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // mkdtemp creates the folder with mode 0700.
    if (::mkdtemp(buffer.data()) == nullptr) throw SystemError(errno);
    path_ = buffer.data();
}

TempFolder::~TempFolder() { Remove(); }

TempFolder::TempFolder(TempFolder&& other) noexcept : path_(std::exchange(other.path_, {})) {}

TempFolder& TempFolder::operator=(TempFolder&& other) noexcept {
    if (this != &other) {
        // The folder held so far is deleted first, or its path would be lost.
        Remove();
        path_ = std::exchange(other.path_, {});
    }
    return *this;
}

void TempFolder::Remove() noexcept {
    if (path_.empty()) return;
    // Deletion errors are dropped, and the path is forgotten even then.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
    path_.clear();
}

void RemoveFileIfExists(const std::string& path) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) throw SystemError(errno);
}

}  // namespace pw::platform
