#include "app/split_by_column_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "app/ok_cancel_buttons.h"
#include "i18n/translate.h"

namespace pw::app {

namespace {

using pw::i18n::Translate;

// The columns the list shows without scrolling.
constexpr int kListedColumns = 8;

QString Text(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

QString SplitByColumnDialog::DelimiterText(char delimiter) {
    switch (delimiter) {
    case ',': return QStringLiteral(", ") + Translate(QStringLiteral("(comma)"));
    case ';': return QStringLiteral("; ") + Translate(QStringLiteral("(semicolon)"));
    case '\t': return Translate(QStringLiteral("Tab"));
    case '|': return QStringLiteral("| ") + Translate(QStringLiteral("(pipe)"));
    default: return QString(QChar::fromLatin1(delimiter));
    }
}

QString SplitByColumnDialog::EncodingText(pw::engine::Encoding encoding) {
    using pw::engine::Encoding;
    switch (encoding) {
    case Encoding::Ansi: return QStringLiteral("ANSI");
    case Encoding::Utf8:
    case Encoding::Utf8NoBOM: return QStringLiteral("UTF-8");
    case Encoding::Utf16LE: return QStringLiteral("UTF-16 LE");
    case Encoding::Utf16BE: return QStringLiteral("UTF-16 BE");
    case Encoding::Utf7: return QStringLiteral("UTF-7");
    }
    return {};
}

SplitByColumnDialog::SplitByColumnDialog(const pw::engine::ColumnPreview& preview, bool headerRow,
                                         std::optional<std::int64_t> chosen, bool limitRows,
                                         QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("SplitByColumnDialog"));
    setWindowTitle(Translate(QStringLiteral("Split by Column")));

    std::size_t columnCount = 0;
    for (const auto& record : preview.records) columnCount = std::max(columnCount, record.size());
    const bool titled = headerRow && !preview.records.empty();
    const std::size_t firstRow = titled ? 1 : 0;

    auto* layout = new QVBoxLayout(this);
    auto* info = new QLabel(Translate(QStringLiteral("Delimiter: %1    Encoding: %2"))
                                .arg(DelimiterText(preview.delimiter), EncodingText(preview.encoding)),
                            this);
    info->setObjectName(QStringLiteral("PreviewInfo"));
    layout->addWidget(info);

    table_ = new QTableWidget(static_cast<int>(preview.records.size() - firstRow),
                              static_cast<int>(columnCount), this);
    table_->setObjectName(QStringLiteral("PreviewTable"));
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectColumns);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    QStringList titles;
    for (std::size_t column = 0; column < columnCount; ++column) {
        const bool named = titled && column < preview.records[0].size();
        titles << (named ? Text(preview.records[0][column]) : QString::number(column + 1));
    }
    table_->setHorizontalHeaderLabels(titles);
    for (std::size_t row = firstRow; row < preview.records.size(); ++row) {
        const auto& record = preview.records[row];
        for (std::size_t column = 0; column < record.size(); ++column) {
            table_->setItem(static_cast<int>(row - firstRow), static_cast<int>(column),
                            new QTableWidgetItem(Text(record[column])));
        }
    }
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    table_->resizeColumnsToContents();
    // The table grows with the window, its last column taking the width left over.
    table_->horizontalHeader()->setStretchLastSection(true);
    // Tab leaves the table for the controls below it; the arrow keys move inside it.
    table_->setTabKeyNavigation(false);
    layout->addWidget(table_, 1);

    auto* listTitle = new QLabel(Translate(QStringLiteral("Split by column:")), this);
    layout->addWidget(listTitle);
    columns_ = new QListWidget(this);
    columns_->setObjectName(QStringLiteral("ColumnList"));
    listTitle->setBuddy(columns_);
    columns_->addItem(Translate(QStringLiteral("(none)")));
    for (std::size_t column = 0; column < columnCount; ++column) {
        const QString title = titles[static_cast<int>(column)];
        columns_->addItem(titled ? QString::number(column + 1) + QStringLiteral(": ") + title
                                 : title);
    }
    const int row = chosen && *chosen >= 1 && *chosen <= static_cast<std::int64_t>(columnCount)
                        ? static_cast<int>(*chosen)
                        : 0;
    // Every column in sight up to kListedColumns of them ("(none)" above them); more scroll.
    columns_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const int shownRows = std::min(columns_->count(), kListedColumns + 1);
    columns_->setFixedHeight(columns_->sizeHintForRow(0) * shownRows + 2 * columns_->frameWidth());
    layout->addWidget(columns_);
    // Choosing in the list shows the column in the table, and the other way round. The table
    // follows its selection, never its current cell: Qt makes a cell current when the table
    // takes the focus, which is no choice of the user's.
    connect(columns_, &QListWidget::currentRowChanged, this, [this](int current) {
        if (current >= 1) table_->selectColumn(current - 1);
        else table_->clearSelection();
    });
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        const QModelIndexList selected = table_->selectionModel()->selectedIndexes();
        if (!selected.isEmpty()) columns_->setCurrentRow(selected.first().column() + 1);
    });
    columns_->setCurrentRow(row);

    onePackagePerValue_ =
        new QCheckBox(Translate(QStringLiteral("One package per value (ignore the rows box)")), this);
    onePackagePerValue_->setObjectName(QStringLiteral("OnePackagePerValue"));
    onePackagePerValue_->setChecked(!limitRows);
    layout->addWidget(onePackagePerValue_);
    folderPerValue_ = new QCheckBox(
        Translate(QStringLiteral("A folder per value (column=value), as Spark and DuckDB read partitions")),
        this);
    folderPerValue_->setObjectName(QStringLiteral("FolderPerValue"));
    layout->addWidget(folderPerValue_);

    unavailable_ = new QLabel(this);
    unavailable_->setObjectName(QStringLiteral("ChoiceUnavailable"));
    unavailable_->setWordWrap(true);
    unavailable_->setVisible(false);
    layout->addWidget(unavailable_);

    QDialogButtonBox* const buttons = OkCancelButtons(this);
    layout->addWidget(buttons);

    // Tab goes table, list, check box, buttons; the choice itself has the focus at first.
    setTabOrder(table_, columns_);
    setTabOrder(columns_, onePackagePerValue_);
    setTabOrder(onePackagePerValue_, folderPerValue_);
    setTabOrder(folderPerValue_, buttons->button(QDialogButtonBox::Ok));
    setTabOrder(buttons->button(QDialogButtonBox::Ok), buttons->button(QDialogButtonBox::Cancel));
    columns_->setFocus(Qt::OtherFocusReason);
    resize(std::max(640, sizeHint().width()), std::max(480, sizeHint().height()));
}

void SplitByColumnDialog::MakeChoiceUnavailable(const QString& reason) {
    columns_->setCurrentRow(0);
    columns_->setEnabled(false);
    onePackagePerValue_->setEnabled(false);
    folderPerValue_->setEnabled(false);
    table_->clearSelection();
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    unavailable_->setText(reason);
    unavailable_->setVisible(true);
    table_->setFocus(Qt::OtherFocusReason);
}

std::optional<std::int64_t> SplitByColumnDialog::chosenColumn() const {
    const int row = columns_->currentRow();
    if (row < 1) return std::nullopt;
    return row;
}

QString SplitByColumnDialog::chosenTitle() const {
    const int row = columns_->currentRow();
    if (row < 1) return {};
    return table_->horizontalHeaderItem(row - 1)->text();
}

bool SplitByColumnDialog::limitRows() const { return !onePackagePerValue_->isChecked(); }

void SplitByColumnDialog::SetFolderPerValue(bool on) { folderPerValue_->setChecked(on); }

bool SplitByColumnDialog::folderPerValue() const { return folderPerValue_->isChecked(); }

}  // namespace pw::app
