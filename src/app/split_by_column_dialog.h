#pragma once
// Settings > "Split by Column...": the first rows of the input as the split by column value reads
// them (its columns as the field parser sees them, with the delimiter and the input's encoding
// named above), a list to choose the column or "(none)" for the ordinary split, beside it the
// columns to split by after it (checked, in the order the list shows, which Move Up and Move Down
// change), and whether the rows box limits each value's packages. A wrong delimiter or encoding
// shows here at once, before any split.

#include <QDialog>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

#include "engine/run/split_run.h"

class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTableWidget;

namespace pw::app {

class SplitByColumnDialog final : public QDialog {
    Q_OBJECT

public:
    // headerRow: the first record holds the column titles. chosen: the columns chosen before
    // (1-based, in order), the first selected in the list and the others checked beside it.
    SplitByColumnDialog(const pw::engine::ColumnPreview& preview, bool headerRow,
                        const std::vector<std::int64_t>& chosen, bool limitRows,
                        QWidget* parent = nullptr);

    // The columns chosen (1-based), in order; none: the ordinary split.
    std::vector<std::int64_t> chosenColumns() const;
    // Their titles: the header's names, else their numbers.
    QStringList chosenTitles() const;
    // Each value's packages hold the rows box's rows at most; off: one package per value.
    bool limitRows() const;
    // Each value's packages in a folder "<column>=<value>" of the output folder (--layout hive).
    void SetFolderPerValue(bool on);
    bool folderPerValue() const;
    // No column can be chosen now, for this reason (shown under the list): the preview stays,
    // the choice is "(none)".
    void MakeChoiceUnavailable(const QString& reason);

    // The text naming a delimiter: "; (semicolon)", "Tab", ...
    static QString DelimiterText(char delimiter);
    static QString EncodingText(pw::engine::Encoding encoding);

private:
    // The further columns follow the first: its own item is out of their list.
    void ShowThenBy();
    void MoveThenBy(int step);
    QString TitleOf(std::int64_t column) const;

    QTableWidget* table_ = nullptr;
    QListWidget* columns_ = nullptr;
    QListWidget* thenBy_ = nullptr;  // every column; its data the column (1-based)
    QPushButton* moveUp_ = nullptr;
    QPushButton* moveDown_ = nullptr;
    QLabel* thenByTitle_ = nullptr;
    QCheckBox* onePackagePerValue_ = nullptr;
    QCheckBox* folderPerValue_ = nullptr;
    QLabel* unavailable_ = nullptr;
};

}  // namespace pw::app
