/*
 * Turns bytes that arrive in pieces into complete gzip or zstd members, through three library
 * wrappers of the same shape. Add feeds the library, and its output gathers in a buffer that Step
 * hands to the sink when room runs short; EndMember drains the library and hands over the
 * remainder. An exception from the sink can therefore come out of Add or EndMember, and DropMember
 * makes the compressor usable again. MakeCompressor picks the wrapper, and CompressorPool lends
 * compressors out and takes them back under a mutex.
 */
#include "engine/output/compressor.h"

#include <isa-l/igzip_lib.h>
#include <zlib.h>
// ZSTD_estimateCStreamSize: in the library's advanced interface.
#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>

namespace pw::engine {

namespace {

constexpr std::size_t kOutputBuffer = std::size_t{256} << 10;
// Room every call of a library gets, so that each call can make progress.
constexpr std::size_t kLeastRoom = std::size_t{16} << 10;

// The library takes 32-bit sizes.
std::uint32_t Clamp32(std::size_t size) {
    // A larger size is cut, not refused, so callers loop: 5,000,000,000 bytes go in as
    // 4,294,967,295 and then 705,032,705.
    return static_cast<std::uint32_t>(
        std::min<std::size_t>(size, std::numeric_limits<std::uint32_t>::max()));
}

// The size must fit the level given to the stream. MakeCompressor sends levels above
// kFastestGzipLevels elsewhere, so the default case serves level 3.
std::size_t IgzipLevelBuffer(int level) {
    switch (level) {
    case 1: return ISAL_DEF_LVL1_DEFAULT;
    case 2: return ISAL_DEF_LVL2_DEFAULT;
    default: return ISAL_DEF_LVL3_DEFAULT;
    }
}

class GzipCompressor final : public Compressor {
public:
    GzipCompressor(int level, ByteSink& sink)
        : Compressor(sink),
          stream_(std::make_unique<isal_zstream>()),
          levelBuffer_(std::make_unique_for_overwrite<std::uint8_t[]>(IgzipLevelBuffer(level))),
          output_(std::make_unique_for_overwrite<char[]>(kOutputBuffer)),
          level_(level) {
        StartMember();
    }

    void Add(const char* data, std::size_t size) override {
        // Set even when size is 0, so that an empty Add followed by EndMember still yields a valid
        // empty member.
        open_ = true;
        while (size > 0) {
            const std::uint32_t take = Clamp32(size);
            stream_->next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(data));
            stream_->avail_in = take;
            stream_->end_of_stream = 0;
            while (stream_->avail_in > 0) Step();
            data += take;
            size -= take;
        }
    }

    void EndMember() override {
        if (!open_) return;
        stream_->next_in = nullptr;
        stream_->avail_in = 0;
        // Tells the library that no more input follows. It may still hold data back and need
        // several calls to write that and the gzip trailer, hence the loop up to ZSTATE_END.
        stream_->end_of_stream = 1;
        while (stream_->internal_state.state != ZSTATE_END) Step();
        // If the sink throws here, StartMember is not reached and the member still counts as open
        // until DropMember.
        Hand();
        StartMember();
    }

    void DropMember() override {
        // Discards only what is still in the buffer. Bytes already handed over stay with the sink,
        // and taking them back is the caller's task.
        used_ = 0;
        StartMember();
    }

    bool memberOpen() const override { return open_; }

private:
    // A fresh stream (isal_deflate_reset would not write the next member's gzip header).
    void StartMember() {
        // Init clears the settings along with the state, so level, level buffer and gzip flag have
        // to be set again for each member. The level buffer's memory is reused.
        isal_deflate_init(stream_.get());
        stream_->level = static_cast<std::uint32_t>(level_);
        stream_->level_buf = levelBuffer_.get();
        stream_->level_buf_size = static_cast<std::uint32_t>(IgzipLevelBuffer(level_));
        stream_->gzip_flag = IGZIP_GZIP;
        open_ = false;
    }

    void Step() {
        // With 262,144 bytes in the buffer and 16,384 as the least room, it is handed over once
        // used_ passes 245,760.
        if (kOutputBuffer - used_ < kLeastRoom) Hand();
        stream_->next_out = reinterpret_cast<std::uint8_t*>(output_.get() + used_);
        stream_->avail_out = Clamp32(kOutputBuffer - used_);
        const std::uint32_t room = stream_->avail_out;
        // The parameters are set here and the buffers are valid: no failure is possible.
        isal_deflate(stream_.get());
        // The library lowers avail_out by what it wrote, so the difference from room is the number
        // of new bytes.
        used_ += room - stream_->avail_out;
    }
    void Hand() {
        const std::size_t size = used_;
        used_ = 0;  // what the sink refuses is not tried again
        if (size != 0) sink_->Put(output_.get(), size);
    }

    std::unique_ptr<isal_zstream> stream_;
    std::unique_ptr<std::uint8_t[]> levelBuffer_;
    std::unique_ptr<char[]> output_;
    int level_;
    std::size_t used_ = 0;
    bool open_ = false;
};

// gzip's levels above ISA-L's (4 to 9, as gzip -9 means them) through zlib.
class ZlibGzipCompressor final : public Compressor {
public:
    ZlibGzipCompressor(int level, ByteSink& sink)
        : Compressor(sink), output_(std::make_unique_for_overwrite<char[]>(kOutputBuffer)) {
        // 15 + 16: the largest window, written as a gzip member.
        if (deflateInit2(&stream_, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
            throw std::bad_alloc();
        }
    }
    ~ZlibGzipCompressor() override { deflateEnd(&stream_); }

    void Add(const char* data, std::size_t size) override {
        open_ = true;
        while (size > 0) {
            const std::uint32_t take = Clamp32(size);
            stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
            stream_.avail_in = take;
            while (stream_.avail_in > 0) Step(Z_NO_FLUSH);
            data += take;
            size -= take;
        }
    }

    void EndMember() override {
        if (!open_) return;
        stream_.next_in = nullptr;
        stream_.avail_in = 0;
        // Z_FINISH returns Z_OK while output is still pending, so it is repeated until the trailer
        // is out; Step empties the buffer in between when needed.
        while (Step(Z_FINISH) != Z_STREAM_END) {
        }
        Hand();
        // The next member starts with a gzip header of its own.
        deflateReset(&stream_);
        open_ = false;
    }

    void DropMember() override {
        // The reset keeps the level, the window and the memory taken by deflateInit2; only the
        // stream's progress is lost.
        deflateReset(&stream_);
        used_ = 0;
        open_ = false;
    }

    bool memberOpen() const override { return open_; }

private:
    int Step(int flush) {
        if (kOutputBuffer - used_ < kLeastRoom) Hand();
        stream_.next_out = reinterpret_cast<Bytef*>(output_.get() + used_);
        stream_.avail_out = Clamp32(kOutputBuffer - used_);
        const std::uint32_t room = stream_.avail_out;
        // Z_BUF_ERROR means only that this call could make no progress. It leaves the stream
        // usable, so it is not treated as a failure below.
        const int result = deflate(&stream_, flush);
        used_ += room - stream_.avail_out;
        // The stream is set up and has room: only a fault of memory could stop it.
        if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) {
            throw std::bad_alloc();
        }
        return result;
    }
    void Hand() {
        const std::size_t size = used_;
        // Zeroed before Put, so that a sink that throws is not given the same bytes again.
        used_ = 0;
        if (size != 0) sink_->Put(output_.get(), size);
    }

    // Zeroed because deflateInit2 reads the allocator fields: null ones select zlib's own
    // allocation.
    z_stream stream_{};
    std::unique_ptr<char[]> output_;
    std::size_t used_ = 0;
    bool open_ = false;
};

class ZstdCompressor final : public Compressor {
public:
    ZstdCompressor(int level, ByteSink& sink)
        : Compressor(sink), context_(ZSTD_createCCtx()),
          output_(std::make_unique_for_overwrite<char[]>(kOutputBuffer)) {
        if (context_ == nullptr) throw std::bad_alloc();
        // Parameters stay with the context from frame to frame, so they are set just once.
        ZSTD_CCtx_setParameter(context_, ZSTD_c_compressionLevel, level);
        ZSTD_CCtx_setParameter(context_, ZSTD_c_checksumFlag, 1);
    }
    ~ZstdCompressor() override { ZSTD_freeCCtx(context_); }

    void Add(const char* data, std::size_t size) override {
        open_ = true;
        // The library moves pos forward as it reads. Sizes are size_t here, so no clamping is
        // needed.
        ZSTD_inBuffer in{data, size, 0};
        while (in.pos < in.size) Step(in, ZSTD_e_continue);
    }

    void EndMember() override {
        if (!open_) return;
        ZSTD_inBuffer in{nullptr, 0, 0};
        // The result is what remains to be flushed: anything above 0 calls for another round, and
        // 0 means the frame is complete.
        while (Step(in, ZSTD_e_end) != 0) {
        }
        Hand();
        open_ = false;
    }

    void DropMember() override {
        // Drops the unfinished frame but keeps the level and checksum settings, which a full reset
        // would lose.
        ZSTD_CCtx_reset(context_, ZSTD_reset_session_only);
        used_ = 0;
        open_ = false;
    }

    bool memberOpen() const override { return open_; }

private:
    // One call of the library; what it still holds back (0: all of the frame is out).
    std::size_t Step(ZSTD_inBuffer& in, ZSTD_EndDirective directive) {
        if (kOutputBuffer - used_ < kLeastRoom) Hand();
        ZSTD_outBuffer out{output_.get() + used_, kOutputBuffer - used_, 0};
        const std::size_t left = ZSTD_compressStream2(context_, &out, &in, directive);
        used_ += out.pos;
        if (ZSTD_isError(left)) throw std::bad_alloc();  // only memory can fail here
        return left;
    }
    void Hand() {
        const std::size_t size = used_;
        // Cleared first for the same reason as in the zlib wrapper: a failed Put must not lead to
        // the same bytes going out twice.
        used_ = 0;
        if (size != 0) sink_->Put(output_.get(), size);
    }

    ZSTD_CCtx* context_;
    std::unique_ptr<char[]> output_;
    std::size_t used_ = 0;
    bool open_ = false;
};

}  // namespace

CompressionLevels LevelsOf(Compression compression) {
    if (compression == Compression::Zstd) return {1, 19, 3};
    return {1, 9, 1};
}

std::size_t CompressorMemory(Compression compression, int level) {
    // gzip: the deflate state and window of zlib's highest level, ISA-L's level buffers and the
    // output buffer, about a MiB together.
    if (compression != Compression::Zstd) return std::size_t{1} << 20;
    return ZSTD_estimateCStreamSize(level);
}

// Whatever is not Zstd is taken as gzip, so callers must rule out Compression::None first, as
// CommandOutput does. Gzip level 3 goes to igzip, level 4 to zlib.
std::unique_ptr<Compressor> MakeCompressor(Compression compression, int level, ByteSink& sink) {
    if (compression == Compression::Zstd) return std::make_unique<ZstdCompressor>(level, sink);
    if (level > kFastestGzipLevels) return std::make_unique<ZlibGzipCompressor>(level, sink);
    return std::make_unique<GzipCompressor>(level, sink);
}

std::unique_ptr<Compressor> CompressorPool::Take(ByteSink& sink) {
    {
        const std::lock_guard lock(mutex_);
        // Counted before a compressor exists, so that several threads making one at the same time
        // all show in mostLent_.
        mostLent_ = std::max(mostLent_, ++lent_);
        if (!idle_.empty()) {
            std::unique_ptr<Compressor> compressor = std::move(idle_.back());
            idle_.pop_back();
            // An idle compressor still points at its last borrower's sink, which may be gone by
            // now, so it is redirected before it is lent.
            compressor->SetSink(sink);
            return compressor;
        }
    }
    try {
        // Made outside the lock, since allocating megabytes would keep other threads waiting. If
        // it fails, the loan counted above is taken back.
        return MakeCompressor(compression_, level_, sink);
    } catch (...) {
        const std::lock_guard lock(mutex_);
        --lent_;
        throw;
    }
}

void CompressorPool::Give(std::unique_ptr<Compressor> compressor) noexcept {
    if (!compressor) return;
    // Works on this compressor alone, so it needs no lock, and it writes nothing to the old sink.
    compressor->DropMember();
    const std::lock_guard lock(mutex_);
    if (lent_ > 0) --lent_;
    // With at most 1 lent at once, up to 2 are kept; with 5, up to 5. One that is not kept is
    // freed with the parameter, after the lock is released.
    if (idle_.size() < std::max(kKept, mostLent_)) idle_.push_back(std::move(compressor));
}

}  // namespace pw::engine
