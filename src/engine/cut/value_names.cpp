/*
 * Decides a value's name when the value first comes, and from then on makes the name again from
 * what was noted. Claim and NameOf both go through KeyOf and ValueFingerprint to a search of
 * values_; a miss leads to Decide, which enters the name in names_ and the outcome in values_. For
 * a value noted before, NameOf gets the outcome from VariantOf. Names depend on the order the
 * values come in, since an earlier value can take the name a later one would have had.
 */
#include "engine/cut/value_names.h"

#include "engine/cut/seeded_hash.h"
#include "text/case_fold.h"
#include "engine/output/value_file_name.h"
#include "engine/output/value_tuple.h"

namespace pw::engine {

namespace {

constexpr std::uint64_t kLongValue = 0xC2B2AE3D27D4EB4Full;  // sets a long value's apart
constexpr std::uint64_t kName = 0x165667B19E3779F9ull;       // sets the names' apart

// Never 0 (the empty slot), and the lowest bit clear (a set's flag).
std::uint64_t Fingerprint(std::string_view text, std::uint64_t seed) {
    const std::uint64_t h = SeededHash(text, seed) & ~std::uint64_t{1};
    // 2 is the smallest number that is not 0 and leaves the flag bit clear.
    return h != 0 ? h : 2;
}

// A name that a package of another name could take when " (N)" is added to it.
bool EndsInNumberInBrackets(std::string_view name) {
    if (name.empty() || name.back() != ')') return false;
    std::size_t at = name.size() - 1;
    const std::size_t digitsEnd = at;
    while (at > 0 && name[at - 1] >= '0' && name[at - 1] <= '9') --at;
    // In "a (12)" at stops at 3, the first digit, with the bracket and the space before it. "a ()"
    // fails because no digit was passed.
    return at < digitsEnd && at >= 2 && name[at - 1] == '(' && name[at - 2] == ' ';
}

}  // namespace

ValueNames::ValueNames(bool numbered, bool tuples, std::size_t inMemory)
    : numbered_(numbered),
      tuples_(tuples),
      seed_(RunSeed()),
      values_(inMemory),
      names_(inMemory) {}

ValueNames::Key ValueNames::KeyOf(std::string_view value, std::string& name) const {
    if (tuples_ || value.size() <= kValueNameMaxBytes) return {value, false};
    name = ValueFileName(value);
    // The key only views name, so the caller's string must outlive it.
    return {name, true};
}

std::uint64_t ValueNames::ValueFingerprint(const Key& key) const {
    // The other seed keeps a value that reads like a long value's name from being taken for that
    // value.
    return Fingerprint(key.text, key.isLong ? seed_ ^ kLongValue : seed_);
}

std::uint64_t ValueNames::NameFingerprint(std::string_view name) const {
    // Folding here means that callers pass names as spelled: "Ab" and "AB" count as one name.
    return Fingerprint(FoldedCase(name), seed_ ^ kName);
}

std::string ValueNames::OwnName(const Key& key) const {
    return tuples_ ? TupleFileName(key.text) : ValueFileName(key.text);
}

std::string ValueNames::HashedName(const Key& key, std::uint32_t variant) const {
    return tuples_ ? HashedTupleFileName(key.text, variant)
                   : HashedValueFileName(key.text, variant);
}

bool ValueNames::MayTakeOwnName(std::string_view name, const Key& key) const {
    if (!numbered_ && EndsInNumberInBrackets(name)) return false;
    if (!tuples_) return key.text.empty() || FoldedCase(name) != "(empty)";
    // ("", "x") is "(empty)_x"; (" ", "x") or ("(Empty)", "x") would only seem to be.
    for (const std::string_view value : TupleValues(key.text)) {
        if (!value.empty() && FoldedCase(ValueFileName(value)) == "(empty)") return false;
    }
    return true;
}

std::uint32_t ValueNames::Decide(const Key& key, std::uint64_t fingerprint) {
    const std::string own = OwnName(key);
    // The rule is tested before Insert, so a name refused to this value is not entered and stays
    // free for its owner.
    if (MayTakeOwnName(own, key) && names_.Insert(NameFingerprint(own))) {
        values_.Insert(fingerprint);
        return kOwnName;
    }
    values_.Insert(fingerprint | 1);
    for (std::uint32_t variant = 0;; ++variant) {
        if (names_.Insert(NameFingerprint(HashedName(key, variant)))) {
            // Variant 0 is not stored: VariantOf takes a set flag without an entry here as 0. The
            // map's key is the fingerprint with the flag clear, so VariantOf clears it before
            // searching.
            if (variant != 0) variants_.emplace(fingerprint, variant);
            return variant;
        }
    }
}

std::uint32_t ValueNames::VariantOf(std::uint64_t entry) const {
    if ((entry & 1) == 0) return kOwnName;
    const auto found = variants_.find(entry & ~std::uint64_t{1});
    return found == variants_.end() ? 0 : found->second;
}

void ValueNames::Claim(std::string_view value) {
    std::string name;
    const Key key = KeyOf(value, name);
    const std::uint64_t fingerprint = ValueFingerprint(key);
    if (values_.Find(fingerprint) == 0) Decide(key, fingerprint);
}

std::string ValueNames::NameOf(std::string_view value) {
    std::string name;
    const Key key = KeyOf(value, name);
    const std::uint64_t fingerprint = ValueFingerprint(key);
    const std::uint64_t entry = values_.Find(fingerprint);
    // No entry is 0, so 0 means a new value. Decide returns the same variant that VariantOf will
    // give for it later.
    const std::uint32_t variant = entry == 0 ? Decide(key, fingerprint) : VariantOf(entry);
    return variant == kOwnName ? OwnName(key) : HashedName(key, variant);
}

}  // namespace pw::engine
