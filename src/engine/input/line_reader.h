#pragma once
// The line reader: bytes in, lines of engine text out (UTF-8; see text_codec.h).
//
// Line breaks (the row counter in inspection.cpp follows the same rules):
//   - a line ends at LF, at CR LF, or at a CR that is not followed by LF;
//   - the break is not part of the line; CR LF is one break wherever the blocks are cut;
//   - the last line needs no break, and after a final break there is no further empty line;
//   - an empty input has no lines; an input that holds only a skipped byte-order mark has one
//     empty line.
// Byte-order marks, detection on: EF BB BF makes the reading UTF-8, FF FE UTF-16 LE, FE FF
// UTF-16 BE, and the mark is skipped. Detection off: only the given encoding's own mark is
// skipped.
//
// Long lines: with SetPieceSize, a line longer than that is handed out in pieces (each whole
// characters), so that memory stays a few blocks whatever the line length.
// Records: with SetRecords, a line break inside a quoted field belongs to its record (quotes
// read as record_quotes.h says: a quote opens a field only as its first character). The part of
// a record up to such a break is handed out as a piece that holds the break as it was.
//
// Memory: the current line (or piece), one block and the decoded text of one block (or what
// TextAhead was asked for, when that is more).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "text/encodings.h"
#include "engine/input/record_quotes.h"
#include "text/text_codec.h"
#include "platform/file.h"

namespace pw::engine {

// Where the reader's bytes come from.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Up to size bytes; 0 only at the end. Throws SplitError.
    virtual size_t Read(char* buffer, size_t size) = 0;
    // Where the next byte read stands in its file, when the bytes come straight from one: the
    // page cache copies several times faster into a buffer that stands as the offset does to a
    // cache line.
    virtual std::optional<std::uint64_t> offset() const { return std::nullopt; }
};

// A file opened for reading (others may keep it open for reading and writing).
class FileSource final : public ByteSource {
public:
    // Throws SplitError "Cannot open file \"<full path>\". <system message>".
    explicit FileSource(const std::string& path);
    size_t Read(char* buffer, size_t size) override;
    std::optional<std::uint64_t> offset() const override { return at_; }

private:
    std::string path_;
    platform::ReadFile file_;
    std::uint64_t at_ = 0;
};

// Part of a file already open, read with pread so that two threads can share the descriptor.
class RangeSource final : public ByteSource {
public:
    static constexpr std::uint64_t kToEnd = ~std::uint64_t{0};
    RangeSource(platform::ReadFile& file, std::uint64_t from, std::uint64_t to)
        : file_(file), at_(from), to_(to) {}
    // Throws platform::SystemError.
    size_t Read(char* buffer, size_t size) override {
        if (to_ != kToEnd) size = static_cast<size_t>(std::min<std::uint64_t>(size, to_ - at_));
        if (size == 0) return 0;
        size_t n = file_.ReadAt(buffer, size, at_);
        at_ += n;
        return n;
    }
    std::optional<std::uint64_t> offset() const override { return at_; }

private:
    platform::ReadFile& file_;
    std::uint64_t at_;
    std::uint64_t to_;
};

// A growable window of bytes: [begin, end) is live; room to write follows end.
class ByteBuffer {
public:
    ByteBuffer() : data_(std::make_unique_for_overwrite<char[]>(64)), capacity_(64) {}
    char* begin() const { return data_.get() + begin_; }
    char* end() const { return data_.get() + end_; }
    size_t size() const { return end_ - begin_; }
    bool empty() const { return end_ == begin_; }
    // Makes room for n more bytes after end, moving the live bytes to the front first; with an
    // offset, so that end stands as it does to a cache line (when the bytes move anyway, or
    // there is room).
    char* Reserve(size_t n, std::optional<std::uint64_t> offset = std::nullopt);
    void Commit(size_t n) { end_ += n; }
    void Consume(size_t n) { begin_ += n; }
    void Clear() { begin_ = end_ = 0; }

private:
    std::unique_ptr<char[]> data_;
    size_t capacity_ = 0;
    size_t begin_ = 0;
    size_t end_ = 0;
};

class LineReader {
public:
    static constexpr size_t kDefaultBlockSize = size_t{256} << 10;

    enum class Break { None, LF, CR, CRLF };

    // keepAnsiBytes: when the reading ends up as a single-byte code page, hand out the input's
    // own bytes instead of decoding them (for a writer in the same code page).
    // Throws SplitError when the file cannot be opened or read.
    LineReader(const std::string& path, Encoding encoding, bool detectBOM, int ansiCodePage,
               size_t blockSize = kDefaultBlockSize, bool keepAnsiBytes = false);
    LineReader(std::unique_ptr<ByteSource> source, Encoding encoding, bool detectBOM,
               int ansiCodePage, size_t blockSize = kDefaultBlockSize, bool keepAnsiBytes = false);
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // Lines longer than this many bytes of text come in pieces; 0 (the default): whole lines.
    void SetPieceSize(size_t bytes) { pieceSize_ = bytes; }
    // Breaks inside quoted fields belong to the record (see above); fields end at delimiter.
    void SetRecords(bool on, char delimiter = ',') {
        records_ = on;
        quotes_ = RecordQuotes(delimiter);
    }

    // The text not yet handed out (engine text, or kept code-page bytes), read ahead until it
    // holds at least `bytes` or the text ends; ReadLine hands it out later as if just read.
    // A failure while reading ahead is kept and thrown when the reading needs what follows.
    std::string_view TextAhead(size_t bytes);

    // The encoding after byte-order-mark detection.
    Encoding encoding() const { return encoding_; }
    // True when lines hold the input's code-page bytes rather than engine text.
    bool linesAreAnsiBytes() const { return mode_ == Mode::Raw; }
    // The byte-order mark that was skipped (empty when none).
    std::string_view skippedPreamble() const { return skipped_; }

    // True once no line remains. Throws SplitError on a read error.
    bool EndOfInput() {
        if (!text_.empty() || bomOnlyLine_) return false;
        return AtEndSlow();
    }
    // The next line (or piece), valid until the next call. Call only when EndOfInput() is false.
    // Throws DecodingError when the line holds bytes that are not UTF-8 in a strict UTF-8
    // reading: every earlier line (and piece) has been handed out by then.
    std::string_view ReadLine() {
        // Most lines end at an LF with no CR before it, inside the text already at hand.
        if (!bomOnlyLine_) {
            const char* begin = text_.begin();
            const size_t usable = static_cast<size_t>(usableEnd() - begin);
            const void* lf = std::memchr(begin + scanned_, '\n', usable - scanned_);
            if (lf != nullptr) {
                const size_t lfAt = static_cast<size_t>(static_cast<const char*>(lf) - begin);
                const bool crBefore =
                    cr_.next != kNoPosition ? cr_.next < lfAt : cr_.scanned < lfAt;
                if (!crBefore) return records_ ? TakeRecordPart(lfAt, 1, Break::LF)
                                               : TakeLine(lfAt, 1, Break::LF);
            }
        }
        return ReadLineSlow();
    }
    // The break that ended the last line read (None after a piece).
    Break lastBreak() const { return lastBreak_; }
    // False when the last ReadLine handed out a piece and more of the same line (or record)
    // follows; the line then ends with a later piece, or at the end of the input.
    bool lineComplete() const { return !lineOpen_; }
    // The input's line (from 1) the next byte belongs to: breaks taken so far + 1.
    std::int64_t lineNumber() const { return lineNumber_; }
    // Records, once the input has ended inside a quoted field: the line of the quote that opened
    // it; 0 otherwise.
    std::int64_t unclosedQuoteLine() const {
        return quotes_.inQuotes() ? quoteOpenedLine_ : 0;
    }
    // Characters the decoding could not read whole and made U+FFFD (a UTF-16 input's odd last
    // byte).
    std::uint64_t replacedCharacters() const { return decoder_ ? decoder_->replaced() : 0; }
    // Bytes taken from the source so far (read ahead of the lines handed out by up to a block).
    std::int64_t bytesRead() const { return bytesRead_; }
    // At least as many bytes of the source as the lines handed out so far came from (exactly
    // as many unless the text is decoded).
    std::int64_t bytesTaken() const {
        return bytesRead_ - static_cast<std::int64_t>(pending_.size()) -
               (mode_ == Mode::Decode ? 0 : static_cast<std::int64_t>(text_.size()));
    }

private:
    enum class Mode {
        Strict,  // UTF-8: the bytes are the text once validated
        Raw,     // single-byte code page kept as it is
        Decode,  // everything else goes through a Decoder
    };

    void Start(bool detectBOM);
    // Reads one more block into the text.
    void Fill();
    void DecodePending();
    void Validate();
    bool AtEndSlow();
    std::string_view ReadLineSlow();
    // End of the text lines may be taken from (before an incomplete or invalid sequence).
    const char* usableEnd() const {
        return mode_ == Mode::Strict ? text_.begin() + validated_ : text_.end();
    }
    // True when no more text can arrive after usableEnd().
    bool textFinal() const { return eof_ || invalid_; }
    std::string_view TakeLine(size_t length, size_t breakLength, Break kind) {
        lineOpen_ = false;
        lineNumber_ += breakLength != 0;
        return Take(length, length + breakLength, kind);
    }
    std::string_view TakeBreak(size_t length, size_t breakLength, Break kind) {
        return records_ ? TakeRecordPart(length, breakLength, kind)
                        : TakeLine(length, breakLength, kind);
    }
    // The part of the text before a break, or up to the end of the input, in records mode.
    std::string_view TakeRecordPart(size_t length, size_t breakLength, Break kind);
    // A piece of a line that goes on: length bytes, no break.
    std::string_view TakePiece(size_t length);
    // Follows the record's quotes over the part [0, length) of the text; then the quote search
    // moves past the taken bytes (length and the break after it). Records only: lines keep out
    // of this.
    void FollowQuotes(size_t length, size_t taken);
    std::string_view Take(size_t length, size_t taken, Break kind) {
        std::string_view line(text_.begin(), length);
        text_.Consume(taken);
        if (mode_ == Mode::Strict) validated_ -= taken;
        scanned_ = 0;
        cr_.Drop(taken);
        lastBreak_ = kind;
        return line;
    }

    std::unique_ptr<ByteSource> source_;
    Encoding encoding_;
    int codePage_;
    size_t blockSize_;
    bool keepAnsiBytes_;
    // Reads from the source, counting the bytes.
    size_t ReadSource(char* at) {
        const size_t n = source_->Read(at, blockSize_);
        bytesRead_ += static_cast<std::int64_t>(n);
        return n;
    }
    Mode mode_ = Mode::Strict;
    std::unique_ptr<Decoder> decoder_;

    ByteBuffer text_;      // text not yet handed out
    ByteBuffer pending_;   // raw bytes waiting to be decoded (Decode mode)
    size_t validated_ = 0; // Strict: bytes of text_ known to be well-formed
    bool invalid_ = false; // Strict: an ill-formed sequence follows the validated bytes
    bool eof_ = false;
    bool bomOnlyLine_ = false;
    std::string skipped_;
    size_t scanned_ = 0;   // bytes after text_.begin() known to hold no break
    // A search for one byte that runs ahead of the lines, so text without that byte is looked
    // at once: none in [0, scanned) of the text, but one at next (kNoPosition when none is
    // pending).
    static constexpr size_t kNoPosition = ~size_t{0};
    struct SearchAhead {
        size_t scanned = 0;
        size_t next = kNoPosition;
        // Unless a hit is pending, looks on up to the end of the usable text (not just a line).
        void Find(const char* begin, size_t usable, char wanted) {
            if (next != kNoPosition) return;
            const void* found = std::memchr(begin + scanned, wanted, usable - scanned);
            if (found != nullptr) {
                next = static_cast<size_t>(static_cast<const char*>(found) - begin);
                scanned = next + 1;
            } else {
                scanned = usable;
            }
        }
        // The text lost its first `taken` bytes.
        void Drop(size_t taken) {
            scanned = scanned > taken ? scanned - taken : 0;
            next = next != kNoPosition && next >= taken ? next - taken : kNoPosition;
        }
    };
    // The CR search, so that LF-only text costs one search per line.
    SearchAhead cr_;
    // Records: the quote search, so that lines without a quote (most) are not counted.
    SearchAhead quote_;
    Break lastBreak_ = Break::None;
    std::int64_t bytesRead_ = 0;
    size_t pieceSize_ = 0;
    bool records_ = false;
    bool lineOpen_ = false;
    std::int64_t lineNumber_ = 1;
    RecordQuotes quotes_;                // records: where the record's quoted fields stand
    std::int64_t quoteOpenedLine_ = 0;   // records: the line of the last quote that opened
    std::exception_ptr failure_;         // met while reading ahead, thrown by the next Fill
};

}  // namespace pw::engine
