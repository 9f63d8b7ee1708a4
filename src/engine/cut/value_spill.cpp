/*
 * Stores rows as records in bucket files and plays them back later into a ValueRows. BeginRow
 * picks the bucket and points current_ at it; WriteText and EndRow add to that bucket, so one row
 * must end before the next begins. Records gather in a buffer per bucket, which Flush writes to
 * the file. Replay closes the files, reads them back one after another and deletes them, so no row
 * can be added after it.
 */
#include "engine/cut/value_spill.h"

#include <functional>
#include <memory>

#include "engine/cut/seeded_hash.h"
#include "engine/job/run_texts.h"
#include "engine/job/split_error.h"

namespace pw::engine {

namespace {

// Each record: its kind, the length of its data (4 bytes, little end first), the data.
constexpr char kBegin = 'B';    // a row begins; data: its value
constexpr char kText = 'T';     // data: text of the open row
constexpr char kEnd = 'E';      // the open row ends
constexpr std::size_t kHeaderBytes = 5;
// Held per bucket, so 32 buckets take 2 MiB.
constexpr std::size_t kBufferBytes = std::size_t{64} << 10;
constexpr std::size_t kReadBlock = std::size_t{256} << 10;

std::string FolderError(const platform::SystemError& error) {
    return TemporaryFolderFailure(error.what());
}

// Called from the constructor's initialiser list, which a try inside the constructor's body would
// not cover.
platform::TempFolder MakeFolder() {
    try {
        return platform::TempFolder("parcelwright-values-");
    } catch (const platform::SystemError& error) {
        throw SplitError(FolderError(error));
    }
}

}  // namespace

ValueSpill::ValueSpill(std::size_t buckets, int level) : level_(level), folder_(MakeFolder()) {
    if (level_ != 0) seed_ = RunSeed();
    // At least one bucket, because BucketOf divides by their number.
    buckets_.resize(std::max<std::size_t>(buckets, 1));
    for (std::size_t i = 0; i < buckets_.size(); ++i) {
        Bucket& bucket = buckets_[i];
        bucket.path = folder_.path() + "/" + std::to_string(i);
        try {
            bucket.file = platform::WriteFile::CreateNew(bucket.path);
        } catch (const platform::SystemError& error) {
            Fail(bucket, error);
        }
        bucket.buffer.reserve(kBufferBytes);
    }
}

ValueSpill::~ValueSpill() = default;

void ValueSpill::Fail(const Bucket& bucket, const platform::SystemError& error) const {
    throw SplitError("Cannot write file \"" + bucket.path + "\". " + error.what());
}

// Needs an open row: current_ is null before BeginRow and after EndRow.
void ValueSpill::Put(char kind, std::string_view data) {
    Bucket& bucket = *current_;
    char header[kHeaderBytes] = {kind};
    const auto size = static_cast<std::uint32_t>(data.size());
    // The cast keeps the low byte of each shift: a size of 300 (0x12C) is stored as 2C 01 00 00.
    for (int i = 0; i < 4; ++i) header[1 + i] = static_cast<char>(size >> (8 * i));
    // With 65,000 bytes buffered, a record of 600 would make 65,605, over 65,536, so the buffer is
    // written out first. A record larger than the whole buffer is still appended in one piece and
    // goes out with the next flush.
    if (bucket.buffer.size() + kHeaderBytes + data.size() > kBufferBytes) Flush(bucket);
    bucket.buffer.append(header, kHeaderBytes);
    bucket.buffer.append(data);
}

void ValueSpill::Flush(Bucket& bucket) {
    if (bucket.buffer.empty()) return;
    try {
        bucket.file.WriteAll(bucket.buffer.data(), bucket.buffer.size());
    } catch (const platform::SystemError& error) {
        Fail(bucket, error);
    }
    // Replay passes over buckets whose count is still 0, so it grows only once the bytes are in
    // the file.
    bucket.written += bucket.buffer.size();
    bucket.buffer.clear();
}

std::size_t ValueSpill::BucketOf(std::string_view value) const {
    // This hash would not do at deeper levels: values that all fell in bucket 5 of 32 would all
    // fall in bucket 5 of 32 again.
    if (level_ == 0) return std::hash<std::string_view>{}(value) % buckets_.size();
    // Each level its own seed: values that met in a bucket part at the next level.
    const std::uint64_t h = SeededHash(value, seed_ ^ static_cast<std::uint64_t>(level_));
    return static_cast<std::size_t>(h % buckets_.size());
}

void ValueSpill::BeginRow(std::string_view value) {
    current_ = &buckets_[BucketOf(value)];
    Put(kBegin, value);
}

void ValueSpill::WriteText(std::string_view piece) {
    // A piece longer than 4 GiB never comes: pieces are a read block at most.
    Put(kText, piece);
}

void ValueSpill::EndRow() {
    Put(kEnd, {});
    current_ = nullptr;
}

// No row may follow in this spill: its records could land behind the unfinished row and be
// replayed as if that row were still open.
void ValueSpill::DiscardRow() {
    // Left open at its bucket's end, where the replay takes it back.
    current_ = nullptr;
}

void ValueSpill::Replay(const std::function<void(const std::function<void(ValueRows&)>&)>& serve,
                        const std::stop_token& stop) {
    // All files are flushed and closed before the first is served, which frees their descriptors
    // for the packages.
    for (Bucket& bucket : buckets_) {
        Flush(bucket);
        try {
            bucket.file.Close();
        } catch (const platform::SystemError& error) {
            Fail(bucket, error);
        }
    }
    const auto block = std::make_unique_for_overwrite<char[]>(kReadBlock);
    for (Bucket& bucket : buckets_) {
        // serve is not called for a bucket without rows; its empty file goes with the folder.
        if (bucket.written == 0) continue;
        serve([&](ValueRows& rows) {
            platform::ReadFile file = [&] {
                try {
                    return platform::ReadFile(bucket.path);
                } catch (const platform::SystemError& error) {
                    throw SplitError("Cannot open file \"" + bucket.path + "\". " + error.what());
                }
            }();
            std::string pending;  // a record cut by the block's end
            bool rowOpen = false;
            for (;;) {
                std::size_t got = 0;
                try {
                    got = file.Read(block.get(), kReadBlock);
                } catch (const platform::SystemError& error) {
                    throw SplitError("Cannot read file \"" + bucket.path + "\". " + error.what());
                }
                if (got == 0) break;
                pending.append(block.get(), got);
                std::size_t at = 0;
                while (pending.size() - at >= kHeaderBytes) {
                    std::uint32_t size = 0;
                    for (int i = 0; i < 4; ++i) {
                        // Through unsigned char, since a byte of 0x80 or more could otherwise be
                        // sign-extended and spoil the higher bits.
                        size |= std::uint32_t{static_cast<unsigned char>(pending[at + 1 + i])}
                                << (8 * i);
                    }
                    // The data is not all here yet: with a size of 300 and 120 bytes read, the
                    // record stays in pending, header included, until the next block is appended.
                    if (pending.size() - at - kHeaderBytes < size) break;
                    // Points into pending, so it holds only until the erase below.
                    const std::string_view data(pending.data() + at + kHeaderBytes, size);
                    switch (pending[at]) {
                    case kBegin:
                        // Between rows: what the buckets still hold is dropped, whole rows only
                        // are in the packages.
                        if (stop.stop_requested()) throw StopRequested();
                        rows.BeginRow(data);
                        rowOpen = true;
                        break;
                    case kText: rows.WriteText(data); break;
                    case kEnd:
                        rows.EndRow();
                        rowOpen = false;
                        break;
                    default: break;
                    }
                    at += kHeaderBytes + size;
                }
                // Done once per block, not per record, so the remaining bytes are moved just once.
                pending.erase(0, at);
            }
            // A row still open at the end is one that DiscardRow left behind.
            if (rowOpen) rows.Abandon();
            else rows.Finish();
        });
        // Frees the bucket's disk space before the next one is served.
        platform::RemoveFile(bucket.path);
    }
    folder_.Remove();
}

}  // namespace pw::engine
