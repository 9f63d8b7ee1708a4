#include "app/app_form.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "app/captioned_message_dialog.h"
#include "app/command_line.h"
#include "app/data_folder.h"
#include "app/error_box.h"
#include "app/online_help.h"
#include "app/pictures.h"
#include "app/settings_file.h"
#include "app/settings_values.h"
#include "app/spin_edit.h"
#include "app/split_status_observer.h"
#include "app/version_info.h"
#include "engine/inspection.h"
#include "i18n/interface_language.h"
#include "i18n/translate.h"
#include "platform/ansi_codepage.h"
#include "platform/dialogs.h"
#include "platform/file.h"
#include "platform/shell.h"

namespace pw::app {

namespace {

const QString kNone = QStringLiteral("[None]");
constexpr int kClientWidth = 451;
constexpr int kClientHeight = 201;
constexpr int kStatusBarHeight = 19;
constexpr QSize kPictureSize(16, 16);

QString OnOff(bool on) { return on ? QStringLiteral("ON") : QStringLiteral("OFF"); }

// The folder part of a file path, without a trailing separator except for the root itself.
QString FolderOfFile(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0) return QFileInfo(path).absolutePath();
    if (slash == 0) return QStringLiteral("/");
    return path.left(slash);
}

std::string LocalPath(const QString& text) { return QFile::encodeName(text).toStdString(); }
QString FromLocalPath(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

// The rows per package the estimate falls back to when the field holds no whole number.
constexpr std::int64_t kEstimateRowsFallback = 50;

}  // namespace

TAppForm::TAppForm(pw::platform::Dialogs& dialogs, pw::platform::Shell& shell,
                   AppEnvironment environment, QWidget* parent)
    : QMainWindow(parent), dialogs_(dialogs), shell_(shell), environment_(std::move(environment)) {
    setObjectName(QStringLiteral("AppForm"));
    // A fixed window: minimise and close, no maximise.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(11);
    setFont(font);

    BuildControls();
    BuildMenu();
    ConnectHandlers();
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    TimerParam = new QTimer(this);
    TimerParam->setObjectName(QStringLiteral("TimerParam"));
    TimerParam->setInterval(500);
    connect(TimerParam, &QTimer::timeout, this,
            [this] { RunAction([this] { TimerParamTimer(); }); });
    TimerChecker = new QTimer(this);
    TimerChecker->setObjectName(QStringLiteral("TimerChecker"));
    TimerChecker->setInterval(1000);
    connect(TimerChecker, &QTimer::timeout, this,
            [this] { RunAction([this] { TimerCheckerTimer(); }); });

    SetIdentityAndCaption();
    RegisterForDroppedFiles();
    ChooseDataFolder();
    OpenSettingsFile();
    CaptureListSeparator();
    ApplyStoredSettings();
    LoadInterfaceLanguage();

    // Started last: a box shown while the window is created must not let the command line
    // start a split underneath it.
    TimerParam->start();
    TimerChecker->start();
}

TAppForm::~TAppForm() = default;

void TAppForm::BuildControls() {
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("ClientArea"));
    client->setFixedSize(kClientWidth, kClientHeight - kStatusBarHeight);
    setCentralWidget(client);

    const auto makeButton = [client](const char* name, const QString& text, const QString& picture,
                                     QRect geometry) {
        auto* button = new QPushButton(text, client);
        button->setObjectName(QLatin1String(name));
        button->setIcon(Picture(picture));
        button->setIconSize(kPictureSize);
        button->setGeometry(geometry);
        return button;
    };
    const auto makeField = [client](const char* name, QRect geometry) {
        auto* field = new QLineEdit(kNone, client);
        field->setObjectName(QLatin1String(name));
        field->setReadOnly(true);
        QPalette palette = field->palette();
        palette.setColor(QPalette::Base, palette.color(QPalette::Window));
        field->setPalette(palette);
        field->setGeometry(geometry);
        field->setCursorPosition(0);
        return field;
    };

    Button3 = makeButton("Button3", QStringLiteral("Select CSV File..."), QStringLiteral("table"),
                         QRect(8, 8, 155, 25));
    Edit1 = makeField("Edit1", QRect(169, 10, 272, 21));
    Button4 = makeButton("Button4", QStringLiteral("Select Output Folder..."),
                         QStringLiteral("folder48"), QRect(8, 39, 155, 25));
    Edit2 = makeField("Edit2", QRect(169, 41, 272, 21));

    Label2 = new QLabel(QStringLiteral("Number of rows per package:"), client);
    Label2->setObjectName(QStringLiteral("Label2"));
    // Laid out for a narrower face: the label keeps its right edge beside the field and grows
    // to the left when the sans font needs more room.
    const int labelRight = 21 + 142;
    const int textWidth = Label2->fontMetrics().horizontalAdvance(Label2->text());
    const int labelWidth = std::min(labelRight, std::max(142, textWidth));
    Label2->setAlignment(Qt::AlignRight | Qt::AlignTop);
    Label2->setGeometry(labelRight - labelWidth, 76, labelWidth,
                        std::max(13, Label2->fontMetrics().height()));

    Panel3 = new QWidget(client);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->setGeometry(169, 72, 272, 22);
    auto* panelLayout = new QHBoxLayout(Panel3);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->setSpacing(3);
    SpinEdit1 = new SpinEdit(1, 999999999, Panel3);
    SpinEdit1->setObjectName(QStringLiteral("SpinEdit1"));
    SpinEdit1->SetValue(50);
    SpinEdit1->setFixedHeight(22);
    Label4 = new QLabel(QStringLiteral("1 file"), Panel3);
    Label4->setObjectName(QStringLiteral("Label4"));
    Label4->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label4->setFixedHeight(22);
    Label4->setVisible(false);
    panelLayout->addWidget(SpinEdit1, 1);
    panelLayout->addWidget(Label4);

    CheckBox1 = new QCheckBox(QStringLiteral("First row contains column header"), client);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setGeometry(169, 99, 272, 17);
    CheckBox2 = new QCheckBox(QStringLiteral("Include header in each new package"), client);
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    CheckBox2->setGeometry(169, 122, 272, 17);
    CheckBox2->setEnabled(false);

    Button5 = makeButton("Button5", QStringLiteral("Split CSV Into Multiple Files"),
                         QStringLiteral("arrow-disabled"), QRect(169, 145, 272, 25));
    Button5->setEnabled(false);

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
    StatusBar1->setFixedHeight(kStatusBarHeight);
    statusPanel_ = new QLabel(StatusBar1);
    statusPanel_->setObjectName(QStringLiteral("StatusBar1Panel0"));
    statusPanel_->setMinimumWidth(200);
    // Long texts (package paths) are cut at the window's edge instead of widening it.
    statusPanel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    statusPanel_->setTextFormat(Qt::PlainText);
    StatusBar1->addWidget(statusPanel_, 1);
    setStatusBar(StatusBar1);
}

void TAppForm::BuildMenu() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    // The menus keep the desktop's own menu font.
    bar->setFont(QApplication::font(bar));

    const auto makeMenu = [](QWidget* parent, const char* name, const QString& title) {
        auto* menu = new QMenu(title, parent);
        menu->setObjectName(QLatin1String(name));
        return menu;
    };
    const auto addItem = [this](QMenu* menu, const char* name, const QString& text,
                                const QString& picture = QString()) {
        QAction* action = menu->addAction(text);
        action->setParent(this);
        action->setObjectName(QLatin1String(name));
        if (!picture.isEmpty()) action->setIcon(Picture(picture));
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

    File1 = makeMenu(bar, "File1", QStringLiteral("File"));
    SelectCSVFile1 = addItem(File1, "SelectCSVFile1", QStringLiteral("Select CSV File..."),
                             QStringLiteral("table"));
    SelectOutputFolder1 = addItem(File1, "SelectOutputFolder1",
                                  QStringLiteral("Select Output Folder..."),
                                  QStringLiteral("folder48"));
    N2 = addSeparator(File1, "N2");
    SplitCSVIntoMultipleFiles1 = addItem(File1, "SplitCSVIntoMultipleFiles1",
                                         QStringLiteral("Split CSV Into Multiple Files"),
                                         QStringLiteral("arrow"));
    N1 = addSeparator(File1, "N1");
    Exit1 = addItem(File1, "Exit1", QStringLiteral("Exit"), QStringLiteral("exit"));
    bar->addMenu(File1);

    Settings1 = makeMenu(bar, "Settings1", QStringLiteral("Settings"));
    InputEncoding1 = makeMenu(Settings1, "InputEncoding1", QStringLiteral("Input Encoding"));
    AutoDetect1 = addCheckItem(InputEncoding1, "AutoDetect1", QStringLiteral("Auto Detect"), false);
    ANSI1 = addCheckItem(InputEncoding1, "ANSI1", QStringLiteral("ANSI"), false);
    UTF81 = addCheckItem(InputEncoding1, "UTF81", QStringLiteral("UTF-8"), false);
    UTF16BE1 = addCheckItem(InputEncoding1, "UTF16BE1", QStringLiteral("UTF-16 BE"), false);
    UTF16LE1 = addCheckItem(InputEncoding1, "UTF16LE1", QStringLiteral("UTF-16 LE"), false);
    Settings1->addMenu(InputEncoding1);
    OutputEncoding1 = makeMenu(Settings1, "OutputEncoding1", QStringLiteral("Output Encoding"));
    ANSI2 = addCheckItem(OutputEncoding1, "ANSI2", QStringLiteral("ANSI"), false);
    UTF82 = addCheckItem(OutputEncoding1, "UTF82", QStringLiteral("UTF-8"), false);
    UTF8BOM1 = addCheckItem(OutputEncoding1, "UTF8BOM1", QStringLiteral("UTF-8 BOM"), false);
    UTF16BEBOM1 =
        addCheckItem(OutputEncoding1, "UTF16BEBOM1", QStringLiteral("UTF-16 BE BOM"), false);
    UTF16LEBOM1 =
        addCheckItem(OutputEncoding1, "UTF16LEBOM1", QStringLiteral("UTF-16 LE BOM"), false);
    Settings1->addMenu(OutputEncoding1);
    OutputFileExtension1 = addItem(Settings1, "OutputFileExtension1",
                                   QStringLiteral("Output File Extension..."));
    N5 = addSeparator(Settings1, "N5");
    CountInputLines1 =
        addCheckItem(Settings1, "CountInputLines1", QStringLiteral("Count Input Lines"), true);
    KeepOriginalFilename1 = addCheckItem(Settings1, "KeepOriginalFilename1",
                                         QStringLiteral("Keep Original Filename"), true);
    N4 = addSeparator(Settings1, "N4");
    ResettoDefaults1 =
        addItem(Settings1, "ResettoDefaults1", QStringLiteral("Reset to Defaults..."));
    bar->addMenu(Settings1);

    Help1 = makeMenu(bar, "Help1", QStringLiteral("Help"));
    Help2 = addItem(Help1, "Help2", QStringLiteral("Online Help"), QStringLiteral("help"));
    Help2->setShortcut(QKeySequence(Qt::Key_F1));
    // The window owns its shortcuts, so they work with every menu closed.
    addAction(Help2);
    N3 = addSeparator(Help1, "N3");
    UpdateNotifications1 = addCheckItem(Help1, "UpdateNotifications1",
                                        QStringLiteral("Update Notifications"), true);
    UpdateNotifications1->setEnabled(false);
    UpdateNotificationsBar = addSeparator(Help1, "UpdateNotificationsBar");
    SendFeedback1 = addItem(Help1, "SendFeedback1", QStringLiteral("Send &Feedback..."),
                            QStringLiteral("feedback"));
    About1 = addItem(Help1, "About1", QStringLiteral("&About..."), QStringLiteral("about"));
    bar->addMenu(Help1);
}

void TAppForm::ConnectHandlers() {
    const auto onClick = [this](QPushButton* button, void (TAppForm::*handler)()) {
        connect(button, &QPushButton::clicked, this,
                [this, handler] { RunAction([this, handler] { (this->*handler)(); }); });
    };
    const auto onTrigger = [this](QAction* action, void (TAppForm::*handler)()) {
        connect(action, &QAction::triggered, this,
                [this, handler] { RunAction([this, handler] { (this->*handler)(); }); });
    };
    // These handlers invert the check mark themselves (they are also called from code), so
    // the menu's own toggle is taken back first.
    const auto onToggle = [this](QAction* action, void (TAppForm::*handler)()) {
        connect(action, &QAction::triggered, this, [this, action, handler](bool checked) {
            action->setChecked(!checked);
            RunAction([this, handler] { (this->*handler)(); });
        });
    };

    onClick(Button3, &TAppForm::Button3Click);
    onClick(Button4, &TAppForm::Button4Click);
    onClick(Button5, &TAppForm::Button5Click);

    onTrigger(SelectCSVFile1, &TAppForm::SelectCSVFile1Click);
    onTrigger(SelectOutputFolder1, &TAppForm::SelectOutputFolder1Click);
    onTrigger(SplitCSVIntoMultipleFiles1, &TAppForm::SplitCSVIntoMultipleFiles1Click);
    onTrigger(Exit1, &TAppForm::Exit1Click);
    onTrigger(AutoDetect1, &TAppForm::AutoDetect1Click);
    onTrigger(ANSI1, &TAppForm::ANSI1Click);
    onTrigger(UTF81, &TAppForm::UTF81Click);
    onTrigger(UTF16BE1, &TAppForm::UTF16BE1Click);
    onTrigger(UTF16LE1, &TAppForm::UTF16LE1Click);
    onTrigger(ANSI2, &TAppForm::ANSI2Click);
    onTrigger(UTF82, &TAppForm::UTF82Click);
    onTrigger(UTF8BOM1, &TAppForm::UTF8BOM1Click);
    onTrigger(UTF16BEBOM1, &TAppForm::UTF16BEBOM1Click);
    onTrigger(UTF16LEBOM1, &TAppForm::UTF16LEBOM1Click);
    onTrigger(OutputFileExtension1, &TAppForm::OutputFileExtension1Click);
    onToggle(CountInputLines1, &TAppForm::CountInputLines1Click);
    onToggle(KeepOriginalFilename1, &TAppForm::KeepOriginalFilename1Click);
    onTrigger(ResettoDefaults1, &TAppForm::ResettoDefaults1Click);
    onTrigger(Help2, &TAppForm::Help2Click);
    onToggle(UpdateNotifications1, &TAppForm::UpdateNotifications1Click);
    onTrigger(SendFeedback1, &TAppForm::SendFeedback1Click);
    onTrigger(About1, &TAppForm::About1Click);

    // Fires for clicks and for states assigned in code alike, whenever the state changes.
    connect(CheckBox1, &QCheckBox::toggled, this,
            [this] { RunAction([this] { CheckBox1Click(); }); });
    connect(CheckBox2, &QCheckBox::toggled, this,
            [this] { RunAction([this] { CheckBox2Click(); }); });
    connect(SpinEdit1, &SpinEdit::Changed, this,
            [this] { RunAction([this] { SpinEdit1Change(); }); });
}

void TAppForm::RunAction(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& error) {
        ShowGeneralError(dialogs_, this, QString::fromUtf8(error.what()));
    }
}

// ---- Creation sequence ----

void TAppForm::SetIdentityAndCaption() {
    try {
        LoadAppIdentity(environment_.executablePath);
    } catch (const std::exception& error) {
        // Without a readable block the program still runs, under an empty identity.
        AppCompanyName.clear();
        AppProductName.clear();
        AppVersionText = VersionText(ReadFixedFileVersionMS(environment_.executablePath));
        AppWindowTitle = AppCompanyName + QStringLiteral(" - ") + AppProductName;
        ShowStartupError(QString::fromUtf8(error.what()));
    }
    setWindowTitle(AppWindowTitle);
}

void TAppForm::RegisterForDroppedFiles() {
    // The window takes every drop, wherever it lands: the text fields would otherwise claim a
    // drag over them (and the number field take a dropped path as typed text).
    setAcceptDrops(true);
    for (QWidget* child : findChildren<QWidget*>()) child->setAcceptDrops(false);
    AcceptDroppedFiles(true);
}

void TAppForm::AcceptDroppedFiles(bool accept) {
    // Every program of the desktop may drop on any window here; there is no filter to open.
    Q_UNUSED(accept);
}

void TAppForm::ChooseDataFolder() {
    DataFolder = pw::app::ChooseDataFolder(environment_.programFolder, environment_.configFolder,
                                           AppCompanyName, AppProductName);
}

void TAppForm::OpenSettingsFile() {
    // An unusable file is removed without a word; when even that fails the settings live in
    // memory only, and each write reports why it cannot be saved.
    settings_ = pw::app::OpenSettingsFile(DataFolder + kSettingsFileName).file;
}

void TAppForm::CaptureListSeparator() {
    // The list separator of Windows follows the decimal separator: ";" where "," is decimal.
    ListSeparator = QLocale::system().decimalPoint() == QStringLiteral(",") ? QStringLiteral(";")
                                                                            : QStringLiteral(",");
}

void TAppForm::ApplyStoredSettings() {
    using pw::engine::InputChoice;
    using pw::engine::OutputChoice;
    const StoredSettings stored = ReadStoredSettings(*settings_);

    OutputExtension = stored.outputExtension;
    // A changed value runs the field's change handling, which stores it back.
    SpinEdit1->SetValue(stored.rowsPerPackage);

    // The encoding items are checked directly: nothing is stored.
    const std::pair<InputChoice, QAction*> inputs[] = {
        {InputChoice::AutoDetect, AutoDetect1}, {InputChoice::Ansi, ANSI1},
        {InputChoice::Utf8, UTF81},             {InputChoice::Utf16BE, UTF16BE1},
        {InputChoice::Utf16LE, UTF16LE1},
    };
    ClearInputEncoding();
    for (const auto& [choice, item] : inputs)
        if (choice == stored.inputEncoding) item->setChecked(true);
    const std::pair<OutputChoice, QAction*> outputs[] = {
        {OutputChoice::Ansi, ANSI2},          {OutputChoice::Utf8, UTF82},
        {OutputChoice::Utf8Bom, UTF8BOM1},    {OutputChoice::Utf16BEBom, UTF16BEBOM1},
        {OutputChoice::Utf16LEBom, UTF16LEBOM1},
    };
    ClearOutputEncoding();
    for (const auto& [choice, item] : outputs)
        if (choice == stored.outputEncoding) item->setChecked(true);

    // Assigned states run the boxes' change handling, which stores them back.
    if (stored.firstRowHeader) CheckBox1->setChecked(true);
    if (stored.includeHeader) CheckBox2->setChecked(true);
    if (!stored.countInputLines) CountInputLines1->setChecked(false);
    if (!stored.keepOriginalFilename) KeepOriginalFilename1->setChecked(false);
}

void TAppForm::LoadInterfaceLanguage() {
    try {
        pw::i18n::LoadInterfaceLanguage(environment_.programFolder, environment_.userLanguageId);
    } catch (const std::exception& error) {
        // The language stays English; the user learns why once.
        ShowStartupError(QString::fromUtf8(error.what()));
    }
}

void TAppForm::ShowStartupError(const QString& text) {
    // The window is not on the screen yet, so the box stands on its own.
    ShowGeneralError(dialogs_, nullptr, text);
}

void TAppForm::StoreSetting(const QString& key, const QString& value) {
    settings_->WriteString(kSettingsSection, key, value);
    try {
        settings_->UpdateFile();
    } catch (const std::exception& error) {
        // The value stays in memory and the change itself goes on: the window must keep showing
        // what the user chose, even when it cannot be saved.
        ShowGeneralError(dialogs_, isVisible() ? this : nullptr, QString::fromUtf8(error.what()));
    }
}

void TAppForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (centred_) return;
    centred_ = true;
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

void TAppForm::closeEvent(QCloseEvent* event) {
    event->accept();
    QCoreApplication::quit();
}

namespace {

// The local paths a drag carries, in the order given.
QStringList DroppedPaths(const QMimeData* data) {
    QStringList paths;
    if (!data || !data->hasUrls()) return paths;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) paths << url.toLocalFile();
    return paths;
}

}  // namespace

void TAppForm::dragEnterEvent(QDragEnterEvent* event) {
    if (DroppedPaths(event->mimeData()).isEmpty()) return;
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void TAppForm::dragMoveEvent(QDragMoveEvent* event) {
    if (DroppedPaths(event->mimeData()).isEmpty()) return;
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void TAppForm::dropEvent(QDropEvent* event) {
    const QStringList paths = DroppedPaths(event->mimeData());
    if (paths.isEmpty()) return;
    // Copy: the file manager must never take a dropped file away.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    for (const QString& path : paths) {
        // Each item on its own: one that cannot be inspected does not lose the others.
        RunAction([this, &path] {
            if (QFileInfo(path).isDir()) {
                // A dropped folder is the output; the chooser still starts where it was.
                Edit2->setText(path);
                Edit2->setCursorPosition(0);
            } else {
                DosyaSec(path);
            }
        });
        DegisimKontrol();
    }
}

// ---- Window state ----

QString TAppForm::StatusText() const { return statusPanel_->text(); }

void TAppForm::SetStatusText(const QString& text) {
    statusPanel_->setText(text);
    emit StatusTextChanged(text);
}

void TAppForm::DegisimKontrol() {
    if (Edit1->text() == kNone || Edit2->text() == kNone) return;
    Button5->setEnabled(true);
    Button5->setIcon(Picture(QStringLiteral("arrow")));
}

void TAppForm::ClearInputEncoding() {
    for (QAction* item : {AutoDetect1, ANSI1, UTF81, UTF16BE1, UTF16LE1}) item->setChecked(false);
}

void TAppForm::ClearOutputEncoding() {
    for (QAction* item : {ANSI2, UTF82, UTF8BOM1, UTF16BEBOM1, UTF16LEBOM1})
        item->setChecked(false);
}

void TAppForm::DosyaSec(const QString& dosyaadi) {
    Edit1->setText(dosyaadi);
    Edit1->setCursorPosition(0);
    if (Edit2->text() == kNone) {
        Edit2->setText(FolderOfFile(dosyaadi));
        Edit2->setCursorPosition(0);
    }
    InspectInputFile(dosyaadi);
}

void TAppForm::InspectInputFile(const QString& path) {
    const std::string local = LocalPath(path);
    bool counting = CountInputLines1->isChecked();
    if (counting && pw::engine::IsAboveLargeFileLimit(pw::engine::GetFileSizeBytes(local))) {
        // Too large to count at every choice: the option turns itself off (and says so in the
        // settings), which shows the file again without a count.
        CountInputLines1Click();
        counting = false;
    }

    pw::engine::InputInspection inspection;
    if (counting) {
        // The count blocks the window; the cursor says so.
        QApplication::setOverrideCursor(Qt::BusyCursor);
        const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
        inspection = pw::engine::InspectInputFile(local, true);
        InputRowCount = inspection.rows.value_or(0);
    } else {
        inspection = pw::engine::InspectInputFile(local, false);
    }

    const QLocale locale = QLocale::system();
    SetStatusText(QString::fromStdString(pw::engine::InspectionStatusText(
        local, inspection, locale.decimalPoint().toStdString(),
        locale.groupSeparator().toStdString())));
    KacDosyaOlusacak(static_cast<std::uint64_t>(InputRowCount),
                     static_cast<std::uint64_t>(RowsForEstimate()));
}

std::int64_t TAppForm::RowsForEstimate() const {
    bool whole = false;
    const qlonglong rows = SpinEdit1->text().trimmed().toLongLong(&whole);
    return whole ? rows : kEstimateRowsFallback;
}

void TAppForm::KacDosyaOlusacak(std::uint64_t satirsayisi, std::uint64_t kacarsatir) {
    const std::string estimate = pw::engine::PackageEstimate(static_cast<std::int64_t>(satirsayisi),
                                                             static_cast<std::int64_t>(kacarsatir));
    Label4->setText(QString::fromStdString(estimate));
    Label4->setVisible(!estimate.empty());
}

// ---- Choosers ----

void TAppForm::ChooseInputFile() {
    pw::platform::OpenFileRequest request;
    request.filters = {QStringLiteral("CSV File (*.csv)"),
                       QStringLiteral("Excel File (*.xls *.xlsx)"),
                       QStringLiteral("Any File (*)")};
    request.defaultSuffix = QStringLiteral("csv");
    // Also when the chosen file cannot be counted: it is the input all the same.
    const auto check = qScopeGuard([this] { DegisimKontrol(); });
    if (const auto chosen = dialogs_.ChooseOpenFile(this, request)) DosyaSec(*chosen);
}

void TAppForm::ChooseOutputFolder() {
    pw::platform::FolderRequest request;
    request.title = QStringLiteral("Select folder:");
    request.acceptLabel = QStringLiteral("Select");
    request.startFolder = LastOutputFolder;
    request.proposedName = LastOutputFolder;
    if (const auto chosen = dialogs_.ChooseFolder(this, request); chosen && !chosen->isEmpty()) {
        LastOutputFolder = *chosen;
        Edit2->setText(*chosen);
        Edit2->setCursorPosition(0);
    }
    DegisimKontrol();
}

void TAppForm::Button3Click() { ChooseInputFile(); }
void TAppForm::SelectCSVFile1Click() { ChooseInputFile(); }
void TAppForm::Button4Click() { ChooseOutputFolder(); }
void TAppForm::SelectOutputFolder1Click() { ChooseOutputFolder(); }

// ---- Split ----

pw::engine::SplitJob TAppForm::CurrentSplitJob() const {
    using pw::engine::InputChoice;
    using pw::engine::OutputChoice;
    pw::engine::SplitJob job;
    job.outputFolder = LocalPath(Edit2->text());
    job.inputPath = LocalPath(Edit1->text());
    job.rowsPerPackage = SpinEdit1->Value();
    job.firstRowHeader = CheckBox1->isChecked();
    job.repeatHeader = CheckBox2->isChecked();
    job.keepOriginalName = KeepOriginalFilename1->isChecked();

    // With no item checked, both sides fall back to ANSI.
    job.inputEncoding = InputChoice::Ansi;
    if (AutoDetect1->isChecked()) job.inputEncoding = InputChoice::AutoDetect;
    if (ANSI1->isChecked()) job.inputEncoding = InputChoice::Ansi;
    if (UTF81->isChecked()) job.inputEncoding = InputChoice::Utf8;
    if (UTF16LE1->isChecked()) job.inputEncoding = InputChoice::Utf16LE;
    if (UTF16BE1->isChecked()) job.inputEncoding = InputChoice::Utf16BE;

    job.outputEncoding = OutputChoice::Ansi;
    if (UTF82->isChecked()) job.outputEncoding = OutputChoice::Utf8;
    else if (UTF8BOM1->isChecked()) job.outputEncoding = OutputChoice::Utf8Bom;
    else if (UTF16BEBOM1->isChecked()) job.outputEncoding = OutputChoice::Utf16BEBom;
    else if (UTF16LEBOM1->isChecked()) job.outputEncoding = OutputChoice::Utf16LEBom;

    job.extension = OutputExtension.toStdString();
    job.ansiCodePage = pw::platform::ActiveAnsiCodePage();
    return job;
}

void TAppForm::StremWriterKullanarakDosyalariYaz() {
    // The run lets events through at every package; a Split arriving then is ignored.
    if (splitRunning_) return;
    splitRunning_ = true;
    const auto running = qScopeGuard([this] { splitRunning_ = false; });

    const QString outputFolder = Edit2->text();
    const pw::engine::SplitJob job = CurrentSplitJob();
    SplitStatusObserver observer([this](const QString& text) { SetStatusText(text); });
    try {
        pw::engine::RunSplit(job, observer);
    } catch (const pw::engine::FolderError& error) {
        pw::platform::MessageRequest box;
        box.caption = pw::i18n::Translate(QStringLiteral("ERROR"));
        box.text = QString::fromUtf8(error.what());
        box.icon = pw::platform::MessageIcon::Error;
        dialogs_.ShowMessage(this, box);
        return;
    } catch (const std::exception& error) {
        ShowGeneralError(dialogs_, this, QString::fromUtf8(error.what()));
        return;
    }

    pw::platform::MessageRequest box;
    box.caption = pw::i18n::Translate(QStringLiteral("COMPLETE"));
    box.text = QStringLiteral("Completed!\r\rOutput Folder: ") + outputFolder;
    box.icon = pw::platform::MessageIcon::Information;
    dialogs_.ShowMessage(this, box);
}

void TAppForm::Button5Click() { StremWriterKullanarakDosyalariYaz(); }

void TAppForm::SplitCSVIntoMultipleFiles1Click() {
    if (Button5->isEnabled())
        Button5->click();
    else
        dialogs_.Beep();
}

// ---- Options ----

void TAppForm::InputEncodingClick(QAction* item, const QString& storedName) {
    ClearInputEncoding();
    item->setChecked(true);
    StoreSetting(QStringLiteral("InputEncoding"), storedName);
}

void TAppForm::OutputEncodingClick(QAction* item, const QString& storedName) {
    ClearOutputEncoding();
    item->setChecked(true);
    StoreSetting(QStringLiteral("OutputEncoding"), storedName);
}

void TAppForm::AutoDetect1Click() { InputEncodingClick(AutoDetect1, QStringLiteral("Auto")); }
void TAppForm::ANSI1Click() { InputEncodingClick(ANSI1, QStringLiteral("ANSI")); }
void TAppForm::UTF81Click() { InputEncodingClick(UTF81, QStringLiteral("UTF8")); }
void TAppForm::UTF16BE1Click() { InputEncodingClick(UTF16BE1, QStringLiteral("UTF16BE")); }
void TAppForm::UTF16LE1Click() { InputEncodingClick(UTF16LE1, QStringLiteral("UTF16LE")); }
void TAppForm::ANSI2Click() { OutputEncodingClick(ANSI2, QStringLiteral("ANSI")); }
void TAppForm::UTF82Click() { OutputEncodingClick(UTF82, QStringLiteral("UTF8")); }
void TAppForm::UTF8BOM1Click() { OutputEncodingClick(UTF8BOM1, QStringLiteral("UTF8BOM")); }
void TAppForm::UTF16BEBOM1Click() {
    OutputEncodingClick(UTF16BEBOM1, QStringLiteral("UTF16BEBOM"));
}
void TAppForm::UTF16LEBOM1Click() {
    OutputEncodingClick(UTF16LEBOM1, QStringLiteral("UTF16LEBOM"));
}

void TAppForm::OutputFileExtension1Click() {
    pw::platform::InputRequest request;
    request.caption = QStringLiteral("Output File Extension");
    request.prompt = QStringLiteral("Current extension: ") + OutputExtension +
                     QStringLiteral("\r\rEnter new extension:");
    const auto entered = dialogs_.InputText(this, request);
    if (!entered) return;
    OutputExtension = *entered;  // as typed: no trimming, no dot added, empty allowed
    StoreSetting(QStringLiteral("OutputFileExtension"), OutputExtension);
}

void TAppForm::CountInputLines1Click() {
    const bool counting = !CountInputLines1->isChecked();
    StoreSetting(QStringLiteral("CountInputLines"), OnOff(counting));
    CountInputLines1->setChecked(counting);
    if (!counting) InputRowCount = 0;
    const QString input = Edit1->text();
    if (input != kNone && QFileInfo(input).isFile()) {
        QCoreApplication::processEvents();
        DosyaSec(input);
        DegisimKontrol();
    }
}

void TAppForm::KeepOriginalFilename1Click() {
    const bool keep = !KeepOriginalFilename1->isChecked();
    StoreSetting(QStringLiteral("KeepOriginalFilename"), OnOff(keep));
    KeepOriginalFilename1->setChecked(keep);
}

void TAppForm::CheckBox1Click() {
    StoreSetting(QStringLiteral("FirstRowHeader"), OnOff(CheckBox1->isChecked()));
    if (CheckBox1->isChecked()) {
        CheckBox2->setEnabled(true);
    } else {
        CheckBox2->setChecked(false);
        CheckBox2->setEnabled(false);
    }
}

void TAppForm::CheckBox2Click() {
    StoreSetting(QStringLiteral("IncludeHeader"), OnOff(CheckBox2->isChecked()));
}

void TAppForm::SpinEdit1Change() {
    const int rows = SpinEdit1->Value();
    StoreSetting(QStringLiteral("Number"), QString::number(rows));
    if (rows != 0)
        KacDosyaOlusacak(static_cast<std::uint64_t>(InputRowCount),
                         static_cast<std::uint64_t>(RowsForEstimate()));
}

void TAppForm::ResettoDefaults1Click() {
    using pw::i18n::Translate;
    using pw::platform::MessageButton;
    const MessageButton answer = CaptionedMessageDialog(
        dialogs_, this, Translate(QStringLiteral("Restart Application?")),
        pw::platform::MessageIcon::Confirmation, MessageButton::Yes | MessageButton::No,
        Translate(QStringLiteral("Confirmation")),
        {Translate(QStringLiteral("Yes")), Translate(QStringLiteral("No"))});
    if (answer != MessageButton::Yes) return;
    // The new instance starts without a settings file, that is with every default; this one
    // writes nothing more.
    QFile::remove(DataFolder + kSettingsFileName);
    QCoreApplication::processEvents();
    shell_.StartProgramAgain();
    QCoreApplication::quit();
}

void TAppForm::Help2Click() { ShowOnlineHelp(shell_, AppProductName); }

void TAppForm::UpdateNotifications1Click() {
    // The item stays disabled until updates are checked.
}

void TAppForm::SendFeedback1Click() {
    // The feedback window does not exist yet.
}

void TAppForm::About1Click() {
    // The About window does not exist yet.
}

void TAppForm::Exit1Click() { QCoreApplication::quit(); }

void TAppForm::TimerParamTimer() {
    TimerParam->stop();
    const std::optional<std::string> input = CommandLineInputFile(environment_.arguments);
    if (!input) return;  // no arguments, or no file under them: a normal start
    DosyaSec(FromLocalPath(*input));

    const std::string candidate = NextOutputFolder(*input);
    try {
        pw::platform::MakeDirectories(candidate);
    } catch (const std::exception&) {
        using pw::i18n::Translate;
        pw::platform::MessageRequest box;
        box.caption = Translate(QStringLiteral("ERROR"));
        box.text = Translate(QStringLiteral("An error occurred while creating directory:")) +
                   QStringLiteral(" ") + FromLocalPath(candidate);
        box.icon = pw::platform::MessageIcon::Error;
        dialogs_.ShowMessage(this, box);
        return;
    }
    LastOutputFolder = FromLocalPath(candidate);
    Edit2->setText(LastOutputFolder);
    Edit2->setCursorPosition(0);
    DegisimKontrol();
    Button5->click();
}

void TAppForm::TimerCheckerTimer() {
    // No update check runs yet: the timer stops at its first tick.
    TimerChecker->stop();
}

}  // namespace pw::app
