#include "engine/run/split_run.h"

#include <algorithm>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <utility>

#include "engine/job/run_texts.h"
#include "engine/cut/column_value_cut.h"
#include "engine/output/command_output.h"
#include "engine/output/compressor.h"
#include "engine/input/decompressing_source.h"
#include "text/encodings.h"
#include "engine/input/equal_parts.h"
#include "engine/input/excel_conversion.h"
#include "engine/input/line_reader.h"
#include "engine/output/package_naming.h"
#include "engine/cut/package_sequence.h"
#include "engine/cut/row_cut.h"
#include "engine/input/record_sample.h"
#include "engine/input/opened_input.h"
#include "engine/run/range_run.h"
#include "engine/run/utf8_speculation.h"
#include "engine/input/row_ends.h"
#include "engine/output/side_by_side_packages.h"
#include "engine/output/staged_outputs.h"
#include "engine/output/text_packages.h"
#include "engine/output/value_file_name.h"
#include "engine/output/value_tuple.h"
#include "engine/cut/value_counts.h"
#include "engine/cut/value_router.h"
#include "engine/input/converted_input.h"
#include "engine/output/created_outputs.h"
#include "engine/job/size_format.h"
#include "engine/output/workbook_package.h"
#include "engine/output/workbook_packages.h"
#include "platform/file.h"
#include "platform/open_files.h"
#include "platform/processor_count.h"
#include "platform/temp_folder.h"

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

// The folder and those of its parents that do not exist yet, the folder first.
std::vector<std::string> MissingFolders(const std::string& folder) {
    std::vector<std::string> missing;
    std::filesystem::path path(folder);
    if (!path.has_filename()) path = path.parent_path();  // a trailing "/"
    while (!path.empty() && !platform::EntryExists(path.string())) {
        missing.push_back(path.string());
        const std::filesystem::path parent = path.parent_path();
        if (parent == path) break;
        path = parent;
    }
    return missing;
}

// What {name} stands for.
std::string BaseName(const SplitJob& job) {
    if (!job.packageName.empty()) return job.packageName;
    if (job.keepOriginalName && !job.standardInput) return InputBaseName(job.inputPath);
    return "Output";
}

NameUse UseOf(const SplitJob& job) {
    const bool limited = job.rowsPerPackage >= 1 || job.maxPackageBytes >= 1;
    if (!job.byColumn) return {false, true, false};
    return {true, limited, job.hiveLayout};
}

// The names of the job's packages, checked.
PackageNames NamesOf(const SplitJob& job) {
    const NameUse use = UseOf(job);
    if (job.numberWidth < 0 || job.numberWidth > PackageNameTemplate::kMaxWidth) {
        throw NameTemplateError("Numbers are padded to 1 to " +
                                std::to_string(PackageNameTemplate::kMaxWidth) + " digits");
    }
    PackageNames names{BaseName(job), {}};
    if (!job.nameTemplate.empty()) {
        if (job.numberWidth != 0) {
            throw NameTemplateError("A name template sets the width of its numbers itself ({n:0W})");
        }
        names.pattern = PackageNameTemplate::Parse(job.nameTemplate);
    } else if (job.numberWidth != 0) {
        names.pattern = PackageNameTemplate::Default(use, job.numberWidth);
    }
    names.PatternFor(use).CheckFor(use);
    return names;
}

// Passes warnings on to the observer and keeps them for the summary.
class WarningCollector final : public SplitObserver {
public:
    WarningCollector(SplitObserver& observer, SplitSummary& summary)
        : observer_(observer), summary_(summary) {}
    void readingWorkbook() override { observer_.readingWorkbook(); }
    void packageOpened(const std::string& path, std::int64_t number) override {
        observer_.packageOpened(path, number);
    }
    void completed() override { observer_.completed(); }
    void cancelled(std::int64_t packagesWritten) override {
        observer_.cancelled(packagesWritten);
    }
    void rowsSetAside(const SetAsideBytes& bytes) override { observer_.rowsSetAside(bytes); }
    void progress(std::int64_t bytesRead, std::int64_t totalBytes) override {
        observer_.progress(bytesRead, totalBytes);
    }
    std::stop_token stopToken() override { return observer_.stopToken(); }
    void warning(const RunWarning& warning) override {
        summary_.warnings.push_back(warning);
        observer_.warning(warning);
    }

private:
    SplitObserver& observer_;
    SplitSummary& summary_;
};

// Which packages hold rows a compressed input has not checked yet: each package's end, in the
// input's decoded bytes (an upper bound), until the decoding's check has passed it.
class UncheckedPackages {
public:
    // After a piece: packages written so far, the bytes the pieces so far came from, the bytes
    // checked so far.
    void Follow(std::int64_t packages, std::int64_t taken, std::int64_t checked) {
        // A package opened with this piece: the one before ended with the piece before.
        for (; packages_ < packages; ++packages_) {
            if (packages_ > 0) ends_.push_back(lastTaken_);
        }
        lastTaken_ = taken;
        while (!ends_.empty() && ends_.front() <= checked) {
            ends_.pop_front();
            ++confirmed_;
        }
    }
    // Packages whose rows are all checked.
    std::int64_t confirmed() const { return confirmed_; }
    // The packages that stay when `checked` bytes are all that ever check out: those that end
    // within them (the open one too, when its rows do).
    std::int64_t Kept(std::int64_t checked) {
        Follow(packages_, lastTaken_, checked);
        return confirmed_ + (ends_.empty() && packages_ > confirmed_ && lastTaken_ <= checked);
    }

private:
    std::deque<std::int64_t> ends_;  // of the packages after the first confirmed_, but the open one
    std::int64_t packages_ = 0;
    std::int64_t confirmed_ = 0;
    std::int64_t lastTaken_ = 0;
};

std::string PackageCount(std::int64_t count) {
    return std::to_string(count) + (count == 1 ? " package" : " packages");
}

std::string DamagedRemovedText(const DamagedInputError& damage, std::int64_t kept,
                               std::int64_t removed) {
    return std::string(damage.what()) + "; " + PackageCount(removed) +
           " with rows of the damaged " + damage.unit() + " removed, " + PackageCount(kept) +
           " kept";
}

// Hands the input's rows (from a LineReader, or SampledRecords over one), piece by piece, to one
// way of cutting them into packages (a PackageSequence, a ColumnValueCut), with progress once per
// block and a stop between rows.
template <class Rows>
struct RowFeed {
    Rows& reader;
    OpenedInput& input;
    SplitObserver& observer;
    const std::stop_token& stop;
    CommandOutputs* commands = nullptr;  // filter commands the packages go to, if any
    // The input's line where the first character became "?" in the packages (a cut that counts
    // them), once there is one.
    std::int64_t* firstReplacedLine = nullptr;
    // A compressed input's decoding, for a cut that can take packages back (a PackageSequence
    // of files): packages with rows from a member or frame that fails its check are removed.
    const DecompressingSource* decoded = nullptr;

    // True when a stop ended the reading early. After a failure the packages hold whole rows.
    template <RowCut Cut>
    bool Run(Cut& cut) const {
        // A stream has no size; progress then counts bytes only. A compressed input's progress
        // is in its compressed bytes, as its size is.
        const std::int64_t totalBytes = input.sizeAtOpen();
        std::int64_t reportedBytes = -1;
        bool cancelled = false;
        UncheckedPackages unchecked;
        // The decoding is followed only once its first bytes have shown a compressed input.
        const DecompressingSource* followed = decoded;
        std::int64_t packagesSeen = 0;
        try {
            while (!reader.EndOfInput()) {
                // Looked at between the pieces of a long row too, so that a stop is not held up
                // until the row ends; a row cut short is taken back, as if the stop had come
                // first.
                if (stop.stop_requested()) {
                    cancelled = true;
                    if (cut.rowOpen()) cut.Abandon();
                    break;
                }
                std::int64_t line = 0;  // where the piece begins
                if constexpr (requires { reader.lineNumber(); }) line = reader.lineNumber();
                const std::string_view piece = reader.ReadLine();
                if constexpr (requires { reader.pieceLine(); }) line = reader.pieceLine();
                // Once per block, not per line.
                if (input.bytesRead() != reportedBytes) {
                    reportedBytes = input.bytesRead();
                    observer.progress(reportedBytes, totalBytes);
                }
                cut.Add(piece, reader.lineComplete());
                if constexpr (requires { cut.ConfirmPackages(0); }) {
                    if (followed && followed->compression() == Compression::None) followed = nullptr;
                    if (followed) {
                        unchecked.Follow(cut.packagesWritten(), reader.bytesTaken(),
                                         followed->checkedBytes());
                        cut.ConfirmPackages(unchecked.confirmed());
                    } else if (cut.packagesWritten() != packagesSeen) {
                        // Nothing is taken back by the input's check: the names of the packages
                        // before the open one need not be kept, however many there are.
                        packagesSeen = cut.packagesWritten();
                        cut.ConfirmPackages(packagesSeen - 1);
                    }
                }
                if constexpr (requires { cut.replacedCharacters(); }) {
                    if (firstReplacedLine && *firstReplacedLine == 0 &&
                        cut.replacedCharacters() != 0) {
                        *firstReplacedLine = line;
                    }
                }
            }
            cut.Finish(cancelled);
            if (!cancelled) input.CheckUnchanged();
        } catch (const StopRequested&) {
            // Filter commands that a stop ended, or a stream whose read a stop ended: the run is
            // cancelled, not failed.
            cut.Abandon();
            cancelled = true;
        } catch (const DamagedInputError& damage) {
            cut.Abandon();
            if (commands) commands->WaitForAll();
            if constexpr (requires { cut.RemovePackagesAfter(0); }) {
                if (decoded) {
                    // Rows of the member or frame that failed were never whole: their packages
                    // go, with every later one.
                    const std::int64_t keep = unchecked.Kept(damage.checkedBytes());
                    const std::int64_t removed = cut.RemovePackagesAfter(keep);
                    if (removed != 0) throw SplitError(DamagedRemovedText(damage, keep, removed));
                }
            }
            throw;
        } catch (...) {
            // The open package keeps every whole row written to it. When even that fails, the
            // user hears of the lost rows rather than of what stopped the run. Filter commands at
            // work on whole packages finish them first.
            cut.Abandon();
            if (commands) commands->WaitForAll();
            throw;
        }
        return cancelled;
    }
};

// What a run reads: the input (a workbook converted to CSV text first), opened once, its
// encodings resolved on that same descriptor, and a line reader over it.
struct RunReading {
    std::unique_ptr<ConvertedInput> source;  // removes converted text last
    OpenedInput* input = nullptr;            // owned by the reader
    DecompressingSource* decoded = nullptr;  // the reader's source
    std::unique_ptr<LineReader> reader;
    Encoding outputEncoding = Encoding::Utf8;
    bool copyLines = false;  // rows already hold the packages' bytes
    std::optional<char> delimiter;  // the records' field delimiter (given or found); rows: none
};

// Throws SplitError, and StopRequested when a stop ends a workbook's conversion. Without
// checkUtf8, automatic detection takes a file without a mark for UTF-8 unchecked.
RunReading OpenReading(const SplitJob& job, SplitObserver& observer, const std::stop_token& stop,
                       const SplitBuffers& buffers, bool checkUtf8 = true) {
    RunReading reading;
    reading.source = std::make_unique<ConvertedInput>(job, observer, stop);
    const ConvertedInput& source = *reading.source;
    auto opened = std::make_unique<OpenedInput>(source.path(), job.standardInput,
                                               job.streamsAllowed, stop);
    OpenedInput& input = *opened;
    reading.input = opened.get();
    if (job.parts > 0 && !input.isFile()) {
        throw SplitError("Equal parts need an input whose rows can be counted first: a file, "
                         "not a pipe or standard input");
    }
    // A gzip or zstd input is decoded on the way (recognised by its first bytes).
    auto decoded = std::make_unique<DecompressingSource>(std::move(opened));
    reading.decoded = decoded.get();
    const Encoding inputEncoding =
        source.encoding() ? *source.encoding() : input.ResolveEncoding(job.inputEncoding, checkUtf8,
                                                                 buffers.utf8TailBytes);
    // A workbook's cells are Unicode text.
    const bool workbooks = job.format == PackageFormat::Xlsx;
    const Encoding outputEncoding =
        workbooks ? Encoding::Utf8 : SelectOutputEncoding(job.outputEncoding);
    if ((inputEncoding == Encoding::Ansi || outputEncoding == Encoding::Ansi) &&
        !IsSupportedAnsiCodePage(job.ansiCodePage)) {
        throw SplitError("Code page " + std::to_string(job.ansiCodePage) + " is not supported");
    }

    // A byte-order mark in the input overrides the encoding resolved above. Lines longer than a
    // block come in pieces, so memory stays bounded whatever the line length. A split by value
    // reads text (its values name files), never kept code-page bytes.
    const bool byValue = job.byColumn.has_value();
    reading.reader = std::make_unique<LineReader>(
        std::move(decoded), inputEncoding, /*detectBOM=*/true, job.ansiCodePage, buffers.readBlock,
        /*keepAnsiBytes=*/outputEncoding == Encoding::Ansi && !byValue);
    LineReader& reader = *reading.reader;
    reader.SetPieceSize(buffers.readBlock);
    // Lines that already hold the package's bytes are copied: kept code-page bytes, or UTF-8
    // that strict reading has validated (it cannot hold a lone surrogate).
    const bool utf8Out =
        outputEncoding == Encoding::Utf8 || outputEncoding == Encoding::Utf8NoBOM;
    reading.outputEncoding = outputEncoding;
    reading.copyLines =
        reader.linesAreAnsiBytes() || (utf8Out && reader.encoding() == Encoding::Utf8);
    // A workbook's text has the delimiter it was converted with.
    reading.delimiter = job.fieldDelimiter;
    if (!reading.delimiter && source.encoding()) reading.delimiter = job.workbook.delimiter;
    if (job.records || byValue || workbooks) {
        // A quote opens a field only after a delimiter: it is known before any record is cut.
        if (!reading.delimiter) reading.delimiter = DetectDelimiterAhead(reader);
        reader.SetRecords(true, *reading.delimiter);
    }
    return reading;
}

// At most about 200 packages open at once, and never so many that the process runs out of
// descriptors under a low limit.
std::size_t OpenPackageLimit() {
    const std::size_t limit = platform::OpenFileLimit();
    return limit > 64 ? std::min<std::size_t>(200, limit - 56) : std::max<std::size_t>(1, limit / 4);
}

// A worksheet holds kSheetRows rows, a repeated header included: more rows per package (or no
// limit) are lowered to fit, and the run says so.
std::int64_t SheetRowsPerPackage(const SplitJob& job, SplitObserver& observer) {
    const bool header = job.firstRowHeader && job.repeatHeader;
    const std::int64_t most = kSheetRows - (header ? 1 : 0);
    if (job.rowsPerPackage >= 1 && job.rowsPerPackage <= most) return job.rowsPerPackage;
    RunWarning lowered{RunWarning::Kind::RowsPerPackageLowered};
    lowered.count = most;
    lowered.header = header;
    observer.warning(lowered);
    return most;
}

// A workbook has its own extension, and is compressed already.
std::string PackageExtension(const SplitJob& job) {
    return job.format == PackageFormat::Xlsx ? std::string(".xlsx") : job.extension;
}
Compression PackageCompression(const SplitJob& job) {
    return job.format == PackageFormat::Xlsx ? Compression::None : job.compression;
}

// A run stopped before its first package.
SplitSummary CancelledAtStart(SplitObserver& observer) {
    observer.cancelled(0);
    SplitSummary summary;
    summary.cancelled = true;
    return summary;
}

platform::TempFolder ScratchFolder() {
    try {
        return platform::TempFolder("parcelwright-xlsx-");
    } catch (const platform::SystemError& error) {
        throw SplitError(TemporaryFolderFailure(error.what()));
    }
}

}  // namespace

void CountColumnValues(const SplitJob& job, SplitObserver& observer,
                       const std::function<void(const ValueCount&)>& each,
                       const SplitBuffers& buffers) {
    const std::stop_token stop = observer.stopToken();
    RunReading reading = OpenReading(job, observer, stop, buffers);
    SampledRecords records(*reading.reader, reading.delimiter);
    ValueCounts counts(/*tuples=*/!job.thenByColumns.empty(), buffers.valuesServed, stop);
    ColumnValueCut cut(ByColumns(job), job.firstRowHeader, /*repeatHeader=*/false,
                       records.delimiter(), records, counts, observer);
    if (RowFeed<SampledRecords>{records, *reading.input, observer, stop}.Run(cut)) {
        throw StopRequested();
    }
    counts.ForEach(each);
}

ColumnPreview PreviewColumns(const SplitJob& job, SplitObserver& observer, std::size_t records) {
    // Read as a split by value reads: text, whatever the packages' encoding.
    SplitJob reading = job;
    if (!reading.byColumn) reading.byColumn = ColumnChoice{{}, 1};
    const std::stop_token stop = observer.stopToken();
    RunReading opened = OpenReading(reading, observer, stop, {});
    SampledRecords sample(*opened.reader, opened.delimiter);
    ColumnPreview preview;
    preview.delimiter = sample.delimiter();
    preview.encoding = opened.reader->encoding();
    CsvFieldParser parser(preview.delimiter, kPreviewFieldBytes);
    std::vector<std::string> fields;
    const auto keep = [&](const CsvField& field) {
        fields.emplace_back(field.text);
        return true;
    };
    bool open = false;
    while (preview.records.size() < records && !sample.EndOfInput()) {
        if (stop.stop_requested()) throw StopRequested();
        const std::string_view piece = sample.ReadLine();
        open = !sample.lineComplete();
        parser.Add(piece, !open, keep);
        if (!open) preview.records.push_back(std::exchange(fields, {}));
    }
    if (open) {
        parser.Add({}, true, keep);
        preview.records.push_back(std::move(fields));
    }
    return preview;
}

namespace {

// Where the packages go: the output folder, made now, or commands (the folder is then only part
// of their names, and the shell is tried before anything is read).
std::unique_ptr<CommandOutputs> PrepareOutputs(const SplitJob& job, const std::stop_token& stop,
                                               Compression compression, int compressionLevel,
                                               const std::string& extension) {
    if (job.filter.command.empty()) {
        MakeOutputFolder(job.outputFolder);
        return nullptr;
    }
    if (job.outputFolder.empty()) throw SplitError("Unable to create directory");
    auto commands = std::make_unique<CommandOutputs>(job.filter, stop, compression, compressionLevel);
    commands->CheckShell(job.outputFolder + "/" +
                         NamesOf(job).PatternFor(UseOf(job)).Expand(BaseName(job), 1, "value",
                                                                    extension) +
                         std::string(CompressionSuffix(compression)));
    return commands;
}

// What every way of cutting shares once the input is open.
struct OpenRun {
    const SplitJob& job;
    SplitObserver& observer;
    const std::stop_token& stop;
    Utf8Speculation* speculation;
    CommandOutputs* commands;  // none: the packages are files
    RunReading& reading;
    SplitSummary& summary;
    WarningCollector& warnings;
    // Packages that are files of this run alone can be taken back when a compressed input turns
    // out damaged (a speculation on UTF-8 takes back all it wrote in that case).
    bool takesPackagesBack;
    const SplitBuffers& buffers;
    // A file whose rows are written by ranges on this many threads: where its rows end, and
    // what the reading ended with. None: the rows are read in order.
    const RowEnds* ends = nullptr;
    int jobs = 1;
    std::optional<RangeEnd>* rangeEnd = nullptr;

    // Files in the output folder; recorded when a speculation on UTF-8 may take them back.
    std::unique_ptr<PackageOutputs> FileOutputs(Compression format, int level,
                                                std::optional<std::string> extension = {}) const {
        std::unique_ptr<PackageOutputs> outputs = MakeFileOutputs(format, level, std::move(extension));
        return speculation ? speculation->Recorded(std::move(outputs)) : std::move(outputs);
    }
    // observer: where the feed's progress goes, when not the run's observer.
    RowFeed<LineReader> Lines(SplitObserver* to = nullptr) const {
        return {*reading.reader, *reading.input, to ? *to : observer, stop, commands};
    }
    RowFeed<SampledRecords> Records(SampledRecords& records, SplitObserver* to = nullptr) const {
        return {records, *reading.input, to ? *to : observer, stop, commands};
    }
};

// The threads a run may use: its jobs, or the processors it may run on, at most kMaxJobs.
std::size_t JobsOf(const SplitJob& job) {
    return static_cast<std::size_t>(
        std::min(job.jobs > 0 ? job.jobs : platform::UsableProcessors(), SplitJob::kMaxJobs));
}

// The workers that write a sequence's packages side by side (SideBySidePackages), or 1 when
// they are written here: the packages must be files, and must not answer the sequence while
// their rows come (a size limit reads each package's size, replaced characters are told with
// the line of the first). A speculation on UTF-8 follows the packages' events as they come.
std::size_t SideBySideJobs(const OpenRun& run, const PackageRules& rules) {
    if (run.commands || run.speculation || rules.maxBytes >= 1) return 1;
    // Characters become "?" in a code page, U+FFFD where UTF-16's lone surrogates go to UTF-8;
    // UTF-16 packages keep them, and bytes copied as they are change in nothing.
    const bool utf16In = run.reading.reader->encoding() == Encoding::Utf16LE ||
                         run.reading.reader->encoding() == Encoding::Utf16BE;
    const bool utf16Out = rules.encoding == Encoding::Utf16LE || rules.encoding == Encoding::Utf16BE;
    const bool replaces = rules.form == nullptr && !rules.copyBytes && !utf16Out &&
                          (rules.encoding == Encoding::Ansi || utf16In);
    return replaces ? 1 : JobsOf(run.job);
}

// One set of packages per value of job.byColumn (per combination of values, with
// job.thenByColumns).
void SplitByValue(const OpenRun& run, int compressionLevel, const SplitBuffers& buffers) {
    const SplitJob& job = run.job;
    SampledRecords records(*run.reading.reader, run.reading.delimiter);
    // Packages side by side are set aside and taken up again; a command cannot be, so each
    // package is put together first and handed to its command whole.
    std::unique_ptr<PackageOutputs> outputs;
    CreatedOutputs* created = nullptr;
    const PackageNames naming = NamesOf(job);
    if (run.commands) {
        outputs = std::make_unique<StagedOutputs>(*run.commands);
    } else {
        // A taken name's " (2)" goes before what follows the value and the number (the
        // extension), never into the value's part of it.
        outputs = run.FileOutputs(job.compression, compressionLevel,
                                  naming.PatternFor(UseOf(job)).Tail(naming.name, job.extension));
        if (run.takesPackagesBack && run.reading.decoded->compression() != Compression::None) {
            auto recorded = std::make_unique<CreatedOutputs>(std::move(outputs));
            created = recorded.get();
            outputs = std::move(recorded);
        }
    }
    ValuePackageRules rules{job.outputFolder, naming,           job.extension,
                            job.rowsPerPackage, job.maxPackageBytes, run.reading.outputEncoding,
                            job.ansiCodePage, run.reading.copyLines, OpenPackageLimit()};
    rules.outputs = outputs.get();
    rules.inFolders = job.hiveLayout;
    rules.tuples = !job.thenByColumns.empty();
    // Files can take a batch on another thread; commands are handed whole packages here.
    rules.writeAside = !run.commands;
    rules.writers = JobsOf(job);
    rules.valuesServed = buffers.valuesServed;
    rules.fingerprintsInMemory = buffers.fingerprintsInMemory;
    ValueRouter packages(rules, run.warnings,
                         std::min(ValueRouter::kServedAtOnce, buffers.valuesServed), run.stop);
    ColumnValueCut cut(ByColumns(job), job.firstRowHeader, job.repeatHeader, records.delimiter(),
                       records, packages, run.warnings);
    if (job.dropPartitionColumns) cut.DropColumn();
    try {
        run.summary.cancelled = run.Records(records).Run(cut);
    } catch (const DamagedInputError& damage) {
        // Rows of the member or frame that failed went to packages by their values: any
        // package may hold one, so none stays.
        if (created == nullptr || records.bytesTaken() <= damage.checkedBytes()) throw;
        const std::int64_t removed = created->RemoveAll();
        if (removed == 0) throw;
        throw SplitError(std::string(damage.what()) + "; " + PackageCount(removed) +
                         " removed, as rows of the damaged " + damage.unit() +
                         " may be in any of them, 0 packages kept");
    }
    run.summary.packagesWritten = packages.packagesWritten();
    run.summary.linesRead = cut.rowsRead();
}

// With job.parts, the rows each package takes so that there are that many of equal rows.
void PlanEqualParts(const OpenRun& run, PackageRules& rules) {
    const SplitJob& job = run.job;
    // Counted on the descriptor the split reads, so that a change between is noticed.
    const std::int64_t rows =
        run.ends ? static_cast<std::int64_t>(run.ends->rows())
                 : CountRowsAhead(*run.reading.input, run.reading.reader->encoding(),
                                  job.records || job.format == PackageFormat::Xlsx,
                                  run.reading.delimiter);
    const PartsPlan plan = PlanParts(rows - (job.firstRowHeader ? 1 : 0), job.parts);
    rules.rowsPerPackage = plan.rowsPerPackage;
    rules.largerPackages = plan.largerPackages;
    rules.leastPackages = job.parts;
}

// The characters the packages' encoding could not hold (written as "?"), from the first one's line.
void TellReplaced(const OpenRun& run, std::uint64_t replaced, std::int64_t firstLine) {
    if (replaced == 0) return;
    RunWarning warning{RunWarning::Kind::CharactersReplaced};
    warning.count = static_cast<std::int64_t>(replaced);
    warning.encoding = run.reading.outputEncoding;
    warning.codePage = run.job.ansiCodePage;
    warning.line = firstLine;
    run.warnings.warning(warning);
}

// Text packages of N rows (or of a size, or equal parts).
void SplitRows(const OpenRun& run, PackageRules rules, Compression compression, int level) {
    std::optional<TextPackages> text;
    std::optional<SideBySidePackages> sideBySide;
    SplitObserver* events = &run.warnings;
    SplitObserver* progress = nullptr;
    // Bytes copied as they are, into files or through igzip's fast levels (1 to 3), cost the
    // workers more than they save (whole-process figures: 1.2x the time of one thread).
    const bool copiedOnly = rules.copyBytes && (compression == Compression::None ||
                                                (compression == Compression::Gzip && level <= 3));
    if (const std::size_t jobs = copiedOnly ? 1 : SideBySideJobs(run, rules); jobs > 1) {
        text.emplace(rules.encoding, rules.ansiCodePage, rules.copyBytes, rules.bufferSize);
        sideBySide.emplace(*text, jobs, run.warnings);
        rules.form = &*sideBySide;
        events = progress = &sideBySide->events();
    }
    PackageSequence packages(std::move(rules), *events);
    std::int64_t firstReplacedLine = 0;
    RowFeed<LineReader> counted = run.Lines(progress);
    counted.firstReplacedLine = &firstReplacedLine;
    counted.decoded = run.takesPackagesBack ? run.reading.decoded : nullptr;
    run.summary.cancelled = counted.Run(packages);
    run.summary.packagesWritten = packages.packagesWritten();
    run.summary.linesRead = packages.rowsRead();
    TellReplaced(run, packages.replacedCharacters(), firstReplacedLine);
}

// The threads that write packages by ranges: the run's jobs, fewer where their compressors would
// take more than the memory the run is given (16 MiB and 4 MiB a job: about 8 MiB for the run,
// and for each thread 1.25 MiB of reading and writing beside its compressor).
int RangeWriters(const OpenRun& run) {
    const Compression compression = PackageCompression(run.job);
    if (compression == Compression::None) return run.jobs;
    const int level =
        run.job.compressionLevel != 0 ? run.job.compressionLevel : LevelsOf(compression).fast;
    constexpr std::size_t kMiB = std::size_t{1} << 20;
    const std::size_t budget = (8 + 4 * static_cast<std::size_t>(run.jobs)) * kMiB;
    const std::size_t compressor = CompressorMemory(compression, level);
    const std::size_t each = compressor + compressor / 16 + kMiB + kMiB / 4;
    return static_cast<int>(
        std::clamp<std::size_t>(budget / each, 1, static_cast<std::size_t>(run.jobs)));
}

// Text packages written side by side, each a range of the file's rows.
// forms: one form for each package (workbooks); none: text packages.
void SplitRowsByRanges(const OpenRun& run, const PackageRules& rules,
                       std::function<std::unique_ptr<RowPackages>()> forms = {}) {
    const LineReader& reader = *run.reading.reader;
    const bool records = run.job.records || run.job.format == PackageFormat::Xlsx;
    const RangeReading reading{*run.reading.input,
                               *run.ends,
                               reader.encoding(),
                               run.job.ansiCodePage,
                               run.reading.outputEncoding == Encoding::Ansi,
                               records ? run.reading.delimiter : std::nullopt,
                               run.buffers.readBlock,
                               std::move(forms)};
    const RangeEnd end = WriteByRanges(reading, rules, *rules.outputs, RangeWriters(run),
                                       run.warnings, run.stop);
    *run.rangeEnd = end;
    run.summary.cancelled = end.cancelled;
    run.summary.packagesWritten = end.packagesWritten;
    run.summary.linesRead = end.rowsRead;
    TellReplaced(run, end.replacedCharacters, end.firstReplacedLine);
    if (!end.cancelled) run.reading.input->CheckSizeUnchanged();
}

// Ranges pay off, and give what a reading in order gives, once there is a data row, and for equal
// parts a row for every part (fewer leave empty packages at the end).
bool RangesFit(const OpenRun& run, const PackageRules& rules) {
    if (!run.ends) return false;
    const std::uint64_t headerRows = run.job.firstRowHeader ? 1 : 0;
    if (run.ends->rows() <= headerRows) return false;
    // A size limit is followed on the rows' bytes: only where they are the packages' bytes.
    if (rules.maxBytes > 0 && !rules.copyBytes) return false;
    return rules.leastPackages == 0 ||
           run.ends->rows() - headerRows >= static_cast<std::uint64_t>(rules.leastPackages);
}

// Workbook packages: rows are records whose fields become cells; each workbook is made in a
// private folder first.
void SplitWorkbooks(const OpenRun& run, PackageRules rules) {
    const SplitJob& job = run.job;
    SampledRecords records(*run.reading.reader, run.reading.delimiter);
    const platform::TempFolder scratch = ScratchFolder();
    WorkbookPackages workbooks(scratch.path(), records.delimiter());
    rules.form = &workbooks;
    rules.maxBytes = 0;
    if (job.parts == 0) {
        rules.rowsPerPackage = SheetRowsPerPackage(job, run.warnings);
    } else if (rules.rowsPerPackage + (job.firstRowHeader && job.repeatHeader ? 1 : 0) >
               kSheetRows) {
        throw SplitError("Each of the " + FormatRowCount(job.parts, ",") + " parts would hold " +
                         FormatRowCount(rules.rowsPerPackage, ",") +
                         " rows, more than a worksheet holds");
    }
    if (RangesFit(run, rules)) {
        const std::string folder = scratch.path();
        const char delimiter = records.delimiter();
        SplitRowsByRanges(run, rules, [folder, delimiter] {
            return std::make_unique<WorkbookPackages>(folder, delimiter);
        });
        return;
    }
    std::optional<SideBySidePackages> sideBySide;
    SplitObserver* events = &run.warnings;
    SplitObserver* progress = nullptr;
    if (const std::size_t jobs = SideBySideJobs(run, rules); jobs > 1) {
        sideBySide.emplace(workbooks, jobs, run.warnings,
                           [&records] { return records.recordLine(); });
        rules.form = &*sideBySide;
        events = progress = &sideBySide->events();
    }
    PackageSequence packages(std::move(rules), *events);
    try {
        RowFeed<SampledRecords> feedRecords = run.Records(records, progress);
        feedRecords.decoded = run.takesPackagesBack ? run.reading.decoded : nullptr;
        run.summary.cancelled = feedRecords.Run(packages);
    } catch (const CellLimitError& error) {
        // Said with the line of the row that went beyond the sheet.
        throw SplitError(error.TextAt(records.recordLine()));
    }
    run.summary.packagesWritten = packages.packagesWritten();
    run.summary.linesRead = packages.rowsRead();
}

// Packages one after the other: of N rows, of a size, or equal parts; text or workbooks.
void SplitInSequence(const OpenRun& run, const std::string& extension, Compression compression,
                     int compressionLevel, std::size_t writeBuffer) {
    const SplitJob& job = run.job;
    const std::unique_ptr<PackageOutputs> outputs =
        run.commands ? nullptr : run.FileOutputs(compression, compressionLevel);
    PackageRules rules{job.outputFolder, NamesOf(job),      extension,
                       job.rowsPerPackage, 0,               job.maxPackageBytes,
                       job.firstRowHeader, job.repeatHeader, run.reading.outputEncoding,
                       job.ansiCodePage,   run.reading.copyLines, writeBuffer,
                       run.commands ? static_cast<PackageOutputs*>(run.commands) : outputs.get()};
    if (job.parts > 0) PlanEqualParts(run, rules);
    if (job.format == PackageFormat::Xlsx) {
        SplitWorkbooks(run, std::move(rules));
    } else if (RangesFit(run, rules)) {
        SplitRowsByRanges(run, rules);
    } else {
        SplitRows(run, std::move(rules), compression, compressionLevel);
    }
}

// What the user hears of a run that ended: what the reader met, a header alone, and the last
// status.
void FinishRun(const OpenRun& run) {
    const LineReader& reader = *run.reading.reader;
    const SplitSummary& summary = run.summary;
    const RangeEnd* ranges = run.rangeEnd && *run.rangeEnd ? &**run.rangeEnd : nullptr;
    const std::uint64_t undecodable = ranges ? ranges->undecodable : reader.replacedCharacters();
    if (undecodable != 0 && !summary.cancelled) {
        run.warnings.warning(
            {RunWarning::Kind::OddByte, ranges ? ranges->endLine : reader.lineNumber()});
    }
    if (const std::int64_t line =
            ranges ? ranges->unclosedQuoteLine : reader.unclosedQuoteLine();
        line != 0 && !summary.cancelled) {
        run.warnings.warning({RunWarning::Kind::UnclosedQuote, line});
    }
    // A package of a header alone would hold no row: there is none, and the user hears why.
    if (run.job.firstRowHeader && summary.linesRead == 1 && !summary.cancelled) {
        run.warnings.warning({RunWarning::Kind::HeaderOnly});
    }
    if (summary.cancelled) {
        run.observer.cancelled(summary.packagesWritten);
    } else {
        run.observer.completed();
    }
}

// A speculation on UTF-8 checks the input beside the run, unless a byte-order mark decided.
void StartSpeculation(Utf8Speculation* speculation, RunReading& reading) {
    if (!speculation) return;
    OpenedInput& input = *reading.input;
    if (input.utf8Unchecked() && reading.reader->encoding() == Encoding::Utf8) {
        speculation->Check(
            [&input](std::stop_token check) { return input.IsUtf8Throughout(std::move(check)); });
    } else {
        speculation->NotNeeded();
    }
}

// The run: where the packages go, the input opened, the way of cutting, what the user hears.
// With a speculation, observer is its observer and a file without a mark is read as UTF-8 while
// the speculation checks it. ansiByDetection: automatic detection found the input not UTF-8 (a
// speculation before).
// jobs above 1: a regular, uncompressed file's rows are written by ranges on that many threads
// when the way of cutting allows (RangesFit); automatic detection then checks the file's UTF-8
// in the scan of its rows, before any package. illFormedLine: where a file found not UTF-8
// (ansiByDetection) is not, when known.
SplitSummary Split(const SplitJob& job, SplitObserver& observer, const SplitBuffers& buffers,
                   Utf8Speculation* speculation = nullptr, bool ansiByDetection = false,
                   int jobs = 1, std::int64_t illFormedLine = 0) {
    const std::stop_token stop = observer.stopToken();
    if (job.format == PackageFormat::Xlsx && job.byColumn) {
        throw SplitError("Packages by column value are not written as workbooks");
    }
    const std::string extension = PackageExtension(job);
    const Compression compression = PackageCompression(job);
    const int compressionLevel =
        job.compressionLevel != 0 ? job.compressionLevel : LevelsOf(compression).fast;
    const std::unique_ptr<CommandOutputs> commands =
        PrepareOutputs(job, stop, compression, compressionLevel, extension);

    // A stop during a workbook's conversion ends the run before any package.
    RunReading reading;
    try {
        reading = OpenReading(job, observer, stop, buffers,
                              /*checkUtf8=*/speculation == nullptr && jobs <= 1);
    } catch (const StopRequested&) {
        return CancelledAtStart(observer);
    }
    std::optional<RowEnds> ends;
    const bool records = job.records || job.format == PackageFormat::Xlsx;
    const RowSyntax syntax{reading.reader->encoding(), records,
                           records && reading.delimiter ? *reading.delimiter : ',',
                           job.ansiCodePage};
    // Rows whose ends the bytes cannot show (UTF-7's breaks can be encoded) are read in order.
    if (!RowEnds::Scannable(syntax)) jobs = 1;
    if (jobs > 1) {
        const LineReader& reader = *reading.reader;
        OpenedInput& input = *reading.input;
        // UTF-8 or not, a file's rows end at the same bytes: the scan tells which it is too.
        const bool detecting = job.inputEncoding == InputChoice::AutoDetect &&
                               (input.utf8Unchecked() || reader.encoding() == Encoding::Ansi);
        try {
            ends = RowEnds::Scan(input.descriptor(), 0, static_cast<std::uint64_t>(input.sizeAtOpen()),
                                 syntax, jobs, detecting, stop);
        } catch (const StopRequested&) {
            return CancelledAtStart(observer);
        } catch (const platform::SystemError& error) {
            throw SplitError("Cannot read file \"" + platform::AbsolutePath(job.inputPath) +
                             "\". " + error.what());
        }
        if (detecting && !ends->utf8()) {
            if (input.utf8Unchecked()) {
                SplitJob ansi = job;
                ansi.inputEncoding = InputChoice::Ansi;
                return Split(ansi, observer, buffers, nullptr, /*ansiByDetection=*/true, jobs,
                             ends->firstIllFormedLine());
            }
            illFormedLine = ends->firstIllFormedLine();
        }
    }
    // The check reads the input's descriptor: it ends before the reading goes, with its answer,
    // which says what a failed run leaves.
    struct EndCheck {
        Utf8Speculation* speculation;
        ~EndCheck() {
            if (speculation) speculation->Wait();
        }
    } endCheck{speculation};
    StartSpeculation(speculation, reading);

    SplitSummary summary;
    WarningCollector warnings(observer, summary);
    std::optional<RangeEnd> rangeEnd;
    const OpenRun run{job,     observer, stop,     speculation, commands.get(),
                      reading, summary,  warnings, /*takesPackagesBack=*/!commands && !speculation,
                      buffers, ends ? &*ends : nullptr, jobs, &rangeEnd};
    // A file read as ANSI because it is not UTF-8 somewhere: the user hears where.
    if (ansiByDetection ||
        (job.inputEncoding == InputChoice::AutoDetect && !reading.source->encoding() &&
         reading.input->isFile() && reading.reader->encoding() == Encoding::Ansi)) {
        RunWarning notUtf8{RunWarning::Kind::NotUtf8, illFormedLine != 0
                                                          ? illFormedLine
                                                          : reading.input->IllFormedUtf8Line(stop)};
        notUtf8.codePage = job.ansiCodePage;
        warnings.warning(notUtf8);
    }

    if (job.byColumn) {
        SplitByValue(run, compressionLevel, buffers);
    } else {
        SplitInSequence(run, extension, compression, compressionLevel, buffers.writeBuffer);
    }

    // A file read as UTF-8 unchecked: what the run wrote stands only if it is UTF-8.
    if (speculation) speculation->Confirm();
    FinishRun(run);
    return summary;
}

// Automatic detection of a large file is done in one pass, split as UTF-8 while the file is
// checked, unless what was written cannot be taken back (a command has read it) or the input is
// a workbook (its text is UTF-8).
bool Speculates(const SplitJob& job, const SplitBuffers& buffers) {
    return job.inputEncoding == InputChoice::AutoDetect && !job.standardInput &&
           job.filter.command.empty() && !IsWorkbookPath(job.inputPath) &&
           platform::RegularFileSize(job.inputPath) >= buffers.guessUtf8From;
}

// The threads a regular, uncompressed file's packages are written on by ranges (text packages
// of N rows, of a size or equal parts; workbooks); 1: the rows are read in order.
int RangeJobs(const SplitJob& job) {
    const int jobs = static_cast<int>(JobsOf(job));
    const bool sized = job.maxPackageBytes > 0;
    if (jobs <= 1 || !job.filter.command.empty() || job.byColumn || job.standardInput ||
        (sized && (job.records || job.parts > 0 || job.format != PackageFormat::Csv)) ||
        (job.rowsPerPackage < 1 && job.parts == 0 && !sized) || IsWorkbookPath(job.inputPath)) {
        return 1;
    }
    // Looked at before the input is opened for the run, so that a compressed one is read as
    // always (the decoding's check included); only a regular file is opened for it (opening a
    // FIFO would let its writer in).
    if (platform::RegularFileSize(job.inputPath) <= 0) return 1;
    try {
        platform::ReadFile file(job.inputPath, /*noWait=*/true);
        if (!file.IsRegular()) return 1;
        char head[kCompressionSignatureSize];
        std::size_t got = 0;
        while (got < sizeof head) {
            const std::size_t n = file.ReadAt(head + got, sizeof head - got, got);
            if (n == 0) break;
            got += n;
        }
        if (CompressionOfSignature(std::string_view(head, got)) != Compression::None) return 1;
    } catch (const platform::SystemError&) {
        return 1;  // the run in order says why it cannot be read
    }
    return jobs;
}

SplitSummary SplitSpeculatively(const SplitJob& job, SplitObserver& observer,
                                const SplitBuffers& buffers) {
    {
        Utf8Speculation speculation(observer);
        try {
            SplitSummary summary = Split(job, speculation.observer(), buffers, &speculation);
            speculation.Confirm();  // what a run that ended early still holds back
            return summary;
        } catch (const NotUtf8&) {
        } catch (const DecodingError&) {
            // The reader came to the first byte that is not UTF-8 before the check did.
            if (!speculation.checking()) throw;
            speculation.Abandon();
        } catch (...) {
            // A failure of the run's own: the check's answer says what would have happened had
            // the file been checked first.
            speculation.Wait();
            if (!speculation.notUtf8()) {
                // The check met the same fault: that run would have failed before any package.
                if (speculation.checkFailed()) speculation.Discard();
                speculation.Release();
                throw;
            }
        }
        speculation.Discard();
        // Stopped by the user: nothing of the guess stays, and nothing is read again.
        if (observer.stopToken().stop_requested()) return CancelledAtStart(observer);
    }
    SplitJob ansi = job;
    ansi.inputEncoding = InputChoice::Ansi;
    return Split(ansi, observer, buffers, nullptr, /*ansiByDetection=*/true);
}

}  // namespace

void CheckPackageNames(const SplitJob& job) { NamesOf(job); }

std::vector<std::string> FirstPackageNames(const SplitJob& job, std::size_t count,
                                           const std::vector<std::string>& values) {
    const PackageNames names = NamesOf(job);
    const NameUse use = UseOf(job);
    const PackageNameTemplate pattern = names.PatternFor(use);
    const std::string extension = PackageExtension(job);
    const std::string suffix(CompressionSuffix(PackageCompression(job)));
    std::vector<std::string> result;
    for (std::size_t i = 0; i < count; ++i) {
        std::string value;
        std::int64_t number = static_cast<std::int64_t>(i) + 1;
        if (use.byValue && !values.empty()) {
            const std::size_t first = use.numbered ? 0 : std::min(i, values.size() - 1);
            if (job.thenByColumns.empty()) {
                value = ValueFileName(values[first]);
            } else {
                // A combination of the values that follow, one per column.
                std::string key;
                for (std::size_t k = 0; k <= job.thenByColumns.size(); ++k) {
                    AppendTupleValue(key, values[(first + k) % values.size()]);
                }
                value = TupleFileName(key);
            }
            if (!use.numbered) number = 1;
        }
        result.push_back(pattern.Expand(names.name, number, value, extension) + suffix);
    }
    return result;
}

SplitSummary RunSplit(const SplitJob& job, SplitObserver& observer, const SplitBuffers& buffers) {
    // Whoever calls: no package outside the output folder, nothing made before the refusal. A
    // workbook has an extension of its own.
    if (job.format != PackageFormat::Xlsx && !IsUsableExtension(job.extension)) {
        throw SplitError(kBadExtensionText);
    }
    if (!job.packageName.empty() && !IsUsablePackageName(job.packageName)) {
        throw SplitError("A package name cannot begin with \".\" or contain \"/\", \"..\", a line "
                         "break or another control character");
    }
    CheckPackageNames(job);
    if (job.dropPartitionColumns && !job.byColumn) {
        throw SplitError("Only the column of a split by column value is left out of the rows");
    }
    if (job.hiveLayout && !job.byColumn) {
        throw SplitError("Partition folders hold the packages of a split by column value");
    }
    if (job.hiveLayout && !job.filter.command.empty()) {
        throw SplitError("Packages handed to a command are not written into partition folders");
    }
    // A run that fails before its first package (the input missing or unreadable, a damaged
    // workbook, a mistake in the options) leaves nothing behind, not even the folders it made.
    const std::vector<std::string> missing =
        job.filter.command.empty() ? MissingFolders(job.outputFolder) : std::vector<std::string>{};
    const auto removeMissing = [&] {
        for (const std::string& folder : missing) {
            if (!platform::RemoveEmptyFolder(folder)) break;
        }
    };
    SplitSummary summary;
    try {
        const int jobs = RangeJobs(job);
        summary = jobs > 1                   ? Split(job, observer, buffers, nullptr, false, jobs)
                  : Speculates(job, buffers) ? SplitSpeculatively(job, observer, buffers)
                                             : Split(job, observer, buffers);
    } catch (...) {
        removeMissing();
        throw;
    }
    // So does one stopped before its first package.
    if (summary.cancelled && summary.packagesWritten == 0) removeMissing();
    return summary;
}

}  // namespace pw::engine
