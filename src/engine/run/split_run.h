#pragma once
// The split run: reads one input line by line (or CSV record by record) and writes packages of N
// rows into the output folder, never overwriting a file. The input is opened once and read once. Callers fill a SplitJob from wherever their options live (the
// main window, the command line) and get progress through a SplitObserver.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/job/run_texts.h"
#include "engine/job/split_job.h"
#include "text/encodings.h"

namespace pw::engine {

// The values of job.byColumn (the combinations of values, with job.thenByColumns), each handed
// to `each` with its rows in the order they first appear once the input is read: what a split by
// value would write, read the same way; nothing is written. Memory stays bounded whatever the
// number of values (buffers.valuesServed are counted in memory, the others in temporary files).
// Throws as RunSplit does, and StopRequested when a stop is requested through the observer.
void CountColumnValues(const SplitJob& job, SplitObserver& observer,
                       const std::function<void(const ValueCount&)>& each,
                       const SplitBuffers& buffers = {});

// The first records of the input as a split by column value reads them, for a preview: their
// fields (each cut after kPreviewFieldBytes), the field delimiter (job.fieldDelimiter, else
// found from them) and the encoding the input is read in. Nothing is written. Throws as RunSplit
// does, and StopRequested when a stop is requested through the observer.
struct ColumnPreview {
    char delimiter = ',';
    Encoding encoding = Encoding::Utf8;
    std::vector<std::vector<std::string>> records;
};
inline constexpr std::size_t kPreviewFieldBytes = 200;
ColumnPreview PreviewColumns(const SplitJob& job, SplitObserver& observer,
                             std::size_t records = 20);

// Throws NameTemplateError (a SplitError) when the job's names could leave the output folder or
// meet: what a run checks before it writes anything, for callers that want to know first.
void CheckPackageNames(const SplitJob& job);

// The names of the job's first `count` packages in an empty output folder (compression suffix
// included): by value, one package of each of the values given, or with numbers the first
// packages of the first value; by several columns, of combinations of the values given, each
// with the ones after it. Throws NameTemplateError as CheckPackageNames.
std::vector<std::string> FirstPackageNames(const SplitJob& job, std::size_t count,
                                           const std::vector<std::string>& values);

// Runs the split. Throws FolderError or SplitError; after a failure the packages closed so far
// are intact and the open one holds every line written to it.
SplitSummary RunSplit(const SplitJob& job, SplitObserver& observer,
                      const SplitBuffers& buffers = {});

}  // namespace pw::engine
