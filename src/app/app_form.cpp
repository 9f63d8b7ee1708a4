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
#include <QKeySequence>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>
#include <utility>

#include "about/about_box.h"
#include "app/captioned_message_dialog.h"
#include "app/command_line.h"
#include "app/compression_table.h"
#include "app/app_form_layout.h"
#include "app/background_split.h"
#include "app/elided_label.h"
#include "app/data_folder.h"
#include "app/encoding_table.h"
#include "app/error_box.h"
#include "app/off_ui_thread.h"
#include "identity/online_help.h"
#include "identity/pictures.h"
#include "app/settings_file.h"
#include "app/settings_values.h"
#include "app/spin_edit.h"
#include "identity/version_info.h"
#include "engine/converted_workbooks.h"
#include "engine/excel_application.h"
#include "engine/excel_conversion.h"
#include "engine/inspection.h"
#include "engine/package_naming.h"
#include "i18n/interface_language.h"
#include "i18n/translate.h"
#include "online/check.h"
#include "online/notice_box.h"
#include "online/newversion.h"
#include "online/feedback_form.h"
#include "platform/ansi_codepage.h"
#include "platform/dialogs.h"
#include "platform/file.h"
#include "platform/shell.h"

namespace pw::app {

namespace {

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

// The status of a failed run: its error's first sentence.
QString FailedStatusText(const QString& error) {
    qsizetype end = error.indexOf(QStringLiteral(". "));
    if (const qsizetype lineEnd = error.indexOf(u'\r'); lineEnd >= 0 && (end < 0 || lineEnd < end))
        end = lineEnd;
    QString sentence = (end < 0 ? error : error.left(end)).trimmed();
    if (sentence.endsWith(u'.')) sentence.chop(1);
    return QStringLiteral("Split failed: ") + sentence;
}

// The rows per package the estimate falls back to when the field holds no whole number.
constexpr std::int64_t kEstimateRowsFallback = 50;

}  // namespace

TAppForm::TAppForm(pw::platform::Dialogs& dialogs, pw::platform::Shell& shell,
                   AppEnvironment environment, QWidget* parent)
    : QMainWindow(parent),
      dialogs_(dialogs),
      shell_(shell),
      environment_(std::move(environment)),
      keptWorkbooks_(std::make_unique<pw::engine::ConvertedWorkbooks>()) {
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

    // About 30 status updates a second while a split runs, whatever the run's pace.
    splitTimer_ = new QTimer(this);
    splitTimer_->setObjectName(QStringLiteral("SplitStatusTimer"));
    splitTimer_->setInterval(33);
    connect(splitTimer_, &QTimer::timeout, this, &TAppForm::SplitTick);
    cancelShortcut_ = new QAction(this);
    cancelShortcut_->setObjectName(QStringLiteral("CancelSplitShortcut"));
    cancelShortcut_->setShortcut(QKeySequence(Qt::Key_Escape));
    cancelShortcut_->setEnabled(false);
    addAction(cancelShortcut_);
    connect(cancelShortcut_, &QAction::triggered, this, &TAppForm::CancelSplit);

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

// A run still going is stopped and waited for before the controls go.
TAppForm::~TAppForm() { split_.reset(); }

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
    for (std::size_t i = 0; i < kCompressions.size(); ++i) {
        connect(compressionItems_[i], &QAction::triggered, this, [this, i] {
            RunAction([this, i] { CompressionClick(kCompressions[i].choice); });
        });
    }
    onToggle(CountInputLines1, &TAppForm::CountInputLines1Click);
    onToggle(KeepOriginalFilename1, &TAppForm::KeepOriginalFilename1Click);
    onToggle(KeepQuotedLineBreaks1, &TAppForm::KeepQuotedLineBreaks1Click);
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
        identity::LoadAppIdentity(environment_.executablePath);
    } catch (const std::exception& error) {
        // Without a readable block the program still runs, under an empty identity.
        identity::AppCompanyName.clear();
        identity::AppProductName.clear();
        identity::AppVersionText = identity::VersionText(identity::ReadFixedFileVersionMS(environment_.executablePath));
        identity::AppWindowTitle = identity::AppCompanyName + QStringLiteral(" - ") + identity::AppProductName;
        ShowStartupError(QString::fromUtf8(error.what()));
    }
    setWindowTitle(identity::AppWindowTitle);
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
                                           identity::AppCompanyName, identity::AppProductName);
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
    const StoredSettings stored = ReadStoredSettings(*settings_);

    OutputExtension = stored.outputExtension;
    // A changed value runs the field's change handling, which stores it back.
    SpinEdit1->SetValue(stored.rowsPerPackage);

    // The encoding items are checked directly: nothing is stored.
    ClearInputEncoding();
    InputEncodingItem(stored.inputEncoding)->setChecked(true);
    ClearOutputEncoding();
    OutputEncodingItem(stored.outputEncoding)->setChecked(true);

    // Assigned states run the boxes' change handling, which stores them back.
    if (stored.firstRowHeader) CheckBox1->setChecked(true);
    if (stored.includeHeader) CheckBox2->setChecked(true);
    if (!stored.countInputLines) CountInputLines1->setChecked(false);
    if (!stored.keepOriginalFilename) KeepOriginalFilename1->setChecked(false);
    if (stored.keepQuotedLineBreaks) KeepQuotedLineBreaks1->setChecked(true);
    for (std::size_t i = 0; i < kCompressions.size(); ++i)
        compressionItems_[i]->setChecked(kCompressions[i].choice == stored.compressPackages);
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
    if (split_ && !closeAfterSplit_) {
        // A split is not thrown away by a stray click: the user says so first.
        pw::platform::MessageRequest question;
        question.caption = pw::i18n::Translate(QStringLiteral("Confirmation"));
        question.text = QStringLiteral("A split is running. Stop it and close?");
        question.icon = pw::platform::MessageIcon::Confirmation;
        question.buttons = pw::platform::MessageButton::Yes | pw::platform::MessageButton::No;
        question.defaultButton = pw::platform::MessageButton::No;
        if (dialogs_.ShowMessage(this, question) != pw::platform::MessageButton::Yes || !split_) {
            event->ignore();
            return;
        }
    }
    if (split_) {
        // The run stops first (its open package closed whole); the window closes when it has.
        closeAfterSplit_ = true;
        split_->RequestStop();
        event->ignore();
        return;
    }
    // A workbook being read for its row count is given up: the window does not wait for it.
    if (workbookCountStop_) workbookCountStop_->request_stop();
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
    if (split_) return;  // nothing changes the job while it runs
    if (DroppedPaths(event->mimeData()).isEmpty()) return;
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void TAppForm::dragMoveEvent(QDragMoveEvent* event) {
    if (split_) return;
    if (DroppedPaths(event->mimeData()).isEmpty()) return;
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void TAppForm::dropEvent(QDropEvent* event) {
    if (split_) return;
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
    Button5->setIcon(identity::Picture(QStringLiteral("arrow")));
}

void TAppForm::ClearInputEncoding() {
    for (QAction* item : inputEncodingItems_) item->setChecked(false);
}

void TAppForm::ClearOutputEncoding() {
    for (QAction* item : outputEncodingItems_) item->setChecked(false);
}

void TAppForm::DosyaSec(const QString& dosyaadi) {
    Edit1->setText(dosyaadi);
    if (Edit2->text() == kNone) {
        Edit2->setText(FolderOfFile(dosyaadi));
    }
    InspectInputFile(dosyaadi);
}

void TAppForm::InspectInputFile(const QString& path) {
    const std::string local = LocalPath(path);
    // Another input: what was kept of an earlier workbook goes.
    keptWorkbooks_->KeepOnly(local);
    bool counting = CountInputLines1->isChecked();
    if (counting && pw::engine::IsAboveLargeFileLimit(pw::engine::GetFileSizeBytes(local))) {
        // Too large to count at every choice: the option turns itself off (and says so in the
        // settings), which shows the file again without a count.
        CountInputLines1Click();
        counting = false;
    }

    pw::engine::InputInspection inspection;
    const bool workbook = pw::engine::IsWorkbookPath(local);
    // A compressed file is counted decompressed, all of it: off this thread as well.
    if (counting && (workbook || (pw::engine::GetFileSizeBytes(local) >= 0 &&
                                  pw::engine::IsCompressedFile(local)))) {
        // The spreadsheet application takes seconds: it reads the workbook off this thread.
        if (workbook) SetStatusText(QStringLiteral("Reading Excel File..."));
        ShowBusyProgress();
        workbookCountStop_.emplace();
        const auto cleared = qScopeGuard([this] {
            workbookCountStop_.reset();
            HideProgress();
            SetStatusText(QString());
        });
        const bool records = !workbook && KeepQuotedLineBreaks1->isChecked();
        try {
            RunOffUiThread(this, [&, stop = workbookCountStop_->get_token()] {
                inspection = pw::engine::InspectInputFile(local, true, records,
                                                          keptWorkbooks_.get(), stop);
            });
        } catch (const pw::engine::StopRequested&) {
            return;  // the window is closing
        }
        InputRowCount = inspection.rows.value_or(0);
    } else if (counting) {
        // The count blocks the window; the cursor says so.
        QApplication::setOverrideCursor(Qt::BusyCursor);
        const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
        inspection = pw::engine::InspectInputFile(local, true, KeepQuotedLineBreaks1->isChecked());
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
    if (inspection.spreadsheetMissing)
        ShowGeneralError(dialogs_, this, QString::fromUtf8(pw::engine::kSpreadsheetMissingText));
}

std::int64_t TAppForm::RowsForEstimate() const {
    return SpinEdit1->Number().value_or(static_cast<int>(kEstimateRowsFallback));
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
    request.filters = {QStringLiteral("CSV File (*.csv *.csv.gz *.csv.zst)"),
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
    }
    DegisimKontrol();
}

void TAppForm::Button3Click() { ChooseInputFile(); }
void TAppForm::SelectCSVFile1Click() { ChooseInputFile(); }
void TAppForm::Button4Click() { ChooseOutputFolder(); }
void TAppForm::SelectOutputFolder1Click() { ChooseOutputFolder(); }

// ---- Split ----

pw::engine::SplitJob TAppForm::CurrentSplitJob() const {
    pw::engine::SplitJob job;
    job.outputFolder = LocalPath(Edit2->text());
    job.inputPath = LocalPath(Edit1->text());
    job.rowsPerPackage = SpinEdit1->Value();
    job.firstRowHeader = CheckBox1->isChecked();
    job.repeatHeader = CheckBox2->isChecked();
    job.keepOriginalName = KeepOriginalFilename1->isChecked();
    job.records = KeepQuotedLineBreaks1->isChecked();

    job.inputEncoding = CheckedInputEncoding();
    job.outputEncoding = CheckedOutputEncoding();
    job.extension = OutputExtension.toStdString();
    job.ansiCodePage = pw::platform::ActiveAnsiCodePage();
    job.workbook.csvPath = LocalPath(DataFolder + QStringLiteral("temp.csv"));
    job.workbook.delimiter = ListSeparator.isEmpty() ? ',' : ListSeparator.at(0).toLatin1();
    job.workbook.kept = keptWorkbooks_.get();
    job.compression = CheckedCompression();
    return job;
}

void TAppForm::StremWriterKullanarakDosyalariYaz() {
    if (split_) return;  // one run at a time

    splitOutputFolder_ = Edit2->text();
    closeAfterSplit_ = false;
    // The finish is handed to this window's thread; should the window go first, the posted
    // call goes with it (and the run is stopped and waited for by then).
    split_ = std::make_unique<BackgroundSplit>(CurrentSplitJob(), [this] {
        QMetaObject::invokeMethod(this, &TAppForm::FinishSplit, Qt::QueuedConnection);
    });
    EnterSplitRunState();
    ShowProgress(0);
    splitTimer_->start();
}

bool TAppForm::IsSplitRunning() const { return split_ != nullptr; }

void TAppForm::CancelSplit() {
    if (split_) split_->RequestStop();
}

void TAppForm::SplitTick() {
    if (!split_) return;
    // Only the latest text: the others are already out of date.
    for (const QString& text : split_->observer().TakeStatuses(false)) SetStatusText(text);
    const int percent = split_->observer().Percent();
    if (percent >= 0)
        ShowProgress(percent);
    else
        ShowBusyProgress();
}

void TAppForm::FinishSplit() {
    if (!split_) return;
    splitTimer_->stop();
    // Joins the run's thread, which has nothing left to do.
    const std::unique_ptr<BackgroundSplit> run = std::move(split_);
    for (const QString& text : run->observer().TakeStatuses(true)) SetStatusText(text);
    const bool completed = !run->error() && !run->summary().cancelled;
    if (completed) ShowProgress(100);
    HideProgress();
    LeaveSplitRunState();

    if (run->error()) {
        try {
            std::rethrow_exception(run->error());
        } catch (const pw::engine::FolderError& error) {
            SetStatusText(FailedStatusText(QString::fromUtf8(error.what())));
            pw::platform::MessageRequest box;
            box.caption = pw::i18n::Translate(QStringLiteral("ERROR"));
            box.text = QString::fromUtf8(error.what());
            box.icon = pw::platform::MessageIcon::Error;
            dialogs_.ShowMessage(this, box);
        } catch (const std::exception& error) {
            // The status bar must not go on showing an earlier run's "Completed".
            SetStatusText(FailedStatusText(QString::fromUtf8(error.what())));
            ShowGeneralError(dialogs_, this, QString::fromUtf8(error.what()));
        }
    } else if (completed) {
        pw::platform::MessageRequest box;
        box.caption = pw::i18n::Translate(QStringLiteral("COMPLETE"));
        box.text = QStringLiteral("Completed!\r\rOutput Folder: ") + splitOutputFolder_;
        box.icon = pw::platform::MessageIcon::Information;
        // What the user should know of the packages (an input that ended inside quotes), in the
        // same box.
        const std::vector<std::string>& warnings = run->summary().warnings;
        if (!warnings.empty()) {
            box.text = QStringLiteral("Completed with a warning!");
            for (const std::string& warning : warnings)
                box.text += QStringLiteral("\r\r") + QString::fromStdString(warning) + u'.';
            box.text += QStringLiteral("\r\rOutput Folder: ") + splitOutputFolder_;
            box.icon = pw::platform::MessageIcon::Warning;
        }
        dialogs_.ShowMessage(this, box);
    } else {
        // A cancelled run says what it left, in the status bar only: nothing claims completion.
        SetStatusText(QString::fromStdString(pw::engine::CancelledSummaryText(
            run->summary().packagesWritten, LocalPath(splitOutputFolder_),
            QLocale::system().groupSeparator().toStdString())));
    }

    emit SplitFinished();
    if (closeAfterSplit_) close();
}

void TAppForm::EnterSplitRunState() {
    // The job is fixed now: nothing that would change it, or start another, takes input.
    enabledBeforeSplit_.clear();
    const auto disable = [this](auto* object) {
        enabledBeforeSplit_.emplace_back(object, object->isEnabled());
        object->setEnabled(false);
    };
    for (QWidget* control : std::initializer_list<QWidget*>{Button3, Button4, Label2, SpinEdit1,
                                                            CheckBox1, CheckBox2})
        disable(control);
    for (QAction* item : {SelectCSVFile1, SelectOutputFolder1, Settings1->menuAction()})
        disable(item);
    Button5->setText(QStringLiteral("Cancel"));
    SplitCSVIntoMultipleFiles1->setText(QStringLiteral("Cancel Split"));
    // Cancel stops: its picture says so, not the arrow that starts a split.
    Button5->setIcon(identity::Picture(QStringLiteral("stop")));
    SplitCSVIntoMultipleFiles1->setIcon(identity::Picture(QStringLiteral("stop")));
    cancelShortcut_->setEnabled(true);
}

void TAppForm::LeaveSplitRunState() {
    cancelShortcut_->setEnabled(false);
    Button5->setText(QStringLiteral("Split CSV Into Multiple Files"));
    SplitCSVIntoMultipleFiles1->setText(QStringLiteral("Split CSV Into Multiple Files"));
    Button5->setIcon(identity::Picture(QStringLiteral("arrow")));
    SplitCSVIntoMultipleFiles1->setIcon(identity::Picture(QStringLiteral("arrow")));
    for (const auto& [object, enabled] : enabledBeforeSplit_) {
        if (auto* widget = qobject_cast<QWidget*>(object))
            widget->setEnabled(enabled);
        else if (auto* action = qobject_cast<QAction*>(object))
            action->setEnabled(enabled);
    }
    enabledBeforeSplit_.clear();
}

void TAppForm::ShowProgress(int percent) {
    const bool changed = progressBar_->maximum() == 0 || progressBar_->value() != percent;
    progressBar_->setRange(0, 100);
    progressBar_->setValue(percent);
    progressBar_->setVisible(true);
    if (changed) emit ProgressChanged(percent);
}

void TAppForm::ShowBusyProgress() {
    progressBar_->setRange(0, 0);  // the bar runs back and forth
    progressBar_->setVisible(true);
}

void TAppForm::HideProgress() {
    progressBar_->setVisible(false);
    progressBar_->setRange(0, 100);
    progressBar_->reset();
}

int TAppForm::ProgressValue() const { return progressBar_->value(); }

void TAppForm::Button5Click() {
    if (split_)
        CancelSplit();
    else
        StremWriterKullanarakDosyalariYaz();
}


void TAppForm::SplitCSVIntoMultipleFiles1Click() {
    if (split_)
        CancelSplit();
    else if (Button5->isEnabled())
        Button5->click();
    else
        dialogs_.Beep();
}

// ---- Options ----

// Only one item of a group is ever checked by the handlers; should code leave several checked,
// the first in menu order counts, and with none checked the encoding is ANSI on both sides.
pw::engine::InputChoice TAppForm::CheckedInputEncoding() const {
    for (std::size_t i = 0; i < kInputEncodings.size(); ++i)
        if (inputEncodingItems_[i]->isChecked()) return kInputEncodings[i].choice;
    return pw::engine::InputChoice::Ansi;
}

pw::engine::OutputChoice TAppForm::CheckedOutputEncoding() const {
    for (std::size_t i = 0; i < kOutputEncodings.size(); ++i)
        if (outputEncodingItems_[i]->isChecked()) return kOutputEncodings[i].choice;
    return pw::engine::OutputChoice::Ansi;
}

QAction* TAppForm::InputEncodingItem(pw::engine::InputChoice choice) const {
    return inputEncodingItems_[EncodingIndex(kInputEncodings, choice)];
}

QAction* TAppForm::OutputEncodingItem(pw::engine::OutputChoice choice) const {
    return outputEncodingItems_[EncodingIndex(kOutputEncodings, choice)];
}

void TAppForm::InputEncodingClick(pw::engine::InputChoice choice) {
    ClearInputEncoding();
    InputEncodingItem(choice)->setChecked(true);
    StoreSetting(kKeyInputEncoding, InputEncodingText(choice));
}

pw::engine::Compression TAppForm::CheckedCompression() const {
    for (std::size_t i = 0; i < kCompressions.size(); ++i)
        if (compressionItems_[i]->isChecked()) return kCompressions[i].choice;
    return pw::engine::Compression::None;
}

void TAppForm::CompressionClick(pw::engine::Compression compression) {
    for (std::size_t i = 0; i < kCompressions.size(); ++i)
        compressionItems_[i]->setChecked(kCompressions[i].choice == compression);
    StoreSetting(kKeyCompressPackages, CompressionText(compression));
}

void TAppForm::OutputEncodingClick(pw::engine::OutputChoice choice) {
    ClearOutputEncoding();
    OutputEncodingItem(choice)->setChecked(true);
    StoreSetting(kKeyOutputEncoding, OutputEncodingText(choice));
}

void TAppForm::AutoDetect1Click() { InputEncodingClick(pw::engine::InputChoice::AutoDetect); }
void TAppForm::ANSI1Click() { InputEncodingClick(pw::engine::InputChoice::Ansi); }
void TAppForm::UTF81Click() { InputEncodingClick(pw::engine::InputChoice::Utf8); }
void TAppForm::UTF16BE1Click() { InputEncodingClick(pw::engine::InputChoice::Utf16BE); }
void TAppForm::UTF16LE1Click() { InputEncodingClick(pw::engine::InputChoice::Utf16LE); }
void TAppForm::ANSI2Click() { OutputEncodingClick(pw::engine::OutputChoice::Ansi); }
void TAppForm::UTF82Click() { OutputEncodingClick(pw::engine::OutputChoice::Utf8); }
void TAppForm::UTF8BOM1Click() { OutputEncodingClick(pw::engine::OutputChoice::Utf8Bom); }
void TAppForm::UTF16BEBOM1Click() { OutputEncodingClick(pw::engine::OutputChoice::Utf16BEBom); }
void TAppForm::UTF16LEBOM1Click() { OutputEncodingClick(pw::engine::OutputChoice::Utf16LEBom); }

void TAppForm::OutputFileExtension1Click() {
    pw::platform::InputRequest request;
    request.caption = QStringLiteral("Output File Extension");
    request.prompt = QStringLiteral("Current extension: ") + OutputExtension +
                     QStringLiteral("\r\rEnter new extension:");
    std::optional<QString> entered;
    // "/" (or NUL) would put packages into another folder: the box comes back saying so, with
    // the text as typed, until the text is usable or the box is cancelled.
    while ((entered = dialogs_.InputText(this, request)) &&
           !pw::engine::IsUsableExtension(entered->toStdString())) {
        request.prompt = QStringLiteral("Current extension: ") + OutputExtension +
                         QStringLiteral("\r\r") + QString::fromUtf8(pw::engine::kBadExtensionText) +
                         QStringLiteral(".\rEnter new extension:");
        request.text = *entered;
    }
    if (!entered) return;
    OutputExtension = *entered;  // as typed: no trimming, no dot added, empty allowed
    StoreSetting(kKeyOutputFileExtension, OutputExtension);
}

void TAppForm::CountInputLines1Click() {
    const bool counting = !CountInputLines1->isChecked();
    StoreSetting(kKeyCountInputLines, FlagText(counting));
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
    StoreSetting(kKeyKeepOriginalFilename, FlagText(keep));
    KeepOriginalFilename1->setChecked(keep);
}

// Rows then are records: the input is counted again as such.
void TAppForm::KeepQuotedLineBreaks1Click() {
    const bool keep = !KeepQuotedLineBreaks1->isChecked();
    StoreSetting(kKeyKeepQuotedLineBreaks, FlagText(keep));
    KeepQuotedLineBreaks1->setChecked(keep);
    const QString input = Edit1->text();
    if (input != kNone && QFileInfo(input).isFile()) {
        DosyaSec(input);
        DegisimKontrol();
    }
}

void TAppForm::CheckBox1Click() {
    StoreSetting(kKeyFirstRowHeader, FlagText(CheckBox1->isChecked()));
    if (CheckBox1->isChecked()) {
        CheckBox2->setEnabled(true);
    } else {
        CheckBox2->setChecked(false);
        CheckBox2->setEnabled(false);
    }
}

void TAppForm::CheckBox2Click() {
    StoreSetting(kKeyIncludeHeader, FlagText(CheckBox2->isChecked()));
}

void TAppForm::SpinEdit1Change() {
    const int rows = SpinEdit1->Value();
    StoreSetting(kKeyNumber, QString::number(rows));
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

void TAppForm::Help2Click() { identity::ShowOnlineHelp(shell_, identity::AppProductName); }

void TAppForm::UpdateNotifications1Click() {
    // Takes effect from the next start; the check of this one has ended (the item was disabled).
    const bool on = !UpdateNotifications1->isChecked();
    UpdateNotifications1->setChecked(on);
    pw::online::StoreShowUpdate(pw::online::UpdateCheckStoreFolder(environment_.configFolder),
                                identity::AppWindowTitle, on);
}

void TAppForm::SendFeedback1Click() {
    pw::online::TFeedbackForm form(dialogs_, &pw::online::ExchangeFeedback, this);
    form.exec();
}

void TAppForm::About1Click() {
    pw::about::TAboutBox box(dialogs_, shell_, environment_.programFolder, this);
    box.exec();
}

void TAppForm::Exit1Click() {
    if (split_) {
        close();  // stops the run first, then closes
        return;
    }
    QCoreApplication::quit();
}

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
    DegisimKontrol();
    Button5->click();
}

void TAppForm::TimerCheckerTimer() {
    if (!UpdateCheckStarted) {
        UpdateCheckStarted = true;
        pw::online::UpdateCheckSetup setup;
        setup.appWindowTitle = identity::AppWindowTitle;
        setup.appVersionText = identity::AppVersionText;
        setup.keyStoreFolder = pw::online::UpdateCheckStoreFolder(environment_.configFolder);
        setup.endpoint = environment_.service;
        checker_ = std::make_unique<pw::online::TChecker>(
            std::move(setup), pw::online::NoticeBoxOnInterfaceThread(this, dialogs_));
        return;
    }
    if (!checker_->UpdateCheckDone()) return;
    TimerChecker->stop();
    UpdateNotifications1->setEnabled(true);
    const pw::online::UpdateCheckValues& found = checker_->Values();
    if (found.ShowUpdateValue == 0) UpdateNotifications1->setChecked(false);
    if (found.NewVersionFound) {
        newVer_ = std::make_unique<pw::online::TNewVer>(identity::AppProductName, found.ServerVersion,
                                                        found.DownloadURL, identity::MakerWebSite(), shell_,
                                                        this, &dialogs_);
    }
}

}  // namespace pw::app
