#pragma once
// A set of 64-bit fingerprints (seeded hashes, never 0) of any size in bounded memory: up to a
// budget of entries it is an open-addressing table in memory; beyond it, a table of 4 KiB pages
// in a temporary file, each page the entries whose top bits are its number, read through a small
// cache of pages. The file doubles its pages (each old page split in two, read and written in
// order) as it fills. An entry's lowest bit is a flag it carries: entries are found by the other
// 63 bits.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/file.h"
#include "platform/temp_folder.h"

namespace pw::engine {

class FingerprintSet {
public:
    // Entries held in memory before the set goes to a temporary file.
    static constexpr std::size_t kDefaultInMemory = std::size_t{224} << 10;

    explicit FingerprintSet(std::size_t inMemory = kDefaultInMemory);
    ~FingerprintSet();
    FingerprintSet(const FingerprintSet&) = delete;
    FingerprintSet& operator=(const FingerprintSet&) = delete;

    // The entry stored with the same 63 bits (its flag as inserted), or 0. Throws SplitError when
    // the temporary file cannot be read.
    std::uint64_t Find(std::uint64_t entry);
    // False (nothing changed) when an entry with the same 63 bits is there. Throws SplitError
    // when the temporary file cannot be made or written.
    bool Insert(std::uint64_t entry);
    std::size_t size() const { return size_; }
    // The set is in its temporary file.
    bool onDisk() const { return disk_ != nullptr; }
    // Bytes of its temporary file (0 in memory).
    std::uint64_t diskBytes() const;

private:
    static bool Same(std::uint64_t a, std::uint64_t b) { return (a >> 1) == (b >> 1); }
    static std::size_t Home(std::uint64_t entry, std::size_t mask) {
        return static_cast<std::size_t>(entry >> 1) & mask;
    }
    void Grow();
    void GoToDisk();

    class Pages;
    std::size_t inMemory_;
    std::vector<std::uint64_t> slots_;  // a power of two, at most seven eighths full
    std::size_t size_ = 0;
    std::unique_ptr<Pages> disk_;
};

}  // namespace pw::engine
