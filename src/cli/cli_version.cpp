/*
 * Builds the --version text in memory from two reads of the executable's version block and prints
 * nothing itself. What a read throws passes through to Run, which reports it.
 */
#include "cli/cli_version.h"

#include "cli/cli_options.h"
#include "platform/version_block.h"

namespace pw::cli {

std::string VersionMessage(const std::string& executablePath) {
    const platform::VersionStrings strings = platform::ReadVersionStrings(executablePath);
    const std::string version =
        platform::VersionText(platform::ReadFixedFileVersionMS(executablePath));
    std::string text = std::string(kProgramName) + " (" + strings.ProductName + ") " + version + "\n";
    if (!strings.LegalCopyright.empty()) text += strings.LegalCopyright + "\n";
    text +=
        "License MIT: <https://opensource.org/licenses/MIT>.\n"
        "This is free software: you are free to change and redistribute it.\n"
        "There is NO WARRANTY, to the extent permitted by law.\n";
    return text;
}

}  // namespace pw::cli
