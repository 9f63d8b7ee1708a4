#pragma once
// One compressed stream decoded step by step through Debian's libraries: gzip through ISA-L's
// igzip (several members one after the other, as parallel compressors write them), zstd through
// libzstd (several frames, skippable ones included). Memory stays a few hundred KiB, plus the
// zstd window, which is limited to kMaxZstdWindow.

#include <cstddef>
#include <cstdint>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "engine/job/compression.h"

namespace pw::engine {

// The compressed bytes cannot be decoded; what() says why, in a few words.
class DamagedStream : public std::runtime_error {
public:
    // damaged: false for a well-formed stream this reader refuses (too large a window).
    explicit DamagedStream(const std::string& why, bool damaged = true)
        : std::runtime_error(why), damaged_(damaged) {}
    // A fault the library does not place (zstd says what, not where): it lies in the frame that
    // begins frameStart bytes into the stream.
    DamagedStream(const std::string& why, std::int64_t frameStart)
        : std::runtime_error(why), damaged_(true), frameStart_(frameStart) {}
    bool damaged() const { return damaged_; }
    // -1 when the fault is at the byte Decode's in points at.
    std::int64_t frameStart() const { return frameStart_; }

private:
    bool damaged_;
    std::int64_t frameStart_ = -1;
};

class Decompressor {
public:
    // Larger zstd windows (made with --long or --ultra) are refused rather than held in memory.
    static constexpr std::size_t kMaxZstdWindow = std::size_t{8} << 20;

    virtual ~Decompressor() = default;
    // Decodes from [in, in + inSize) into [out, out + outSize), moving both on past what was
    // used, until one of them is used up. Throws DamagedStream; in then points at the byte
    // where the fault was found, unless the stream names the frame that holds it instead.
    virtual void Decode(const char*& in, std::size_t& inSize, char*& out, std::size_t& outSize) = 0;
    // True when the bytes decoded so far end with a whole member or frame, so the stream may
    // end here.
    virtual bool AtStreamEnd() const = 0;
    // Decoded bytes so far up to the end of the last member or frame whose check has passed:
    // the bytes after it are the reader's only until their own member or frame ends well.
    std::int64_t checkedOutput() const { return checked_; }

protected:
    std::int64_t produced_ = 0;  // decoded bytes so far
    std::int64_t checked_ = 0;
};

// compression is Gzip or Zstd.
std::unique_ptr<Decompressor> MakeDecompressor(Compression compression);

}  // namespace pw::engine
