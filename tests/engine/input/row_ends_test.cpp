// The rows' ends found by several threads against the split's own line reader: every row the
// scan cuts out reads back as the reader's row, whatever the block and read sizes (so that
// records, CR LF pairs, UTF-16 units and UTF-8 sequences straddle the blocks) and threads.

#include "engine/input/row_ends.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/input/encoding_detection.h"
#include "engine/input/line_reader.h"
#include "engine/job/split_error.h"
#include "support/temp_dir.h"
#include "text/utf8.h"

namespace pw::engine {
namespace {

// Serves the bytes of a string once, from front to back. A Read past the last byte returns 0,
// because the smallest of the three limits is then what is left, and that 0 is the end of the
// input. The position only moves forward, so each reader or check needs a source of its own.
class StringSource final : public ByteSource {
public:
    explicit StringSource(std::string bytes) : bytes_(std::move(bytes)) {}
    size_t Read(char* buffer, size_t size) override {
        // A few bytes at a time, so that the reader's own blocks cut everything too.
        const size_t n = std::min({size, size_t{3}, bytes_.size() - at_});
        std::copy_n(bytes_.data() + at_, n, buffer);
        at_ += n;
        return n;
    }

private:
    std::string bytes_;
    size_t at_ = 0;
};

// The break is part of the comparison, so a row cut off before the LF of its CR LF differs from
// the expected one even where the text is the same.
struct Row {
    std::string text;
    LineReader::Break end;
    bool operator==(const Row&) const = default;
};

// The rows a reader of these bytes hands out, each put together from its pieces.
std::vector<Row> ReaderRows(const std::string& bytes, Encoding encoding, bool records,
                            char delimiter) {
    // The encoding is given and detection is off: the same function reads single rows cut from the
    // middle of a file, where a guess from the few bytes at hand could differ from the case's
    // encoding.
    LineReader reader(std::make_unique<StringSource>(bytes), encoding, /*detectBOM=*/false, 1252,
                      3);
    // Pieces this small make longer rows arrive in several ReadLine calls; the loop below joins
    // them until lineComplete() says that the row has ended.
    reader.SetPieceSize(4);
    reader.SetRecords(records, delimiter);
    std::vector<Row> rows;
    std::string text;
    bool open = false;
    while (!reader.EndOfInput()) {
        text += reader.ReadLine();
        open = !reader.lineComplete();
        if (!open) {
            rows.push_back({text, reader.lastBreak()});
            text.clear();
        }
    }
    // Bytes that end without a break still leave a row. The flag decides, not the text, so that an
    // open row with no text counts too, while input that ends right after a break adds no extra
    // row.
    if (open) rows.push_back({text, LineReader::Break::None});
    return rows;
}

// Writes no byte order mark; the cases that want one put it in front. The loop ends when p lands
// exactly on the end, so the argument has to be well-formed UTF-8.
std::string Utf16(const std::string& utf8, bool bigEndian) {
    std::string out;
    const auto put = [&](char16_t unit) {
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        out += bigEndian ? high : low;
        out += bigEndian ? low : high;
    };
    for (const char* p = utf8.data(); p != utf8.data() + utf8.size();) {
        char32_t cp = 0;
        p += GetUtf8(p, utf8.data() + utf8.size(), cp);
        // Code points above U+FFFF take two units. For U+1D11E the rest is 0xD11E: its upper bits
        // give 0x34 and its low ten 0x11E, so the units are D834 and DD1E.
        if (cp >= 0x10000) {
            put(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            put(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            put(static_cast<char16_t>(cp));
        }
    }
    return out;
}

// One input and how to cut it. The expected rows are not written down here: ReaderRows works them
// out from the same fields that are given to the scan.
struct Case {
    const char* name;
    std::string bytes;
    Encoding encoding;
    bool records;
    char delimiter = ',';
};

std::vector<Case> Cases() {
    // Used both as records and as plain lines, so the same breaks must be kept inside a row in one
    // case and end it in the other. It also has quotes where they are easily misread: doubled,
    // inside an unquoted field, and after a closing quote.
    const std::string quoted =
        "id,text\n1,\"two\nlines\"\n2,\"a \"\"b\"\"\r\nc\"\r\n3,5ft10\",z\n4,\"q\"x\"\n\"y\n"
        "5,\"\r\"\r6,last";
    // A quote open over many breaks, so that blocks start inside it.
    const std::string longQuote = "1,\"" + std::string(10, 'x') + "\n\n\r\n" +
                                  std::string(7, 'y') + "\r\"\"\n\",z\n2,\"\"\n";
    // Units whose bytes hold 0A and 0D: only whole units may be taken for breaks.
    const std::string units = "a\xE0\xB4\x8A,\xE0\xA8\x8D\n\xE2\x88\x8A\r\n\xF0\x9D\x84\x9E\r";
    // In the big-endian cases U+0D0A is stored as the bytes 0D 0A, which a search byte by byte
    // would take for a CR LF. In the last case the bytes are 61 00 0A 00 0A: the final 0A is half
    // a unit, not a second break.
    return {
        {"empty", "", Encoding::Utf8, false},
        {"lines", "a,b\n1,2\n", Encoding::Utf8, false},
        {"no final break", "a\nbb\nccc", Encoding::Ansi, false},
        {"breaks of every kind", "a\r\nb\rc\r\r\nd\n\n\re\r", Encoding::Ansi, false},
        {"UTF-8 with its mark", "\xEF\xBB\xBF\xC3\xA9,\xC3\xBC\n\xE2\x82\xAC\r\n\xF0\x9D\x84\x9E",
         Encoding::Utf8, false},
        {"a mark alone", "\xEF\xBB\xBF", Encoding::Utf8, false},
        {"a mark and a break", "\xEF\xBB\xBF\n", Encoding::Utf8NoBOM, false},
        {"quoted breaks", quoted, Encoding::Utf8, true},
        {"quoted breaks as lines", quoted, Encoding::Utf8, false},
        {"a long quote", longQuote, Encoding::Utf8, true},
        {"semicolons", "a;\"b;\nc\";d\n\"e\"\"\n\";f\r\n;\"\"\n", Encoding::Ansi, true, ';'},
        {"an unclosed quote", "a,b\n1,\"open\nto the end\n", Encoding::Utf8, true},
        {"quote first in a block", "\"a\"\n\"b\n\"\n", Encoding::Utf8, true},
        {"UTF-16 LE with its mark", "\xFF\xFE" + Utf16(quoted, false), Encoding::Utf16LE, true},
        {"UTF-16 LE lines", "\xFF\xFE" + Utf16(units + quoted, false), Encoding::Utf16LE, false},
        {"UTF-16 BE", Utf16(units, true), Encoding::Utf16BE, false},
        {"UTF-16 BE records", Utf16("\"\xE0\xB4\x8A\n\",\r\n" + units, true), Encoding::Utf16BE,
         true},
        {"UTF-16 odd last byte", Utf16("a\nb\r\n", false) + "c", Encoding::Utf16LE, false},
        {"UTF-16 odd byte after a break", Utf16("a\n", false) + "\n", Encoding::Utf16LE, true},
    };
}

// The file of a case, open for reading.
class Fixture {
public:
    // When the open fails the destructor does not run, so no invalid descriptor is closed; dir_ is
    // already built and is still destroyed.
    explicit Fixture(const std::string& bytes) {
        test::WriteBytes(dir_ / "input", bytes);
        fd_ = ::open((dir_ / "input").c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) throw std::runtime_error("cannot open the fixture");
    }
    // The descriptor is closed before dir_ goes, since members are destroyed after this body.
    ~Fixture() { ::close(fd_); }
    int fd() const { return fd_; }

private:
    test::TempDir dir_;
    int fd_ = -1;
};

// Blocks, reads and pieces of a byte or a few; the sizes a split takes.
constexpr RowScanSizes kSizes[] = {{1, 1, 1}, {3, 1, 1},  {2, 2, 1},    {7, 3, 1},  {5, 5, 5},
                                   {9, 3, 3}, {12, 4, 2}, {64, 16, 4}, {0, 0, 0}};
// Seven threads outnumber the blocks of a short input: 8 bytes in blocks of 7 make only two.
constexpr int kJobs[] = {1, 2, 7};

// The reader's rows are worked out once for each case and compared with 27 scans: nine sets of
// sizes, each with three numbers of threads.
TEST(RowEndsTest, EveryRowReadsBackAsTheReadersRow) {
    for (const Case& c : Cases()) {
        const std::vector<Row> expected = ReaderRows(c.bytes, c.encoding, c.records, c.delimiter);
        Fixture file(c.bytes);
        const RowSyntax syntax{c.encoding, c.records, c.delimiter};
        for (const RowScanSizes sizes : kSizes) {
            for (const int jobs : kJobs) {
                SCOPED_TRACE(std::string(c.name) + ", block " + std::to_string(sizes.block) +
                             ", read " + std::to_string(sizes.read) + ", piece " +
                             std::to_string(sizes.piece) + ", jobs " + std::to_string(jobs));
                const RowEnds ends = RowEnds::Scan(file.fd(), 0, c.bytes.size(), syntax, jobs,
                                                   false, {}, sizes);
                // Has to stop the test on a mismatch, because the loop below indexes expected by
                // the scan's row numbers.
                ASSERT_EQ(ends.rows(), expected.size());
                std::vector<std::uint64_t> after;
                // There is one offset more than there are rows: After(0) is where the first row
                // starts and After(k) where row k ends. For "a,b\n1,2\n" they are 0, 4 and 8.
                for (std::uint64_t k = 0; k <= ends.rows(); ++k) after.push_back(ends.After(k));
                if (!expected.empty()) {
                    // The last row reaches the end of the file, so left-over bytes such as half a
                    // UTF-16 unit belong to it and are not dropped.
                    EXPECT_EQ(after.back(), c.bytes.size());
                }
                for (std::uint64_t k = 1; k <= ends.rows(); ++k) {
                    // Equal offsets are allowed, for a row without bytes. Falling ones must stop
                    // the test here: the unsigned difference below would wrap to a huge length.
                    ASSERT_LE(after[k - 1], after[k]) << "row " << k;
                    // Each range is read alone by a fresh reader and must give exactly one row. A
                    // cut in the wrong place shows up as a different number of rows, another text
                    // or another break.
                    const std::string range =
                        c.bytes.substr(after[k - 1], after[k] - after[k - 1]);
                    const std::vector<Row> got =
                        ReaderRows(range, c.encoding, c.records, c.delimiter);
                    // A mark alone is a row without bytes.
                    if (range.empty()) {
                        // With no bytes to read back there is no got[0] to compare, so the
                        // expected text alone is checked.
                        EXPECT_TRUE(expected[k - 1].text.empty()) << "row " << k;
                        continue;
                    }
                    ASSERT_EQ(got.size(), 1u) << "row " << k;
                    EXPECT_EQ(got[0], expected[k - 1]) << "row " << k;
                }
                // Asked for out of order, the same offsets.
                for (std::uint64_t k = ends.rows() + 1; k-- > 0;) {
                    // With 2 rows k starts at 3 and is lowered before each pass, so the body sees
                    // 2, 1 and 0 and never a wrapped value.
                    EXPECT_EQ(ends.After(k), after[k]) << "row " << k;
                }
            }
        }
    }
}

// The expected answers come from IsValidUtf8Stream and IllFormedUtf8Line over the same bytes. No
// case holds a quote, so reading records or plain lines must give the same line.
TEST(RowEndsTest, TellsUtf8AndTheLineOfTheFirstIllFormedByte) {
    // In the last case, with blocks of 3, the FF at offset 5 is in the second block and the 80 at
    // offset 7 in the third. The earlier fault must win whichever thread finishes first, and its
    // line depends on the two breaks in the first block.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"well-formed", "\xEF\xBB\xBF\xC3\xA9\n\xE2\x82\xAC\r\n\xF0\x9D\x84\x9E\n"},
        {"empty", ""},
        {"a stray continuation byte", "ab\ncd\r\n\x80x\n"},
        {"after a lone CR", "a\rb\r\xC3(\n"},
        {"a sequence cut short by a break", "a\n\xE2\x82\nb\n"},
        {"cut short by the end", "x\ny\n\xF0\x9D\x84"},
        {"a surrogate", "1\n2\n3\n\xED\xA0\x80\n"},
        {"an overlong form after a long line", std::string(40, 'z') + "\n\xC0\xAF"},
        {"two faults, the first counts", "\n\n\xE2\x82\xAC\xFF\n\x80"},
    };
    for (const auto& c : cases) {
        // Each check uses up its source, so the two cannot share one.
        StringSource forCheck(c.bytes);
        StringSource forLine(c.bytes);
        const bool utf8 = IsValidUtf8Stream(forCheck);
        const std::int64_t line = IllFormedUtf8Line(forLine);
        Fixture file(c.bytes);
        for (const bool records : {false, true}) {
            for (const RowScanSizes sizes : kSizes) {
                for (const int jobs : kJobs) {
                    SCOPED_TRACE(std::string(c.name) + (records ? ", records" : "") +
                                 ", block " + std::to_string(sizes.block) + ", read " +
                                 std::to_string(sizes.read) + ", piece " +
                                 std::to_string(sizes.piece) + ", jobs " + std::to_string(jobs));
                    const RowEnds ends =
                        RowEnds::Scan(file.fd(), 0, c.bytes.size(),
                                      {Encoding::Utf8, records, ','}, jobs, true, {}, sizes);
                    EXPECT_EQ(ends.utf8(), utf8);
                    EXPECT_EQ(ends.firstIllFormedLine(), line);
                }
            }
        }
    }
}

// The third argument is an end offset, not a length, and the results are offsets in the file, not
// in the range. From 5 to 12 lie "r1\n", ending at 8, and "r2\r\n", ending at 12; "head" and "r3"
// stay out.
TEST(RowEndsTest, ScansOnlyTheRangeAskedFor) {
    const std::string bytes = "head\nr1\nr2\r\nr3";
    Fixture file(bytes);
    const RowEnds ends =
        RowEnds::Scan(file.fd(), 5, 12, {Encoding::Utf8}, 2, false, {}, {2, 1, 1});
    ASSERT_EQ(ends.rows(), 2u);
    EXPECT_EQ(ends.After(0), 5u);
    EXPECT_EQ(ends.After(1), 8u);
    EXPECT_EQ(ends.After(2), 12u);
}

TEST(RowEndsTest, FailuresAndStops) {
    const std::string bytes(100, '\n');
    Fixture file(bytes);
    std::stop_source stop;
    // Requested before the scan starts, so the result does not depend on timing.
    stop.request_stop();
    EXPECT_THROW(RowEnds::Scan(file.fd(), 0, bytes.size(), {Encoding::Utf8}, 3, false,
                               stop.get_token(), {4, 4, 4}),
                 StopRequested);
    // A file shorter than the range has changed under the run.
    EXPECT_THROW(RowEnds::Scan(file.fd(), 0, bytes.size() + 10, {Encoding::Utf8}, 3, false, {},
                               {4, 4, 4}),
                 SplitError);
    // A read that fails is reported as the system's error, unlike the short file above, which is a
    // SplitError.
    EXPECT_THROW(RowEnds::Scan(-1, 0, bytes.size(), {Encoding::Utf8}, 3, false, {}, {4, 4, 4}),
                 platform::SystemError);
    EXPECT_THROW(RowEnds::Scan(file.fd(), 0, bytes.size(), {Encoding::Utf7}, 1, false, {}),
                 std::invalid_argument);
}

// Rows whose ends the bytes cannot tell: UTF-7, and records in a double-byte code page with a
// delimiter that can be the second byte of a character (0x83 0x7C is one character in 932: the
// quote after it is an ordinary one).
TEST(RowEndsTest, RefusesWhatTheBytesCannotTell) {
    EXPECT_FALSE(RowEnds::Scannable({Encoding::Utf7}));
    EXPECT_FALSE(RowEnds::Scannable({Encoding::Ansi, true, '|', 932}));
    // Without records, quotes and delimiters do not matter, so the code page that was refused
    // above can be scanned.
    EXPECT_TRUE(RowEnds::Scannable({Encoding::Ansi, false, '|', 932}));
    // Second bytes in code page 936 start at 0x40 and ';' is 0x3B, so this delimiter cannot be
    // half of a character.
    EXPECT_TRUE(RowEnds::Scannable({Encoding::Ansi, true, ';', 936}));
    EXPECT_TRUE(RowEnds::Scannable({Encoding::Ansi, true, '|', 1252}));
    // In UTF-8 the bytes of a longer sequence are all 0x80 or above, so a '|' byte is always the
    // character itself.
    EXPECT_TRUE(RowEnds::Scannable({Encoding::Utf8, true, '|'}));
    // Taken byte by byte, the 0x7C after 0x83 would be a delimiter and the quote after it would
    // open a field, hiding the break after x: one row where there are two. Scan has to throw, not
    // return such ends.
    const std::string bytes = "a|\x83\x7C\"x\ny\"\n";
    Fixture file(bytes);
    EXPECT_THROW(RowEnds::Scan(file.fd(), 0, bytes.size(), {Encoding::Ansi, true, '|', 932}, 2,
                               false, {}),
                 std::invalid_argument);
}

}  // namespace
}  // namespace pw::engine
