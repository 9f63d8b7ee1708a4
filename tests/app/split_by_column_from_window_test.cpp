// Settings > "Split by Column..." in the main window: the preview of the input's first rows as
// the split reads them, choosing a column (or "(none)") and whether the rows box limits each
// value's packages, the split that follows, and another input forgetting the choice.

#include <QAction>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

#include "app/split_by_column_dialog.h"
#include "app/spin_edit.h"
#include "app_test_support.h"

namespace pw::app::testing {
namespace {

class SplitByColumnFromWindowTest : public AppFormTest {
protected:
    // Opens Settings > Split by Column... and hands its window to act, which answers it.
    void OpenChooser(const std::function<void(SplitByColumnDialog&)>& act) {
        bool seen = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = form->findChild<SplitByColumnDialog*>();
            if (dialog == nullptr || !dialog->isVisible() || seen) return;
            seen = true;
            act(*dialog);
        });
        poll.start(10);
        form->SplitByColumn1->trigger();
        EXPECT_TRUE(seen);
    }
};

TEST_F(SplitByColumnFromWindowTest, PreviewChoiceAndSplit) {
    form->show();
    const QString input = WriteFile(QStringLiteral("sales.csv"),
                                    "Country;City\nDE;Berlin\nFR;Paris\nDE;\"M\xC3\xBCn\nchen\"\n");
    const QString out = Path(QStringLiteral("out"));
    Choose(input, out);
    form->CheckBox1->setChecked(true);
    EXPECT_EQ(form->SplitByColumn1->text(), "Split by Column...");

    OpenChooser([](SplitByColumnDialog& dialog) {
        EXPECT_EQ(dialog.findChild<QLabel*>("PreviewInfo")->text(),
                  "Delimiter: ; (semicolon)    Encoding: UTF-8");
        const auto* table = dialog.findChild<QTableWidget*>("PreviewTable");
        ASSERT_EQ(table->rowCount(), 3);  // the header row gives the titles
        ASSERT_EQ(table->columnCount(), 2);
        EXPECT_EQ(table->horizontalHeaderItem(0)->text(), "Country");
        EXPECT_EQ(table->horizontalHeaderItem(1)->text(), "City");
        EXPECT_EQ(table->item(2, 1)->text(), QString::fromUtf8("M\xC3\xBCn\nchen"));
        auto* list = dialog.findChild<QListWidget*>("ColumnList");
        ASSERT_EQ(list->count(), 3);
        EXPECT_EQ(list->item(0)->text(), "(none)");
        EXPECT_EQ(list->item(1)->text(), "1: Country");
        EXPECT_EQ(list->currentRow(), 0);
        list->setCurrentRow(1);
        auto* limit = dialog.findChild<QCheckBox*>("LimitRows");
        EXPECT_TRUE(limit->isChecked());
        limit->setChecked(false);
        dialog.accept();
    });
    EXPECT_EQ(form->StatusText(), "Split by column: Country");
    EXPECT_TRUE(Settings().contains("SplitByColumnLimitRows=OFF\r\n"));

    form->SpinEdit1->SetValue(1);  // not a limit now: one package per value
    form->Button5->click();
    ASSERT_TRUE(SplitEnded());
    EXPECT_EQ(FilesIn(out), (QStringList{"sales_DE.csv", "sales_FR.csv"}));
    EXPECT_EQ(ReadFile(out + "/sales_DE.csv"),
              kBom + "DE;Berlin\r\nDE;\"M\xC3\xBCn\nchen\"\r\n");

    // Cancel keeps the choice, which the chooser shows again.
    OpenChooser([](SplitByColumnDialog& dialog) {
        EXPECT_EQ(dialog.findChild<QListWidget*>("ColumnList")->currentRow(), 1);
        EXPECT_FALSE(dialog.findChild<QCheckBox*>("LimitRows")->isChecked());
        dialog.reject();
    });
    EXPECT_TRUE(form->CurrentSplitJob().byColumn.has_value());

    // Another input forgets it: the ordinary split.
    const QString other = WriteFile(QStringLiteral("other.csv"), "a;b\n");
    Choose(other, out);
    EXPECT_FALSE(form->CurrentSplitJob().byColumn.has_value());
    // The stored choice of the rows box stays across a restart.
    Restart();
    EXPECT_FALSE(form->ByColumnLimitRows);
}

}  // namespace
}  // namespace pw::app::testing
