#include "cli/cli_run.h"

#include <cstdio>
#include <exception>
#include <string>

#include "cli/cli_options.h"
#include "engine/split_run.h"
#include "platform/ansi_codepage.h"

#ifndef PW_VERSION
#define PW_VERSION "0.0"
#endif

namespace pw::cli {

namespace {

class StderrObserver final : public engine::SplitObserver {
public:
    explicit StderrObserver(bool quiet) : quiet_(quiet) {}
    void status(const std::string& text) override {
        if (!quiet_) std::fprintf(stderr, "%s\n", text.c_str());
    }

private:
    bool quiet_;
};

// As the program's error box shows it: a full stop after a text that ends in a letter or digit
// (the folder error has a box of its own, without one), and the box's line breaks (CR) as the
// terminal's.
std::string ErrorText(std::string text, bool fullStop) {
    if (fullStop && !text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
    for (char& c : text) {
        if (c == '\r') c = '\n';
    }
    return text;
}

}  // namespace

int RunCommandLine(const std::vector<std::string>& args) {
    ParseResult parsed = ParseArguments(args, platform::ActiveAnsiCodePage());
    if (!parsed.options) {
        std::fprintf(stderr, "%s: %s\nUsage: %s [OPTIONS] INPUT OUTPUT_FOLDER\nTry '%s --help' for more information.\n",
                     kProgramName, parsed.error.c_str(), kProgramName, kProgramName);
        return kBadUsage;
    }
    const CliOptions& options = *parsed.options;
    if (options.showHelp) {
        std::fputs(HelpText().c_str(), stdout);
        return kSuccess;
    }
    if (options.showVersion) {
        std::printf("%s %s\n", kProgramName, PW_VERSION);
        return kSuccess;
    }

    StderrObserver observer(options.quiet);
    try {
        engine::RunSplit(options.job, observer);
    } catch (const engine::FolderError& error) {
        std::fprintf(stderr, "%s\n", ErrorText(error.what(), false).c_str());
        return kRunFailed;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", ErrorText(error.what(), true).c_str());
        return kRunFailed;
    }
    return kSuccess;
}

}  // namespace pw::cli
