// The one row counter against the split's own line reader: the same rows in every encoding, with
// and without a byte-order mark, as lines and as records, however the bytes arrive.

#include "engine/input/row_counter.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/input/inspection.h"
#include "engine/input/line_reader.h"
#include "engine/input/record_sample.h"
#include "support/temp_dir.h"

namespace pw::engine {
namespace {

// The bytes of a string, handed out at most `piece` at a time.
class PieceSource final : public ByteSource {
public:
    PieceSource(std::string bytes, std::size_t piece) : bytes_(std::move(bytes)), piece_(piece) {}
    size_t Read(char* buffer, size_t size) override {
        const size_t n = std::min({size, piece_, bytes_.size() - at_});
        std::copy_n(bytes_.data() + at_, n, buffer);
        at_ += n;
        return n;
    }

private:
    std::string bytes_;
    std::size_t piece_;
    std::size_t at_ = 0;
};

// Rows as a split hands them to its packages: its reader (mark detection on, long rows in
// pieces), each row ended by its last piece, one the input leaves open counted too.
std::int64_t ReaderRows(const std::string& bytes, Encoding encoding, bool records,
                        std::size_t block) {
    LineReader reader(std::make_unique<PieceSource>(bytes, block), encoding, /*detectBOM=*/true,
                      1252, block);
    reader.SetPieceSize(block);
    // Records are cut by the delimiter found in the first of them, as a split without one cuts.
    if (records) reader.SetRecords(true, DetectDelimiterAhead(reader));
    std::int64_t rows = 0;
    bool open = false;
    while (!reader.EndOfInput()) {
        reader.ReadLine();
        open = !reader.lineComplete();
        rows += !open;
    }
    return rows + open;
}

std::int64_t Counted(const std::string& bytes, Encoding encoding, bool records,
                     std::size_t block, std::size_t piece) {
    PieceSource source(bytes, piece);
    return CountRows(source, {.encoding = encoding, .records = records}, {}, block);
}

std::string Utf16(const std::u16string& text, bool bigEndian, bool mark) {
    std::string bytes;
    if (mark) bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char16_t unit : text) {
        const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    }
    return bytes;
}

// Texts where the rules of rows matter, as UTF-16 units; each is tried as UTF-16 in both byte
// orders (with and without a mark) and, where it is 8-bit, as bytes.
const std::u16string kTexts[] = {
    u"",
    u"a",
    u"a\r\nb\r\nc\r\n",
    u"a\rb\nc\r\nd",
    u"\r\n\r\n\n\r",
    u"id,v\r\n1,\"x\r\ny\"\r\n2,z",
    u"\"open\nto the end",
    u"a,\"\"\"\",b\n\"\"\n",
    u"\u010A\u0D0D\u0A00\u0D00\n",   // units that hold break bytes are no breaks
    u"\u2028\u0085x\n\uFEFFy",        // other line separators are text
    u"\xE9t\xE9\r\n\xFC" u"ber\r",
    u"\xD800\n\xDC00\r\n",            // lone surrogates
    u"\"quoted\r\nfirst\",b\r\nc,d\r\n",  // a quote first of all, also after a mark
    u"a;\"x\ny\";b\nc;d;e\n",            // a quote after the delimiter found
    u"5ft10\",Paris\nAnn,6ft\n",           // a quote inside a field is text
};

TEST(CountRowsTest, AgreesWithTheSplitsReaderInEveryEncoding) {
    std::vector<std::pair<std::string, std::string>> inputs;  // name, bytes
    int n = 0;
    for (const std::u16string& text : kTexts) {
        const std::string name = "text " + std::to_string(n++);
        for (const bool big : {false, true}) {
            for (const bool mark : {false, true}) {
                inputs.emplace_back(name + (big ? " BE" : " LE") + (mark ? " marked" : ""),
                                    Utf16(text, big, mark));
            }
        }
        if (std::all_of(text.begin(), text.end(), [](char16_t u) { return u < 0x100; })) {
            std::string bytes(text.begin(), text.end());
            inputs.emplace_back(name + " bytes", bytes);
            inputs.emplace_back(name + " UTF-8 marked", "\xEF\xBB\xBF" + bytes);
        }
    }
    inputs.emplace_back("odd byte", std::string("\xFF\xFE" "a\0\n\0b", 7));
    inputs.emplace_back("odd byte after a break", std::string("a\0\n\0\r", 5));
    inputs.emplace_back("mark alone", "\xFF\xFE");
    inputs.emplace_back("UTF-8 mark alone", "\xEF\xBB\xBF");
    inputs.emplace_back("mark then break", std::string("\xFE\xFF\0\n", 4));
    inputs.emplace_back("UTF-7", "+/v8-a\r\nb+AAo-c\nd");

    for (const auto& [name, bytes] : inputs) {
        for (const Encoding encoding : {Encoding::Ansi, Encoding::Utf8, Encoding::Utf16LE,
                                        Encoding::Utf16BE, Encoding::Utf7}) {
            for (const bool records : {false, true}) {
                SCOPED_TRACE(name + ", encoding " + std::to_string(static_cast<int>(encoding)) +
                             (records ? ", records" : ""));
                std::int64_t expected = 0;
                try {
                    expected = ReaderRows(bytes, encoding, records, 4096);
                } catch (const DecodingError&) {
                    continue;  // the split refuses it: nothing to agree with
                }
                for (const std::size_t block : {1u, 2u, 3u, 5u, 64u, 4096u}) {
                    EXPECT_EQ(expected, ReaderRows(bytes, encoding, records, block))
                        << "reader, block " << block;
                    for (const std::size_t piece : {std::size_t{1}, std::size_t{3}, block}) {
                        EXPECT_EQ(expected, Counted(bytes, encoding, records, block, piece))
                            << "block " << block << ", piece " << piece;
                    }
                }
            }
        }
    }
}

TEST(CountRowsTest, RowsOfEachEncoding) {
    const std::u16string rows = u"id,name\r\n1,\xE9t\xE9\r\n2,\"two\r\nlines\"\r\n";
    const std::string ascii = "id,name\r\n1,x\r\n2,\"two\r\nlines\"\r\n";
    const struct {
        const char* name;
        std::string bytes;
        Encoding encoding;  // before the mark decides
        std::int64_t lines, records;
    } cases[] = {
        {"UTF-16 LE with mark, read as ANSI", Utf16(rows, false, true), Encoding::Ansi, 4, 3},
        {"UTF-16 BE with mark, read as UTF-8", Utf16(rows, true, true), Encoding::Utf8, 4, 3},
        {"UTF-16 LE without mark", Utf16(rows, false, false), Encoding::Utf16LE, 4, 3},
        {"UTF-16 BE without mark", Utf16(rows, true, false), Encoding::Utf16BE, 4, 3},
        // Read as 8-bit text, a quote after a NUL byte opens no field.
        {"UTF-16 LE without mark, read as ANSI", Utf16(rows, false, false), Encoding::Ansi, 9, 9},
        {"UTF-8 with mark", "\xEF\xBB\xBF" + ascii, Encoding::Utf8, 4, 3},
        {"UTF-8 with mark, read as UTF-16", "\xEF\xBB\xBF" + ascii, Encoding::Utf16LE, 4, 3},
        {"ANSI", "id\r\n\xE9t\xE9\r\n\"a\r\nb\"", Encoding::Ansi, 4, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PieceSource lines(c.bytes, 4096), records(c.bytes, 4096);
        EXPECT_EQ(c.lines, CountRows(lines, {.encoding = c.encoding}));
        EXPECT_EQ(c.records, CountRows(records, {.encoding = c.encoding, .records = true}));
    }
}

// A code page the reading cannot decode does not keep records from being counted: the delimiter
// is then found in the bytes.
TEST(CountRowsTest, RecordsInACodePageWithoutDecoder) {
    PieceSource source("a;\"x\ny\";b\nc;d;e\n", 4096);
    EXPECT_EQ(2, CountRows(source,
                           {.encoding = Encoding::Ansi, .records = true, .ansiCodePage = 1}));
}

// In a double-byte code page the second byte of a character can be the delimiter's ('|' is
// 0x7C: 0x83 0x7C is one character in 932); the quote after it is an ordinary one there.
TEST(CountRowsTest, RecordsInADoubleByteCodePage) {
    const std::string bytes = "a|\x83\x7C\"x\ny\"\nb|c\n";
    for (const std::optional<char> delimiter : {std::optional<char>('|'), std::optional<char>()}) {
        PieceSource source(bytes, 3);
        EXPECT_EQ(3, CountRows(source, {.encoding = Encoding::Ansi,
                                        .records = true,
                                        .delimiter = delimiter,
                                        .ansiCodePage = 932}));
    }
}

// Long UTF-16 text, for the wide narrowing and its carry of a byte between blocks.
TEST(CountRowsTest, LongUtf16TextAtOddBlockSizes) {
    std::mt19937 random(20270103);
    const char16_t alphabet[] = {u'\r', u'\n', u'a', u'"', u',', u'\u0A0D', u'\u0D0A', u'\u0100'};
    std::u16string text(70001, u'x');
    for (char16_t& unit : text) unit = alphabet[random() % std::size(alphabet)];
    for (const bool big : {false, true}) {
        const std::string bytes = Utf16(text, big, true);
        const Encoding encoding = big ? Encoding::Utf16BE : Encoding::Utf16LE;
        for (const bool records : {false, true}) {
            const std::int64_t expected = ReaderRows(bytes, encoding, records, 4096);
            for (const std::size_t block : {31u, 32u, 33u, 4097u}) {
                EXPECT_EQ(expected, Counted(bytes, Encoding::Ansi, records, block, block))
                    << (big ? "BE" : "LE") << (records ? " records" : "") << ", block " << block;
            }
        }
    }
}

// The count of a file follows the input-encoding choice as the split resolves it.
TEST(CountRowsTest, FilesFollowTheInputEncodingChoice) {
    test::TempDir dir;
    const std::string noMark = dir / "lines.csv";
    test::WriteBytes(noMark, Utf16(u"a\r\nb\r\nc\r\n", false, false));
    EXPECT_EQ(7, CountInputRows(noMark));  // automatic detection finds no mark: 8-bit text
    EXPECT_EQ(7, CountInputRows(noMark, {.inputEncoding = InputChoice::Ansi}));
    EXPECT_EQ(3, CountInputRows(noMark, {.inputEncoding = InputChoice::Utf16LE}));
    const std::string marked = dir / "marked.csv";
    test::WriteBytes(marked, Utf16(u"a\r\nb\r\nc\r\n", false, true));
    for (const InputChoice choice : {InputChoice::AutoDetect, InputChoice::Ansi,
                                     InputChoice::Utf8, InputChoice::Utf16BE}) {
        EXPECT_EQ(3, CountInputRows(marked, {.inputEncoding = choice}));
    }
    // Automatic detection's other mark: 00 00 FE FF is read as UTF-16 BE, mark and all.
    const std::string wide = dir / "wide.csv";
    test::WriteBytes(wide, std::string("\0\0\xFE\xFF\0a\0\n\0b\0\n", 12));
    EXPECT_EQ(2, CountInputRows(wide));
}

}  // namespace
}  // namespace pw::engine
