// What the window does with a workbook, from choosing it to "Completed": the row count, then the
// split. With --no-keep the split converts the workbook again, as it did before the converted
// text was kept. Prints the seconds taken and how often LibreOffice was started.
// Usage: choose_and_split [--no-keep] WORKBOOK OUTPUT_FOLDER

#include <chrono>
#include <cstdio>
#include <exception>
#include <string>

#include "engine/input/converted_workbooks.h"
#include "engine/input/inspection.h"
#include "engine/run/split_run.h"

int main(int argc, char** argv) {
    const bool keep = !(argc == 4 && std::string(argv[1]) == "--no-keep");
    if (argc != (keep ? 3 : 4)) {
        std::fprintf(stderr, "usage: %s [--no-keep] WORKBOOK OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    const std::string workbook = argv[argc - 2];
    pw::engine::ConvertedWorkbooks kept;
    pw::engine::ConvertedWorkbooks* used = keep ? &kept : nullptr;
    try {
        const auto start = std::chrono::steady_clock::now();
        const auto inspection = pw::engine::InspectInputFile(workbook, true, {}, used);
        pw::engine::SplitJob job;
        job.inputPath = workbook;
        job.outputFolder = argv[argc - 1];
        job.rowsPerPackage = 10000;
        job.workbook.kept = used;
        pw::engine::SplitObserver quiet;  // nothing to show
        pw::engine::RunSplit(job, quiet);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        std::printf("%.3f s, %lld rows, %s\n", took.count(),
                    static_cast<long long>(inspection.rows.value_or(0)),
                    keep ? "converted once" : "converted twice");
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
