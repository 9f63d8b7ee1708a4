#include "engine/input/equal_parts.h"

#include <memory>

#include "engine/input/decompressing_source.h"
#include "engine/input/row_counter.h"
#include "engine/input/opened_input.h"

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

}  // namespace

PartsPlan PlanParts(std::int64_t dataRows, std::int64_t parts) {
    if (parts < 1 || dataRows < 1) return {};
    const std::int64_t share = dataRows / parts;
    const std::int64_t rest = dataRows % parts;
    if (rest == 0) return {share, parts};
    return {share + 1, rest};
}

std::int64_t CountRowsAhead(OpenedInput& input, Encoding encoding, bool records,
                            std::optional<char> recordDelimiter) {
    // The text as the split reads it: a compressed input decoded.
    DecompressingSource text(std::make_unique<AheadSource>(input));
    return CountRows(text,
                     {.encoding = encoding, .records = records, .delimiter = recordDelimiter});
}

}  // namespace pw::engine
