/*
 * Paints the grid's cells. The base delegate fills the background from the model's cell look, the
 * selection, the sorted column and the hand-check tint; it then sets the pen and the bold font and
 * draws elided text inside TextRect. The check-box, file-name and similarity delegates reuse
 * PaintBackground and draw their own content; the check-box delegate also turns left clicks inside
 * the drawn box into a setData on the model. Tooltips appear only when a cell's text is too wide
 * for its text area. SortedColumnOf, CellBackground and GutterWidth are shared helpers.
 */
#include "toolkit/NextGridDelegates.h"

#include "engine/DImage.h"
#include "toolkit/FileIconCache.h"
#include "toolkit/NextGridModel.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

#include <cmath>

namespace {

// Text stands this far from the cell's left and right edges.
constexpr int TextMargin = 2;
// The file-type icon's size, and the room the name leaves for it after the gutter.
constexpr int IconSize = 16;
// The icon is drawn from gutter+1 to gutter+17, so a name starting at gutter+18 leaves a one-pixel
// gap after it.
constexpr int IconRoom = 18;

// BarLow is used below the low bound, BarHigh above the high bound, BarNormal between them;
// BarBackground fills the empty part of the bar.
const QColor BarBackground(160, 160, 164); // medium grey
const QColor BarNormal(255, 128, 64); // orange
const QColor BarLow(255, 0, 0);
const QColor BarHigh(0, 128, 0);

bool IsSelected(const QStyleOptionViewItem& option)
{
    return option.state.testFlag(QStyle::State_Selected);
}

} // namespace

int SortedColumnOf(const QHeaderView& header)
{
    // Returns -1 when the indicator is hidden or its section lies outside the header, which
    // includes the -1 section the grid starts with.
    if (!header.isSortIndicatorShown()) {
        return -1;
    }
    const int section = header.sortIndicatorSection();
    return section >= 0 && section < header.count() ? section : -1;
}

QColor CellBackground(
    const QColor& own, bool selected, const QColor& highlight, bool sortedColumn, bool tinted)
{
    // Selection replaces the cell's own colour first; the sorted-column shade and then the
    // hand-check tint are blended over the result, so tinted rows stay visible while selected.
    QColor colour = selected ? highlight : own;
    if (sortedColumn) {
        colour = Blend(QColor::fromRgb(SortedColumnShade), colour, SortedColumnShadeAmount);
    }
    if (tinted) {
        colour = Blend(QColor::fromRgb(HandCheckTint), colour, HandCheckTintAmount);
    }
    return colour;
}

int GutterWidth(const QFontMetrics& metrics, int fileCount)
{
    // The gutter fits the digits of the file count: 1234 gives the width of "0000" plus 2 pixels;
    // a negative count is treated as 0, giving one digit.
    const qsizetype digits = QString::number(std::max(fileCount, 0)).size();
    return metrics.horizontalAdvance(QString(digits, u'0')) + 2;
}

// ---- text cells ------------------------------------------------------------------------------

TGridCellDelegate::TGridCellDelegate(
    const TNextGridModel& model, const QHeaderView& header, QObject* parent)
    : QStyledItemDelegate(parent)
    , FModel(model)
    , FHeader(header)
{ }

// The pen and font set here stay on the painter for the caller's text, which is why every paint
// wraps its drawing in save and restore.
void TGridCellDelegate::PaintBackground(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const TNextGridModel::TCellLook look = FModel.CellLook(index.row(), index.column());
    const bool selected = IsSelected(option);
    const QColor highlight = option.palette.color(QPalette::Active, QPalette::Highlight);
    painter->fillRect(option.rect,
        CellBackground(look.Background, selected, highlight,
            SortedColumnOf(FHeader) == index.column(), look.Tinted));
    painter->setPen(selected ? option.palette.color(QPalette::Active, QPalette::HighlightedText)
                             : QColor(Qt::black));
    QFont font = option.font;
    font.setBold(look.Bold);
    painter->setFont(font);
}

QRect TGridCellDelegate::TextRect(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return option.rect.adjusted(TextMargin, 0, -TextMargin, 0);
}

void TGridCellDelegate::paint(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    painter->save();
    PaintBackground(painter, option, index);
    const QRect room = TextRect(option, index);
    const QString text = FModel.CellText(index.row(), index.column());
    const QFontMetrics metrics(painter->font());
    // Alignment comes from the model's TextAlignmentRole for each cell.
    painter->drawText(room, index.data(Qt::TextAlignmentRole).toInt(),
        metrics.elidedText(text, Qt::ElideRight, room.width()));
    painter->restore();
}

bool TGridCellDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
    const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (event == nullptr || event->type() != QEvent::ToolTip) {
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }
    const QString text = index.data(Qt::ToolTipRole).toString();
    QFont font = option.font;
    font.setBold(FModel.CellLook(index.row(), index.column()).Bold);
    // The text is measured in the same bold or regular font it is painted in; when it fits, any
    // earlier tip is hidden and the event still counts as handled.
    if (text.isEmpty() ||
        QFontMetrics(font).horizontalAdvance(text) <= TextRect(option, index).width()) {
        QToolTip::hideText();
        return true;
    }
    QToolTip::showText(event->globalPos(), text, view, option.rect);
    return true;
}

QWidget* TGridCellDelegate::createEditor(
    QWidget*, const QStyleOptionViewItem&, const QModelIndex&) const
{
    // Returning no editor keeps cells read-only, matching the grid's NoEditTriggers.
    return nullptr;
}

// ---- the check box ---------------------------------------------------------------------------

QRect TCheckBoxCellDelegate::BoxRect(const QStyleOptionViewItem& option)
{
    const QStyle* style = option.widget != nullptr ? option.widget->style() : QApplication::style();
    const int width = style->pixelMetric(QStyle::PM_IndicatorWidth, &option, option.widget);
    const int height = style->pixelMetric(QStyle::PM_IndicatorHeight, &option, option.widget);
    // The same centred indicator rectangle serves for drawing and hit-testing, so only clicks on
    // the drawn box toggle.
    return QStyle::alignedRect(
        option.direction, Qt::AlignCenter, QSize(width, height), option.rect);
}

void TCheckBoxCellDelegate::paint(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    painter->save();
    PaintBackground(painter, option, index);
    // Rows without a record get the background only.
    if (FModel.Record(index.row()) != nullptr) {
        QStyleOptionViewItem box(option);
        box.rect = BoxRect(option);
        // Previous check flags are cleared, so the box is always drawn fully on or off, never
        // partial.
        box.state &= ~(QStyle::State_On | QStyle::State_Off | QStyle::State_NoChange);
        box.state |= index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStyle::State_On
                                                                           : QStyle::State_Off;
        const QStyle* style =
            option.widget != nullptr ? option.widget->style() : QApplication::style();
        style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &box, painter, option.widget);
    }
    painter->restore();
}

bool TCheckBoxCellDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
    const QStyleOptionViewItem& option, const QModelIndex& index)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
        type != QEvent::MouseButtonDblClick) {
        return false;
    }
    const auto* mouse = static_cast<QMouseEvent*>(event);
    // Only left-button events inside the box are handled; everything else goes to the view.
    if (mouse->button() != Qt::LeftButton ||
        !BoxRect(option).contains(mouse->position().toPoint())) {
        return false;
    }
    // The press goes on to the grid, which makes the row the current, selected one (so Space
    // and the preview follow it); the release toggles the box. A double click is the box's.
    if (type == QEvent::MouseButtonPress) {
        return false;
    }
    if (type == QEvent::MouseButtonDblClick) {
        return true;
    }
    const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    // The flipped state is written through the model, and the result reports whether it accepted
    // the change.
    return model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
}

// ---- the file name ---------------------------------------------------------------------------

TFileNameCellDelegate::TFileNameCellDelegate(
    const TNextGridModel& model, const QHeaderView& header, TFileIconCache& icons, QObject* parent)
    : TGridCellDelegate(model, header, parent)
    , FIcons(icons)
{ }

QRect TFileNameCellDelegate::TextRect(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    const int gutter = GutterWidth(QFontMetrics(option.font), FModel.GutterFileCount());
    // The name starts after the gutter and icon room and one pixel below the cell's top.
    return option.rect.adjusted(gutter + IconRoom, 1, -TextMargin, 0);
}

void TFileNameCellDelegate::paint(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const TDImage* image = FModel.Record(index.row());
    painter->save();
    PaintBackground(painter, option, index);
    if (image != nullptr) {
        const QRect cell = option.rect;
        const QFontMetrics metrics(painter->font());
        // The gutter is measured with the unbolded option font, as in TextRect, so numbers, icons
        // and names line up in bold and regular rows.
        const int gutter = GutterWidth(QFontMetrics(option.font), FModel.GutterFileCount());
        // The row number ends one pixel before the gutter's end, centred in the row's height.
        const QString number = QString::number(index.row() + 1);
        // Cell height 18 and font height 13 give 2.5, which nearbyint rounds to 2 under the
        // default rounding mode, so the number's top is 2 pixels down.
        const int numberTop =
            cell.top() + int(std::nearbyint((cell.height() - metrics.height()) / 2.0));
        painter->drawText(QPoint(cell.left() + gutter - metrics.horizontalAdvance(number) - 1,
                              numberTop + metrics.ascent()),
            number);
        FIcons.IconFor(image->Ext.Str())
            .paint(painter, QRect(cell.left() + gutter + 1, cell.top() + 1, IconSize, IconSize),
                Qt::AlignCenter, IsSelected(option) ? QIcon::Selected : QIcon::Normal);
        const QRect room = TextRect(option, index);
        // The name sits on a baseline one ascent below the text rect's top, elided to fit.
        painter->drawText(QPoint(room.left(), room.top() + metrics.ascent()),
            metrics.elidedText(
                FModel.CellText(index.row(), index.column()), Qt::ElideRight, room.width()));
    }
    painter->restore();
}

// ---- the similarity bar ----------------------------------------------------------------------

QColor TSimilarityCellDelegate::BarColor(int percent, int lowBound, int highBound)
{
    // A percentage equal to either bound counts as normal.
    if (percent < lowBound) {
        return BarLow;
    }
    return percent > highBound ? BarHigh : BarNormal;
}

void TSimilarityCellDelegate::paint(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    painter->save();
    PaintBackground(painter, option, index);
    if (FModel.Record(index.row()) != nullptr) {
        const int percent = FModel.SimilarityPercent(index.row());
        const QRect bar = option.rect.adjusted(2, 2, -2, -2);
        painter->fillRect(bar, BarBackground);
        QRect filled = bar;
        // Integer scaling: a bar 86 pixels wide at 73 percent fills 86*73/100 = 62 pixels;
        // clamping keeps out-of-range values inside the bar while the text shows the raw number.
        filled.setWidth(bar.width() * std::clamp(percent, 0, 100) / 100);
        painter->fillRect(
            filled, BarColor(percent, FModel.SimilarityLowBound(), FModel.SimilarityHighBound()));
        painter->setPen(Qt::black);
        // The outline is shrunk by one pixel so its right and bottom edges fall inside the bar.
        painter->drawRect(bar.adjusted(0, 0, -1, -1));
        QFont font(QStringLiteral("Verdana"));
        font.setPixelSize(8);
        painter->setFont(font);
        painter->setPen(Qt::white);
        painter->drawText(bar, Qt::AlignCenter, QString::number(percent));
    }
    painter->restore();
}
