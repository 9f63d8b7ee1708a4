/*
 * Turns the command line into a split job, or into one line of error text, and builds the help
 * from the same table. Each option is a row holding its names, its help and a function that checks
 * the value and stores it in CliOptions. ParseArguments looks up each argument's row, calls that
 * function and collects the remaining arguments as input and output. Rules between options are
 * tested only once the whole line has been read, so the order of options does not matter to them.
 * Defaults that depend on other options are filled in after those tests, and the package names are
 * checked last.
 */
#include "cli/cli_options.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/output/compressor.h"
#include "text/encodings.h"
#include "engine/input/equal_parts.h"
#include "engine/output/package_name_template.h"
#include "engine/output/package_naming.h"
#include "engine/run/split_run.h"

namespace pw::cli {

namespace {

using engine::InputChoice;
using engine::OutputChoice;

// Applies an option's value; returns an error text, empty when fine.
using Apply = std::string (*)(CliOptions& options, std::string_view value);

// One row of the option table. The parser needs valueName to decide whether an argument follows,
// and the help prints it after the long name, so a row that gains or loses its value changes in
// both places at once.
struct Option {
    char shortName;         // 0 when none
    const char* longName;   // without the dashes
    const char* valueName;  // nullptr for a flag
    // A line break in this text starts a new line of the help, which HelpText indents to the help
    // column, so the text itself carries no leading spaces.
    const char* help;
    // Called once for each time the option is given, with an empty view for a flag. The view
    // points into a string that ParseArguments keeps only for that pass of its loop, so whatever
    // must last is copied into the options.
    Apply apply;
};

// Accepts the text only if all of it is one decimal number: "12x" stops before the end and is
// refused, and so is a number too large for long long, through the error code. from_chars takes a
// leading minus but no plus sign or space, so "-5" comes back as -5 and callers must test their
// own range.
std::optional<long long> ParseWhole(std::string_view text) {
    long long value = 0;
    if (text.empty()) return std::nullopt;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// A size in bytes: a whole number with an optional K, M or G (powers of 1024); above 0.
std::optional<long long> ParseSize(std::string_view text) {
    // The shift is the power of two of the unit: "64K" becomes 64 with shift 10, which gives
    // 65536. Without a suffix it stays 0 and the number is taken as bytes.
    int shift = 0;
    if (!text.empty()) {
        switch (text.back()) {
        case 'K': shift = 10; break;
        case 'M': shift = 20; break;
        case 'G': shift = 30; break;
        default: break;
        }
        if (shift != 0) text.remove_suffix(1);
    }
    // Tested after the suffix is gone, so a lone "K" is refused as empty. Asking for a digit first
    // also turns away a minus sign, which ParseWhole would accept.
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    auto number = ParseWhole(text);
    // The limit is shifted down instead of the number up, so the test itself cannot overflow: with
    // G the largest number accepted is 8589934591, and one more would not fit once multiplied.
    if (!number || *number < 1 || *number > (std::numeric_limits<long long>::max() >> shift)) {
        return std::nullopt;
    }
    return *number << shift;
}

// A value as an error message shows it: on one line, its control characters written as C
// escapes ("\n", "\x01").
std::string Shown(std::string_view value) {
    std::string shown;
    for (const char c : value) {
        // Through unsigned char, since a plain char may be negative: bytes from 0x80 up would then
        // compare as below 0x20 and be escaped, which would break up UTF-8 letters in the message.
        const auto byte = static_cast<unsigned char>(c);
        constexpr char kDigits[] = "0123456789abcdef";
        if (c == '\n') {
            shown += "\\n";
        } else if (c == '\r') {
            shown += "\\r";
        } else if (c == '\t') {
            shown += "\\t";
        } else if (byte < 0x20 || byte == 0x7F) {
            shown += "\\x";
            // The high four bits give the first digit and the low four the second: byte 0x1B is
            // shown as \x1b.
            shown += kDigits[byte >> 4];
            shown += kDigits[byte & 0xF];
        } else {
            shown += c;
        }
    }
    return shown;
}

// The columns of --by: split at each comma; "\," is a comma of a name, "\\" a backslash, and
// any other backslash stands for itself.
std::vector<std::string> SplitColumnList(std::string_view text) {
    // Starts with one empty item, so the result is never empty and --by may take its front. An
    // empty text gives one empty item, and "a," gives "a" and an empty one; --by refuses both for
    // the empty item.
    std::vector<std::string> items(1);
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        // Looks one character ahead, and the increment below skips the escaped one so that it is
        // not read again as a separator: a\,b,c gives "a,b" and "c". A backslash at the very end
        // has nothing after it and is kept as it is.
        if (c == '\\' && at + 1 < text.size() && (text[at + 1] == ',' || text[at + 1] == '\\')) {
            items.back() += text[++at];
        } else if (c == ',') {
            items.emplace_back();
        } else {
            items.back() += c;
        }
    }
    return items;
}

// The order of the rows is the order of the help. The functions capture nothing, which is what
// lets them convert to the plain function pointer in Apply. Each checks its value before storing
// anything, and a value given again replaces the earlier one, so the last of "-n 5 -n 9" counts.
const Option kOptions[] = {
    {'n', "rows", "N", "rows per package, 1 to 999999999 (default 50)",
     [](CliOptions& o, std::string_view v) -> std::string {
         auto rows = ParseWhole(v);
         if (!rows || *rows < 1 || *rows > 999999999) {
             return "invalid row count '" + std::string(v) + "' (1 to 999999999)";
         }
         // Zero never comes from the user: the range above refuses it, and ParseArguments uses it
         // for "no row limit". The flag beside it tells a typed 50 from the default 50, which the
         // value alone could not, and both --parts and the defaults for --by and --max-bytes
         // depend on that.
         o.job.rowsPerPackage = *rows;
         o.rowsGiven = true;
         return {};
     }},
    {0, "max-bytes", "SIZE",
     "largest package in bytes, byte-order mark and header included; K, M, G\n"
     "multiply by 1024, 1024^2, 1024^3 (a larger row goes alone into a package);\n"
     "with --compress, the bytes before compression",
     [](CliOptions& o, std::string_view v) -> std::string {
         auto size = ParseSize(v);
         if (!size) return "invalid size '" + std::string(v) + "' (e.g. 500000, 64K, 10M, 2G)";
         // ParseSize never returns 0, so the later tests can read a value above 0 as "this option
         // was given" without a flag of its own.
         o.job.maxPackageBytes = *size;
         return {};
     }},
    {0, "records", nullptr,
     "keep line breaks inside quoted fields in their row (CSV records: a quote\n"
     "opens a field only as its first character)",
     [](CliOptions& o, std::string_view) -> std::string {
         o.job.records = true;
         return {};
     }},
    {0, "header", nullptr, "the first line is a column header, not data",
     [](CliOptions& o, std::string_view) -> std::string {
         o.job.firstRowHeader = true;
         return {};
     }},
    {0, "repeat-header", nullptr,
     "write the header at the top of every package (implies --header)",
     [](CliOptions& o, std::string_view) -> std::string {
         o.job.firstRowHeader = true;
         o.job.repeatHeader = true;
         return {};
     }},
    {0, "input-encoding", "E", "auto (default), ansi, utf8, utf16le, utf16be",
     [](CliOptions& o, std::string_view v) -> std::string {
         if (v == "auto") o.job.inputEncoding = InputChoice::AutoDetect;
         else if (v == "ansi") o.job.inputEncoding = InputChoice::Ansi;
         else if (v == "utf8") o.job.inputEncoding = InputChoice::Utf8;
         else if (v == "utf16le") o.job.inputEncoding = InputChoice::Utf16LE;
         else if (v == "utf16be") o.job.inputEncoding = InputChoice::Utf16BE;
         else return "unknown input encoding '" + std::string(v) + "'";
         return {};
     }},
    {0, "output-encoding", "E", "utf8bom (default), utf8, ansi, utf16lebom, utf16bebom",
     [](CliOptions& o, std::string_view v) -> std::string {
         if (v == "utf8bom") o.job.outputEncoding = OutputChoice::Utf8Bom;
         else if (v == "utf8") o.job.outputEncoding = OutputChoice::Utf8;
         else if (v == "ansi") o.job.outputEncoding = OutputChoice::Ansi;
         else if (v == "utf16lebom") o.job.outputEncoding = OutputChoice::Utf16LEBom;
         else if (v == "utf16bebom") o.job.outputEncoding = OutputChoice::Utf16BEBom;
         else return "unknown output encoding '" + std::string(v) + "'";
         // Set only once the name has been recognised. It lets --format xlsx refuse the option
         // even when the encoding named is the default one.
         o.outputEncodingGiven = true;
         return {};
     }},
    {0, "codepage", "N",
     "Windows code page that \"ansi\" means (default: the user's locale)\n"
     "874, 932, 936, 949, 950, 1250 to 1258",
     [](CliOptions& o, std::string_view v) -> std::string {
         // Range first: a number is never narrowed into a page it does not name.
         auto page = ParseWhole(v);
         // The order of the tests matters: the cast to int is reached only for 0 to 65535, so a
         // huge number cannot wrap round into a supported page.
         if (!page || *page < 0 || *page > 65535 ||
             !engine::IsSupportedAnsiCodePage(static_cast<int>(*page))) {
             return "unsupported code page '" + std::string(v) + "'";
         }
         o.job.ansiCodePage = static_cast<int>(*page);
         return {};
     }},
    {0, "prefix-output", nullptr,
     "name the packages Output_1, Output_2, ... instead of after the input",
     [](CliOptions& o, std::string_view) -> std::string {
         o.job.keepOriginalName = false;
         return {};
     }},
    {0, "name", "BASE", "name the packages BASE_1, BASE_2, ...",
     [](CliOptions& o, std::string_view v) -> std::string {
         if (!engine::IsUsablePackageName(v)) {
             return "invalid package name '" + Shown(v) +
                    "' (not empty, no leading \".\", no \"/\", \"..\" or control character)";
         }
         o.job.packageName = std::string(v);
         return {};
     }},
    {0, "ext", "TEXT", "extension appended to every package exactly as given (default .csv)",
     [](CliOptions& o, std::string_view v) -> std::string {
         if (!engine::IsUsableExtension(v)) {
             return "invalid extension '" + Shown(v) +
                    "' (it cannot contain \"/\", \"..\" or a control character)";
         }
         o.job.extension = std::string(v);
         // Needed because a typed ".csv" looks just like the default: --format xlsx refuses the
         // option whatever text it had.
         o.extensionGiven = true;
         return {};
     }},
    {0, "name-template", "TEMPLATE",
     "name the packages after TEMPLATE: {name} (the\n"
     "input's base name or the --name text), {n} or {n:0W} (the number,\n"
     "zero-padded to W digits), {value} (with --by), {ext}; default\n"
     "{name}_{n}{ext}",
     [](CliOptions& o, std::string_view v) -> std::string {
         // An empty template in the job means that none was given, so an empty value has to be
         // refused here or the option would silently do nothing.
         if (v.empty()) return "option '--name-template' needs a template";
         try {
             // Parsed only for the exception it throws on a bad template; the result is dropped
             // and the job keeps the text.
             engine::PackageNameTemplate::Parse(v);
         } catch (const engine::NameTemplateError& error) {
             return "invalid name template '" + Shown(v) + "': " + error.what();
         }
         o.job.nameTemplate = std::string(v);
         return {};
     }},
    {0, "pad", "W",
     "zero-pad the package numbers to W digits (1 to 18): <name>_001.csv, ...",
     [](CliOptions& o, std::string_view v) -> std::string {
         // The lower bound of 1 keeps 0 free to mean "no width given", which the clash with
         // --name-template relies on. The upper bound keeps the cast to int below from losing
         // anything.
         const auto width = ParseWhole(v);
         if (!width || *width < 1 || *width > engine::PackageNameTemplate::kMaxWidth) {
             return "invalid width '" + std::string(v) + "' (1 to " +
                    std::to_string(engine::PackageNameTemplate::kMaxWidth) + ")";
         }
         o.job.numberWidth = static_cast<int>(*width);
         return {};
     }},
    {0, "format", "F",
     "csv (default), or xlsx: every package an Excel workbook <name>_<n>.xlsx\n"
     "of one sheet, rows read as CSV records, each field a cell kept as it\n"
     "stands (a number cell only for plain numbers it shows back exactly)",
     [](CliOptions& o, std::string_view v) -> std::string {
         if (v == "csv") o.job.format = engine::PackageFormat::Csv;
         else if (v == "xlsx") o.job.format = engine::PackageFormat::Xlsx;
         else return "unknown package format '" + std::string(v) + "' (csv or xlsx)";
         return {};
     }},
    {0, "compress", "F[:LEVEL]",
     "write every package compressed, F = gzip (<name>_<n>.csv.gz; LEVEL 1\n"
     "to 9, default 1) or zstd (.csv.zst; LEVEL 1 to 19, default 3)",
     [](CliOptions& o, std::string_view v) -> std::string {
         // Without a colon the position is npos and substr takes the whole value as the format.
         // "gzip:9" is cut into "gzip" and "9", while "gzip:" leaves an empty level, which
         // ParseWhole refuses.
         const size_t colon = v.find(':');
         const std::string_view format = v.substr(0, colon);
         engine::Compression compression = engine::Compression::None;
         if (format == "gzip") compression = engine::Compression::Gzip;
         else if (format == "zstd") compression = engine::Compression::Zstd;
         else return "unknown compression '" + std::string(v) + "' (gzip or zstd)";
         const engine::CompressionLevels levels = engine::LevelsOf(compression);
         // Stays 0 when no level is written, and the job then carries 0 as its level. The bounds
         // depend on the format, so they are looked up only after it has been recognised.
         int level = 0;
         if (colon != std::string_view::npos) {
             const auto given = ParseWhole(v.substr(colon + 1));
             if (!given || *given < levels.lowest || *given > levels.highest) {
                 return "invalid " + std::string(format) + " level '" +
                        std::string(v.substr(colon + 1)) + "' (" +
                        std::to_string(levels.lowest) + " to " + std::to_string(levels.highest) +
                        ")";
             }
             level = static_cast<int>(*given);
         }
         o.job.compression = compression;
         o.job.compressionLevel = level;
         return {};
     }},
    {0, "by", "COL[,COL...]",
     "one set of packages per value of this column (a header name, which needs\n"
     "--header, or a number from 1): <name>_<value>.csv, numbered when -n or\n"
     "--max-bytes is given; rows are read as CSV records. Several columns: one\n"
     "set per combination, <name>_<v1>_<v2>.csv (\\, is a comma in a name)",
     [](CliOptions& o, std::string_view v) -> std::string {
         std::vector<engine::ColumnChoice> columns;
         for (const std::string& item : SplitColumnList(v)) {
             engine::ColumnChoice column;
             // An item of digits alone is a column number, so a column whose title is "2" can be
             // chosen only by its position. Anything else, "-1" included, is taken as a title, and
             // whether a header was announced for it is tested after all the arguments.
             const bool digits =
                 !item.empty() && item.find_first_not_of("0123456789") == std::string::npos;
             if (digits) {
                 auto number = ParseWhole(item);
                 if (!number || *number < 1) return "invalid column number '" + item + "'";
                 column.number = *number;
             } else if (item.empty()) {
                 return "option '--by' needs a column name or number";
             } else {
                 column.name = item;
             }
             // Compares the parsed choices and not their text, so "2,02" is caught as the same
             // column. A title and a number that mean the same column differ here, since the
             // header has not been read yet.
             if (std::find(columns.begin(), columns.end(), column) != columns.end()) {
                 return "column '" + item + "' is given twice in --by";
             }
             columns.push_back(std::move(column));
         }
         // The first column and the further ones are kept apart in the job. assign replaces what
         // an earlier --by left, so the two lists never mix; front is valid because
         // SplitColumnList returns at least one item.
         o.job.byColumn = columns.front();
         o.job.thenByColumns.assign(columns.begin() + 1, columns.end());
         return {};
     }},
    {0, "layout", "L",
     "with --by: flat (default: <name>_<value>.csv side by side) or hive:\n"
     "<column>=<value>/<name>_<n>.csv, the partition folders Spark, Trino and\n"
     "DuckDB read (values %-escaped, the empty one __HIVE_DEFAULT_PARTITION__)",
     [](CliOptions& o, std::string_view v) -> std::string {
         if (v == "flat") o.job.hiveLayout = false;
         else if (v == "hive") o.job.hiveLayout = true;
         else return "unknown layout '" + std::string(v) + "' (flat or hive)";
         return {};
     }},
    {0, "drop-partition-columns", nullptr,
     "with --by: leave the columns out of\n"
     "the rows and the header (their values are in the name or folder),\n"
     "as Spark and Trino read partitions",
     [](CliOptions& o, std::string_view) -> std::string {
         o.job.dropPartitionColumns = true;
         return {};
     }},
    {0, "parts", "K",
     "K packages of equal rows, 1 to 100000 (the first ones take one row more\n"
     "when the rows do not divide evenly); INPUT must be a file, counted first",
     [](CliOptions& o, std::string_view v) -> std::string {
         auto parts = ParseWhole(v);
         if (!parts || *parts < 1 || *parts > engine::kMaxParts) {
             return "invalid number of parts '" + std::string(v) + "' (1 to 100000)";
         }
         o.job.parts = *parts;
         return {};
     }},
    {0, "delimiter", "C",
     "field delimiter of the records (--records, --by, --format xlsx) and of a\n"
     "workbook's text: one character, or 'tab' (default for the records: found\n"
     "from the first records, comma, semicolon, tab or pipe; for a workbook:\n"
     "the locale's list separator, ';' where decimals are written with a\n"
     "comma, else ',')",
     [](CliOptions& o, std::string_view v) -> std::string {
         if (v == "tab") v = "\t";
         // The size is tested first, and the tests of v[0] below run only when it holds, so an
         // empty value is refused without being indexed. A letter outside ASCII takes several
         // bytes in UTF-8 and fails here too.
         const bool single = v.size() == 1 && static_cast<unsigned char>(v[0]) < 0x80;
         if (!single || v[0] == '"' || v[0] == '\r' || v[0] == '\n' || v[0] == '\0') {
             return "invalid delimiter '" + std::string(v) +
                    "' (one ASCII character other than a double quote or a line break, or 'tab')";
         }
         // Kept outside the job for now: ParseArguments copies it into the job only when rows are
         // read as records or split by value.
         o.delimiter = v[0];
         return {};
     }},
    {0, "filter", "COMMAND",
     "instead of creating each package, write its bytes to the standard input\n"
     "of /bin/sh -c COMMAND, with FILE (the package's name in OUTPUT_FOLDER,\n"
     "not created) and PW_PACKAGE (its number) in the environment; quote\n"
     "\"$FILE\" in COMMAND: names reach it only through the environment",
     [](CliOptions& o, std::string_view v) -> std::string {
         // A command of blanks alone is refused as well as an empty one. Since an empty command in
         // the job stands for "no filter", a value that passes here is always seen as a filter by
         // the clash tests.
         if (v.find_first_not_of(" \t\n") == std::string_view::npos) {
             return "empty filter command";
         }
         o.job.filter.command = std::string(v);
         return {};
     }},
    {0, "filter-jobs", "J",
     "filter commands running at once, 1 to 64 (default 1); packages are\n"
     "still started in order",
     [](CliOptions& o, std::string_view v) -> std::string {
         auto jobs = ParseWhole(v);
         if (!jobs || *jobs < 1 || *jobs > engine::FilterSettings::kMaxJobs) {
             return "invalid number of filter jobs '" + std::string(v) + "' (1 to 64)";
         }
         o.job.filter.jobs = static_cast<int>(*jobs);
         // The number has a default, so "--filter-jobs 1" would otherwise look like no option at
         // all and could not be refused when --filter is missing.
         o.filterJobsGiven = true;
         return {};
     }},
    {'j', "jobs", "N",
     "threads the split uses, 1 to 256 (default: the processors it may run\n"
     "on); the packages are the same whatever N",
     [](CliOptions& o, std::string_view v) -> std::string {
         auto jobs = ParseWhole(v);
         if (!jobs || *jobs < 1 || *jobs > engine::SplitJob::kMaxJobs) {
             return "invalid number of jobs '" + std::string(v) + "' (1 to 256)";
         }
         o.job.jobs = static_cast<int>(*jobs);
         return {};
     }},
    {0, "count", nullptr,
     "print INPUT's name, size and rows (records with --records, read in\n"
     "--input-encoding) as the window shows them, and the packages a split with\n"
     "the same options writes (the header is not a data row); with --by, each\n"
     "value and its rows instead; writes nothing",
     [](CliOptions& o, std::string_view) -> std::string {
         o.count = true;
         return {};
     }},
    {'q', "quiet", nullptr, "print nothing but errors",
     [](CliOptions& o, std::string_view) -> std::string {
         o.quiet = true;
         return {};
     }},
    {'h', "help", nullptr, "display this help and exit",
     [](CliOptions& o, std::string_view) -> std::string {
         o.showHelp = true;
         return {};
     }},
    {0, "version", nullptr, "output version information and exit",
     [](CliOptions& o, std::string_view) -> std::string {
         o.showVersion = true;
         return {};
     }},
};

// Matches the whole name, so a shortened form such as "--head" is unknown. Returns null when no
// row fits, and the caller turns that into the error.
const Option* FindLong(std::string_view name) {
    for (const Option& option : kOptions) {
        if (name == option.longName) return &option;
    }
    return nullptr;
}

const Option* FindShort(char name) {
    for (const Option& option : kOptions) {
        // Rows without a letter hold 0, and the first test keeps them from ever matching.
        if (option.shortName != 0 && option.shortName == name) return &option;
    }
    return nullptr;
}

// A failed parse has no options at all, only the text; a successful one has options and an empty
// text.
ParseResult Failure(std::string error) { return {std::nullopt, std::move(error)}; }

// "-" is standard input; a pipe, FIFO or device named by a path is read in one pass as well.
void SetInput(CliOptions& options, const std::string& input) {
    options.job.inputPath = input;
    options.job.standardInput = input == "-";
    options.job.streamsAllowed = true;
}

}  // namespace

// Works in one pass over the arguments, then tests the options against each other, fills in
// dependent defaults and places the positional arguments. The first error ends it. args must not
// hold the program's name, since its first entry is already read as an option or a positional
// argument.
ParseResult ParseArguments(const std::vector<std::string>& args, int defaultCodePage) {
    CliOptions options;
    // Set before the loop so that --codepage can replace it.
    options.job.ansiCodePage = defaultCodePage;
    std::vector<std::string> positional;
    bool optionsEnded = false;

    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" is too short to be an option and so counts as positional, which is how it can
        // name standard input. Positional arguments and options may be mixed; after "--" even "-n"
        // is positional.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }

        const Option* option = nullptr;
        std::optional<std::string> inlineValue;  // "--rows=5", "-n5"
        std::string shownName;
        if (arg.starts_with("--")) {
            std::string_view body = std::string_view(arg).substr(2);
            size_t eq = body.find('=');
            std::string_view name = body.substr(0, eq);
            // Only the first equals sign separates, so "--name=a=b" gives the value "a=b".
            // "--name=" gives an empty value, which is different from none: the next argument is
            // then not taken.
            if (eq != std::string_view::npos) inlineValue = std::string(body.substr(eq + 1));
            option = FindLong(name);
            shownName = "--" + std::string(name);
        } else {
            option = FindShort(arg[1]);
            shownName = arg.substr(0, 2);
            if (arg.size() > 2) {
                // Short flags cannot be joined: "-qh" is refused whole. After a letter that takes
                // a value, the rest of the argument is that value, so "-n5" means 5.
                if (option == nullptr || option->valueName == nullptr) {
                    return Failure("unknown option '" + arg + "'");
                }
                inlineValue = arg.substr(2);
            }
        }
        if (option == nullptr) return Failure("unknown option '" + shownName + "'");

        std::string value;
        if (option->valueName != nullptr) {
            if (inlineValue) {
                value = *inlineValue;
            } else if (i + 1 < args.size()) {
                // The next argument is taken whatever it looks like, even one with a leading dash,
                // and the increment keeps the loop from reading it a second time.
                value = args[++i];
            } else {
                return Failure("option '" + shownName + "' needs a value");
            }
        } else if (inlineValue) {
            return Failure("option '" + shownName + "' takes no value");
        }
        std::string error = option->apply(options, value);
        if (!error.empty()) return Failure(error);
    }

    // Help and version need no input or folder, so they return before those tests. An argument
    // that is wrong by itself has already failed in the loop, even when it comes after --help.
    if (options.showHelp || options.showVersion) return {options, {}};
    // A reference and not a copy: what is written to options.job further down is seen through it
    // too.
    const engine::SplitJob& job = options.job;
    const bool byValue = job.byColumn.has_value();
    const std::vector<engine::ColumnChoice> byColumns = engine::ByColumns(job);
    const bool byName = std::any_of(byColumns.begin(), byColumns.end(),
                                    [](const engine::ColumnChoice& c) { return !c.name.empty(); });
    const bool filter = !job.filter.command.empty();
    const bool xlsx = job.format == engine::PackageFormat::Xlsx;
    // Options that clash or need another; the first that applies is the error. Either of --name
    // and --prefix-output names the packages: taking one silently would surprise whoever gave the
    // other. A workbook has no extension or encoding to choose, and its size is known only once
    // it is closed and compressed. A count would have to write every package to know where a size
    // limit cuts.
    const std::pair<bool, const char*> clashes[] = {
        {!job.keepOriginalName && !job.packageName.empty(),
         "--prefix-output cannot be combined with --name"},
        {!job.nameTemplate.empty() && job.numberWidth != 0,
         "--pad cannot be combined with --name-template (use {n:0W})"},
        {job.parts > 0 && (options.rowsGiven || job.maxPackageBytes > 0 || byValue),
         "--parts cannot be combined with -n, --max-bytes or --by"},
        {byName && !job.firstRowHeader,
         "a column name needs --header or --repeat-header (or give its number)"},
        {job.dropPartitionColumns && !byValue, "--drop-partition-columns needs --by"},
        {job.hiveLayout && !byValue, "--layout hive needs --by"},
        {job.hiveLayout && filter, "--layout hive cannot be combined with --filter"},
        {xlsx && byValue, "--by cannot be combined with --format xlsx"},
        {xlsx && options.extensionGiven, "--ext cannot be used with --format xlsx"},
        {xlsx && options.outputEncodingGiven,
         "--output-encoding cannot be used with --format xlsx"},
        {xlsx && job.maxPackageBytes > 0, "--max-bytes cannot be used with --format xlsx"},
        {xlsx && job.compression != engine::Compression::None,
         "--compress cannot be used with --format xlsx"},
        {options.filterJobsGiven && !filter, "--filter-jobs needs --filter"},
        {options.count && filter, "--filter cannot be used with --count (it writes nothing)"},
        {options.count && job.maxPackageBytes > 0,
         "--max-bytes cannot be used with --count (it estimates packages by rows)"},
    };
    // The conditions were all worked out when the table was built, so its order alone decides
    // which error is told: xlsx with both --by and --ext reports --by.
    for (const auto& [applies, text] : clashes) {
        if (applies) return Failure(text);
    }
    // Each value's rows go into one package unless a limit is given.
    if (byValue && !options.rowsGiven) options.job.rowsPerPackage = 0;
    // Cells hold line breaks: rows are CSV records, with the delimiter given or found.
    if (xlsx) options.job.records = true;
    // Quotes open fields only after the delimiter: plain records are cut by it too.
    if (options.job.records || byValue) options.job.fieldDelimiter = options.delimiter;
    // A size limit alone leaves the rows unlimited.
    if (job.maxPackageBytes > 0 && !options.rowsGiven) options.job.rowsPerPackage = 0;
    // Comes after the defaults above, so a count works with the same row limit and record rules as
    // the split would. It takes one positional argument and returns before the output folder and
    // the name check, as it has neither.
    if (options.count) {
        if (positional.empty()) return Failure("missing INPUT");
        if (positional.size() > 1) return Failure("too many arguments: '" + positional[1] + "'");
        SetInput(options, positional[0]);
        return {options, {}};
    }
    if (positional.size() < 2) return Failure("missing INPUT or OUTPUT_FOLDER");
    if (positional.size() > 2) return Failure("too many arguments: '" + positional[2] + "'");
    SetInput(options, positional[0]);
    options.job.outputFolder = positional[1];
    // Names that could leave the folder or meet are refused before anything is written.
    try {
        // Runs last because it needs the finished job. Only a name template error becomes a usage
        // error here; another exception would pass on to the caller.
        engine::CheckPackageNames(options.job);
    } catch (const engine::NameTemplateError& error) {
        return Failure(error.what());
    }
    return {options, {}};
}

std::string HelpText() {
    std::string text = std::string("Usage: ") + kProgramName + " [OPTIONS] INPUT OUTPUT_FOLDER\n" +
                       "       " + kProgramName + " --count [-n N] [--by COL[,COL...]] INPUT\n" +
                       "Cuts INPUT into packages of N rows each in OUTPUT_FOLDER (created when "
                       "missing),\nnever overwriting a file. INPUT \"-\" is standard input; a "
                       "pipe or FIFO is read once.\nA workbook (.xls, .xlsx) is read through "
                       "LibreOffice Calc: its first worksheet's\ndisplayed text is split. A gzip "
                       "or zstd INPUT is decompressed as it is read.\n\n"
                       "Mandatory arguments to long options are mandatory for short options too.\n";
    for (const Option& option : kOptions) {
        std::string left = "  ";
        // Four spaces take the place of "-n, ", so the long names line up whether or not a row has
        // a letter.
        left += option.shortName != 0 ? std::string("-") + option.shortName + ", " : "    ";
        left += std::string("--") + option.longName;
        if (option.valueName != nullptr) left += std::string(" ") + option.valueName;
        constexpr size_t kColumn = 27;
        // Pads to column 27 but leaves at least two spaces after a long entry. "  -n, --rows N" is
        // 14 wide and grows to 27; --drop-partition-columns already takes 30, so its help starts
        // at 32 while the following lines stay at 27. The max also keeps resize from cutting the
        // entry short.
        left.resize(std::max(left.size() + 2, kColumn), ' ');
        std::string help = option.help;
        // The search goes on just after the line break it found; the spaces inserted there hold no
        // line break, so each one is indented once and the loop ends.
        for (size_t at = help.find('\n'); at != std::string::npos; at = help.find('\n', at + 1)) {
            help.insert(at + 1, kColumn, ' ');
        }
        text += left + help + "\n";
    }
    text +=
        "\nExample: zstd -dc big.csv.zst | " + std::string(kProgramName) +
        " -n 1000000 --filter 'gzip -1 > \"$FILE.gz\"' - parts\n"
        "\nExit status: 0 on success, 1 when the split fails (a filter command that\n"
        "exits non-zero, is killed or stops reading fails it), 2 on bad usage,\n"
        "128 + the signal's number when Ctrl-C (130) or a signal ended the run.\n";
    text += std::string("\nFull documentation: man ") + kProgramName + "\n";
    return text;
}

}  // namespace pw::cli
