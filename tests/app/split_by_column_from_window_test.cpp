// Settings > "Split by Column..." in the main window: the preview of the input's first rows as
// the split reads them, choosing a column (or "(none)") and whether the rows box limits each
// value's packages, the split that follows, and another input forgetting the choice.

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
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
    // Opens Settings > Split by Column... and hands its window to act, which answers it, once
    // the window is as the user meets it: shown, active, with the focus inside it.
    void OpenChooser(const std::function<void(SplitByColumnDialog&)>& act) {
        bool seen = false;
        QDeadlineTimer deadline(20000);
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = form->findChild<SplitByColumnDialog*>();
            if (dialog == nullptr || !dialog->isVisible() || seen) return;
            const bool ready =
                dialog->isActiveWindow() && dialog->isAncestorOf(QApplication::focusWidget());
            if (!ready && !deadline.hasExpired()) return;
            seen = true;
            if (!ready) {
                ADD_FAILURE() << "the dialog never took the focus";
                dialog->reject();
                return;
            }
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
    EXPECT_EQ(form->SplitByColumn1->text(), "Split &by Column...");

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

// The window opens on the choice in force, and only the user changes it: the table taking the
// focus (which makes one of its cells current) chooses nothing, and Enter keeps what was shown.
TEST_F(SplitByColumnFromWindowTest, OpensOnTheChoiceInForceAndEnterKeepsIt) {
    form->show();
    const QString input = WriteFile(QStringLiteral("ids.csv"), "id;city;n\n1;Berlin;5\n2;Paris;6\n");
    Choose(input, Path(QStringLiteral("out")));
    form->CheckBox1->setChecked(true);

    const auto openAndPressEnter = [this](int shownRow, int selectedColumn) {
        OpenChooser([&](SplitByColumnDialog& dialog) {
            const auto* list = dialog.findChild<QListWidget*>("ColumnList");
            const auto* table = dialog.findChild<QTableWidget*>("PreviewTable");
            EXPECT_EQ(list->currentRow(), shownRow);
            const QModelIndexList selected = table->selectionModel()->selectedIndexes();
            if (selectedColumn < 0) {
                EXPECT_TRUE(selected.isEmpty());
            } else {
                ASSERT_FALSE(selected.isEmpty());
                EXPECT_EQ(selected.first().column(), selectedColumn);
            }
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        });
    };
    openAndPressEnter(0, -1);
    EXPECT_FALSE(form->CurrentSplitJob().byColumn.has_value());
    EXPECT_EQ(form->StatusText(), "Split by column: (none)");

    // A choice made in the table: a click on a cell of the second column.
    OpenChooser([](SplitByColumnDialog& dialog) {
        auto* table = dialog.findChild<QTableWidget*>("PreviewTable");
        const QRect cell = table->visualRect(table->model()->index(1, 1));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
        EXPECT_EQ(dialog.findChild<QListWidget*>("ColumnList")->currentRow(), 2);
        dialog.accept();
    });
    ASSERT_TRUE(form->CurrentSplitJob().byColumn.has_value());
    EXPECT_EQ(form->CurrentSplitJob().byColumn->number, 2);

    openAndPressEnter(2, 1);
    ASSERT_TRUE(form->CurrentSplitJob().byColumn.has_value());
    EXPECT_EQ(form->CurrentSplitJob().byColumn->number, 2);
    EXPECT_EQ(form->StatusText(), "Split by column: city");
}

}  // namespace
}  // namespace pw::app::testing
