/*
 * Maps an output choice to an encoding, an encoding to the byte-order mark that opens a text, and
 * a text's first bytes back to an encoding, and tells which code page numbers may stand for Ansi.
 */
#include "text/encodings.h"

namespace pw::engine {

// The views point at string literals, so they stay valid after the call.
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

bool IsSupportedAnsiCodePage(int codePage) {
    return IsSingleByteCodePage(codePage) || codePage == 932 || codePage == 936 ||
           codePage == 949 || codePage == 950;
}

Encoding EncodingOfSignature(std::string_view start) {
    // In this order; the first match decides.
    if (start.starts_with("\xEF\xBB\xBF")) return Encoding::Utf8;
    if (start.starts_with("\xFE\xFF")) return Encoding::Utf16BE;
    if (start.starts_with("\xFF\xFE")) return Encoding::Utf16LE;
    // The length is spelled out because a bare literal would end at its first zero byte, leaving
    // an empty prefix that matches every text.
    if (start.starts_with(std::string_view("\x00\x00\xFE\xFF", 4))) return Encoding::Utf16BE;
    // The UTF-7 signature: U+FEFF as "+/v" and the first bits of what follows.
    if (start.starts_with("+/v") && start.size() == 4 &&
        (start[3] == '8' || start[3] == '9' || start[3] == '+' || start[3] == '/')) {
        return Encoding::Utf7;
    }
    // Also the result for an empty text: Ansi here means that no signature matched.
    return Encoding::Ansi;
}

Encoding SelectOutputEncoding(OutputChoice choice) {
    switch (choice) {
    case OutputChoice::Ansi: return Encoding::Ansi;
    // The names cross: the choice Utf8 takes Utf8NoBOM, whose preamble is empty, and Utf8Bom takes
    // Encoding::Utf8.
    case OutputChoice::Utf8: return Encoding::Utf8NoBOM;
    case OutputChoice::Utf8Bom: return Encoding::Utf8;
    case OutputChoice::Utf16BEBom: return Encoding::Utf16BE;
    case OutputChoice::Utf16LEBom: return Encoding::Utf16LE;
    }
    return Encoding::Ansi;
}

}  // namespace pw::engine
