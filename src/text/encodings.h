#pragma once
// The text encodings the engine reads and writes, what the menu choices mean, and the automatic
// detection of an input file's encoding.
//
// An encoding is a plain value. Utf8NoBOM is the UTF-8 that writes no byte-order mark (the one
// the "UTF-8" output choice means); it differs from Utf8 in nothing else. Ansi stands for a
// Windows code page that travels beside it (the user's, or the one a caller fixes).

#include <cstdint>
#include <stop_token>
#include <string>
#include <string_view>

#include "engine/encoding_choice.h"

namespace pw::platform {
class ReadFile;
}

namespace pw::engine {

enum class Encoding { Ansi, Utf8, Utf8NoBOM, Utf16LE, Utf16BE, Utf7 };

// The byte-order mark written at the start of a package (and recognised by a reader whose
// detection is off): EF BB BF, FF FE, FE FF, or nothing.
std::string_view Preamble(Encoding encoding);

// The code pages "ANSI" may stand for: 874, 932, 936, 949, 950, 1250-1258.
bool IsSupportedAnsiCodePage(int codePage);
bool IsSingleByteCodePage(int codePage);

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

// The encoding to write the packages with.
Encoding SelectOutputEncoding(OutputChoice choice);

}  // namespace pw::engine
