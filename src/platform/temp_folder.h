#pragma once
// Private temporary folders: created with a unique name under $TMPDIR (else /tmp), readable by
// this user only (mode 0700), and removed with everything in them when their owner goes.

#include <string>

namespace pw::platform {

class TempFolder {
public:
    // Creates "<tmp>/<prefix>XXXXXX". Throws SystemError.
    explicit TempFolder(const std::string& prefix);
    ~TempFolder();
    TempFolder(TempFolder&& other) noexcept;
    TempFolder& operator=(TempFolder&& other) noexcept;
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // Without a trailing separator; empty once removed or moved from.
    const std::string& path() const { return path_; }
    // Removes the folder and everything in it now; errors are ignored (nothing to report them to).
    void Remove() noexcept;

private:
    std::string path_;
};

// Removes a file; a missing one is fine. Throws SystemError for any other failure.
void RemoveFileIfExists(const std::string& path);

}  // namespace pw::platform
