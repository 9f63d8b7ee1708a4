// libFuzzer target: the line reader over every input encoding, and the streaming UTF-8 test.
//
// The first three bytes choose the encoding and byte-order-mark detection, the block size and
// how many bytes each read hands out; the rest is the input. The reader's lines, with their
// breaks put back, must give exactly the text a one-shot reading of the whole input gives, and a
// strict UTF-8 reading must fail exactly at the line that holds the first ill-formed byte.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "text/encodings.h"
#include "engine/input/line_reader.h"
#include "engine/input/encoding_detection.h"
#include "engine/job/split_error.h"
#include "text/text_codec.h"
#include "text/utf8.h"
#include "fuzz_check.h"
#include "piece_source.h"

namespace {

using pw::engine::Encoding;
using pw::engine::LineReader;
using pw::fuzz::BreakBytes;
using pw::fuzz::PieceSource;

// The text of the whole input (after a skipped mark) decoded in one call.
std::string DecodeWhole(Encoding encoding, int codePage, std::string_view bytes) {
    if (encoding == Encoding::Utf8) return std::string(bytes);
    auto decoder = pw::engine::MakeDecoder(encoding, codePage);
    std::string out(pw::engine::Decoder::MaxOutput(bytes.size()), '\0');
    auto r = decoder->Decode(bytes.data(), bytes.size(), true, out.data());
    CHECK(r.consumed == bytes.size());
    out.resize(r.written);
    return out;
}

// Independent UTF-16 decoding for the cross-check of the decoder itself.
std::string NaiveUtf16(std::string_view bytes, bool bigEndian) {
    std::string out;
    std::vector<char32_t> units;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        auto a = static_cast<unsigned char>(bytes[i]);
        auto b = static_cast<unsigned char>(bytes[i + 1]);
        units.push_back(bigEndian ? (a << 8 | b) : (b << 8 | a));
    }
    char buf[4];
    for (size_t i = 0; i < units.size(); ++i) {
        char32_t u = units[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            u = 0x10000 + ((u - 0xD800) << 10) + (units[++i] - 0xDC00);
        }
        out.append(buf, pw::engine::PutUtf8(u, buf));
    }
    if (bytes.size() % 2 == 1) out += "\xEF\xBF\xBD";
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    static const Encoding kEncodings[] = {
        Encoding::Ansi, Encoding::Ansi,    Encoding::Ansi,    Encoding::Ansi, Encoding::Ansi,
        Encoding::Ansi, Encoding::Utf8,    Encoding::Utf16LE, Encoding::Utf16BE, Encoding::Utf7};
    static const int kCodePages[] = {1252, 932, 936, 949, 950, 1258, 1252, 1252, 1252, 1252};
    constexpr size_t kChoices = sizeof kCodePages / sizeof kCodePages[0];
    const size_t which = data[0] % kChoices;
    const bool detect = (data[0] / kChoices) % 2 == 1;
    const bool keepAnsi = (data[0] / (2 * kChoices)) % 2 == 1;
    const size_t block = 1 + data[1] % 64;
    const size_t chunk = 1 + data[2] % 17;
    const uint8_t* input = data + 3;
    const size_t inputSize = size - 3;
    const std::string_view bytes(reinterpret_cast<const char*>(input), inputSize);

    auto source = std::make_unique<PieceSource>(input, inputSize, chunk);
    PieceSource* sourceView = source.get();
    LineReader reader(std::move(source), kEncodings[which], detect, kCodePages[which], block,
                      keepAnsi);
    const std::string_view body = bytes.substr(reader.skippedPreamble().size());
    CHECK(bytes.starts_with(reader.skippedPreamble()));

    std::string expected = reader.linesAreAnsiBytes()
                               ? std::string(body)
                               : DecodeWhole(reader.encoding(), kCodePages[which], body);
    if (reader.encoding() == Encoding::Utf16LE || reader.encoding() == Encoding::Utf16BE) {
        CHECK(expected == NaiveUtf16(body, reader.encoding() == Encoding::Utf16BE));
    }
    // Strict UTF-8: the text stops at the first ill-formed byte.
    size_t errorAt = std::string::npos;
    if (reader.encoding() == Encoding::Utf8) {
        auto check = pw::engine::CheckUtf8(body.data(), body.size());
        if (check.status != pw::engine::Utf8Check::Valid) errorAt = check.validBytes;
    }

    std::string rebuilt;
    size_t lines = 0;
    bool failed = false;
    try {
        while (!reader.EndOfInput()) {
            std::string_view line = reader.ReadLine();
            ++lines;
            CHECK(line.find_first_of("\r\n") == std::string_view::npos);
            rebuilt += line;
            rebuilt += BreakBytes(reader.lastBreak());
            // Only the last line may end without a break.
            if (reader.lastBreak() == LineReader::Break::None) CHECK(reader.EndOfInput());
        }
    } catch (const pw::engine::DecodingError&) {
        failed = true;
    }

    if (errorAt == std::string::npos) {
        CHECK(!failed);
        // Every byte accounted for: the mark, then the lines and their breaks.
        if (!(reader.skippedPreamble().size() > 0 && body.empty())) CHECK(rebuilt == expected);
        else CHECK(lines == 1 && rebuilt.empty());  // a mark alone is one empty line
        CHECK(sourceView->consumed() == inputSize);
    } else {
        CHECK(failed);
        // The lines handed out are exactly those that end before the bad byte.
        CHECK(rebuilt.size() <= errorAt);
        CHECK(expected.compare(0, rebuilt.size(), rebuilt) == 0);
        std::string_view rest = std::string_view(expected).substr(rebuilt.size(), errorAt - rebuilt.size());
        CHECK(rest.find_first_of("\r\n") == std::string_view::npos);
    }

    // The streaming UTF-8 test agrees with the one-shot check.
    PieceSource again(input, inputSize, chunk);
    std::string_view afterMark = bytes.starts_with("\xEF\xBB\xBF") ? bytes.substr(3) : bytes;
    auto whole = pw::engine::CheckUtf8(afterMark.data(), afterMark.size());
    CHECK(pw::engine::IsValidUtf8Stream(again) == (whole.status == pw::engine::Utf8Check::Valid));
    return 0;
}
