#include "engine/equal_parts.h"

#include <memory>

#include "engine/decompressing_source.h"
#include "engine/inspection.h"
#include "engine/line_reader.h"
#include "engine/opened_input.h"

namespace pw::engine {

namespace {

// The input's bytes from the start, read at offsets so that the split's own reading is not moved.
class AheadSource final : public ByteSource {
public:
    explicit AheadSource(OpenedInput& input) : input_(input) {}
    size_t Read(char* buffer, size_t size) override {
        const size_t got = input_.ReadAt(buffer, size, offset_);
        offset_ += static_cast<std::int64_t>(got);
        return got;
    }

private:
    OpenedInput& input_;
    std::int64_t offset_ = 0;
};

// The text's bytes from the start: a compressed input decoded, as the split reads it.
std::unique_ptr<ByteSource> TextAhead(OpenedInput& input) {
    return std::make_unique<DecompressingSource>(std::make_unique<AheadSource>(input));
}

bool StartsWithUtf16Mark(OpenedInput& input) {
    unsigned char mark[2] = {0, 0};
    auto text = TextAhead(input);
    if (text->Read(reinterpret_cast<char*>(mark), 2) < 2) return false;
    return (mark[0] == 0xFF && mark[1] == 0xFE) || (mark[0] == 0xFE && mark[1] == 0xFF);
}

}  // namespace

PartsPlan PlanParts(std::int64_t dataRows, std::int64_t parts) {
    if (parts < 1 || dataRows < 1) return {};
    const std::int64_t share = dataRows / parts;
    const std::int64_t rest = dataRows % parts;
    if (rest == 0) return {share, parts};
    return {share + 1, rest};
}

std::int64_t CountRowsAhead(OpenedInput& input, Encoding encoding,
                            std::optional<char> recordDelimiter, int ansiCodePage) {
    const bool records = recordDelimiter.has_value();
    const bool utf16 = encoding == Encoding::Utf16LE || encoding == Encoding::Utf16BE ||
                       StartsWithUtf16Mark(input);
    if (utf16) {
        // Line breaks are two bytes wide here: the reader itself counts.
        LineReader reader(TextAhead(input), encoding, /*detectBOM=*/true,
                          ansiCodePage);
        reader.SetPieceSize(LineReader::kDefaultBlockSize);
        reader.SetRecords(records, recordDelimiter.value_or(','));
        std::int64_t rows = 0;
        bool open = false;  // a row the input leaves unended still counts
        while (!reader.EndOfInput()) {
            reader.ReadLine();
            open = !reader.lineComplete();
            rows += !open;
        }
        return rows + open;
    }
    const auto source = TextAhead(input);
    const auto block = std::make_unique_for_overwrite<char[]>(RowCountBlockSize);
    LineCounter lines;
    RecordCounter recordCounter(recordDelimiter.value_or(','));
    while (const size_t got = source->Read(block.get(), RowCountBlockSize)) {
        if (records) recordCounter.add(block.get(), got);
        else lines.add(block.get(), got);
    }
    return records ? recordCounter.records() : lines.lines();
}

}  // namespace pw::engine
