// Settings > "Split by Column...": the preview of the input, read off the interface thread, the
// column chosen for this input, and what the window shows of it while it holds: its own panel in
// the status bar, the estimate of the packages per value, and Output Format's workbooks held back.

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "app/app_form.h"
#include "app/app_form_layout.h"
#include "app/local_path.h"
#include "app/off_ui_thread.h"
#include "app/output_format_table.h"
#include "app/settings_values.h"
#include "app/split_by_column_dialog.h"
#include "engine/input/inspection.h"
#include "i18n/translate.h"

namespace pw::app {

namespace {

using pw::i18n::Translate;

}  // namespace

QString TAppForm::ByColumnWorkbooksText() {
    return Translate(QStringLiteral(
        "Packages by column value are not written as workbooks: choose \"(none)\" in Settings > "
        "Split by Column to write workbooks"));
}

bool TAppForm::SplitsByColumn() const {
    return !ByColumns.empty() && ByColumnInput == Edit1->text();
}

void TAppForm::SplitByColumn1Click() {
    const QString input = Edit1->text();
    if (input == kNotChosenText) {
        SetStatusText(Translate(QStringLiteral("Choose an input file first")));
        return;
    }
    // A workbook is read through the spreadsheet application, a compressed file decoded: off
    // this thread, as every long step.
    const pw::engine::SplitJob job = CurrentSplitJob();
    pw::engine::ColumnPreview preview;
    RunOffUiThread(this, [&] {
        pw::engine::SplitObserver quiet;  // nothing to show
        preview = pw::engine::PreviewColumns(job, quiet);
    });
    SplitByColumnDialog dialog(preview, CheckBox1->isChecked(),
                               ByColumnInput == input ? ByColumns : std::vector<std::int64_t>{},
                               ByColumnLimitRows, this);
    if (CheckedOutputFormat() == pw::engine::PackageFormat::Xlsx) {
        dialog.MakeChoiceUnavailable(Translate(QStringLiteral(
            "Packages by column value are not written as workbooks: choose CSV Files in "
            "Settings > Output Format to split by a column")));
    }
    dialog.SetFolderPerValue(ByColumnFolders);
    if (dialog.exec() != QDialog::Accepted) return;
    if (dialog.folderPerValue() != ByColumnFolders) {
        ByColumnFolders = dialog.folderPerValue();
        StoreSetting(kKeySplitByColumnLayout,
                     ByColumnFolders ? QStringLiteral("HIVE") : QStringLiteral("FLAT"));
    }
    if (dialog.limitRows() != ByColumnLimitRows) {
        ByColumnLimitRows = dialog.limitRows();
        StoreSetting(kKeySplitByColumnLimitRows, FlagText(ByColumnLimitRows));
    }
    const bool counted = SplitsByColumn() && dialog.chosenColumns() == ByColumns;
    ByColumns = dialog.chosenColumns();
    // The header's names, while the first row is the header; else the columns go by number.
    ByColumnTitles = CheckBox1->isChecked() ? dialog.chosenTitles() : QStringList();
    ByColumnInput = ByColumns.empty() ? QString() : input;
    if (!counted) CountColumnValuesForEstimate();
    ShowByColumn();
}

void TAppForm::ShowByColumn() {
    const bool on = SplitsByColumn();
    if (on) {
        QStringList titles;
        for (std::size_t k = 0; k < ByColumns.size(); ++k) {
            const bool named = CheckBox1->isChecked() &&
                               k < static_cast<std::size_t>(ByColumnTitles.size()) &&
                               !ByColumnTitles[static_cast<qsizetype>(k)].isEmpty();
            titles << (named ? ByColumnTitles[static_cast<qsizetype>(k)]
                             : QString::number(ByColumns[k]));
        }
        byColumnPanel_->setText(
            (titles.size() == 1 ? Translate(QStringLiteral("By column: %1"))
                                : Translate(QStringLiteral("By columns: %1")))
                .arg(titles.join(QStringLiteral(", "))));
        byColumnPanel_->setToolTip(
            ByColumnLimitRows
                ? Translate(QStringLiteral("Each value's packages hold the rows box's rows at most"))
                : Translate(QStringLiteral("One package per value (ignore the rows box)")));
    }
    byColumnPanel_->setVisible(on);
    // Workbooks are not written by value: the choice is held back where it would be made.
    QAction* workbooks =
        outputFormatItems_[EncodingIndex(kOutputFormats, pw::engine::PackageFormat::Xlsx)];
    workbooks->setEnabled(!on);
    workbooks->setToolTip(on ? ByColumnWorkbooksText() : QString());
    workbooksHeldBack_->setText(
        Translate(QStringLiteral("No workbooks while a column is chosen in Split by Column")));
    workbooksHeldBack_->setToolTip(ByColumnWorkbooksText());
    workbooksHeldBack_->setVisible(on);
    KacDosyaOlusacak(static_cast<std::uint64_t>(InputRowCount),
                     static_cast<std::uint64_t>(RowsForEstimate()));
}

void TAppForm::CountColumnValuesForEstimate() {
    valueRows_.reset();
    // As the rows: counted only while Count Input Lines counts this input.
    if (!SplitsByColumn() || !CountInputLines1->isChecked() || InputRowCount == 0) return;
    const pw::engine::SplitJob job = CurrentSplitJob();
    pw::engine::ValueRowCounts rows;
    ShowBusyProgress();
    const auto hide = qScopeGuard([this] { HideProgress(); });
    try {
        RunOffUiThread(this, [&] {
            pw::engine::SplitObserver quiet;  // nothing to show
            pw::engine::CountColumnValues(job, quiet, [&](const pw::engine::ValueCount& value) {
                ++rows[value.rows];
            });
        });
    } catch (const std::exception&) {
        // No estimate then: the split itself says what is wrong with the input.
        return;
    }
    valueRows_ = std::move(rows);
}

void TAppForm::ShowValueEstimate(std::int64_t rowsPerPackage) {
    // "N files", as the rows' estimate words it; hidden while the values are not counted.
    const std::string estimate =
        valueRows_ ? pw::engine::PackagesText(pw::engine::EstimatedValuePackages(
                         *valueRows_, ByColumnLimitRows ? rowsPerPackage : 0))
                   : std::string();
    Label4->setText(QString::fromStdString(estimate));
    Label4->setVisible(!estimate.empty());
}

}  // namespace pw::app
