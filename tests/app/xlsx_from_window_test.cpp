// Workbook packages from the main window: Settings > Output Format, what it disables, how it is
// stored and read back, and a split into .xlsx packages read back through LibreOffice.

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QMenu>
#include <QPushButton>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/spin_edit.h"
#include "app_test_support.h"
#include "support/workbooks.h"

namespace pw::app::testing {
namespace {

// Drives the Output Format menu and then a real split, checking that the checked item, the stored
// settings text and the job the form would run all agree. Both helpers read the live form at each
// call, so the tests can go on using them after Restart(). The second test picks workbooks, splits
// a small input and has the packages turned back into CSV, which gives plain text to compare.
class XlsxFromWindowTest : public AppFormTest {
protected:
    QAction* Item(int index) const { return form->OutputFormat1->actions().value(index); }
    // The items that do not apply to workbooks, enabled or not.
    std::vector<bool> TextOnlyItemsEnabled() const {
        // A submenu is greyed out through its menuAction(), so that is what gets asked where the
        // entry is a menu.
        return {form->OutputEncoding1->menuAction()->isEnabled(),
                form->OutputFileExtension1->isEnabled(),
                form->CompressPackages1->menuAction()->isEnabled()};
    }
};

TEST_F(XlsxFromWindowTest, TheMenuChoosesStoresAndDisablesWhatWorkbooksDoNotUse) {
    // The two formats, and the line that says why workbooks are held back (hidden meanwhile).
    ASSERT_EQ(form->OutputFormat1->actions().size(), 3);
    EXPECT_FALSE(Item(2)->isVisible());
    EXPECT_EQ(form->OutputFormat1->title(), "Output &Format");
    EXPECT_EQ(Item(0)->text(), "&CSV Files");
    EXPECT_EQ(Item(1)->text(), "&Excel Workbooks (.xlsx)");
    ASSERT_NE(Item(0)->actionGroup(), nullptr);
    EXPECT_EQ(Item(0)->actionGroup(), Item(1)->actionGroup());
    EXPECT_TRUE(Item(0)->isChecked());
    EXPECT_FALSE(Item(1)->isChecked());
    EXPECT_EQ(TextOnlyItemsEnabled(), (std::vector<bool>{true, true, true}));
    EXPECT_EQ(form->CurrentSplitJob().format, engine::PackageFormat::Csv);

    Item(1)->trigger();
    EXPECT_FALSE(Item(0)->isChecked());
    EXPECT_TRUE(Item(1)->isChecked());
    EXPECT_EQ(Settings(), kBom + "[Settings]\r\nOutputFormat=XLSX\r\n\r\n");
    EXPECT_EQ(TextOnlyItemsEnabled(), (std::vector<bool>{false, false, false}));
    EXPECT_EQ(form->CurrentSplitJob().format, engine::PackageFormat::Xlsx);
    EXPECT_TRUE(form->CurrentSplitJob().records);

    // Applied at start-up.
    Restart();
    EXPECT_TRUE(Item(1)->isChecked());
    EXPECT_FALSE(Item(0)->isChecked());
    EXPECT_EQ(TextOnlyItemsEnabled(), (std::vector<bool>{false, false, false}));

    Item(0)->trigger();
    EXPECT_TRUE(Item(0)->isChecked());
    EXPECT_EQ(TextOnlyItemsEnabled(), (std::vector<bool>{true, true, true}));
    EXPECT_EQ(Settings(), kBom + "[Settings]\r\nOutputFormat=CSV\r\n\r\n");

    // A value the program never writes means the default.
    for (const char* stored : {"xlsx", "ODS", ""}) {
        WriteSettings(kBom + "[Settings]\r\nOutputFormat=" + stored + "\r\n");
        Restart();
        EXPECT_TRUE(Item(0)->isChecked()) << stored;
        EXPECT_FALSE(Item(1)->isChecked()) << stored;
        EXPECT_EQ(TextOnlyItemsEnabled(), (std::vector<bool>{true, true, true})) << stored;
    }
}

TEST_F(XlsxFromWindowTest, ASplitWritesWorkbooksOfRecords) {
    form->show();
    // A line break inside quotes: three records on four lines.
    const QString input =
        WriteFile(QStringLiteral("data.csv"), "id;text\r\n1;00123\r\n2;\"two\nlines\"\r\n3;=1+1\r\n");
    const QString out = Path(QStringLiteral("out"));
    Choose(input, out);
    // Lines are counted here: the header, 1, the two halves of 2, and 3 make 5.
    EXPECT_EQ(form->StatusText().toStdString(), "Input File: data.csv (41 bytes) (5 rows)");
    // Workbook rows are records: the input is counted again as such.
    Item(1)->trigger();
    EXPECT_EQ(form->StatusText().toStdString(), "Input File: data.csv (41 bytes) (4 rows)");

    form->CheckBox1->setChecked(true);
    form->CheckBox2->setChecked(true);
    // With both boxes checked, id,text heads both packages and does not count toward the limit of
    // 2: records 1 and 2 go to data_1, record 3 to data_2.
    form->SpinEdit1->SetValue(2);
    // Recording starts only now, and old messages are dropped, so that the checks below see the
    // split alone.
    RecordStatuses();
    dialogs.messages.clear();
    form->Button5->click();
    ASSERT_TRUE(SplitEnded());
    EXPECT_EQ(FilesIn(out), (QStringList{"data_1.xlsx", "data_2.xlsx"}));
    EXPECT_TRUE(statuses.contains("Writing " + out + "/data_2.xlsx..."));
    EXPECT_EQ(form->StatusText().toStdString(), "Completed");
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, "Completed!\r\rOutput Folder: " + out);

    const std::vector<std::string> back = test::WorkbooksAsCsv(
        {(out + "/data_1.xlsx").toStdString(), (out + "/data_2.xlsx").toStdString()});
    ASSERT_EQ(back.size(), 2u);
    // Cells come back as the text they were: 00123 keeps its zeros and =1+1 is not worked out to
    // 2. The commas come from the reading back; the input had semicolons.
    EXPECT_EQ(back[0], "id,text\n1,00123\n2,\"two\nlines\"\n");
    EXPECT_EQ(back[1], "id,text\n3,=1+1\n");
}

}  // namespace
}  // namespace pw::app::testing
