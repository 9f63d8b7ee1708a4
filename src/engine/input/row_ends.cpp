#include "engine/input/row_ends.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string_view>
#include <thread>

#include <unistd.h>

#include "engine/input/record_quotes.h"
#include "engine/input/row_counter.h"
#include "engine/job/split_error.h"
#include "platform/file.h"
#include "text/utf8.h"

namespace pw::engine {

namespace {

constexpr std::size_t kDefaultRead = std::size_t{1} << 20;
// Rows are counted per piece, so that finding one row's end reads a piece again, not a block.
constexpr std::size_t kDefaultPiece = std::size_t{16} << 10;
// More pieces than this and they grow: their counts stay a small part of memory.
constexpr std::uint64_t kMostPieces = std::uint64_t{1} << 18;
// What a search for one row's end reads at a time.
constexpr std::size_t kFindStep = std::size_t{4} << 10;
constexpr std::size_t kMinBlock = std::size_t{1} << 20;
constexpr std::size_t kMaxBlock = std::size_t{4} << 20;
// Bytes read past a stretch: a CR's partner, the rest of a UTF-8 sequence.
constexpr std::size_t kAhead = 4;
// Bytes read before a stretch: the start of a UTF-8 sequence that goes on in it.
constexpr std::size_t kBehind = 3;
constexpr std::size_t kAlign = 64;

// Where a record stands at a block's start. After a quote inside quotes the record reads on as
// at a field's start (a quote goes back into the field, anything else follows a closed one), and
// an unquoted field reads on as a field's start unless a quote comes first.
enum class Start : unsigned char { FieldStart, Plain, Quoted };
constexpr int kStarts = 3;

RecordQuotes QuotesAt(Start start, char delimiter) {
    RecordQuotes quotes(delimiter);
    quotes.Settle(start == Start::Quoted, false, start == Start::FieldStart);
    return quotes;
}

Start StartAfter(const RecordQuotes& quotes) {
    if (quotes.inQuotes()) return Start::Quoted;
    if (quotes.atFieldStart() || quotes.afterQuote()) return Start::FieldStart;
    return Start::Plain;
}

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

std::size_t SequenceLength(unsigned char lead) {
    return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}

// Reads exactly size bytes at offset. A file that ends first has changed under the run.
void ReadExactly(int fd, char* buffer, std::size_t size, std::uint64_t offset) {
    while (size > 0) {
        const ssize_t n = ::pread(fd, buffer, size, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) continue;
            throw platform::SystemError(errno);
        }
        if (n == 0) throw SplitError("Input file changed while it was being split");
        buffer += n;
        size -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
}

// The byte that follows a stretch, as the break search sees it: -1 at the end of the text; for
// UTF-16 '\n' for an LF unit and 0 for any other (a last odd byte too).
int NextOf(const char* ahead, std::size_t available, bool utf16, bool bigEndian) {
    if (available == 0) return -1;
    if (!utf16) return static_cast<unsigned char>(ahead[0]);
    if (available < 2) return 0;
    const auto b0 = static_cast<unsigned char>(ahead[0]);
    const auto b1 = static_cast<unsigned char>(ahead[1]);
    const unsigned unit = bigEndian ? (b0 << 8 | b1) : (b1 << 8 | b0);
    return unit == '\n' ? '\n' : 0;
}

// Line breaks as LineCounter counts them, each CR settled by the byte after the stretch.
class BreakTally {
public:
    void add(const char* data, std::size_t size) {
        if (size == 0) return;
        counter_.add(data, size);
        last_ = static_cast<unsigned char>(data[size - 1]);
    }
    std::uint64_t breaks(int next) const {
        if (last_ < 0) return 0;
        const std::int64_t lines = counter_.lines();
        if (last_ == '\r') return static_cast<std::uint64_t>(lines - 1 + (next != '\n'));
        return static_cast<std::uint64_t>(last_ == '\n' ? lines : lines - 1);
    }

private:
    LineCounter counter_;
    int last_ = -1;
};

// Ends of rows in data[0, size) (bytes, or UTF-16 narrowed to bytes): onEnd(i) for each, i just
// past its break; next is the byte after (see NextOf). A CR whose LF comes after the stretch is
// left to that LF. quotes: records, followed over the bytes; null: lines. Stops when onEnd
// returns true.
template <typename OnEnd>
void FindEnds(const char* data, std::size_t size, int next, RecordQuotes* quotes, OnEnd&& onEnd) {
    // The next LF, CR and quote at or after a position, each searched again only once passed.
    struct Ahead {
        const char* data;
        std::size_t size;
        char wanted;
        std::size_t at = 0;
        bool known = false;
        std::size_t From(std::size_t pos) {
            if (!known || at < pos) {
                const void* hit = std::memchr(data + pos, wanted, size - pos);
                at = hit != nullptr ? static_cast<std::size_t>(static_cast<const char*>(hit) - data)
                                    : size;
                known = true;
            }
            return at;
        }
    };
    Ahead lf{data, size, '\n'};
    Ahead cr{data, size, '\r'};
    Ahead quote{data, size, '"'};
    const auto partnerIsLf = [&](std::size_t at) {
        return (at + 1 < size ? static_cast<unsigned char>(data[at + 1]) : next) == '\n';
    };
    std::size_t pos = 0;
    while (pos < size) {
        if (quotes != nullptr && quotes->inQuotes()) {
            // Everything up to the next quote stays inside the field.
            const std::size_t q = quote.From(pos);
            if (q == size) return;
            quotes->Scan(data + pos, q + 1 - pos);
            pos = q + 1;
            continue;
        }
        const std::size_t brk = std::min(lf.From(pos), cr.From(pos));
        if (quotes != nullptr) {
            if (quote.From(pos) < brk) quotes->Scan(data + pos, brk - pos);
            else quotes->ScanPlain(data + pos, brk - pos);
        }
        if (brk == size) return;
        pos = brk + 1;
        if (quotes != nullptr && quotes->inQuotes()) continue;
        if (quotes != nullptr) quotes->EndRecord();
        if (data[brk] == '\r' && partnerIsLf(brk)) continue;
        if (onEnd(pos)) return;
    }
}

}  // namespace

struct RowEnds::Block {
    std::uint64_t from = 0;
    std::uint64_t to = 0;
    // Rows ended in the block (their breaks' last byte in it), from each start; the state at
    // the block's end from each start. Lines: [0] only.
    std::uint64_t ends[kStarts] = {};
    Start after[kStarts] = {};
    // The same for each piece of the block, and the state at each piece's start. Once the
    // blocks are chained only the start that holds is kept, in [0].
    std::vector<std::uint32_t> pieceEnds[kStarts];
    std::vector<Start> pieceStarts[kStarts];
    bool quoteFirst = false;        // a Plain start differs from a field start only then
    unsigned char lastByte = 0;     // of the block (UTF-16: narrowed)
    std::uint64_t breaks = 0;       // checkUtf8: line breaks of the raw bytes
    std::int64_t illFormedAt = -1;  // checkUtf8: first byte not UTF-8
    // Chained over the blocks:
    Start start = Start::FieldStart;
    std::uint64_t rowsBefore = 0;
    std::uint64_t rowsThrough = 0;
};

namespace {

// One thread's reading of blocks: a buffer for a stretch with the bytes around it.
class BlockReader {
public:
    BlockReader(int fd, std::uint64_t textBegin, std::uint64_t end, std::size_t readSize,
                bool utf16, bool bigEndian)
        : fd_(fd), textBegin_(textBegin), end_(end), readSize_(readSize), utf16_(utf16),
          bigEndian_(bigEndian),
          buffer_(std::make_unique_for_overwrite<char[]>(kAlign * 2 + kBehind + readSize + kAhead)),
          narrow_(utf16 ? std::make_unique_for_overwrite<char[]>(readSize / 2 + 2) : nullptr) {}

    // Reads [from, to) and the bytes around it; the view is the stretch.
    struct Stretch {
        const char* data;        // raw bytes
        std::size_t size;
        const char* behind;      // up to kBehind bytes before data, within the text
        std::size_t behindSize;
        const char* ahead;       // up to kAhead bytes after, within the text
        std::size_t aheadSize;
        const char* scan;        // the bytes the break search looks at (narrowed for UTF-16)
        std::size_t scanSize;
        int next;                // the byte after, as NextOf gives it
    };
    Stretch Read(std::uint64_t from, std::uint64_t to, Utf16Narrower& narrower) {
        const std::uint64_t readFrom = from - std::min<std::uint64_t>(kBehind, from - textBegin_);
        const std::uint64_t readTo = std::min<std::uint64_t>(end_, to + kAhead);
        // The copy from the page cache is several times faster when the buffer stands as the
        // file offset does to a cache line.
        const auto base = reinterpret_cast<std::uintptr_t>(buffer_.get());
        char* into = buffer_.get() + ((kAlign - base % kAlign) % kAlign) + readFrom % kAlign;
        ReadExactly(fd_, into, static_cast<std::size_t>(readTo - readFrom), readFrom);
        Stretch s;
        s.behind = into;
        s.behindSize = static_cast<std::size_t>(from - readFrom);
        s.data = into + s.behindSize;
        s.size = static_cast<std::size_t>(to - from);
        s.ahead = s.data + s.size;
        s.aheadSize = static_cast<std::size_t>(readTo - to);
        s.next = NextOf(s.ahead, s.aheadSize, utf16_, bigEndian_);
        if (!utf16_) {
            s.scan = s.data;
            s.scanSize = s.size;
        } else {
            s.scan = narrow_.get();
            s.scanSize = narrower.Narrow(s.data, s.size, narrow_.get());
            if (to == end_) s.scanSize += narrower.Finish(narrow_.get() + s.scanSize);
        }
        return s;
    }

private:
    int fd_;
    std::uint64_t textBegin_;
    std::uint64_t end_;
    std::size_t readSize_;
    bool utf16_;
    bool bigEndian_;
    std::unique_ptr<char[]> buffer_;
    std::unique_ptr<char[]> narrow_;
};

// The first byte of a stretch that is not UTF-8, as a check of the whole text from its start
// finds it; -1 when none. Sequences that begin before the stretch are checked by the one they
// begin in, those that run on past its end here.
std::int64_t IllFormedIn(const BlockReader::Stretch& s, std::uint64_t from) {
    const auto* data = reinterpret_cast<const unsigned char*>(s.data);
    std::size_t skip = 0;
    for (std::size_t back = 1; back <= s.behindSize; ++back) {
        const auto byte = static_cast<unsigned char>(s.behind[s.behindSize - back]);
        if (IsContinuation(byte)) continue;
        const std::size_t owned = SequenceLength(byte) > back ? SequenceLength(byte) - back : 0;
        while (skip < owned && skip < s.size && IsContinuation(data[skip])) ++skip;
        break;
    }
    const Utf8Check check = CheckUtf8(s.data + skip, s.size - skip);
    const std::size_t at = skip + check.validBytes;
    if (check.status == Utf8Check::Valid) return -1;
    if (check.status == Utf8Check::Invalid) return static_cast<std::int64_t>(from + at);
    // A sequence the stretch cuts short: whole with the bytes after it, or ill-formed.
    const std::size_t length = SequenceLength(data[at]);
    const std::size_t have = s.size - at;
    if (have + s.aheadSize < length) return static_cast<std::int64_t>(from + at);
    char whole[4];
    std::memcpy(whole, s.data + at, have);
    std::memcpy(whole + have, s.ahead, length - have);
    return CheckUtf8(whole, length).status == Utf8Check::Valid
               ? -1
               : static_cast<std::int64_t>(from + at);
}

}  // namespace

RowEnds::RowEnds() : lock_(std::make_unique<std::mutex>()) {}
RowEnds::RowEnds(RowEnds&&) noexcept = default;
RowEnds& RowEnds::operator=(RowEnds&&) noexcept = default;
RowEnds::~RowEnds() = default;

bool RowEnds::Scannable(const RowSyntax& syntax) {
    if (syntax.encoding == Encoding::Utf7) return false;
    // Every other byte of a double-byte character is 0x40 or above: never a break or a quote.
    return !(syntax.records && syntax.encoding == Encoding::Ansi && syntax.ansiCodePage != 0 &&
             !IsSingleByteCodePage(syntax.ansiCodePage) &&
             static_cast<unsigned char>(syntax.delimiter) >= 0x40);
}

RowEnds RowEnds::Scan(int fd, std::uint64_t begin, std::uint64_t end, const RowSyntax& syntax,
                      int jobs, bool checkUtf8, const std::stop_token& stop,
                      RowScanSizes sizes) {
    if (!Scannable(syntax)) throw std::invalid_argument("These rows cannot be found in the bytes");
    if (end < begin) throw std::invalid_argument("A range that ends before it begins");
    if (stop.stop_requested()) throw StopRequested();
    RowEnds result;
    result.fd_ = fd;
    result.syntax_ = syntax;
    if (result.syntax_.encoding == Encoding::Utf8NoBOM) result.syntax_.encoding = Encoding::Utf8;
    const Encoding encoding = result.syntax_.encoding;
    const bool utf16 = encoding == Encoding::Utf16LE || encoding == Encoding::Utf16BE;
    const bool bigEndian = encoding == Encoding::Utf16BE;
    const std::size_t unit = utf16 ? 2 : 1;
    result.end_ = end;

    // The reader skips its encoding's mark; a mark alone is one empty row.
    const std::string_view mark = Preamble(encoding);
    result.textBegin_ = begin;
    if (!mark.empty() && end - begin >= mark.size()) {
        char head[4];
        ReadExactly(fd, head, mark.size(), begin);
        if (std::string_view(head, mark.size()) == mark) result.textBegin_ = begin + mark.size();
    }
    const std::uint64_t textBegin = result.textBegin_;
    const std::uint64_t length = end - textBegin;

    jobs = std::max(jobs, 1);
    std::size_t pieceSize = sizes.piece;
    if (pieceSize == 0) {
        pieceSize = static_cast<std::size_t>(
            std::max<std::uint64_t>(kDefaultPiece, (length + kMostPieces - 1) / kMostPieces));
    }
    pieceSize = (pieceSize + unit - 1) / unit * unit;
    std::size_t readSize = std::max(sizes.read != 0 ? sizes.read : kDefaultRead, pieceSize);
    readSize = (readSize + pieceSize - 1) / pieceSize * pieceSize;
    std::size_t blockSize = sizes.block;
    if (blockSize == 0) {
        // Enough blocks that the threads share the work out evenly, few enough to keep small.
        blockSize = static_cast<std::size_t>(std::clamp<std::uint64_t>(
            length / (static_cast<std::uint64_t>(jobs) * 8), kMinBlock, kMaxBlock));
    }
    blockSize = (blockSize + readSize - 1) / readSize * readSize;
    result.pieceSize_ = pieceSize;

    const std::size_t count = static_cast<std::size_t>((length + blockSize - 1) / blockSize);
    result.blocks_.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        result.blocks_[i].from = textBegin + i * static_cast<std::uint64_t>(blockSize);
        result.blocks_[i].to = std::min<std::uint64_t>(end, result.blocks_[i].from + blockSize);
    }

    const bool records = result.syntax_.records;
    const char delimiter = result.syntax_.delimiter;
    // Line breaks of the raw bytes for the line of an ill-formed byte: the rows' own count
    // when rows are lines of 8-bit text.
    const bool ownBreaks = checkUtf8 && (records || utf16);

    const auto scanBlock = [&](Block& block, BlockReader& reader) {
        Utf16Narrower narrower(bigEndian);
        BreakTally raw;
        RecordQuotes quotes[kStarts] = {QuotesAt(Start::FieldStart, delimiter),
                                        QuotesAt(Start::Plain, delimiter),
                                        QuotesAt(Start::Quoted, delimiter)};
        const std::size_t pieces = static_cast<std::size_t>(
            (block.to - block.from + pieceSize - 1) / pieceSize);
        const int starts = records ? kStarts : 1;
        for (int k = 0; k < starts; ++k) {
            block.pieceEnds[k].reserve(pieces);
            if (records) block.pieceStarts[k].reserve(pieces);
        }
        int next = -1;
        for (std::uint64_t at = block.from; at < block.to; at += readSize) {
            if (stop.stop_requested()) throw StopRequested();
            const std::uint64_t to = std::min<std::uint64_t>(block.to, at + readSize);
            const BlockReader::Stretch s = reader.Read(at, to, narrower);
            if (at == block.from) block.quoteFirst = s.scanSize > 0 && s.scan[0] == '"';
            if (s.scanSize > 0) block.lastByte = static_cast<unsigned char>(s.scan[s.scanSize - 1]);
            next = s.next;
            if (checkUtf8 && block.illFormedAt < 0) {
                block.illFormedAt = IllFormedIn(s, at);
                if (ownBreaks) raw.add(s.data, s.size);
            }
            // Piece by piece, each CR settled by the byte after it.
            const std::size_t step = pieceSize / unit;
            for (std::size_t from = 0; from < s.scanSize; from += step) {
                const std::size_t size = std::min(step, s.scanSize - from);
                const int after =
                    from + size < s.scanSize ? static_cast<unsigned char>(s.scan[from + size])
                                             : s.next;
                const char* const piece = s.scan + from;
                // Lines, and records in a piece without quotes (most), are counted at once.
                const bool quoteFree = records && std::memchr(piece, '"', size) == nullptr;
                std::uint32_t lineEnds = 0;
                if (!records || quoteFree) {
                    BreakTally lines;
                    lines.add(piece, size);
                    lineEnds = static_cast<std::uint32_t>(lines.breaks(after));
                }
                if (!records) {
                    block.pieceEnds[0].push_back(lineEnds);
                    block.ends[0] += lineEnds;
                    continue;
                }
                const auto last = static_cast<unsigned char>(piece[size - 1]);
                const bool endsField = last == '\n' || last == '\r' || last == delimiter;
                for (int k = 0; k < kStarts; ++k) {
                    if (k == static_cast<int>(Start::Plain) && !block.quoteFirst) continue;
                    std::uint32_t ends = 0;
                    block.pieceStarts[k].push_back(StartAfter(quotes[k]));
                    if (quoteFree) {
                        // Inside quotes the whole piece stays there; outside every break ends
                        // a record.
                        if (!quotes[k].inQuotes()) {
                            ends = lineEnds;
                            quotes[k].Settle(false, false, endsField);
                        }
                    } else {
                        FindEnds(piece, size, after, &quotes[k], [&](std::size_t) {
                            ++ends;
                            return false;
                        });
                    }
                    block.pieceEnds[k].push_back(ends);
                    block.ends[k] += ends;
                }
            }
        }
        if (records) {
            for (int k = 0; k < kStarts; ++k) block.after[k] = StartAfter(quotes[k]);
            if (!block.quoteFirst) {
                block.ends[1] = block.ends[0];
                block.after[1] = block.after[0];
                block.pieceEnds[1] = block.pieceEnds[0];
                block.pieceStarts[1] = block.pieceStarts[0];
            }
        }
        // Raw breaks stop at an ill-formed byte: only those before it are asked for.
        if (checkUtf8 && block.illFormedAt < 0) {
            block.breaks = ownBreaks ? raw.breaks(next) : block.ends[0];
        }
    };

    // The blocks in turns: each thread takes the next one not taken.
    std::atomic<std::size_t> nextBlock{0};
    std::atomic<bool> failed{false};
    std::exception_ptr failure;
    std::mutex failureLock;
    const auto work = [&] {
        try {
            BlockReader reader(fd, textBegin, end, readSize, utf16, bigEndian);
            for (;;) {
                const std::size_t i = nextBlock.fetch_add(1);
                if (i >= count || failed.load()) return;
                scanBlock(result.blocks_[i], reader);
            }
        } catch (...) {
            std::lock_guard<std::mutex> hold(failureLock);
            if (!failure) failure = std::current_exception();
            failed.store(true);
        }
    };
    const std::size_t threads = std::min<std::size_t>(static_cast<std::size_t>(jobs), count);
    if (threads <= 1) {
        work();
    } else {
        std::vector<std::jthread> helpers;
        helpers.reserve(threads - 1);
        try {
            for (std::size_t t = 1; t < threads; ++t) helpers.emplace_back(work);
        } catch (const std::system_error&) {
            // Fewer threads than asked for: those there are do the work.
        }
        work();
    }
    if (failure) std::rethrow_exception(failure);

    // Each block's start comes from the end of the one before it.
    Start state = Start::FieldStart;
    std::uint64_t rows = 0;
    for (Block& block : result.blocks_) {
        Start start = state;
        if (start == Start::Plain && !block.quoteFirst) start = Start::FieldStart;
        const int k = records ? static_cast<int>(start) : 0;
        block.start = start;
        block.rowsBefore = rows;
        rows += block.ends[k];
        block.rowsThrough = rows;
        state = block.after[k];
        // Only what holds is kept.
        if (k != 0) {
            block.pieceEnds[0] = std::move(block.pieceEnds[k]);
            block.pieceStarts[0] = std::move(block.pieceStarts[k]);
        }
        for (int other = 1; other < kStarts; ++other) {
            block.pieceEnds[other] = {};
            block.pieceStarts[other] = {};
        }
    }
    if (length == 0) {
        rows = textBegin != begin ? 1 : 0;
    } else {
        const unsigned char last = result.blocks_.back().lastByte;
        const bool open = (last != '\n' && last != '\r') || (records && state == Start::Quoted);
        rows += open ? 1 : 0;
    }
    result.rows_ = rows;

    if (checkUtf8) {
        std::uint64_t breaks = 0;
        for (const Block& block : result.blocks_) {
            if (block.illFormedAt < 0) {
                breaks += block.breaks;
                continue;
            }
            result.utf8_ = false;
            // The breaks before the byte, which is no LF: a CR right before it is a break.
            BlockReader reader(fd, textBegin, end, readSize, false, false);
            BreakTally tally;
            Utf16Narrower unused(false);
            const auto bad = static_cast<std::uint64_t>(block.illFormedAt);
            for (std::uint64_t at = block.from; at < bad; at += readSize) {
                const std::uint64_t to = std::min<std::uint64_t>(bad, at + readSize);
                const BlockReader::Stretch s = reader.Read(at, to, unused);
                tally.add(s.data, s.size);
            }
            breaks += tally.breaks(0);
            result.illFormedLine_ = static_cast<std::int64_t>(breaks) + 1;
            break;
        }
    }
    return result;
}

std::uint64_t RowEnds::After(std::uint64_t k) const {
    if (k == 0) return textBegin_;
    if (k > rows_) throw std::out_of_range("No such row");
    // The block whose bytes hold row k's break; none for a last row that has no break.
    const auto found = std::lower_bound(
        blocks_.begin(), blocks_.end(), k,
        [](const Block& block, std::uint64_t row) { return block.rowsThrough < row; });
    if (found == blocks_.end()) return end_;
    const Block& block = *found;
    const auto index = static_cast<std::size_t>(found - blocks_.begin());
    // Then its piece.
    std::uint64_t row = block.rowsBefore;
    std::size_t piece = 0;
    while (row + block.pieceEnds[0][piece] < k) row += block.pieceEnds[0][piece++];
    std::uint64_t at = block.from + piece * static_cast<std::uint64_t>(pieceSize_);
    const std::uint64_t to = std::min<std::uint64_t>(block.to, at + pieceSize_);
    Start start = syntax_.records ? block.pieceStarts[0][piece] : Start::FieldStart;
    {
        // From the last row found when it lies in this piece before row k; after a row's end a
        // record starts afresh.
        std::lock_guard<std::mutex> hold(*lock_);
        if (cursor_.block == index && cursor_.at >= at && cursor_.at < to && cursor_.row <= k &&
            cursor_.row > row) {
            if (cursor_.row == k) return cursor_.at;
            at = cursor_.at;
            row = cursor_.row;
            start = Start::FieldStart;
        }
    }
    const bool utf16 =
        syntax_.encoding == Encoding::Utf16LE || syntax_.encoding == Encoding::Utf16BE;
    const std::uint64_t unit = utf16 ? 2 : 1;
    RecordQuotes quotes = QuotesAt(start, syntax_.delimiter);
    // A few KiB at a time: the end is often near.
    const std::size_t step = std::min(pieceSize_, kFindStep) / unit * unit;
    BlockReader reader(fd_, textBegin_, end_, step, utf16, syntax_.encoding == Encoding::Utf16BE);
    Utf16Narrower narrower(syntax_.encoding == Encoding::Utf16BE);
    std::uint64_t past = 0;
    for (; row < k && at < to; at += step) {
        const BlockReader::Stretch s = reader.Read(at, std::min<std::uint64_t>(to, at + step),
                                                   narrower);
        FindEnds(s.scan, s.scanSize, s.next, syntax_.records ? &quotes : nullptr,
                 [&](std::size_t end) {
                     if (++row < k) return false;
                     past = at + end * unit;
                     return true;
                 });
    }
    if (row != k) throw std::logic_error("A row's end was not found where the scan counted it");
    std::lock_guard<std::mutex> hold(*lock_);
    cursor_ = {index, k, past};
    return past;
}

}  // namespace pw::engine
