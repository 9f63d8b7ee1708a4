/*
 * Shows the first records of the input in a table and lets the user choose the column to split by,
 * then further columns in an order of their own. The choice lives in the widgets: the current row
 * of the first list is the first column, and the checked items of the second list follow it from
 * top to bottom. Table and first list mirror each other through their signals, and ShowThenBy
 * brings the second list in line after each change. chosenColumns reads the result back. Columns
 * are numbered from 1, while the table's own indexes start at 0.
 */
#include "app/split_by_column_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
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

// The length is passed along, so a zero byte inside a field does not cut the text short.
QString Text(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

// Punctuation is hard to make out in a label, so its name stands beside it; a tab has nothing to
// show and gets the name alone.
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
    // Both forms read the same to the user; the byte-order mark is not mentioned.
    case Encoding::Utf8:
    case Encoding::Utf8NoBOM: return QStringLiteral("UTF-8");
    case Encoding::Utf16LE: return QStringLiteral("UTF-16 LE");
    case Encoding::Utf16BE: return QStringLiteral("UTF-16 BE");
    case Encoding::Utf7: return QStringLiteral("UTF-7");
    }
    return {};
}

// chosen holds column numbers from 1, the first column in front and the others in their order.
// Numbers the preview does not have are passed over.
SplitByColumnDialog::SplitByColumnDialog(const pw::engine::ColumnPreview& preview, bool headerRow,
                                         const std::vector<std::int64_t>& chosen, bool limitRows,
                                         QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("SplitByColumnDialog"));
    setWindowTitle(Translate(QStringLiteral("Split by Column")));

    // Records may differ in length; the widest one sets the number of columns.
    std::size_t columnCount = 0;
    for (const auto& record : preview.records) columnCount = std::max(columnCount, record.size());
    // Without the check for records, an empty preview would read a header that is not there, and
    // the row count below would be 0 - 1 in an unsigned type.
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
    // Together with single selection, a click on any cell selects its whole column, one column at
    // a time.
    table_->setSelectionBehavior(QAbstractItemView::SelectColumns);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    QStringList titles;
    for (std::size_t column = 0; column < columnCount; ++column) {
        // A header shorter than the widest record leaves columns without a name, and they show
        // their number: with 3 header fields and a row of 5, the last two are titled "4" and "5".
        const bool named = titled && column < preview.records[0].size();
        titles << (named ? Text(preview.records[0][column]) : QString::number(column + 1));
    }
    table_->setHorizontalHeaderLabels(titles);
    for (std::size_t row = firstRow; row < preview.records.size(); ++row) {
        const auto& record = preview.records[row];
        // Runs to the record's own length; the cells a short record lacks get no item and stay
        // blank.
        for (std::size_t column = 0; column < record.size(); ++column) {
            table_->setItem(static_cast<int>(row - firstRow), static_cast<int>(column),
                            new QTableWidgetItem(Text(record[column])));
        }
    }
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // Measures what is in the table, so it comes after the titles and cells are set.
    table_->resizeColumnsToContents();
    // The table grows with the window, its last column taking the width left over.
    table_->horizontalHeader()->setStretchLastSection(true);
    // Tab leaves the table for the controls below it; the arrow keys move inside it.
    table_->setTabKeyNavigation(false);
    layout->addWidget(table_, 1);

    // The first column's list, and beside it the columns after it.
    auto* lists = new QGridLayout();
    auto* listTitle = new QLabel(Translate(QStringLiteral("Split by column:")), this);
    lists->addWidget(listTitle, 0, 0);
    columns_ = new QListWidget(this);
    columns_->setObjectName(QStringLiteral("ColumnList"));
    listTitle->setBuddy(columns_);
    // Takes row 0, so that the row of every other item equals its column number. The selection
    // code and chosenColumns rely on this.
    columns_->addItem(Translate(QStringLiteral("(none)")));
    for (std::size_t column = 0; column < columnCount; ++column) {
        const QString title = titles[static_cast<int>(column)];
        // With a header the item reads like "2: City"; without one the title is already the number
        // and is not repeated.
        columns_->addItem(titled ? QString::number(column + 1) + QStringLiteral(": ") + title
                                 : title);
    }
    // Keeps out column numbers beyond this preview. One let through would make the item lookup for
    // the second list return null.
    const auto inPreview = [columnCount](std::int64_t column) {
        return column >= 1 && column <= static_cast<std::int64_t>(columnCount);
    };
    const int row = !chosen.empty() && inPreview(chosen.front()) ? static_cast<int>(chosen.front())
                                                                 : 0;
    // Every column in sight up to kListedColumns of them ("(none)" above them); more scroll.
    columns_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With 3 columns, 4 rows are shown; with 20 columns, 9 rows are shown and the rest scroll.
    const int shownRows = std::min(columns_->count(), kListedColumns + 1);
    const int listHeight =
        columns_->sizeHintForRow(0) * shownRows + 2 * columns_->frameWidth();
    columns_->setFixedHeight(listHeight);
    lists->addWidget(columns_, 1, 0);

    // The columns after the first: those chosen before first and checked, in their order.
    thenByTitle_ = new QLabel(Translate(QStringLiteral("Then by (in this order):")), this);
    thenByTitle_->setObjectName(QStringLiteral("ThenByTitle"));
    lists->addWidget(thenByTitle_, 0, 1);
    thenBy_ = new QListWidget(this);
    thenBy_->setObjectName(QStringLiteral("ThenByList"));
    thenByTitle_->setBuddy(thenBy_);
    thenBy_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    thenBy_->setFixedHeight(listHeight);
    // Example with 4 columns and chosen 2, 4, 1: the order starts as 4, 1, both to be checked, and
    // the loop after it appends 2 and 3 unchecked, giving 4, 1, 2, 3.
    std::vector<std::int64_t> order;
    for (std::size_t k = 1; k < chosen.size(); ++k) {
        if (inPreview(chosen[k])) order.push_back(chosen[k]);
    }
    const std::size_t checked = order.size();
    // The first column is listed too. ShowThenBy hides it, so that another first column can be
    // chosen later without rebuilding the list.
    for (std::int64_t column = 1; column <= static_cast<std::int64_t>(columnCount); ++column) {
        if (std::find(order.begin(), order.end(), column) == order.end()) order.push_back(column);
    }
    for (std::size_t k = 0; k < order.size(); ++k) {
        auto* item = new QListWidgetItem(columns_->item(static_cast<int>(order[k]))->text(), thenBy_);
        // The item carries its column number, since its row stops telling it once items are moved.
        item->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(order[k]));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(k < checked ? Qt::Checked : Qt::Unchecked);
    }
    lists->addWidget(thenBy_, 1, 1);
    auto* moves = new QVBoxLayout();
    moveUp_ = new QPushButton(Translate(QStringLiteral("Move &Up")), this);
    moveUp_->setObjectName(QStringLiteral("MoveUp"));
    moveDown_ = new QPushButton(Translate(QStringLiteral("Move &Down")), this);
    moveDown_->setObjectName(QStringLiteral("MoveDown"));
    // Enter still means OK while they have the focus.
    moveUp_->setAutoDefault(false);
    moveDown_->setAutoDefault(false);
    moves->addWidget(moveUp_);
    moves->addWidget(moveDown_);
    moves->addStretch(1);
    lists->addLayout(moves, 1, 2);
    connect(moveUp_, &QPushButton::clicked, this, [this] { MoveThenBy(-1); });
    connect(moveDown_, &QPushButton::clicked, this, [this] { MoveThenBy(1); });
    // Gives the move buttons an item to act on; if it is the hidden one, ShowThenBy goes on to one
    // in sight.
    thenBy_->setCurrentRow(0);
    layout->addLayout(lists);
    // Choosing in the list shows the column in the table, and the other way round. The table
    // follows its selection, never its current cell: Qt makes a cell current when the table
    // takes the focus, which is no choice of the user's.
    connect(columns_, &QListWidget::currentRowChanged, this, [this](int current) {
        // Row n is table column n - 1. The selection handler then sets the same row again, which
        // changes nothing and so ends the exchange of signals.
        if (current >= 1) table_->selectColumn(current - 1);
        else table_->clearSelection();
        ShowThenBy();
    });
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        const QModelIndexList selected = table_->selectionModel()->selectedIndexes();
        // An empty selection is ignored: it comes from choosing "(none)", where the list is
        // already right.
        if (!selected.isEmpty()) columns_->setCurrentRow(selected.first().column() + 1);
    });
    // Set after the connections are made, so that the column chosen before is also selected in the
    // table.
    columns_->setCurrentRow(row);
    // Called directly as well, because the list signals only when its current row really changes.
    ShowThenBy();

    onePackagePerValue_ =
        new QCheckBox(Translate(QStringLiteral("One package per value (ignore the rows box)")), this);
    onePackagePerValue_->setObjectName(QStringLiteral("OnePackagePerValue"));
    // The box says the opposite of the flag; limitRows() turns it round again.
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

    // Tab goes table, lists, check boxes, buttons; the choice itself has the focus at first.
    setTabOrder(table_, columns_);
    setTabOrder(columns_, thenBy_);
    setTabOrder(thenBy_, moveUp_);
    setTabOrder(moveUp_, moveDown_);
    setTabOrder(moveDown_, onePackagePerValue_);
    setTabOrder(onePackagePerValue_, folderPerValue_);
    setTabOrder(folderPerValue_, buttons->button(QDialogButtonBox::Ok));
    setTabOrder(buttons->button(QDialogButtonBox::Ok), buttons->button(QDialogButtonBox::Cancel));
    columns_->setFocus(Qt::OtherFocusReason);
    resize(std::max(640, sizeHint().width()), std::max(480, sizeHint().height()));
}

// Hides the first column in the second list and shows the others. The check mark is lost for good:
// if 3 is checked and then chosen first, it comes back unchecked when another column is chosen
// first. With "(none)" no item matches row 0 and nothing is hidden.
void SplitByColumnDialog::ShowThenBy() {
    const int first = columns_->currentRow();
    for (int k = 0; k < thenBy_->count(); ++k) {
        QListWidgetItem* item = thenBy_->item(k);
        const bool isFirst = item->data(Qt::UserRole).toLongLong() == first;
        // Chosen first, it is not chosen again after.
        if (isFirst) item->setCheckState(Qt::Unchecked);
        item->setHidden(isFirst);
    }
    // Only a column chosen first has columns after it.
    const bool on = first >= 1 && columns_->isEnabled() && thenBy_->count() > 1;
    // The list counts the hidden first column as well, so a single item means there is nothing to
    // choose after it.
    for (QWidget* widget : {static_cast<QWidget*>(thenByTitle_), static_cast<QWidget*>(thenBy_),
                            static_cast<QWidget*>(moveUp_), static_cast<QWidget*>(moveDown_)}) {
        widget->setEnabled(on);
    }
    // The move buttons act on the current item, so it must be one the user can see.
    if (QListWidgetItem* current = thenBy_->currentItem(); current && current->isHidden()) {
        for (int k = 0; k < thenBy_->count(); ++k) {
            if (!thenBy_->item(k)->isHidden()) {
                thenBy_->setCurrentRow(k);
                break;
            }
        }
    }
}

// step is -1 for up and 1 for down. In 4, 1, 2, 3 with 2 hidden, moving 3 up skips the hidden row
// and gives 4, 3, 1, 2.
void SplitByColumnDialog::MoveThenBy(int step) {
    const int from = thenBy_->currentRow();
    if (from < 0) return;
    // Past a hidden item (the first column's) to the next one in sight.
    int to = from + step;
    while (to >= 0 && to < thenBy_->count() && thenBy_->item(to)->isHidden()) to += step;
    // Nothing in sight lies further that way, so the item stays where it is.
    if (to < 0 || to >= thenBy_->count()) return;
    // Taking the item out hands it to this method until insertItem gives it back. Removal closes
    // the gap, so the same index also fits moving down: A, B, C with A moved to 1 becomes B, A, C.
    QListWidgetItem* item = thenBy_->takeItem(from);
    thenBy_->insertItem(to, item);
    // Taking the item out made another one current; setting it back lets repeated clicks keep
    // moving the same column.
    thenBy_->setCurrentItem(item);
}

// Leaves the preview readable but takes the choice away: with row 0 current, chosenColumns returns
// nothing, whatever is still checked in the second list. The two check boxes are disabled but keep
// their state.
void SplitByColumnDialog::MakeChoiceUnavailable(const QString& reason) {
    columns_->setCurrentRow(0);
    columns_->setEnabled(false);
    // Run again because it also looks at whether the first list is enabled.
    ShowThenBy();
    onePackagePerValue_->setEnabled(false);
    folderPerValue_->setEnabled(false);
    table_->clearSelection();
    // Without this, a click in the table would still set the current row of the disabled list
    // through the selection handler.
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    unavailable_->setText(reason);
    unavailable_->setVisible(true);
    // The disabled list cannot hold the focus, and the table can still be scrolled with the keys.
    table_->setFocus(Qt::OtherFocusReason);
}

// The first column, then the checked ones in the order shown: with 2 first and the list 4 checked,
// 1 unchecked, 3 checked, the result is 2, 4, 3. Empty when "(none)" is current or no row is.
std::vector<std::int64_t> SplitByColumnDialog::chosenColumns() const {
    const int first = columns_->currentRow();
    if (first < 1) return {};
    std::vector<std::int64_t> chosen{first};
    for (int k = 0; k < thenBy_->count(); ++k) {
        const QListWidgetItem* item = thenBy_->item(k);
        if (!item->isHidden() && item->checkState() == Qt::Checked) {
            chosen.push_back(item->data(Qt::UserRole).toLongLong());
        }
    }
    return chosen;
}

// column must be one of the preview's, counted from 1; for any other there is no header item to
// read. The text comes without the number the lists put before it.
QString SplitByColumnDialog::TitleOf(std::int64_t column) const {
    return table_->horizontalHeaderItem(static_cast<int>(column) - 1)->text();
}

// Has the same length and order as chosenColumns, so the two can be matched by index.
QStringList SplitByColumnDialog::chosenTitles() const {
    QStringList titles;
    for (const std::int64_t column : chosenColumns()) titles << TitleOf(column);
    return titles;
}

bool SplitByColumnDialog::limitRows() const { return !onePackagePerValue_->isChecked(); }

void SplitByColumnDialog::SetFolderPerValue(bool on) { folderPerValue_->setChecked(on); }

bool SplitByColumnDialog::folderPerValue() const { return folderPerValue_->isChecked(); }

}  // namespace pw::app
