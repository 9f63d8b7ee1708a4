// Settings > "Split by Column...": the preview of the input, read off the interface thread, and
// the column chosen for this input.

#include <QCheckBox>
#include <QLineEdit>

#include "app/app_form.h"
#include "app/app_form_layout.h"
#include "app/local_path.h"
#include "app/off_ui_thread.h"
#include "app/settings_values.h"
#include "app/split_by_column_dialog.h"

namespace pw::app {

namespace {

class QuietObserver final : public pw::engine::SplitObserver {
public:
    void status(const std::string&) override {}
};

}  // namespace

void TAppForm::SplitByColumn1Click() {
    const QString input = Edit1->text();
    if (input == kNotChosenText) {
        SetStatusText(QStringLiteral("Choose an input file first"));
        return;
    }
    // A workbook is read through the spreadsheet application, a compressed file decoded: off
    // this thread, as every long step.
    const pw::engine::SplitJob job = CurrentSplitJob();
    pw::engine::ColumnPreview preview;
    RunOffUiThread(this, [&] {
        QuietObserver quiet;
        preview = pw::engine::PreviewColumns(job, quiet);
    });
    SplitByColumnDialog dialog(preview, CheckBox1->isChecked(),
                               ByColumnInput == input ? ByColumn : std::nullopt,
                               ByColumnLimitRows, this);
    if (dialog.exec() != QDialog::Accepted) return;
    if (dialog.limitRows() != ByColumnLimitRows) {
        ByColumnLimitRows = dialog.limitRows();
        StoreSetting(kKeySplitByColumnLimitRows, FlagText(ByColumnLimitRows));
    }
    ByColumn = dialog.chosenColumn();
    ByColumnTitle = dialog.chosenTitle();
    ByColumnInput = ByColumn ? input : QString();
    SetStatusText(ByColumn ? QStringLiteral("Split by column: ") + ByColumnTitle
                           : QStringLiteral("Split by column: (none)"));
}

}  // namespace pw::app
