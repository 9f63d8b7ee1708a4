#pragma once
// The texts a run gives its observer and its errors that more than one stage writes, each
// written here once.

#include <cstdint>
#include <string>
#include <string_view>

namespace pw::engine {

class SplitObserver;

// "Writing <path>..." as the status, then packageOpened(): a package has opened.
void AnnouncePackage(SplitObserver& observer, std::string_view path);

// A row above the size limit went into a package of its own.
std::string RowAboveLimitWarning(std::int64_t maxBytes, std::string_view path);

// "Cannot create a temporary folder. <the system's reason>".
std::string TemporaryFolderFailure(std::string_view reason);

}  // namespace pw::engine
