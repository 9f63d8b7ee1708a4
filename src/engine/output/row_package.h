#pragma once
// The package seam of a cut: an open package takes rows of engine text (whole, or in pieces) and
// writes them in its form (RowPackages: text through the package writer, or workbooks), so that
// a way of cutting decides where the rows go without knowing what a package is made of.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/output/held_bytes.h"
#include "engine/output/package_output.h"
#include "engine/output/package_writer.h"

namespace pw::engine {

class RowPackage {
public:
    virtual ~RowPackage() = default;  // without reporting; call Close() or Abandon() first
    RowPackage() = default;
    RowPackage(const RowPackage&) = delete;
    RowPackage& operator=(const RowPackage&) = delete;

    // The name the package is stored under.
    virtual const std::string& path() const = 0;
    // The repeated header (not empty), before any row. Throws SplitError, or
    // platform::SystemError when the held header cannot be read back.
    virtual void WriteHeader(HeldBytes& header) = 0;
    // A whole row.
    virtual void WriteRow(std::string_view row) = 0;
    // A piece of the open row; EndRow ends it. Throw SplitError.
    virtual void WriteText(std::string_view piece) = 0;
    virtual void EndRow() = 0;
    // For a size limit: the package's bytes so far, and those a row's end adds (0: a form
    // without a size limit).
    virtual std::uint64_t size() const { return 0; }
    virtual std::size_t breakSize() const { return 0; }
    // The open row goes on to next (a package of the same form) as its open row, and is taken
    // back here. Only for a form with a size limit.
    virtual void MoveOpenRowTo(RowPackage& next) = 0;
    // Everything written reaches the output; the package is complete. Throws SplitError.
    virtual void Close() = 0;
    // After a failure elsewhere, or a stop: takes the open row back, then closes, or the package
    // goes when that leaves it without a row. Throws SplitError when that fails.
    virtual void Abandon() = 0;
    // True when the package went for holding no row.
    virtual bool removed() const = 0;
    // Characters written as "?" because the package's code page cannot hold them.
    virtual std::uint64_t replacedCharacters() const { return 0; }
    // The package writer behind a package of text lines, for a cut to write whole rows and read
    // the replaced characters straight (the common case, without a call through here per row);
    // none for other forms. Lives as long as the package.
    virtual PackageWriter* lines() { return nullptr; }
};

// The form of one run's packages: makes each package on its output, and closes it.
class RowPackages {
public:
    virtual ~RowPackages() = default;
    // A package writing to output, before its header. Throws SplitError.
    virtual std::unique_ptr<RowPackage> Open(std::unique_ptr<PackageOutput> output) = 0;
    // Closes the package; a form that closes on another thread takes it (package is then null),
    // else it stays for the caller to let go. Throws SplitError (a close before it may be what
    // failed).
    virtual void Close(std::unique_ptr<RowPackage>& package) { package->Close(); }
    // Waits for the closes in flight. Throws their failure.
    virtual void Wait() {}
};

}  // namespace pw::engine
