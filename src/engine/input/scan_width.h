#pragma once
// What the row and record counters share: the choice of how many bytes one step of their scan
// looks at, and the rule for a CR that ended the previous piece.

#include <cstdint>

namespace pw::engine {

// The widest scan the processor offers is chosen once per process; tests ask for the narrower
// ones so that each path is checked on any machine.
enum class ScanWidth { Widest, Bytes16, Bytes1 };

// Whether this processor runs AVX2 (asked once).
bool HasAvx2();

// A CR that ended the previous piece is a break of its own, unless this piece starts with its
// LF: then that LF is the break, counted with this piece.
inline std::int64_t SettlePendingCr(bool& pendingCr, unsigned char first) {
    if (!pendingCr) return 0;
    pendingCr = false;
    return first != '\n';
}

}  // namespace pw::engine
