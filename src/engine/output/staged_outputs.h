#pragma once
// Packages put together in private temporary files and handed whole, once complete, to filter
// commands. For packages written side by side (one per column value), which must be set aside
// and taken up again as rows come: a command cannot be, as it would take a package in two
// pieces. Each package's command therefore starts when its package is complete, and the
// packages are numbered (PW_PACKAGE) in that order, 1, 2, 3, ..., one number per package of the
// run whatever its value; the temporary files hold only the packages still under way. A package
// taken back (a failed or stopped run) never reaches its command.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/output/command_output.h"
#include "engine/output/package_output.h"
#include "platform/temp_folder.h"

namespace pw::engine {

class StagedOutputs final : public PackageOutputs {
public:
    // target: the commands that get each package whole; must outlive this. Throws SplitError
    // when the temporary folder cannot be made.
    explicit StagedOutputs(CommandOutputs& target);

    // The package's output is named as target names it, from the same candidate; number: the
    // package's own, unused (it is numbered when it is handed over).
    std::unique_ptr<PackageOutput> Open(std::int64_t number, const std::string& candidate) override;
    void Finish() override { target_.Finish(); }

private:
    CommandOutputs& target_;
    platform::TempFolder folder_;
    std::int64_t made_ = 0;         // names the temporary files
    std::int64_t handedOver_ = 0;   // packages handed to their commands
};

}  // namespace pw::engine
