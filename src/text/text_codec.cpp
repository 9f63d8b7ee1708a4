#include "text/text_codec.h"

#include <iconv.h>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <array>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <span>
#include <string>

#include "text/codepage_tables.h"
#include "text/utf8.h"

namespace pw::engine {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

const char* IconvName(int codePage) {
    switch (codePage) {
    case 932: return "CP932";
    case 936: return "CP936";
    case 949: return "CP949";
    case 950: return "CP950";
    default: return nullptr;
    }
}

// Single bytes of a double-byte page that glibc leaves undefined and Windows maps, both ways:
// in code page 932, 0x80 is U+0080 and 0xA0, 0xFD-0xFF are the private-use U+F8F0-U+F8F3. None
// of them starts a double-byte character, so each stands alone wherever glibc stops at it.
struct ExtraByte {
    unsigned char byte;
    char32_t cp;
};
constexpr ExtraByte kExtra932[] = {
    {0x80, 0x0080}, {0xA0, 0xF8F0}, {0xFD, 0xF8F1}, {0xFE, 0xF8F2}, {0xFF, 0xF8F3}};

std::span<const ExtraByte> ExtraBytes(int codePage) {
    if (codePage == 932) return kExtra932;
    return {};
}

[[noreturn]] void ThrowUnsupportedCodePage(int codePage) {
    throw UnsupportedEncoding("Code page " + std::to_string(codePage) + " is not supported");
}

// ---- decoders ----

class SingleByteDecoder final : public Decoder {
public:
    explicit SingleByteDecoder(const char16_t* upper) {
        for (int b = 0; b < 256; ++b) {
            char32_t cp = b < 0x80 ? char32_t(b) : char32_t(upper[b - 0x80]);
            Entry& e = table_[static_cast<size_t>(b)];
            e.length = static_cast<unsigned char>(PutUtf8(cp, e.bytes));
        }
    }

    Result Decode(const char* in, size_t size, bool, char* out) override {
        const auto* p = reinterpret_cast<const unsigned char*>(in);
        const auto* end = p + size;
        char* o = out;
        while (p < end) {
            if (end - p >= 8 && AllAscii8(p)) {
                std::memcpy(o, p, 8);
                p += 8;
                o += 8;
                continue;
            }
            const Entry& e = table_[*p++];
            std::memcpy(o, e.bytes, 4);
            o += e.length;
        }
        return {size, static_cast<size_t>(o - out)};
    }

private:
    struct Entry {
        char bytes[4] = {};
        unsigned char length = 0;
    };
    std::array<Entry, 256> table_;
};

// Pairs UTF-16 code units into code points; a surrogate without its partner stays as it is.
class SurrogatePairer {
public:
    // Writes what the unit completes; returns bytes written.
    size_t Put(char16_t unit, char* out) {
        size_t n = 0;
        if (unit >= 0xDC00 && unit <= 0xDFFF && high_ != 0) {
            char32_t cp = 0x10000 + ((char32_t(high_) - 0xD800) << 10) + (unit - 0xDC00);
            high_ = 0;
            return PutUtf8(cp, out);
        }
        n += Flush(out);
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            high_ = unit;
            return n;
        }
        return n + PutUtf8(unit, out + n);
    }
    size_t Flush(char* out) {
        if (high_ == 0) return 0;
        char32_t lone = high_;
        high_ = 0;
        return PutUtf8(lone, out);
    }
    bool pending() const { return high_ != 0; }

private:
    char16_t high_ = 0;
};

class Utf16Decoder final : public Decoder {
public:
    explicit Utf16Decoder(bool bigEndian) : bigEndian_(bigEndian) {}

    Result Decode(const char* in, size_t size, bool atEnd, char* out) override {
        const auto* p = reinterpret_cast<const unsigned char*>(in);
        const auto* end = p + size;
        char* o = out;
        while (end - p >= 2) {
            if (!pairer_.pending() && end - p >= 8 && AsciiUnits4(p)) {
                for (int i = 0; i < 4; ++i) o[i] = static_cast<char>(p[2 * i + (bigEndian_ ? 1 : 0)]);
                o += 4;
                p += 8;
                continue;
            }
            char16_t unit = bigEndian_ ? char16_t((p[0] << 8) | p[1]) : char16_t((p[1] << 8) | p[0]);
            p += 2;
            o += pairer_.Put(unit, o);
        }
        if (atEnd) {
            o += pairer_.Flush(o);
            // A last byte without its partner: decoded as U+FFFD, never dropped.
            if (p < end) {
                o += PutUtf8(kReplacement, o);
                p = end;
                ++replaced_;
            }
        }
        return {static_cast<size_t>(p - reinterpret_cast<const unsigned char*>(in)),
                static_cast<size_t>(o - out)};
    }

private:
    bool AsciiUnits4(const unsigned char* p) const {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        // Each unit's high byte zero and low byte below 0x80; the mask follows the host's byte
        // order as well as the units'.
        return (word & asciiMask_) == 0;
    }

    bool bigEndian_;
    std::uint64_t asciiMask_ = Utf16AsciiMask(bigEndian_);
    SurrogatePairer pairer_;
};

// UTF-7 (RFC 2152). Lenient as Windows is: a byte above 0x7F stands for the code point of the
// same number, a shifted run ends at the first byte outside the base64 alphabet, and leftover
// bits at its end are dropped. The U+FEFF of the signature is not text and is dropped.
class Utf7Decoder final : public Decoder {
public:
    Result Decode(const char* in, size_t size, bool atEnd, char* out) override {
        char* o = out;
        for (size_t i = 0; i < size; ++i) {
            auto b = static_cast<unsigned char>(in[i]);
            if (shifted_) {
                int value = Base64Value(b);
                if (value >= 0) {
                    bits_ = (bits_ << 6) | static_cast<std::uint32_t>(value);
                    bitCount_ += 6;
                    justShifted_ = false;
                    if (bitCount_ >= 16) {
                        bitCount_ -= 16;
                        o += PutUnit(char16_t((bits_ >> bitCount_) & 0xFFFF), o);
                        bits_ &= (1u << bitCount_) - 1;
                    }
                    continue;
                }
                shifted_ = false;
                bits_ = 0;
                bitCount_ = 0;
                if (b == '-') {
                    if (justShifted_) o += PutUnit(u'+', o);  // "+-" is a plus sign
                    continue;
                }
                // Any other byte ends the run and is read as direct text below.
            }
            if (b == '+') {
                shifted_ = true;
                justShifted_ = true;
                continue;
            }
            o += PutUnit(char16_t(b), o);
        }
        if (atEnd) o += pairer_.Flush(o);
        return {size, static_cast<size_t>(o - out)};
    }

private:
    static int Base64Value(unsigned char b) {
        if (b >= 'A' && b <= 'Z') return b - 'A';
        if (b >= 'a' && b <= 'z') return b - 'a' + 26;
        if (b >= '0' && b <= '9') return b - '0' + 52;
        if (b == '+') return 62;
        if (b == '/') return 63;
        return -1;
    }

    size_t PutUnit(char16_t unit, char* out) {
        if (first_) {
            first_ = false;
            if (unit == 0xFEFF) return 0;
        }
        return pairer_.Put(unit, out);
    }

    bool shifted_ = false;
    bool justShifted_ = false;
    bool first_ = true;
    std::uint32_t bits_ = 0;
    int bitCount_ = 0;
    SurrogatePairer pairer_;
};

class IconvHandle {
public:
    IconvHandle(const char* to, const char* from, int codePage) : cd_(iconv_open(to, from)) {
        if (cd_ == reinterpret_cast<iconv_t>(-1)) ThrowUnsupportedCodePage(codePage);
    }
    ~IconvHandle() { iconv_close(cd_); }
    IconvHandle(const IconvHandle&) = delete;
    IconvHandle& operator=(const IconvHandle&) = delete;
    iconv_t get() const { return cd_; }

    struct Cursor {
        char* in;
        size_t inLeft;
        char* out;
        size_t outLeft;
    };

    // Converts what is left of the cursor's input. Where glibc stops at a sequence it cannot
    // convert (EILSEQ) or one cut short (EINVAL), `stepOver(cursor, errno)` writes a stand-in and
    // moves past it, or returns false to stop there.
    template <typename StepOver>
    void Convert(Cursor& c, StepOver stepOver) const {
        while (c.inLeft > 0) {
            if (iconv(cd_, &c.in, &c.inLeft, &c.out, &c.outLeft) != static_cast<size_t>(-1)) break;
            if (errno != EILSEQ && errno != EINVAL) break;
            if (!stepOver(c, errno)) break;
        }
    }

private:
    iconv_t cd_;
};

// The double-byte pages through glibc. A byte that starts no character of the page decodes as
// U+FFFD (or as Windows maps it, see ExtraBytes), one byte at a time, so what follows it (a line
// break, say) is read as usual.
class IconvDecoder final : public Decoder {
public:
    explicit IconvDecoder(int codePage)
        : handle_("UTF-8", IconvName(codePage), codePage), extra_(ExtraBytes(codePage)) {}

    Result Decode(const char* in, size_t size, bool atEnd, char* out) override {
        // E2BIG cannot happen: out has room for three bytes per input byte.
        IconvHandle::Cursor c{const_cast<char*>(in), size, out, MaxOutput(size)};
        handle_.Convert(c, [this, atEnd](IconvHandle::Cursor& at, int error) {
            if (error == EINVAL && !atEnd) return false;  // cut short: wait for more bytes
            char32_t cp = kReplacement;
            for (const ExtraByte& extra : extra_) {
                if (static_cast<unsigned char>(*at.in) == extra.byte) cp = extra.cp;
            }
            const size_t n = PutUtf8(cp, at.out);
            at.out += n;
            at.outLeft -= n;
            ++at.in;
            --at.inLeft;
            return true;
        });
        return {static_cast<size_t>(c.in - in), static_cast<size_t>(c.out - out)};
    }

private:
    IconvHandle handle_;
    std::span<const ExtraByte> extra_;
};

// ---- encoders ----

class CopyEncoder final : public Encoder {
public:
    size_t Encode(const char* in, size_t size, char* out) override {
        std::memcpy(out, in, size);
        return size;
    }
};

// UTF-8 output: a lone surrogate has no UTF-8 form and becomes U+FFFD.
class Utf8Encoder final : public Encoder {
public:
    size_t Encode(const char* in, size_t size, char* out) override {
        const char* end = in + size;
        char* o = out;
        for (;;) {
            const char* hit = static_cast<const char*>(std::memchr(in, 0xED, static_cast<size_t>(end - in)));
            if (hit == nullptr) break;
            bool surrogate = end - hit >= 3 && static_cast<unsigned char>(hit[1]) >= 0xA0;
            size_t keep = static_cast<size_t>(hit - in) + (surrogate ? 0 : 1);
            std::memcpy(o, in, keep);
            o += keep;
            in += keep;
            if (surrogate) {
                o += PutUtf8(kReplacement, o);
                in += 3;
                ++replaced_;
            }
        }
        std::memcpy(o, in, static_cast<size_t>(end - in));
        return static_cast<size_t>(o - out) + static_cast<size_t>(end - in);
    }
};

class Utf16Encoder final : public Encoder {
public:
    explicit Utf16Encoder(bool bigEndian) : bigEndian_(bigEndian) {}

    size_t Encode(const char* in, size_t size, char* out) override {
        const char* end = in + size;
        char* o = out;
        const int lowAt = bigEndian_ ? 1 : 0;
        while (in < end) {
#ifdef __SSE2__
            // Sixteen ASCII bytes at once: each widened with a zero byte on the high side.
            if (end - in >= 16) {
                const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
                if (_mm_movemask_epi8(bytes) == 0) {
                    const __m128i zero = _mm_setzero_si128();
                    __m128i first = bigEndian_ ? _mm_unpacklo_epi8(zero, bytes)
                                               : _mm_unpacklo_epi8(bytes, zero);
                    __m128i second = bigEndian_ ? _mm_unpackhi_epi8(zero, bytes)
                                                : _mm_unpackhi_epi8(bytes, zero);
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), first);
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 16), second);
                    o += 32;
                    in += 16;
                    continue;
                }
            }
#endif
            if (end - in >= 8 && AllAscii8(reinterpret_cast<const unsigned char*>(in))) {
                for (int i = 0; i < 8; ++i) {
                    o[2 * i + lowAt] = in[i];
                    o[2 * i + 1 - lowAt] = 0;
                }
                o += 16;
                in += 8;
                continue;
            }
            char32_t cp;
            in += GetUtf8(in, end, cp);
            if (cp >= 0x10000) {
                cp -= 0x10000;
                o = PutUnit(char16_t(0xD800 + (cp >> 10)), o);
                o = PutUnit(char16_t(0xDC00 + (cp & 0x3FF)), o);
            } else {
                o = PutUnit(char16_t(cp), o);
            }
        }
        return static_cast<size_t>(o - out);
    }

private:
    char* PutUnit(char16_t unit, char* o) const {
        o[bigEndian_ ? 1 : 0] = static_cast<char>(unit & 0xFF);
        o[bigEndian_ ? 0 : 1] = static_cast<char>(unit >> 8);
        return o + 2;
    }

    bool bigEndian_;
};

class SingleByteEncoder final : public Encoder {
public:
    explicit SingleByteEncoder(const char16_t* upper) : table_(65536, 0) {
        for (int b = 0x80; b < 0x100; ++b) {
            char16_t cp = upper[b - 0x80];
            if (cp >= 0x80 && table_[cp] == 0) table_[cp] = static_cast<unsigned char>(b);
        }
    }

    size_t Encode(const char* in, size_t size, char* out) override {
        const char* end = in + size;
        char* o = out;
        while (in < end) {
            if (end - in >= 8 && AllAscii8(reinterpret_cast<const unsigned char*>(in))) {
                std::memcpy(o, in, 8);
                o += 8;
                in += 8;
                continue;
            }
            char32_t cp;
            in += GetUtf8(in, end, cp);
            if (cp < 0x80) {
                *o++ = static_cast<char>(cp);
            } else {
                unsigned char b = cp < 0x10000 ? table_[cp] : 0;
                *o++ = b != 0 ? static_cast<char>(b) : '?';
                replaced_ += b == 0;
            }
        }
        return static_cast<size_t>(o - out);
    }

private:
    std::basic_string<unsigned char> table_;  // code point -> byte; 0 = not in the page
};

class IconvEncoder final : public Encoder {
public:
    explicit IconvEncoder(int codePage)
        : handle_(IconvName(codePage), "UTF-8", codePage), extra_(ExtraBytes(codePage)) {}

    size_t Encode(const char* in, size_t size, char* out) override {
        IconvHandle::Cursor c{const_cast<char*>(in), size, out, MaxOutput(size)};
        // A character the page cannot hold (or a lone surrogate): "?".
        handle_.Convert(c, [this](IconvHandle::Cursor& at, int) {
            char32_t cp;
            const size_t n = GetUtf8(at.in, at.in + at.inLeft, cp);
            at.in += n;
            at.inLeft -= n;
            char byte = '?';
            for (const ExtraByte& extra : extra_) {
                if (cp == extra.cp) byte = static_cast<char>(extra.byte);
            }
            replaced_ += byte == '?';
            *at.out++ = byte;
            --at.outLeft;
            return true;
        });
        // Back to the initial shift state (a no-op for these pages, but cheap).
        iconv(handle_.get(), nullptr, nullptr, &c.out, &c.outLeft);
        return static_cast<size_t>(c.out - out);
    }

private:
    IconvHandle handle_;
    std::span<const ExtraByte> extra_;
};

const char16_t* UpperHalfOrThrow(int codePage) {
    const char16_t* upper = SingleByteUpperHalf(codePage);
    if (upper == nullptr) ThrowUnsupportedCodePage(codePage);
    return upper;
}

}  // namespace

std::unique_ptr<Decoder> MakeDecoder(Encoding encoding, int ansiCodePage) {
    switch (encoding) {
    case Encoding::Utf16LE: return std::make_unique<Utf16Decoder>(false);
    case Encoding::Utf16BE: return std::make_unique<Utf16Decoder>(true);
    case Encoding::Utf7: return std::make_unique<Utf7Decoder>();
    case Encoding::Ansi:
        if (IconvName(ansiCodePage) != nullptr) return std::make_unique<IconvDecoder>(ansiCodePage);
        return std::make_unique<SingleByteDecoder>(UpperHalfOrThrow(ansiCodePage));
    case Encoding::Utf8:
    case Encoding::Utf8NoBOM: break;
    }
    throw UnsupportedEncoding("UTF-8 is read without a decoder");
}

std::unique_ptr<Encoder> MakeEncoder(Encoding encoding, int ansiCodePage, bool copyBytes) {
    if (copyBytes && encoding != Encoding::Utf7) return std::make_unique<CopyEncoder>();
    switch (encoding) {
    case Encoding::Utf8:
    case Encoding::Utf8NoBOM: return std::make_unique<Utf8Encoder>();
    case Encoding::Utf16LE: return std::make_unique<Utf16Encoder>(false);
    case Encoding::Utf16BE: return std::make_unique<Utf16Encoder>(true);
    case Encoding::Ansi:
        if (IconvName(ansiCodePage) != nullptr) return std::make_unique<IconvEncoder>(ansiCodePage);
        return std::make_unique<SingleByteEncoder>(UpperHalfOrThrow(ansiCodePage));
    case Encoding::Utf7: break;
    }
    throw UnsupportedEncoding("UTF-7 is not written");
}

}  // namespace pw::engine
