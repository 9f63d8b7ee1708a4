// Compressed inputs and packages in the main window: a .csv.gz taken through the file chooser,
// counted off the window's thread, and split into gzip packages with Settings > Compress Packages.

#include <QAction>
#include <QActionGroup>
#include <QLocale>
#include <QMenu>
#include <QPushButton>

#include <gtest/gtest.h>

#include "app/spin_edit.h"
#include "app_test_support.h"
#include "support/compressed.h"

namespace pw::app::testing {
namespace {

class CompressedFromWindowTest : public AppFormTest {};

TEST_F(CompressedFromWindowTest, ChoosingAndSplittingAGzipFileIntoGzipPackages) {
    form->show();
    const std::string gz = test::Gzip("id\n1\n2\n3\n");
    const QString input = WriteFile(QStringLiteral("sales.csv.gz"), QByteArray::fromStdString(gz));
    const QString out = Path(QStringLiteral("out"));
    Choose(input, out);
    // The compressed size, the decompressed rows.
    EXPECT_EQ(form->StatusText(),
              "Input File: sales.csv.gz (" + QString::number(gz.size()) + " bytes) (4 rows)");

    const QList<QAction*> items = form->CompressPackages1->actions();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(form->CompressPackages1->title(), "&Compress Packages");
    EXPECT_EQ(items[0]->text(), "&None");
    EXPECT_TRUE(items[0]->isChecked());
    EXPECT_EQ(items[1]->text(), "&gzip (.gz)");
    EXPECT_EQ(items[2]->text(), "&zstd (.zst)");
    // One choice of three, shown with radio marks.
    ASSERT_NE(items[0]->actionGroup(), nullptr);
    EXPECT_TRUE(items[0]->actionGroup()->isExclusive());
    EXPECT_EQ(items[0]->actionGroup()->actions(), items);
    items[1]->trigger();
    EXPECT_FALSE(items[0]->isChecked());
    EXPECT_TRUE(items[1]->isChecked());
    EXPECT_EQ(Settings(), kBom + "[Settings]\r\nLastFolder=" + out.toUtf8() +
                              "\r\nCompressPackages=GZIP\r\n\r\n");

    form->SpinEdit1->SetValue(2);
    form->Button5->click();
    ASSERT_TRUE(SplitEnded());
    EXPECT_EQ(FilesIn(out), (QStringList{"sales_1.csv.gz", "sales_2.csv.gz"}));
    EXPECT_EQ(test::Gunzip(ReadFile(out + "/sales_2.csv.gz").toStdString()),
              "\xEF\xBB\xBF" "2\r\n3\r\n");  // "id" is a row: no header asked for
    EXPECT_EQ(form->StatusText(), "Completed");

    // Kept across a restart.
    Restart();
    EXPECT_TRUE(form->CompressPackages1->actions()[1]->isChecked());
    EXPECT_FALSE(form->CompressPackages1->actions()[0]->isChecked());
}

}  // namespace
}  // namespace pw::app::testing
