#pragma once
// The rows of each value of a column, in the order the values first appear; nothing is written.
// Memory stays bounded whatever the number of values: the first values are counted in memory;
// the rows of further ones are set aside (their value and the row's number, in a ValueSpill) and
// counted after the input, bucket by bucket, each bucket as the input (its first values in
// memory, the others set aside again). Each bucket's counts go to a temporary file, in the order
// its values first appear, and the files are merged by the row each value first appears in.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "engine/cut/value_index.h"
#include "engine/cut/value_rows.h"
#include "engine/cut/value_spill.h"
#include "engine/job/split_job.h"

namespace pw::engine {

class ValueCounts final : public ValueRows {
public:
    // tuples: the values are combinations of several columns' (value_tuple.h). inMemory: values
    // counted in memory at once. stop: looked at while the rows set aside are counted; once
    // requested, ForEach throws StopRequested.
    explicit ValueCounts(bool tuples = false, std::size_t inMemory = SplitBuffers{}.valuesServed,
                         std::stop_token stop = {})
        : ValueCounts(tuples, inMemory, std::move(stop), 0) {}
    ~ValueCounts() override;

    void SetHeader(std::shared_ptr<HeldBytes>) override {}
    void BeginRow(std::string_view value) override;
    void WriteText(std::string_view piece) override;
    void EndRow() override;
    void AddRow(std::string_view value, std::string_view) override;
    void Finish() override {}
    void Abandon() override {}

    // After the input: each value (for a long one the name it gives its packages; each of a
    // combination's values) and its rows, in the order the values first appear. Once only. Throws SplitError when a temporary file
    // fails, StopRequested.
    void ForEach(const std::function<void(const ValueCount&)>& each);

private:
    // level 0 counts the input's rows; a bucket's counts are a level deeper, and take each row's
    // number from its text.
    ValueCounts(bool tuples, std::size_t inMemory, std::stop_token stop, int level);
    void Count(std::string_view value, std::uint64_t row);
    // As ForEach, with the row each value first appears in.
    using Counted = std::function<void(const ValueCount&, std::uint64_t first)>;
    void ForEachCounted(const Counted& each);
    void MergeSetAside(const Counted& each);

    bool tuples_;
    std::size_t inMemory_;
    std::stop_token stop_;
    int level_;
    ValueIndex index_;
    std::vector<ValueCount> counts_;
    std::vector<std::uint64_t> firsts_;  // the row each value of counts_ first appears in
    std::unique_ptr<ValueSpill> spill_;
    std::uint64_t rows_ = 0;  // level 0: rows so far
    // Below level 0, the open row: its value and its text (the row's number).
    std::string openValue_;
    std::string openText_;
};

}  // namespace pw::engine
