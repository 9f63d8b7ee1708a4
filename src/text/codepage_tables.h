#pragma once
// The single-byte Windows code pages as tables: bytes 0x00-0x7F are ASCII in every one of them.

namespace pw::engine {

// The code points of bytes 0x80-0xFF of a single-byte page (874, 1250-1258), or nullptr when the
// page is not a single-byte one this program knows.
const char16_t* SingleByteUpperHalf(int codePage);

}  // namespace pw::engine
