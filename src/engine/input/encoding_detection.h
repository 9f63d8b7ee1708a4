#pragma once
// The automatic detection of an input's encoding: its signature, and whether its bytes are UTF-8.

#include <cstdint>
#include <stop_token>
#include <string>

#include "text/encodings.h"

namespace pw::platform {
class ReadFile;
}

namespace pw::engine {

// The encoding named by the signature at the start of the file, or Ansi. Throws SplitError
// ("Cannot open file ...") when the file cannot be opened.
Encoding DetectBOMEncoding(const std::string& path);
// The same for a file already open, read at offset 0 (its read position stays).
Encoding DetectBOMEncoding(platform::ReadFile& file);

// True when the whole file (after a leading EF BB BF) is well-formed UTF-8; false on any error,
// a file that cannot be opened included.
bool IsValidUTF8File(const std::string& path);
// The same for a regular file already open, read at offsets (its read position stays); a read
// error is thrown (SystemError), not taken for an answer, and a stop as StopRequested. A large
// file is checked in two halves at once.
bool IsValidUTF8File(platform::ReadFile& file, std::stop_token stop = {});

// True when the last tailBytes of a regular file are not well-formed UTF-8: the file is not
// UTF-8, told at once, however large. False says nothing of the rest. A read error is thrown
// (SystemError).
bool EndsInIllFormedUtf8(platform::ReadFile& file, std::uint64_t tailBytes);

class ByteSource;
// The same over any source of bytes. Throws SplitError when the source fails, StopRequested when
// a stop is requested through stop.
bool IsValidUtf8Stream(ByteSource& source, std::stop_token stop = {});
// The line (from 1, as the line reader counts lines) of the first byte of the source that is not
// well-formed UTF-8 (a leading EF BB BF is a mark), or 0 when there is none. Throws as
// IsValidUtf8Stream.
std::int64_t IllFormedUtf8Line(ByteSource& source, std::stop_token stop = {});

}  // namespace pw::engine
