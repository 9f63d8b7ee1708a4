// libFuzzer target: the record splitter (the line reader in records mode, handing out long
// records in pieces) and the record counter.
//
// The first two bytes choose the block size, the piece size, how many bytes each read hands out
// and the delimiter; the rest is the input, read as ANSI bytes kept as they are. The pieces, with
// the breaks that end records put back, must give back the input exactly; the records must be
// those of a byte-at-a-time reading of the rules (a quote opens a field only as its first
// character); the counter, fed in any pieces, must count them; and the warned line must be the
// one where the quoted field left open began.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/input/csv_fields.h"
#include "text/encodings.h"
#include "engine/input/inspection.h"
#include "engine/input/line_reader.h"
#include "fuzz_check.h"
#include "piece_source.h"

namespace {

using pw::engine::Encoding;
using pw::engine::LineReader;
using pw::fuzz::BreakBytes;
using pw::fuzz::PieceSource;

struct Reference {
    std::vector<std::string> records;  // without the breaks that end them
    int64_t unclosedLine = 0;          // where the quoted field left open began, or 0
};

Reference ReferenceRecords(std::string_view input, char delimiter) {
    enum { FieldStart, Plain, Quoted, QuoteSeen } state = FieldStart;
    Reference reference;
    std::string record;
    bool open = false;
    int64_t line = 1;
    int64_t openedAt = 0;
    for (size_t i = 0; i < input.size(); ++i) {
        const char c = input[i];
        const bool lineBreak = c == '\n' || (c == '\r' && (i + 1 == input.size() || input[i + 1] != '\n'));
        open = true;
        if (state == Quoted) {
            if (c == '"') state = QuoteSeen;
            record += c;
            line += lineBreak;
            continue;
        }
        if (c == '"') {
            if (state == FieldStart) openedAt = line;
            state = state == FieldStart || state == QuoteSeen ? Quoted : Plain;
            record += c;
            continue;
        }
        if (c == '\n' || c == '\r') {
            if (c == '\r' && i + 1 < input.size() && input[i + 1] == '\n') ++i;
            reference.records.push_back(std::move(record));
            record.clear();
            open = false;
            state = FieldStart;
            ++line;
            continue;
        }
        state = c == delimiter ? FieldStart : Plain;
        record += c;
    }
    if (open) reference.records.push_back(std::move(record));
    reference.unclosedLine = state == Quoted ? openedAt : 0;
    return reference;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const size_t block = 1 + data[0] % 32;
    const size_t piece = 1 + data[0] / 32;  // 1 to 8
    const size_t chunk = 1 + data[1] % 17;
    const char delimiter = pw::engine::kDetectableDelimiters[data[1] / 64];
    const uint8_t* input = data + 2;
    const size_t inputSize = size - 2;
    const std::string_view bytes(reinterpret_cast<const char*>(input), inputSize);

    LineReader reader(std::make_unique<PieceSource>(input, inputSize, chunk), Encoding::Ansi,
                      /*detectBOM=*/false, 1252, block, /*keepAnsiBytes=*/true);
    reader.SetPieceSize(piece);
    reader.SetRecords(true, delimiter);

    std::string rebuilt;
    std::vector<std::string> records;
    bool open = false;
    while (!reader.EndOfInput()) {
        const std::string_view part = reader.ReadLine();
        if (!open) records.emplace_back();
        records.back() += part;
        rebuilt += part;
        open = !reader.lineComplete();
        if (open) continue;
        rebuilt += BreakBytes(reader.lastBreak());
        if (reader.lastBreak() == LineReader::Break::None) CHECK(reader.EndOfInput());
    }
    CHECK(rebuilt == bytes);
    const Reference reference = ReferenceRecords(bytes, delimiter);
    CHECK(records == reference.records);
    CHECK(reader.unclosedQuoteLine() == reference.unclosedLine);
    const auto count = static_cast<int64_t>(records.size());

    pw::engine::RecordCounter whole(delimiter);
    whole.add(bytes.data(), bytes.size());
    CHECK(whole.records() == count);
    pw::engine::RecordCounter cut(delimiter);
    for (size_t at = 0; at < bytes.size(); at += chunk * 9) {
        cut.add(bytes.data() + at, std::min(chunk * 9, bytes.size() - at));
    }
    CHECK(cut.records() == count);
    return 0;
}
