#pragma once
// Workbooks made at test time: .xlsx with libxlsxwriter, .xls by LibreOffice's own conversion of
// an .xlsx, and stand-ins for "soffice" on PATH.

#include <sys/stat.h>
#include <xlsxwriter.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/child_process.h"
#include "support/temp_dir.h"

namespace pw::test {

// The first of three sheets holds the cases below, starting at B2; the third is active when
// saved. Under LC_ALL=C.UTF-8 its displayed text is kFirstSheetText.
inline void MakeThreeSheetWorkbook(const std::string& path) {
    lxw_workbook* book = workbook_new(path.c_str());
    lxw_worksheet* first = workbook_add_worksheet(book, "First");
    lxw_worksheet* second = workbook_add_worksheet(book, "Second");
    lxw_worksheet* third = workbook_add_worksheet(book, "Third");
    lxw_format* currency = workbook_add_format(book);
    format_set_num_format(currency, "$#,##0.00");
    lxw_format* percent = workbook_add_format(book);
    format_set_num_format(percent, "0.00%");
    lxw_format* date = workbook_add_format(book);
    format_set_num_format(date, "yyyy-mm-dd");
    worksheet_write_string(first, 1, 1, "a,b", nullptr);
    worksheet_write_string(first, 1, 2, "say \"hi\"", nullptr);
    worksheet_write_string(first, 1, 3, "x;y", nullptr);
    worksheet_write_string(first, 2, 1, "line1\nline2", nullptr);
    worksheet_write_number(first, 2, 2, 1234.5, currency);
    worksheet_write_number(first, 2, 3, 0.1234, percent);
    worksheet_write_number(first, 3, 1, 45000, date);
    worksheet_write_string(first, 3, 2, "Grüße 日本", nullptr);
    worksheet_write_string(second, 0, 0, "second sheet", nullptr);
    worksheet_write_string(third, 0, 0, "third sheet", nullptr);
    worksheet_activate(third);
    if (workbook_close(book) != LXW_NO_ERROR) throw std::runtime_error("cannot write " + path);
}

// The workbook above as written for a split: "," between fields, CR LF after each row.
inline constexpr const char* kFirstSheetText =
    ",,,\r\n"
    ",\"a,b\",\"say \"\"hi\"\"\",x;y\r\n"
    ",line1 line2,\"$1,234.50\",12.34%\r\n"
    ",2023-03-15,Grüße 日本,\r\n";

// An empty first sheet before one with data.
inline void MakeEmptyFirstSheetWorkbook(const std::string& path) {
    lxw_workbook* book = workbook_new(path.c_str());
    workbook_add_worksheet(book, "Empty");
    lxw_worksheet* second = workbook_add_worksheet(book, "Data");
    worksheet_write_string(second, 0, 0, "data", nullptr);
    if (workbook_close(book) != LXW_NO_ERROR) throw std::runtime_error("cannot write " + path);
}

// rows x columns cells "r<row>c<column>" (1-based).
inline void MakeNumberedWorkbook(const std::string& path, int rows, int columns) {
    lxw_workbook* book = workbook_new(path.c_str());
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            std::string text = "r";
            text.append(std::to_string(r + 1)).append("c").append(std::to_string(c + 1));
            worksheet_write_string(sheet, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c),
                                   text.c_str(), nullptr);
        }
    }
    if (workbook_close(book) != LXW_NO_ERROR) throw std::runtime_error("cannot write " + path);
}

// A LibreOffice profile of its own that starts without its first-start checks.
inline void SeedOfficeProfile(const TempDir& profile) {
    std::filesystem::create_directories(profile / "user");
    WriteBytes(profile / "user/registrymodifications.xcu",
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\">"
               "<item oor:path=\"/org.openoffice.Setup/Product\"><prop "
               "oor:name=\"ooSetupLastVersion\" oor:op=\"fuse\"><value>99.9</value></prop></item>"
               "</oor:items>\n");
}

// The .xls (Excel 97) form of an .xlsx, beside it, made by LibreOffice with a profile of its own.
inline std::string MakeXlsFrom(const std::string& xlsx) {
    TempDir profile;
    SeedOfficeProfile(profile);
    const std::string folder = std::filesystem::path(xlsx).parent_path().string();
    platform::RunChildProcess({"soffice", "-env:UserInstallation=file://" + profile.path(),
                               "--headless", "--norestore", "--convert-to", "xls:MS Excel 97",
                               "--outdir", folder, xlsx},
                              std::chrono::minutes(5));
    std::string xls = std::filesystem::path(xlsx).replace_extension(".xls").string();
    if (!std::filesystem::exists(xls)) throw std::runtime_error("no .xls made from " + xlsx);
    return xls;
}

// The first sheet of each workbook as LibreOffice reads it: its displayed text, UTF-8, fields
// joined by ",", a text cell in double quotes when quoteText is set (so that a number cell shows
// as one); "" when LibreOffice could not read it. One LibreOffice start for all of them.
inline std::vector<std::string> WorkbooksAsCsv(const std::vector<std::string>& workbooks,
                                               bool quoteText = false) {
    TempDir profile;
    SeedOfficeProfile(profile);
    TempDir in;
    TempDir out;
    std::vector<std::string> command = {
        "soffice", "-env:UserInstallation=file://" + profile.path(), "--headless", "--norestore",
        "--convert-to",
        std::string("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,") +
            (quoteText ? "true" : "false") + ",true,true,false,false",
        "--outdir", out.path()};
    // Copies named by their place, as workbooks of the same name would give the same text file.
    for (std::size_t i = 0; i < workbooks.size(); ++i) {
        command.push_back(in / (std::to_string(i) + ".xlsx"));
        std::filesystem::copy_file(workbooks[i], command.back());
    }
    platform::RunChildProcess(command, std::chrono::minutes(5));
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < workbooks.size(); ++i) {
        const std::string csv = out / (std::to_string(i) + ".csv");
        texts.push_back(std::filesystem::exists(csv) ? ReadBytes(csv) : "");
    }
    return texts;
}

// One file of a workbook (a zip archive), read with Python's zipfile.
inline std::string ZipEntry(const std::string& workbook, const std::string& entry) {
    TempDir out;
    platform::RunChildProcess(
        {"python3", "-c",
         "import sys, zipfile\n"
         "open(sys.argv[3], 'wb').write(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]))",
         workbook, entry, out / "entry"},
        std::chrono::minutes(1));
    return std::filesystem::exists(out / "entry") ? ReadBytes(out / "entry") : "";
}

// A folder holding an executable "soffice" script with this body, for the front of PATH.
inline void WriteStandInSoffice(const std::string& folder, const std::string& body) {
    const std::string path = folder + "/soffice";
    WriteBytes(path, "#!/bin/sh\n" + body);
    ::chmod(path.c_str(), 0755);
}

// A stand-in "soffice" in folder that never answers: it starts a helper in its group, notes the
// helper's id in folder/helper.pid, then says that it is up (by default "up" through the pipe
// folder/up; or it interrupts the program that started it, as a user pressing Ctrl-C) and waits.
class ApplicationThatNeverAnswers {
public:
    enum class WhenUp { SaysSo, InterruptsItsCaller };

    explicit ApplicationThatNeverAnswers(const std::string& folder, WhenUp whenUp = WhenUp::SaysSo)
        : folder_(folder) {
        std::string sayUp = "kill -INT $PPID\n";
        if (whenUp == WhenUp::SaysSo) {
            if (::mkfifo((folder + "/up").c_str(), 0600) != 0)
                throw std::runtime_error("cannot make " + folder + "/up");
            sayUp = "echo up > '" + folder + "/up'\n";
        }
        WriteStandInSoffice(
            folder, "sleep 1000 &\necho $! > '" + folder + "/helper.pid'\n" + sayUp + "wait\n");
    }

    // Returns once the stand-in has been started and is waiting (WhenUp::SaysSo).
    void WaitUntilUp() const {
        std::ifstream up(folder_ + "/up");
        std::string line;
        std::getline(up, line);
    }

    // Whether its helper was killed with its group: gone, or a corpse waiting to be collected.
    // Looks for a while: the kill may still be on its way.
    bool HelperEnded() const {
        const std::string helper = ReadBytes(folder_ + "/helper.pid");
        const std::string stat = "/proc/" + helper.substr(0, helper.find('\n')) + "/stat";
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            std::ifstream in(stat);
            std::string pid, name, state;
            if (!(in >> pid >> name >> state) || state == "Z") return true;
            std::this_thread::yield();
        }
        return false;
    }

private:
    std::string folder_;
};

}  // namespace pw::test
