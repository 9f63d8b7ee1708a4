#include "engine/cut/value_rows.h"

namespace pw::engine {

void ValueCounts::BeginRow(std::string_view value) {
    const auto [index, added] = index_.Find(value);
    if (added) entries_.push_back({index_.Kept(index), 0});
    ++entries_[index].rows;
}

}  // namespace pw::engine
