#include "engine/input/excel_application.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/job/run_texts.h"
#include "engine/input/office_pipe.h"
#include "platform/child_process.h"
#include "platform/file.h"

namespace pw::engine {

namespace {

constexpr std::chrono::seconds kDefaultTimeout{600};

// Export of the first sheet as CSV: field separator 44 (","), text delimiter 34 ("), character
// set 76 (UTF-8), from line 1, cell text as shown (like Excel's Text), text cells quoted only when
// they must be, results rather than formulas. No sheet number: the first sheet, not the active one.
constexpr const char* kCsvExport =
    "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true,false,false";

// A profile that says this version has run before: without it every start spends seconds on
// first-start checks.
constexpr const char* kProfileSettings =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
    "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
    "<item oor:path=\"/org.openoffice.Setup/Product\"><prop oor:name=\"ooSetupLastVersion\" "
    "oor:op=\"fuse\"><value>99.9</value></prop></item>\n"
    "</oor:items>\n";

// A file URL for a local path: every byte but unreserved ones and "/" percent-encoded.
std::string FileUrl(const std::string& path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (const unsigned char c : path) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '/' || c == '-' || c == '.' ||
                           c == '_' || c == '~';
        if (plain) {
            url += static_cast<char>(c);
        } else {
            url += '%';
            url += kHex[c >> 4];
            url += kHex[c & 15];
        }
    }
    return url;
}

std::string CannotRead(const std::string& workbook, const std::string& why) {
    return "Cannot read workbook \"" + workbook + "\". " + why;
}

// The import filter for a file that starts like the workbook format its extension names:
// a compound document for .xls, a zip archive for .xlsx.
const char* ImportFilterFor(const std::string& path, std::string_view start) {
    const std::size_t dot = path.rfind('.');
    std::string extension = dot == std::string::npos ? std::string() : path.substr(dot);
    for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (extension == ".xls" && start == std::string_view("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8))
        return "MS Excel 97";
    if (extension == ".xlsx" && start.starts_with(std::string_view("PK\x03\x04", 4)))
        return "Calc MS Excel 2007 XML";
    return nullptr;
}

void WriteProfile(const std::string& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder + "/p/user", error);
    if (!error) std::filesystem::create_directories(folder + "/o", error);
    if (!error) std::filesystem::create_directories(folder + "/t", error);
    std::ofstream settings(folder + "/p/user/registrymodifications.xcu", std::ios::binary);
    settings << kProfileSettings;
    settings.close();
    if (error || !settings) {
        throw SplitError("Cannot create file \"" + folder + "/p/user/registrymodifications.xcu\"");
    }
}

}  // namespace

std::chrono::seconds ConvertTimeout() {
    const char* text = std::getenv("PARCELWRIGHT_CONVERT_TIMEOUT");
    if (text == nullptr) return kDefaultTimeout;
    const std::string_view value(text);
    long long seconds = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), seconds);
    if (ec != std::errc() || end != value.data() + value.size() || seconds < 1) {
        return kDefaultTimeout;
    }
    return std::chrono::seconds(std::min<long long>(seconds, 365LL * 24 * 3600));
}

ExcelApplication::ExcelApplication()
    : program_([] {
          const std::optional<std::string> found = platform::FindProgramOnPath("soffice");
          if (!found) throw WorkbookError(kSpreadsheetMissingText);
          return *found;
      }()),
      folder_([] {
          try {
              return platform::TempFolder("parcelwright-calc-");
          } catch (const platform::SystemError& error) {
              throw SplitError(TemporaryFolderFailure(error.what()));
          }
      }()) {
    WriteProfile(folder_.path());
}

std::string ExcelApplication::OpenFirstWorksheet(const std::string& workbook,
                                                 std::stop_token stop) {
    const std::string absolute = platform::AbsolutePath(workbook);
    const std::string outputFolder = folder_.path() + "/o";
    const std::chrono::seconds timeout = ConvertTimeout();
    const std::string profile = FileUrl(folder_.path() + "/p");
    std::vector<std::string> arguments{program_, "-env:UserInstallation=" + profile, "--headless",
                                       "--norestore", "--nologo"};
    // A pipe or a device would keep it waiting until the time-out, and a stream cannot be read
    // again: only a regular file (links followed) goes to it.
    if (platform::FileExists(absolute) && !platform::IsRegularFile(absolute)) {
        throw WorkbookError(CannotRead(
            absolute, "It is not a regular file (a pipe, a device or a socket): save the workbook "
                      "to a file and read that"));
    }
    try {
        // A file we cannot read ourselves gets the system's reason, not the application's guess.
        platform::ReadFile probe(absolute);
        char start[8] = {};
        std::size_t got = 0;
        while (got < sizeof start) {
            const std::size_t more = probe.Read(start + got, sizeof start - got);
            if (more == 0) break;
            got += more;
        }
        // A file that looks like the workbook its name says is read only as one, so that a
        // damaged workbook fails instead of being taken for text. Anything else (a web page or
        // text saved under a workbook's name) is left to the application to recognise.
        if (const char* filter = ImportFilterFor(absolute, std::string_view(start, got)))
            arguments.push_back(std::string("--infilter=") + filter);
    } catch (const platform::SystemError& error) {
        throw WorkbookError("Cannot open file \"" + absolute + "\". " + error.what());
    }
    // The workbook path is absolute, so it can never read as an option.
    for (const char* argument : {"--convert-to", kCsvExport, "--outdir"}) arguments.emplace_back(argument);
    arguments.push_back(outputFolder);
    arguments.push_back(absolute);

    platform::ChildProcessResult result;
    try {
        result = platform::RunChildProcess(arguments, timeout, std::move(stop),
                                           {"TMPDIR=" + folder_.path() + "/t"});
    } catch (const platform::SystemError& error) {
        RemoveOfficePipe(profile);
        throw WorkbookError(CannotRead(absolute, std::string("LibreOffice Calc could not be started: ") +
                                                     error.what()));
    }
    // What ended it by itself has removed it; what was killed has not.
    RemoveOfficePipe(profile);
    if (result.stopped) throw StopRequested();
    if (result.timedOut) {
        throw WorkbookError(CannotRead(
            absolute, "LibreOffice Calc did not finish within " + std::to_string(timeout.count()) +
                          (timeout.count() == 1 ? " second" : " seconds") + " and was stopped"));
    }

    // It exits with 0 also when it cannot load the file: only the exported text tells.
    std::vector<std::string> exported;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(outputFolder, error)) {
        if (entry.is_regular_file() && entry.path().extension() == ".csv")
            exported.push_back(entry.path().string());
    }
    if (error || exported.size() != 1) {
        throw WorkbookError(CannotRead(
            absolute, "LibreOffice Calc cannot open it: it is damaged, encrypted or not a workbook"));
    }
    return exported.front();
}

void ExcelApplication::Quit() noexcept { folder_.Remove(); }

}  // namespace pw::engine
