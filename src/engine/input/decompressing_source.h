#pragma once
// The compressed-input layer: a ByteSource in front of another that hands out the decompressed
// bytes when the first bytes are gzip or zstd (compression.h), and the bytes as they are
// otherwise, so that every reader of an input (the split, the counts, the encoding check) sees
// the text whatever form it travels in. Never chosen by a name.
//
// Decoding runs on a thread of its own, a few blocks ahead of the reader, so that a second core
// decompresses while the first splits; the compressed bytes are read on the reader's thread, so
// that a stop or a failure there is never held up by a read that waits. Memory: four blocks of
// compressed and four of decoded bytes, and the decoder's state.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/job/compression.h"
#include "engine/input/line_reader.h"

namespace pw::engine {

// "The compressed input is damaged at byte N: <why>"; N counts from 0 in the compressed bytes.
std::string DamagedInputText(std::int64_t offset, const std::string& why);
// A fault zstd finds but does not place (a wrong checksum, a broken block): "The compressed
// input is damaged in the zstd frame that begins at byte N: <why>".
std::string DamagedFrameText(std::int64_t frameStart, const std::string& why);

class DecompressingSource final : public ByteSource {
public:
    explicit DecompressingSource(std::unique_ptr<ByteSource> source);
    ~DecompressingSource() override;
    DecompressingSource(const DecompressingSource&) = delete;
    DecompressingSource& operator=(const DecompressingSource&) = delete;

    // Throws SplitError: the source's own failures, or DamagedInputError (DamagedInputText) for
    // bytes that cannot be decoded (a truncated stream, a wrong checksum, data after the
    // stream's end), after every byte decoded before the fault.
    size_t Read(char* buffer, size_t size) override;
    // An input that is not compressed is handed on as it stands in its file.
    std::optional<std::uint64_t> offset() const override {
        if (compression_ != Compression::None || !head_.empty()) return std::nullopt;
        return source_->offset();
    }

    // What the first bytes said; None until the first Read.
    Compression compression() const { return compression_; }
    // Bytes handed out that came from members or frames whose check has passed (all of them
    // for an input that is not compressed); the others were not checked yet. Callable from the
    // reader's thread at any time.
    std::int64_t checkedBytes() const;

private:
    struct Shared;
    size_t ReadFirst(char* buffer, size_t size);
    size_t ReadDecoded(char* buffer, size_t size);
    // Reads compressed bytes while the queue has room (on the reader's thread).
    void TopUp();
    void Decode();

    std::unique_ptr<ByteSource> source_;
    Compression compression_ = Compression::None;
    bool detected_ = false;
    std::string head_;  // bytes read to recognise the format, handed out first when plain
    std::unique_ptr<Shared> shared_;
    std::thread decoder_;
};

}  // namespace pw::engine
