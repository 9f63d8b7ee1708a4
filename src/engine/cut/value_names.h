#pragma once
// The names that the values of one split by column value give their packages: one per value,
// never shared, so that no two values' packages meet in one file or one filter command's $FILE.
//
// A value takes its own name (ValueFileName) unless a value seen before it took that name;
// letter case is ignored, as a folder on a FAT or exFAT stick or a network share ignores it.
// It then takes the first of its hashed names (HashedValueFileName, variants 0, 1, ...) that no
// value took. Two names are kept from values that would only seem to own them: "(empty)" is the
// empty value's alone (the rows without the column join it), and when packages are not
// numbered, a name ending in " (N)" is nobody's, as a package whose name a file held before the
// run takes " (2)", " (3)", ... So within a run the " (N)" forms only ever step around files that
// were there before it.
//
// Memory stays bounded whatever the number of values: per value, a 64-bit fingerprint of the value
// (with one bit: whether it took a hashed name) and one of its name with case ignored, both seeded
// per run, in sets that go to a temporary file beyond their budget (fingerprint_set.h); the name
// is made again when it is asked for. Noting a value seen before hashes it once.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/cut/fingerprint_set.h"

namespace pw::engine {

class ValueNames {
public:
    // numbered: the packages' names go on with "_1", "_2", ... tuples: the values are
    // combinations of several columns' values (value_tuple.h), named by TupleFileName; "(empty)"
    // then stands, within a combination's name, for the empty value alone. inMemory:
    // fingerprints of each kind held in memory before they go to a temporary file.
    explicit ValueNames(bool numbered, bool tuples = false,
                        std::size_t inMemory = FingerprintSet::kDefaultInMemory);

    // Notes the value: the first time it comes decides its name.
    void Claim(std::string_view value);
    // The value's name; noted now when it is new.
    std::string NameOf(std::string_view value);
    // Values noted.
    std::size_t size() const { return values_.size(); }

private:
    struct Key {
        std::string_view text;  // the value, or a long value's own name
        bool isLong = false;
    };
    // A value is known by the same text the value index keeps: a long one by its name. A
    // combination by its whole key (its name is made from the key each time).
    Key KeyOf(std::string_view value, std::string& name) const;
    std::string OwnName(const Key& key) const;
    std::string HashedName(const Key& key, std::uint32_t variant) const;
    std::uint64_t ValueFingerprint(const Key& key) const;
    std::uint64_t NameFingerprint(std::string_view name) const;
    // Noted now: the variant of its hashed name, or kOwnName. fingerprint: its entry, flag clear.
    std::uint32_t Decide(const Key& key, std::uint64_t fingerprint);
    // The variant of a value noted before (entry: what values_ holds for it).
    std::uint32_t VariantOf(std::uint64_t entry) const;
    bool MayTakeOwnName(std::string_view name, const Key& key) const;

    static constexpr std::uint32_t kOwnName = ~std::uint32_t{0};
    bool numbered_;
    bool tuples_;
    std::uint64_t seed_;
    FingerprintSet values_;
    FingerprintSet names_;
    // The values that took a hashed name other than their first (next to none): its variant.
    std::unordered_map<std::uint64_t, std::uint32_t> variants_;
};

}  // namespace pw::engine
