#pragma once
// The ends of a regular file's rows, found by several threads, so that a split can hand whole
// packages (byte ranges) to workers of its own.
//
// A row is what the line reader reading the same bytes (detection off, the given encoding)
// hands out as one: it ends at LF, CR LF or a lone CR, the last one needs no break, a
// byte-order mark of the encoding at the start is skipped (a mark alone is one empty row); in
// records mode a break inside a quoted field (record_quotes.h) belongs to its row. UTF-16 is
// looked at in whole units from the start (after the mark); an odd last byte ends the last row.
//
// The bytes are cut into blocks of a few MiB, each read with pread by one of the threads; each
// block is scanned from every state the record's quotes can be in at its start, and the states
// are chained over the blocks in order afterwards. Memory: a count for each piece of 16 KiB
// (at most 262,144 pieces: larger ones for a larger file); After() scans one piece again.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stop_token>
#include <vector>

#include "text/encodings.h"

namespace pw::engine {

struct RowSyntax {
    Encoding encoding;          // of the input's bytes (UTF-16 LE/BE: 2-byte units)
    bool records = false;       // a line break inside double quotes belongs to its row
    char delimiter = ',';       // records: a quote opens a field only as its first character
    int ansiCodePage = 0;       // Ansi: the code page (0: one byte a character)
};

// Sizes of a scan, in bytes; 0 chooses. Small ones let a test cut a small text many ways.
struct RowScanSizes {
    std::size_t block = 0;  // what a thread takes at a time (rounded up to the read size)
    std::size_t read = 0;   // one pread (rounded up to the piece size)
    std::size_t piece = 0;  // rows are counted per piece: After() reads one piece again
};

class RowEnds {
public:
    // Whether rows of this syntax can be found in the bytes: not in UTF-7, whose line breaks
    // can be encoded, nor records in a double-byte code page (932, 936, 949, 950) whose
    // delimiter is a byte that can end a character ('|'), as it would then open quotes.
    static bool Scannable(const RowSyntax& syntax);
    // Scans bytes [begin, end) of fd; checkUtf8: also tells whether they are UTF-8 throughout.
    // jobs: threads to scan with (at least 1). Only a Scannable syntax (else
    // std::invalid_argument).
    // Throws StopRequested when stop is requested, platform::SystemError when a read fails,
    // SplitError "Input file changed while it was being split" when the file ends early.
    static RowEnds Scan(int fd, std::uint64_t begin, std::uint64_t end, const RowSyntax& syntax,
                        int jobs, bool checkUtf8, const std::stop_token& stop,
                        RowScanSizes sizes = {});

    RowEnds(RowEnds&&) noexcept;
    RowEnds& operator=(RowEnds&&) noexcept;
    ~RowEnds();

    // Rows, a last one without a line break included.
    std::uint64_t rows() const { return rows_; }
    // Offset just past row k (1..rows()), its break included; After(0) is begin, or just past
    // a byte-order mark at begin. Reads one piece of the file again (16 KiB, from where the
    // last call stopped when that was in the same piece before row k, up to the row's end);
    // safe from several threads at once. Throws as Scan does.
    std::uint64_t After(std::uint64_t k) const;
    // checkUtf8 only: whether the bytes after a mark are well-formed UTF-8 throughout.
    bool utf8() const { return utf8_; }
    // checkUtf8 and !utf8(): the line (from 1, counted from begin by LF, CR LF and lone CR)
    // that holds the first byte that is not UTF-8, as the warning of automatic detection
    // gives it; 0 otherwise.
    std::int64_t firstIllFormedLine() const { return illFormedLine_; }

    // One block's part in the text; see row_ends.cpp.
    struct Block;

private:
    RowEnds();

    int fd_ = -1;
    RowSyntax syntax_{};
    std::uint64_t textBegin_ = 0;  // past the mark
    std::uint64_t end_ = 0;
    std::size_t pieceSize_ = 0;
    std::vector<Block> blocks_;
    std::uint64_t rows_ = 0;
    bool utf8_ = true;
    std::int64_t illFormedLine_ = 0;
    // Where the last After() stopped: row `row` ends at `at`, in that block.
    struct Cursor {
        std::size_t block = 0;
        std::uint64_t row = 0;
        std::uint64_t at = 0;
    };
    mutable std::unique_ptr<std::mutex> lock_;
    mutable Cursor cursor_;
};

}  // namespace pw::engine
