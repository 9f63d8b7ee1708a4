/*
 * Keeps distinct 64-bit entries, first in a hash table with linear probing and then, once more
 * than `inMemory_` are held, in pages of a file. The move happens once, inside Insert, and is one
 * way: from then on Find and Insert go straight to `disk_`. There an entry's top bits choose its
 * page, a write-back cache holds recent pages, and entries that meet a full page go to
 * `overflow_`. Zero marks a free slot and a failed lookup, so no entry may be zero.
 */
#include "engine/cut/fingerprint_set.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_map>

#include "engine/job/run_texts.h"
#include "engine/job/split_error.h"

namespace pw::engine {

namespace {

constexpr std::size_t kPageEntries = 512;  // 4 KiB: the count, then up to 511 entries
constexpr std::size_t kPageBytes = kPageEntries * sizeof(std::uint64_t);
constexpr std::uint64_t kPageRoom = kPageEntries - 1;
// A page holds this many on average before the pages double (a full one is rare then).
constexpr std::uint64_t kPageFill = 384;
constexpr std::size_t kCachePages = 256;  // 1 MiB
constexpr std::size_t kCopyPages = 16;    // pages read at once while the pages double

[[noreturn]] void Failed(const char* what, int code) {
    throw SplitError(std::string("Cannot ") + what + " a temporary file. " +
                     platform::SystemMessage(code));
}

}  // namespace

// The pages in their file. Page p holds the entries whose top `bits_` bits are p.
class FingerprintSet::Pages {
public:
    // entries: sorted, none twice.
    explicit Pages(const std::vector<std::uint64_t>& entries) : folder_(MakeFolder()) {
        // Starts with pages about half full at most on average (255 entries), leaving room before
        // the first doubling: 229,377 entries need 1,024 pages, so `bits_` is 10.
        bits_ = 0;
        while ((std::uint64_t{1} << bits_) * (kPageRoom / 2) < entries.size()) ++bits_;
        fd_ = Create(folder_.path() + "/0");
        std::vector<std::uint64_t> page(kPageEntries);
        std::size_t at = 0;
        for (std::uint64_t number = 0; number < pages(); ++number) {
            std::fill(page.begin(), page.end(), 0);
            // Sorted entries have rising page numbers, so one pass with `at` fills the pages in
            // file order.
            for (; at < entries.size() && PageOf(entries[at]) == number; ++at) {
                if (page[0] < kPageRoom) page[1 + page[0]++] = entries[at];
                else overflow_.emplace(entries[at] >> 1, entries[at]);
            }
            WriteAt(fd_.get(), page.data(), kPageBytes, number * kPageBytes);
        }
        count_ = entries.size();
        lines_.resize(kCachePages);
        cached_ = std::make_unique_for_overwrite<std::uint64_t[]>(kCachePages * kPageEntries);
    }

    // Compares without the flag bit but returns the entry as stored, flag included. The overflow
    // must be searched too, since an entry whose page was full is in no page.
    std::uint64_t Find(std::uint64_t entry) {
        const std::uint64_t* page = Page(PageOf(entry));
        for (std::uint64_t i = 1; i <= page[0]; ++i) {
            if (Same(page[i], entry)) return page[i];
        }
        if (overflow_.empty()) return 0;
        const auto found = overflow_.find(entry >> 1);
        return found == overflow_.end() ? 0 : found->second;
    }

    // The duplicate check comes first because neither a page nor the overflow path looks for one
    // itself. It also brings the page into the cache, so the Page call below finds it there.
    bool Insert(std::uint64_t entry) {
        if (Find(entry) != 0) return false;
        const std::uint64_t number = PageOf(entry);
        std::uint64_t* page = Page(number);
        if (page[0] < kPageRoom) {
            page[1 + page[0]++] = entry;
            // Without this mark the change would be lost when another page takes the line.
            lines_[number % kCachePages].dirty = true;
        } else {
            overflow_.emplace(entry >> 1, entry);
        }
        // `count_` includes the overflow entries. With 1,024 pages the limit is 393,216, so the
        // next entry doubles the file.
        if (++count_ > pages() * kPageFill) Double();
        return true;
    }

    std::uint64_t bytes() const { return pages() * kPageBytes; }

private:
    struct Line {
        std::uint64_t page = ~std::uint64_t{0};
        bool dirty = false;
    };

    static platform::TempFolder MakeFolder() {
        try {
            return platform::TempFolder("parcelwright-values-");
        } catch (const platform::SystemError& error) {
            throw SplitError(TemporaryFolderFailure(error.what()));
        }
    }
    static platform::Descriptor Create(const std::string& path) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) Failed("create", errno);
        return platform::Descriptor(fd);
    }
    // One call may write only part of the bytes, so the loop moves on by what was done and retries
    // after a signal. A write of zero bytes is reported as a full disk, as it sets no error code.
    static void WriteAt(int fd, const void* data, std::size_t size, std::uint64_t offset) {
        const char* at = static_cast<const char*>(data);
        while (size > 0) {
            const ssize_t done = ::pwrite(fd, at, size, static_cast<off_t>(offset));
            if (done < 0 && errno == EINTR) continue;
            if (done <= 0) Failed("write", done < 0 ? errno : ENOSPC);
            at += done;
            offset += static_cast<std::uint64_t>(done);
            size -= static_cast<std::size_t>(done);
        }
    }
    static void ReadAt(int fd, void* data, std::size_t size, std::uint64_t offset) {
        char* at = static_cast<char*>(data);
        while (size > 0) {
            const ssize_t done = ::pread(fd, at, size, static_cast<off_t>(offset));
            if (done < 0 && errno == EINTR) continue;
            if (done < 0) Failed("read", errno);
            if (done == 0) {
                std::memset(at, 0, size);  // past the end: pages not written yet are empty
                return;
            }
            at += done;
            offset += static_cast<std::uint64_t>(done);
            size -= static_cast<std::size_t>(done);
        }
    }

    std::uint64_t pages() const { return std::uint64_t{1} << bits_; }
    // A single page needs its own case: shifting a 64-bit value by 64 is undefined.
    std::uint64_t PageOf(std::uint64_t entry) const { return bits_ == 0 ? 0 : entry >> (64 - bits_); }

    // The page, in the cache (the line it takes is written back first when changed).
    std::uint64_t* Page(std::uint64_t number) {
        // Each page has just one line it can use, so pages 3 and 259 push each other out. The
        // pointer returned is good only until another page takes the same line.
        const std::size_t slot = number % kCachePages;
        Line& line = lines_[slot];
        std::uint64_t* data = cached_.get() + slot * kPageEntries;
        if (line.page == number) return data;
        if (line.dirty) WriteAt(fd_.get(), data, kPageBytes, line.page * kPageBytes);
        ReadAt(fd_.get(), data, kPageBytes, number * kPageBytes);
        line = {number, false};
        return data;
    }

    // Besides writing changed pages back, this empties every line: after a doubling the same page
    // number stands for other entries, and a line left behind would answer for the wrong page.
    void Flush() {
        for (std::size_t slot = 0; slot < kCachePages; ++slot) {
            Line& line = lines_[slot];
            if (line.dirty) {
                WriteAt(fd_.get(), cached_.get() + slot * kPageEntries, kPageBytes,
                        line.page * kPageBytes);
            }
            line = {};
        }
    }

    // Each page splits in two by its entries' next bit, in order, into a file of its own.
    void Double() {
        // The copy below reads the old file directly, so changes still in the cache have to reach
        // it first.
        Flush();
        const std::string path = folder_.path() + "/" + std::to_string(bits_ + 1);
        platform::Descriptor next = Create(path);
        std::vector<std::uint64_t> old(kCopyPages * kPageEntries);
        std::vector<std::uint64_t> split(2 * kCopyPages * kPageEntries);
        // The highest bit not yet used for the page number: with `bits_` at 10, bits 63 to 54
        // choose the page and bit 53 now splits it. Page p becomes pages 2p and 2p + 1, just as
        // PageOf will compute them.
        const std::uint64_t bit = std::uint64_t{1} << (63 - bits_);
        std::unordered_map<std::uint64_t, std::uint64_t> overflow = std::move(overflow_);
        overflow_.clear();
        for (std::uint64_t first = 0; first < pages(); first += kCopyPages) {
            const std::uint64_t count = std::min<std::uint64_t>(kCopyPages, pages() - first);
            ReadAt(fd_.get(), old.data(), count * kPageBytes, first * kPageBytes);
            std::fill(split.begin(), split.end(), 0);
            for (std::uint64_t p = 0; p < count; ++p) {
                const std::uint64_t* page = old.data() + p * kPageEntries;
                std::uint64_t* low = split.data() + 2 * p * kPageEntries;
                std::uint64_t* high = low + kPageEntries;
                for (std::uint64_t i = 1; i <= page[0]; ++i) {
                    std::uint64_t* to = (page[i] & bit) != 0 ? high : low;
                    // No check for room is needed: both halves together receive at most the 511
                    // entries of one old page.
                    to[1 + to[0]++] = page[i];
                }
            }
            WriteAt(next.get(), split.data(), 2 * count * kPageBytes, 2 * first * kPageBytes);
        }
        ::unlink((folder_.path() + "/" + std::to_string(bits_)).c_str());
        // The descriptor and `bits_` change together, before anything is inserted again, because
        // PageOf and Page rely on the two matching.
        fd_ = std::move(next);
        ++bits_;
        // Entries that found their page full: most find room now.
        count_ -= overflow.size();
        // Insert counts each entry again, hence the subtraction above. The total ends where it
        // was, well below the doubled limit, so this cannot start another doubling.
        for (const auto& [key, entry] : overflow) Insert(entry);
    }

    platform::TempFolder folder_;
    platform::Descriptor fd_;
    unsigned bits_ = 0;
    std::uint64_t count_ = 0;
    std::vector<Line> lines_;
    std::unique_ptr<std::uint64_t[]> cached_;
    // Entries whose page was full, by their 63 bits (few: pages double long before most fill).
    std::unordered_map<std::uint64_t, std::uint64_t> overflow_;
};

// The slot count starts at a power of two and only doubles, since probing wraps around with a mask
// instead of a division.
FingerprintSet::FingerprintSet(std::size_t inMemory) : inMemory_(inMemory), slots_(64) {}

// Defined here, where Pages is a complete type, as the unique_ptr to it needs to destroy it.
FingerprintSet::~FingerprintSet() = default;

std::uint64_t FingerprintSet::diskBytes() const { return disk_ ? disk_->bytes() : 0; }

std::uint64_t FingerprintSet::Find(std::uint64_t entry) {
    if (disk_) return disk_->Find(entry);
    const std::size_t mask = slots_.size() - 1;
    // The probe ends at the first free slot. There is always one, because Insert grows the table
    // beyond seven eighths, and entries are not removed one by one, so no gap can hide a later
    // entry.
    for (std::size_t at = Home(entry, mask);; at = (at + 1) & mask) {
        if (slots_[at] == 0) return 0;
        if (Same(slots_[at], entry)) return slots_[at];
    }
}

bool FingerprintSet::Insert(std::uint64_t entry) {
    if (disk_) {
        if (!disk_->Insert(entry)) return false;
        ++size_;
        return true;
    }
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = Home(entry, mask);
    for (; slots_[at] != 0; at = (at + 1) & mask) {
        if (Same(slots_[at], entry)) return false;
    }
    slots_[at] = entry;
    ++size_;
    // The budget is tested first, so a table about to leave memory is not grown. With 64 slots the
    // 57th entry doubles them; the default budget of 229,376 entries is exactly seven eighths of
    // 262,144 slots.
    if (size_ > inMemory_) GoToDisk();
    else if (size_ * 8 > slots_.size() * 7) Grow();
    return true;
}

void FingerprintSet::Grow() {
    std::vector<std::uint64_t> old(slots_.size() * 2);
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    // Entries are placed anew because their home depends on the mask. They are known to differ, so
    // only a free slot is looked for.
    for (const std::uint64_t entry : old) {
        if (entry == 0) continue;
        std::size_t at = Home(entry, mask);
        while (slots_[at] != 0) at = (at + 1) & mask;
        slots_[at] = entry;
    }
}

void FingerprintSet::GoToDisk() {
    // In place: the entries sorted, so that they go to their pages in order.
    std::vector<std::uint64_t> entries = std::move(slots_);
    // Free slots must go before the sort, or their zeros would be stored as entries of page 0.
    entries.erase(std::remove(entries.begin(), entries.end(), 0), entries.end());
    std::sort(entries.begin(), entries.end());
    disk_ = std::make_unique<Pages>(entries);
    slots_ = {};
}

}  // namespace pw::engine
