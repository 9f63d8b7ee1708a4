// The real Qt dialogs: texts shown as plain text with CRs as line breaks, buttons and answers.

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QIcon>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProxyStyle>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "app/app_form.h"
#include "app/package_names_dialog.h"
#include "app/split_by_column_dialog.h"
#include "app_test_support.h"
#include "platform/dialogs.h"
#include "platform/fakes/fake_shell.h"
#include "support/scoped_env.h"

namespace pw::platform {
namespace {

// Runs `act` on the next modal window once it is open (the call that opens it blocks meanwhile).
void OnNextModal(std::function<void(QWidget*)> act) {
    // The timer lives on the heap because it must outlast this function: it first fires inside the
    // event loop of the call that opens the window. Each OnNextModal needs such a call after it,
    // since a timer that has met no modal window keeps running and would act on a later one.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act = std::move(act)] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) return;
        // Stopping first keeps act from being run twice if it spins an event loop of its own. The
        // timer owns this connection, and with it the lambda and act, so deleting it at once would
        // destroy the code that is running; deleteLater puts that off until control is back in the
        // event loop.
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
            // A window of the wrong kind is closed as well as reported, because the call that
            // opened it blocks until it closes and the test would hang.
            ADD_FAILURE() << "not a message box";
            modal->close();
            return;
        }
        act(box);
    });
}

// Finds a button by its exact text and returns null when no button has it, so callers check the
// result before they use it.
QAbstractButton* ButtonWithText(QMessageBox* box, const QString& text) {
    for (QAbstractButton* button : box->buttons())
        if (button->text() == text) return button;
    return nullptr;
}

TEST(QtDialogs, MessageTextIsPlainWithCarriageReturnsAsLineBreaks) {
    const auto dialogs = CreateQtDialogs();
    QString shownText;
    // The format and the icon start at values the test does not expect, so a callback that never
    // ran cannot pass for a right answer.
    Qt::TextFormat shownFormat = Qt::RichText;
    QString shownCaption;
    QMessageBox::Icon shownIcon = QMessageBox::NoIcon;
    OnNextMessageBox([&](QMessageBox* box) {
        shownText = box->text();
        shownFormat = box->textFormat();
        shownCaption = box->windowTitle();
        shownIcon = box->icon();
        // The click ends the blocked ShowMessage call, so everything the test wants from the box
        // is copied out before it.
        box->button(QMessageBox::Ok)->click();
    });

    MessageRequest request;
    request.caption = QStringLiteral("Parcelwright");
    // Covers both line endings: each lone CR becomes one line break and a CR LF pair becomes a
    // single one, so "\r\rsecond\r\nthird" is shown as "\n\nsecond\nthird". The <b> has to stay
    // visible as typed.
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
        // The button is looked up for null first: without that, a box with neither a "Ja" button
        // nor a default button would compare null with null and pass.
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
    // Captions go with the buttons in the order Yes, No. Pressing "Nein" must therefore come back
    // as MessageButton::No, whatever the language of the text.
    request.buttonCaptions = {QStringLiteral("Ja"), QStringLiteral("Nein")};
    EXPECT_EQ(dialogs->ShowMessage(nullptr, request), MessageButton::No);
    EXPECT_TRUE(yesIsDefault);
}

// A question withdrawn while it is open closes and answers nothing; one withdrawn before it
// opens never shows.
TEST(QtDialogs, AWithdrawnQuestionClosesAndAnswersNone) {
    const auto dialogs = CreateQtDialogs();
    MessageWithdrawal withdrawal;
    bool open = false;
    OnNextMessageBox([&](QMessageBox* box) {
        // Read before the withdrawal, to prove that the box was really on screen and not skipped
        // as in the second call below.
        open = box->isVisible();
        withdrawal.Withdraw();
    });
    MessageRequest request;
    request.caption = QStringLiteral("Confirmation");
    request.text = QStringLiteral("A split is running. Stop it and close?");
    request.buttons = MessageButton::Yes | MessageButton::No;
    request.defaultButton = MessageButton::No;
    // The request holds only a pointer, so the withdrawal has to outlive each ShowMessage call
    // that uses it. It stays withdrawn once Withdraw has run, which is why the same request can
    // serve for the second call.
    request.withdrawal = &withdrawal;
    // None differs from No, the default button here, so a caller can tell a withdrawn question
    // from one the user declined.
    EXPECT_EQ(dialogs->ShowMessage(nullptr, request), MessageButton::None);
    EXPECT_TRUE(open);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    // Already withdrawn: returns at once, no box to answer.
    EXPECT_EQ(dialogs->ShowMessage(nullptr, request), MessageButton::None);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    withdrawal.Withdraw();  // the closed box is not touched again
}

TEST(QtDialogs, InputBoxShowsAPlainPromptAndReturnsTheTextAsTyped) {
    const auto dialogs = CreateQtDialogs();
    const InputRequest request{QStringLiteral("Output File Extension"),
                               QStringLiteral("Current extension: <i>x\r\rEnter new extension:"),
                               QString()};
    QString prompt;
    Qt::TextFormat format = Qt::RichText;
    // Starts as "unset" because the expected text is empty: an untouched empty string would pass
    // even if the field had never been read.
    QString initial = QStringLiteral("unset");
    OnNextModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QInputDialog*>(modal);
        if (!dialog) { ADD_FAILURE() << "not an input box"; modal->close(); return; }
        if (const auto* label = dialog->findChild<QLabel*>()) {
            prompt = label->text();
            format = label->textFormat();
        }
        initial = dialog->findChild<QLineEdit*>()->text();
        // The blanks around the text must come back unchanged, which shows that the dialog leaves
        // trimming to its caller.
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

// The text the box opens with is selected: Enter keeps it, typing replaces it.
TEST(QtDialogs, InputBoxOpensWithItsTextSelected) {
    const auto dialogs = CreateQtDialogs();
    const InputRequest request{QStringLiteral("Output File Extension"),
                               QStringLiteral("Current extension: .csv\r\rEnter new extension:"),
                               QStringLiteral(".csv")};
    // With nothing typed, Enter returns the ".csv" the box opened with. Typing "tsv" over the
    // selection returns "tsv"; with no selection the old text would remain in the result, as in
    // ".csvtsv".
    const std::vector<std::pair<QString, QString>> cases{
        // {keys typed, text returned}
        {QString(), QStringLiteral(".csv")},
        {QStringLiteral("tsv"), QStringLiteral("tsv")},
    };
    for (const auto& [typed, returned] : cases) {
        SCOPED_TRACE(typed.toStdString());
        QString selected;
        // typed is a structured binding, which C++17 does not let a lambda capture directly, so
        // the capture makes a named copy of it.
        OnNextModal([&, typed = typed](QWidget* modal) {
            auto* field = modal->findChild<QLineEdit*>();
            if (!field) { ADD_FAILURE() << "no entry field"; modal->close(); return; }
            // The selection is read before any key is sent, because the first typed character
            // replaces it.
            selected = field->selectedText();
            QTest::keyClicks(field, typed);
            // Return goes to the entry field and not to a button, so this also checks that Enter
            // in the field accepts the box.
            QTest::keyClick(field, Qt::Key_Return);
        });
        EXPECT_EQ(dialogs->InputText(nullptr, request), std::optional<QString>(returned));
        EXPECT_EQ(selected, ".csv");
    }
}

// The choosers open where they are asked to, else where a folder still is, never in the folder
// the program was started from.
TEST(QtDialogs, ChoosersOpenInTheFolderAskedForOrTheNearestOneStillThere) {
    const auto dialogs = CreateQtDialogs();
    QTemporaryDir home;
    QTemporaryDir root;
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("exports/2024")));
    // HOME points at a temporary folder so that the fallback has a known place to be compared
    // with.
    const test::ScopedEnv homeVariable("HOME", home.path().toStdString());
    const QString exports = root.filePath(QStringLiteral("exports"));
    // A missing folder leads to its nearest existing parent: "exports/gone/deeper" opens
    // "exports". The file system root does not count as such a parent, so "/pw-no-such-folder/out"
    // opens the home folder and not "/". A relative path also goes home, as resolving it would
    // depend on the working folder.
    const struct {
        QString asked;
        QString opened;
    } cases[] = {
        {exports, exports},
        {exports + QStringLiteral("/2024"), exports + QStringLiteral("/2024")},
        {exports + QStringLiteral("/gone/deeper"), exports},  // removed since it was chosen
        {QString(), home.path()},
        {QStringLiteral("/pw-no-such-folder/out"), home.path()},
        {QStringLiteral("relative/out"), home.path()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked.toStdString());
        QString fileChooserFolder;
        QString folderChooserFolder;
        // Arms one callback for one chooser, so it is called again before each blocking call. The
        // inner lambda runs after openedIn has returned; its reference is bound to the caller's
        // string, which is still alive then.
        const auto openedIn = [](QString& folder) {
            OnNextModal([&folder](QWidget* modal) {
                if (auto* chooser = qobject_cast<QFileDialog*>(modal))
                    folder = chooser->directory().absolutePath();
                else
                    ADD_FAILURE() << "not a chooser";
                // Closing a chooser counts as cancelling, hence the nullopt expected from both
                // calls.
                modal->close();
            });
        };
        openedIn(fileChooserFolder);
        EXPECT_EQ(dialogs->ChooseOpenFile(nullptr, OpenFileRequest{{}, {}, {}, c.asked}),
                  std::nullopt);
        openedIn(folderChooserFolder);
        EXPECT_EQ(dialogs->ChooseFolder(nullptr, FolderRequest{{}, {}, c.asked, {}}),
                  std::nullopt);
        EXPECT_EQ(fileChooserFolder.toStdString(), c.opened.toStdString());
        EXPECT_EQ(folderChooserFolder.toStdString(), c.opened.toStdString());
    }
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
    // The split goes on after the call above has returned. Its error box opens, and is answered by
    // the callback armed earlier, while wait runs the event loop; without that loop neither the
    // box nor SplitFinished would arrive.
    QSignalSpy ended(&form, &pw::app::TAppForm::SplitFinished);
    ASSERT_TRUE(ended.wait(30000));

    EXPECT_EQ(shown, "Cannot open file \"" + input + "\". No such file or directory.");
    EXPECT_EQ(format, Qt::PlainText);
}

// ---- Look: pictures, the desktop's language, room for the caption ----

// The icon theme and style as the tests found them, put back after each test.
class QtDialogsLook : public ::testing::Test {
protected:
    // These settings belong to the whole application, so a change left behind would leak into
    // later tests. The style is made anew from its name because QApplication::setStyle deletes the
    // style it replaces, so a pointer to the first one could not be kept.
    void TearDown() override {
        QIcon::setThemeSearchPaths(themePaths_);
        QIcon::setThemeName(theme_);
        QIcon::setFallbackThemeName(fallbackTheme_);
        if (QApplication::style()->name() != styleName_)
            QApplication::setStyle(QStyleFactory::create(styleName_));
    }

    // An icon theme that has none of the message pictures.
    static void UseEmptyIconTheme() {
        // Both names are set because Qt looks in the fallback theme when the current one lacks an
        // icon; changing only the first could still find a desktop picture.
        QIcon::setThemeName(QStringLiteral("pw-test-none"));
        QIcon::setFallbackThemeName(QStringLiteral("pw-test-none"));
    }

    // The picture a message box shows for the icon kind.
    static QImage ShownPicture(MessageIcon icon) {
        const auto dialogs = CreateQtDialogs();
        QImage shown;
        OnNextMessageBox([&](QMessageBox* box) {
            shown = box->iconPixmap().toImage();
            // Closing works whatever buttons the box has, and the answer is not used. A box
            // without a picture yields a null image.
            box->close();
        });
        MessageRequest request;
        request.icon = icon;
        dialogs->ShowMessage(nullptr, request);
        return shown;
    }

    // Renders icon so that it can be compared with like pixel by pixel. The pixel size is divided
    // by the device pixel ratio because QIcon::pixmap takes a logical size: a 96 px image at ratio
    // 2 is asked for as 48 at ratio 2. The format is matched too, as it counts when images are
    // compared.
    static QImage Drawn(const QIcon& icon, const QImage& like) {
        return icon.pixmap(like.size() / like.devicePixelRatio(), like.devicePixelRatio())
            .toImage()
            .convertToFormat(like.format());
    }

private:
    // GoogleTest builds a new fixture for each test, so these initialisers record the state before
    // the test body changes it.
    QStringList themePaths_ = QIcon::themeSearchPaths();
    QString theme_ = QIcon::themeName();
    QString fallbackTheme_ = QIcon::fallbackThemeName();
    QString styleName_ = QApplication::style()->name();
};

TEST_F(QtDialogsLook, MessagePicturesAreTheProgramsDrawingsWhenTheThemeHasNone) {
    UseEmptyIconTheme();
    const struct {
        MessageIcon icon;
        const char* drawing;
    } cases[] = {
        {MessageIcon::Information, "dialog-information"},
        {MessageIcon::Warning, "dialog-warning"},
        {MessageIcon::Error, "dialog-error"},
        {MessageIcon::Confirmation, "dialog-question"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.drawing);
        const QString file = QStringLiteral(":/message-icons/%1.svg").arg(c.drawing);
        // Checked first because a QIcon made from a missing file is no error in itself; it would
        // only show up as a puzzling difference between the images.
        ASSERT_TRUE(QFile::exists(file));
        const QImage shown = ShownPicture(c.icon);
        ASSERT_FALSE(shown.isNull());
        EXPECT_EQ(shown, Drawn(QIcon(file), shown));
    }
    EXPECT_TRUE(ShownPicture(MessageIcon::None).isNull());
}

TEST_F(QtDialogsLook, MessagePicturesComeFromTheDesktopsIconThemeFirst) {
    // A one-picture theme: a green square for "dialog-warning".
    QTemporaryDir themes;
    QDir(themes.path()).mkpath(QStringLiteral("pwtest/scalable/status"));
    // An ASSERT inside this lambda leaves only the lambda, so after a failed open the test still
    // runs on to the picture checks. The folders must exist before it is called, since QFile does
    // not create them.
    const auto write = [&](const QString& name, const QByteArray& content) {
        QFile file(themes.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    };
    write(QStringLiteral("pwtest/index.theme"),
          "[Icon Theme]\nName=pwtest\nDirectories=scalable/status\n\n"
          "[scalable/status]\nSize=48\nMinSize=8\nMaxSize=512\nType=Scalable\n");
    write(QStringLiteral("pwtest/scalable/status/dialog-warning.svg"),
          "<svg xmlns='http://www.w3.org/2000/svg' width='48' height='48'>"
          "<rect width='48' height='48' fill='#00ff00'/></svg>");
    // The search path is replaced, not extended, so the themes installed on the machine cannot
    // supply a picture.
    QIcon::setThemeSearchPaths({themes.path()});
    QIcon::setThemeName(QStringLiteral("pwtest"));
    QIcon::setFallbackThemeName(QStringLiteral("pwtest"));

    const QImage warning = ShownPicture(MessageIcon::Warning);
    ASSERT_FALSE(warning.isNull());
    // The green square can come only from the theme written above, so one pixel at the centre is
    // enough to tell it from the program's own drawing.
    EXPECT_EQ(warning.pixelColor(warning.rect().center()), QColor(0, 255, 0));
    // Pictures the theme lacks are still drawn.
    const QImage error = ShownPicture(MessageIcon::Error);
    EXPECT_EQ(error, Drawn(QIcon(QStringLiteral(":/message-icons/dialog-error.svg")), error));
}

// A desktop style that asks for pictures on dialog buttons, as some do.
class ButtonPicturesStyle final : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        // Only this hint is forced; the others still come from the base style, so the dialogs
        // otherwise behave as under Fusion.
        if (hint == SH_DialogButtonBox_ButtonsHaveIcons) return 1;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

TEST_F(QtDialogsLook, DialogButtonsCarryNoPicturesEvenWhereTheStyleAsksForThem) {
    // QApplication takes ownership of the proxy and the proxy of the Fusion style, so neither is
    // deleted here; TearDown brings the earlier style back.
    QApplication::setStyle(
        new ButtonPicturesStyle(QStyleFactory::create(QStringLiteral("Fusion"))));
    // The style does put Qt's pictures on a plain button box: the check below means something.
    QDialogButtonBox plain(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    ASSERT_FALSE(plain.button(QDialogButtonBox::Ok)->icon().isNull());

    const auto dialogs = CreateQtDialogs();
    QStringList withPictures;
    // Looks through the button boxes at any depth and notes the text of each button with a
    // picture, so a failure names the offenders. It closes the window itself, which lets the
    // blocked dialog calls below return.
    const auto collect = [&](QWidget* modal) {
        for (auto* box : modal->findChildren<QDialogButtonBox*>())
            for (QAbstractButton* button : box->buttons())
                if (!button->icon().isNull()) withPictures << button->text();
        modal->close();
    };
    OnNextModal(collect);
    MessageRequest request;
    request.buttons = MessageButton::Ok | MessageButton::Cancel;
    dialogs->ShowMessage(nullptr, request);
    OnNextModal(collect);
    dialogs->InputText(nullptr, {QStringLiteral("Output File Extension"), QString(), QString()});
    OnNextModal(collect);
    dialogs->ChooseFolder(
        nullptr, {QStringLiteral("Select Output Folder"), QString(), QDir::tempPath(), QString()});
    OnNextModal(collect);
    dialogs->ChooseOpenFile(nullptr, {QStringLiteral("Open"), {}, QString(), QDir::tempPath()});
    // The window's own dialogs as well.
    pw::app::SplitByColumnDialog byColumn(pw::engine::ColumnPreview{}, true, {}, true);
    // The window's own dialogs are built but never opened, so no modal call blocks and collect is
    // called on them directly.
    collect(&byColumn);
    pw::engine::SplitJob job;
    job.inputPath = "/data/sales.csv";
    pw::app::PackageNamesDialog names(job);
    collect(&names);
    EXPECT_TRUE(withPictures.isEmpty()) << withPictures.join(QStringLiteral(", ")).toStdString();
}

// What the extension box looks like in a language: the Cancel button's text, and whether the
// box leaves room for its caption in the title bar and for every button's text.
struct ExtensionBoxLook {
    // Stays empty when the box has no button with the reject role.
    QString cancel;
    // Both flags start as false, so a look that was never taken fails the checks.
    bool captionFits = false;
    bool buttonsFit = false;
};

ExtensionBoxLook LookOfExtensionBox() {
    const auto dialogs = CreateQtDialogs();
    ExtensionBoxLook look;
    OnNextModal([&](QWidget* modal) {
        // The caption is measured in a bold copy of the dialog's font as an estimate of the title
        // bar's. A caption 160 px wide then needs a box of at least 260 px.
        QFont titleFont = modal->font();
        titleFont.setBold(true);
        // The title bar's own buttons take about 100 px beside the caption.
        look.captionFits = modal->width() >=
                           QFontMetrics(titleFont).horizontalAdvance(modal->windowTitle()) + 100;
        look.buttonsFit = true;
        for (auto* button : modal->findChildren<QPushButton*>()) {
            // Compares real widths, which exist because the box is already open and laid out. With
            // &= a single button that is too narrow keeps the result false.
            look.buttonsFit &= button->width() >= button->sizeHint().width();
            // The button is found by its role, because its text is the very thing that changes
            // with the language.
            if (auto* box = modal->findChild<QDialogButtonBox*>();
                box && box->buttonRole(button) == QDialogButtonBox::RejectRole)
                look.cancel = button->text();
        }
        modal->close();
    });
    dialogs->InputText(
        nullptr, {QStringLiteral("Output File Extension"),
                  QStringLiteral("Current extension: .csv\r\rEnter new extension:"), QString()});
    return look;
}

TEST_F(QtDialogsLook, SystemDialogsSpeakTheDesktopsLanguageAndTheExtensionBoxFitsItsCaption) {
    // Taken before any translator is installed, as the baseline: it shows that "Cancel" is the
    // untranslated text, which gives the comparisons in the loop their meaning.
    const ExtensionBoxLook english = LookOfExtensionBox();
    EXPECT_EQ(english.cancel, "Cancel");
    EXPECT_TRUE(english.captionFits);
    EXPECT_TRUE(english.buttonsFit);

    // Every language the program ships a language file for.
    for (const char* locale : {"de_DE", "fr_FR", "es_ES", "tr_TR", "pt_BR"}) {
        SCOPED_TRACE(locale);
        // The result has to be held for the whole pass, since the translations last only as long
        // as it does. Each language is gone before the next one is installed.
        const auto translations = InstallSystemDialogTranslations(
            QLocale(QString::fromLatin1(locale)));
        ASSERT_NE(translations, nullptr) << "Qt's translations (qt6-translations-l10n) missing";
        const ExtensionBoxLook look = LookOfExtensionBox();
        EXPECT_NE(look.cancel, "Cancel");
        // Needed beside the check above, because an empty text, left when no cancel button was
        // found, also differs from "Cancel".
        EXPECT_FALSE(look.cancel.isEmpty());
        EXPECT_TRUE(look.captionFits);
        EXPECT_TRUE(look.buttonsFit);
    }
    // Gone with the translator.
    EXPECT_EQ(LookOfExtensionBox().cancel, "Cancel");
}

}  // namespace
}  // namespace pw::platform
