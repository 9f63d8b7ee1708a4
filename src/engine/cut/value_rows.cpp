/*
 * Counts the rows of each value, adding an entry with the value's text, or with its tuple's parts,
 * when the index first meets it.
 */
#include "engine/cut/value_rows.h"

#include "engine/output/value_file_name.h"
#include "engine/output/value_tuple.h"

namespace pw::engine {

void ValueCounts::BeginRow(std::string_view value) {
    const auto [index, added] = index_.Find(value);
    if (added) {
        Entry& entry = entries_.emplace_back();
        if (!tuples_) {
            entry.values.push_back(index_.Kept(index));
        } else {
            // Each value as the index would keep it alone.
            for (const std::string_view part : TupleValues(value)) {
                entry.values.emplace_back(part.size() > kValueNameMaxBytes ? ValueFileName(part)
                                                                           : std::string(part));
            }
        }
    }
    // The index's number is used as the position in entries_, so both must grow together.
    ++entries_[index].rows;
}

}  // namespace pw::engine
