// Splits started from the main window: the files, the status texts and the boxes.

#include <QCheckBox>
#include <QDir>
#include <QMetaObject>
#include <QPushButton>

#include <gtest/gtest.h>

#include "app/spin_edit.h"
#include "app_test_support.h"

namespace pw::app::testing {
namespace {

class SplitFromWindowTest : public AppFormTest {
protected:
    void SetUp() override { RecordStatuses(); }

    QString Out() const { return Path(QStringLiteral("out")); }
};

TEST_F(SplitFromWindowTest, WritesThePackagesReportsEachAndShowsTheCompletionBox) {
    const QString input = WriteFile(QStringLiteral("data.csv"), "id,name\n1,a\n2,b\n3,c\n4,d\n");
    Choose(input, Out());
    form->SpinEdit1->SetValue(2);
    form->CheckBox1->click();
    form->CheckBox2->click();

    form->Button5->click();

    EXPECT_EQ(FilesIn(Out()), (QStringList{"data_1.csv", "data_2.csv"}));
    EXPECT_EQ(ReadFile(Out() + "/data_1.csv"), kBom + "id,name\r\n1,a\r\n2,b\r\n");
    EXPECT_EQ(ReadFile(Out() + "/data_2.csv"), kBom + "id,name\r\n3,c\r\n4,d\r\n");
    EXPECT_EQ(statuses, (QStringList{"Input File: data.csv (24 bytes) (5 rows)",
                                     "Writing " + Out() + "/data_1.csv...",
                                     "Writing " + Out() + "/data_2.csv...", "Completed"}));
    EXPECT_EQ(form->StatusText(), "Completed");

    ASSERT_EQ(dialogs.messages.size(), 1u);
    const auto& box = dialogs.messages.front();
    EXPECT_EQ(box.caption, "COMPLETE");
    EXPECT_EQ(box.text, "Completed!\r\rOutput Folder: " + Out());
    EXPECT_EQ(box.icon, MessageIcon::Information);
    EXPECT_EQ(box.buttons, static_cast<unsigned>(MessageButton::Ok));
    EXPECT_TRUE(form->Button5->isEnabled());
}

TEST_F(SplitFromWindowTest, MenuItemSplitsLikeTheButtonAndNeverOverwrites) {
    const QString input = WriteFile(QStringLiteral("data.csv"), "1\n2\n3\n");
    Choose(input, Out());
    form->KeepOriginalFilename1->trigger();

    form->SplitCSVIntoMultipleFiles1->trigger();
    form->SplitCSVIntoMultipleFiles1->trigger();

    EXPECT_EQ(dialogs.beeps, 0);
    EXPECT_EQ(FilesIn(Out()), (QStringList{"Output_1 (2).csv", "Output_1.csv"}));
    EXPECT_EQ(ReadFile(Out() + "/Output_1 (2).csv"), kBom + "1\r\n2\r\n3\r\n");
    EXPECT_EQ(dialogs.messages.size(), 2u);
}

TEST_F(SplitFromWindowTest, ExtensionIsAppendedAsTyped) {
    const QString input = WriteFile(QStringLiteral("data.csv"), "1\n2\n");
    Choose(input, Out());
    form->SpinEdit1->SetValue(1);
    for (const QString& typed : {QString(), QStringLiteral("txt")}) {
        dialogs.inputAnswers.push_back(typed);
        form->OutputFileExtension1->trigger();
        form->Button5->click();
    }
    EXPECT_EQ(FilesIn(Out()), (QStringList{"data_1", "data_1txt", "data_2", "data_2txt"}));
}

TEST_F(SplitFromWindowTest, InvalidUtf8EndsTheRunInTheGeneralErrorBoxKeepingWhatWasWritten) {
    // Far enough into the file that packages are written before the bad byte is read.
    QByteArray text;
    QList<QByteArray> lines;
    for (int i = 1; i <= 3000; ++i) lines << "line " + QByteArray::number(i) + ",é";
    text = lines.join('\n') + "\n\xFF\xFE broken\nafter\n";
    const QString input = WriteFile(QStringLiteral("big.csv"), text);
    Choose(input, Out());
    form->UTF81->trigger();
    form->SpinEdit1->SetValue(100);

    form->Button5->click();

    ASSERT_EQ(dialogs.messages.size(), 1u);
    const auto& box = dialogs.messages.front();
    EXPECT_EQ(box.caption, "Parcelwright");
    EXPECT_EQ(box.text, "No mapping for the Unicode character exists in the target multi-byte "
                        "code page.");
    EXPECT_EQ(box.icon, MessageIcon::Error);
    EXPECT_EQ(box.buttons, static_cast<unsigned>(MessageButton::Ok));

    // Every package holds the next lines of the input in order; all but the last are full.
    const QStringList files = FilesIn(Out());
    ASSERT_FALSE(files.isEmpty());
    int next = 0;
    for (qsizetype n = 1; n <= files.size(); ++n) {
        const QString name = QStringLiteral("big_%1.csv").arg(n);
        ASSERT_TRUE(files.contains(name)) << name.toStdString();
        QByteArray content = ReadFile(Out() + "/" + name);
        ASSERT_TRUE(content.startsWith(kBom));
        const QList<QByteArray> written = content.mid(3).split('\n');
        ASSERT_EQ(written.back(), "");  // every line ends with CR LF
        const qsizetype count = written.size() - 1;
        if (n < files.size()) {
            EXPECT_EQ(count, 100) << name.toStdString();
        }
        for (qsizetype i = 0; i < count; ++i, ++next)
            ASSERT_EQ(written[i], lines[next] + "\r") << name.toStdString();
    }
    EXPECT_GT(next, 0);
    EXPECT_LE(next, 3000);
    EXPECT_TRUE(form->StatusText().startsWith("Writing " + Out() + "/big_"));
    EXPECT_FALSE(statuses.contains("Completed"));
}

TEST_F(SplitFromWindowTest, FolderThatCannotBeMadeShowsTheFolderErrorBox) {
    const QString input = WriteFile(QStringLiteral("data.csv"), "1\n");
    const QString blocker = WriteFile(QStringLiteral("plain-file"), "x");
    const QString folder = blocker + "/sub";
    Choose(input, folder);

    form->Button5->click();

    ASSERT_EQ(dialogs.messages.size(), 1u);
    const auto& box = dialogs.messages.front();
    EXPECT_EQ(box.caption, "ERROR");
    EXPECT_EQ(box.icon, MessageIcon::Error);
    EXPECT_TRUE(box.text.endsWith("\r\r" + folder)) << box.text.toStdString();
    EXPECT_GT(box.text.size(), folder.size() + 2);  // a system message comes first
    // Nothing after the inspection of the input.
    EXPECT_EQ(statuses, QStringList{"Input File: data.csv (2 bytes) (1 rows)"});
}

TEST_F(SplitFromWindowTest, MissingInputShowsItsPathAsTyped) {
    const QString input = Path(QStringLiteral("<b>x.csv"));
    Choose(input, Out());

    form->Button5->click();

    // Taking the file already failed to count it, with the same text.
    ASSERT_EQ(dialogs.messages.size(), 2u);
    for (const auto& box : dialogs.messages) {
        EXPECT_EQ(box.caption, "Parcelwright");
        EXPECT_EQ(box.text, "Cannot open file \"" + input + "\". No such file or directory.");
    }
}

TEST_F(SplitFromWindowTest, SplitArrivingDuringARunIsIgnored) {
    const QString input = WriteFile(QStringLiteral("data.csv"), "1\n2\n3\n4\n");
    Choose(input, Out());
    form->SpinEdit1->SetValue(1);
    int clicksPosted = 0;
    QObject::connect(form.get(), &TAppForm::StatusTextChanged, [&](const QString& text) {
        if (!text.startsWith("Writing")) return;
        // Handled while the run lets events through after opening the package.
        ++clicksPosted;
        QMetaObject::invokeMethod(form->Button5, &QPushButton::click, Qt::QueuedConnection);
        QMetaObject::invokeMethod(form->SplitCSVIntoMultipleFiles1, &QAction::trigger,
                                  Qt::QueuedConnection);
    });

    form->Button5->click();

    EXPECT_EQ(clicksPosted, 4);
    EXPECT_EQ(FilesIn(Out()),
              (QStringList{"data_1.csv", "data_2.csv", "data_3.csv", "data_4.csv"}));
    EXPECT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.beeps, 0);
}

}  // namespace
}  // namespace pw::app::testing
