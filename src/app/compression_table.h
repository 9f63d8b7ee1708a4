#pragma once
// The Compress Packages menu in one table, as the encoding menus (encoding_table.h): the format,
// the text settings.ini stores for it, and its menu item, in menu order.

#include <array>

#include "app/encoding_table.h"
#include "engine/job/compression.h"

namespace pw::app {

using CompressionRow = EncodingRow<engine::Compression>;

inline constexpr std::array<CompressionRow, 3> kCompressions{{
    {engine::Compression::None, "NONE", "CompressNone1", "&None"},
    {engine::Compression::Gzip, "GZIP", "CompressGzip1", "&gzip (.gz)"},
    {engine::Compression::Zstd, "ZSTD", "CompressZstd1", "&zstd (.zst)"},
}};

}  // namespace pw::app
