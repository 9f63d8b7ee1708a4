#include "text/case_fold.h"

#include <locale.h>

#include <cwctype>

#include "text/utf8.h"

namespace pw::engine {

std::string FoldedCase(std::string_view text) {
    static const locale_t kUtf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    std::string folded;
    folded.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const auto c = static_cast<unsigned char>(text[at]);
        if (c < 0x80) {
            folded += static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
            ++at;
            continue;
        }
        const std::size_t length = Utf8SequenceLength(text, at);
        if (length == 0 || kUtf8 == nullptr) {
            folded += text[at++];
            continue;
        }
        char32_t point = 0;
        GetUtf8(text.data() + at, text.data() + text.size(), point);
        // Two names too many taken as one only costs a hashed name, or a column found by a name
        // that differs from its header's in case alone.
        const auto upper = ::towupper_l(static_cast<wint_t>(point), kUtf8);
        const auto lower = ::towlower_l(upper, kUtf8);
        char bytes[4];
        folded.append(bytes, PutUtf8(static_cast<char32_t>(lower), bytes));
        at += length;
    }
    return folded;
}

}  // namespace pw::engine
