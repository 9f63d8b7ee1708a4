#pragma once
// The rows of a split by value, sent to their packages: the first values seen (up to a few
// thousand) are served at once by one ValuePackages; the rows of any further values are set aside
// in a ValueSpill and written when the input has ended, bucket by bucket, so that each of those
// values' files is written a few times rather than once per batch of the input. A bucket is
// written through a router of its own, which serves its first rules.valuesServed values and sets
// the rows of the others aside again, in buckets of another hash: so no more than that many
// values' packages are held at once, and memory and open files stay bounded whatever the number
// of values. Every value is named (ValueNames) in the order the input first shows it, whether its
// rows are served at once or set aside.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "engine/cut/value_names.h"
#include "engine/cut/value_packages.h"
#include "engine/cut/value_rows.h"
#include "engine/cut/value_spill.h"

namespace pw::engine {

class ValueRouter final : public ValueRows {
public:
    static constexpr std::size_t kServedAtOnce = 2000;
    static constexpr std::size_t kBuckets = 32;

    // stop: looked at between the rows set aside while they are written out at the end; once
    // requested, Finish() throws StopRequested and the rows not yet written are dropped.
    ValueRouter(const ValuePackageRules& rules, SplitObserver& observer,
                std::size_t servedAtOnce = kServedAtOnce, std::stop_token stop = {})
        : ValueRouter(rules, observer, servedAtOnce, std::move(stop), nullptr, 0) {}
    ~ValueRouter() override;

    void SetHeader(std::shared_ptr<HeldBytes> header) override;
    void BeginRow(std::string_view value) override;
    void WriteText(std::string_view piece) override;
    void EndRow() override;
    void AddRow(std::string_view value, std::string_view text) override;
    void NameColumns(const std::vector<std::string>& titles) override;
    void Finish() override;
    void Abandon() override;

    std::int64_t packagesWritten() const { return packagesWritten_ + direct_.packagesWritten(); }

private:
    // About once per MiB of row text taken or written back, the observer hears how far the rows
    // set aside are (nothing while none are).
    static constexpr std::int64_t kReportStep = std::int64_t{1} << 20;

    // level: 0 for the run's router; a bucket's router is one level deeper, takes its names from
    // the rules and the pool of the router above, and tells the observer nothing itself.
    ValueRouter(const ValuePackageRules& rules, SplitObserver& observer, std::size_t servedAtOnce,
                std::stop_token stop, ChunkPool* pool, int level);
    static ValueNames& NamesOf(const ValuePackageRules& rules, std::unique_ptr<ValueNames>& own);
    void BeginSpilledRow(std::string_view value);
    void WriteSetAside();
    static ValuePackageRules NamedBy(ValuePackageRules rules, ValueNames& names);
    void Took(std::size_t bytes);
    void Report(bool now);

    std::unique_ptr<ValueNames> ownNames_;  // the run's router's
    ValueNames& names_;  // of the values served at once and of those set aside alike
    ValuePackageRules rules_;
    SplitObserver& observer_;
    int level_;
    std::size_t buckets_;
    std::size_t servedAtOnce_;
    std::stop_token stop_;
    std::shared_ptr<HeldBytes> header_;
    std::unique_ptr<ChunkPool> ownPool_;
    // Shared by the packages served at once and those of the rows set aside, at every level.
    ChunkPool& pool_;
    ValuePackages direct_;
    std::unique_ptr<ValueSpill> spill_;
    bool toSpill_ = false;  // the open row goes to the spill
    std::int64_t packagesWritten_ = 0;  // by the packages of the spilled values
    SetAsideBytes bytes_;
    std::int64_t reported_ = 0;  // taken + written when the observer last heard
};

}  // namespace pw::engine
