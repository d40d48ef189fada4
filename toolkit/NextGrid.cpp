/*
 * Drives the results table for duplicate files: the constructor wires a private TNextGridModel,
 * cell delegates and header and selection signals, and the other methods turn selection, sorting,
 * check toggles and keys into model calls and the grid's signals. Every one-row command reads
 * SelectedRow, so keys, the keyboard's context menu and check toggling act on the highlighted row
 * rather than on a bare current cell. Sorting either reorders the model's rows, keeping the same
 * file current, or, with PreserveGroupOrder on, only moves the indicator and emits AfterSort.
 * Group commands treat only the rows next to the selected one that share its group as that group.
 * CheckedCountsCaption formats the finder's checked and grouped totals.
 */
#include "toolkit/NextGrid.h"

#include "engine/DFinder.h"
#include "engine/SettingsUnit.h"
#include "engine/ZYUtils.h"
#include "toolkit/NextGridDelegates.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>

#include <algorithm>

namespace {

// The columns' initial widths, by index.
constexpr int ColumnWidths[DupGridColumnCount] = {40, 100, 140, 75, 110, 110, 110, 90, 50};
// Room for the file-type icon (16 pixels at one pixel below the row's top) in every row.
constexpr int MinimumRowHeight = 18;

} // namespace

TNextGrid::TNextGrid(QWidget* parent)
    : QTableView(parent)
    , FModel(new TNextGridModel(this))
{
    setObjectName(QStringLiteral("DupGrid"));
    setAccessibleName(QStringLiteral("Duplicate files"));
    setModel(FModel);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);
    setWordWrap(false);
    setShowGrid(true);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);

    QHeaderView* rows = verticalHeader();
    rows->hide();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    // Row height is the font's height plus 4, but never below MinimumRowHeight: a 13-pixel font
    // gives 17, so 18 is used.
    rows->setDefaultSectionSize(std::max(fontMetrics().height() + 4, MinimumRowHeight));

    QHeaderView* columns = horizontalHeader();
    columns->setSectionsMovable(true);
    columns->setSectionsClickable(true);
    columns->setHighlightSections(false);
    columns->setDefaultAlignment(Qt::AlignCenter);
    columns->setStretchLastSection(false);
    columns->setSortIndicatorShown(true);
    // Section -1 fails SortedColumnOf's range check, so SortedColumn starts at -1 and
    // ResortResults does nothing until a header sorts.
    columns->setSortIndicator(-1, Qt::AscendingOrder);
    for (int column = 0; column < DupGridColumnCount; ++column) {
        columns->resizeSection(column, ColumnWidths[column]);
    }

    // The default delegate paints every column without its own delegate. Each delegate keeps
    // references to the model and the header, which both live as long as the grid.
    setItemDelegate(new TGridCellDelegate(*FModel, *columns, this));
    setItemDelegateForColumn(CheckBoxColumn, new TCheckBoxCellDelegate(*FModel, *columns, this));
    setItemDelegateForColumn(
        FileNameColumn, new TFileNameCellDelegate(*FModel, *columns, FIcons, this));
    setItemDelegateForColumn(
        SimilarityColumn, new TSimilarityCellDelegate(*FModel, *columns, this));

    // A press comes before the click, and the header flips its indicator before it reports the
    // click, so this saves the indicator HeaderClicked must restore for the check-box column.
    connect(columns, &QHeaderView::sectionPressed, this, [this, columns](int) {
        FIndicatorColumn = SortedColumnOf(*columns);
        FIndicatorOrder = columns->sortIndicatorOrder();
    });
    connect(columns, &QHeaderView::sectionClicked, this, &TNextGrid::HeaderClicked);
    // Rows without a record, such as separators, ignore double clicks.
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid() && Record(index.row()) != nullptr) {
            Q_EMIT CellDblClick(index.column(), index.row());
        }
    });
    // The check-box delegate's setData ends here, so only a user's click on a box reports Change
    // for column 0.
    connect(FModel, &TNextGridModel::CheckCellChanged, this, [this](int row) {
        viewport()->update();
        Q_EMIT Change(CheckBoxColumn, row);
    });
    // This fires only when the row changes, not the column, and an invalid current index after a
    // reset emits nothing.
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
        [this](const QModelIndex& current, const QModelIndex&) {
            if (current.isValid()) {
                Q_EMIT SelectCell(current.column(), current.row());
            }
        });
}

void TNextGrid::SetSettings(const TSettings* settings)
{
    FModel->SetSettings(settings);
    // Settings affect colours, so visible cells are repainted.
    viewport()->update();
}

void TNextGrid::SetRows(std::vector<TGridRow> rows, std::int32_t fileCount)
{
    FModel->SetRows(std::move(rows), fileCount);
}

void TNextGrid::ClearRows()
{
    FModel->ClearRows();
}

std::int32_t TNextGrid::RemoveRowsIf(const std::function<bool(TDImage*)>& doomed)
{
    return FModel->RemoveRowsIf(doomed);
}

std::int32_t TNextGrid::GroupNumber(std::int32_t row) const
{
    // A row outside the grid gives 0 instead of reaching the model.
    return row >= 0 && row < RowCount() ? FModel->Row(row).GroupNumber : 0;
}

std::int32_t TNextGrid::SelectedRow() const
{
    const QModelIndex current = currentIndex();
    if (current.isValid() && selectionModel()->isSelected(current)) {
        return current.row();
    }
    // One highlighted row: every range of the selection covers just that row.
    std::int32_t only = -1;
    // With whole-row selection each range spans full rows. Ranges 5–5 and 5–5 (one per column
    // block) give 5; a range 5–6, or ranges 5 and 7, give -1; an empty selection gives -1.
    for (const QItemSelectionRange& range : selectionModel()->selection()) {
        if (range.top() != range.bottom() || (only >= 0 && only != range.top())) {
            return -1;
        }
        only = range.top();
    }
    return only;
}

bool TNextGrid::HasSelectedRows() const
{
    return selectionModel()->hasSelection();
}

std::vector<std::int32_t> TNextGrid::SelectedRows() const
{
    std::vector<std::int32_t> selected;
    for (const QItemSelectionRange& range : selectionModel()->selection()) {
        for (int row = range.top(); row <= range.bottom(); ++row) {
            selected.push_back(row);
        }
    }
    // Ranges can repeat or overlap rows, so the list is sorted and duplicates dropped.
    std::sort(selected.begin(), selected.end());
    selected.erase(std::unique(selected.begin(), selected.end()), selected.end());
    return selected;
}

int TNextGrid::CurrentColumnOrFirst() const
{
    const QModelIndex current = currentIndex();
    // With no current cell, the check-box column is used so the index stays valid.
    return current.isValid() ? current.column() : CheckBoxColumn;
}

void TNextGrid::SelectRow(std::int32_t row)
{
    if (row < 0 || row >= RowCount()) {
        return;
    }
    const QModelIndex target = FModel->index(row, CurrentColumnOrFirst());
    // ClearAndSelect with Rows makes the target the current and only highlighted row, so
    // SelectedRow returns it afterwards.
    selectionModel()->setCurrentIndex(
        target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(target);
}

int TNextGrid::SortedColumn() const
{
    return SortedColumnOf(*horizontalHeader());
}

bool TNextGrid::SortedDescending() const
{
    return horizontalHeader()->sortIndicatorOrder() == Qt::DescendingOrder;
}

void TNextGrid::HeaderClicked(int column)
{
    QHeaderView* columns = horizontalHeader();
    if (column == CheckBoxColumn) {
        // The check-box column does not sort: the header's click moved the indicator there.
        columns->setSortIndicator(FIndicatorColumn, FIndicatorOrder);
        return;
    }
    // The header has already flipped the indicator for this click, so its new order is the sort
    // direction.
    SortByColumn(column, columns->sortIndicatorOrder() == Qt::DescendingOrder);
}

void TNextGrid::SortByColumn(int column, bool descending)
{
    if (column < 0 || column >= DupGridColumnCount) {
        return;
    }
    horizontalHeader()->setSortIndicator(
        column, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    // Only the indicator moves; columns before FileNameColumn emit nothing, so the finder is never
    // asked to sort by them.
    if (FModel->Settings().PreserveGroupOrder) {
        // Every pair of rows compares equal: the rows stay, and the finder's groups are sorted.
        if (column >= FileNameColumn) {
            Q_EMIT AfterSort(column, descending);
        }
        return;
    }
    // Row numbers change in the sort, so the record pointer is kept and its new row found by a
    // linear search afterwards; with no highlighted row Record(-1) is null and nothing is
    // reselected.
    const TDImage* current = Record(SelectedRow());
    const int currentColumn = CurrentColumnOrFirst();
    FModel->SortRows(column, descending);
    if (current != nullptr) {
        for (std::int32_t row = 0; row < RowCount(); ++row) {
            if (Record(row) == current) {
                const QModelIndex target = FModel->index(row, currentColumn);
                selectionModel()->setCurrentIndex(
                    target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
                scrollTo(target);
                break;
            }
        }
    }
}

void TNextGrid::ResortResults()
{
    const int column = SortedColumn();
    if (column < 0) {
        return;
    }
    // The check-box column cannot sort, so an indicator left there resorts by file name.
    SortByColumn(column == CheckBoxColumn ? FileNameColumn : column, SortedDescending());
}

bool TNextGrid::SameGroup(std::int32_t a, std::int32_t b) const
{
    const TDImage* first = Record(a);
    const TDImage* second = Record(b);
    if (first == nullptr || second == nullptr) {
        return false;
    }
    // One record is in its own group even when it belongs to no group.
    if (first == second) {
        return true;
    }
    const TDGroup* group = first->Group.load();
    return group != nullptr && group == second->Group.load();
}

bool TNextGrid::IsFirstMember(std::int32_t row, const TDGroup* group) const
{
    const TDImage* image = Record(row);
    if (image == nullptr) {
        return false;
    }
    if (group == nullptr) {
        group = image->Group.load();
    }
    // Passing a group tests membership at its head even when the row's file belongs to another
    // group; an empty group gives false.
    return group != nullptr && group->Count() > 0 && (*group)[0] == image;
}

void TNextGrid::ToggleSelectedCheck()
{
    const std::int32_t row = SelectedRow();
    const TDImage* image = Record(row);
    if (image == nullptr) {
        return;
    }
    // State 0 becomes checked; any other state, not only 2, becomes unchecked.
    FModel->SetUserCheck(row, image->CheckState == 0);
    viewport()->update();
    Q_EMIT Change(CurrentColumnOrFirst(), row);
}

bool TNextGrid::UncheckSelectedGroup()
{
    const std::int32_t row = SelectedRow();
    if (Record(row) == nullptr) {
        return false;
    }
    std::int32_t first = row;
    // Rows of the group are found by walking outwards while neighbours share it: with a group in
    // rows 4–7 and row 6 selected, first ends at 4 and last at 7.
    while (first > 0 && SameGroup(first - 1, row)) {
        --first;
    }
    std::int32_t last = row;
    while (last + 1 < RowCount() && SameGroup(last + 1, row)) {
        ++last;
    }
    for (std::int32_t at = first; at <= last; ++at) {
        // Records are changed directly, so RefreshRows must follow for the model to report the new
        // states.
        Record(at)->CheckState = 0;
    }
    FModel->RefreshRows(first, last);
    viewport()->update();
    Q_EMIT Change(CurrentColumnOrFirst(), row);
    return true;
}

void TNextGrid::SelectPreviousGroup()
{
    const std::int32_t row = SelectedRow();
    if (row <= 0) {
        return;
    }
    std::int32_t at = row;
    // The first walk leaves the selected row's group; with groups in rows 0–2 and 3–5 and row 4
    // selected, at stops at 2.
    while (at > 0 && SameGroup(at, row)) {
        --at;
    }
    const TDImage* image = Record(at);
    const TDGroup* target = image != nullptr ? image->Group.load() : nullptr;
    // The second walk moves back to the head of that earlier group (row 0 in the example),
    // stopping at row 0 at the latest.
    while (at > 0 && !IsFirstMember(at, target)) {
        --at;
    }
    SelectRow(at);
}

void TNextGrid::SelectNextGroup()
{
    const std::int32_t row = SelectedRow();
    const std::int32_t last = RowCount() - 1;
    if (row < 0 || row >= last) {
        return;
    }
    std::int32_t at = row;
    // Groups in rows 0–2 and 3–5 with row 1 selected: the first walk stops at 3, which is a first
    // member, so 3 is selected; both walks stop at the last row.
    while (at < last && SameGroup(at, row)) {
        ++at;
    }
    while (at < last && !IsFirstMember(at)) {
        ++at;
    }
    SelectRow(at);
}

void TNextGrid::ApplyColumnVisibility(std::int32_t mask)
{
    // Bit 0 of the mask is never read.
    setColumnHidden(CheckBoxColumn, false);
    for (int column = 1; column < DupGridColumnCount; ++column) {
        setColumnHidden(column, !IsBitSet(mask, std::uint8_t(column)));
    }
}

void TNextGrid::SetSimilarityLowBound(int bound)
{
    // Only the low bound changes; the high bound is passed back unchanged.
    FModel->SetSimilarityBounds(bound, FModel->SimilarityHighBound());
}

void TNextGrid::RefreshChecks()
{
    FModel->RefreshChecks();
    viewport()->update();
}

bool TNextGrid::event(QEvent* event)
{
    if (event->type() == QEvent::ContextMenu) {
        auto* request = static_cast<QContextMenuEvent*>(event);
        const std::int32_t row = SelectedRow();
        // Mouse requests, and keyboard requests with no highlighted row, go to the view unchanged.
        if (request->reason() == QContextMenuEvent::Keyboard && row >= 0) {
            // Qt asks for the keyboard's menu at the current cell, which Ctrl and an arrow key
            // move away from the highlight; the menu belongs beside the row it acts on.
            const QModelIndex target = FModel->index(row, CurrentColumnOrFirst());
            scrollTo(target);
            const QPoint at = visualRect(target).center();
            // The replacement event carries the target's centre in viewport and global
            // coordinates, and its accepted state is copied back so the original sender sees the
            // outcome.
            QContextMenuEvent beside(
                QContextMenuEvent::Keyboard, at, viewport()->mapToGlobal(at), request->modifiers());
            const bool handled = QTableView::event(&beside);
            request->setAccepted(beside.isAccepted());
            return handled;
        }
    }
    return QTableView::event(event);
}

void TNextGrid::keyPressEvent(QKeyEvent* event)
{
    // Shift is left out of the mask, so Shift+Space, Shift+B and Shift+F still count as plain.
    const bool plain =
        (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) ==
        Qt::NoModifier;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (SelectedRow() >= 0 && Record(SelectedRow()) != nullptr) {
            Q_EMIT CellDblClick(CurrentColumnOrFirst(), SelectedRow());
        }
        // Enter is consumed even with no highlighted row, so the view never handles it.
        event->accept();
        return;
    case Qt::Key_Space:
        if (plain) {
            ToggleSelectedCheck();
            event->accept();
            return;
        }
        // Space with Ctrl, Alt or Meta falls through to the view's own handling.
        break;
    // Left and Right are taken whatever the modifiers, so they never move the current column.
    case Qt::Key_Left:
        SelectPreviousGroup();
        event->accept();
        return;
    case Qt::Key_Right:
        SelectNextGroup();
        event->accept();
        return;
    case Qt::Key_B:
        if (plain) {
            SelectPreviousGroup();
            event->accept();
            return;
        }
        break;
    case Qt::Key_F:
        if (plain) {
            SelectNextGroup();
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    QTableView::keyPressEvent(event);
}

void TNextGrid::keyboardSearch(const QString&)
{
    // Typed letters are the window's keys ("U") or the grid's own ("B", "F"): no search.
}

std::string CheckedCountsCaption(const TDFinder& finder)
{
    // Totals are 64-bit, so byte sizes above 2 GiB still add up correctly.
    std::int64_t checkedSize = 0;
    std::int64_t checkedCount = 0;
    std::int64_t totalSize = 0;
    std::int64_t groupedCount = 0;
    finder.GetCheckedTotals(checkedSize, checkedCount, totalSize, groupedCount);
    return "Check the files to be moved/deleted: " + std::to_string(checkedCount) +
        " files checked (" + FormatByteSize(checkedSize) +
        ") / Duplicated files: " + std::to_string(groupedCount) + " (" + FormatByteSize(totalSize) +
        ")";
}
