// The main window's input file and output folder: drops, choosers, the command line's file, and
// what the window shows of a chosen input (its inspection and the package estimate).

#include "app/app_form.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMimeData>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>

#include "app/app_form_layout.h"
#include "app/command_line.h"
#include "app/error_box.h"
#include "app/local_path.h"
#include "app/off_ui_thread.h"
#include "app/settings_values.h"
#include "app/spin_edit.h"
#include "app/split_controller.h"
#include "engine/input/converted_workbooks.h"
#include "engine/input/excel_application.h"
#include "engine/input/excel_conversion.h"
#include "engine/input/inspection.h"
#include "engine/job/run_texts.h"
#include "engine/output/package_naming.h"
#include "engine/output/workbook_package.h"
#include "i18n/translate.h"
#include "identity/pictures.h"
#include "platform/dialogs.h"
#include "platform/file.h"

namespace pw::app {

namespace {

// The folder part of a file path, without a trailing separator except for the root itself.
QString FolderOfFile(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0) return QFileInfo(path).absolutePath();
    if (slash == 0) return QStringLiteral("/");
    return path.left(slash);
}

// The rows per package the estimate falls back to when the field holds no whole number.
constexpr std::int64_t kEstimateRowsFallback = 50;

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
    if (split_->IsRunning()) return;  // nothing changes the job while it runs
    if (DroppedPaths(event->mimeData()).isEmpty()) return;
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void TAppForm::dragMoveEvent(QDragMoveEvent* event) {
    if (split_->IsRunning()) return;
    if (DroppedPaths(event->mimeData()).isEmpty()) return;
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void TAppForm::dropEvent(QDropEvent* event) {
    if (split_->IsRunning()) return;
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

void TAppForm::DegisimKontrol() {
    if (Edit1->text() == kNotChosenText || Edit2->text() == kNotChosenText) return;
    // A file that proved it cannot be split (a damaged workbook) leaves Split off.
    if (inputUnusable_) {
        Button5->setEnabled(false);
        return;
    }
    Button5->setEnabled(true);
    Button5->setIcon(identity::Picture(QStringLiteral("arrow")));
}

void TAppForm::DosyaSec(const QString& dosyaadi) {
    // The column to split by was chosen for one input only.
    if (dosyaadi != ByColumnInput) {
        ByColumns.clear();
        ByColumnTitles.clear();
        ByColumnInput.clear();
    }
    Edit1->setText(dosyaadi);
    if (Edit2->text() == kNotChosenText) {
        Edit2->setText(FolderOfFile(dosyaadi));
    }
    ShowByColumn();
    InspectInputFile(dosyaadi);
    // The same input again: its values are counted afresh, as its rows.
    if (SplitsByColumn()) {
        CountColumnValuesForEstimate();
        ShowByColumn();
    }
}

void TAppForm::InspectInputFile(const QString& path) {
    const std::string local = LocalPath(path);
    // Another input: what was kept of an earlier workbook goes.
    keptWorkbooks_->KeepOnly(local);
    inputUnusable_ = false;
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
        std::optional<pw::engine::InputInspection> counted;
        try {
            counted = CountOffUiThread(local, workbook);
        } catch (const pw::engine::WorkbookError& error) {
            // Nothing of it can be split: Split stays off and the status bar says why, under
            // the box that gives the whole reason.
            inputUnusable_ = true;
            inputUnusableReason_ = QString::fromUtf8(error.what());
            Button5->setEnabled(false);
            SetStatusText(FirstSentence(QString::fromUtf8(error.what())));
            throw;
        }
        if (counted) {
            inspection = *counted;
        } else if (countCancelled_) {
            // Cancelled: the file is the input all the same, shown without its count.
            inspection = pw::engine::InspectInputFile(local, false);
        } else {
            return;  // the window is closing
        }
        InputRowCount = inspection.rows.value_or(0);
    } else if (counting) {
        // The count blocks the window; the cursor says so.
        QApplication::setOverrideCursor(Qt::BusyCursor);
        const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
        inspection = pw::engine::InspectInputFile(local, true, CountRulesOfInput());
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

std::optional<pw::engine::InputInspection> TAppForm::CountOffUiThread(const std::string& local,
                                                                      bool workbook) {
    // The spreadsheet application takes seconds: it reads the workbook off this thread. Nothing
    // of the earlier file's count stays beside this one's name meanwhile.
    if (workbook) SetStatusText(QString::fromUtf8(pw::engine::kReadingWorkbookStatus));
    InputRowCount = 0;
    KacDosyaOlusacak(0, 0);
    ShowBusyProgress();
    workbookCountStop_.emplace();
    countCancelled_ = false;
    // Meanwhile the Split button is its Cancel, as during a split, and Escape cancels too.
    const bool splitEnabled = Button5->isEnabled();
    const QString splitText = Button5->text();
    const QIcon splitIcon = Button5->icon();
    Button5->setText(QStringLiteral("Cancel"));
    Button5->setIcon(identity::Picture(QStringLiteral("stop")));
    Button5->setEnabled(true);
    auto* escape = new QAction(this);
    escape->setObjectName(QStringLiteral("CancelCountShortcut"));
    escape->setShortcut(QKeySequence(Qt::Key_Escape));
    addAction(escape);
    connect(escape, &QAction::triggered, this, &TAppForm::CancelCount);
    const auto cleared = qScopeGuard([&] {
        delete escape;
        Button5->setText(splitText);
        Button5->setIcon(splitIcon);
        Button5->setEnabled(splitEnabled);
        workbookCountStop_.reset();
        HideProgress();
        SetStatusText(QString());
    });

    pw::engine::InputInspection inspection;
    const pw::engine::CountRules rules = CountRulesOfInput();
    try {
        RunOffUiThread(
            this,
            [&, stop = workbookCountStop_->get_token()] {
                inspection = pw::engine::InspectInputFile(local, true, rules,
                                                          keptWorkbooks_.get(), stop);
            },
            Button5);
    } catch (const pw::engine::StopRequested&) {
        return std::nullopt;
    }
    return inspection;
}

void TAppForm::CancelCount() {
    if (!workbookCountStop_) return;
    countCancelled_ = true;
    workbookCountStop_->request_stop();
}

std::int64_t TAppForm::RowsForEstimate() const {
    const std::int64_t rows = SpinEdit1->Number().value_or(static_cast<int>(kEstimateRowsFallback));
    if (CheckedOutputFormat() != pw::engine::PackageFormat::Xlsx) return rows;
    // As the split lowers them to what a sheet holds, the repeated header included.
    const bool header = CheckBox1->isChecked() && CheckBox2->isChecked();
    return std::min(rows, pw::engine::kSheetRows - (header ? 1 : 0));
}

pw::engine::CountRules TAppForm::CountRulesOfInput() const {
    // As the split reads the input: in the chosen encoding (a byte-order mark deciding), and as
    // records when their line breaks are kept. A workbook's rows are its sheet's. The rows the
    // status bar shows are those of the rows box's split, also while a column is chosen.
    pw::engine::CountRules rules = pw::engine::CountRulesOf(CurrentSplitJob());
    rules.records = RowsAreRecords();
    return rules;
}

void TAppForm::KacDosyaOlusacak(std::uint64_t satirsayisi, std::uint64_t kacarsatir) {
    // Split by column value: the packages follow the values, not the rows.
    if (SplitsByColumn()) {
        ShowValueEstimate(static_cast<std::int64_t>(kacarsatir));
        return;
    }
    // What the split writes: the header line is not a data row. Nothing counted, nothing shown.
    const std::string estimate =
        satirsayisi == 0 || kacarsatir == 0
            ? std::string()
            : pw::engine::PackageEstimate(
                  static_cast<std::int64_t>(satirsayisi),
                  {.rowsPerPackage = static_cast<std::int64_t>(kacarsatir),
                   .firstRowHeader = CheckBox1->isChecked()});
    Label4->setText(QString::fromStdString(estimate));
    Label4->setVisible(!estimate.empty());
}

// ---- Choosers ----

void TAppForm::RememberFolder(const QString& folder) {
    if (folder.isEmpty() || folder == LastFolder) return;
    LastFolder = folder;
    StoreSetting(kKeyLastFolder, folder);
}

void TAppForm::ChooseInputFile() {
    pw::platform::OpenFileRequest request;
    request.filters = {QStringLiteral("CSV File (*.csv *.csv.gz *.csv.zst)"),
                       QStringLiteral("Excel File (*.xls *.xlsx)"),
                       QStringLiteral("Any File (*)")};
    request.defaultSuffix = QStringLiteral("csv");
    // Where the current input is, else where the user last was.
    request.startFolder =
        Edit1->text() == kNotChosenText ? LastFolder : FolderOfFile(Edit1->text());
    // Also when the chosen file cannot be counted: it is the input all the same.
    const auto check = qScopeGuard([this] { DegisimKontrol(); });
    if (const auto chosen = dialogs_.ChooseOpenFile(this, request)) {
        RememberFolder(FolderOfFile(*chosen));
        DosyaSec(*chosen);
    }
}

void TAppForm::ChooseOutputFolder() {
    pw::platform::FolderRequest request;
    request.title = QStringLiteral("Select folder:");
    request.acceptLabel = QStringLiteral("Select");
    // The current output folder, else where the user last was.
    request.startFolder = Edit2->text() == kNotChosenText ? LastFolder : Edit2->text();
    request.proposedName = request.startFolder;
    if (const auto chosen = dialogs_.ChooseFolder(this, request); chosen && !chosen->isEmpty()) {
        RememberFolder(*chosen);
        Edit2->setText(*chosen);
    }
    DegisimKontrol();
}

void TAppForm::Button3Click() { ChooseInputFile(); }
void TAppForm::SelectCSVFile1Click() { ChooseInputFile(); }
void TAppForm::Button4Click() { ChooseOutputFolder(); }
void TAppForm::SelectOutputFolder1Click() { ChooseOutputFolder(); }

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
    RememberFolder(FromLocalPath(candidate));
    Edit2->setText(FromLocalPath(candidate));
    DegisimKontrol();
    Button5->click();
}

}  // namespace pw::app
