/*
 * Works out a file's encoding and maps the input and output choices to an Encoding. For automatic
 * detection ResolveInputEncoding first looks for a mark in the opening bytes; if there is none, it
 * reads the file again from the start to see whether it is valid UTF-8. Ansi serves both as the
 * answer for "no mark" and as the final fallback.
 */
#include "engine/encodings.h"

#include <cstring>
#include <memory>

#include "engine/line_reader.h"
#include "engine/split_error.h"
#include "engine/utf8.h"

namespace pw::engine {

std::string_view Preamble(Encoding encoding) {
    switch (encoding) {
    case Encoding::Utf8: return "\xEF\xBB\xBF";
    case Encoding::Utf16LE: return "\xFF\xFE";
    case Encoding::Utf16BE: return "\xFE\xFF";
    case Encoding::Ansi:
    case Encoding::Utf8NoBOM:
    case Encoding::Utf7: break;
    }
    return {};
}

bool IsSingleByteCodePage(int codePage) {
    return codePage == 874 || (codePage >= 1250 && codePage <= 1258);
}

// Supported does not imply single-byte: 932 passes here but not in IsSingleByteCodePage.
bool IsSupportedAnsiCodePage(int codePage) {
    return IsSingleByteCodePage(codePage) || codePage == 932 || codePage == 936 ||
           codePage == 949 || codePage == 950;
}

Encoding DetectBOMEncoding(const std::string& path) {
    FileSource source(path);
    char head[4];
    size_t size = 0;
    // A read may return fewer bytes than asked for, so it repeats until four are there or the file
    // ends.
    while (size < sizeof head) {
        size_t n = source.Read(head + size, sizeof head - size);
        if (n == 0) break;
        size += n;
    }
    const std::string_view start(head, size);
    // In this order; the first match decides.
    if (start.starts_with("\xEF\xBB\xBF")) return Encoding::Utf8;
    if (start.starts_with("\xFE\xFF")) return Encoding::Utf16BE;
    if (start.starts_with("\xFF\xFE")) return Encoding::Utf16LE;
    // The length is given because a view made from the bare literal would stop at its first zero
    // byte, be empty, and match every file.
    if (start.starts_with(std::string_view("\x00\x00\xFE\xFF", 4))) return Encoding::Utf16BE;
    // The UTF-7 signature: U+FEFF as "+/v" and the first bits of what follows.
    if (start.starts_with("+/v") && size == 4 &&
        (head[3] == '8' || head[3] == '9' || head[3] == '+' || head[3] == '/')) {
        return Encoding::Utf7;
    }
    return Encoding::Ansi;
}

bool IsValidUtf8Stream(ByteSource& source) {
    constexpr size_t kBlock = size_t{128} << 10;
    // The 4 spare bytes hold what is carried over: at most 3 bytes of a cut sequence, or 2 of a
    // possible mark.
    auto buffer = std::make_unique_for_overwrite<char[]>(kBlock + 4);
    size_t carried = 0;  // bytes of a sequence the last block cut short, or of a possible mark
    bool markChecked = false;
    for (;;) {
        size_t n = source.Read(buffer.get() + carried, kBlock);
        size_t size = carried + n;
        size_t start = 0;
        if (!markChecked) {
            if (size < 3 && n != 0) {
                carried = size;  // too short yet to tell whether a mark is there
                continue;
            }
            markChecked = true;
            if (std::string_view(buffer.get(), size).starts_with("\xEF\xBB\xBF")) start = 3;
        }
        Utf8Check check = CheckUtf8(buffer.get() + start, size - start);
        if (check.status == Utf8Check::Invalid) return false;
        // At the end of the input a sequence still cut short makes the text invalid.
        if (n == 0) return check.status == Utf8Check::Valid;
        // If a block ends with E2 82 of the sequence E2 82 AC, those 2 bytes move to the front and
        // the next read continues behind them.
        carried = size - start - check.validBytes;
        std::memmove(buffer.get(), buffer.get() + start + check.validBytes, carried);
    }
}

// A file that cannot be read counts as not valid instead of raising an error.
bool IsValidUTF8File(const std::string& path) {
    try {
        FileSource source(path);
        return IsValidUtf8Stream(source);
    } catch (const SplitError&) {
        return false;
    }
}

Encoding ResolveInputEncoding(const std::string& path, InputChoice choice) {
    switch (choice) {
    case InputChoice::AutoDetect: {
        Encoding detected = DetectBOMEncoding(path);
        // Plain ASCII is valid UTF-8 too, so such a file is reported as Utf8.
        if (detected == Encoding::Ansi && IsValidUTF8File(path)) return Encoding::Utf8;
        return detected;
    }
    case InputChoice::Ansi: return Encoding::Ansi;
    case InputChoice::Utf8: return Encoding::Utf8;
    case InputChoice::Utf16LE: return Encoding::Utf16LE;
    case InputChoice::Utf16BE: return Encoding::Utf16BE;
    }
    return Encoding::Ansi;
}

Encoding SelectOutputEncoding(OutputChoice choice) {
    switch (choice) {
    case OutputChoice::Ansi: return Encoding::Ansi;
    // The names cross over here: Encoding::Utf8 is the one for which Preamble gives a mark, so the
    // choice without one maps to Utf8NoBOM.
    case OutputChoice::Utf8: return Encoding::Utf8NoBOM;
    case OutputChoice::Utf8Bom: return Encoding::Utf8;
    case OutputChoice::Utf16BEBom: return Encoding::Utf16BE;
    case OutputChoice::Utf16LEBom: return Encoding::Utf16LE;
    }
    return Encoding::Ansi;
}

}  // namespace pw::engine
