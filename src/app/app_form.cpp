#include "app/app_form.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QLayout>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <exception>
#include <utility>

#include "app/app_form_layout.h"
#include "app/compression_table.h"
#include "app/output_format_table.h"
#include "app/data_folder.h"
#include "app/elided_label.h"
#include "app/encoding_table.h"
#include "app/error_box.h"
#include "app/local_path.h"
#include "app/settings_file.h"
#include "app/settings_values.h"
#include "app/spin_edit.h"
#include "app/split_controller.h"
#include "engine/input/converted_workbooks.h"
#include "i18n/interface_language.h"
#include "i18n/translate.h"
#include "identity/application_title.h"
#include "identity/version_info.h"
#include "online/check.h"
#include "online/newversion.h"
#include "platform/ansi_codepage.h"
#include "platform/dialogs.h"
#include "platform/window_placement.h"

namespace pw::app {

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

    split_ = std::make_unique<SplitController>(*this, dialogs_);
    // The question whether to stop the run no longer applies once it has ended.
    connect(split_.get(), &SplitController::Ended, this, [this] {
        if (closeQuestion_) closeQuestion_->Withdraw();
    });
    connect(split_.get(), &SplitController::Finished, this, [this] {
        emit SplitFinished();
        if (split_->closing()) close();
    });
    pw::platform::CentreOnFirstShow(*this);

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
    onTrigger(PackageNames1, &TAppForm::PackageNames1Click);
    for (std::size_t i = 0; i < kCompressions.size(); ++i) {
        connect(compressionItems_[i], &QAction::triggered, this, [this, i] {
            RunAction([this, i] { CompressionClick(kCompressions[i].choice); });
        });
    }
    for (std::size_t i = 0; i < kOutputFormats.size(); ++i) {
        connect(outputFormatItems_[i], &QAction::triggered, this, [this, i] {
            RunAction([this, i] { OutputFormatClick(kOutputFormats[i].choice); });
        });
    }
    onToggle(CountInputLines1, &TAppForm::CountInputLines1Click);
    onToggle(KeepOriginalFilename1, &TAppForm::KeepOriginalFilename1Click);
    onToggle(KeepQuotedLineBreaks1, &TAppForm::KeepQuotedLineBreaks1Click);
    onTrigger(ResettoDefaults1, &TAppForm::ResettoDefaults1Click);
    onTrigger(SplitByColumn1, &TAppForm::SplitByColumn1Click);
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
    LastFolder = stored.lastFolder;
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
    ShowOutputFormat(stored.outputFormat);
    ByColumnLimitRows = stored.splitByColumnLimitRows;
    PackageNameTemplate = stored.packageNameTemplate;
    ByColumnFolders = stored.splitByColumnFolders;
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

bool TAppForm::AskFirst(const QString& question, pw::platform::MessageWithdrawal* withdrawal) {
    pw::platform::MessageRequest box;
    box.caption = pw::i18n::Translate(QStringLiteral("Confirmation"));
    box.text = question;
    box.icon = pw::platform::MessageIcon::Confirmation;
    box.buttons = pw::platform::MessageButton::Yes | pw::platform::MessageButton::No;
    box.defaultButton = pw::platform::MessageButton::No;
    box.withdrawal = withdrawal;
    return dialogs_.ShowMessage(this, box) == pw::platform::MessageButton::Yes;
}

void TAppForm::closeEvent(QCloseEvent* event) {
    if (split_->IsRunning() && !split_->closing()) {
        if (closeQuestion_) {  // asked already: the box is open
            event->ignore();
            return;
        }
        // A split is not thrown away by a stray click: the user says so first. Should the run
        // end while the question is open, the question goes and the window stays.
        pw::platform::MessageWithdrawal withdrawal;
        closeQuestion_ = &withdrawal;
        const bool stop = AskFirst(
            pw::i18n::Translate(QStringLiteral("A split is running. Stop it and close?")),
            &withdrawal);
        closeQuestion_ = nullptr;
        if (!stop) {
            event->ignore();
            return;
        }
    }
    if (split_->IsRunning()) {
        // The run stops first (its open package closed whole); the window closes when it has.
        split_->StopToClose();
        event->ignore();
        return;
    }
    // A workbook being read for its row count is given up: the window does not wait for it.
    if (workbookCountStop_) workbookCountStop_->request_stop();
    event->accept();
    QCoreApplication::quit();
}

// ---- Window state ----

QString TAppForm::StatusText() const { return statusPanel_->text(); }

void TAppForm::SetStatusText(const QString& text) {
    statusPanel_->setText(text);
    emit StatusTextChanged(text);
}

// ---- Split ----

pw::engine::SplitJob TAppForm::CurrentSplitJob() const {
    pw::engine::SplitJob job;
    job.outputFolder = LocalPath(Edit2->text());
    job.inputPath = LocalPath(Edit1->text());
    job.rowsPerPackage = SpinEdit1->Value();
    job.firstRowHeader = CheckBox1->isChecked();
    job.repeatHeader = CheckBox2->isChecked();
    job.keepOriginalName = KeepOriginalFilename1->isChecked();
    job.records = RowsAreRecords();

    job.inputEncoding = CheckedInputEncoding();
    job.outputEncoding = CheckedOutputEncoding();
    job.extension = OutputExtension.toStdString();
    job.nameTemplate = PackageNameTemplate.toStdString();
    job.ansiCodePage = pw::platform::ActiveAnsiCodePage();
    job.workbook.csvPath = LocalPath(DataFolder + QStringLiteral("temp.csv"));
    job.workbook.delimiter = ListSeparator.isEmpty() ? ',' : ListSeparator.at(0).toLatin1();
    job.workbook.kept = keptWorkbooks_.get();
    job.compression = CheckedCompression();
    job.format = CheckedOutputFormat();
    if (SplitsByColumn()) {
        job.byColumn = pw::engine::ColumnChoice{{}, ByColumns.front()};
        for (std::size_t k = 1; k < ByColumns.size(); ++k)
            job.thenByColumns.push_back(pw::engine::ColumnChoice{{}, ByColumns[k]});
        if (!ByColumnLimitRows) job.rowsPerPackage = 0;  // one package per value
        job.hiveLayout = ByColumnFolders;
    }
    return job;
}

void TAppForm::StremWriterKullanarakDosyalariYaz() {
    if (split_->IsRunning()) return;  // one run at a time
    split_->Start(CurrentSplitJob(), Edit2->text());
}

bool TAppForm::IsSplitRunning() const { return split_->IsRunning(); }

void TAppForm::CancelSplit() { split_->RequestStop(); }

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
    if (split_->IsRunning())
        CancelSplit();
    else if (workbookCountStop_)
        CancelCount();  // it is the Cancel of a count off the window's thread
    else
        StremWriterKullanarakDosyalariYaz();
}

void TAppForm::SplitCSVIntoMultipleFiles1Click() {
    if (split_->IsRunning())
        CancelSplit();
    else if (Button5->isEnabled())
        Button5->click();
    else if (const QString why = NothingToSplitText(); !why.isEmpty())
        ShowGeneralError(dialogs_, this, why);
    else
        dialogs_.Beep();
}

// What keeps Split off, as the run would say it.
QString TAppForm::NothingToSplitText() const {
    using pw::i18n::Translate;
    if (Edit1->text() == kNotChosenText)
        return Translate(QStringLiteral("No input file is chosen. Choose one with Select CSV File... first"));
    if (Edit2->text() == kNotChosenText)
        return Translate(
            QStringLiteral("No output folder is chosen. Choose one with Select Output Folder... first"));
    return inputUnusableReason_;
}

void TAppForm::Exit1Click() {
    if (split_->IsRunning()) {
        close();  // stops the run first, then closes
        return;
    }
    QCoreApplication::quit();
}

}  // namespace pw::app
