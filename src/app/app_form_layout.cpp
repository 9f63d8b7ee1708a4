// The main window's controls and menus: where each sits, what it reads at first, its picture.
// The behaviour behind them lives in app_form.cpp.

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>

#include <algorithm>
#include <cstddef>
#include <utility>

#include "app/app_form.h"
#include "app/app_form_layout.h"
#include "app/compression_table.h"
#include "app/elided_label.h"
#include "app/encoding_table.h"
#include "app/output_format_table.h"
#include "identity/pictures.h"
#include "app/spin_edit.h"

namespace pw::app {

// Lays out the fixed-size main window by hand and fills its status bar and menus, leaving the
// widgets and actions in members that the rest of the window's code reads and changes. The
// starting state is part of the contract: both path fields hold kNotChosenText and Button5 is off,
// and DegisimKontrol compares against that same text before it turns Button5 on. BuildMenu creates
// the encoding, format and compression items from tables, one array slot per row, then ties each
// set into an exclusive group. Ownership runs through Qt parents, so nothing here is deleted by
// hand.
void TAppForm::BuildControls() {
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("ClientArea"));
    // The status bar is a separate part of the main window, so its nominal height is taken off
    // here. The controls below use absolute coordinates inside this area, and no layout moves
    // them.
    client->setFixedSize(kClientWidth, kClientHeight - kStatusBarHeight);
    setCentralWidget(client);

    // The rectangle is final: a longer text gets no extra room, so a changed caption needs its
    // geometry checked by hand. The object name lets a widget be found with findChild.
    const auto makeButton = [client](const char* name, const QString& text, const QString& picture,
                                     QRect geometry) {
        auto* button = new QPushButton(text, client);
        button->setObjectName(QLatin1String(name));
        button->setIcon(identity::Picture(picture));
        button->setIconSize(kPictureSize);
        button->setGeometry(geometry);
        return button;
    };
    const auto makeField = [client](const char* name, QRect geometry) {
        auto* field = new QLineEdit(kNotChosenText, client);
        field->setObjectName(QLatin1String(name));
        field->setReadOnly(true);
        // A read-only QLineEdit still paints the Base colour of an editable field. Giving Base the
        // Window colour makes the field blend into the window; the other colours stay as
        // inherited.
        QPalette palette = field->palette();
        palette.setColor(QPalette::Base, palette.color(QPalette::Window));
        field->setPalette(palette);
        field->setGeometry(geometry);
        // A long path keeps its end (the file or folder name) in view, and shows whole as the
        // tooltip.
        connect(field, &QLineEdit::textChanged, field, [field](const QString& text) {
            // textChanged also fires for setText from code, so drops, choosers and the command
            // line's file all pass through here. The constructor set the placeholder before this
            // connection existed, so the tooltip starts out empty, which is also what the
            // placeholder gets if it returns.
            field->setToolTip(text == kNotChosenText ? QString() : text);
            field->setCursorPosition(static_cast<int>(text.size()));
        });
        return field;
    };

    // The first two rows share one grid: buttons span x 8 to 163, fields start 6 px later at 169
    // and end at 441. A field is 4 px lower in height than its button and sits 2 px further down,
    // which centres it.
    Button3 = makeButton("Button3", QStringLiteral("Select CSV File..."), QStringLiteral("table"),
                         QRect(8, 8, 155, 25));
    Edit1 = makeField("Edit1", QRect(169, 10, 272, 21));
    Button4 = makeButton("Button4", QStringLiteral("Select Output Folder..."),
                         QStringLiteral("folder48"), QRect(8, 39, 155, 25));
    Edit2 = makeField("Edit2", QRect(169, 41, 272, 21));

    Label2 = new QLabel(QStringLiteral("Number of rows per package:"), client);
    Label2->setObjectName(QStringLiteral("Label2"));
    // Laid out for a narrower face: the label keeps its right edge beside the rows box and grows
    // to the left into the free space, never closer than 8 px to the window's edge; should the
    // text need even more, the gap narrows and the rows box gives up the rest.
    constexpr int kEdge = 8;
    // Comes to 163, the right edge of the two buttons above (8 + 155).
    constexpr int kLabelRight = 21 + 142;
    constexpr int kNarrowGap = 3;
    // Left margin plus the text's width in the current font, with one pixel to spare.
    const int textRight =
        kEdge + Label2->fontMetrics().horizontalAdvance(Label2->text()) + 1;
    const int labelRight = std::max(kLabelRight, textRight);
    // A 150 px text needs 8 + 150 + 1 = 159, so the label ends at 163 and the panel stays at 169.
    // A 180 px text needs 189, so the label ends there and the panel starts at 192.
    const int panelLeft = std::max(169, labelRight + kNarrowGap);
    Label2->setAlignment(Qt::AlignRight | Qt::AlignTop);
    Label2->setGeometry(kEdge, 76, labelRight - kEdge, std::max(13, Label2->fontMetrics().height()));

    Panel3 = new QWidget(client);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    // The right edge stays at 441, in line with the fields, whatever panelLeft is: starting at 169
    // the panel is 272 wide, starting at 192 it is 249.
    Panel3->setGeometry(panelLeft, 72, 169 + 272 - panelLeft, 22);
    auto* panelLayout = new QHBoxLayout(Panel3);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->setSpacing(3);
    SpinEdit1 = new SpinEdit(1, 999999999, Panel3);
    SpinEdit1->setObjectName(QStringLiteral("SpinEdit1"));
    // The same number as kEstimateRowsFallback, so a box without a whole number is estimated like
    // the untouched one. Change the two together.
    SpinEdit1->SetValue(50);
    SpinEdit1->setFixedHeight(22);
    Label4 = new QLabel(QStringLiteral("1 file"), Panel3);
    Label4->setObjectName(QStringLiteral("Label4"));
    Label4->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label4->setFixedHeight(22);
    // The initial text is only a placeholder: KacDosyaOlusacak replaces it before it shows the
    // label, and hides the label again when there is no estimate.
    Label4->setVisible(false);
    // The stretch factor gives the box all the width the label does not use. While the label is
    // hidden the box fills the panel, and it shrinks once an estimate appears.
    panelLayout->addWidget(SpinEdit1, 1);
    panelLayout->addWidget(Label4);

    CheckBox1 = new QCheckBox(QStringLiteral("First row contains column header"), client);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setGeometry(169, 99, 272, 17);
    CheckBox2 = new QCheckBox(QStringLiteral("Include header in each new package"), client);
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    CheckBox2->setGeometry(169, 122, 272, 17);
    // Off because CheckBox1 starts unchecked, and there is no header to repeat without one.
    // RowsForEstimate likewise takes a row off a sheet's limit only when both boxes are checked.
    CheckBox2->setEnabled(false);

    Button5 = makeButton("Button5", QStringLiteral("Split CSV Into Multiple Files"),
                         QStringLiteral("arrow-disabled"), QRect(169, 145, 272, 25));
    // Must agree with the unset path fields. A disabled button ignores click(), which is why
    // TimerParamTimer calls DegisimKontrol before it clicks this one. CountOffUiThread borrows the
    // button as its Cancel and afterwards restores the text, icon and enabled state it found.
    Button5->setEnabled(false);

    // What a screen reader says of the fields and the rows box: what their labels and buttons
    // stand for.
    Edit1->setAccessibleName(QStringLiteral("Input file"));
    Edit2->setAccessibleName(QStringLiteral("Output folder"));
    // Drops the final colon, so the name reads "Number of rows per package". If the label's text
    // ever ends differently, this would cut off a real character.
    SpinEdit1->setAccessibleName(Label2->text().chopped(1));
    Label2->setBuddy(SpinEdit1);
    Label4->setAccessibleName(QStringLiteral("Package estimate"));

    // Each call places its second widget right after its first, so the pairs have to run in chain
    // order. A new control needs both of its neighbouring pairs changed.
    setTabOrder(Button3, Edit1);
    setTabOrder(Edit1, Button4);
    setTabOrder(Button4, Edit2);
    setTabOrder(Edit2, SpinEdit1);
    setTabOrder(SpinEdit1, CheckBox1);
    setTabOrder(CheckBox1, CheckBox2);
    setTabOrder(CheckBox2, Button5);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    // As high as its text needs (underscores and letter tails included), never lower than 19.
    StatusBar1->setFixedHeight(std::max(kStatusBarHeight, fontMetrics().height() + 8));
    // The progress bar keeps a margin from the window's edge.
    StatusBar1->setContentsMargins(0, 0, 4, 0);
    statusPanel_ = new ElidedLabel(StatusBar1);
    statusPanel_->setObjectName(QStringLiteral("StatusBar1Panel0"));
    statusPanel_->setMinimumWidth(200);
    // The platform's sunken panel, as status bars have on the desktop.
    statusPanel_->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    // With the only stretch in the bar, this panel takes whatever width the permanent widgets on
    // the right leave, and gets it back when they are hidden.
    StatusBar1->addWidget(statusPanel_, 1);
    // Beside the messages for as long as a column is chosen: the next message does not hide it.
    byColumnPanel_ = new QLabel(StatusBar1);
    byColumnPanel_->setObjectName(QStringLiteral("StatusBar1ByColumn"));
    byColumnPanel_->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    // Hidden explicitly, because showing a parent also shows those children that were not hidden
    // by a call of their own.
    byColumnPanel_->setVisible(false);
    StatusBar1->addPermanentWidget(byColumnPanel_);
    progressBar_ = new QProgressBar(StatusBar1);
    progressBar_->setObjectName(QStringLiteral("StatusBar1Progress"));
    progressBar_->setRange(0, 100);
    progressBar_->setTextVisible(true);  // the percentage
    // Reads the bar's height, so it has to follow setFixedHeight. With a font 15 px high the bar
    // is 15 + 8 = 23 and the progress bar 17.
    progressBar_->setFixedSize(120, StatusBar1->height() - 6);
    progressBar_->setVisible(false);
    StatusBar1->addPermanentWidget(progressBar_);
    setStatusBar(StatusBar1);
}

void TAppForm::BuildMenu() {
    using pw::engine::InputChoice;
    using pw::engine::OutputChoice;
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    // The menus keep the desktop's own menu font.
    bar->setFont(QApplication::font(bar));

    // addMenu does not take ownership of a QMenu, so the parent given here is what frees it. A
    // menu made this way appears only once addMenu is called, and its place follows from the order
    // of those calls.
    const auto makeMenu = [](QWidget* parent, const char* name, const QString& title) {
        auto* menu = new QMenu(title, parent);
        menu->setObjectName(QLatin1String(name));
        return menu;
    };
    const auto addItem = [this](QMenu* menu, const char* name, const QString& text,
                                const QString& picture = QString()) {
        QAction* action = menu->addAction(text);
        // QMenu::addAction makes the menu the parent. Moving the action to the window ties its
        // lifetime to the window and makes it a direct child there, while it stays listed in the
        // menu.
        action->setParent(this);
        action->setObjectName(QLatin1String(name));
        if (!picture.isEmpty()) action->setIcon(identity::Picture(picture));
        return action;
    };
    const auto addCheckItem = [&addItem](QMenu* menu, const char* name, const QString& text,
                                         bool checked) {
        QAction* action = addItem(menu, name, text);
        action->setCheckable(true);
        action->setChecked(checked);
        return action;
    };
    const auto addSeparator = [this](QMenu* menu, const char* name) {
        QAction* separator = menu->addSeparator();
        separator->setObjectName(QLatin1String(name));
        return separator;
    };

    File1 = makeMenu(bar, "File1", QStringLiteral("&File"));
    SelectCSVFile1 = addItem(File1, "SelectCSVFile1", QStringLiteral("&Select CSV File..."),
                             QStringLiteral("table"));
    SelectOutputFolder1 = addItem(File1, "SelectOutputFolder1",
                                  QStringLiteral("Select &Output Folder..."),
                                  QStringLiteral("folder48"));
    N2 = addSeparator(File1, "N2");
    SplitCSVIntoMultipleFiles1 = addItem(File1, "SplitCSVIntoMultipleFiles1",
                                         kSplitItemText, QStringLiteral("arrow"));
    N1 = addSeparator(File1, "N1");
    Exit1 = addItem(File1, "Exit1", QStringLiteral("E&xit"), QStringLiteral("exit"));
    bar->addMenu(File1);
    // The desktop's usual keys, shown in the menu; the window owns them, so that they work with
    // every menu closed.
    for (const auto& [item, key] : {std::pair{SelectCSVFile1, QKeySequence(Qt::CTRL | Qt::Key_O)},
                                    std::pair{Exit1, QKeySequence(Qt::CTRL | Qt::Key_Q)}}) {
        item->setShortcut(key);
        addAction(item);
    }

    // The letters after the ampersands in this menu are all different: I, F, E, X, N, C, B, L, K,
    // Q and R. A new item should take a free one, since a shared letter no longer triggers its
    // item directly.
    Settings1 = makeMenu(bar, "Settings1", QStringLiteral("&Settings"));
    InputEncoding1 = makeMenu(Settings1, "InputEncoding1", QStringLiteral("&Input Encoding"));
    for (std::size_t i = 0; i < kInputEncodings.size(); ++i) {
        const InputEncodingRow& row = kInputEncodings[i];
        // Slot i belongs to table row i, so the array needs a slot for every row. The items start
        // unmarked here, as do the output encodings, whereas formats and compressions start with
        // row 0 checked.
        inputEncodingItems_[i] =
            addCheckItem(InputEncoding1, row.itemName, QString::fromLatin1(row.caption), false);
    }
    // Each encoding menu is one choice of five: radio marks in an exclusive group.
    const auto makeGroup = [this](auto& items) {
        // Runs after the items exist, so one that is already checked becomes the group's current
        // choice. From then on checking one unchecks the others, and clicking the checked one
        // leaves it checked.
        auto* group = new QActionGroup(this);
        group->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
        for (QAction* item : items) group->addAction(item);
    };
    makeGroup(inputEncodingItems_);
    // Looked up by encoding choice and not by index, so this code does not depend on the order of
    // the table's rows. The loop above has to run first.
    AutoDetect1 = InputEncodingItem(InputChoice::AutoDetect);
    ANSI1 = InputEncodingItem(InputChoice::Ansi);
    UTF81 = InputEncodingItem(InputChoice::Utf8);
    UTF16BE1 = InputEncodingItem(InputChoice::Utf16BE);
    UTF16LE1 = InputEncodingItem(InputChoice::Utf16LE);
    Settings1->addMenu(InputEncoding1);
    OutputFormat1 = makeMenu(Settings1, "OutputFormat1", QStringLiteral("Output &Format"));
    for (std::size_t i = 0; i < kOutputFormats.size(); ++i) {
        const OutputFormatRow& row = kOutputFormats[i];
        // Row 0 is the format selected at first, so reordering the table changes what the menu
        // starts with.
        outputFormatItems_[i] = addCheckItem(OutputFormat1, row.itemName,
                                             QString::fromLatin1(row.caption), i == 0);
    }
    makeGroup(outputFormatItems_);
    // Workbooks held back while a column is chosen: a greyed line under the items says why (the
    // keyboard passes over greyed items, so a tooltip alone would not reach everyone).
    OutputFormat1->setToolTipsVisible(true);
    // Added after makeGroup and kept out of outputFormatItems_, so it can never count as a
    // selectable format. It starts empty and hidden, and needs a text before it is shown.
    workbooksHeldBack_ = OutputFormat1->addAction(QString());
    workbooksHeldBack_->setParent(this);
    workbooksHeldBack_->setObjectName(QStringLiteral("OutputFormatHeldBack"));
    workbooksHeldBack_->setEnabled(false);
    workbooksHeldBack_->setVisible(false);
    Settings1->addMenu(OutputFormat1);
    OutputEncoding1 = makeMenu(Settings1, "OutputEncoding1", QStringLiteral("Output &Encoding"));
    for (std::size_t i = 0; i < kOutputEncodings.size(); ++i) {
        const OutputEncodingRow& row = kOutputEncodings[i];
        outputEncodingItems_[i] =
            addCheckItem(OutputEncoding1, row.itemName, QString::fromLatin1(row.caption), false);
    }
    makeGroup(outputEncodingItems_);
    ANSI2 = OutputEncodingItem(OutputChoice::Ansi);
    UTF82 = OutputEncodingItem(OutputChoice::Utf8);
    UTF8BOM1 = OutputEncodingItem(OutputChoice::Utf8Bom);
    UTF16BEBOM1 = OutputEncodingItem(OutputChoice::Utf16BEBom);
    UTF16LEBOM1 = OutputEncodingItem(OutputChoice::Utf16LEBom);
    Settings1->addMenu(OutputEncoding1);
    OutputFileExtension1 = addItem(Settings1, "OutputFileExtension1",
                                   QStringLiteral("Output File E&xtension..."));
    PackageNames1 = addItem(Settings1, "PackageNames1", QStringLiteral("Package &Names..."));
    CompressPackages1 = makeMenu(Settings1, "CompressPackages1", QStringLiteral("&Compress Packages"));
    for (std::size_t i = 0; i < kCompressions.size(); ++i) {
        const CompressionRow& row = kCompressions[i];
        // As with the formats, the first row is the one checked at the start.
        compressionItems_[i] = addCheckItem(CompressPackages1, row.itemName,
                                            QString::fromLatin1(row.caption), i == 0);
    }
    makeGroup(compressionItems_);
    Settings1->addMenu(CompressPackages1);
    SplitByColumn1 = addItem(Settings1, "SplitByColumn1", QStringLiteral("Split &by Column..."));
    N5 = addSeparator(Settings1, "N5");
    // InspectInputFile reads this check mark for every chosen input. For a file above the
    // large-file limit it calls CountInputLines1Click, so the mark can also change without the
    // user touching the menu.
    CountInputLines1 =
        addCheckItem(Settings1, "CountInputLines1", QStringLiteral("Count Input &Lines"), true);
    KeepOriginalFilename1 = addCheckItem(Settings1, "KeepOriginalFilename1",
                                         QStringLiteral("&Keep Original Filename"), true);
    KeepQuotedLineBreaks1 = addCheckItem(Settings1, "KeepQuotedLineBreaks1",
                                         QStringLiteral("Keep &Quoted Line Breaks in Rows"), false);
    N4 = addSeparator(Settings1, "N4");
    ResettoDefaults1 =
        addItem(Settings1, "ResettoDefaults1", QStringLiteral("&Reset to Defaults..."));
    bar->addMenu(Settings1);

    Help1 = makeMenu(bar, "Help1", QStringLiteral("&Help"));
    Help2 = addItem(Help1, "Help2", QStringLiteral("Online &Help"), QStringLiteral("help"));
    Help2->setShortcut(QKeySequence(Qt::Key_F1));
    // The window owns its shortcuts, so they work with every menu closed.
    addAction(Help2);
    N3 = addSeparator(Help1, "N3");
    UpdateNotifications1 = addCheckItem(Help1, "UpdateNotifications1",
                                        QStringLiteral("&Update Notifications"), true);
    // Shown checked but greyed: while it is disabled, neither mouse nor keyboard can change it.
    UpdateNotifications1->setEnabled(false);
    UpdateNotificationsBar = addSeparator(Help1, "UpdateNotificationsBar");
    SendFeedback1 = addItem(Help1, "SendFeedback1", QStringLiteral("Send &Feedback..."),
                            QStringLiteral("feedback"));
    About1 = addItem(Help1, "About1", QStringLiteral("&About..."), QStringLiteral("about"));
    bar->addMenu(Help1);

    // F10 opens the first menu with its first item highlighted, as on other desktops.
    auto* openMenuBar = new QAction(this);
    // This action belongs to no menu; adding it to the window is what makes its shortcut work.
    openMenuBar->setObjectName(QStringLiteral("OpenMenuBarShortcut"));
    openMenuBar->setShortcut(QKeySequence(Qt::Key_F10));
    addAction(openMenuBar);
    connect(openMenuBar, &QAction::triggered, this, [this, bar] {
        // The bar has to open the menu first, then the item inside it can be highlighted. value(0)
        // yields a null action for an empty menu, where at(0) would be out of range.
        bar->setActiveAction(File1->menuAction());
        File1->setActiveAction(File1->actions().value(0));
    });
}

}  // namespace pw::app
