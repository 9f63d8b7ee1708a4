#pragma once
// Package outputs that keep the name of every package they create, so that a run that must take
// all its packages back (a split by value over a compressed input that turns out damaged: its
// rows of the damaged part may be in any package) can remove them. Memory: the names.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/output/package_output.h"

namespace pw::engine {

class CreatedOutputs final : public PackageOutputs {
public:
    explicit CreatedOutputs(std::unique_ptr<PackageOutputs> outputs)
        : outputs_(std::move(outputs)) {}
    std::unique_ptr<PackageOutput> Open(std::int64_t number, const std::string& candidate) override;
    void Finish() override { outputs_->Finish(); }

    // Removes every package created (once all are closed); returns how many went.
    std::int64_t RemoveAll();

private:
    std::unique_ptr<PackageOutputs> outputs_;
    std::mutex mutex_;  // packages may be created on a writing thread of their own
    std::vector<std::string> created_;
};

}  // namespace pw::engine
