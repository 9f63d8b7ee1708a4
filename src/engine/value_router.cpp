/*
 * Sends each row either to direct_, which writes its value's package at once, or, when direct_
 * declines it, to spill_, which is replayed into packages at the end. A row comes whole through
 * AddRow or in pieces through BeginRow, WriteText and EndRow, with toSpill_ holding the choice for
 * the pieces. Both routes share names_, pool_ and the header. A run ends in Finish, or in Abandon
 * after a failure.
 */
#include "engine/value_router.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "engine/split_error.h"

namespace pw::engine {

// The rules are taken by value, so the caller's copy never points at this router's names.
ValuePackageRules ValueRouter::NamedBy(ValuePackageRules rules, ValueNames& names) {
    rules.names = &names;
    return rules;
}

// Half of the open files go to the spill, at least 1 and at most kBuckets: a limit of 10 gives 5
// buckets, or kBuckets if that is lower.
ValueRouter::ValueRouter(const ValuePackageRules& rules, SplitObserver& observer,
                         std::size_t servedAtOnce, std::stop_token stop)
    : names_(rules.numbered()),
      rules_(NamedBy(rules, names_)),
      observer_(observer),
      buckets_(std::min(kBuckets, std::max<std::size_t>(rules.maxOpenFiles / 2, 1))),
      servedAtOnce_(servedAtOnce),
      stop_(std::move(stop)),
      pool_(rules.bufferBudget),
      direct_(rules_, observer, &pool_) {}

ValueRouter::~ValueRouter() = default;

void ValueRouter::SetHeader(std::shared_ptr<HeldBytes> header) {
    header_ = header;
    direct_.SetHeader(std::move(header));
}

void ValueRouter::BeginRow(std::string_view value) {
    toSpill_ = !direct_.TryBeginRow(value, servedAtOnce_);
    if (toSpill_) BeginSpilledRow(value);
}

void ValueRouter::AddRow(std::string_view value, std::string_view text) {
    if (direct_.TryAddRow(value, text, servedAtOnce_)) return;
    BeginSpilledRow(value);
    spill_->WriteText(text);
    spill_->EndRow();
}

void ValueRouter::BeginSpilledRow(std::string_view value) {
    if (!spill_) {
        // Its files count against the open files too.
        spill_ = std::make_unique<ValueSpill>(buckets_);
        // With a limit of 10 and 5 buckets, direct_ keeps 5 files; with a limit of 1 it still
        // keeps one.
        direct_.SetMaxOpenFiles(std::max<std::size_t>(rules_.maxOpenFiles - buckets_, 1));
    }
    // Named now, in input order, though its packages are written at the end.
    names_.Claim(value);
    spill_->BeginRow(value);
}

void ValueRouter::WriteText(std::string_view piece) {
    if (toSpill_) spill_->WriteText(piece);
    else direct_.WriteText(piece);
}

void ValueRouter::EndRow() {
    if (toSpill_) spill_->EndRow();
    else direct_.EndRow();
}

void ValueRouter::Finish() {
    direct_.Finish();
    WriteSetAside();
    if (rules_.outputs) rules_.outputs->Finish();
}

void ValueRouter::Abandon() {
    // Drops the row begun but not ended, so that the replay below sees whole rows only.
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
    // Thrown only after both routes had their turn. When both fail, the first error is the one
    // reported.
    if (lost) throw SplitError(*lost);
}

void ValueRouter::WriteSetAside() {
    if (!spill_) return;
    // Taking the spill out of the member makes a second call do nothing, as when Abandon follows a
    // failed Finish, and destroys the spill even when the replay throws.
    std::unique_ptr<ValueSpill> spill = std::move(spill_);
    spill->Replay([&](const std::function<void(ValueRows&)>& replay) {
        ValuePackages packages(rules_, observer_, &pool_);
        if (header_) packages.SetHeader(header_);
        try {
            replay(packages);
        } catch (...) {
            // Whole rows only in its packages, whatever stopped it.
            try {
                packages.Abandon();
            } catch (const SplitError&) {
            }
            // Counted before the exception goes on, so the total includes what this replay had
            // written.
            packagesWritten_ += packages.packagesWritten();
            throw;
        }
        packagesWritten_ += packages.packagesWritten();
    }, stop_);
}

}  // namespace pw::engine
