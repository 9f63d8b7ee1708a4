// Several fields left out of records that come in pieces of every size, where the parser found
// them: the fields that begin the record go with the delimiter after each, the others with the
// delimiter before.

#include "engine/cut/field_span.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "engine/input/csv_fields.h"

namespace pw::engine {
namespace {

// The record parsed in pieces of `size` bytes, and each piece taken out of it once the fields
// that leave are known.
std::string Without(const std::string& record, const std::vector<std::size_t>& columns,
                    std::size_t size) {
    CsvFieldParser parser(';');
    FieldSpans spans;
    const std::size_t last = *std::max_element(columns.begin(), columns.end());
    const auto add = [&](const CsvField& field) {
        if (field.column > last) return false;
        spans.Add(field, std::find(columns.begin(), columns.end(), field.column) != columns.end());
        return true;
    };
    for (std::size_t at = 0; at < record.size(); at += size) {
        parser.Add(record.substr(at, size), at + size >= record.size(), add);
    }
    if (record.empty()) parser.Add({}, true, add);
    std::string out;
    std::string room;
    for (std::size_t at = 0; at < record.size(); at += size) {
        out += spans.Without(record.substr(at, size), at, room);
    }
    return out;
}

TEST(FieldSpansTest, LeavesTheFieldsOutAtEveryPieceSize) {
    struct Case {
        const char* record;
        std::vector<std::size_t> columns;
        const char* expected;
    };
    const Case cases[] = {
        {"a;b;c;d", {0, 1}, "c;d"},
        {"a;b;c;d", {2, 3}, "a;b"},
        {"a;b;c;d", {1, 2}, "a;d"},
        {"a;b;c;d", {0, 2}, "b;d"},
        {"a;b;c;d", {3, 0}, "b;c"},  // in any order
        {"a;b;c;d", {0, 1, 2, 3}, ""},
        {"a;b", {0, 1, 2}, ""},       // a field the record lacks
        {"a;b", {1, 4}, "a"},
        {"a", {1, 2}, "a"},
        {";;x;", {0, 1}, "x;"},       // empty fields
        {"a;b;", {0, 1}, ""},         // the record ends with an empty field
        {"\"a;\"\"b\";\"c\nd\";e;f", {0, 1}, "e;f"},  // quoted, with delimiters and a break
        {"x;\"a;b\"c;y", {1}, "x;y"},                 // text after the closing quote
        {"x;a\"b;c\";y", {1, 2}, "x;y"},              // a quote inside a plain field
    };
    for (const Case& c : cases) {
        const std::string record = c.record;
        for (std::size_t size = 1; size <= record.size() + 1; ++size) {
            EXPECT_EQ(Without(record, c.columns, size), c.expected)
                << record << " in pieces of " << size;
        }
    }
}

// Spans are those of one record: the next begins afresh.
TEST(FieldSpansTest, EachRecordOnItsOwn) {
    CsvFieldParser parser(',');
    FieldSpans spans;
    std::string room;
    for (const auto& [record, expected] : std::vector<std::pair<std::string, std::string>>{
             {"a,b,c", "a,c"}, {"only", "only"}, {"\"q,\",x", "\"q,\""}}) {
        spans.Reset();
        parser.Add(record, true, [&](const CsvField& field) {
            spans.Add(field, field.column == 1);
            return true;
        });
        EXPECT_EQ(spans.Without(record, 0, room), expected);
    }
}

}  // namespace
}  // namespace pw::engine
