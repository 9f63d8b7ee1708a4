/*
 * Hands out the text of a byte source, decompressed when its first bytes carry a known signature
 * and unchanged otherwise. The first Read decides: plain input stays on the caller's thread, while
 * compressed input gets a second thread that runs Decode. Two queues in Shared join the threads:
 * the reader puts compressed chunks in and takes decoded blocks out, and both sides wait on one
 * condition variable. An end or a fault shows only after the blocks queued before it have been
 * read, and the destructor stops and joins the thread.
 */
#include "engine/input/decompressing_source.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <system_error>
#include <utility>

#include "engine/input/decompressor.h"
#include "engine/job/split_error.h"

namespace pw::engine {

namespace {

// Apart from the first chunk, which is as large as what the first Read got, the queues hold at
// most 4 x 64 KiB = 256 KiB of compressed and 4 x 256 KiB = 1 MiB of decoded bytes.
constexpr size_t kInputChunk = size_t{64} << 10;
constexpr size_t kDecodedBlock = size_t{256} << 10;
constexpr size_t kQueueDepth = 4;

struct Block {
    std::unique_ptr<char[]> data;
    size_t capacity = 0;
    size_t size = 0;
};

Block TakeBlock(std::vector<Block>& spare, size_t capacity) {
    // Only the last spare is looked at. The capacity test matters for the first chunk, which may
    // be smaller: a 10-byte block is no use for a 64 KiB read, so a new one is made.
    if (!spare.empty() && spare.back().capacity >= capacity) {
        Block block = std::move(spare.back());
        spare.pop_back();
        block.size = 0;
        return block;
    }
    return Block{std::make_unique_for_overwrite<char[]>(capacity), capacity, 0};
}

// Thrown inside the decoding thread; carries the offset of the fault.
struct Fault {
    std::int64_t offset;
    std::string why;
    bool damaged = true;
    bool frame = false;  // offset is where the frame that holds the fault begins
};

}  // namespace

std::string DamagedInputText(std::int64_t offset, const std::string& why) {
    return "The compressed input is damaged at byte " + std::to_string(offset) + ": " + why;
}

std::string DamagedFrameText(std::int64_t frameStart, const std::string& why) {
    return "The compressed input is damaged in the zstd frame that begins at byte " +
           std::to_string(frameStart) + ": " + why;
}

// What the reader's thread and the decoding thread share, under the mutex.
struct DecompressingSource::Shared {
    std::mutex mutex;
    std::condition_variable wake;  // any change below; both sides wait on it
    std::deque<Block> input;       // compressed chunks not yet decoded
    bool inputEnded = false;
    std::deque<Block> output;      // decoded blocks not yet handed out
    size_t frontTaken = 0;         // bytes of output.front() already handed out
    std::vector<Block> spareInput;
    std::vector<Block> spareOutput;
    bool finished = false;  // the decoder has stopped; error says why when it was a fault
    std::string error;
    bool damaged = false;   // error is a fault of the stream (DamagedInputError)
    std::atomic<std::int64_t> checked{0};  // Decompressor::checkedOutput, as it grows
    bool stop = false;      // the reader is gone
    std::unique_ptr<Decompressor> decompressor;
};

DecompressingSource::DecompressingSource(std::unique_ptr<ByteSource> source)
    : source_(std::move(source)) {}

DecompressingSource::~DecompressingSource() {
    if (!decoder_.joinable()) return;
    {
        // Set under the mutex so that a decoder between its test of stop and its sleep cannot miss
        // the wake-up. The join must come before shared_ goes, since Decode works on it to the
        // end.
        std::lock_guard lock(shared_->mutex);
        shared_->stop = true;
    }
    shared_->wake.notify_all();
    decoder_.join();
}

size_t DecompressingSource::Read(char* buffer, size_t size) {
    if (compression_ != Compression::None) return ReadDecoded(buffer, size);
    // compression_ is None both before detection and for plain input; detected_ tells the two
    // apart.
    if (!detected_) return ReadFirst(buffer, size);
    if (head_.empty()) return source_->Read(buffer, size);
    const size_t n = std::min(size, head_.size());
    std::memcpy(buffer, head_.data(), n);
    head_.erase(0, n);
    return n;
}

size_t DecompressingSource::ReadFirst(char* buffer, size_t size) {
    size_t n = source_->Read(buffer, size);
    // A stream may hand out fewer bytes than a signature at first.
    while (n != 0 && head_.size() + n < kCompressionSignatureSize &&
           CouldBeSignaturePrefix(head_ + std::string(buffer, n))) {
        head_.append(buffer, n);
        n = source_->Read(buffer, size);
    }
    detected_ = true;
    std::string_view first(buffer, n);
    if (!head_.empty()) {
        head_.append(buffer, n);
        first = head_;
    }
    compression_ = CompressionOfSignature(first.substr(0, kCompressionSignatureSize));
    if (compression_ == Compression::None) {
        // With head_ empty the bytes already lie in buffer. Otherwise head_ holds everything read
        // so far, possibly more than size, and Read hands it out piece by piece.
        if (head_.empty()) return n;
        return Read(buffer, size);
    }

    shared_ = std::make_unique<Shared>();
    shared_->decompressor = MakeDecompressor(compression_);
    // first points into buffer or head_, and both are reused, so the thread gets a copy of its
    // own; head_ is cleared only after it.
    Block chunk{std::make_unique_for_overwrite<char[]>(first.size()), first.size(), first.size()};
    std::memcpy(chunk.data.get(), first.data(), first.size());
    shared_->input.push_back(std::move(chunk));
    head_.clear();
    try {
        decoder_ = std::thread(&DecompressingSource::Decode, this);
    } catch (const std::system_error& error) {
        throw SplitError(std::string("Cannot decompress the input. ") + error.what());
    }
    return ReadDecoded(buffer, size);
}

// Read without the mutex, hence the atomic. The count follows the decoder, so it may already
// include blocks that still wait in the queue.
std::int64_t DecompressingSource::checkedBytes() const {
    if (!shared_) return std::numeric_limits<std::int64_t>::max();
    return shared_->checked.load();
}

void DecompressingSource::TopUp() {
    Shared& s = *shared_;
    for (;;) {
        Block chunk;
        {
            std::lock_guard lock(s.mutex);
            if (s.inputEnded || s.input.size() >= kQueueDepth) return;
            chunk = TakeBlock(s.spareInput, kInputChunk);
        }
        // The source is read with the mutex free, so the decoder can go on meanwhile. Only this
        // thread adds chunks, so the room found above is still there afterwards.
        chunk.size = source_->Read(chunk.data.get(), chunk.capacity);
        {
            std::lock_guard lock(s.mutex);
            if (chunk.size == 0) {
                s.inputEnded = true;
            } else {
                s.input.push_back(std::move(chunk));
            }
        }
        s.wake.notify_all();
    }
}

size_t DecompressingSource::ReadDecoded(char* buffer, size_t size) {
    Shared& s = *shared_;
    for (;;) {
        TopUp();
        std::unique_lock lock(s.mutex);
        if (!s.output.empty()) {
            Block& front = s.output.front();
            // A read stays within one block: a 256 KiB block read with a 100 KiB buffer gives 100,
            // 100 and 56 KiB. Blocks are never queued empty, so for a nonzero size 0 comes back
            // only at the end.
            const size_t n = std::min(size, front.size - s.frontTaken);
            std::memcpy(buffer, front.data.get() + s.frontTaken, n);
            s.frontTaken += n;
            if (s.frontTaken == front.size) {
                s.spareOutput.push_back(std::move(front));
                s.output.pop_front();
                s.frontTaken = 0;
                lock.unlock();
                s.wake.notify_all();
            }
            return n;
        }
        if (s.finished) {
            if (s.damaged) {
                throw DamagedInputError(s.error, s.checked.load(),
                                        compression_ == Compression::Gzip);
            }
            if (!s.error.empty()) throw SplitError(s.error);
            return 0;
        }
        // Room in the input queue ends the wait too, because only TopUp on this thread can feed a
        // decoder that has run dry; without it both sides could sleep for good.
        s.wake.wait(lock, [&] {
            return !s.output.empty() || s.finished ||
                   (!s.inputEnded && s.input.size() < kQueueDepth);
        });
    }
}

void DecompressingSource::Decode() {
    Shared& s = *shared_;
    Decompressor& decompressor = *s.decompressor;
    std::int64_t consumed = 0;  // compressed bytes decoded so far
    Block out = Block{std::make_unique_for_overwrite<char[]>(kDecodedBlock), kDecodedBlock, 0};
    // Hands the decoded block over, waiting for room; false when the reader is gone.
    auto handOver = [&](std::unique_lock<std::mutex>& lock) {
        s.wake.wait(lock, [&] { return s.stop || s.output.size() < kQueueDepth; });
        if (s.stop) return false;
        s.output.push_back(std::move(out));
        out = TakeBlock(s.spareOutput, kDecodedBlock);
        s.wake.notify_all();
        return true;
    };
    // Decodes what in holds (nothing: what the decoder still holds back) into the blocks.
    auto decode = [&](const char* in, size_t inSize) {
        for (;;) {
            const char* at = in;
            char* to = out.data.get() + out.size;
            size_t room = out.capacity - out.size;
            try {
                decompressor.Decode(at, inSize, to, room);
            } catch (const DamagedStream& damage) {
                out.size = out.capacity - room;
                s.checked.store(decompressor.checkedOutput());
                if (damage.frameStart() >= 0) {
                    throw Fault{damage.frameStart(), damage.what(), true, /*frame=*/true};
                }
                // With 65536 bytes consumed and the fault 100 bytes into the rest, the offset is
                // 65636.
                throw Fault{consumed + (at - in), damage.what(), damage.damaged()};
            }
            consumed += at - in;
            in = at;
            out.size = out.capacity - room;
            s.checked.store(decompressor.checkedOutput());
            // Room left means the decoder wants more input. A full block means it may hold back
            // more, so the loop hands the block over and calls again, even with no input left.
            if (room != 0) {
                if (inSize != 0) throw Fault{consumed, "the decoder cannot go on"};
                return true;
            }
            std::unique_lock lock(s.mutex);
            if (!handOver(lock)) return false;
        }
    };

    Block chunk;
    try {
        for (;;) {
            std::unique_lock lock(s.mutex);
            if (chunk.data) s.spareInput.push_back(std::move(chunk));
            // What is decoded goes to the reader before waiting for more input.
            if (s.input.empty() && !s.inputEnded && out.size != 0 && !handOver(lock)) return;
            s.wake.wait(lock, [&] { return s.stop || !s.input.empty() || s.inputEnded; });
            if (s.stop) return;
            if (s.input.empty()) break;
            chunk = std::move(s.input.front());
            s.input.pop_front();
            lock.unlock();
            s.wake.notify_all();
            if (!decode(chunk.data.get(), chunk.size)) return;
        }
        // Draws out what the library still holds back; only then does AtStreamEnd tell a whole
        // stream from one cut short.
        if (!decode(nullptr, 0)) return;
        if (!decompressor.AtStreamEnd()) {
            throw Fault{consumed, compression_ == Compression::Gzip
                                      ? "the input ends inside a gzip member"
                                      : "the input ends inside a zstd frame"};
        }
    } catch (const Fault& fault) {
        std::unique_lock lock(s.mutex);
        if (out.size != 0 && !handOver(lock)) return;
        // Set for a refused stream as well: the reader gets a DamagedInputError either way, and
        // only the text differs.
        s.damaged = true;
        s.error = !fault.damaged ? "The compressed input cannot be read: " + fault.why
                  : fault.frame  ? DamagedFrameText(fault.offset, fault.why)
                                 : DamagedInputText(fault.offset, fault.why);
    } catch (const std::exception& error) {  // no memory for the decoder's blocks
        std::lock_guard lock(s.mutex);
        s.error = std::string("Cannot decompress the input. ") + error.what();
    }
    std::unique_lock lock(s.mutex);
    if (out.size != 0 && !handOver(lock)) return;
    // Set last, once the final partly filled block is queued; the reader takes finished with an
    // empty output as the end.
    s.finished = true;
    lock.unlock();
    s.wake.notify_all();
}

}  // namespace pw::engine
