#pragma once
// Settings > "Split by Column...": the first rows of the input as the split by column value reads
// them (its columns as the field parser sees them, with the delimiter and the input's encoding
// named above), a list to choose the column or "(none)" for the ordinary split, and whether the
// rows box limits each value's packages. A wrong delimiter or encoding shows here at once, before
// any split.

#include <QDialog>
#include <QString>

#include <cstdint>
#include <optional>

#include "engine/run/split_run.h"

class QCheckBox;
class QLabel;
class QListWidget;
class QTableWidget;

namespace pw::app {

class SplitByColumnDialog final : public QDialog {
    Q_OBJECT

public:
    // headerRow: the first record holds the column titles. chosen: the column chosen before
    // (1-based), selected in the list.
    SplitByColumnDialog(const pw::engine::ColumnPreview& preview, bool headerRow,
                        std::optional<std::int64_t> chosen, bool limitRows,
                        QWidget* parent = nullptr);

    // The column chosen (1-based); none: the ordinary split.
    std::optional<std::int64_t> chosenColumn() const;
    // Its title: the header's name, else its number.
    QString chosenTitle() const;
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
    QTableWidget* table_ = nullptr;
    QListWidget* columns_ = nullptr;
    QCheckBox* onePackagePerValue_ = nullptr;
    QCheckBox* folderPerValue_ = nullptr;
    QLabel* unavailable_ = nullptr;
};

}  // namespace pw::app
