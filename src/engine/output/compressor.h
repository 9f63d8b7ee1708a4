#pragma once
// A package's bytes compressed step by step through Debian's libraries: gzip through ISA-L's
// igzip (its levels 1 to 3, faster than zlib's) or zlib (levels 4 to 9), zstd through libzstd
// (with its checksum, as the zstd program writes it). The output is a series of members
// (frames), each a complete stream, which is what a multi-member file is: a member can be ended
// at a row start, so that what follows can be cut off again.

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/job/compression.h"

namespace pw::engine {

// Where compressed bytes go. May throw (platform::SystemError for a file).
class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual void Put(const char* data, std::size_t size) = 0;
};

struct CompressionLevels {
    int lowest;
    int highest;
    int fast;  // the default: fast, and smaller than gzip -1 makes
};
// gzip: 1 to 9 (1 to 3 ISA-L's, the others zlib's, as gzip -4 to -9 make them); zstd: 1 to 19.
CompressionLevels LevelsOf(Compression compression);
// gzip levels up to this one go through ISA-L.
inline constexpr int kFastestGzipLevels = 3;

class Compressor {
public:
    explicit Compressor(ByteSink& sink) : sink_(&sink) {}
    virtual ~Compressor() = default;
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;
    // Where the next member's bytes go (only while no member is open).
    void SetSink(ByteSink& sink) { sink_ = &sink; }
    // Compresses bytes into the open member, opening one when none is; output reaches the sink
    // a buffer at a time.
    virtual void Add(const char* data, std::size_t size) = 0;
    // Ends the open member and hands every byte of it to the sink; nothing when none is open.
    virtual void EndMember() = 0;
    // Forgets the open member and the output held back for it, as if it had never begun.
    virtual void DropMember() = 0;
    // True while a member is open.
    virtual bool memberOpen() const = 0;

protected:
    ByteSink* sink_;
};

// About the memory one compressor of Gzip or Zstd at that level holds while a member is open:
// from a few MiB (zstd's fast levels) to almost 100 MiB (zstd -19).
std::size_t CompressorMemory(Compression compression, int level);

// compression is Gzip or Zstd; level within LevelsOf(compression). Throws std::bad_alloc.
std::unique_ptr<Compressor> MakeCompressor(Compression compression, int level, ByteSink& sink);

// The compressors of one run's packages, lent to them in turn: a package holds one only while
// its member is open, so that many packages written side by side take the memory (megabytes
// each) of the few being written at that moment, not of all of them. Compressors given back
// are kept for the next package: a few, or as many as were lent at once (packages written on
// several threads), whose memory was taken then anyway. Safe to use from several threads.
class CompressorPool {
public:
    CompressorPool(Compression compression, int level) : compression_(compression), level_(level) {
        idle_.reserve(kKept);
    }

    // A compressor with no member open, handing its output to sink. Throws std::bad_alloc.
    std::unique_ptr<Compressor> Take(ByteSink& sink);
    // Takes a compressor back; a member still open is dropped.
    void Give(std::unique_ptr<Compressor> compressor) noexcept;

private:
    static constexpr std::size_t kKept = 2;

    Compression compression_;
    int level_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<Compressor>> idle_;
    std::size_t lent_ = 0;      // taken and not yet given back
    std::size_t mostLent_ = 0;  // the most lent at once
};

}  // namespace pw::engine
