#include "engine/split_run.h"

#include <memory>
#include <optional>

#include "engine/encodings.h"
#include "engine/inspection.h"
#include "engine/line_reader.h"
#include "engine/package_naming.h"
#include "engine/package_writer.h"
#include "platform/file.h"

namespace pw::engine {

namespace {

void MakeOutputFolder(const std::string& folder) {
    if (folder.empty()) throw SplitError("Unable to create directory");
    try {
        platform::MakeDirectories(folder);
    } catch (const platform::SystemError& error) {
        throw FolderError(error.what(), folder);
    }
}

}  // namespace

SplitSummary RunSplit(const SplitJob& job, SplitObserver& observer, const SplitBuffers& buffers) {
    MakeOutputFolder(job.outputFolder);

    const std::int64_t rowsPerPackage = job.rowsPerPackage;
    const bool headerFlag = job.firstRowHeader;
    const bool repeatFlag = job.repeatHeader;

    const Encoding inputEncoding = ResolveInputEncoding(job.inputPath, job.inputEncoding);
    const Encoding outputEncoding = SelectOutputEncoding(job.outputEncoding);
    if ((inputEncoding == Encoding::Ansi || outputEncoding == Encoding::Ansi) &&
        !IsSupportedAnsiCodePage(job.ansiCodePage)) {
        throw SplitError("Code page " + std::to_string(job.ansiCodePage) + " is not supported");
    }
    const std::string prefix = PackagePrefix(job.inputPath, job.keepOriginalName);

    // A byte-order mark in the file overrides the encoding resolved above.
    LineReader reader(job.inputPath, inputEncoding, /*detectBOM=*/true, job.ansiCodePage,
                      buffers.readBlock, /*keepAnsiBytes=*/outputEncoding == Encoding::Ansi);
    // Lines that already hold the package's bytes are copied: kept code-page bytes, or UTF-8
    // that strict reading has validated (it cannot hold a lone surrogate).
    const bool utf8Out =
        outputEncoding == Encoding::Utf8 || outputEncoding == Encoding::Utf8NoBOM;
    const bool copyLines =
        reader.linesAreAnsiBytes() || (utf8Out && reader.encoding() == Encoding::Utf8);

    // A stream has no size; progress then counts bytes only.
    const std::int64_t totalBytes = GetFileSizeBytes(job.inputPath);
    const std::stop_token stop = observer.stopToken();
    std::int64_t reportedBytes = -1;

    SplitSummary summary;
    std::int64_t packageNumber = 1;
    std::int64_t rowsInPackage = 0;
    std::int64_t lineNumber = 1;
    std::string header;
    std::unique_ptr<PackageWriter> package;  // the open package, if any

    try {
        while (!reader.EndOfInput()) {
            if (stop.stop_requested()) {
                summary.cancelled = true;
                break;
            }
            std::string_view line = reader.ReadLine();
            ++summary.linesRead;
            // Once per block, not per line.
            if (reader.bytesRead() != reportedBytes) {
                reportedBytes = reader.bytesRead();
                observer.progress(reportedBytes, totalBytes);
            }

            if (!package) {
                auto [path, file] = CreateUniqueFile(
                    PackagePath(job.outputFolder, prefix, packageNumber, job.extension));
                package = std::make_unique<PackageWriter>(std::move(path), std::move(file),
                                                          outputEncoding, job.ansiCodePage,
                                                          copyLines, buffers.writeBuffer);
                ++summary.packagesWritten;
                observer.status("Writing " + package->path() + "...");
                observer.packageOpened();
            }

            if (headerFlag && lineNumber == 1) {
                header.assign(line);
            } else {
                if (rowsInPackage == 0 && repeatFlag && !header.empty()) package->WriteLine(header);
                package->WriteLine(line);
                ++rowsInPackage;
            }

            // Below 1 row per package the rows are not divided (nor is a header line taken
            // for a full package).
            if (rowsPerPackage >= 1 && rowsInPackage == rowsPerPackage) {
                package->Close();
                package.reset();
                ++packageNumber;
                rowsInPackage = 0;
            }
            ++lineNumber;
        }
        if (package) {
            package->Close();
            package.reset();
        }
    } catch (...) {
        // The open package keeps every line written to it. When even that fails, the user
        // hears of the lost lines rather than of what stopped the run.
        if (package && package->healthy()) package->Close();
        throw;
    }

    observer.status(summary.cancelled ? "Cancelled" : "Completed");
    return summary;
}

}  // namespace pw::engine
