// Quotes in records, read as Python's csv module reads them: each case's records, as the line
// reader cuts them and the field parser splits them, must be the ones python3's csv.reader
// gives (run on the same bytes here), at every block size; the record counter must count them.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/input/csv_fields.h"
#include "engine/input/inspection.h"
#include "engine/input/line_reader.h"
#include "support/reader_helpers.h"
#include "support/temp_dir.h"

namespace pw::engine {
namespace {

using Records = std::vector<std::vector<std::string>>;

// Records as python3's csv.reader reads the file (non-strict, as it reads by default). A blank
// line is an empty list there and one empty field here: both are written as an empty record.
Records PythonRecords(const std::string& path, char delimiter) {
    const std::string script =
        "import csv, sys\n"
        "with open(sys.argv[1], newline='', encoding='latin-1') as f:\n"
        "    for row in csv.reader(f, delimiter=sys.argv[2]):\n"
        "        sys.stdout.buffer.write(('\\x1f'.join(row) + '\\x1e').encode('latin-1'))\n";
    const std::string scriptPath = path + ".py";
    test::WriteBytes(scriptPath, script);
    const std::string command = "python3 '" + scriptPath + "' '" + path + "' '" +
                                std::string(1, delimiter) + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return {};
    std::string out;
    char buffer[4096];
    while (const size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    EXPECT_EQ(::pclose(pipe), 0) << command;
    Records records;
    std::vector<std::string> fields;
    std::string field;
    for (const char c : out) {
        if (c == '\x1f') {
            fields.push_back(std::move(field));
            field.clear();
        } else if (c == '\x1e') {
            fields.push_back(std::move(field));
            field.clear();
            records.push_back(std::move(fields));
            fields.clear();
        } else {
            field += c;
        }
    }
    return records;
}

struct Read {
    Records records;
    std::int64_t unclosedLine = 0;
};

Read ReaderRecords(const std::string& input, char delimiter, size_t block) {
    LineReader reader(std::make_unique<test::MemorySource>(input, 5), Encoding::Ansi, false, 1252,
                      block, /*keepAnsiBytes=*/true);
    reader.SetRecords(true, delimiter);
    reader.SetPieceSize(block);
    CsvFieldParser parser(delimiter);
    Read read;
    std::vector<std::string> fields;
    auto sink = [&](const CsvField& field) {
        fields.emplace_back(field.text);
        return true;
    };
    bool open = false;
    while (!reader.EndOfInput()) {
        const std::string_view piece = reader.ReadLine();
        open = !reader.lineComplete();
        parser.Add(piece, !open, sink);
        if (!open) read.records.push_back(std::exchange(fields, {}));
    }
    if (open) {
        parser.Add({}, true, sink);
        read.records.push_back(std::move(fields));
    }
    read.unclosedLine = reader.unclosedQuoteLine();
    return read;
}

std::vector<std::string> Flatten(const Records& records) {
    std::vector<std::string> rows;
    for (const auto& record : records) {
        std::string row;
        for (const auto& field : record) row += "[" + field + "]";
        rows.push_back(row);
    }
    return rows;
}

struct QuoteCase {
    const char* name;
    std::string input;
    char delimiter;
    std::int64_t unclosedLine;  // where a quoted field left open at the end opened; 0: none
};

TEST(RecordQuotesTest, StrayQuotesReadAsPythonsCsvModuleReadsThem) {
    const std::vector<QuoteCase> cases = {
        {"inches after a value", "name,city,height\nBob,Paris,5ft10\"\nAnn,Rome,6ft\n"
                                 "Cid,Oslo,5ft\"\nDan,Bonn,6ft\n", ',', 0},
        {"quote inside a field before a break", "a,b\"c\nd,e\n", ',', 0},
        {"quote at the end of lines", "a,b\"\nc,d\"\n", ',', 0},
        {"quote after a blank", "a, \"b,c\"\nd\n", ',', 0},
        {"quote after another delimiter", "a;b,\"c\nd;e\n", ';', 0},
        {"quoted field with a break", "a,\"b\nc\",d\n", ',', 0},
        {"doubled quotes", "a,\"b\"\"c\",d\n\"\"\"\",x\n", ',', 0},
        {"text after the closing quote", "\"ab\"c,d\n\"x\"y\"z,w\n", ',', 0},
        {"a quote after the closing one and more text", "a,\"b\"x\"c\nd\n", ',', 0},
        {"quoted fields side by side", "\"a\",\"b\"\n\"c\";\"d\"\n", ',', 0},
        {"empty quoted field", "\"\"\n,\"\"\n", ',', 0},
        {"a break alone in quotes", "\"\n\"\n", ',', 0},
        {"breaks of every kind", "a,\"x\r\ny\"\r\nb,c\"\rd,\"e\rf\"\r\n", ',', 0},
        {"empty lines", "\n\na,b\n\n", ',', 0},
        {"tab delimiter", "a\t\"b\tc\"\td\ne\tf\"\tg\n", '\t', 0},
        {"no final break", "a,\"b\nc\"", ',', 0},
        {"quoted field left open", "x\ny,\"b\nc\nd\n", ',', 2},
        {"doubled quote, then left open", "a\n\"b\"\",c\nd", ',', 2},
        {"closed, then a quote that opens nothing", "x\n\"a\nb\" \"c\nd", ',', 0},
        {"long fields",
         "x," + std::string(600, 'y') + "\"\nz,\"" + std::string(300, 'q') + "\nq\"\n", ',', 0},
    };
    test::TempDir dir;
    for (const QuoteCase& c : cases) {
        const std::string path = dir / "case.csv";
        test::WriteBytes(path, c.input);
        const Records expected = PythonRecords(path, c.delimiter);
        ASSERT_FALSE(expected.empty()) << c.name << ": python3's csv module gave nothing";
        for (const size_t block : test::kBlockSizes) {
            const Read read = ReaderRecords(c.input, c.delimiter, block);
            EXPECT_EQ(Flatten(read.records), Flatten(expected)) << c.name << ", block " << block;
            EXPECT_EQ(read.unclosedLine, c.unclosedLine) << c.name << ", block " << block;
        }
        RecordCounter counter(c.delimiter);
        counter.add(c.input.data(), c.input.size());
        EXPECT_EQ(counter.records(), static_cast<std::int64_t>(expected.size())) << c.name;
        // Fed a byte at a time, and in blocks long enough for the 64-byte path.
        RecordCounter bytes(c.delimiter);
        for (const char b : c.input) bytes.add(&b, 1);
        EXPECT_EQ(bytes.records(), static_cast<std::int64_t>(expected.size())) << c.name;
        std::string many;
        for (int i = 0; i < 40; ++i) many += c.input + (c.input.ends_with('\n') ? "" : "\n");
        RecordCounter longer(c.delimiter);
        longer.add(many.data(), many.size());
        const std::int64_t perCopy = static_cast<std::int64_t>(
            ReaderRecords(c.input + (c.input.ends_with('\n') ? "" : "\n"), c.delimiter, 4096)
                .records.size());
        if (c.unclosedLine == 0) {
            EXPECT_EQ(longer.records(), 40 * perCopy) << c.name;
        }
    }
}

// The counter finds the delimiter as the split does when none is given, whether the input is
// shorter than the sample or longer.
TEST(RecordQuotesTest, CounterFindsTheDelimiterItself) {
    const std::string rows = "a;b,\"c;d\n";  // with ';' the quote is ordinary: one row a line
    for (const int copies : {1, 3, 20000}) {
        std::string input;
        for (int i = 0; i < copies; ++i) input += rows;
        RecordCounter counter;
        counter.add(input.data(), input.size());
        EXPECT_EQ(counter.records(), copies) << copies;
        RecordCounter pieces;
        for (size_t at = 0; at < input.size(); at += 1000) {
            pieces.add(input.data() + at, std::min<size_t>(1000, input.size() - at));
        }
        EXPECT_EQ(pieces.records(), copies) << copies;
    }
}

}  // namespace
}  // namespace pw::engine
