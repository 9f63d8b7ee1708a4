/*
 * Counts the rows of each value and reports the values in the order they first appear, with
 * bounded memory. The first `inMemory_` values are counted in `counts_`; rows of later ones go to
 * a ValueSpill together with their row numbers. ForEach then replays each bucket into a
 * ValueCounts one level deeper, which may spill again, writes its counts to a file and merges the
 * files by first row. Add all rows before ForEach, and call it once: it uses up the rows set
 * aside.
 */
#include "engine/cut/value_counts.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/job/run_texts.h"
#include "engine/job/split_error.h"
#include "engine/output/value_file_name.h"
#include "engine/output/value_tuple.h"
#include "platform/file.h"
#include "platform/temp_folder.h"

namespace pw::engine {

namespace {

// Few, so that a bucket's files and those of the buckets below it stay within the descriptors.
constexpr std::size_t kBuckets = 8;
// A threshold for writing and the size of one read, not a limit: a longer value makes the buffers
// grow past it.
constexpr std::size_t kBlockBytes = std::size_t{64} << 10;

// Lowest byte first, whatever the machine's own order: 258 in 4 bytes is 2, 1, 0, 0. Higher bytes
// that do not fit are dropped.
void PutNumber(std::string& to, std::uint64_t number, int bytes) {
    for (int i = 0; i < bytes; ++i) to += static_cast<char>(number >> (8 * i));
}

std::uint64_t GetNumber(const char* from, int bytes) {
    std::uint64_t number = 0;
    // Through unsigned char, as a plain char of 0xFF may be negative and would set all the higher
    // bits.
    for (int i = 0; i < bytes; ++i) number |= std::uint64_t{static_cast<unsigned char>(from[i])} << (8 * i);
    return number;
}

[[noreturn]] void Failed(const char* what, const std::string& path, const platform::SystemError& error) {
    throw SplitError(std::string("Cannot ") + what + " file \"" + path + "\". " + error.what());
}

// A bucket's counts, in the order its values first appear: the row the value first appears in
// (8 bytes), its rows (8), how many values it has (4: a combination's), each value's length (4)
// and the value.
class CountsFile {
public:
    explicit CountsFile(std::string path) : path_(std::move(path)) {
        try {
            file_ = platform::WriteFile::CreateNew(path_);
        } catch (const platform::SystemError& error) {
            Failed("create", path_, error);
        }
    }
    // A count of one value "abc" takes 20 bytes of head, 4 of length and 3 of text, 27 in all.
    void Put(const ValueCount& count, std::uint64_t first) {
        PutNumber(buffer_, first, 8);
        PutNumber(buffer_, static_cast<std::uint64_t>(count.rows), 8);
        PutNumber(buffer_, count.values.size(), 4);
        for (const std::string& value : count.values) {
            PutNumber(buffer_, value.size(), 4);
            buffer_ += value;
        }
        if (buffer_.size() >= kBlockBytes) Flush();
    }
    // Must be called before the file is read back: what is still in the buffer is written only
    // here, not on destruction.
    void Close() {
        Flush();
        try {
            file_.Close();
        } catch (const platform::SystemError& error) {
            Failed("write", path_, error);
        }
    }
    const std::string& path() const { return path_; }

private:
    void Flush() {
        try {
            file_.WriteAll(buffer_.data(), buffer_.size());
        } catch (const platform::SystemError& error) {
            Failed("write", path_, error);
        }
        buffer_.clear();
    }
    std::string path_;
    platform::WriteFile file_;
    std::string buffer_;
};

// The same read back, one count at a time.
class CountsReader {
public:
    // Reads the first count at once, so count() and first() hold it unless done() is true. The
    // count stays valid until the next call of Next.
    explicit CountsReader(const std::string& path) : path_(path), file_(Open(path)) { Next(); }
    bool done() const { return done_; }
    const ValueCount& count() const { return count_; }
    std::uint64_t first() const { return first_; }
    void Next() {
        // The fixed head of a count: 8 bytes of first row, 8 of rows and 4 for the number of
        // values.
        if (!Have(20)) {
            done_ = true;
            return;
        }
        first_ = GetNumber(buffer_.data() + at_, 8);
        count_.rows = static_cast<std::int64_t>(GetNumber(buffer_.data() + at_ + 8, 8));
        const auto values = static_cast<std::size_t>(GetNumber(buffer_.data() + at_ + 16, 4));
        at_ += 20;
        count_.values.resize(values);
        for (std::string& value : count_.values) {
            // Once a head has been read its values must follow, so the file's end is an error from
            // here on.
            if (!Have(4)) Truncated();
            const auto size = static_cast<std::size_t>(GetNumber(buffer_.data() + at_, 4));
            at_ += 4;
            if (!Have(size)) Truncated();
            value.assign(buffer_, at_, size);
            at_ += size;
        }
    }

private:
    [[noreturn]] void Truncated() const {
        throw SplitError("Cannot read file \"" + path_ + "\". It ends early");
    }
    static platform::ReadFile Open(const std::string& path) {
        try {
            return platform::ReadFile(path);
        } catch (const platform::SystemError& error) {
            Failed("open", path, error);
        }
    }
    // At least `bytes` bytes from at_ on in the buffer; false at the file's end.
    bool Have(std::size_t bytes) {
        if (buffer_.size() - at_ >= bytes) return true;
        // Drops what has been read and moves the rest to the front, which is why Next keeps its
        // place as an offset and asks for `buffer_.data()` anew each time.
        buffer_.erase(0, at_);
        at_ = 0;
        char block[kBlockBytes];
        while (buffer_.size() < bytes) {
            std::size_t got = 0;
            try {
                got = file_.Read(block, sizeof block);
            } catch (const platform::SystemError& error) {
                Failed("read", path_, error);
            }
            if (got == 0) return false;
            buffer_.append(block, got);
        }
        return true;
    }

    std::string path_;
    platform::ReadFile file_;
    std::string buffer_;
    std::size_t at_ = 0;
    ValueCount count_;
    std::uint64_t first_ = 0;
    bool done_ = false;
};

platform::TempFolder MakeFolder() {
    try {
        return platform::TempFolder("parcelwright-values-");
    } catch (const platform::SystemError& error) {
        throw SplitError(TemporaryFolderFailure(error.what()));
    }
}

}  // namespace

// A budget of at least one makes every level count some value itself. With zero, each level would
// set all its rows aside and the next would face the same rows again.
ValueCounts::ValueCounts(bool tuples, std::size_t inMemory, std::stop_token stop, int level)
    : tuples_(tuples),
      inMemory_(std::max<std::size_t>(inMemory, 1)),
      stop_(std::move(stop)),
      level_(level) {}

ValueCounts::~ValueCounts() = default;

// At level 0 the row's number is its place in the input and the text is of no use, so it is
// counted at once. Deeper levels wait for the text, which carries the original number.
void ValueCounts::BeginRow(std::string_view value) {
    if (level_ == 0) {
        Count(value, rows_++);
        return;
    }
    openValue_.assign(value);
    openText_.clear();
}

void ValueCounts::WriteText(std::string_view piece) {
    if (level_ != 0) openText_.append(piece);
}

void ValueCounts::EndRow() {
    // The text is the 8 bytes Count wrote when it set the row aside, put together again from
    // however many pieces it came in.
    if (level_ != 0 && openText_.size() == 8) Count(openValue_, GetNumber(openText_.data(), 8));
}

void ValueCounts::AddRow(std::string_view value, std::string_view text) {
    if (level_ == 0) {
        Count(value, rows_++);
        return;
    }
    BeginRow(value);
    WriteText(text);
    EndRow();
}

// With a budget of 2 and the values x, y, z, x, z, rows 0, 1 and 3 are counted here, while z is
// set aside with the numbers 2 and 4. The next level then finds z first in row 2, with 2 rows.
void ValueCounts::Count(std::string_view value, std::uint64_t row) {
    std::uint32_t index = index_.Lookup(value);
    // Lookup comes before Find so that a value beyond the budget is not added to the index.
    // `counts_` and `firsts_` grow in step with it, so one index serves all three.
    if (index == ValueIndex::kNotFound && index_.size() < inMemory_) {
        index = index_.Find(value).first;
        ValueCount& count = counts_.emplace_back();
        if (!tuples_) {
            count.values.push_back(index_.Kept(index));
        } else {
            // Each value as the index would keep it alone.
            for (const std::string_view part : TupleValues(value)) {
                count.values.emplace_back(part.size() > kValueNameMaxBytes ? ValueFileName(part)
                                                                           : std::string(part));
            }
        }
        firsts_.push_back(row);
    }
    if (index != ValueIndex::kNotFound) {
        ++counts_[index].rows;
        return;
    }
    if (!spill_) spill_ = std::make_unique<ValueSpill>(kBuckets, level_);
    std::string number;
    PutNumber(number, row, 8);
    spill_->BeginRow(value);
    spill_->WriteText(number);
    spill_->EndRow();
}

void ValueCounts::ForEach(const std::function<void(const ValueCount&)>& each) {
    ForEachCounted([&](const ValueCount& count, std::uint64_t) { each(count); });
}

void ValueCounts::ForEachCounted(const Counted& each) {
    // The values counted here came before every value set aside.
    for (std::size_t i = 0; i < counts_.size(); ++i) each(counts_[i], firsts_[i]);
    MergeSetAside(each);
}

void ValueCounts::MergeSetAside(const Counted& each) {
    if (!spill_) return;
    // Taken out of the member, so the spill goes when this merge ends.
    const std::unique_ptr<ValueSpill> spill = std::move(spill_);
    // Declared before the readers, so it is destroyed after them, once their files are closed.
    platform::TempFolder folder = MakeFolder();
    std::vector<std::string> files;
    spill->Replay([&](const std::function<void(ValueRows&)>& replay) {
        // Lives for one bucket only, so each level holds the counts of a single bucket in memory
        // at a time.
        ValueCounts bucket(tuples_, inMemory_, stop_, level_ + 1);
        replay(bucket);
        CountsFile file(folder.path() + "/" + std::to_string(files.size()));
        bucket.ForEachCounted([&](const ValueCount& count, std::uint64_t first) {
            file.Put(count, first);
        });
        file.Close();
        files.push_back(file.path());
    }, stop_);
    std::vector<CountsReader> readers;
    // `next` points into this vector, which is filled completely before the merge begins.
    readers.reserve(files.size());
    for (const std::string& path : files) readers.emplace_back(path);
    for (;;) {
        if (stop_.stop_requested()) throw StopRequested();
        CountsReader* next = nullptr;
        // Each file is already in order of first row, so the smallest head is the next value
        // overall. Two heads cannot tie, as a row has one value. This relies on a value's rows all
        // being in one bucket and replayed in order.
        for (CountsReader& reader : readers) {
            if (!reader.done() && (next == nullptr || reader.first() < next->first())) next = &reader;
        }
        if (next == nullptr) break;
        each(next->count(), next->first());
        // Only after `each` has run, because it overwrites the count that was passed on.
        next->Next();
    }
}

}  // namespace pw::engine
