#pragma once
// The packages of a split by column value: each value gets its own sequence of packages,
// "<prefix><value>.csv", or "<prefix><value>_1.csv", "_2", ... when packages are limited by rows
// or size. Any number of values is served with bounded resources:
//   - rows are held, already encoded, in one buffer per value (chunked_bytes.h: chunks from one
//     pool), and written in large batches once all the buffers together fill the pool;
//   - at most maxOpenFiles packages are open at once: the least recently used one is set aside
//     (package_output.h: a file is closed, and opened again to append when its value has more
//     rows, only while its path still names that file);
//   - per value, only its key, its package's file name, its counters and its buffer are kept;
//   - with writeAside, a batch of whole rows is written on a thread of its own while the next
//     rows are held: the run's thread waits for it before it touches the packages itself. With
//     several writers, the batch's packages are opened (named, announced) in its order on that
//     thread, a group at a time, and the group's bytes written and compressed side by side.
// Every package holds whole rows only, whatever stops the run.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <exception>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/cut/chunked_bytes.h"
#include "text/encodings.h"
#include "engine/output/package_name_template.h"
#include "engine/output/package_output.h"
#include "engine/output/worker_threads.h"
#include "engine/cut/value_index.h"
#include "engine/cut/value_names.h"
#include "engine/cut/value_rows.h"
#include "engine/job/split_job.h"
#include "platform/file.h"

namespace pw::engine {

class Encoder;
class SplitObserver;

struct ValuePackageRules {
    std::string folder;
    PackageNames naming;  // {name}: "<base>" or "Output"
    std::string extension;
    std::int64_t rowsPerPackage = 0;  // below 1: no row limit
    std::int64_t maxBytes = 0;        // below 1: no size limit
    Encoding encoding = Encoding::Utf8;
    int ansiCodePage = 1252;
    bool copyBytes = false;  // rows already hold the package's bytes
    std::size_t maxOpenFiles = 200;
    // Batches may be written on a thread of their own (the outputs must allow it: files).
    bool writeAside = false;
    // With writeAside: threads that write a batch's packages side by side (their compression
    // too), each package on one of them.
    std::size_t writers = 1;
    std::size_t bufferBudget = std::size_t{32} << 20;  // bytes held for all values together
    // Values whose packages one ValuePackages serves at most when the rows set aside are written
    // (ValueRouter: the rows of further ones are set aside again), and the fingerprints of
    // each kind of the values' names held in memory (ValueNames).
    std::size_t valuesServed = SplitBuffers{}.valuesServed;
    std::size_t fingerprintsInMemory = SplitBuffers{}.fingerprintsInMemory;
    // Where the packages go (files, compressed files, filter commands); none: plain files.
    // Its outputs must be able to be set aside. Must outlive the packages.
    PackageOutputs* outputs = nullptr;
    // The names of the run's values, when several packages share the run (each value's
    // packages in one of them); none: names of their own. Must outlive the packages.
    ValueNames* names = nullptr;

    // Each value's packages in a folder of its own, "<partitionColumn>=<value>" (hive_partition.h);
    // a combination's in one folder per column, each within the one before.
    bool inFolders = false;
    std::vector<std::string> partitionColumns = {};
    // The values are combinations of several columns' values (value_tuple.h).
    bool tuples = false;

    // The packages' names go on with their number.
    bool numbered() const { return rowsPerPackage >= 1 || maxBytes >= 1; }
    NameUse use() const { return {true, numbered(), inFolders}; }
    // The values' names go on with a number (ValueNames' numbered).
    bool numberAfterValue() const { return naming.PatternFor(use()).numberAfterValue(); }
};

class ValuePackages final : public ValueRows {
public:
    // pool: where the rows are held (several packages in turn may share one, so that its memory
    // is taken once); none: a pool of its own, of the rules' budget.
    ValuePackages(ValuePackageRules rules, SplitObserver& observer, ChunkPool* pool = nullptr);
    ~ValuePackages();
    ValuePackages(const ValuePackages&) = delete;
    ValuePackages& operator=(const ValuePackages&) = delete;

    // The header is written at the top of every package begun after SetHeader. Throws
    // SplitError when it cannot be read back.
    void SetHeader(std::shared_ptr<HeldBytes> header) override;
    void NameColumns(const std::vector<std::string>& titles) override {
        rules_.partitionColumns = titles;
    }

    void BeginRow(std::string_view value) override;
    void WriteText(std::string_view piece) override;
    void EndRow() override;
    void AddRow(std::string_view value, std::string_view text) override {
        TryAddRow(value, text, kAnyNumber);
    }
    // Adds the row when its value has its packages here already, or is new and fewer than
    // maxValues values have them; false (nothing done) otherwise.
    bool TryAddRow(std::string_view value, std::string_view text, std::size_t maxValues);
    bool rowOpen() const { return current_ != kNone; }

    // Writes every row held and closes every package.
    void Finish() override;
    // After a failure: takes the open row back out, writes the whole rows held, closes
    // everything. Throws SplitError when rows could not be written (the user then hears of them).
    void Abandon() override;

    // As TryAddRow, for a row that comes in pieces: begins it, or false (nothing done).
    bool TryBeginRow(std::string_view value, std::size_t maxValues);
    // Closes the least recently used files until at most this many are open.
    void SetMaxOpenFiles(std::size_t files);

    std::int64_t packagesWritten() const { return packagesWritten_; }
    std::size_t valueCount() const { return values_.size(); }
    std::size_t openFiles() const { return openCount_; }

private:
    static constexpr std::uint32_t kNone = ~std::uint32_t{0};
    static constexpr std::size_t kAnyNumber = ~std::size_t{0};

    struct Value {
        std::string stem;                  // the value's name (ValueNames), after the prefix
        std::string file;                  // the current package's name in the folder
        std::string partition;             // inFolders: the value's folder(s), once made
        explicit Value(ChunkPool& pool) : held(pool) {}
        ChunkedBytes held;                 // encoded bytes not yet in the output
        std::unique_ptr<PackageOutput> out;  // the current package's, once made
        std::int64_t number = 0;           // the current package's number; 0: none begun
        std::int64_t rows = 0;             // rows in the current package
        std::uint64_t written = 0;         // bytes of the current package in its output
        // Of those, the bytes before the row start its output was last told of in a write that
        // completed: whole rows (and the start below); what a failure cuts the package back to.
        std::uint64_t final = 0;
        std::uint64_t bodyStart = 0;       // the package's mark and header: no row
        std::uint32_t newer = kNone;       // the pool's order of use
        std::uint32_t older = kNone;
        bool open = false;                 // in the pool: out holds its descriptor
        bool begun = false;                // a package is under way (not closed)
        bool broken = false;               // a write to it failed: nothing more goes there
        bool listed = false;               // in holding_
    };

    // The value's number, new values numbered while fewer than maxValues have one; else kNone.
    std::uint32_t Number(std::string_view text, std::size_t maxValues = kAnyNumber);
    // A row of the value begins / the open row's text is all held.
    void StartRow(std::uint32_t index);
    void RowEnded();
    void Hold(Value& value, std::string_view bytes);
    // Keeps the value's first `keep` held bytes.
    void DropHeld(Value& value, std::size_t keep = 0);
    // Batches are written aside when the pool has room for two of them: at least two chunks
    // per value each (a value's last chunk is part full).
    bool BatchesAside() const {
        return rules_.writeAside && pool_.chunks() >= 4 * std::max<std::size_t>(values_.size(), 1);
    }
    // The buffers are to be written out: they hold more than the budget or the pool has, or,
    // with batches written aside, half the pool.
    bool HeldTooMuch() const {
        if (pool_.overflowing()) return true;
        if (!BatchesAside()) return held_ > rules_.bufferBudget;
        const std::size_t rowChunks = pool_.chunks() - pool_.available() - batchChunks_;
        return held_ > rules_.bufferBudget / 2 || 2 * rowChunks >= pool_.chunks();
    }
    // Writes out the buffers: as a batch on a thread of its own when it can, else here.
    void WriteOutHeld();
    // The batch being written aside, if any, is done: its errors are thrown here.
    void Join();
    void WriteBatch() noexcept;
    static ChunkPool& PoolOf(std::unique_ptr<ChunkPool>& own, ChunkPool* given,
                             std::size_t budget);
    std::uint64_t PackageSize(const Value& value) const { return value.written + value.held.size(); }
    void Append(Value& value, std::string_view text);
    void BeginPackage(Value& value);
    // A long header goes into the package a step at a time, each written out at once.
    void AppendLongHeader(Value& value);
    void WriteHeaderPart(std::uint32_t index);
    // Writes the value's held bytes to its package's output, making it or taking it up again.
    void WriteHeld(std::uint32_t index);
    void ClosePackage(std::uint32_t index);
    // Writes every buffer (the budget is passed).
    void WriteAllHeld();
    // The value's output, made when it has none, in the pool as the most recently used.
    // announceLater: on the batch's thread, where the new package goes instead of the observer
    // (which hears of it on the run's thread).
    struct OpenedPackage {
        std::string path;
        std::int64_t number;
    };
    PackageOutput& OpenFile(std::uint32_t index,
                            std::vector<OpenedPackage>* announceLater = nullptr);
    // Out of the pool: the package is set aside (reopened) or closed.
    void CloseFile(std::uint32_t index, bool reopened = false);
    // Sets the least recently used package aside, skipping the open row's (rowIndex).
    void SetAsideOldest(std::uint32_t rowIndex);
    std::string PathOf(const std::string& file) const;
    // inFolders: makes the value's folder in the output folder, or a combination's folders
    // (a folder of that name there already is used; anything else in its place is an error).
    void MakePartition(Value& value, std::string_view text);
    void MakeFolder(const std::string& path) const;
    void Unlink(std::uint32_t index);
    // The row open at rowStart_ goes on to the value's next package.
    void MoveRowToNextPackage(std::uint32_t index);
    // Hands the bytes to the output in few writes (through staging_: the run's thread and the
    // batch's never write at the same time).
    void WritePieces(PackageOutput& out, const ChunkedBytes& bytes, std::uint64_t rowStart) {
        WritePieces(out, bytes, rowStart, staging_);
    }
    // The same through a staging buffer of the caller's (a writer's own).
    static void WritePieces(PackageOutput& out, const ChunkedBytes& bytes, std::uint64_t rowStart,
                            std::unique_ptr<char[]>& staging);
    struct Job;
    // A job of the batch: its package's bytes handed over and made final.
    void WriteJob(const Job& job, std::unique_ptr<char[]>& staging);
    // What a job of the batch that threw leaves: its package cut back, the batch's first error.
    void JobFailed(Value& value, std::exception_ptr error) noexcept;
    // The batch on the writers, a group of packages at a time.
    void WriteBatchSideBySide() noexcept;
    [[noreturn]] void Fail(Value& value, const platform::SystemError& error);
    // Marks the value's package failed and cuts it back to its whole rows; the error's text.
    // Leaves the value's held bytes (the run's thread drops them).
    std::string Failed(Value& value, const platform::SystemError& error);
    // After a failed call: the package keeps its whole rows before keep as far as its output
    // can, and goes when that leaves it no row (a full disk leaves no empty package). It takes
    // nothing more.
    void CutBack(Value& value, std::uint64_t keep) noexcept;
    // The same for an output: false when it went, holding no row.
    static bool KeepsRows(PackageOutput& out, std::uint64_t keep, std::uint64_t bodyStart) noexcept;
    // The value's output is gone (removed, or closed): out of the pool of open files.
    void Forget(Value& value);

    ValuePackageRules rules_;
    SplitObserver& observer_;
    std::unique_ptr<PackageOutputs> ownOutputs_;  // when the rules name none
    std::unique_ptr<Encoder> encoder_;
    std::string lineBreak_;
    std::string header_;                     // a header of common length
    std::shared_ptr<HeldBytes> longHeader_;  // else: read back for each package
    bool numbered_;
    PackageNameTemplate pattern_;
    ValueIndex index_;
    std::unique_ptr<ValueNames> ownNames_;  // when the rules name none
    std::unique_ptr<ChunkPool> ownPool_;  // when none is given
    ChunkPool& pool_;  // before the values, whose buffers take its chunks
    std::unique_ptr<char[]> encoded_;  // room to encode a piece before it is held
    std::size_t encodedSize_ = 0;
    std::unique_ptr<char[]> staging_;  // a package's held chunks, put together to be written
    std::vector<Value> values_;
    std::vector<std::uint32_t> holding_;  // values whose buffer may hold bytes
    std::size_t held_ = 0;                // bytes in all buffers
    std::uint32_t current_ = kNone;       // the value of the open row
    std::uint64_t rowStart_ = 0;          // where the open row begins in its package
    std::uint32_t newest_ = kNone;        // the pool: most and least recently used open files
    std::uint32_t oldest_ = kNone;
    std::size_t openCount_ = 0;
    std::int64_t packagesWritten_ = 0;

    // The batch written aside: whole rows of values, handed over with their bytes.
    struct Job {
        std::uint32_t index;
        ChunkedBytes bytes;
        std::uint64_t rowStart;  // where the package's last whole row ends (the value's final)
        std::uint64_t end;       // where the bytes end in the package
    };
    std::vector<Job> batch_;
    std::size_t batchChunks_ = 0;
    std::vector<OpenedPackage> announced_;  // packages the batch made
    std::exception_ptr batchError_;       // the batch's first failure
    std::thread writer_;
    std::unique_ptr<WorkerThreads> writers_;             // several writers: once needed
    std::vector<std::unique_ptr<char[]>> writerStaging_;  // each writer's
};

}  // namespace pw::engine
