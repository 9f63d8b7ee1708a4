/*
 * Decodes one gzip or zstd stream in steps, behind a shared interface with one class for each
 * library. A Decode call loops over the library until the output is full or more input is needed,
 * moving the caller's pointers on as it goes. When a member or frame ends well, checked_ is raised
 * to produced_, and AtStreamEnd tells whether the input may stop there. Faults the libraries
 * report while decoding become DamagedStream.
 */
#include "engine/input/decompressor.h"

#include <isa-l/igzip_lib.h>
#include <zstd.h>
#include <zstd_errors.h>

#include <bit>
#include <cstdint>
#include <limits>

namespace pw::engine {

namespace {

// The library takes 32-bit sizes.
std::uint32_t Clamp32(std::size_t size) {
    return static_cast<std::uint32_t>(
        std::min<std::size_t>(size, std::numeric_limits<std::uint32_t>::max()));
}

const char* IgzipFault(int result) {
    switch (result) {
    case ISAL_INCORRECT_CHECKSUM: return "the checksum does not match the data";
    case ISAL_INVALID_WRAPPER:
    case ISAL_UNSUPPORTED_METHOD: return "not a valid gzip header";
    default: return "invalid deflate data";
    }
}

class GzipDecompressor final : public Decompressor {
public:
    GzipDecompressor() : state_(std::make_unique<inflate_state>()) { StartMember(); }

    void Decode(const char*& in, std::size_t& inSize, char*& out, std::size_t& outSize) override {
        while (outSize > 0) {
            if (memberEnded_) {
                if (inSize == 0) return;
                // Only another member may follow (its header may arrive in parts).
                if (in[0] != '\x1F' || (inSize > 1 && in[1] != '\x8B')) {
                    throw DamagedStream("data after the end of the gzip stream");
                }
                // A lone 0x1F at the end of a chunk gets this far too; the library then judges the
                // second byte when it comes.
                StartMember();
            }
            // Called with no input too: the library may hold decoded bytes back.
            if (!Step(in, inSize, out, outSize)) return;
        }
    }

    bool AtStreamEnd() const override { return memberEnded_; }

private:
    void StartMember() {
        // The init clears crc_flag, so the flag is set after it; it makes the library read the
        // gzip header and check the trailer.
        isal_inflate_init(state_.get());
        state_->crc_flag = ISAL_GZIP;
        memberEnded_ = false;
    }

    // One call of the library; false when it could do nothing more.
    bool Step(const char*& in, std::size_t& inSize, char*& out, std::size_t& outSize) {
        inflate_state& s = *state_;
        s.next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(in));
        s.avail_in = Clamp32(inSize);
        s.next_out = reinterpret_cast<std::uint8_t*>(out);
        s.avail_out = Clamp32(outSize);
        const std::uint32_t availIn = s.avail_in;
        const std::uint32_t availOut = s.avail_out;
        const int result = isal_inflate(&s);
        // The library counts avail_in and avail_out down. The caller's pointers move before the
        // result is tested, so a throw leaves in where the library stopped and keeps the bytes
        // made before it.
        const std::size_t used = availIn - s.avail_in;
        const std::size_t made = availOut - s.avail_out;
        in += used;
        inSize -= used;
        out += made;
        outSize -= made;
        produced_ += static_cast<std::int64_t>(made);
        if (result < 0) throw DamagedStream(IgzipFault(result));
        if (s.block_state == ISAL_BLOCK_FINISH) {
            // The member's trailer (its CRC and length) has been checked.
            memberEnded_ = true;
            // With members of 1000 and 500 decoded bytes, checked_ goes from 0 to 1000 and, only
            // when the second ends, to 1500.
            checked_ = produced_;
            return true;
        }
        return used != 0 || made != 0;
    }

    std::unique_ptr<inflate_state> state_;
    bool memberEnded_ = false;
};

class ZstdDecompressor final : public Decompressor {
public:
    ZstdDecompressor() : stream_(ZSTD_createDStream()) {
        if (stream_ == nullptr) throw std::bad_alloc();
        // The limit is given as an exponent of two: 8 MiB is 2^23, so 23 is passed. kMaxZstdWindow
        // must stay a power of two for this to hold.
        ZSTD_DCtx_setParameter(stream_, ZSTD_d_windowLogMax, std::countr_zero(kMaxZstdWindow));
    }
    ~ZstdDecompressor() override { ZSTD_freeDStream(stream_); }
    ZstdDecompressor(const ZstdDecompressor&) = delete;
    ZstdDecompressor& operator=(const ZstdDecompressor&) = delete;

    void Decode(const char*& in, std::size_t& inSize, char*& out, std::size_t& outSize) override {
        while (outSize > 0) {
            ZSTD_inBuffer input{in, inSize, 0};
            ZSTD_outBuffer output{out, outSize, 0};
            const std::size_t result = ZSTD_decompressStream(stream_, &output, &input);
            in += input.pos;
            inSize -= input.pos;
            out += output.pos;
            outSize -= output.pos;
            consumed_ += static_cast<std::int64_t>(input.pos);
            produced_ += static_cast<std::int64_t>(output.pos);
            // Leaves before frameEnded_ is set: a call with no input after a whole frame returns a
            // nonzero size hint, which would make a complete stream look cut short.
            if (!ZSTD_isError(result) && input.pos == 0 && output.pos == 0) return;  // needs input
            if (ZSTD_isError(result)) {
                if (ZSTD_getErrorCode(result) == ZSTD_error_frameParameter_windowTooLarge) {
                    throw DamagedStream("its zstd window is larger than 8 MiB (made in zstd's "
                                        "long-distance or ultra mode)",
                                        /*damaged=*/false);
                }
                // libzstd leaves the positions where the call began: the frame is the place.
                throw DamagedStream(ZSTD_getErrorName(result), frameStart_);
            }
            frameEnded_ = result == 0;
            if (frameEnded_) {
                // After a first frame of 500 compressed bytes this is 500, the place named for a
                // fault in the second.
                frameStart_ = consumed_;
                checked_ = produced_;  // its checksum, when it has one, matched
            }
            // With room left nothing is held back, so only new input helps; a full output ends the
            // loop instead.
            if (inSize == 0 && output.pos < output.size) return;
        }
    }

    bool AtStreamEnd() const override { return frameEnded_; }

private:
    ZSTD_DStream* stream_;
    bool frameEnded_ = false;
    std::int64_t consumed_ = 0;    // compressed bytes taken so far
    std::int64_t frameStart_ = 0;  // where the frame being decoded begins
};

}  // namespace

std::unique_ptr<Decompressor> MakeDecompressor(Compression compression) {
    if (compression == Compression::Zstd) return std::make_unique<ZstdDecompressor>();
    return std::make_unique<GzipDecompressor>();
}

}  // namespace pw::engine
