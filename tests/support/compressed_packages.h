#pragma once
// Compressed packages read back: each decompressed (every member or frame) under its name
// without the format's suffix.

#include <gtest/gtest.h>

#include "engine/job/compression.h"
#include "support/compressed.h"
#include "support/split_folder.h"

namespace pw::test {

inline PackageFiles Decompressed(const PackageFiles& packages, engine::Compression compression) {
    const std::string suffix(engine::CompressionSuffix(compression));
    PackageFiles text;
    for (const auto& [name, bytes] : packages) {
        EXPECT_TRUE(name.ends_with(suffix)) << name;
        text[name.substr(0, name.size() - suffix.size())] =
            compression == engine::Compression::Gzip ? Gunzip(bytes) : Unzstd(bytes);
    }
    return text;
}

}  // namespace pw::test
