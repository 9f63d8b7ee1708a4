/*
 * Checks how delimited text is split into records and fields, how its delimiter is guessed, and
 * how records read ahead for that guess are given back. The parser is fed a record in pieces and
 * hands finished fields to a sink, whose return value says whether more are wanted; a flag on the
 * final piece ends the record. Piece and block sizes vary while the expected result stays fixed,
 * so a result that depends on where the input was cut shows up as a mismatch. Later tests put a
 * LineReader in front of the parser, and then SampledRecords over the reader.
 */
#include "engine/input/csv_fields.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/input/line_reader.h"
#include "engine/input/record_sample.h"
#include "engine/job/split_error.h"
#include "support/reader_helpers.h"

namespace pw::engine {
namespace {

using Fields = std::vector<std::string>;

// The field's own bytes in the record, read as a record of their own, give its text again.
std::string Reparsed(std::string_view bytes, char delimiter) {
    // The bytes go in as a single final piece. If their range took in a neighbouring field, the
    // sink would run more than once and `text` would keep just the last field.
    CsvFieldParser parser(delimiter);
    std::string text;
    parser.Add(bytes, true, [&](const CsvField& field) {
        text = field.text;
        return true;
    });
    return text;
}

// Parses one record handed over in pieces of `pieceSize` bytes, each copied to the same place
// first (as the line reader reuses its buffer), so no field may keep a view of an old piece.
// Each field stands where the parser says: after the delimiter of the one before, up to its own
// delimiter or the record's end.
Fields Parse(const std::string& record, char delimiter, std::size_t pieceSize,
             std::size_t maxFieldBytes = CsvFieldParser::kNoLimit) {
    CsvFieldParser parser(delimiter, maxFieldBytes);
    Fields fields;
    std::uint64_t begin = 0;
    // Fields must arrive in order, since `fields.size()` serves as the expected column and `begin`
    // is carried from one call to the next. For "a,bc,def" the ends are 1, 4 and 8, so the
    // expected begins are 0, 2 and 5.
    auto sink = [&](const CsvField& field) {
        EXPECT_EQ(field.column, fields.size());
        EXPECT_EQ(field.begin, begin);
        // In "a," the first field ends at 1 while the size is 2, so it is not last; the empty
        // second one begins and ends at 2, so it is.
        EXPECT_EQ(field.last, field.end == record.size());
        if (!field.last) {
            EXPECT_EQ(record.at(field.end), delimiter);
        }
        // The reparse is not given the limit, so for a cut field it would return more text than
        // the field holds.
        if (!field.cut) {
            EXPECT_EQ(Reparsed(std::string_view(record).substr(field.begin, field.end - field.begin),
                               delimiter),
                      field.text);
        }
        begin = field.end + 1;
        fields.emplace_back(field.text);
        // The marker tells a cut field from a whole one with the same text: with a limit of 4,
        // "abcd" stays as it is while "abcde" becomes "abcd<cut>".
        if (field.cut) fields.back() += "<cut>";
        return true;
    };
    auto place = std::make_unique<char[]>(record.size() + 1);
    std::size_t at = 0;
    // The body runs at least once, so that an empty record still reaches the parser as one empty
    // final piece and yields its single empty field. A record of 8 bytes in pieces of 3 goes in as
    // 3, 3 and 2 bytes, with the end flag set on the third. `pieceSize` must be above zero, or
    // `at` would never advance.
    do {
        const std::size_t n = std::min(pieceSize, record.size() - at);
        std::copy_n(record.data() + at, n, place.get());
        at += n;
        parser.Add({place.get(), n}, at == record.size(), sink);
    } while (at < record.size());
    return fields;
}

struct FieldCase {
    const char* name;
    std::string record;
    Fields fields;
};

TEST(CsvFieldsTest, SplitsRecordsInPiecesOfEverySize) {
    // A quote opens a quoted field only as the field's first byte; after a digit or a blank it is
    // ordinary text. Text behind a closing quote is appended to the field, and a quote still open
    // at the record's end is closed by that end.
    const std::vector<FieldCase> cases = {
        {"empty record", "", {""}},
        {"one field", "abc", {"abc"}},
        {"plain fields", "a,bc,def", {"a", "bc", "def"}},
        {"empty fields", ",,", {"", "", ""}},
        {"ends with a delimiter", "a,", {"a", ""}},
        {"quoted", "\"a\",\"b c\"", {"a", "b c"}},
        {"quoted delimiter", "\"a,b\",c", {"a,b", "c"}},
        {"doubled quotes", "\"say \"\"hi\"\"\",x", {"say \"hi\"", "x"}},
        {"only a doubled quote", "\"\"\"\"", {"\""}},
        {"empty quoted", "\"\",\"\"", {"", ""}},
        {"line breaks inside quotes", "\"a\r\nb\nc\rd\",e", {"a\r\nb\nc\rd", "e"}},
        {"quote inside a plain field", "5\" pipe,x\"y", {"5\" pipe", "x\"y"}},
        {"text after the closing quote", "\"ab\"c,d", {"abc", "d"}},
        {"quote left open", "a,\"b,c", {"a", "b,c"}},
        {"quote left open after a doubled one", "\"a\"\"", {"a\""}},
        {"blanks kept", " a , \"b\" ", {" a ", " \"b\" "}},
        {"non-ASCII", "\xC3\xA4,\"\xE2\x82\xAC\"", {"\xC3\xA4", "\xE2\x82\xAC"}},
        {"long field",
         std::string(300, 'x') + ",\"" + std::string(300, 'y') + "\"",
         {std::string(300, 'x'), std::string(300, 'y')}},
    };
    for (const FieldCase& c : cases) {
        // Pieces of one byte part the two quotes of a doubled quote, so the parser has to carry
        // its state between calls. The 300-byte fields need several pieces at 64, while at 100000
        // each record goes in whole.
        for (std::size_t pieceSize : {1, 2, 3, 5, 64, 100000}) {
            EXPECT_EQ(Parse(c.record, ',', pieceSize), c.fields)
                << c.name << ", pieces of " << pieceSize;
        }
    }
}

TEST(CsvFieldsTest, OtherDelimiters) {
    // Just the chosen delimiter splits: with ';' the comma in "d,e" is plain text. A delimiter at
    // the record's end opens one more, empty field.
    EXPECT_EQ(Parse("a;\"b;c\";d,e", ';', 2), (Fields{"a", "b;c", "d,e"}));
    EXPECT_EQ(Parse("a\t\"b\tc\"\t", '\t', 3), (Fields{"a", "b\tc", ""}));
    EXPECT_EQ(Parse("a|b|", '|', 100), (Fields{"a", "b", ""}));
}

TEST(CsvFieldsTest, FieldsLongerThanTheLimitAreCutAndMarked) {
    for (std::size_t pieceSize : {1, 2, 4, 100}) {
        // The limit counts the text after unquoting. The last field stands for the five bytes
        // ab"cd, its doubled quote counting once, so the first four, ab"c, are kept.
        EXPECT_EQ(Parse("abcd,abcde,\"ab\"\"cd\"", ',', pieceSize, 4),
                  (Fields{"abcd", "abcd<cut>", "ab\"c<cut>"}))
            << "pieces of " << pieceSize;
    }
}

TEST(CsvFieldsTest, SinkStopsTheRestOfTheRecord) {
    CsvFieldParser parser(',');
    Fields seen;
    // Column 0 returns true and column 1 returns false, so the sink refuses more after the second
    // field.
    auto untilSecond = [&](const CsvField& field) {
        seen.emplace_back(field.text);
        return field.column < 1;
    };
    parser.Add("a,b,", false, untilSecond);
    // The refusal has to outlast the piece in which it was given: "c,d" belongs to the same record
    // and reaches no sink. Its end flag closes that record, so the next call starts afresh at
    // column 0 and delivers e and f.
    parser.Add("c,d", true, untilSecond);
    parser.Add("e,\"f\"", true, untilSecond);
    EXPECT_EQ(seen, (Fields{"a", "b", "e", "f"}));
}

TEST(CsvFieldsTest, RecordsFromTheLineReaderAtEveryBlockSize) {
    // Both \r\n and \n occur as record ends and inside quotes. No break follows the last record,
    // so it ends only with the input.
    const std::string input = "id,text\r\n1,\"two\r\nlines\"\n2,\"a \"\"b\"\"\"\r\n3," +
                              std::string(600, 'z') + "\n4,\"" + std::string(300, 'q') + "\nq\"";
    const std::vector<Fields> expected = {{"id", "text"},
                                          {"1", "two\r\nlines"},
                                          {"2", "a \"b\""},
                                          {"3", std::string(600, 'z')},
                                          {"4", std::string(300, 'q') + "\nq"}};
    for (std::size_t block : test::kBlockSizes) {
        LineReader reader(std::make_unique<test::MemorySource>(input, 7), Encoding::Utf8, true,
                          1252, block);
        reader.SetRecords(true);
        reader.SetPieceSize(block);
        CsvFieldParser parser(',');
        // The last element is the record being filled: one is there before the first piece, and
        // each completed record adds the next.
        std::vector<Fields> records(1);
        auto sink = [&](const CsvField& field) {
            records.back().emplace_back(field.text);
            return true;
        };
        bool open = false;
        while (!reader.EndOfInput()) {
            const std::string_view piece = reader.ReadLine();
            // The \r\n within "two\r\nlines" must not be reported as a completed line, or record 1
            // would come apart here.
            parser.Add(piece, reader.lineComplete(), sink);
            open = !reader.lineComplete();
            if (!open) records.emplace_back();
        }
        // A record the input leaves open ends with it.
        if (open) parser.Add({}, true, sink);
        // After a complete last record the loop has already added an empty successor that nothing
        // fills, so it is dropped.
        if (!open) records.pop_back();
        // Stops the test before `expected[r]` could be read past its end.
        ASSERT_EQ(records.size(), expected.size()) << "block " << block;
        for (std::size_t r = 0; r < records.size(); ++r) {
            EXPECT_EQ(records[r], expected[r]) << "block " << block << ", record " << r;
        }
    }
}

struct DetectCase {
    const char* name;
    std::string start;  // of the input
    // False when `start` is merely the beginning of a longer input, so that its last record may be
    // incomplete.
    bool wholeInput;
    char delimiter;
};

TEST(CsvFieldsTest, DetectsTheDelimiter) {
    // Candidates are compared by the number of fields they give in each record: the same number
    // throughout is preferred, and then more fields beat fewer. With decimal commas, a comma gives
    // 1 and then 3 fields while a semicolon gives 3 and 3, so the semicolon wins. In "a;b,c,d" and
    // its next record a comma gives 3 each and a semicolon 2 each, so the comma wins.
    const std::vector<DetectCase> cases = {
        {"no records", "", true, ','},
        {"one column", "a\nb", true, ','},
        {"comma", "a,b,c\n1,2,3\n", true, ','},
        {"semicolon with decimal commas", "a;b;c\n1,5;2,25;3", true, ';'},
        {"tab", "a\tb\r\n1,2\t3\r\n", true, '\t'},
        {"pipe", "a|b|c\rx|y|z\r", true, '|'},
        {"quoted delimiters do not count", "\"a;b\",c\n\"x;y\",z\n", true, ','},
        {"breaks in quotes", "a;\"b\nc;d\"\n1;2\n", true, ';'},
        {"a stray quote joins no records", "a;b;5\"\nc;d;6\ne;f;7\"\n", true, ';'},
        {"uneven comma, even semicolon", "a,b;c\na;b\n", true, ';'},
        {"both even: more fields win", "a;b,c,d\ne;f,g,h\n", true, ','},
        {"both even and equal: the earlier wins", "a;b,c\nd;e,f\n", true, ','},
        {"empty records do not count", "a|b\n\nc|d\n", true, '|'},
        {"nothing even", "a,b\nc,d,e\nf;g\nh\n", true, ','},
        {"one record", "a;b;c", true, ';'},
        {"a record cut off does not count", "a;b\nc;d\ne,f,g,h", false, ';'},
        {"a record cut off counts when it is all there is", "a;b;c", false, ';'},
        {"what lies beyond the sample is not looked at",
         std::string(kDelimiterSampleBytes - 4, 'x') + ";y\nz", true, ','},
    };
    for (const DetectCase& c : cases) {
        EXPECT_EQ(DetectDelimiter(c.start, c.wholeInput), c.delimiter) << c.name;
    }
}

TEST(CsvFieldsTest, CountsFields) {
    // An empty record counts as one empty field. In the next case the comma inside quotes adds
    // nothing, but the trailing one does: a, then b,c, then an empty field.
    EXPECT_EQ(CountFields("", ','), 1u);
    EXPECT_EQ(CountFields("a,\"b,c\",", ','), 3u);
    EXPECT_EQ(CountFields("a;b", ','), 1u);
}

// The defaulted == compares the line along with the text, so two readings match only if they also
// number their records alike.
struct Record {
    std::string text;
    std::int64_t line;
    bool operator==(const Record&) const = default;
};

// The records of a reader over input, through SampledRecords with the delimiter given or found.
// (How a record is cut into pieces depends on how much text is at hand, so pieces are joined.)
std::vector<Record> Records(const std::string& input, std::size_t block,
                            std::optional<char> given, char* delimiter = nullptr) {
    LineReader reader(std::make_unique<test::MemorySource>(input, 5), Encoding::Utf8, true, 1252,
                      block);
    reader.SetPieceSize(block);
    SampledRecords records(reader, given);
    // Asked before anything is read through `records`, so the delimiter has to be known ahead of
    // the first record.
    if (delimiter != nullptr) *delimiter = records.delimiter();
    std::vector<Record> all;
    // Starts as true so that the first piece opens a record; otherwise `all.back()` would be
    // called on an empty vector. A record that comes in three pieces gives one entry: the first
    // creates it with its line, and the other two are appended.
    bool complete = true;
    while (!records.EndOfInput()) {
        const std::string_view text = records.ReadLine();
        if (complete) all.push_back({{}, records.recordLine()});
        all.back().text += text;
        complete = records.lineComplete();
    }
    return all;
}

// The records read ahead to find the delimiter are handed out whole afterwards.
TEST(CsvFieldsTest, RecordsReadAheadAreHandedOutAsIfNotRead) {
    std::string many;
    // The break in the quoted field makes each of the 40 records span two lines, so record counts
    // and line numbers run apart.
    for (int i = 0; i < 40; ++i) many += std::to_string(i) + ";\"x\ny\";z\n";
    // In the case with a quote after each comma, a comma as delimiter would let the first quote
    // open a field that runs over the line break, joining both lines into one record of 2 fields.
    // The delimiter thus decides where records end, not just where fields do.
    const std::vector<std::pair<std::string, char>> cases = {
        {"", ','},
        {"a|b", '|'},
        {"a\tb\n1\t\"2\r\n3\"\n", '\t'},
        {"a;b\nc;\"open", ';'},
        {many, ';'},
        // With ';' the quote after the comma is ordinary, so each line is a record of 3 fields.
        {"a;b,\"c;d\ne;f,\"g;h\n", ';'},
        // A first record longer than the sample decides nothing.
        {std::string(70000, 'x') + ";y\nz", ','},
    };
    for (const auto& [input, expected] : cases) {
        for (std::size_t block : {std::size_t{1}, std::size_t{3}, std::size_t{4096}}) {
            char delimiter = 0;
            // The input is read twice, once finding the delimiter and once given it, so text lost
            // or repeated by reading ahead shows as a difference.
            EXPECT_EQ(Records(input, block, std::nullopt, &delimiter),
                      Records(input, block, expected))
                << input.substr(0, 20) << ", block " << block;
            EXPECT_EQ(delimiter, expected) << input.substr(0, 20) << ", block " << block;
        }
    }
}

// A source that fails once its bytes are all read.
class FailingSource final : public ByteSource {
public:
    explicit FailingSource(std::string bytes) : bytes_(std::move(bytes)) {}
    size_t Read(char* buffer, size_t size) override {
        // Throws in place of returning 0, so the reader meets an error and not an ordinary end of
        // input. While bytes remain they are delivered, which puts the failure on the read after
        // the last byte.
        if (at_ == bytes_.size()) throw SplitError("Cannot read file \"in\". Input/output error");
        const size_t n = std::min(size, bytes_.size() - at_);
        std::memcpy(buffer, bytes_.data() + at_, n);
        at_ += n;
        return n;
    }

private:
    std::string bytes_;
    size_t at_ = 0;
};

TEST(CsvFieldsTest, AFailureAheadIsMetWhereTheReadingReachesIt) {
    {
        // The byte FF never occurs in valid UTF-8, and here it stands in the third record. Setting
        // up the sampling must not throw: the two records before it are enough to find ';', and
        // the error waits until the third is read.
        LineReader reader(std::make_unique<test::MemorySource>("a;b\nc;d\ne;\xff\n", 100),
                          Encoding::Utf8, false, 1252, 4096);
        SampledRecords records(reader, std::nullopt);
        EXPECT_EQ(records.delimiter(), ';');
        ASSERT_FALSE(records.EndOfInput());
        EXPECT_EQ(records.ReadLine(), "a;b");
        EXPECT_EQ(records.ReadLine(), "c;d");
        ASSERT_FALSE(records.EndOfInput());
        EXPECT_THROW(records.ReadLine(), DecodingError);
    }
    {
        LineReader reader(std::make_unique<FailingSource>("a|b\nc|d\ne|"), Encoding::Utf8, false,
                          1252, 3);
        SampledRecords records(reader, std::nullopt);
        EXPECT_EQ(records.delimiter(), '|');
        EXPECT_EQ(records.ReadLine(), "a|b");
        EXPECT_EQ(records.ReadLine(), "c|d");
        // Either call in the loop may be the one that meets the failure, so both stand inside the
        // expectation.
        EXPECT_THROW(
            {
                while (!records.EndOfInput()) records.ReadLine();
            },
            SplitError);
    }
}

}  // namespace
}  // namespace pw::engine
