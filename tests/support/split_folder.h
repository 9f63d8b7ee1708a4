#pragma once
// A test's own folder for split runs: the input as in.csv, the packages in out/, and a run of a
// job into it that gives back the packages and the summary, or the error.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/run/split_run.h"
#include "support/error_text.h"
#include "support/temp_dir.h"

namespace pw::test {

using PackageFiles = std::map<std::string, std::string>;  // package name -> bytes

// Keeps the statuses and warnings a run reports, in order.
class RecordingObserver : public engine::StatusLineObserver {
public:
    void status(const std::string& text) override { texts.push_back(text); }
    void warning(const engine::RunWarning& warning) override {
        warnings.push_back(engine::WarningText(warning));
    }
    std::vector<std::string> texts;
    std::vector<std::string> warnings;
};

// A run's warnings as the user reads them.
inline std::vector<std::string> WarningTexts(const std::vector<engine::RunWarning>& warnings) {
    std::vector<std::string> texts;
    for (const engine::RunWarning& warning : warnings) texts.push_back(engine::WarningText(warning));
    return texts;
}

class SplitFolderTest : public ::testing::Test {
protected:
    // A job that splits input (written to in.csv) into out/, rows per package, UTF-8 packages
    // without a byte-order mark.
    engine::SplitJob Job(const std::string& input, std::int64_t rows) {
        engine::SplitJob job;
        job.inputPath = dir / "in.csv";
        job.outputFolder = dir / "out";
        job.rowsPerPackage = rows;
        job.outputEncoding = engine::OutputChoice::Utf8;
        WriteBytes(job.inputPath, input);
        return job;
    }
    // What out/ holds; nothing when there is no out/.
    PackageFiles Packages() const {
        PackageFiles files;
        if (!std::filesystem::exists(dir / "out")) return files;
        for (const std::string& name : ListNames(dir / "out")) {
            files[name] = ReadBytes(dir / ("out/" + name));
        }
        return files;
    }

    struct PackagesRun {
        PackageFiles packages;
        engine::SplitSummary summary;
    };
    // Runs the job into a fresh out/: the packages it left and the run's summary. Errors go
    // through.
    PackagesRun RunThrough(const engine::SplitJob& job, engine::SplitObserver& observer,
                           const engine::SplitBuffers& buffers = {}) {
        std::filesystem::remove_all(dir / "out");
        const engine::SplitSummary summary = engine::RunSplit(job, observer, buffers);
        return {Packages(), summary};
    }
    // The same, giving back the packages and the error ("no error"). An error that is not a
    // SplitError is not caught.
    std::pair<PackageFiles, std::string> RunPackages(const engine::SplitJob& job,
                                                     engine::SplitObserver& observer,
                                                     const engine::SplitBuffers& buffers = {}) {
        const std::string error =
            ErrorText<engine::SplitError>([&] { RunThrough(job, observer, buffers); });
        return {Packages(), error};
    }

    TempDir dir;
};

}  // namespace pw::test
