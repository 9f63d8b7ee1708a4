// The real Qt dialogs: texts shown as plain text with CRs as line breaks, buttons and answers.

#include <QAbstractButton>
#include <QApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "app/app_form.h"
#include "app_test_support.h"
#include "platform/dialogs.h"
#include "platform/fakes/fake_shell.h"

namespace pw::platform {
namespace {

// Runs `act` on the next modal window once it is open (the call that opens it blocks meanwhile).
void OnNextModal(std::function<void(QWidget*)> act) {
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act = std::move(act)] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) return;
        poll->stop();
        poll->deleteLater();
        act(modal);
    });
    poll->start(10);
}

// Runs `act` on the next modal window, which must be a message box.
void OnNextMessageBox(std::function<void(QMessageBox*)> act) {
    OnNextModal([act = std::move(act)](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box) {
            ADD_FAILURE() << "not a message box";
            modal->close();
            return;
        }
        act(box);
    });
}

QAbstractButton* ButtonWithText(QMessageBox* box, const QString& text) {
    for (QAbstractButton* button : box->buttons())
        if (button->text() == text) return button;
    return nullptr;
}

TEST(QtDialogs, MessageTextIsPlainWithCarriageReturnsAsLineBreaks) {
    const auto dialogs = CreateQtDialogs();
    QString shownText;
    Qt::TextFormat shownFormat = Qt::RichText;
    QString shownCaption;
    QMessageBox::Icon shownIcon = QMessageBox::NoIcon;
    OnNextMessageBox([&](QMessageBox* box) {
        shownText = box->text();
        shownFormat = box->textFormat();
        shownCaption = box->windowTitle();
        shownIcon = box->icon();
        box->button(QMessageBox::Ok)->click();
    });

    MessageRequest request;
    request.caption = QStringLiteral("Parcelwright");
    request.text = QStringLiteral("Cannot open file \"<b>x.csv\".\r\rsecond\r\nthird");
    request.icon = MessageIcon::Error;
    EXPECT_EQ(dialogs->ShowMessage(nullptr, request), MessageButton::Ok);

    EXPECT_EQ(shownText, "Cannot open file \"<b>x.csv\".\n\nsecond\nthird");
    EXPECT_EQ(shownFormat, Qt::PlainText);
    EXPECT_EQ(shownCaption, "Parcelwright");
    EXPECT_EQ(shownIcon, QMessageBox::Critical);
}

TEST(QtDialogs, ButtonsTakeTheGivenCaptionsAndReportTheOnePressed) {
    const auto dialogs = CreateQtDialogs();
    bool yesIsDefault = false;
    OnNextMessageBox([&](QMessageBox* box) {
        EXPECT_EQ(box->buttons().size(), 2);
        yesIsDefault = ButtonWithText(box, "Ja") && box->defaultButton() == ButtonWithText(box, "Ja");
        if (QAbstractButton* no = ButtonWithText(box, "Nein")) no->click();
        else box->close();
    });

    MessageRequest request;
    request.caption = QStringLiteral("Confirmation");
    request.text = QStringLiteral("Restart Application?");
    request.icon = MessageIcon::Confirmation;
    request.buttons = MessageButton::Yes | MessageButton::No;
    request.defaultButton = MessageButton::Yes;
    request.buttonCaptions = {QStringLiteral("Ja"), QStringLiteral("Nein")};
    EXPECT_EQ(dialogs->ShowMessage(nullptr, request), MessageButton::No);
    EXPECT_TRUE(yesIsDefault);
}

TEST(QtDialogs, InputBoxShowsAPlainPromptAndReturnsTheTextAsTyped) {
    const auto dialogs = CreateQtDialogs();
    const InputRequest request{QStringLiteral("Output File Extension"),
                               QStringLiteral("Current extension: <i>x\r\rEnter new extension:"),
                               QString()};
    QString prompt;
    Qt::TextFormat format = Qt::RichText;
    QString initial = QStringLiteral("unset");
    OnNextModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QInputDialog*>(modal);
        if (!dialog) { ADD_FAILURE() << "not an input box"; modal->close(); return; }
        if (const auto* label = dialog->findChild<QLabel*>()) {
            prompt = label->text();
            format = label->textFormat();
        }
        initial = dialog->findChild<QLineEdit*>()->text();
        dialog->findChild<QLineEdit*>()->setText(QStringLiteral(" txt "));
        dialog->accept();
    });
    EXPECT_EQ(dialogs->InputText(nullptr, request), std::optional<QString>(" txt "));
    EXPECT_EQ(prompt, "Current extension: <i>x\n\nEnter new extension:");
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_EQ(initial, "");

    // An empty entry is an answer; only cancelling is none.
    OnNextModal([](QWidget* modal) { qobject_cast<QDialog*>(modal)->accept(); });
    EXPECT_EQ(dialogs->InputText(nullptr, request), std::optional<QString>(""));
    OnNextModal([](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); });
    EXPECT_EQ(dialogs->InputText(nullptr, request), std::nullopt);
}

TEST(QtDialogs, FileNameWithMarkupInAWindowsErrorShowsAsTyped) {
    QTemporaryDir dir;
    const auto dialogs = CreateQtDialogs();
    pw::platform::FakeShell shell;
    pw::app::TAppForm form(*dialogs, shell, pw::app::testing::TestEnvironment(dir.path()));
    const QString input = dir.filePath(QStringLiteral("<b>x.csv"));
    // The file is missing on purpose: only the split is to fail, not the count.
    form.CountInputLines1->setChecked(false);
    form.DosyaSec(input);
    form.DegisimKontrol();

    QString shown;
    Qt::TextFormat format = Qt::RichText;
    OnNextMessageBox([&](QMessageBox* box) {
        shown = box->text();
        format = box->textFormat();
        box->button(QMessageBox::Ok)->click();
    });
    form.StremWriterKullanarakDosyalariYaz();
    QSignalSpy ended(&form, &pw::app::TAppForm::SplitFinished);
    ASSERT_TRUE(ended.wait(30000));

    EXPECT_EQ(shown, "Cannot open file \"" + input + "\". No such file or directory.");
    EXPECT_EQ(format, Qt::PlainText);
}

}  // namespace
}  // namespace pw::platform
