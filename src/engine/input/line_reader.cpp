/*
 * Turns the bytes of a ByteSource into lines that are views into one growable buffer, text_. Start
 * settles the encoding and one of three modes: UTF-8 checked in place, code-page bytes kept as
 * they are, or bytes gathered in pending_ and decoded into text_. ReadLine then looks for a break,
 * calls Fill while none is found, and ends in Take, which consumes the bytes and shifts the scan
 * positions with them. A later Fill may move the buffer, which is why a returned view does not
 * outlive the next call.
 */
#include "engine/input/line_reader.h"

#include <algorithm>
#include <cstring>

#include "engine/job/split_error.h"
#include "text/utf8.h"

namespace pw::engine {

// ---- FileSource ----

FileSource::FileSource(const std::string& path)
    : path_(path), file_([&] {
          // The open runs inside a lambda so that file_ can be set in the member list and a
          // failure still becomes a SplitError.
          try {
              return platform::ReadFile(path);
          } catch (const platform::SystemError& error) {
              throw SplitError("Cannot open file \"" + platform::AbsolutePath(path) + "\". " +
                               error.what());
          }
      }()) {}

size_t FileSource::Read(char* buffer, size_t size) {
    try {
        const size_t n = file_.Read(buffer, size);
        // Counts the bytes received, not those asked for, so offset() stays right after a short
        // read.
        at_ += n;
        return n;
    } catch (const platform::SystemError& error) {
        throw SplitError("Cannot read file \"" + platform::AbsolutePath(path_) + "\". " +
                         error.what());
    }
}

// ---- ByteBuffer ----

char* ByteBuffer::Reserve(size_t n, std::optional<std::uint64_t> offset) {
    constexpr size_t kLine = 64;
    // Where in data the live bytes start for end to stand as the offset does to a cache line.
    const size_t live = size();
    // With 10 live bytes, data on a 64-byte boundary and an offset that is a multiple of 64, the
    // start is 54: the live bytes then end at 64, as the offset does. Adding kLine first keeps the
    // unsigned subtraction from wrapping.
    const auto startFor = [&](const char* data) -> size_t {
        if (!offset) return 0;
        const auto liveEnd = (reinterpret_cast<std::uintptr_t>(data) + live) % kLine;
        return static_cast<size_t>((*offset % kLine + kLine - liveEnd) % kLine);
    };
    const bool placed =
        !offset || reinterpret_cast<std::uintptr_t>(end()) % kLine == *offset % kLine;
    // Many live bytes (text read ahead) are not moved for that alone.
    if (capacity_ - end_ >= n && (placed || live > kLine * 16)) return end();
    size_t start = startFor(data_.get());
    if (capacity_ - live >= n + start) {
        // The old and new places may overlap, hence memmove.
        std::memmove(data_.get() + start, begin(), live);
    } else {
        // The start is at most 63, so the extra kLine guarantees room for it, the live bytes and n
        // more.
        const size_t capacity = std::max(capacity_ * 2, live + n + kLine);
        auto data = std::make_unique_for_overwrite<char[]>(capacity);
        // The new block may stand differently to a cache line, so the start is worked out again.
        start = startFor(data.get());
        if (live > 0) std::memcpy(data.get() + start, begin(), live);
        data_ = std::move(data);
        capacity_ = capacity;
    }
    begin_ = start;
    end_ = start + live;
    return end();
}

// ---- LineReader ----

void LineReader::FollowQuotes(size_t length, size_t taken) {
    const char* begin = text_.begin();
    if (quote_.scanned < length) quote_.Find(begin, static_cast<size_t>(usableEnd() - begin), '"');
    if (quote_.next != kNoPosition && quote_.next < length) {
        const size_t first = quote_.next;
        quotes_.ScanPlain(begin, first);
        // lineNumber_ still names the line of this part, because callers count its break only
        // after this call.
        if (quotes_.Scan(begin + first, length - first)) quoteOpenedLine_ = lineNumber_;
    } else {
        quotes_.ScanPlain(begin, length);
    }
    // A break holds no quote, so a quote found after this part lies after the taken bytes too.
    quote_.Drop(taken);
}

// In records mode, the text a,"x LF y",b LF (without the spaces) comes as a,"x with its LF,
// lineComplete() false, and then as y",b, complete. Both breaks raise lineNumber_.
std::string_view LineReader::TakeRecordPart(size_t length, size_t breakLength, Break kind) {
    FollowQuotes(length, length + breakLength);
    if (!quotes_.inQuotes() || breakLength == 0) {
        // At the end of the input, with no break, the quote state is left alone so that
        // unclosedQuoteLine() can still report an open quote.
        if (breakLength != 0) quotes_.EndRecord();
        return TakeLine(length, breakLength, kind);
    }
    // The break is inside quotes: it stays in the record as it was.
    lineOpen_ = true;
    ++lineNumber_;
    return Take(length + breakLength, length + breakLength, Break::None);
}

std::string_view LineReader::TakePiece(size_t length) {
    if (records_) FollowQuotes(length, length);
    lineOpen_ = true;
    return Take(length, length, Break::None);
}

LineReader::LineReader(const std::string& path, Encoding encoding, bool detectBOM,
                       int ansiCodePage, size_t blockSize, bool keepAnsiBytes)
    : LineReader(std::make_unique<FileSource>(path), encoding, detectBOM, ansiCodePage, blockSize,
                 keepAnsiBytes) {}

// Utf8NoBOM is folded into Utf8, so later code tests one value. A block size of 0 becomes 1, since
// a read of 0 bytes would pass for the end of the input.
LineReader::LineReader(std::unique_ptr<ByteSource> source, Encoding encoding, bool detectBOM,
                       int ansiCodePage, size_t blockSize, bool keepAnsiBytes)
    : source_(std::move(source)),
      encoding_(encoding == Encoding::Utf8NoBOM ? Encoding::Utf8 : encoding),
      codePage_(ansiCodePage),
      blockSize_(std::max<size_t>(blockSize, 1)),
      keepAnsiBytes_(keepAnsiBytes) {
    Start(detectBOM);
}

LineReader::~LineReader() = default;

void LineReader::Start(bool detectBOM) {
    // The marks are looked for in the first bytes whatever the block size.
    while (!eof_ && pending_.size() < 4) {
        char* at = pending_.Reserve(blockSize_, source_->offset());
        size_t n = ReadSource(at);
        if (n == 0) eof_ = true;
        pending_.Commit(n);
    }
    std::string_view head(pending_.begin(), pending_.size());
    // starts_with is true for an empty mark, so that case is ruled out first.
    auto startsWith = [&](std::string_view mark) { return !mark.empty() && head.starts_with(mark); };
    if (detectBOM) {
        for (Encoding candidate : {Encoding::Utf8, Encoding::Utf16LE, Encoding::Utf16BE}) {
            if (startsWith(Preamble(candidate))) {
                encoding_ = candidate;
                skipped_ = Preamble(candidate);
                break;
            }
        }
    } else if (startsWith(Preamble(encoding_))) {
        skipped_ = Preamble(encoding_);
    }
    pending_.Consume(skipped_.size());
    // A lone mark is shorter than the 4 bytes the loop above wants, so that loop has already met
    // the end and eof_ can be relied on here.
    bomOnlyLine_ = !skipped_.empty() && pending_.empty() && eof_;

    if (encoding_ == Encoding::Utf8) {
        mode_ = Mode::Strict;
    } else if (encoding_ == Encoding::Ansi && keepAnsiBytes_ && IsSingleByteCodePage(codePage_)) {
        // Pieces are cut wherever the text at hand ends, which splits no character only when each
        // is a single byte.
        mode_ = Mode::Raw;
    } else {
        mode_ = Mode::Decode;
        decoder_ = MakeDecoder(encoding_, codePage_);
    }

    if (mode_ == Mode::Decode) {
        DecodePending();
    } else {
        // From here on these modes read straight into text_, so the bytes fetched for the mark
        // move over. pending_ must end up empty, or bytesTaken() would subtract them twice.
        std::memcpy(text_.Reserve(pending_.size()), pending_.begin(), pending_.size());
        text_.Commit(pending_.size());
        pending_.Clear();
        if (mode_ == Mode::Strict) Validate();
    }
}

// Consumes nothing. The result is shorter than asked when the input ends, an ill-formed sequence
// follows or a read fails.
std::string_view LineReader::TextAhead(size_t bytes) {
    try {
        while (failure_ == nullptr && !textFinal() &&
               static_cast<size_t>(usableEnd() - text_.begin()) < bytes) {
            Fill();
        }
    } catch (...) {
        failure_ = std::current_exception();
    }
    return {text_.begin(), static_cast<size_t>(usableEnd() - text_.begin())};
}

void LineReader::Fill() {
    // failure_ is not cleared, so every later Fill throws it again.
    if (failure_ != nullptr) std::rethrow_exception(failure_);
    if (textFinal()) return;
    if (mode_ == Mode::Decode) {
        char* at = pending_.Reserve(blockSize_, source_->offset());
        size_t n = ReadSource(at);
        // Set before decoding, which still runs after an empty read: the decoder has to learn that
        // the bytes left over will get no continuation.
        if (n == 0) eof_ = true;
        pending_.Commit(n);
        DecodePending();
        return;
    }
    char* at = text_.Reserve(blockSize_, source_->offset());
    size_t n = ReadSource(at);
    if (n == 0) eof_ = true;
    text_.Commit(n);
    if (mode_ == Mode::Strict) Validate();
}

void LineReader::DecodePending() {
    char* out = text_.Reserve(Decoder::MaxOutput(pending_.size()));
    Decoder::Result r = decoder_->Decode(pending_.begin(), pending_.size(), eof_, out);
    text_.Commit(r.written);
    // Bytes the decoder did not consume stay in front of the next block.
    pending_.Consume(r.consumed);
}

void LineReader::Validate() {
    // Checks only what is new. If a block ends after the C3 of C3 A9, validated_ stops before C3
    // and the next call sees both bytes together.
    Utf8Check check = CheckUtf8(text_.begin() + validated_, text_.size() - validated_);
    validated_ += check.validBytes;
    // A sequence cut short by the end of the input is as ill-formed as any other.
    if (check.status == Utf8Check::Invalid || (check.status == Utf8Check::Incomplete && eof_)) {
        invalid_ = true;
    }
}

bool LineReader::AtEndSlow() {
    for (;;) {
        // Bytes not yet validated count as text too, so an ill-formed tail is not taken for the
        // end and ReadLine gets to throw for it.
        if (bomOnlyLine_ || !text_.empty()) return false;
        if (textFinal()) return true;
        Fill();
    }
}

std::string_view LineReader::ReadLineSlow() {
    lastBreak_ = Break::None;
    if (bomOnlyLine_) {
        bomOnlyLine_ = false;
        lineOpen_ = false;
        return {};
    }
    for (;;) {
        const char* begin = text_.begin();
        const char* limit = usableEnd();
        // Resumes after the bytes already searched, so a long line is not searched again from its
        // start with each block.
        const char* from = begin + scanned_;
        const size_t span = static_cast<size_t>(limit - from);
        const char* lf = static_cast<const char*>(std::memchr(from, '\n', span));
        // Without an LF this is the end of the usable text, so a CR anywhere in it counts.
        const size_t lfAt = static_cast<size_t>((lf != nullptr ? lf : limit) - begin);
        if (cr_.scanned < lfAt) cr_.Find(begin, static_cast<size_t>(limit - begin), '\r');
        const char* cr = cr_.next != kNoPosition && cr_.next < lfAt ? begin + cr_.next : nullptr;
        if (cr == nullptr && lf != nullptr) {
            return TakeBreak(static_cast<size_t>(lf - begin), 1, Break::LF);
        }
        if (cr != nullptr) {
            const size_t length = static_cast<size_t>(cr - begin);
            // In "a CR LF" the byte after the CR makes it one break of 2; in "a CR b LF" the line
            // ends at the CR and b starts the next.
            if (cr + 1 < limit) {
                return cr[1] == '\n' ? TakeBreak(length, 2, Break::CRLF)
                                     : TakeBreak(length, 1, Break::CR);
            }
            // Also reached when an ill-formed sequence follows the CR: that is no LF, so this line
            // is good and the next call throws.
            if (textFinal()) return TakeBreak(length, 1, Break::CR);
            // Whether an LF follows is in the next block; a long line goes on without the CR.
            if (pieceSize_ != 0 && length >= pieceSize_) return TakePiece(length);
            // Stops short of the CR, so that the next round looks at it again together with the
            // byte that follows.
            scanned_ = length;
            Fill();
            continue;
        }
        scanned_ = span + scanned_;
        const size_t length = static_cast<size_t>(limit - begin);
        if (textFinal()) {
            // This line holds the ill-formed bytes.
            if (invalid_) throw DecodingError(lineNumber_);
            return TakeBreak(length, 0, Break::None);
        }
        // The piece is all the usable text, so it can be longer than pieceSize_.
        if (pieceSize_ != 0 && length >= pieceSize_) return TakePiece(length);
        Fill();
    }
}

}  // namespace pw::engine
