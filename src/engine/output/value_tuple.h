#pragma once
// The values of several columns as one value: what keys, names and counts the rows of a split by
// several columns, so that each combination is one value to everything that follows a value.
// Each column's value is its length (four bytes, low first) and its bytes: two keys are equal
// exactly when their values are, whatever bytes the values hold.

#include <string>
#include <string_view>
#include <vector>

namespace pw::engine {

// Appends the next column's value to the key.
void AppendTupleValue(std::string& key, std::string_view value);

// The key's values, in their columns' order (views into the key).
std::vector<std::string_view> TupleValues(std::string_view key);

}  // namespace pw::engine
