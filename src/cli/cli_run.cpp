#include "cli/cli_run.h"

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <exception>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "cli/cli_options.h"
#include "cli/cli_version.h"
#include "engine/cut/column_value_cut.h"
#include "engine/input/excel_application.h"
#include "engine/input/inspection.h"
#include "engine/run/split_run.h"
#include "platform/ansi_codepage.h"
#include "platform/executable_path.h"
#include "platform/file.h"
#include "platform/interrupt_stop.h"
#include "platform/list_separator.h"

namespace pw::cli {

namespace {

class StderrObserver final : public engine::StatusLineObserver {
public:
    StderrObserver(bool quiet, std::stop_token stop) : quiet_(quiet), stop_(std::move(stop)) {}
    std::stop_token stopToken() override { return stop_; }
    void status(const std::string& text) override {
        if (!quiet_) std::fprintf(stderr, "%s\n", text.c_str());
    }
    // A stop's last line says what the run left behind; Run prints it once it knows.
    void cancelled(std::int64_t /*packagesWritten*/) override {}
    bool quiet() const { return quiet_; }
    // Shown even when quiet: the packages are not what the user may have expected.
    void warning(const engine::RunWarning& warning) override {
        std::fprintf(stderr, "Warning: %s.\n", engine::WarningText(warning).c_str());
    }

private:
    bool quiet_;
    std::stop_token stop_;
};

// The status of a run ended by a signal, as the shell reports one: 128 + its number.
int InterruptedStatus() { return 128 + platform::InterruptSignal(); }

// As the program's error box shows it: a full stop after a text that ends in a letter or digit,
// and the box's line breaks (CR) as the terminal's.
std::string ErrorText(std::string text) {
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
    for (char& c : text) {
        if (c == '\r') c = '\n';
    }
    return text;
}

// The strict UTF-8 error with the line that holds the bytes, and the way out.
std::string DecodingErrorText(const engine::DecodingError& error) {
    std::string text = error.what();
    if (error.line() > 0) text += " at line " + std::to_string(error.line());
    return text + ".\nThe input is not UTF-8: give its encoding, e.g. --input-encoding ansi.";
}

// The user's decimal and thousands separators. Where the C library's locale has no thousands
// separator (C, POSIX) the window's locale still groups with ",", so the command line does too.
struct NumberSeparators {
    std::string decimal;
    std::string thousands;
};

NumberSeparators UserNumberSeparators() {
    std::setlocale(LC_NUMERIC, "");
    const std::lconv* numbers = std::localeconv();
    NumberSeparators separators{*numbers->decimal_point != '\0' ? numbers->decimal_point : ".",
                                *numbers->thousands_sep != '\0' ? numbers->thousands_sep : ","};
    std::setlocale(LC_NUMERIC, "C");
    return separators;
}

// The first failure of a write to standard output (0: none). Kept at the write, as the stream's
// error flag alone does not say what failed once a long text went past its buffer.
int standardOutputError = 0;

void PrintOut(const std::string& text) {
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() &&
        standardOutputError == 0) {
        standardOutputError = errno != 0 ? errno : EIO;
    }
}

// What a split with the job's options would make of the rows, as far as its packages go.
engine::EstimateRules EstimateRulesOf(const engine::SplitJob& job) {
    return {.rowsPerPackage = job.rowsPerPackage,
            .firstRowHeader = job.firstRowHeader,
            .repeatHeader = job.repeatHeader,
            .parts = job.parts,
            .workbooks = job.format == engine::PackageFormat::Xlsx};
}

// The status text and the estimate the window shows on taking the input, in the user's number
// format: the rows counted as the split reads them, the packages it writes.
void PrintInspection(const CliOptions& options, const std::stop_token& stop) {
    const auto [decimal, thousands] = UserNumberSeparators();

    // Any size is counted here: only the window keeps the 101 MiB limit.
    const engine::InputInspection inspection = engine::CountWholeInput(
        options.job.inputPath, options.job.standardInput,
        engine::CountRulesOf(options.job), stop);
    if (inspection.spreadsheetMissing) throw engine::WorkbookError(engine::kSpreadsheetMissingText);
    PrintOut(engine::InspectionStatusText(options.job.inputPath, inspection, decimal, thousands) +
             "\n");
    if (inspection.rows) {
        const std::string estimate =
            engine::PackageEstimate(*inspection.rows, EstimateRulesOf(options.job));
        if (!estimate.empty()) PrintOut(estimate + "\n");
    }
}

// What was printed on standard output has reached it: a full disk or a failed pipe behind it
// fails the run instead of passing for success.
int FinishStandardOutput(int status) {
    errno = 0;
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return status;
    const int error = standardOutputError != 0 ? standardOutputError : errno != 0 ? errno : EIO;
    std::fprintf(stderr, "Cannot write to standard output. %s.\n",
                 platform::SystemMessage(error).c_str());
    return kRunFailed;
}

int UsageError(const std::string& text) {
    std::fprintf(stderr,
                 "%s: %s\nUsage: %s [OPTIONS] INPUT OUTPUT_FOLDER\n"
                 "       %s --count [-n N] [--by COL[,COL...]] INPUT\n"
                 "Try '%s --help' for more information.\n",
                 kProgramName, text.c_str(), kProgramName, kProgramName, kProgramName);
    return kBadUsage;
}

// A value as one field of a tab-separated line: quoted (quotes doubled) when it holds a tab, a
// quote or a line break, or is empty, so that every value stays on its own line.
std::string ListedValue(const std::string& value) {
    if (!value.empty() && value.find_first_of("\t\"\r\n") == std::string::npos) return value;
    std::string quoted = "\"";
    for (const char c : value) {
        quoted += c;
        if (c == '"') quoted += '"';
    }
    return quoted + "\"";
}

// --count --by: each value (each combination: its values, one field each, in the columns'
// order) and its rows as they come, then the totals.
void PrintValueCounts(const CliOptions& options, engine::SplitObserver& observer) {
    std::int64_t values = 0;
    std::int64_t rows = 0;
    engine::ValueRowCounts valueRows;
    engine::CountColumnValues(options.job, observer, [&](const engine::ValueCount& count) {
        std::string line;
        for (const std::string& value : count.values) line += ListedValue(value) + "\t";
        PrintOut(line + std::to_string(count.rows) + "\n");
        ++values;
        rows += count.rows;
        ++valueRows[count.rows];
    });
    const bool combinations = !options.job.thenByColumns.empty();
    const char* what = combinations ? (values == 1 ? " combination, " : " combinations, ")
                                    : (values == 1 ? " value, " : " values, ");
    PrintOut(std::to_string(values) + what + std::to_string(rows) +
             (rows == 1 ? " row\n" : " rows\n"));
    // The packages last, as a plain count's estimate: one per value, more under a row limit.
    const std::int64_t packages =
        engine::EstimatedValuePackages(valueRows, options.job.rowsPerPackage);
    if (packages != 0) PrintOut(engine::PackagesText(packages) + "\n");
}

int Run(const std::vector<std::string>& args) {
    ParseResult parsed = ParseArguments(args, platform::ActiveAnsiCodePage());
    if (!parsed.options) return UsageError(parsed.error);
    CliOptions& options = *parsed.options;
    options.job.workbook.delimiter = options.delimiter.value_or(platform::UserListSeparator());
    if (options.showHelp) {
        PrintOut(HelpText());
        return kSuccess;
    }
    if (options.showVersion) {
        // Read from the program's own version block, as the window reads its identity.
        try {
            PrintOut(VersionMessage(platform::RunningExecutablePath()));
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s: cannot read the version block: %s\n", kProgramName,
                         error.what());
            return kRunFailed;
        }
        return kSuccess;
    }

    // Equal parts count the rows first: a stream cannot be read twice.
    if (options.job.parts > 0 &&
        (options.job.standardInput || (platform::EntryExists(options.job.inputPath) &&
                                       !platform::IsRegularFile(options.job.inputPath)))) {
        return UsageError("--parts needs a file: standard input and pipes cannot be counted "
                          "before they are split");
    }

    // Ctrl-C and the like end a run cleanly (see interrupt_stop.h), on a stream too: a read that
    // waits on a pipe or terminal ends at the stop, and the open package keeps whole rows.
    StderrObserver observer(options.quiet, platform::StopOnInterrupt());
    try {
        if (options.count && options.job.byColumn) {
            PrintValueCounts(options, observer);
            return kSuccess;
        }
        if (options.count) {
            PrintInspection(options, observer.stopToken());
            return kSuccess;
        }
        const engine::SplitSummary summary = engine::RunSplit(options.job, observer);
        if (summary.cancelled) {
            if (!observer.quiet())
                std::fprintf(stderr, "%s\n",
                             engine::CancelledSummaryText(summary.packagesWritten,
                                                          options.job.outputFolder,
                                                          UserNumberSeparators().thousands)
                                 .c_str());
            return InterruptedStatus();
        }
    } catch (const engine::StopRequested&) {
        return InterruptedStatus();
    } catch (const engine::UnknownColumnError& error) {
        return UsageError(error.what());
    } catch (const engine::DecodingError& error) {
        std::fprintf(stderr, "%s\n", DecodingErrorText(error).c_str());
        return kRunFailed;
    } catch (const engine::FolderError& error) {
        // One line, as other programs say that a path failed.
        std::fprintf(stderr, "%s: %s: %s\n", kProgramName, error.folder().c_str(),
                     error.systemMessage().c_str());
        return kRunFailed;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", ErrorText(error.what()).c_str());
        return kRunFailed;
    }
    return kSuccess;
}

}  // namespace

int RunCommandLine(const std::vector<std::string>& args) {
    return FinishStandardOutput(Run(args));
}

}  // namespace pw::cli
