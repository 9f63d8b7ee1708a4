#pragma once
// The options of parcelwright-split: one table that parses them and prints the help.

#include <optional>
#include <string>
#include <vector>

#include "engine/run/split_run.h"

namespace pw::cli {

struct CliOptions {
    engine::SplitJob job;
    bool count = false;  // inspect the input only
    bool rowsGiven = false;  // -n was given
    bool filterJobsGiven = false;
    // Field delimiter of a workbook's converted text (unset: the user's list separator) and,
    // for workbook packages, of the input's fields (unset: found from its first records).
    std::optional<char> delimiter;
    bool extensionGiven = false;       // --ext was given
    bool outputEncodingGiven = false;  // --output-encoding was given
    bool quiet = false;
    bool showHelp = false;
    bool showVersion = false;
};

struct ParseResult {
    std::optional<CliOptions> options;  // empty on a usage error
    std::string error;                  // what was wrong, for the usage message
};

// args excludes the program name. The job's code page starts as defaultCodePage.
ParseResult ParseArguments(const std::vector<std::string>& args, int defaultCodePage);

// The text of --help.
std::string HelpText();

constexpr const char* kProgramName = "parcelwright-split";

}  // namespace pw::cli
