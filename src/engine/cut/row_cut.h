#pragma once
// What a way of cutting is: it takes the input's rows, piece by piece, and hands them to its
// packages. A new way of cutting is a new unit of this stage that meets RowCut; the run feeds it
// without knowing which one it is (PackageSequence: rows, size limit, equal parts; ColumnValueCut:
// by column value).

#include <string_view>

namespace pw::engine {

template <typename Cut>
concept RowCut = requires(Cut& cut, std::string_view piece, bool flag) {
    // A piece of a row; flag: it ends the row.
    cut.Add(piece, flag);
    // The input has ended (flag: a stop ended it early): the open package is closed.
    cut.Finish(flag);
    // After a failure or a stop: the row being written is taken back, the open package closed.
    cut.Abandon();
};

}  // namespace pw::engine
