#pragma once
// Compressed fixtures made at test time, and their decompression, through zlib and libzstd (not
// through the code under test).

#include <zlib.h>
#include <zstd.h>

#include <stdexcept>
#include <string>

namespace pw::test {

// One gzip member holding text.
inline std::string Gzip(const std::string& text, int level = 6) {
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2");
    }
    std::string out(deflateBound(&z, text.size()) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    if (result != Z_STREAM_END) throw std::runtime_error("deflate");
    return out;
}

// One zstd frame (with its checksum, as the zstd program writes it) holding text.
inline std::string Zstd(const std::string& text, int level = 3) {
    ZSTD_CCtx* context = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, level);
    ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, 1);
    std::string out(ZSTD_compressBound(text.size()), '\0');
    const size_t size = ZSTD_compress2(context, out.data(), out.size(), text.data(), text.size());
    ZSTD_freeCCtx(context);
    if (ZSTD_isError(size)) throw std::runtime_error("ZSTD_compress2");
    out.resize(size);
    return out;
}

// Every member of a gzip file, decoded; throws on any fault.
inline std::string Gunzip(const std::string& bytes) {
    std::string text;
    size_t at = 0;
    while (at < bytes.size()) {
        z_stream z{};
        inflateInit2(&z, 16 + MAX_WBITS);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + at));
        z.avail_in = static_cast<uInt>(bytes.size() - at);
        int result = Z_OK;
        char buffer[1 << 14];
        while (result == Z_OK) {
            z.next_out = reinterpret_cast<Bytef*>(buffer);
            z.avail_out = sizeof buffer;
            result = inflate(&z, Z_NO_FLUSH);
            text.append(buffer, sizeof buffer - z.avail_out);
        }
        inflateEnd(&z);
        if (result != Z_STREAM_END) throw std::runtime_error("not a whole gzip stream");
        at = bytes.size() - z.avail_in;
    }
    return text;
}

// Every frame of a zstd file, decoded; throws on any fault.
inline std::string Unzstd(const std::string& bytes) {
    ZSTD_DStream* stream = ZSTD_createDStream();
    ZSTD_inBuffer in{bytes.data(), bytes.size(), 0};
    std::string text;
    size_t last = 0;
    char buffer[1 << 14];
    for (;;) {
        ZSTD_outBuffer out{buffer, sizeof buffer, 0};
        last = ZSTD_decompressStream(stream, &out, &in);
        if (ZSTD_isError(last)) break;
        text.append(buffer, out.pos);
        if (in.pos == in.size && out.pos < out.size) break;
    }
    ZSTD_freeDStream(stream);
    if (ZSTD_isError(last) || last != 0) throw std::runtime_error("not a whole zstd stream");
    return text;
}

}  // namespace pw::test
