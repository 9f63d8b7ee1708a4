#pragma once
// Text packages: each row a line of the package's encoding through the package writer.

#include <cstddef>
#include <memory>

#include "engine/output/package_writer.h"
#include "engine/output/row_package.h"
#include "text/encodings.h"

namespace pw::engine {

class TextPackages : public RowPackages {
public:
    // As PackageWriter takes them.
    TextPackages(Encoding encoding, int ansiCodePage, bool linesAreOutputBytes,
                 std::size_t bufferSize)
        : encoding_(encoding),
          ansiCodePage_(ansiCodePage),
          copyBytes_(linesAreOutputBytes),
          bufferSize_(bufferSize) {}

    std::unique_ptr<RowPackage> Open(std::unique_ptr<PackageOutput> output) override;

private:
    Encoding encoding_;
    int ansiCodePage_;
    bool copyBytes_;
    std::size_t bufferSize_;
};

}  // namespace pw::engine
