#include "engine/split_run.h"

#include <memory>
#include <optional>

#include "engine/decompressing_source.h"
#include "engine/command_output.h"
#include "engine/compressor.h"
#include "engine/encodings.h"
#include "engine/line_reader.h"
#include "engine/package_naming.h"
#include "engine/package_sequence.h"
#include "engine/split_input.h"
#include "engine/run_input.h"
#include "engine/size_format.h"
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

std::string Prefix(const SplitJob& job) {
    if (!job.packageName.empty()) return job.packageName + "_";
    return PackagePrefix(job.inputPath, job.keepOriginalName && !job.standardInput);
}

// Passes warnings on to the observer and keeps them for the summary.
class WarningCollector final : public SplitObserver {
public:
    WarningCollector(SplitObserver& observer, SplitSummary& summary)
        : observer_(observer), summary_(summary) {}
    void status(const std::string& text) override { observer_.status(text); }
    void packageOpened() override { observer_.packageOpened(); }
    void warning(const std::string& text) override {
        summary_.warnings.push_back(text);
        observer_.warning(text);
    }

private:
    SplitObserver& observer_;
    SplitSummary& summary_;
};

std::string UnclosedQuoteWarning(std::int64_t line) {
    return "The input ends inside a quoted field that opens at line " + std::to_string(line) +
           ": the rest of the input was written as one row";
}

}  // namespace

SplitSummary RunSplit(const SplitJob& job, SplitObserver& observer, const SplitBuffers& buffers) {
    // Whoever calls: no package outside the output folder, nothing made before the refusal.
    if (!IsUsableExtension(job.extension)) throw SplitError(kBadExtensionText);
    const std::stop_token stop = observer.stopToken();
    // Packages handed to a command are not created: the folder is only part of their names.
    const int compressionLevel =
        job.compressionLevel != 0 ? job.compressionLevel : LevelsOf(job.compression).fast;
    std::unique_ptr<CommandOutputs> commandOutputs;
    if (job.filter.command.empty()) {
        MakeOutputFolder(job.outputFolder);
    } else {
        if (job.outputFolder.empty()) throw SplitError("Unable to create directory");
        commandOutputs = std::make_unique<CommandOutputs>(job.filter, stop, job.compression,
                                                          compressionLevel);
        commandOutputs->CheckShell(PackagePath(job.outputFolder, Prefix(job), 1, job.extension) +
                                   std::string(CompressionSuffix(job.compression)));
    }

    // A workbook is converted to CSV text first, and that text is split in its place. A stop
    // meanwhile ends the run before any package.
    std::optional<RunInput> converted;
    try {
        converted.emplace(job, observer, stop);
    } catch (const StopRequested&) {
        SplitSummary summary;
        summary.cancelled = true;
        observer.status(std::string(kCancelledStatus));
        return summary;
    }
    const RunInput& source = *converted;
    // The input is opened once; its encoding is resolved on that same descriptor.
    auto opened = std::make_unique<SplitInput>(source.path(), job.standardInput,
                                               job.streamsAllowed);
    SplitInput& input = *opened;
    // A gzip or zstd input is decoded on the way (recognised by its first bytes).
    auto decoded = std::make_unique<DecompressingSource>(std::move(opened));
    const Encoding inputEncoding =
        source.encoding() ? *source.encoding() : input.ResolveEncoding(job.inputEncoding);
    const Encoding outputEncoding = SelectOutputEncoding(job.outputEncoding);
    if ((inputEncoding == Encoding::Ansi || outputEncoding == Encoding::Ansi) &&
        !IsSupportedAnsiCodePage(job.ansiCodePage)) {
        throw SplitError("Code page " + std::to_string(job.ansiCodePage) + " is not supported");
    }

    // A byte-order mark in the input overrides the encoding resolved above. Lines longer than a
    // block come in pieces, so memory stays bounded whatever the line length.
    LineReader reader(std::move(decoded), inputEncoding, /*detectBOM=*/true, job.ansiCodePage,
                      buffers.readBlock, /*keepAnsiBytes=*/outputEncoding == Encoding::Ansi);
    reader.SetPieceSize(buffers.readBlock);
    reader.SetRecords(job.records);
    // Lines that already hold the package's bytes are copied: kept code-page bytes, or UTF-8
    // that strict reading has validated (it cannot hold a lone surrogate).
    const bool utf8Out =
        outputEncoding == Encoding::Utf8 || outputEncoding == Encoding::Utf8NoBOM;
    const bool copyLines =
        reader.linesAreAnsiBytes() || (utf8Out && reader.encoding() == Encoding::Utf8);

    SplitSummary summary;
    WarningCollector warnings(observer, summary);
    const std::unique_ptr<PackageOutputs> outputs =
        commandOutputs ? nullptr : MakeFileOutputs(job.compression, compressionLevel);
    PackageSequence packages(
        PackageRules{job.outputFolder, Prefix(job), job.extension, job.rowsPerPackage,
                     job.maxPackageBytes, job.firstRowHeader, job.repeatHeader, outputEncoding,
                     job.ansiCodePage, copyLines, buffers.writeBuffer,
                     commandOutputs ? commandOutputs.get() : outputs.get()},
        warnings);

    // A stream has no size; progress then counts bytes only. A compressed input's progress is
    // in its compressed bytes, as its size is.
    const std::int64_t totalBytes = input.sizeAtOpen();
    std::int64_t reportedBytes = -1;

    try {
        while (!reader.EndOfInput()) {
            // Looked at between the pieces of a long row too, so that a stop is not held up
            // until the row ends; a row cut short is taken back, as if the stop had come first.
            if (stop.stop_requested()) {
                summary.cancelled = true;
                if (packages.rowOpen()) packages.Abandon();
                break;
            }
            const std::string_view piece = reader.ReadLine();
            // Once per block, not per line.
            if (input.bytesRead() != reportedBytes) {
                reportedBytes = input.bytesRead();
                observer.progress(reportedBytes, totalBytes);
            }
            packages.Add(piece, reader.lineComplete());
        }
        packages.Finish();
        if (!summary.cancelled) input.CheckUnchanged();
    } catch (const StopRequested&) {
        // Filter commands that a stop ended: the run is cancelled, not failed.
        packages.Abandon();
        summary.cancelled = true;
    } catch (...) {
        // The open package keeps every whole row written to it. When even that fails, the user
        // hears of the lost rows rather than of what stopped the run. Filter commands at work on
        // whole packages finish them first.
        packages.Abandon();
        if (commandOutputs) commandOutputs->WaitForAll();
        throw;
    }
    summary.packagesWritten = packages.packagesWritten();
    summary.linesRead = packages.rowsRead();

    if (const std::int64_t line = reader.unclosedQuoteLine(); line != 0 && !summary.cancelled) {
        warnings.warning(UnclosedQuoteWarning(line));
    }
    observer.status(summary.cancelled ? std::string(kCancelledStatus) : "Completed");
    return summary;
}

std::string CancelledSummaryText(std::int64_t packagesWritten, std::string_view outputFolder,
                                 std::string_view thousandsSeparator) {
    return std::string(kCancelledStatus) + ": " +
           FormatRowCount(packagesWritten, thousandsSeparator) +
           (packagesWritten == 1 ? " package" : " packages") + " written to " +
           std::string(outputFolder);
}

}  // namespace pw::engine
