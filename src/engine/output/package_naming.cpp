#include "engine/output/package_naming.h"

#include <algorithm>
#include <cerrno>

#include "engine/job/compression.h"
#include "engine/job/split_error.h"

namespace pw::engine {

namespace {

struct NameParts {
    std::string folder;     // up to and including the last "/"
    std::string base;
    std::string extension;  // from the last "." of the file name, with the dot
};

// The extension from the last "." of the file name, or the one given when the path ends in it.
NameParts SplitName(const std::string& path, const std::optional<std::string>& extension = {}) {
    // An extension holds no "/" (IsUsableExtension).
    const bool given = extension && path.ends_with(*extension);
    size_t slash = path.rfind('/');
    size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = given ? path.size() - extension->size() : path.rfind('.');
    if (dot == std::string::npos || dot < nameStart) dot = path.size();
    return {path.substr(0, nameStart), path.substr(nameStart, dot - nameStart), path.substr(dot)};
}

std::string Numbered(const NameParts& parts, std::int64_t n) {
    if (n == 1) return parts.folder + parts.base + parts.extension;
    return parts.folder + parts.base + " (" + std::to_string(n) + ")" + parts.extension;
}

// The first name from number n on that nothing holds; n is left at its number.
std::string FirstFree(const NameParts& parts, std::int64_t& n) {
    for (;; ++n) {
        std::string name = Numbered(parts, n);
        if (!platform::EntryExists(name)) return name;
    }
}

}  // namespace

bool IsUsableExtension(std::string_view extension) {
    const bool control = std::any_of(extension.begin(), extension.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || c == '\x7F';
    });
    return !control && extension.find('/') == std::string_view::npos &&
           extension.find("..") == std::string_view::npos;
}

bool IsUsablePackageName(std::string_view name) {
    return !name.empty() && name.front() != '.' && IsUsableExtension(name);
}

std::string InputBaseName(const std::string& inputPath) {
    size_t slash = inputPath.rfind('/');
    std::string name = WithoutCompressionSuffix(
        slash == std::string::npos ? inputPath : inputPath.substr(slash + 1));
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string MakeUniqueFileName(const std::string& candidate) {
    std::int64_t n = 1;
    return FirstFree(SplitName(candidate), n);
}

std::pair<std::string, platform::WriteFile> CreateUniqueFile(
    const std::string& candidate, std::string_view suffix,
    const std::optional<std::string>& extension) {
    NameParts parts = SplitName(candidate, extension);
    parts.extension.append(suffix);
    // The creation is the check: it fails on any entry of that name, as MakeUniqueFileName's
    // look does, without a look at the name first for each package.
    for (std::int64_t n = 1;; ++n) {
        std::string name = Numbered(parts, n);
        try {
            return {name, platform::WriteFile::CreateNew(name)};
        } catch (const platform::SystemError& error) {
            if (error.code() == EEXIST) continue;
            throw SplitError("Cannot create file \"" + platform::AbsolutePath(name) + "\". " +
                             platform::SystemMessage(error.code()));
        }
    }
}

}  // namespace pw::engine
