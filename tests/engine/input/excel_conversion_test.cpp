// Workbook inputs: the CSV text of the first worksheet, its row count, the split of a workbook
// and the failures, with workbooks made at test time and the real LibreOffice Calc. Every start
// of LibreOffice costs a second or more, so the cases that need one share it where they can.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "engine/input/converted_workbooks.h"
#include "engine/input/excel_application.h"
#include "engine/input/excel_conversion.h"
#include "engine/input/inspection.h"
#include "engine/input/office_pipe.h"
#include "engine/run/split_run.h"
#include "engine/input/worksheet_text.h"
#include "platform/child_process.h"
#include "support/error_text.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/workbooks.h"

namespace pw::engine {
namespace {

using test::ErrorText;
using test::ListNames;
using test::ReadBytes;
using test::ScopedEnv;
using test::TempDir;
using test::WriteBytes;

class NullObserver final : public StatusLineObserver {
public:
    void status(const std::string& text) override { statuses.push_back(text); }
    std::vector<std::string> statuses;
};

TEST(QuoteCsvFieldTest, QuotesOnlyForTheDelimiterOrADoubleQuote) {
    struct Case {
        const char* value;
        char delimiter;
        const char* field;
    } cases[] = {
        {"plain", ',', "plain"},
        {"", ',', ""},
        {"a,b", ',', "\"a,b\""},
        {"a,b", ';', "a,b"},
        {"a;b", ';', "\"a;b\""},
        {"say \"hi\"", ',', "\"say \"\"hi\"\"\""},
        {"\"", ';', "\"\"\"\""},
        {"two\nlines", ',', "two\nlines"},
        {"  blanks  ", ',', "  blanks  "},
        {"tab\there", '\t', "\"tab\there\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QuoteCsvField(c.value, c.delimiter), c.field) << c.value;
    }
}

TEST(IsWorkbookPathTest, LowerCasedExtensionFromTheLastDot) {
    for (const char* path : {"a.xls", "a.xlsx", "/x/B.XLSX", "c.Xls", "d.csv.xlsx", ".xlsx"})
        EXPECT_TRUE(IsWorkbookPath(path)) << path;
    for (const char* path : {"a.csv", "a.xlsm", "xlsx", "/x.xlsx/file", "a.xlsx.csv", "a.xls "})
        EXPECT_FALSE(IsWorkbookPath(path)) << path;
}

TEST(WorksheetRecordsTest, ReadsTheExportedCsvAtEveryBlockSize) {
    struct Case {
        const char* text;
        std::vector<std::vector<std::string>> records;
    } cases[] = {
        {"", {}},
        {"\n", {{""}}},
        {"a,b\n", {{"a", "b"}}},
        {"a,b", {{"a", "b"}}},
        {",,\n,x,\n", {{"", "", ""}, {"", "x", ""}}},
        {"\"a,b\",\"say \"\"hi\"\"\"\n", {{"a,b", "say \"hi\""}}},
        {"\"two\nlines\",\"cr\rhere\"\nnext\n", {{"two\nlines", "cr\rhere"}, {"next"}}},
        {"\"\"\n", {{""}}},
        {"crlf,end\r\nx\r\n", {{"crlf", "end"}, {"x"}}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        WriteBytes(dir / "sheet.csv", c.text);
        EXPECT_EQ(CountWorksheetRecords(dir / "sheet.csv"),
                  static_cast<std::int64_t>(c.records.size()))
            << c.text;
        for (std::size_t block : {1, 2, 3, 7, 4096}) {
            WorksheetRecords reader(dir / "sheet.csv", block);
            std::vector<std::vector<std::string>> records;
            std::vector<std::string> fields;
            while (reader.Next(fields)) records.push_back(fields);
            EXPECT_EQ(records, c.records) << c.text << " block " << block;
        }
    }
}

// LibreOffice tests: the displayed text in en-US form unless a case sets another locale.
class WorkbookTest : public ::testing::Test {
protected:
    ScopedEnv locale_{"LC_ALL", "C.UTF-8"};
    ScopedEnv timeout_{"PARCELWRIGHT_CONVERT_TIMEOUT", std::nullopt};
    TempDir dir_;
    // The private folders of the application and of kept text land here.
    bool madeTmp_ = std::filesystem::create_directory(dir_ / "tmp");
    ScopedEnv tmp_{"TMPDIR", dir_ / "tmp"};
};

TEST_F(WorkbookTest, FirstWorksheetAsDisplayedTextAndItsRowCount) {
    const std::string xlsx = dir_ / "three.xlsx";
    test::MakeThreeSheetWorkbook(xlsx);
    test::MakeEmptyFirstSheetWorkbook(dir_ / "empty.xlsx");
    const std::string xls = test::MakeXlsFrom(xlsx);

    struct Case {
        std::string workbook;
        char delimiter;
        const char* locale;
        std::int64_t rows;
        std::string text;
    } cases[] = {
        {xlsx, ',', "C.UTF-8", 4, test::kFirstSheetText},
        {xls, ',', "C.UTF-8", 4, test::kFirstSheetText},
        // Decimal comma: ";" between fields, and numbers as a German user sees them.
        {xlsx, ';', "de_DE.UTF-8", 4,
         ";;;\r\n"
         ";a,b;\"say \"\"hi\"\"\";\"x;y\"\r\n"
         ";line1 line2;$1.234,50;12,34%\r\n"
         ";2023-03-15;Grüße 日本;\r\n"},
        {dir_ / "empty.xlsx", ',', "C.UTF-8", 1, "\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.workbook + " " + c.locale);
        ScopedEnv locale("LC_ALL", c.locale);
        // The count converts; the CSV text then comes from what the count kept.
        ConvertedWorkbooks kept;
        EXPECT_EQ(GetExcelRowCount(c.workbook, &kept), c.rows);
        ConvertExcelToCSV(c.workbook, dir_ / "temp.csv", false, c.delimiter, &kept);
        EXPECT_EQ(ReadBytes(dir_ / "temp.csv"), c.text);
        EXPECT_EQ(kept.conversions(), 1);
    }
    // Neither the application nor what was kept leaves anything behind.
    EXPECT_EQ(ListNames(dir_ / "tmp"), std::vector<std::string>{});
}

TEST_F(WorkbookTest, SplitsTheConvertedTextNamedAfterTheWorkbookAndConvertsOnce) {
    const std::string workbook = dir_ / "Report.XLSX";
    test::MakeThreeSheetWorkbook(workbook);
    std::filesystem::create_directory(dir_ / "data");
    const std::string tempCsv = dir_ / "data/temp.csv";
    WriteBytes(tempCsv, "left over from an earlier run\r\n");

    ConvertedWorkbooks kept;
    EXPECT_EQ(InspectInputFile(workbook, true, {}, &kept).rows, 4);

    SplitJob job;
    job.inputPath = workbook;
    job.outputFolder = dir_ / "out";
    job.rowsPerPackage = 3;
    job.outputEncoding = OutputChoice::Utf8;
    job.workbook = {tempCsv, ',', &kept};
    NullObserver observer;
    RunSplit(job, observer);

    EXPECT_EQ(kept.conversions(), 1);
    EXPECT_FALSE(std::filesystem::exists(tempCsv));
    EXPECT_EQ(ListNames(dir_ / "out"), (std::vector<std::string>{"Report_1.csv", "Report_2.csv"}));
    EXPECT_EQ(ReadBytes(dir_ / "out/Report_1.csv") + ReadBytes(dir_ / "out/Report_2.csv"),
              test::kFirstSheetText);
    EXPECT_EQ(observer.statuses.front(), "Reading Excel File...");

    // Saved again with other content: read again, not taken from what was kept.
    test::MakeNumberedWorkbook(workbook, 2, 2);
    std::filesystem::last_write_time(
        workbook, std::filesystem::last_write_time(workbook) + std::chrono::seconds(2));
    job.outputFolder = dir_ / "again";
    RunSplit(job, observer);
    EXPECT_EQ(kept.conversions(), 2);
    EXPECT_EQ(ReadBytes(dir_ / "again/Report_1.csv"), "r1c1,r1c2\r\nr2c1,r2c2\r\n");
    EXPECT_FALSE(std::filesystem::exists(tempCsv));
}

TEST_F(WorkbookTest, WorkbooksItCannotReadFailNamingTheFileAndWriteNothing) {
    WriteBytes(dir_ / "damaged.xlsx", std::string("PK\x03\x04", 4) + std::string(3000, '\x5a'));
    WriteBytes(dir_ / "text.xlsx", "a,b\n1,2\n");
    const std::string cannotOpen = "\". LibreOffice Calc cannot open it: it is damaged, "
                                   "encrypted or not a workbook";
    struct Case {
        std::string workbook;
        std::string error;
    } cases[] = {
        {dir_ / "damaged.xlsx", "Cannot read workbook \"" + (dir_ / "damaged.xlsx") + cannotOpen},
        {dir_ / "text.xlsx", "Cannot read workbook \"" + (dir_ / "text.xlsx") + cannotOpen},
        {dir_ / "missing.xls",
         "Cannot open file \"" + (dir_ / "missing.xls") + "\". No such file or directory"},
    };
    for (const Case& c : cases) {
        SplitJob job;
        job.inputPath = c.workbook;
        job.outputFolder = dir_ / "out";
        job.workbook.csvPath = dir_ / "temp.csv";
        NullObserver observer;
        EXPECT_EQ(ErrorText<WorkbookError>([&] { RunSplit(job, observer); }), c.error);
        EXPECT_FALSE(std::filesystem::exists(dir_ / "out"));  // nothing written, not even it
        EXPECT_FALSE(std::filesystem::exists(dir_ / "temp.csv"));
    }
    EXPECT_EQ(ErrorText<WorkbookError>([&] { GetExcelRowCount(dir_ / "text.xlsx"); }),
              cases[1].error);
}

// A workbook path that is a pipe is refused before LibreOffice starts: it would wait on it.
TEST_F(WorkbookTest, AWorkbookThatIsNotARegularFileIsRefused) {
    const std::string fifo = dir_ / "f.xlsx";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    SplitJob job;
    job.inputPath = fifo;
    job.outputFolder = dir_ / "out";
    NullObserver observer;
    EXPECT_EQ(ErrorText<WorkbookError>([&] { RunSplit(job, observer); }),
              "Cannot read workbook \"" + fifo +
                  "\". It is not a regular file (a pipe, a device or a socket): save the workbook "
                  "to a file and read that");
    EXPECT_FALSE(std::filesystem::exists(dir_ / "out"));
    EXPECT_EQ(ListNames(dir_ / "tmp"), std::vector<std::string>{});
}

// LibreOffice stopped in the middle leaves nothing behind: its temporary files were in the
// private folder, and the socket it makes in /tmp is removed after it.
TEST_F(WorkbookTest, AStoppedApplicationLeavesNothingInTmp) {
    const std::optional<std::string> real = platform::FindProgramOnPath("soffice");
    ASSERT_TRUE(real);
    // The real one, noting the profile it was given, and held still (stopped) the moment it has
    // made its pipe: the stop below always finds it there, in the middle of its work.
    test::WriteStandInSoffice(dir_.path(), "printf '%s' \"$1\" > '" + (dir_ / "profile") +
                                               "'\nLD_PRELOAD='" PW_HOLD_AT_OFFICE_PIPE
                                               "' exec '" + *real + "' \"$@\"\n");
    ScopedEnv path("PATH", dir_.path() + ":/usr/bin:/bin");
    const std::string workbook = dir_ / "book.xlsx";
    test::MakeNumberedWorkbook(workbook, 1, 1);
    std::string socket;  // once LibreOffice has made it
    std::stop_source stop;
    std::jthread stopper([&] {
        // Not a time limit on LibreOffice: only a guard against waiting for ever on a fault.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (socket.empty() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            std::string profile;
            if (std::filesystem::exists(dir_ / "profile")) profile = test::ReadBytes(dir_ / "profile");
            if (profile.empty()) continue;
            const std::string name = std::string("OSL_PIPE_")
                                         .append(std::to_string(::getuid()))
                                         .append(OfficePipeSuffix(profile.substr(profile.find('=') + 1)));
            if (std::filesystem::exists("/tmp/" + name)) socket = "/tmp/" + name;
        }
        stop.request_stop();
    });
    bool stopped = false;
    try {
        GetExcelRowCount(workbook, nullptr, stop.get_token());
    } catch (const StopRequested&) {
        stopped = true;
    }
    stopper.join();
    ASSERT_FALSE(socket.empty()) << "LibreOffice never made its pipe";
    EXPECT_TRUE(stopped);
    EXPECT_FALSE(std::filesystem::exists(socket)) << socket;
    EXPECT_EQ(ListNames(dir_ / "tmp"), std::vector<std::string>{});
}

TEST(OfficePipeTest, NamedAfterTheProfileAsLibreOfficeNamesIt) {
    EXPECT_EQ(Md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(Md5Hex(std::string(100, 'a')), "36a92cc94a9e0fa21f625f8bfb007adf");
    // As LibreOffice 7.4 named it for that profile (no leading zero in a byte's hex).
    EXPECT_EQ(OfficePipeSuffix("file:///tmp/i17lo/p"),
              "_SingleOfficeIPC_13a03f93d1e33ec1e461aeff3ee21830");
}

TEST_F(WorkbookTest, AnApplicationThatNeverAnswersIsKilledWithItsGroup) {
    const test::ApplicationThatNeverAnswers application(dir_.path());
    ScopedEnv path("PATH", dir_.path() + ":/usr/bin:/bin");
    ScopedEnv timeout("PARCELWRIGHT_CONVERT_TIMEOUT", "1");
    const std::string workbook = dir_ / "book.xlsx";
    test::MakeNumberedWorkbook(workbook, 1, 1);

    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(ErrorText<WorkbookError>([&] { GetExcelRowCount(workbook); }),
              "Cannot read workbook \"" + workbook +
                  "\". LibreOffice Calc did not finish within 1 second and was stopped");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
    EXPECT_TRUE(application.HelperEnded());
}

// A stop (Cancel, or the window closing) ends a conversion at once, long before the time-out,
// and the application's whole group with it.
TEST_F(WorkbookTest, AStopEndsTheConversionAtOnceWithTheApplicationsGroup) {
    const test::ApplicationThatNeverAnswers application(dir_.path());
    ScopedEnv path("PATH", dir_.path() + ":/usr/bin:/bin");
    const std::string workbook = dir_ / "book.xlsx";
    test::MakeNumberedWorkbook(workbook, 1, 1);

    std::stop_source stop;
    const std::jthread stopper([&] {
        application.WaitUntilUp();
        stop.request_stop();
    });
    const auto started = std::chrono::steady_clock::now();
    EXPECT_THROW(GetExcelRowCount(workbook, nullptr, stop.get_token()), StopRequested);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
    EXPECT_TRUE(application.HelperEnded());
    EXPECT_EQ(ListNames(dir_ / "tmp"), std::vector<std::string>{});  // its folders went too
}

// A split waiting for the count's conversion of the same workbook (the user pressed Split while
// the count still ran) stops without waiting for it; so does the window choosing another input.
TEST_F(WorkbookTest, ACallerWaitingForAnotherCallersConversionStopsWithoutIt) {
    const test::ApplicationThatNeverAnswers application(dir_.path());
    ScopedEnv path("PATH", dir_.path() + ":/usr/bin:/bin");
    const std::string workbook = dir_ / "book.xlsx";
    test::MakeNumberedWorkbook(workbook, 1, 1);
    ConvertedWorkbooks kept;

    std::stop_source counting;
    std::jthread count(
        [&] { EXPECT_THROW(kept.RowCount(workbook, counting.get_token()), StopRequested); });
    application.WaitUntilUp();

    SplitJob job;
    job.inputPath = workbook;
    job.outputFolder = dir_ / "out";
    job.workbook = {dir_ / "temp.csv", ',', &kept};
    class StoppedObserver final : public StatusLineObserver {
    public:
        void status(const std::string& text) override { statuses.push_back(text); }
        std::stop_token stopToken() override { return stop.get_token(); }
        std::stop_source stop;
        std::vector<std::string> statuses;
    } observer;
    observer.stop.request_stop();
    const SplitSummary summary = RunSplit(job, observer);
    EXPECT_TRUE(summary.cancelled);
    EXPECT_EQ(summary.packagesWritten, 0);
    EXPECT_EQ(observer.statuses, (std::vector<std::string>{"Reading Excel File...", "Cancelled"}));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "out"));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "temp.csv"));

    // The window choosing another input while the conversion runs gives up its wait as well.
    std::stop_source choosing;
    choosing.request_stop();
    kept.KeepOnly(dir_ / "other.xlsx", choosing.get_token());
    kept.Forget(choosing.get_token());

    counting.request_stop();
    count.join();
    EXPECT_EQ(kept.conversions(), 1);
    EXPECT_TRUE(application.HelperEnded());
}

TEST_F(WorkbookTest, WithoutTheApplicationWorkbooksCountZeroAndAreNotSplit) {
    std::filesystem::create_directory(dir_ / "empty-path");
    ScopedEnv path("PATH", dir_ / "empty-path");
    const std::string workbook = dir_ / "book.xls";
    WriteBytes(workbook, std::string("\xD0\xCF\x11\xE0 binary\n bytes\n", 18));
    EXPECT_FALSE(IsExcelInstalled());

    const InputInspection inspection = InspectInputFile(workbook, true);
    EXPECT_TRUE(inspection.spreadsheetMissing);
    EXPECT_EQ(inspection.rows, 0);

    SplitJob job;
    job.inputPath = workbook;
    job.outputFolder = dir_ / "out";
    NullObserver observer;
    EXPECT_EQ(ErrorText<WorkbookError>([&] { RunSplit(job, observer); }),
              kSpreadsheetMissingText);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "out"));
}

}  // namespace
}  // namespace pw::engine
