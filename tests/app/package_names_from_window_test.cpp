// Settings > "Package Names..." in the main window: the example of the first three names as the
// template is typed, a template refused for the split as it is set, the template kept in
// settings.ini across a restart, and a split that names its packages after it.

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

#include "app/package_names_dialog.h"
#include "app/spin_edit.h"
#include "app_test_support.h"

namespace pw::app::testing {
namespace {

class PackageNamesFromWindowTest : public AppFormTest {
protected:
    // Opens Settings > Package Names... and hands its window to act once it is shown with the
    // focus inside it.
    void OpenNames(const std::function<void(PackageNamesDialog&)>& act) {
        ActOnDialogOpenedBy<PackageNamesDialog>(*form, *form->PackageNames1, act);
    }

    static QString Example(PackageNamesDialog& dialog) {
        return dialog.findChild<QLabel*>("NameExample")->text();
    }
    static bool OkEnabled(PackageNamesDialog& dialog) {
        return dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->isEnabled();
    }
};

TEST_F(PackageNamesFromWindowTest, TheExampleFollowsTheTemplateAndTheChoiceIsKept) {
    const QString input = WriteFile(QStringLiteral("sales.csv"), "1\n2\n3\n4\n5\n");
    Choose(input, Path(QStringLiteral("out")));
    form->SpinEdit1->SetValue(2);
    OpenNames([](PackageNamesDialog& dialog) {
        EXPECT_EQ(Example(dialog), "Example: sales_1.csv, sales_2.csv, sales_3.csv");
        auto* edit = dialog.findChild<QLineEdit*>("NameTemplate");
        edit->setText(QStringLiteral("{name}"));
        EXPECT_EQ(Example(dialog).toStdString(),
                  "The name template needs {n} (or {n:0W}): there is more than one package to "
                  "number");
        EXPECT_FALSE(OkEnabled(dialog));
        edit->setText(QStringLiteral("part-{n:03}-{name}{ext}"));
        EXPECT_EQ(Example(dialog),
                  "Example: part-001-sales.csv, part-002-sales.csv, part-003-sales.csv");
        EXPECT_TRUE(OkEnabled(dialog));
        dialog.accept();
    });
    EXPECT_TRUE(Settings().contains("PackageNameTemplate=part-{n:03}-{name}{ext}"))
        << Settings().toStdString();

    Restart();
    Choose(input, Path(QStringLiteral("out")));
    form->SpinEdit1->SetValue(2);
    form->Button5->click();
    ASSERT_TRUE(SplitEnded());
    EXPECT_EQ(FilesIn(Path(QStringLiteral("out"))),
              (QStringList{"part-001-sales.csv", "part-002-sales.csv", "part-003-sales.csv"}));

    // Emptied: the default names again.
    OpenNames([](PackageNamesDialog& dialog) {
        EXPECT_EQ(dialog.findChild<QLineEdit*>("NameTemplate")->text(), "part-{n:03}-{name}{ext}");
        dialog.findChild<QLineEdit*>("NameTemplate")->clear();
        EXPECT_EQ(Example(dialog), "Example: sales_1.csv, sales_2.csv, sales_3.csv");
        dialog.accept();
    });
    EXPECT_TRUE(form->CurrentSplitJob().nameTemplate.empty());
}

}  // namespace
}  // namespace pw::app::testing
