/*
 * Sends each row either to the ValuePackages that writes it directly or to a ValueSpill on disk,
 * and at the end plays the spill back through nested routers of the same class. BeginRow or AddRow
 * makes the choice and leaves it in toSpill_, which WriteText, EndRow and the byte counts follow
 * until the next row. Finish and Abandon both close the direct packages first, then write what was
 * set aside. The names, the chunk pool and the observer are shared by all levels.
 */
#include "engine/cut/value_router.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "engine/job/split_error.h"

namespace pw::engine {

// The copy kept in rules_ points at the names in use, so a bucket's router, built from a copy of
// rules_, finds them in NamesOf and makes none of its own.
ValuePackageRules ValueRouter::NamedBy(ValuePackageRules rules, ValueNames& names) {
    rules.names = &names;
    return rules;
}

namespace {

// Passes the rows on and tells how many bytes of row text went by.
class CountedRows final : public ValueRows {
public:
    // NameColumns keeps the base's empty body here: a bucket's router gets the column names
    // through its rules.
    CountedRows(ValueRows& rows, std::function<void(std::size_t)> passed)
        : rows_(rows), passed_(std::move(passed)) {}
    void SetHeader(std::shared_ptr<HeldBytes> header) override { rows_.SetHeader(std::move(header)); }
    void BeginRow(std::string_view value) override { rows_.BeginRow(value); }
    void WriteText(std::string_view piece) override {
        rows_.WriteText(piece);
        // Counted after the write has returned, so a piece whose write throws is left out.
        passed_(piece.size());
    }
    void EndRow() override { rows_.EndRow(); }
    void AddRow(std::string_view value, std::string_view text) override {
        rows_.AddRow(value, text);
        passed_(text.size());
    }
    void Finish() override { rows_.Finish(); }
    void Abandon() override { rows_.Abandon(); }

private:
    ValueRows& rows_;
    std::function<void(std::size_t)> passed_;
};

}  // namespace

// Fills own only when the rules bring no names. ownNames_ must stay declared before names_:
// members are initialised in that order, and a later ownNames_ would be reset to null after it was
// filled here.
ValueNames& ValueRouter::NamesOf(const ValuePackageRules& rules, std::unique_ptr<ValueNames>& own) {
    if (rules.names != nullptr) return *rules.names;
    own = std::make_unique<ValueNames>(rules.numberAfterValue(), rules.tuples,
                                       rules.fingerprintsInMemory);
    return *own;
}

// Buckets take at most half of the open files, between 1 and kBuckets: 20 files give 10 buckets,
// 100 give 32. direct_ uses rules_ and pool_, so it has to stay declared after them.
ValueRouter::ValueRouter(const ValuePackageRules& rules, SplitObserver& observer,
                         std::size_t servedAtOnce, std::stop_token stop, ChunkPool* pool, int level)
    : names_(NamesOf(rules, ownNames_)),
      rules_(NamedBy(rules, names_)),
      observer_(observer),
      level_(level),
      buckets_(std::min(kBuckets, std::max<std::size_t>(rules.maxOpenFiles / 2, 1))),
      servedAtOnce_(servedAtOnce),
      stop_(std::move(stop)),
      ownPool_(pool == nullptr ? std::make_unique<ChunkPool>(rules.bufferBudget) : nullptr),
      pool_(pool == nullptr ? *ownPool_ : *pool),
      direct_(rules_, observer, &pool_) {}

ValueRouter::~ValueRouter() = default;

void ValueRouter::NameColumns(const std::vector<std::string>& titles) {
    // WriteSetAside copies rules_, which is how the titles reach the buckets' routers.
    rules_.partitionColumns = titles;
    direct_.NameColumns(titles);
}

void ValueRouter::SetHeader(std::shared_ptr<HeldBytes> header) {
    // Kept because each bucket's router is given the same header before its first row.
    header_ = header;
    direct_.SetHeader(std::move(header));
}

void ValueRouter::BeginRow(std::string_view value) {
    toSpill_ = !direct_.TryBeginRow(value, servedAtOnce_);
    if (toSpill_) BeginSpilledRow(value);
}

// Writes to the spill directly, not through WriteText, which would count the text a second time.
void ValueRouter::AddRow(std::string_view value, std::string_view text) {
    toSpill_ = !direct_.TryAddRow(value, text, servedAtOnce_);
    if (toSpill_) {
        BeginSpilledRow(value);
        spill_->WriteText(text);
        spill_->EndRow();
    }
    Took(text.size());
}

// Relies on toSpill_ for the row in hand, so it has to be called after the row's destination is
// chosen.
void ValueRouter::Took(std::size_t bytes) {
    const auto size = static_cast<std::int64_t>(bytes);
    bytes_.taken += size;
    if (toSpill_) bytes_.setAside += size;
    Report(false);
}

void ValueRouter::Report(bool now) {
    if (bytes_.setAside == 0 || level_ != 0) return;
    const std::int64_t at = bytes_.taken + bytes_.written;
    // The next step counts from the last report, not from a multiple of kReportStep: after a
    // report at 1,050,000 bytes the next comes at 2,098,576 or later.
    if (!now && at - reported_ < kReportStep) return;
    reported_ = at;
    observer_.rowsSetAside(bytes_);
}

void ValueRouter::BeginSpilledRow(std::string_view value) {
    if (!spill_) {
        // Its files count against the open files too.
        spill_ = std::make_unique<ValueSpill>(buckets_, level_);
        // With 100 files allowed and 32 buckets, the direct packages keep 68; at least one is left
        // to them.
        direct_.SetMaxOpenFiles(std::max<std::size_t>(rules_.maxOpenFiles - buckets_, 1));
    }
    // Named now, in input order, though its packages are written at the end.
    names_.Claim(value);
    spill_->BeginRow(value);
}

void ValueRouter::WriteText(std::string_view piece) {
    if (toSpill_) spill_->WriteText(piece);
    else direct_.WriteText(piece);
    Took(piece.size());
}

void ValueRouter::EndRow() {
    if (toSpill_) spill_->EndRow();
    else direct_.EndRow();
}

void ValueRouter::Finish() {
    direct_.Finish();
    WriteSetAside();
    // Left to level 0, because the buckets' routers finish one by one while others may still have
    // packages to write.
    if (rules_.outputs && level_ == 0) rules_.outputs->Finish();
}

// Goes on after a failure so that one part's error does not cost the other its rows; the first
// SplitError message is thrown at the end, and a stop is not reported as a loss.
void ValueRouter::Abandon() {
    if (spill_) spill_->DiscardRow();
    std::optional<std::string> lost;
    try {
        direct_.Abandon();
    } catch (const SplitError& error) {
        lost = error.what();
    } catch (const StopRequested&) {
    }
    // The rows set aside are whole rows: they still reach their packages, unless a stop ends
    // that too.
    try {
        WriteSetAside();
    } catch (const SplitError& error) {
        if (!lost) lost = error.what();
    } catch (const StopRequested&) {
    }
    if (lost) throw SplitError(*lost);
}

void ValueRouter::WriteSetAside() {
    if (!spill_) return;
    // Taken out of the member first, so an Abandon after a failed Finish finds no spill and does
    // not replay the rows twice.
    std::unique_ptr<ValueSpill> spill = std::move(spill_);
    // The bucket being read holds a descriptor too.
    ValuePackageRules below = rules_;
    // 10 files allowed become 9 for the level below; 0 or 1 is raised to 2 and gives 1.
    below.maxOpenFiles = std::max<std::size_t>(rules_.maxOpenFiles, 2) - 1;
    spill->Replay([&](const std::function<void(ValueRows&)>& replay) {
        ValueRouter packages(below, observer_, rules_.valuesServed, stop_, &pool_, level_ + 1);
        if (header_) packages.SetHeader(header_);
        // Counts the text as the bucket hands it over, once at this level, even if the nested
        // router sets the row aside again.
        CountedRows counted(packages, [this](std::size_t bytes) {
            bytes_.written += static_cast<std::int64_t>(bytes);
            Report(false);
        });
        try {
            replay(counted);
        } catch (...) {
            // Whole rows only in its packages, whatever stopped it.
            try {
                packages.Abandon();
            } catch (const SplitError&) {
            }
            // Added before the rethrow, since the nested router and its count end with this scope.
            packagesWritten_ += packages.packagesWritten();
            throw;
        }
        packagesWritten_ += packages.packagesWritten();
        Report(true);  // a bucket's packages are written
    }, stop_);
}

}  // namespace pw::engine
