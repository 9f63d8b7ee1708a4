#pragma once
// Streaming conversion between the encodings and the engine's own text form: UTF-8, in which a
// lone UTF-16 surrogate from a UTF-16 or UTF-7 input may stand as its three-byte form so that
// UTF-16 output gives it back unchanged.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>

#include "text/encodings.h"

namespace pw::engine {

// A code page the codecs do not convert, or a conversion they do not make.
class UnsupportedEncoding : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Decoder {
public:
    virtual ~Decoder() = default;
    // Decodes a prefix of [in, in + size) into out, which has room for MaxOutput(size) bytes.
    // Bytes that may start a character the data cuts short are left for the next call, unless
    // atEnd. Returns {bytes consumed, bytes written}. Never fails.
    struct Result {
        size_t consumed;
        size_t written;
    };
    virtual Result Decode(const char* in, size_t size, bool atEnd, char* out) = 0;
    static constexpr size_t MaxOutput(size_t size) { return 3 * size + 16; }
    // Characters so far that the input did not hold whole and that became U+FFFD (a UTF-16
    // input's odd last byte).
    std::uint64_t replaced() const { return replaced_; }

protected:
    std::uint64_t replaced_ = 0;
};

// For Ansi (the given code page), Utf16LE, Utf16BE and Utf7. Throws UnsupportedEncoding for a code page
// that is not supported.
std::unique_ptr<Decoder> MakeDecoder(Encoding encoding, int ansiCodePage);

class Encoder {
public:
    virtual ~Encoder() = default;
    // Encodes whole characters of engine text into out, which has room for MaxOutput(size)
    // bytes. Returns the bytes written. Never fails: what the target cannot hold becomes "?"
    // (U+FFFD in UTF-8, for a lone surrogate).
    virtual size_t Encode(const char* in, size_t size, char* out) = 0;
    static constexpr size_t MaxOutput(size_t size) { return 2 * size + 16; }
    // Characters so far that the target could not hold and that became "?" (or U+FFFD).
    std::uint64_t replaced() const { return replaced_; }

protected:
    std::uint64_t replaced_ = 0;
};

// For every encoding but Utf7. copyBytes: the text already holds the target's bytes (code-page
// bytes the reader kept, or well-formed UTF-8 for UTF-8 output), copy it.
std::unique_ptr<Encoder> MakeEncoder(Encoding encoding, int ansiCodePage, bool copyBytes);

}  // namespace pw::engine
