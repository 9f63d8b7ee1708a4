// Split runs that write workbook packages (.xlsx), read back through LibreOffice.

#include <gtest/gtest.h>

#include <filesystem>
#include <stop_token>
#include <string>
#include <vector>

#include "engine/run/split_run.h"
#include "text/text_codec.h"
#include "engine/output/workbook_package.h"
#include "support/error_text.h"
#include "support/full_disk.h"
#include "support/split_folder.h"
#include "support/workbooks.h"

namespace pw::engine {
namespace {

class Recorder : public StatusLineObserver {
public:
    void status(const std::string& text) override { texts.push_back(text); }
    void warning(const RunWarning& warning) override { warnings.push_back(WarningText(warning)); }
    // Asks for a stop once this many packages have opened (0: never).
    void packageOpened(const std::string& path, std::int64_t number) override {
        StatusLineObserver::packageOpened(path, number);
        if (++opened == stopAfter) stop.request_stop();
    }
    std::stop_token stopToken() override { return stop.get_token(); }

    std::vector<std::string> texts;
    std::vector<std::string> warnings;
    int opened = 0;
    int stopAfter = 0;
    std::stop_source stop;
};

class SplitWorkbooksTest : public test::SplitFolderTest {
protected:
    SplitJob Job(const std::string& input, std::int64_t rows) {
        SplitJob job = SplitFolderTest::Job(input, rows);
        job.format = PackageFormat::Xlsx;
        return job;
    }
    // Runs the job into its own output folder: the error, "no error" when none.
    std::string Run(SplitJob job, const std::string& out, Recorder& recorder,
                    const SplitBuffers& buffers = {}) {
        job.outputFolder = dir / out;
        return test::ErrorText<SplitError>([&] { RunSplit(job, recorder, buffers); });
    }
    // Every package in those output folders as LibreOffice reads it, by "<folder>/<name>".
    std::map<std::string, std::string> ReadBack(const std::vector<std::string>& folders) {
        std::vector<std::string> paths;
        std::vector<std::string> names;
        for (const std::string& folder : folders) {
            if (!std::filesystem::exists(dir / folder)) continue;
            for (const std::string& name : test::ListNames(dir / folder)) {
                paths.push_back(dir / (folder + "/" + name));
                names.push_back(folder + "/" + name);
            }
        }
        std::map<std::string, std::string> texts;
        const std::vector<std::string> back = test::WorkbooksAsCsv(paths);
        for (std::size_t i = 0; i < names.size(); ++i) texts[names[i]] = back[i];
        return texts;
    }
};

TEST_F(SplitWorkbooksTest, RowsBecomeSheetsWhateverTheBlocksAndTheDelimiter) {
    // Semicolons, a quoted break and quotes inside a field, a CR LF input, a UTF-16 one.
    const std::string text =
        "id;text;amount\r\n1;\"two\nlines\";12.50\r\n2;\"say \"\"hi\"\"\";00123\r\n3;x,y;-0\r\n";
    SplitJob job = Job(text, 2);
    job.firstRowHeader = job.repeatHeader = true;
    Recorder recorder;
    EXPECT_EQ(Run(job, "default", recorder), "no error");
    EXPECT_EQ(Run(job, "tiny", recorder, {3, 5}), "no error");
    auto encoder = MakeEncoder(Encoding::Utf16LE, 1252, false);
    std::string utf16(Encoder::MaxOutput(text.size()), '\0');
    utf16.resize(encoder->Encode(text.data(), text.size(), utf16.data()));
    test::WriteBytes(job.inputPath, "\xFF\xFE" + utf16);
    EXPECT_EQ(Run(job, "utf16", recorder), "no error");
    job.fieldDelimiter = ',';  // given, not found: the semicolons are text
    EXPECT_EQ(Run(job, "comma", recorder), "no error");

    const std::string first =
        "id,text,amount\n1,\"two\nlines\",12.50\n2,\"say \"\"hi\"\"\",00123\n";
    const std::string second = "id,text,amount\n3,\"x,y\",-0\n";
    const auto back = ReadBack({"default", "tiny", "utf16", "comma"});
    for (const std::string folder : {"default", "tiny", "utf16"}) {
        EXPECT_EQ(back.at(folder + "/in_1.xlsx"), first) << folder;
        EXPECT_EQ(back.at(folder + "/in_2.xlsx"), second) << folder;
        EXPECT_EQ(back.size(), 8u);
    }
    // With ',' no field begins with a quote: the quoted break ends a row like any other.
    EXPECT_EQ(back.at("comma/in_1.xlsx"), "id;text;amount\n\"1;\"\"two\"\n\"lines\"\";12.50\"\n");
    EXPECT_EQ(back.at("comma/in_2.xlsx"),
              "id;text;amount,\n\"2;\"\"say \"\"\"\"hi\"\"\"\"\"\";00123\",\n3;x,y;-0\n");
    EXPECT_EQ(recorder.texts.back(), "Completed");
    EXPECT_TRUE(recorder.warnings.empty());
}

TEST_F(SplitWorkbooksTest, RowsPerPackageAreLoweredToWhatASheetHolds) {
    struct Case {
        std::int64_t rows;
        bool header;
        const char* warning;  // "" for none
    };
    const Case cases[] = {
        {1048576, false, ""},
        {1048576, true,
         "Rows per package lowered to 1,048,575: a worksheet holds 1,048,576 rows, the header "
         "included"},
        {1048577, false, "Rows per package lowered to 1,048,576: a worksheet holds 1,048,576 rows"},
        {0, false, "Rows per package lowered to 1,048,576: a worksheet holds 1,048,576 rows"},
    };
    for (const Case& c : cases) {
        SplitJob job = Job("a\nb\n", c.rows);
        job.firstRowHeader = job.repeatHeader = c.header;
        Recorder recorder;
        EXPECT_EQ(Run(job, "out", recorder), "no error");
        EXPECT_EQ(recorder.warnings, std::string(c.warning).empty()
                                         ? std::vector<std::string>{}
                                         : std::vector<std::string>{c.warning})
            << c.rows;
    }
}

// Whatever ends a run, every package left is a whole workbook holding whole rows; the same
// with workbooks written side by side, the errors saying the same lines.
TEST_F(SplitWorkbooksTest, AStoppedRunLeavesWholeWorkbooks) {
    for (const int jobs : {1, 4}) {
        SCOPED_TRACE(jobs);
        const std::string at = std::to_string(jobs);
        Recorder recorder;
        const auto job = [&](const std::string& input, std::int64_t rows) {
            SplitJob made = Job(input, rows);
            made.jobs = jobs;
            return made;
        };
        // A cell too long on line 5 (the record on line 2 takes two lines).
        SplitJob tooLong = job("a\n\"b\nb\"\nc\nd," + std::string(kCellCharacters + 1, 'x') + "\n", 2);
        EXPECT_EQ(Run(tooLong, "limit" + at, recorder),
                  "Line 5, column 2: the field is longer than the 32,767 characters a workbook cell "
                  "holds");
        // The same on a row that opened a package of its own: that package goes with it.
        SplitJob tooLongAlone = job("a\nb\nc," + std::string(kCellCharacters + 1, 'x') + "\n", 1);
        EXPECT_EQ(Run(tooLongAlone, "alone" + at, recorder),
                  "Line 3, column 2: the field is longer than the 32,767 characters a workbook cell "
                  "holds");
        // A header too wide, on line 1.
        std::string wide;
        for (std::size_t i = 0; i <= kSheetColumns; ++i) wide += "h,";
        SplitJob wideHeader = job(wide + "\na\n", 2);
        wideHeader.firstRowHeader = wideHeader.repeatHeader = true;
        EXPECT_EQ(Run(wideHeader, "header" + at, recorder),
                  "Line 1, column 16,385: the row has more fields than the 16,384 columns of a "
                  "worksheet");
        // Invalid UTF-8 on line 4, a stop once the second package has opened (by one thread: side
        // by side, a package's opening is told once the one before is whole, and the stop comes
        // later).
        SplitJob invalid = job("a\nb\nc\n\xFF\n", 2);
        invalid.inputEncoding = InputChoice::Utf8;
        EXPECT_EQ(Run(invalid, "invalid" + at, recorder),
                  "No mapping for the Unicode character exists in the target multi-byte code page");
        Recorder stopping;
        stopping.stopAfter = 2;
        SplitJob stopped = Job("a\nb\nc\nd\ne\n", 2);
        stopped.jobs = 1;
        EXPECT_EQ(Run(stopped, "stopped" + at, stopping), "no error");
        EXPECT_EQ(stopping.texts.back(), "Cancelled");

        const auto back = ReadBack({"limit" + at, "alone" + at, "header" + at, "invalid" + at,
                                    "stopped" + at});
        // A header the sheet cannot hold takes the workbook its first row opened with it.
        EXPECT_EQ(back, (std::map<std::string, std::string>{{"limit" + at + "/in_1.xlsx", "a\n\"b\nb\"\n"},
                                                            {"limit" + at + "/in_2.xlsx", "c\n"},
                                                            {"alone" + at + "/in_1.xlsx", "a\n"},
                                                            {"alone" + at + "/in_2.xlsx", "b\n"},
                                                            {"invalid" + at + "/in_1.xlsx", "a\nb\n"},
                                                            {"invalid" + at + "/in_2.xlsx", "c\n"},
                                                            {"stopped" + at + "/in_1.xlsx", "a\nb\n"},
                                                            {"stopped" + at + "/in_2.xlsx", "c\n"}}));
    }
}

TEST_F(SplitWorkbooksTest, AFullDiskLeavesNoBrokenWorkbook) {
    std::string input;
    for (int i = 0; i < 3000; ++i) input += std::to_string(i) + ",row " + std::to_string(i) + "\n";
    SplitJob job = Job(input, 1000);
    // By one thread: side by side, the first workbook to take the room may be any.
    job.jobs = 1;
    Recorder recorder;
    ASSERT_EQ(Run(job, "room", recorder), "no error");
    std::string error;
    {
        // Room for the first workbook, not for the second.
        test::DiskFullAfter full(
            static_cast<long>(std::filesystem::file_size(dir / "room/in_1.xlsx")) + 100);
        error = Run(job, "out", recorder);
    }
    EXPECT_NE(error.find("Cannot write file \"" + (dir / "out/in_2.xlsx") + "\". "),
              std::string::npos)
        << error;
    const auto back = ReadBack({"out"});
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back.at("out/in_1.xlsx").substr(0, 12), "0,row 0\n1,ro");
}

}  // namespace
}  // namespace pw::engine
