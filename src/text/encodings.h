#pragma once
// The text encodings the engine reads and writes, what the menu choices mean, and the signature
// that names one at the start of a text.
//
// An encoding is a plain value. Utf8NoBOM is the UTF-8 that writes no byte-order mark (the one
// the "UTF-8" output choice means); it differs from Utf8 in nothing else. Ansi stands for a
// Windows code page that travels beside it (the user's, or the one a caller fixes).

#include <string_view>

#include "text/encoding_choice.h"

namespace pw::engine {

enum class Encoding { Ansi, Utf8, Utf8NoBOM, Utf16LE, Utf16BE, Utf7 };

// The byte-order mark written at the start of a package (and recognised by a reader whose
// detection is off): EF BB BF, FF FE, FE FF, or nothing.
std::string_view Preamble(Encoding encoding);

// The code pages "ANSI" may stand for: 874, 932, 936, 949, 950, 1250-1258.
bool IsSupportedAnsiCodePage(int codePage);
bool IsSingleByteCodePage(int codePage);

// The encoding named by the first bytes of a text (up to four are looked at), or Ansi.
Encoding EncodingOfSignature(std::string_view head);

// The encoding to write the packages with.
Encoding SelectOutputEncoding(OutputChoice choice);

}  // namespace pw::engine
