// Taking an input file in the main window: the status text, the package estimate beside the rows
// box, the Count Input Lines option and its size limit.

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "app/spin_edit.h"
#include "app_test_support.h"
#include "engine/input/inspection.h"

namespace pw::app::testing {
namespace {

// Hands files to the main window, through its dialog or directly through DosyaSec, and checks the
// status text, the row count and the package estimate in Label4. The estimate is the row count
// divided by the number in the rows box, rounded up, and is hidden when there is no count.
// Counting depends on the CountInputLines1 option, which a file above LargeFileLimit switches off.
// The tests also compare the stored settings, since changes to the option and to the rows box are
// written at once.
class InspectionFromWindowTest : public AppFormTest {
protected:
    // count lines "x\n", without a break after the last one when open is set.
    QString WriteLines(const QString& name, int count, bool open = false) const {
        QByteArray bytes;
        for (int i = 0; i < count; ++i) bytes += "x\n";
        // Drops the last break: 3 open lines become "x\nx\nx", 5 bytes that still count as 3 rows.
        // A count of 0 has no break to drop.
        if (open && !bytes.isEmpty()) bytes.chop(1);
        return WriteFile(name, bytes);
    }

    // A file of the given size that takes no room on the disk.
    QString WriteSparse(const QString& name, qint64 size) const {
        QFile file(Path(name));
        // EXPECT rather than ASSERT, because a googletest ASSERT can only be used in a function
        // that returns void.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // Growing a file by resize writes no data, so even sizes of gigabytes are quick to make
        // where the file system supports sparse files.
        EXPECT_TRUE(file.resize(size));
        return file.fileName();
    }


    // The estimate label's text, or "-" while it is hidden.
    QString Estimate() const {
        // isHidden reports the label's own state, so it also works while the main window has not
        // been shown; isVisible would then be false in either case.
        return form->Label4->isHidden() ? QStringLiteral("-") : form->Label4->text();
    }

    // Expected texts are built with the system locale's separators, so the tests do not depend on
    // the machine's regional settings.
    static QString Group() { return QLocale::system().groupSeparator(); }
    static QString Decimal() { return QLocale::system().decimalPoint(); }
};

TEST_F(InspectionFromWindowTest, TakingAFileShowsNameSizeRowsAndTheEstimate) {
    form->show();
    const QString input = WriteLines(QStringLiteral("data.csv"), 1234);  // 2468 bytes
    // The answer must be queued before the click, because the click opens the file dialog that
    // uses it up.
    dialogs.openFileAnswers.push_back(input);
    form->Button3->click();

    // 2468 bytes / 1024 is 2.41 KB. With 50 rows to a package, 1234 / 50 = 24.68 rounds up to 25
    // files.
    EXPECT_EQ(form->StatusText(),
              "Input File: data.csv (2" + Decimal() + "41 KB) (1" + Group() + "234 rows)");
    EXPECT_EQ(form->InputRowCount, 1234);
    EXPECT_EQ(Estimate(), "25 files");
    EXPECT_EQ(form->Edit1->text(), input);
    EXPECT_EQ(form->Edit2->text(), dir.path());
    EXPECT_TRUE(form->Button5->isEnabled());
    // No busy cursor may be left set once the file has been taken.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(InspectionFromWindowTest, EstimateRoundsUpAndLeavesTheHeaderOut) {
    form->show();
    struct Case {
        int lines;
        bool open;  // no break after the last line
        int rowsPerPackage;
        const char* estimate;  // "-": hidden
    };
    const std::vector<Case> cases{
        {0, false, 50, "-"},       {1, false, 50, "1 file"},   {1, true, 50, "1 file"},
        {100, false, 50, "2 files"}, {101, false, 50, "3 files"}, {101, true, 50, "3 files"},
        {50, false, 50, "1 file"},  {7, false, 1, "7 files"},   {3, false, 999999999, "1 file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.lines) + (c.open ? " open" : "") + " / " +
                     std::to_string(c.rowsPerPackage));
        form->SpinEdit1->SetValue(c.rowsPerPackage);
        form->DosyaSec(WriteLines(QStringLiteral("in.csv"), c.lines, c.open));
        EXPECT_EQ(form->InputRowCount, c.lines);
        EXPECT_EQ(Estimate(), c.estimate);
    }

    // The header line is no data row: 101 lines with a header make 2 packages, and the estimate
    // follows the box as it is ticked and cleared. The status bar still counts every line.
    form->SpinEdit1->SetValue(50);
    form->DosyaSec(WriteLines(QStringLiteral("in.csv"), 101));
    ASSERT_EQ(Estimate(), "3 files");
    form->CheckBox1->click();
    EXPECT_EQ(Estimate(), "2 files");
    EXPECT_EQ(form->InputRowCount, 101);
    EXPECT_TRUE(form->StatusText().endsWith("(101 rows)")) << form->StatusText().toStdString();
    form->DosyaSec(WriteLines(QStringLiteral("in.csv"), 100));
    EXPECT_EQ(Estimate(), "2 files");  // 99 data rows
    form->DosyaSec(WriteLines(QStringLiteral("in.csv"), 1));
    EXPECT_EQ(Estimate(), "-");  // the header alone makes no package
    form->CheckBox1->click();
    form->DosyaSec(WriteLines(QStringLiteral("in.csv"), 101));
    EXPECT_EQ(Estimate(), "3 files");
}

TEST_F(InspectionFromWindowTest, TheEstimateFollowsTheRowsBoxWhichIsStoredAtOnce) {
    form->show();
    form->DosyaSec(WriteLines(QStringLiteral("in.csv"), 101));
    ASSERT_EQ(Estimate(), "3 files");

    form->SpinEdit1->SetValue(101);
    EXPECT_EQ(Estimate(), "1 file");
    // The setting is compared while the window is still open, so it cannot be left to be saved on
    // closing.
    EXPECT_EQ(Settings(), kBom + "[Settings]\r\nNumber=101\r\n\r\n");
    form->SpinEdit1->SetValue(10);
    EXPECT_EQ(Estimate(), "11 files");

    // Emptied while typing: stored as 1, estimated with 50.
    auto* field = form->SpinEdit1->findChild<QLineEdit*>();
    // Setting the inner field's text goes past SetValue and can leave the box empty or out of
    // range, as typing can.
    ASSERT_NE(field, nullptr);
    field->setText(QString());
    EXPECT_EQ(Settings(), kBom + "[Settings]\r\nNumber=1\r\n\r\n");
    // 101 rows at 50 give 3 files; had the stored 1 been used, the estimate would be 101 files.
    EXPECT_EQ(Estimate(), "3 files");
    // A number too long for any count is the most the box takes, everywhere.
    field->setText(QStringLiteral("99999999999"));
    EXPECT_EQ(Settings(), kBom + "[Settings]\r\nNumber=999999999\r\n\r\n");
    EXPECT_EQ(Estimate(), "1 file");
    // The split job must get the same capped number as the settings and the estimate; 99999999999
    // does not fit in 32 bits.
    EXPECT_EQ(form->CurrentSplitJob().rowsPerPackage, 999999999);
}

TEST_F(InspectionFromWindowTest, WithoutCountingOnlyNameAndSizeShowAndNoEstimate) {
    form->show();
    const QString input = WriteLines(QStringLiteral("in.csv"), 101);
    form->DosyaSec(input);
    ASSERT_EQ(form->InputRowCount, 101);

    // Switching off inspects the file again, without a count.
    form->CountInputLines1->trigger();
    EXPECT_FALSE(form->CountInputLines1->isChecked());
    // The old count of 101 must go, or the estimate could come back from it when the rows box
    // changes below.
    EXPECT_EQ(form->InputRowCount, 0);
    EXPECT_EQ(form->StatusText(), "Input File: in.csv (202 bytes)");
    EXPECT_EQ(Estimate(), "-");
    form->SpinEdit1->SetValue(3);
    EXPECT_EQ(Estimate(), "-");
    EXPECT_EQ(Settings(), kBom + "[Settings]\r\nCountInputLines=OFF\r\nNumber=3\r\n\r\n");

    // And on again.
    form->CountInputLines1->trigger();
    EXPECT_EQ(form->StatusText(), "Input File: in.csv (202 bytes) (101 rows)");
    // The 3 entered while the estimate was hidden is used now: 101 / 3 = 33.67, rounded up to 34.
    EXPECT_EQ(Estimate(), "34 files");
    EXPECT_EQ(Settings(), kBom + "[Settings]\r\nCountInputLines=ON\r\nNumber=3\r\n\r\n");
}

TEST_F(InspectionFromWindowTest, SwitchingCountingWithNoInputChangesOnlyTheOption) {
    form->CountInputLines1->trigger();
    EXPECT_FALSE(form->CountInputLines1->isChecked());
    EXPECT_EQ(Settings(), kBom + "[Settings]\r\nCountInputLines=OFF\r\n\r\n");
    EXPECT_EQ(form->StatusText(), "");
    EXPECT_EQ(form->Edit1->text(), "[None]");
    EXPECT_FALSE(form->Button5->isEnabled());
}

TEST_F(InspectionFromWindowTest, AFileAboveTheLimitSwitchesCountingOffAndStoresIt) {
    form->show();
    // Exactly at the limit: counted (no line break in it, so one line).
    form->DosyaSec(WriteSparse(QStringLiteral("limit.csv"), pw::engine::LargeFileLimit));
    EXPECT_TRUE(form->CountInputLines1->isChecked());
    EXPECT_EQ(form->StatusText(), "Input File: limit.csv (101 MB) (1 rows)");
    EXPECT_EQ(Estimate(), "1 file");

    // One byte more: not counted, and counting stays off.
    form->DosyaSec(WriteSparse(QStringLiteral("big.csv"), pw::engine::LargeFileLimit + 1));
    EXPECT_FALSE(form->CountInputLines1->isChecked());
    EXPECT_EQ(form->InputRowCount, 0);
    // The extra byte does not show in the rounded size, so only the absent row count tells this
    // status from the one at the limit.
    EXPECT_EQ(form->StatusText(), "Input File: big.csv (101 MB)");
    EXPECT_EQ(Estimate(), "-");
    EXPECT_EQ(Settings(), kBom + "[Settings]\r\nCountInputLines=OFF\r\n\r\n");
    EXPECT_TRUE(dialogs.messages.empty());

    // A new window must start from the stored OFF, although the user never touched the option.
    Restart();
    EXPECT_FALSE(form->CountInputLines1->isChecked());
}

TEST_F(InspectionFromWindowTest, FiveGibibytesAreAboveTheLimit) {
    form->show();
    // The shift needs a 64-bit operand, as 5 << 30 overflows a 32-bit int. A size cut to 32 bits
    // would be 1 GiB, still above the limit, so it is the "5 GB" text that would show such a loss.
    form->DosyaSec(WriteSparse(QStringLiteral("huge.csv"), qint64{5} << 30));
    EXPECT_FALSE(form->CountInputLines1->isChecked());
    EXPECT_EQ(form->StatusText(), "Input File: huge.csv (5 GB)");
}

TEST_F(InspectionFromWindowTest, AFileThatCannotBeCountedKeepsTheLastStatusAndEstimate) {
    form->show();
    form->DosyaSec(WriteLines(QStringLiteral("in.csv"), 3));
    const QString before = form->StatusText();
    ASSERT_EQ(Estimate(), "1 file");

    const QString missing = Path(QStringLiteral("gone.csv"));
    dialogs.openFileAnswers.push_back(missing);
    form->SelectCSVFile1->trigger();

    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].caption, "Parcelwright");
    EXPECT_EQ(dialogs.messages[0].icon, MessageIcon::Error);
    EXPECT_EQ(dialogs.messages[0].text,
              "Cannot open file \"" + missing + "\". No such file or directory.");
    // The input field already names the missing file, while the status, the estimate and the row
    // count still describe in.csv.
    EXPECT_EQ(form->Edit1->text(), missing);
    EXPECT_EQ(form->StatusText(), before);
    EXPECT_EQ(Estimate(), "1 file");
    EXPECT_EQ(form->InputRowCount, 3);
    // The busy cursor must also be gone when the inspection fails.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// The estimate is what the split then writes: a header is not a data row, and UTF-16 text is
// counted in its own lines, whether its mark says so or the input-encoding menu does.
TEST_F(InspectionFromWindowTest, TheEstimateIsWhatTheSplitWrites) {
    form->show();
    QByteArray withHeader = "id,v\n";
    for (int i = 0; i < 1000; ++i) withHeader += QByteArray::number(i) + ",x\n";
    QByteArray utf16 = "\xFF\xFE";
    for (const char c : QByteArray("id,v\r\n1,x\r\n2,y\r\n3,z\r\n")) {
        utf16 += QByteArray(1, c) + '\0';
    }
    const QByteArray utf16NoMark = utf16.mid(2);
    const struct {
        const char* name;
        QByteArray bytes;
        bool header;
        bool chooseUtf16LE;  // Settings > Input Encoding > UTF-16 LE
        int rowsPerPackage;
        const char* status;  // the rows the status bar shows
        const char* estimate;
        int packages;
    } cases[] = {
        {"header ticked", withHeader, true, false, 50, "(1,001 rows)", "20 files", 20},
        {"header not ticked", withHeader, false, false, 50, "(1,001 rows)", "21 files", 21},
        {"UTF-16 with mark", utf16, false, false, 1, "(4 rows)", "4 files", 4},
        {"UTF-16 with mark and header", utf16, true, false, 1, "(4 rows)", "3 files", 3},
        {"UTF-16 without mark, chosen", utf16NoMark, true, true, 2, "(4 rows)", "2 files", 2},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.chooseUtf16LE) form->UTF16LE1->trigger();
        else form->AutoDetect1->trigger();
        if (form->CheckBox1->isChecked() != c.header) form->CheckBox1->click();
        form->SpinEdit1->SetValue(c.rowsPerPackage);
        const QString out = Path(QStringLiteral("out") + QString::number(n++));
        Choose(WriteFile(QStringLiteral("in%1.csv").arg(n), c.bytes), out);
        EXPECT_TRUE(form->StatusText().endsWith(QString::fromUtf8(c.status).replace(',', Group())))
            << form->StatusText().toStdString();
        EXPECT_EQ(Estimate(), c.estimate);
        form->Button5->click();
        ASSERT_TRUE(SplitEnded());
        EXPECT_EQ(FilesIn(out).size(), c.packages);
        dialogs.messages.clear();
    }
}

// Choosing another input encoding counts the input again in it.
TEST_F(InspectionFromWindowTest, AnotherInputEncodingCountsAgain) {
    form->show();
    QByteArray utf16;
    for (const char c : QByteArray("a\r\nb\r\nc\r\n")) utf16 += QByteArray(1, c) + '\0';
    form->DosyaSec(WriteFile(QStringLiteral("in.csv"), utf16));
    EXPECT_EQ(form->InputRowCount, 7);  // no mark: read as 8-bit text, as the split would
    form->UTF16LE1->trigger();
    EXPECT_EQ(form->InputRowCount, 3);
    EXPECT_TRUE(form->StatusText().endsWith("(3 rows)")) << form->StatusText().toStdString();
    EXPECT_EQ(Estimate(), "1 file");
    form->ANSI1->trigger();
    EXPECT_EQ(form->InputRowCount, 7);
}

TEST_F(InspectionFromWindowTest, APipeIsTakenWithoutWaitingForItToEnd) {
    form->show();
    const QString pipe = Path(QStringLiteral("pipe.csv"));
    // With no writer, a blocking open for reading would never return, so the pipe has to be taken
    // without being read.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    form->DosyaSec(pipe);
    EXPECT_EQ(form->Edit1->text(), pipe);
    EXPECT_EQ(form->StatusText(), "Input File: pipe.csv (-1 bytes)");
    EXPECT_EQ(form->InputRowCount, 0);
    EXPECT_EQ(Estimate(), "-");
    // The size of -1 is not above the limit, so a pipe goes uncounted without switching the option
    // off for later files.
    EXPECT_TRUE(form->CountInputLines1->isChecked());
    EXPECT_TRUE(dialogs.messages.empty());
}

}  // namespace
}  // namespace pw::app::testing
