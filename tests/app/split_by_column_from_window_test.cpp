// Settings > "Split by Column..." in the main window: the preview of the input's first rows as
// the split reads them, choosing a column (or "(none)") and whether the rows box limits each
// value's packages, the split that follows, and another input forgetting the choice.

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDeadlineTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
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
        ActOnDialogOpenedBy<SplitByColumnDialog>(*form, *form->SplitByColumn1, act);
    }

    // The status bar's panel naming the column split by; empty while it is hidden.
    QString ByColumnPanel() const {
        const auto* panel = form->findChild<QLabel*>("StatusBar1ByColumn");
        return panel->isVisibleTo(form.get()) ? panel->text() : QString();
    }

    // Chooses a column (1-based; 0: "(none)") in the list and confirms.
    void ChooseColumn(int column) {
        OpenChooser([column](SplitByColumnDialog& dialog) {
            dialog.findChild<QListWidget*>("ColumnList")->setCurrentRow(column);
            dialog.accept();
        });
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
        auto* onePerValue = dialog.findChild<QCheckBox*>("OnePackagePerValue");
        EXPECT_EQ(onePerValue->text(), "One package per value (ignore the rows box)");
        EXPECT_FALSE(onePerValue->isChecked());
        onePerValue->setChecked(true);
        dialog.accept();
    });
    EXPECT_EQ(ByColumnPanel(), "By column: Country");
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
        EXPECT_TRUE(dialog.findChild<QCheckBox*>("OnePackagePerValue")->isChecked());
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
TEST_F(SplitByColumnFromWindowTest, AFolderPerValueIsKeptAndWrittenAsPartitions) {
    const QString input = WriteFile(QStringLiteral("sales.csv"), "Country,City\nDE,a\nFR,b\n,c\n");
    const QString out = Path(QStringLiteral("out"));
    Choose(input, out);
    form->CheckBox1->setChecked(true);
    form->CheckBox2->setChecked(true);
    OpenChooser([](SplitByColumnDialog& dialog) {
        auto* folders = dialog.findChild<QCheckBox*>("FolderPerValue");
        EXPECT_FALSE(folders->isChecked());
        folders->setChecked(true);
        dialog.findChild<QListWidget*>("ColumnList")->setCurrentRow(1);
        dialog.accept();
    });
    EXPECT_TRUE(Settings().contains("SplitByColumnLayout=HIVE")) << Settings().toStdString();
    form->Button5->click();
    ASSERT_TRUE(SplitEnded());
    EXPECT_EQ(QDir(out).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name),
              (QStringList{"Country=DE", "Country=FR", "Country=__HIVE_DEFAULT_PARTITION__"}));
    EXPECT_EQ(FilesIn(out + "/Country=FR"), QStringList{"sales_1.csv"});

    Restart();
    Choose(input, out);
    OpenChooser([](SplitByColumnDialog& dialog) {
        EXPECT_TRUE(dialog.findChild<QCheckBox*>("FolderPerValue")->isChecked());
        dialog.reject();
    });
}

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
    EXPECT_EQ(ByColumnPanel(), "");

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
    EXPECT_EQ(ByColumnPanel(), "By column: city");
}

// Tab leaves the table and the list, and reaches every control in turn; the arrow keys choose
// inside the table and the list.
TEST_F(SplitByColumnFromWindowTest, TheKeyboardMovesThroughTheWindowAndChoosesWithArrows) {
    form->show();
    const QString input = WriteFile(QStringLiteral("sales.csv"), "a;b;c\n1;2;3\n4;5;6\n");
    Choose(input, Path(QStringLiteral("out")));
    form->CheckBox1->setChecked(true);
    OpenChooser([](SplitByColumnDialog& dialog) {
        auto* table = dialog.findChild<QTableWidget*>("PreviewTable");
        auto* list = dialog.findChild<QListWidget*>("ColumnList");
        auto* onePerValue = dialog.findChild<QCheckBox*>("OnePackagePerValue");
        auto* folders = dialog.findChild<QCheckBox*>("FolderPerValue");
        const auto* buttons = dialog.findChild<QDialogButtonBox*>();
        QWidget* ok = buttons->button(QDialogButtonBox::Ok);
        QWidget* cancel = buttons->button(QDialogButtonBox::Cancel);
        // The choice has the focus at first.
        EXPECT_EQ(QApplication::focusWidget(), list);
        const auto press = [](Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
            QTest::keyClick(QApplication::focusWidget(), key, modifiers);
            return QApplication::focusWidget();
        };
        EXPECT_EQ(press(Qt::Key_Tab), onePerValue);
        EXPECT_EQ(press(Qt::Key_Tab), folders);
        EXPECT_EQ(press(Qt::Key_Tab), ok);
        EXPECT_EQ(press(Qt::Key_Tab), cancel);
        EXPECT_EQ(press(Qt::Key_Tab), table);
        EXPECT_EQ(list->currentRow(), 0);  // reaching the table chooses nothing
        EXPECT_EQ(press(Qt::Key_Right), table);
        EXPECT_EQ(list->currentRow(), 2);  // the cell moved to the second column: chosen
        EXPECT_EQ(press(Qt::Key_Tab, Qt::ControlModifier), table);
        EXPECT_EQ(list->currentRow(), 2);  // Ctrl+Tab does not walk the cells either
        EXPECT_EQ(press(Qt::Key_Tab), list);
        EXPECT_EQ(press(Qt::Key_Down), list);
        EXPECT_EQ(list->currentRow(), 3);
        EXPECT_EQ(press(Qt::Key_Up), list);
        EXPECT_EQ(press(Qt::Key_Up), list);
        EXPECT_EQ(list->currentRow(), 1);
        EXPECT_EQ(press(Qt::Key_Backtab), table);
        EXPECT_EQ(press(Qt::Key_Backtab), cancel);
        EXPECT_EQ(press(Qt::Key_Backtab), ok);
        EXPECT_EQ(press(Qt::Key_Backtab), folders);
        EXPECT_EQ(press(Qt::Key_Backtab), onePerValue);
        EXPECT_EQ(press(Qt::Key_Space), onePerValue);
        EXPECT_TRUE(onePerValue->isChecked());
        // Every column in sight, "(none)" included, without scrolling.
        EXPECT_FALSE(list->verticalScrollBar()->isVisible());
        press(Qt::Key_Escape);
        EXPECT_FALSE(dialog.isVisible());
    });
    EXPECT_FALSE(form->SplitsByColumn());  // Escape cancelled it all
}

// Several columns, chosen and ordered with the keyboard alone: the first in the list, the others
// checked beside it, in the order Move Up and Move Down give them; a column chosen first is not
// offered after it. The panel, the estimate and the split follow the combinations.
TEST_F(SplitByColumnFromWindowTest, SeveralColumnsChosenInOrderWithTheKeyboard) {
    form->show();
    const QString input = WriteFile(QStringLiteral("sales.csv"),
                                    "Country;City;n\nDE;Berlin;1\nFR;Paris;2\nDE;Berlin;3\nDE;Bonn;4\n");
    const QString out = Path(QStringLiteral("out"));
    Choose(input, out);
    form->CheckBox1->setChecked(true);
    const auto press = [](Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
        return QApplication::focusWidget();
    };
    // The items of the list of further columns in sight, checked ones marked "+".
    const auto shown = [](const QListWidget* list) {
        QStringList items;
        for (int k = 0; k < list->count(); ++k) {
            const QListWidgetItem* item = list->item(k);
            if (item->isHidden()) continue;
            items << (item->checkState() == Qt::Checked ? "+" : "") + item->text();
        }
        return items;
    };
    OpenChooser([&](SplitByColumnDialog& dialog) {
        auto* list = dialog.findChild<QListWidget*>("ColumnList");
        auto* thenBy = dialog.findChild<QListWidget*>("ThenByList");
        EXPECT_FALSE(thenBy->isEnabled());  // nothing chosen first yet
        EXPECT_EQ(press(Qt::Key_Down), list);
        EXPECT_EQ(press(Qt::Key_Down), list);  // City first
        EXPECT_TRUE(thenBy->isEnabled());
        EXPECT_EQ(shown(thenBy), (QStringList{"1: Country", "3: n"}));
        EXPECT_EQ(press(Qt::Key_Tab), thenBy);
        EXPECT_EQ(press(Qt::Key_Space), thenBy);
        EXPECT_EQ(shown(thenBy), (QStringList{"+1: Country", "3: n"}));
        EXPECT_EQ(press(Qt::Key_Tab), dialog.findChild<QPushButton*>("MoveUp"));
        EXPECT_EQ(press(Qt::Key_Tab), dialog.findChild<QPushButton*>("MoveDown"));
        EXPECT_EQ(press(Qt::Key_Tab), dialog.findChild<QCheckBox*>("OnePackagePerValue"));
        press(Qt::Key_Return);
    });
    const pw::engine::SplitJob job = form->CurrentSplitJob();
    ASSERT_TRUE(job.byColumn.has_value());
    EXPECT_EQ(job.byColumn->number, 2);
    ASSERT_EQ(job.thenByColumns.size(), 1u);
    EXPECT_EQ(job.thenByColumns[0].number, 1);
    EXPECT_EQ(ByColumnPanel(), "By columns: City, Country");
    EXPECT_EQ(form->Label4->text(), "3 files");
    form->Button5->click();
    ASSERT_TRUE(SplitEnded());
    EXPECT_EQ(FilesIn(out),
              (QStringList{"sales_Berlin_DE_1.csv", "sales_Bonn_DE_1.csv", "sales_Paris_FR_1.csv"}));
    EXPECT_EQ(ReadFile(out + "/sales_Berlin_DE_1.csv"), kBom + "DE;Berlin;1\r\nDE;Berlin;3\r\n");

    // Shown again as chosen; a third column checked and moved up before the second (Alt+U).
    OpenChooser([&](SplitByColumnDialog& dialog) {
        auto* thenBy = dialog.findChild<QListWidget*>("ThenByList");
        EXPECT_EQ(dialog.findChild<QListWidget*>("ColumnList")->currentRow(), 2);
        EXPECT_EQ(shown(thenBy), (QStringList{"+1: Country", "3: n"}));
        press(Qt::Key_Tab);
        EXPECT_EQ(press(Qt::Key_Down), thenBy);
        press(Qt::Key_Space);
        // A button's mnemonic clicks it once its press has been shown.
        QSignalSpy moved(dialog.findChild<QPushButton*>("MoveUp"), &QPushButton::clicked);
        EXPECT_EQ(press(Qt::Key_U, Qt::AltModifier), thenBy);
        ASSERT_TRUE(moved.count() == 1 || moved.wait(10000));
        EXPECT_EQ(shown(thenBy), (QStringList{"+3: n", "+1: Country"}));
        dialog.accept();
    });
    EXPECT_EQ(ByColumnPanel(), "By columns: City, n, Country");
    // Country chosen first: it leaves the columns after it.
    OpenChooser([&](SplitByColumnDialog& dialog) {
        auto* list = dialog.findChild<QListWidget*>("ColumnList");
        list->setCurrentRow(1);
        EXPECT_EQ(shown(dialog.findChild<QListWidget*>("ThenByList")), (QStringList{"+3: n", "2: City"}));
        dialog.accept();
    });
    EXPECT_EQ(ByColumnPanel(), "By columns: Country, n");
    ChooseColumn(0);
    EXPECT_EQ(ByColumnPanel(), "");
    EXPECT_FALSE(form->CurrentSplitJob().byColumn.has_value());
}

TEST_F(SplitByColumnFromWindowTest, TheListShowsEightColumnsWithoutScrollingAndTheTableGrows) {
    form->show();
    const QString input =
        WriteFile(QStringLiteral("wide.csv"), "c1;c2;c3;c4;c5;c6;c7;c8\n1;2;3;4;5;6;7;8\n");
    Choose(input, Path(QStringLiteral("out")));
    OpenChooser([](SplitByColumnDialog& dialog) {
        auto* list = dialog.findChild<QListWidget*>("ColumnList");
        auto* table = dialog.findChild<QTableWidget*>("PreviewTable");
        ASSERT_EQ(list->count(), 9);
        EXPECT_TRUE(list->viewport()->rect().contains(list->visualItemRect(list->item(8))));
        EXPECT_FALSE(list->verticalScrollBar()->isVisible());
        const QSize before = table->size();
        dialog.resize(dialog.width() + 200, dialog.height() + 150);
        QApplication::sendPostedEvents();  // the layout follows
        dialog.layout()->activate();
        EXPECT_EQ(table->width(), before.width() + 200);
        EXPECT_EQ(table->height(), before.height() + 150);
        dialog.reject();
    });
}

// While a column is chosen, the window says so in a panel of its own beside the messages, and
// the estimate counts the packages the values make; another input, "(none)" or Count Input Lines
// switched off end that.
TEST_F(SplitByColumnFromWindowTest, TheChosenColumnStaysInSightWithItsEstimate) {
    form->show();
    const QString input = WriteFile(QStringLiteral("sales.csv"),
                                    "Country;City\nDE;Berlin\nFR;Paris\nDE;Bonn\nDE;Ulm\n");
    const QString out = Path(QStringLiteral("out"));
    Choose(input, out);
    form->CheckBox1->setChecked(true);
    form->SpinEdit1->SetValue(2);
    EXPECT_EQ(form->Label4->text(), "2 files");  // the header and 4 rows, 2 rows each
    ChooseColumn(1);
    EXPECT_EQ(ByColumnPanel(), "By column: Country");
    // DE: 3 rows in 2 packages, FR: 1.
    EXPECT_EQ(form->Label4->text(), "3 files");
    form->SpinEdit1->SetValue(1);
    EXPECT_EQ(form->Label4->text(), "4 files");
    form->SpinEdit1->SetValue(50);
    EXPECT_EQ(form->Label4->text(), "2 files");
    // The next message does not take its place, nor does a split.
    form->SetStatusText(QStringLiteral("Something else"));
    EXPECT_EQ(ByColumnPanel(), "By column: Country");
    EXPECT_EQ(form->Button5->text(), "Split CSV Into Multiple Files");
    form->Button5->click();
    ASSERT_TRUE(SplitEnded());
    EXPECT_EQ(FilesIn(out), (QStringList{"sales_DE_1.csv", "sales_FR_1.csv"}));
    EXPECT_EQ(ByColumnPanel(), "By column: Country");

    // Without the header the first row is a value of its own, and the column goes by number.
    form->CheckBox1->setChecked(false);
    EXPECT_EQ(ByColumnPanel(), "By column: 1");
    EXPECT_EQ(form->Label4->text(), "3 files");
    form->CheckBox1->setChecked(true);
    EXPECT_EQ(ByColumnPanel(), "By column: Country");

    // One package per value: the rows box does not count.
    OpenChooser([](SplitByColumnDialog& dialog) {
        dialog.findChild<QCheckBox*>("OnePackagePerValue")->setChecked(true);
        dialog.accept();
    });
    form->SpinEdit1->SetValue(1);
    EXPECT_EQ(form->Label4->text(), "2 files");

    // Values not counted: no estimate rather than a wrong one.
    form->CountInputLines1->trigger();
    ASSERT_FALSE(form->CountInputLines1->isChecked());
    EXPECT_EQ(ByColumnPanel(), "By column: Country");
    EXPECT_FALSE(form->Label4->isVisibleTo(form.get()));
    form->CountInputLines1->trigger();
    EXPECT_EQ(form->Label4->text(), "2 files");

    ChooseColumn(0);
    EXPECT_EQ(ByColumnPanel(), "");
    EXPECT_EQ(form->Label4->text(), "4 files");  // a row each, the header none
    ChooseColumn(2);
    EXPECT_EQ(ByColumnPanel(), "By column: City");
    Choose(WriteFile(QStringLiteral("other.csv"), "a;b\n1;2\n"), out);
    EXPECT_EQ(ByColumnPanel(), "");
}

// The estimate says what the split then writes, whatever the rows look like.
TEST_F(SplitByColumnFromWindowTest, TheEstimateIsWhatTheSplitWrites) {
    struct Case {
        const char* name;
        QByteArray text;
        bool header;
        int rows;
        bool onePerValue;
    };
    const Case cases[] = {
        {"no final line break", "k;v\na;1\nb;2\na;3", true, 1, false},
        {"a line break inside a quoted value", "k;v\n\"a\nb\";1\na;2\n\"a\nb\";3\n", true, 1, false},
        {"rows without the column", "k;v\na\nb;2\n;3\nc;4\n", true, 2, false},
        {"no header row", "k;v\na;1\nk;2\na;3\n", false, 1, false},
        {"one package per value", "k;v\na;1\nb;2\na;3\na;4\n", true, 1, true},
    };
    form->show();
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString out = Path(QStringLiteral("out%1").arg(++run));
        Choose(WriteFile(QStringLiteral("in%1.csv").arg(run), c.text), out);
        form->CheckBox1->setChecked(c.header);
        form->SpinEdit1->SetValue(c.rows);
        OpenChooser([&c](SplitByColumnDialog& dialog) {
            dialog.findChild<QListWidget*>("ColumnList")->setCurrentRow(1);
            dialog.findChild<QCheckBox*>("OnePackagePerValue")->setChecked(c.onePerValue);
            dialog.accept();
        });
        const QString estimate = form->Label4->text();
        form->Button5->click();
        ASSERT_TRUE(SplitEnded());
        const qsizetype files = FilesIn(out).size();
        EXPECT_EQ(estimate, QStringLiteral("%1 file%2").arg(files).arg(files == 1 ? "" : "s"))
            << FilesIn(out).join(' ').toStdString();
    }
}

// Workbooks are not written by value: the choice that would clash is not offered, and the place
// where it would be made says why.
TEST_F(SplitByColumnFromWindowTest, WorkbooksAndAChosenColumnExcludeEachOther) {
    form->show();
    const QString input = WriteFile(QStringLiteral("sales.csv"), "Country;City\nDE;Berlin\n");
    Choose(input, Path(QStringLiteral("out")));
    form->CheckBox1->setChecked(true);
    QAction* workbooks = form->OutputFormat1->actions().value(1);
    ASSERT_EQ(workbooks->objectName(), "OutputFormatXlsx1");
    EXPECT_TRUE(workbooks->isEnabled());

    ChooseColumn(1);
    EXPECT_FALSE(workbooks->isEnabled());
    EXPECT_EQ(workbooks->toolTip(), TAppForm::ByColumnWorkbooksText());
    EXPECT_TRUE(form->OutputFormat1->toolTipsVisible());
    // Said in the menu itself too: the keyboard passes over greyed items and their tooltips.
    const QAction* heldBack = form->findChild<QAction*>("OutputFormatHeldBack");
    EXPECT_TRUE(heldBack->isVisible());
    EXPECT_FALSE(heldBack->isEnabled());
    EXPECT_EQ(heldBack->text(), "No workbooks while a column is chosen in Split by Column");
    ChooseColumn(0);
    EXPECT_FALSE(heldBack->isVisible());
    EXPECT_TRUE(workbooks->isEnabled());
    EXPECT_EQ(workbooks->toolTip(), workbooks->text().remove('&'));  // Qt's own: the caption

    // Workbooks chosen: the preview still shows, but no column can be chosen, and it says why.
    workbooks->trigger();
    OpenChooser([](SplitByColumnDialog& dialog) {
        auto* list = dialog.findChild<QListWidget*>("ColumnList");
        EXPECT_FALSE(list->isEnabled());
        EXPECT_EQ(list->currentRow(), 0);
        EXPECT_FALSE(dialog.findChild<QCheckBox*>("OnePackagePerValue")->isEnabled());
        const auto* reason = dialog.findChild<QLabel*>("ChoiceUnavailable");
        EXPECT_TRUE(reason->isVisible());
        EXPECT_EQ(reason->text(),
                  "Packages by column value are not written as workbooks: choose CSV Files in "
                  "Settings > Output Format to split by a column");
        // A click in the table chooses nothing either.
        auto* table = dialog.findChild<QTableWidget*>("PreviewTable");
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                          table->visualRect(table->model()->index(0, 1)).center());
        EXPECT_EQ(list->currentRow(), 0);
        dialog.accept();
    });
    EXPECT_FALSE(form->SplitsByColumn());
}

}  // namespace
}  // namespace pw::app::testing
