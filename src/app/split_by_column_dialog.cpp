#include "app/split_by_column_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace pw::app {

namespace {

QString Text(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

QString SplitByColumnDialog::DelimiterText(char delimiter) {
    switch (delimiter) {
    case ',': return QStringLiteral(", (comma)");
    case ';': return QStringLiteral("; (semicolon)");
    case '\t': return QStringLiteral("Tab");
    case '|': return QStringLiteral("| (pipe)");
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
    setWindowTitle(QStringLiteral("Split by Column"));

    std::size_t columnCount = 0;
    for (const auto& record : preview.records) columnCount = std::max(columnCount, record.size());
    const bool titled = headerRow && !preview.records.empty();
    const std::size_t firstRow = titled ? 1 : 0;

    auto* layout = new QVBoxLayout(this);
    auto* info = new QLabel(QStringLiteral("Delimiter: ") + DelimiterText(preview.delimiter) +
                                QStringLiteral("    Encoding: ") + EncodingText(preview.encoding),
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
    layout->addWidget(table_, 1);

    layout->addWidget(new QLabel(QStringLiteral("Split by column:"), this));
    columns_ = new QListWidget(this);
    columns_->setObjectName(QStringLiteral("ColumnList"));
    columns_->addItem(QStringLiteral("(none)"));
    for (std::size_t column = 0; column < columnCount; ++column) {
        const QString title = titles[static_cast<int>(column)];
        columns_->addItem(titled ? QString::number(column + 1) + QStringLiteral(": ") + title
                                 : title);
    }
    const int row = chosen && *chosen >= 1 && *chosen <= static_cast<std::int64_t>(columnCount)
                        ? static_cast<int>(*chosen)
                        : 0;
    columns_->setMaximumHeight(columns_->sizeHintForRow(0) * 6 + 4);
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

    limitRows_ = new QCheckBox(QStringLiteral("Limit rows per package (the rows box); off: one "
                                              "package per value"),
                               this);
    limitRows_->setObjectName(QStringLiteral("LimitRows"));
    limitRows_->setChecked(limitRows);
    layout->addWidget(limitRows_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(640, 480);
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

bool SplitByColumnDialog::limitRows() const { return limitRows_->isChecked(); }

}  // namespace pw::app
