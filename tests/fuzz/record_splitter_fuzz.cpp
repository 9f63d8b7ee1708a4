// libFuzzer target: the record splitter (the line reader in records mode, handing out long
// records in pieces) and the record counter.
//
// The first two bytes choose the block size, the piece size and how many bytes each read hands
// out; the rest is the input, read as ANSI bytes kept as they are. The pieces, with the breaks
// that end records put back, must give back the input exactly; no record may hold a break outside
// quotes or end before its quotes are closed (but at the end of the input); the counter, fed in
// any pieces, must count the records the reader hands out; and the warned line must be the one
// where the quote left open stands.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "engine/encodings.h"
#include "engine/inspection.h"
#include "engine/line_reader.h"
#include "fuzz_check.h"
#include "piece_source.h"

namespace {

using pw::engine::Encoding;
using pw::engine::LineReader;
using pw::fuzz::BreakBytes;
using pw::fuzz::PieceSource;

// True when the record holds no break outside quotes and closes every quote it opens.
bool IsOneRecord(std::string_view record, bool mayEndOpen) {
    bool quoted = false;
    for (char c : record) {
        if (c == '"') quoted = !quoted;
        else if ((c == '\n' || c == '\r') && !quoted) return false;
    }
    return !quoted || mayEndOpen;
}

// The line (from 1) of the last quote that opened and was never closed, or 0.
int64_t UnclosedQuoteLine(std::string_view input) {
    bool quoted = false;
    int64_t line = 1;
    int64_t openedAt = 0;
    for (size_t i = 0; i < input.size(); ++i) {
        const char c = input[i];
        if (c == '"') {
            quoted = !quoted;
            if (quoted) openedAt = line;
        } else if (c == '\n' || (c == '\r' && (i + 1 == input.size() || input[i + 1] != '\n'))) {
            ++line;
        }
    }
    return quoted ? openedAt : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const size_t block = 1 + data[0] % 32;
    const size_t piece = 1 + data[0] / 32;  // 1 to 8
    const size_t chunk = 1 + data[1] % 17;
    const uint8_t* input = data + 2;
    const size_t inputSize = size - 2;
    const std::string_view bytes(reinterpret_cast<const char*>(input), inputSize);

    LineReader reader(std::make_unique<PieceSource>(input, inputSize, chunk), Encoding::Ansi,
                      /*detectBOM=*/false, 1252, block, /*keepAnsiBytes=*/true);
    reader.SetPieceSize(piece);
    reader.SetRecords(true);

    std::string rebuilt;
    std::string record;
    int64_t records = 0;
    while (!reader.EndOfInput()) {
        const std::string_view part = reader.ReadLine();
        record += part;
        rebuilt += part;
        if (!reader.lineComplete()) continue;
        rebuilt += BreakBytes(reader.lastBreak());
        const bool last = reader.EndOfInput();
        CHECK(IsOneRecord(record, last));
        if (reader.lastBreak() == LineReader::Break::None) CHECK(last);
        ++records;
        record.clear();
    }
    if (!record.empty() || !reader.lineComplete()) {
        // The input ended inside quotes, after a break that was kept in the record.
        CHECK(IsOneRecord(record, true));
        ++records;
    }
    CHECK(rebuilt == bytes);
    CHECK(reader.unclosedQuoteLine() == UnclosedQuoteLine(bytes));

    pw::engine::RecordCounter whole;
    whole.add(bytes.data(), bytes.size());
    CHECK(whole.records() == records);
    pw::engine::RecordCounter cut;
    for (size_t at = 0; at < bytes.size(); at += chunk * 9) {
        cut.add(bytes.data() + at, std::min(chunk * 9, bytes.size() - at));
    }
    CHECK(cut.records() == records);
    return 0;
}
