#include "engine/cut/value_packages.h"

#include <sys/stat.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>
#include <utility>

#include "engine/job/run_texts.h"
#include "engine/output/hive_partition.h"
#include "engine/output/value_tuple.h"
#include "engine/output/package_naming.h"
#include "engine/job/split_error.h"
#include "engine/job/split_job.h"
#include "text/text_codec.h"
#include "text/utf8.h"

namespace pw::engine {

namespace {

// Held bytes of a package go out in writes of up to this size.
constexpr std::size_t kStagingBytes = std::size_t{256} << 10;
// Part of a row moved to the next package is written on in steps of this size.
constexpr std::size_t kMoveChunk = std::size_t{256} << 10;
// A longer header is not held for each package but read back into it as it is written.
constexpr std::uint64_t kHeldHeader = std::uint64_t{1} << 20;

std::string ReadError(const platform::SystemError& error) {
    return std::string("Cannot read a temporary file. ") + error.what();
}

}  // namespace

ChunkPool& ValuePackages::PoolOf(std::unique_ptr<ChunkPool>& own, ChunkPool* given,
                                 std::size_t budget) {
    if (given != nullptr) return *given;
    own = std::make_unique<ChunkPool>(budget);
    return *own;
}

ValuePackages::ValuePackages(ValuePackageRules rules, SplitObserver& observer, ChunkPool* pool)
    : rules_(std::move(rules)),
      observer_(observer),
      encoder_(MakeEncoder(rules_.encoding, rules_.ansiCodePage, rules_.copyBytes)),
      numbered_(rules_.numbered()),
      pattern_(rules_.naming.PatternFor(rules_.use())),
      pool_(PoolOf(ownPool_, pool, rules_.bufferBudget)) {
    char encodedBreak[Encoder::MaxOutput(2)];
    lineBreak_.assign(encodedBreak, encoder_->Encode("\r\n", 2, encodedBreak));
    rules_.maxOpenFiles = std::max<std::size_t>(rules_.maxOpenFiles, 1);
    if (rules_.outputs == nullptr) {
        ownOutputs_ = MakeFileOutputs(Compression::None, 0, rules_.extension);
        rules_.outputs = ownOutputs_.get();
    }
    if (rules_.names == nullptr) {
        ownNames_ = std::make_unique<ValueNames>(rules_.numberAfterValue(), rules_.tuples,
                                                 rules_.fingerprintsInMemory);
        rules_.names = ownNames_.get();
    }
}

ValuePackages::~ValuePackages() {
    if (writer_.joinable()) writer_.join();
}

void ValuePackages::SetHeader(std::shared_ptr<HeldBytes> header) {
    header_.clear();
    longHeader_.reset();
    if (!header || header->empty()) return;
    if (header->size() > kHeldHeader) {
        longHeader_ = std::move(header);
        return;
    }
    try {
        header->Read([&](std::string_view piece) { header_.append(piece); });
    } catch (const platform::SystemError& error) {
        throw SplitError(ReadError(error));
    }
}

void ValuePackages::Hold(Value& value, std::string_view bytes) {
    value.held.Append(bytes);
    held_ += bytes.size();
}

void ValuePackages::DropHeld(Value& value, std::size_t keep) {
    held_ -= value.held.size() - keep;
    value.held.Truncate(keep);
}

void ValuePackages::Append(Value& value, std::string_view text) {
    if (rules_.copyBytes) {
        Hold(value, text);
        return;
    }
    if (encodedSize_ < Encoder::MaxOutput(text.size())) {
        encodedSize_ = Encoder::MaxOutput(text.size());
        encoded_ = std::make_unique_for_overwrite<char[]>(encodedSize_);
    }
    const std::size_t added = encoder_->Encode(text.data(), text.size(), encoded_.get());
    Hold(value, {encoded_.get(), added});
}

void ValuePackages::BeginPackage(Value& value) {
    assert(value.held.empty() && !value.out);
    ++value.number;
    value.rows = 0;
    value.written = 0;
    value.final = 0;
    value.broken = false;
    value.begun = true;
    const std::string_view mark = Preamble(rules_.encoding);
    value.bodyStart = 0;  // a failure before the header is all there leaves no package
    Hold(value, mark);
    if (longHeader_) {
        AppendLongHeader(value);
        Hold(value, lineBreak_);
    } else if (!header_.empty()) {
        Append(value, header_);
        Hold(value, lineBreak_);
    }
    value.bodyStart = PackageSize(value);
}

void ValuePackages::AppendLongHeader(Value& value) {
    const auto index = static_cast<std::uint32_t>(&value - values_.data());
    // A piece read back may end inside a character: its last one waits for the next piece.
    std::string carry;
    try {
        longHeader_->Read([&](std::string_view piece) {
            carry.append(piece);
            const std::size_t cut = WholeCharactersLength(carry);
            Append(values_[index], std::string_view(carry).substr(0, cut));
            carry.erase(0, cut);
            if (values_[index].held.size() >= kMoveChunk) WriteHeaderPart(index);
        });
    } catch (const platform::SystemError& error) {
        throw SplitError(ReadError(error));
    }
    Append(values_[index], carry);
}

void ValuePackages::WriteHeaderPart(std::uint32_t index) {
    Join();
    Value& value = values_[index];
    // Nothing of the package is final before its first row: a failure takes it all back.
    PackageOutput& out = OpenFile(index);
    try {
        WritePieces(out, value.held, 0);
    } catch (const platform::SystemError& error) {
        Fail(value, error);
    }
    value.written = PackageSize(value);
    DropHeld(value);
}

std::uint32_t ValuePackages::Number(std::string_view text, std::size_t maxValues) {
    std::uint32_t index = index_.Lookup(text);
    if (index == ValueIndex::kNotFound) {
        if (values_.size() >= maxValues) return kNone;
        Join();  // the batch's thread looks values up by number
        index = index_.Find(text).first;
        Value& value = values_.emplace_back(pool_);
        value.stem = rules_.names->NameOf(text);
        if (rules_.inFolders) MakePartition(value, text);
    }
    return index;
}

void ValuePackages::BeginRow(std::string_view text) { StartRow(Number(text)); }

bool ValuePackages::TryBeginRow(std::string_view value, std::size_t maxValues) {
    const std::uint32_t index = Number(value, maxValues);
    if (index == kNone) return false;
    StartRow(index);
    return true;
}

bool ValuePackages::TryAddRow(std::string_view value, std::string_view text,
                              std::size_t maxValues) {
    const std::uint32_t index = Number(value, maxValues);
    if (index == kNone) return false;
    StartRow(index);
    Append(values_[index], text);
    RowEnded();
    return true;
}

void ValuePackages::StartRow(std::uint32_t index) {
    assert(current_ == kNone);
    Value& value = values_[index];
    if (!value.begun) BeginPackage(value);
    if (!value.listed) {
        value.listed = true;
        holding_.push_back(index);
    }
    current_ = index;
    rowStart_ = PackageSize(value);
}

void ValuePackages::WriteText(std::string_view piece) {
    assert(current_ != kNone);
    Append(values_[current_], piece);
    if (HeldTooMuch()) WriteOutHeld();
}

void ValuePackages::EndRow() {
    assert(current_ != kNone);
    RowEnded();
}

void ValuePackages::RowEnded() {
    const std::uint32_t index = current_;
    Value& value = values_[index];
    const bool sizeLimit = rules_.maxBytes >= 1;
    const auto maxBytes = static_cast<std::uint64_t>(rules_.maxBytes);
    // The row may move on to the next package: the batch's failure, if any, comes first.
    if (sizeLimit && PackageSize(value) + lineBreak_.size() > maxBytes) Join();
    Hold(value, lineBreak_);
    ++value.rows;

    bool full = value.rows == rules_.rowsPerPackage;
    if (sizeLimit && PackageSize(value) > maxBytes) {
        // The package closes before this row, which opens the next one.
        if (value.rows > 1) MoveRowToNextPackage(index);
        Value& moved = values_[index];
        if (PackageSize(moved) > maxBytes) {
            RunWarning alone{RunWarning::Kind::RowAboveLimit};
            alone.limit = rules_.maxBytes;
            alone.path = rules_.folder + "/" + moved.file;
            observer_.warning(alone);
            full = true;
        }
    }
    current_ = kNone;
    const Value& now = values_[index];
    if (full || (sizeLimit && PackageSize(now) >= maxBytes)) ClosePackage(index);
    if (HeldTooMuch()) WriteOutHeld();
}

void ValuePackages::MoveRowToNextPackage(std::uint32_t index) {
    Join();
    Value& value = values_[index];
    --value.rows;
    if (rowStart_ >= value.written) {
        const std::size_t keep = static_cast<std::size_t>(rowStart_ - value.written);
        std::string row;
        value.held.CopyFrom(keep, row);
        DropHeld(value, keep);
        ClosePackage(index);
        BeginPackage(value);
        rowStart_ = PackageSize(value);
        Hold(value, row);
        value.rows = 1;
        return;
    }
    // The row's beginning is in the output already: it is read back a step at a time.
    WriteHeld(index);
    Forget(value);
    const std::unique_ptr<PackageOutput> old = std::move(value.out);
    const std::string oldFile = std::move(value.file);
    const std::uint64_t oldFinal = value.final;  // where the row begins there
    const std::uint64_t oldBodyStart = value.bodyStart;
    BeginPackage(value);
    rowStart_ = PackageSize(value);
    // Whatever fails, the old package ends before the row, or goes when that leaves it no row.
    auto cutOld = [&] {
        if (!KeepsRows(*old, oldFinal, oldBodyStart)) --packagesWritten_;
    };
    try {
        old->ReadRow([&](const char* data, std::size_t size) {
            Hold(value, {data, size});
            if (value.held.size() >= kMoveChunk) WriteHeld(index);
        });
        old->DiscardRow();
        old->Close();
    } catch (const platform::SystemError& error) {
        cutOld();
        DropHeld(value);
        CutBack(value, value.final);
        throw SplitError("Cannot write file \"" + platform::AbsolutePath(PathOf(oldFile)) + "\". " +
                         error.what());
    } catch (...) {
        cutOld();
        throw;
    }
    value.rows = 1;
}

void ValuePackages::MakePartition(Value& value, std::string_view text) {
    if (!rules_.tuples) {
        value.partition = HivePartitionFolder(rules_.partitionColumns.at(0), text);
        MakeFolder(rules_.folder + "/" + value.partition);
        return;
    }
    const std::vector<std::string_view> values = TupleValues(text);
    std::string partition;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) partition += '/';
        partition += HivePartitionFolder(rules_.partitionColumns.at(i), values[i]);
        MakeFolder(rules_.folder + "/" + partition);
    }
    value.partition = std::move(partition);
}

void ValuePackages::MakeFolder(const std::string& path) const {
    if (platform::MakeFolder(path, 0777)) return;
    const int made = errno;
    // A link of that name could lead out of the output folder: only a real folder is used.
    struct stat entry {};
    if (made == EEXIST && ::lstat(path.c_str(), &entry) == 0 && S_ISDIR(entry.st_mode)) return;
    throw SplitError("Cannot create folder \"" + platform::AbsolutePath(path) + "\". " +
                     (made == EEXIST ? std::string("Something that is not a folder has its name")
                                     : platform::SystemMessage(made)));
}

std::string ValuePackages::PathOf(const std::string& file) const {
    return file.empty() ? rules_.folder : rules_.folder + "/" + file;
}

PackageOutput& ValuePackages::OpenFile(std::uint32_t index,
                                       std::vector<OpenedPackage>* announceLater) {
    Value& value = values_[index];
    if (value.open) {
        // Most recently used now.
        if (newest_ == index) return *value.out;
        Unlink(index);
        --openCount_;
    } else {
        // A batch holds whole rows only: no package of it holds part of an open row.
        const std::uint32_t rowIndex = announceLater != nullptr ? kNone : current_;
        while (openCount_ >= rules_.maxOpenFiles && oldest_ != kNone) SetAsideOldest(rowIndex);
        if (!value.out) {
            const std::string candidate =
                rules_.folder + "/" + (value.partition.empty() ? "" : value.partition + "/") +
                pattern_.Expand(rules_.naming.name, value.number, value.stem, rules_.extension);
            value.out = rules_.outputs->Open(value.number, candidate);
            const std::string& path = value.out->path();
            value.file = path.size() > rules_.folder.size() ? path.substr(rules_.folder.size() + 1)
                                                             : path;
            ++packagesWritten_;
            if (announceLater != nullptr) {
                announceLater->push_back({path, value.number});
            } else {
                observer_.packageOpened(path, value.number);
            }
        }
        value.open = true;
    }
    value.older = newest_;
    value.newer = kNone;
    if (newest_ != kNone) values_[newest_].newer = index;
    newest_ = index;
    if (oldest_ == kNone) oldest_ = index;
    ++openCount_;
    return *value.out;
}

void ValuePackages::SetAsideOldest(std::uint32_t rowIndex) {
    std::uint32_t index = oldest_;
    // The open row's package may hold part of that row: it stays open.
    if (index == rowIndex && values_[index].newer != kNone) index = values_[index].newer;
    CloseFile(index, /*reopened=*/true);
}

void ValuePackages::SetMaxOpenFiles(std::size_t files) {
    Join();
    rules_.maxOpenFiles = std::max<std::size_t>(files, 1);
    while (openCount_ > rules_.maxOpenFiles) SetAsideOldest(current_);
}

void ValuePackages::Unlink(std::uint32_t index) {
    Value& value = values_[index];
    if (value.newer != kNone) values_[value.newer].older = value.older;
    else newest_ = value.older;
    if (value.older != kNone) values_[value.older].newer = value.newer;
    else oldest_ = value.newer;
    value.newer = value.older = kNone;
}

void ValuePackages::CloseFile(std::uint32_t index, bool reopened) {
    Value& value = values_[index];
    if (value.open) {
        Unlink(index);
        --openCount_;
        value.open = false;
    }
    if (!value.out) return;
    try {
        if (reopened && value.out->SetAside()) return;
        if (reopened) {
            // It cannot be set aside: it stays open, outside the pool's count.
            return;
        }
        value.out->Close();
        value.out.reset();
    } catch (const platform::SystemError& error) {
        const std::string path = platform::AbsolutePath(PathOf(value.file));
        CutBack(value, value.final);
        value.out.reset();
        throw SplitError("Cannot write file \"" + path + "\". " + error.what());
    }
}

void ValuePackages::WriteHeld(std::uint32_t index) {
    Value& value = values_[index];
    if (value.broken) {
        DropHeld(value);
        return;
    }
    if (value.held.empty() && value.out) return;
    PackageOutput& out = OpenFile(index);
    // Handed over as open to being taken back, then made final up to the open row (if it is
    // this value's) once all of it is written: a write that fails part-way is cut back to the
    // whole rows before it.
    const bool rowHere = index == current_;
    const std::uint64_t end = PackageSize(value);
    const std::uint64_t final = rowHere ? rowStart_ : end;
    try {
        WritePieces(out, value.held, value.final);
        out.Write(nullptr, 0, final);
        value.final = final;
        // What the output holds for its next bytes is let go until the value has more.
        if (!rowHere) out.Rest();
    } catch (const platform::SystemError& error) {
        Fail(value, error);
    }
    value.written = end;
    DropHeld(value);
}

void ValuePackages::WritePieces(PackageOutput& out, const ChunkedBytes& bytes,
                                std::uint64_t rowStart, std::unique_ptr<char[]>& staging) {
    if (bytes.size() <= ChunkPool::kChunkBytes) {
        bytes.ForEachPiece([&](const char* data, std::size_t size) { out.Write(data, size, rowStart); });
        return;
    }
    // The chunks are put together and go out in few large writes, not one per chunk.
    if (!staging) staging = std::make_unique_for_overwrite<char[]>(kStagingBytes);
    std::size_t staged = 0;
    bytes.ForEachPiece([&](const char* data, std::size_t size) {
        if (staged + size > kStagingBytes) {
            out.Write(staging.get(), staged, rowStart);
            staged = 0;
        }
        std::memcpy(staging.get() + staged, data, size);
        staged += size;
    });
    out.Write(staging.get(), staged, rowStart);
}

void ValuePackages::Fail(Value& value, const platform::SystemError& error) {
    DropHeld(value);
    throw SplitError(Failed(value, error));
}

std::string ValuePackages::Failed(Value& value, const platform::SystemError& error) {
    const std::string start = "Cannot write file \"" + platform::AbsolutePath(PathOf(value.file)) + "\". ";
    // A write that stopped part-way is taken back to the last whole rows.
    CutBack(value, value.final);
    if (error.code() == ESTALE) return start + "Another file took its place during the split";
    return start + error.what();
}

bool ValuePackages::KeepsRows(PackageOutput& out, std::uint64_t keep,
                              std::uint64_t bodyStart) noexcept {
    std::uint64_t kept = 0;
    if (keep > bodyStart) {
        try {
            kept = out.CutBack(keep);
        } catch (const platform::SystemError&) {
            return true;  // left as it is; the error that is thrown names the package
        }
    }
    if (kept > bodyStart) return true;
    try {
        return !out.Discard();
    } catch (const platform::SystemError&) {
        return true;
    }
}

void ValuePackages::CutBack(Value& value, std::uint64_t keep) noexcept {
    value.broken = true;
    if (!value.out) return;
    if (KeepsRows(*value.out, keep, value.bodyStart)) return;
    --packagesWritten_;
    Forget(value);
    value.out.reset();
}

void ValuePackages::Forget(Value& value) {
    if (!value.open) return;
    Unlink(static_cast<std::uint32_t>(&value - values_.data()));
    --openCount_;
    value.open = false;
}

void ValuePackages::ClosePackage(std::uint32_t index) {
    Join();
    Value& value = values_[index];
    WriteHeld(index);
    CloseFile(index);
    // The next row of this value begins the next package.
    value.rows = 0;
    value.written = 0;
    value.file = std::string();
    value.begun = false;
}

void ValuePackages::WriteOutHeld() {
    Join();
    if (!BatchesAside() || current_ != kNone || pool_.overflowing()) {
        WriteAllHeld();
        return;
    }
    // Between rows: every buffer holds whole rows, handed over as they are.
    for (const std::uint32_t index : holding_) {
        Value& value = values_[index];
        value.listed = false;
        if (value.held.empty()) continue;
        if (value.broken) {
            DropHeld(value);
            continue;
        }
        value.written = PackageSize(value);
        held_ -= value.held.size();
        batchChunks_ += value.held.chunks();
        batch_.push_back({index, std::move(value.held), value.final, value.written});
    }
    holding_.clear();
    if (batch_.empty()) return;
    // Files that are open first, so that none is closed for another and then opened again.
    std::stable_partition(batch_.begin(), batch_.end(),
                          [&](const Job& job) { return values_[job.index].open; });
    try {
        writer_ = std::thread([this] { WriteBatch(); });
    } catch (const std::system_error&) {
        WriteBatch();  // no thread to be had: written here
    }
}

void ValuePackages::WriteJob(const Job& job, std::unique_ptr<char[]>& staging) {
    Value& value = values_[job.index];
    PackageOutput& out = *value.out;
    WritePieces(out, job.bytes, job.rowStart, staging);
    out.Write(nullptr, 0, job.end);
    value.final = job.end;
    out.Rest();
}

void ValuePackages::JobFailed(Value& value, std::exception_ptr error) noexcept {
    try {
        std::rethrow_exception(error);
    } catch (const platform::SystemError& failure) {
        // Its other packages go on: each holds whole rows, whatever happens to this one.
        std::string text = Failed(value, failure);
        if (!batchError_) batchError_ = std::make_exception_ptr(SplitError(std::move(text)));
    } catch (...) {
        value.broken = true;
        if (!batchError_) batchError_ = std::current_exception();
    }
}

void ValuePackages::WriteBatch() noexcept {
    if (rules_.writers > 1) {
        WriteBatchSideBySide();
        return;
    }
    for (Job& job : batch_) {
        Value& value = values_[job.index];
        if (value.broken) continue;
        try {
            OpenFile(job.index, &announced_);
            WriteJob(job, staging_);
        } catch (...) {
            JobFailed(value, std::current_exception());
        }
    }
}

void ValuePackages::WriteBatchSideBySide() noexcept {
    if (!writers_) {
        try {
            writers_ = std::make_unique<WorkerThreads>(rules_.writers);
        } catch (...) {
            rules_.writers = 1;  // no threads to be had: written one after the other
            WriteBatch();
            return;
        }
        writerStaging_.resize(writers_->threads());
    }
    // A group's files are the pool's newest: opening the group closes none of them.
    const std::size_t group = std::max<std::size_t>(rules_.maxOpenFiles, 1);
    std::vector<std::size_t> ready;  // the group's jobs whose packages are open
    std::vector<std::exception_ptr> errors;
    for (std::size_t first = 0; first < batch_.size(); first += group) {
        const std::size_t end = std::min(batch_.size(), first + group);
        // Opened in the batch's order, as one writer opens them: the same names and events.
        ready.clear();
        for (std::size_t i = first; i < end; ++i) {
            Value& value = values_[batch_[i].index];
            if (value.broken) continue;
            try {
                OpenFile(batch_[i].index, &announced_);
                ready.push_back(i);
            } catch (...) {
                JobFailed(value, std::current_exception());
            }
        }
        errors.assign(ready.size(), nullptr);
        writers_->Run(ready.size(), [&](std::size_t k, std::size_t worker) {
            try {
                WriteJob(batch_[ready[k]], writerStaging_[worker]);
            } catch (...) {
                errors[k] = std::current_exception();
            }
        });
        // Failures taken in the batch's order: the first is the one reported.
        for (std::size_t k = 0; k < ready.size(); ++k) {
            if (errors[k]) JobFailed(values_[batch_[ready[k]].index], errors[k]);
        }
    }
}

void ValuePackages::Join() {
    if (writer_.joinable()) writer_.join();
    for (const OpenedPackage& opened : announced_) {
        observer_.packageOpened(opened.path, opened.number);
    }
    announced_.clear();
    batch_.clear();  // its chunks go back to the pool
    batchChunks_ = 0;
    if (batchError_) std::rethrow_exception(std::exchange(batchError_, nullptr));
}

void ValuePackages::WriteAllHeld() {
    // Files that are open first, so that none is closed for another and then opened again.
    for (const bool open : {true, false}) {
        for (const std::uint32_t index : holding_) {
            Value& value = values_[index];
            if (value.open == open && !value.held.empty()) WriteHeld(index);
        }
    }
    std::size_t kept = 0;
    for (const std::uint32_t index : holding_) {
        if (index == current_) holding_[kept++] = index;
        else values_[index].listed = false;
    }
    holding_.resize(kept);
}

void ValuePackages::Finish() {
    if (current_ != kNone) EndRow();
    Join();
    for (std::uint32_t index = 0; index < values_.size(); ++index) {
        if (values_[index].begun) ClosePackage(index);
    }
    if (ownPool_) ownPool_->Release();
}

void ValuePackages::Abandon() {
    std::optional<std::string> lost;
    try {
        Join();
    } catch (const SplitError& error) {
        lost = error.what();
    } catch (const StopRequested&) {
    }
    if (current_ != kNone) {
        Value& value = values_[current_];
        const std::uint32_t index = current_;
        current_ = kNone;
        if (rowStart_ >= value.written) {
            const std::size_t keep = static_cast<std::size_t>(rowStart_ - value.written);
            DropHeld(value, keep);
        } else if (!value.broken) {
            try {
                OpenFile(index).DiscardRow();
                value.written = rowStart_;
            } catch (const std::exception&) {
                CutBack(value, value.final);
            }
            DropHeld(value);
        }
        if (value.rows == 0) {
            // A package begun for that row alone goes too, as if the row had never come.
            DropHeld(value);
            if (value.out) {
                Forget(value);
                try {
                    if (value.out->Discard()) --packagesWritten_;
                } catch (const std::exception&) {
                }
                value.out.reset();
            }
            value.begun = false;
        }
    }
    for (std::uint32_t index = 0; index < values_.size(); ++index) {
        if (!values_[index].begun) continue;
        try {
            ClosePackage(index);
        } catch (const SplitError& error) {
            if (!lost) lost = error.what();
        } catch (const StopRequested&) {
            // Filter commands that a stop ended take nothing more.
        }
    }
    if (lost) throw SplitError(*lost);
}

}  // namespace pw::engine
