#include "engine/run/range_run.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/input/line_reader.h"
#include "engine/input/opened_input.h"
#include "engine/input/row_ends.h"
#include "engine/job/split_error.h"
#include "engine/output/package_workers.h"
#include "engine/output/workbook_package.h"
#include "platform/file.h"

namespace pw::engine {

namespace {

// A part of the file one package's reader takes; counted: its bytes are the package's own (not
// the header read again), for progress.
struct Span {
    std::uint64_t from = 0;
    std::uint64_t to = 0;
    bool counted = true;
};

// What one package's reader reads: the encoding's byte-order mark, which the reader skips (so
// that a row beginning with those very bytes keeps them, as it does when the file is read from
// its start), then the spans in order, read at their offsets.
class PackageBytes final : public ByteSource {
public:
    PackageBytes(OpenedInput& input, std::string_view mark, std::vector<Span> spans,
                 std::atomic<std::uint64_t>& progress, PackageWorkers& workers)
        : input_(input), mark_(mark), spans_(std::move(spans)), progress_(progress),
          workers_(workers) {}

    size_t Read(char* buffer, size_t size) override {
        if (markAt_ < mark_.size()) {
            const size_t n = std::min(size, mark_.size() - markAt_);
            std::memcpy(buffer, mark_.data() + markAt_, n);
            markAt_ += n;
            return n;
        }
        for (; next_ < spans_.size(); ++next_) {
            Span& span = spans_[next_];
            if (span.from == span.to) continue;
            const size_t n = input_.ReadAt(
                buffer, static_cast<size_t>(std::min<std::uint64_t>(size, span.to - span.from)),
                static_cast<std::int64_t>(span.from));
            if (n == 0) throw SplitError("Input file changed while it was being split");
            span.from += n;
            if (span.counted) {
                progress_.fetch_add(n, std::memory_order_relaxed);
                workers_.Wake();
            }
            return n;
        }
        return 0;
    }
    std::optional<std::uint64_t> offset() const override {
        if (markAt_ < mark_.size()) return std::nullopt;
        for (size_t i = next_; i < spans_.size(); ++i) {
            if (spans_[i].from != spans_[i].to) return spans_[i].from;
        }
        return std::nullopt;
    }

private:
    OpenedInput& input_;
    std::string_view mark_;
    size_t markAt_ = 0;
    std::vector<Span> spans_;
    size_t next_ = 0;
    std::atomic<std::uint64_t>& progress_;
    PackageWorkers& workers_;
};

// The one output a package's sequence opens: the one its name was decided for.
class HandedOutput final : public PackageOutputs {
public:
    explicit HandedOutput(std::unique_ptr<PackageOutput> output) : output_(std::move(output)) {}
    std::unique_ptr<PackageOutput> Open(std::int64_t, const std::string&) override {
        if (!output_) throw SplitError("A package by ranges opened a second package");
        return std::move(output_);
    }
    // The output, when the sequence never opened it.
    std::unique_ptr<PackageOutput> Unused() { return std::move(output_); }

private:
    std::unique_ptr<PackageOutput> output_;
};

// What a package's sequence tells, kept for the run's thread to tell in package order (as it
// takes each package back, without a lock: the sequence runs whole on a worker here, unlike
// SideBySidePackages', whose events a worker may tell).
class HeldEvents final : public SplitObserver {
public:
    void packageOpened(const std::string& path, std::int64_t) override {
        events_.push_back({true, path, {}});
    }
    void warning(const RunWarning& warning) override { events_.push_back({false, {}, warning}); }
    void TellTo(SplitObserver& observer, std::int64_t number) const {
        for (const Event& event : events_) {
            if (event.opened) {
                observer.packageOpened(event.path, number);
            } else {
                observer.warning(event.warning);
            }
        }
    }

private:
    struct Event {
        bool opened;
        std::string path;
        RunWarning warning;
    };
    std::vector<Event> events_;
};

// One package: its byte range read and written through a package sequence of its own.
class RangePackage final : public PackageWork {
public:
    RangePackage(const RangeReading& reading, PackageRules rules,
                 std::unique_ptr<PackageOutput> output, std::vector<Span> spans, bool headerFirst,
                 bool opensAfterFirstRow, std::atomic<std::uint64_t>& progress,
                 PackageWorkers& workers)
        : reading_(reading), rules_(std::move(rules)), output_(std::move(output)),
          path_(output_->path()), spans_(std::move(spans)), headerFirst_(headerFirst),
          opensAfterFirstRow_(opensAfterFirstRow), progress_(progress), workers_(workers) {}

    void Write(const PackageStop& stop) override {
        const std::unique_ptr<RowPackages> form = reading_.forms ? reading_.forms() : nullptr;
        if (form) rules_.form = form.get();
        HandedOutput outputs(std::move(output_));
        rules_.outputs = &outputs;
        // Let go of the output the sequence did not take (stopped before its first row).
        struct Unused {
            HandedOutput& outputs;
            ~Unused() {
                if (std::unique_ptr<PackageOutput> left = outputs.Unused()) left->Discard();
            }
        } unused{outputs};
        PackageSequence packages(rules_, events_);
        LineReader reader(std::make_unique<PackageBytes>(reading_.input,
                                                         Preamble(reading_.encoding),
                                                         std::move(spans_), progress_, workers_),
                          reading_.encoding, /*detectBOM=*/false, reading_.ansiCodePage,
                          reading_.readBlock, reading_.keepAnsiBytes);
        reader.SetPieceSize(reading_.readBlock);
        if (reading_.recordDelimiter) reader.SetRecords(true, *reading_.recordDelimiter);
        const auto keep = [&] {
            made_ = packages.packagesWritten() != 0;
            rowsRead_ = packages.rowsRead() - (headerFirst_ ? 1 : 0);
            replaced_ = packages.replacedCharacters();
            undecodable_ = reader.replacedCharacters();
            endLine_ = reader.lineNumber();
            unclosedQuoteLine_ = reader.unclosedQuoteLine();
        };
        bool inHeader = headerFirst_;
        bool rowBegins = true;
        try {
            while (!reader.EndOfInput()) {
                // Between rows, and between the pieces of a long one, as a run reading in order.
                if (!inHeader && stop.requested()) {
                    stopped_ = true;
                    if (packages.rowOpen()) packages.Abandon();
                    break;
                }
                const std::int64_t line = reader.lineNumber();
                if (rowBegins) recordLine_ = line;
                const std::string_view piece = reader.ReadLine();
                const bool complete = reader.lineComplete();
                if (!inHeader && complete) firstRowEnded_ = true;
                rowBegins = complete;
                packages.Add(piece, complete);
                if (inHeader && complete) {
                    inHeader = false;
                    dataStartLine_ = reader.lineNumber();
                }
                if (firstReplacedLine_ == 0 && packages.replacedCharacters() != 0) {
                    firstReplacedLine_ = line;
                }
            }
            packages.Finish(stopped_);
        } catch (...) {
            try {
                throw;
            } catch (const DecodingError& error) {
                decodingLine_ = error.line();
            } catch (const CellLimitError& error) {
                cellLimit_.emplace(error);
            } catch (...) {
            }
            keep();
            packages.Abandon();
            keep();
            throw;
        }
        keep();
    }

    // A package beyond where the run ended goes.
    void Remove() const {
        if (made_) platform::RemoveFile(path_);
    }

    // The input's line that the package's own line `line` is.
    std::int64_t Absolute(std::int64_t line, std::int64_t start) const {
        return line == 0 ? 0 : start + line - dataStartLine_;
    }

    // What the package tells: nothing when, in order, it would not have opened yet (its first
    // row, which goes to the package before until it has ended, never did).
    const HeldEvents* events() const {
        return opensAfterFirstRow_ && !firstRowEnded_ ? nullptr : &events_;
    }
    bool stopped() const { return stopped_; }
    bool made() const { return made_; }
    std::int64_t rowsRead() const { return rowsRead_; }
    std::uint64_t replaced() const { return replaced_; }
    std::int64_t firstReplacedLine() const { return firstReplacedLine_; }
    std::uint64_t undecodable() const { return undecodable_; }
    std::int64_t dataStartLine() const { return dataStartLine_; }
    std::int64_t endLine() const { return endLine_; }
    std::int64_t unclosedQuoteLine() const { return unclosedQuoteLine_; }
    std::int64_t decodingLine() const { return decodingLine_; }
    // A row beyond what a worksheet's cell holds, and the package's own line the row began on.
    const std::optional<CellLimitError>& cellLimit() const { return cellLimit_; }
    std::int64_t recordLine() const { return recordLine_; }

private:
    const RangeReading& reading_;
    PackageRules rules_;
    std::unique_ptr<PackageOutput> output_;
    std::string path_;
    std::vector<Span> spans_;
    bool headerFirst_;
    bool opensAfterFirstRow_;
    bool firstRowEnded_ = false;  // the last piece of its first row was taken
    std::atomic<std::uint64_t>& progress_;
    PackageWorkers& workers_;
    HeldEvents events_;
    bool stopped_ = false;
    bool made_ = false;
    std::int64_t rowsRead_ = 0;  // data rows
    std::uint64_t replaced_ = 0;
    std::int64_t firstReplacedLine_ = 0;
    std::uint64_t undecodable_ = 0;
    std::int64_t dataStartLine_ = 1;  // the package's own line where its rows begin
    std::int64_t endLine_ = 1;
    std::int64_t unclosedQuoteLine_ = 0;
    std::int64_t decodingLine_ = 0;
    std::optional<CellLimitError> cellLimit_;
    std::int64_t recordLine_ = 1;
};

// Where packages bounded by size end, decided as the package sequence decides it, from the size
// each row is written in: its bytes without its break, then CR LF. Only for rows that already
// hold the packages' bytes (copied), and lines (a record's last break could be inside quotes).
// The rows' sizes come from a reading of the file's bytes as they are, in order, as far as the
// packages are handed out.
class SizedPackages {
public:
    SizedPackages(const RangeReading& reading, const PackageRules& rules,
                  std::atomic<std::uint64_t>& progress, PackageWorkers& workers)
        : rules_(rules),
          rows_(std::make_unique<PackageBytes>(
                    reading.input, std::string_view(),
                    std::vector<Span>{{reading.ends.After(0),
                                       reading.ends.After(reading.ends.rows()), false}},
                    progress, workers),
                Encoding::Ansi, /*detectBOM=*/false, 1252, reading.readBlock,
                /*keepAnsiBytes=*/true) {
        rows_.SetPieceSize(reading.readBlock);
        start_ = Preamble(rules.encoding).size();
        if (rules.firstRowHeader) {
            const std::uint64_t header = NextRowSize();
            if (rules.repeatHeader) start_ += header + 2;
        }
    }

    // The row after the last one of the package whose first row follows `from` rows (those
    // read so far).
    std::uint64_t End(std::uint64_t from) {
        moved_ = false;
        const auto maxBytes = static_cast<std::uint64_t>(rules_.maxBytes);
        std::uint64_t size = start_;
        std::int64_t rowsIn = 0;
        std::uint64_t row = from;
        if (pending_) {
            // The row that did not fit into the package before opens this one.
            size += *pending_ + 2;
            pending_.reset();
            ++rowsIn;
            ++row;
            if (size >= maxBytes || rowsIn == rules_.rowsPerPackage) return row;
        }
        while (!rows_.EndOfInput()) {
            const std::uint64_t text = NextRowSize();
            // A row that would make the package too large opens the next one.
            if (rowsIn > 0 && size + text + 2 > maxBytes) {
                pending_ = text;
                moved_ = true;
                return row;
            }
            size += text + 2;
            ++rowsIn;
            ++row;
            if (size >= maxBytes || rowsIn == rules_.rowsPerPackage) return row;
        }
        return row;
    }
    // The last End() ended its package before a row that did not fit: in order, that row is
    // written to this package, and the next one opens only once it is whole.
    bool moved() const { return moved_; }

private:
    // The next row's bytes without its line break.
    std::uint64_t NextRowSize() {
        std::uint64_t size = 0;
        do {
            size += rows_.ReadLine().size();
        } while (!rows_.lineComplete() && !rows_.EndOfInput());
        return size;
    }

    const PackageRules& rules_;
    LineReader rows_;
    std::uint64_t start_ = 0;  // the mark and the repeated header
    std::optional<std::uint64_t> pending_;  // a row read that goes into the next package
    bool moved_ = false;
};

}  // namespace

RangeEnd WriteByRanges(const RangeReading& reading, const PackageRules& rules,
                       PackageOutputs& outputs, int jobs, SplitObserver& observer,
                       const std::stop_token& stop) {
    const RowEnds& ends = reading.ends;
    const std::uint64_t headerRows = rules.firstRowHeader ? 1 : 0;
    const std::uint64_t rows = ends.rows();
    const PackageNameTemplate pattern = rules.naming.PatternFor({});
    const std::int64_t totalBytes = reading.input.sizeAtOpen();
    const std::size_t ahead = static_cast<std::size_t>(jobs) + 2;

    std::atomic<std::uint64_t> progress{0};
    std::int64_t reported = -1;
    RangeEnd end;
    end.rowsRead = static_cast<std::int64_t>(std::min(headerRows, rows));
    std::exception_ptr failure;
    bool ended = false;          // nothing more is handed in
    bool beyond = false;         // packages taken back from now on go
    std::int64_t lineStart = 0;  // the input's line where the next package's rows begin
    std::int64_t told = 0;       // packages taken back

    // No more threads than rows: a small file does not start a machine's worth of them.
    const std::uint64_t dataRows = rows - std::min(headerRows, rows);
    PackageWorkers workers(static_cast<int>(std::clamp<std::uint64_t>(
                               dataRows, 1, static_cast<std::uint64_t>(std::max(jobs, 1)))),
                           stop);
    const auto takeBack = [&](PackageWorkers::Done done) {
        auto& package = static_cast<RangePackage&>(*done.work);
        ++told;
        if (beyond) {
            package.Remove();
            return;
        }
        if (told == 1) lineStart = package.dataStartLine();
        if (const HeldEvents* events = package.events()) events->TellTo(observer, told);
        if (done.failure) {
            failure = done.failure;
            if (package.decodingLine() != 0) {
                failure = std::make_exception_ptr(
                    DecodingError(package.Absolute(package.decodingLine(), lineStart)));
            } else if (package.cellLimit()) {
                // Said with the line of the row that went beyond the sheet.
                failure = std::make_exception_ptr(SplitError(package.cellLimit()->TextAt(
                    package.Absolute(package.recordLine(), lineStart))));
            }
            beyond = ended = true;
            workers.StopAll();
            return;
        }
        if (package.made()) {
            ++end.packagesWritten;
            end.rowsRead += package.rowsRead();
            if (end.firstReplacedLine == 0 && package.firstReplacedLine() != 0) {
                end.firstReplacedLine = package.Absolute(package.firstReplacedLine(), lineStart);
            }
            end.replacedCharacters += package.replaced();
            end.undecodable += package.undecodable();
            end.unclosedQuoteLine = package.Absolute(package.unclosedQuoteLine(), lineStart);
            lineStart = package.Absolute(package.endLine(), lineStart);
            end.endLine = lineStart;
        }
        if (package.stopped()) {
            end.cancelled = beyond = ended = true;
            workers.StopAll();
        }
    };
    const auto tellProgress = [&] {
        const auto bytes = static_cast<std::int64_t>(progress.load(std::memory_order_relaxed));
        if (bytes != reported) {
            reported = bytes;
            observer.progress(bytes, totalBytes);
        }
    };
    const auto waitForOne = [&] {
        if (std::optional<PackageWorkers::Done> done = workers.Next()) takeBack(std::move(*done));
        tellProgress();
    };

    try {
        std::uint64_t row = headerRows;  // rows before the next package
        std::int64_t rowsPerPackage = rules.rowsPerPackage;
        std::optional<SizedPackages> sized;
        if (rules.maxBytes > 0) sized.emplace(reading, rules, progress, workers);
        for (std::int64_t number = 1; row < rows && !ended; ++number) {
            while (workers.pending() >= ahead && !ended) waitForOne();
            if (ended) break;
            if (stop.stop_requested()) {
                // As a run in order stopped before this package's first row.
                end.cancelled = ended = true;
                break;
            }
            const bool opensAfterFirstRow = sized && sized->moved();
            const std::uint64_t last =
                sized              ? sized->End(row)
                : rowsPerPackage < 1 ? rows
                                     : std::min<std::uint64_t>(
                                           rows, row + static_cast<std::uint64_t>(rowsPerPackage));
            PackageRules own = rules;
            own.rowsPerPackage = static_cast<std::int64_t>(last - row);
            own.largerPackages = 0;
            own.leastPackages = 0;
            std::vector<Span> spans;
            const bool first = number == 1;
            if (first) {
                spans.push_back({ends.After(0), ends.After(last)});
            } else {
                if (rules.firstRowHeader && rules.repeatHeader) {
                    spans.push_back({ends.After(0), ends.After(1), false});
                }
                spans.push_back({ends.After(row), ends.After(last)});
            }
            own.firstRowHeader = rules.firstRowHeader && (first || rules.repeatHeader);
            const bool headerFirst = own.firstRowHeader;
            std::unique_ptr<PackageOutput> output;
            try {
                output = outputs.Open(
                    number, rules.folder + "/" +
                                pattern.Expand(rules.naming.name, number, {}, rules.extension));
            } catch (...) {
                // Told once the packages before it are whole, as in order.
                ended = true;
                while (workers.pending() != 0) waitForOne();
                if (!failure && !end.cancelled) throw;
                break;
            }
            workers.Add(std::make_unique<RangePackage>(reading, std::move(own), std::move(output),
                                                       std::move(spans), headerFirst,
                                                       opensAfterFirstRow, progress, workers));
            if (number == rules.largerPackages) --rowsPerPackage;
            row = last;
        }
        while (workers.pending() != 0) waitForOne();
    } catch (...) {
        beyond = true;
        workers.StopAll();
        while (workers.pending() != 0) {
            if (std::optional<PackageWorkers::Done> done = workers.Next()) takeBack(std::move(*done));
        }
        throw;
    }
    if (failure) std::rethrow_exception(failure);
    outputs.Finish();
    return end;
}

}  // namespace pw::engine
