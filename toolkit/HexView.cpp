/*
 * Shows a file as rows of offset, hex bytes and characters, reading only the rows that are
 * painted. LoadFile opens the file, works out the offset width and resets the scroll bars.
 * paintEvent turns the vertical scroll value into a top row (through FRowScale), gets those rows'
 * bytes from ReadRows, which keeps the last range read in FRows, and draws each row with
 * FormatRow. RowText reads one row straight from the file. Clear empties the cache, so the next
 * paint reads again.
 */
#include "toolkit/HexView.h"

#include "toolkit/PreviewFile.h"

#include <QFontDatabase>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <climits>

namespace {

const char HexDigits[] = "0123456789ABCDEF";

} // namespace

THexView::THexView(QWidget* parent)
    : QAbstractScrollArea(parent)
{
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setFrameShape(QFrame::NoFrame);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(tr("Hex"));
}

bool THexView::LoadFile(const QString& path)
{
    Clear();
    if (!OpenPreviewFile(FFile, path)) {
        return false;
    }
    FSize = FFile.size();
    // Eight hex digits cover sizes below 4 GiB, and each further 4 bits of size adds one digit: a
    // 6 GiB file (0x1_8000_0000) leaves rest = 1, so it gets 9 digits.
    FOffsetDigits = 8;
    for (std::int64_t rest = FSize >> 32; rest > 0; rest >>= 4) {
        ++FOffsetDigits;
    }
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    UpdateScrollBars();
    viewport()->update();
    return true;
}

void THexView::Clear()
{
    FFile.close();
    FSize = 0;
    // -1 matches no real first row, so the next ReadRows reads again even for the same range.
    FRowsFirst = -1;
    FRowsCount = 0;
    FRows.clear();
    UpdateScrollBars();
    viewport()->update();
}

std::int64_t THexView::RowCount() const
{
    // Rounds up: 17 bytes make 2 rows, and an empty file makes 0.
    return (FSize + BytesPerRow - 1) / BytesPerRow;
}

int THexView::VisibleRows() const
{
    // At least one row, even when the viewport is shorter than a line; the inner max keeps a zero
    // font height from dividing by zero.
    return std::max(1, viewport()->height() / std::max(1, fontMetrics().height()));
}

std::int64_t THexView::TopRow() const
{
    return std::int64_t(verticalScrollBar()->value()) * FRowScale;
}

void THexView::UpdateScrollBars()
{
    const std::int64_t lastTop = std::max<std::int64_t>(0, RowCount() - VisibleRows());
    // A scroll bar counts in int, so rows are grouped FRowScale to a step: with a last top row of
    // 5e9, the scale is 3 and the range is 1666666667.
    FRowScale = lastTop / INT_MAX + 1;
    verticalScrollBar()->setRange(0, int((lastTop + FRowScale - 1) / FRowScale));
    verticalScrollBar()->setPageStep(std::max(1, int(VisibleRows() / FRowScale)));
    verticalScrollBar()->setSingleStep(1);
    // The horizontal range is the width of a row of '0's in the fixed font, minus the viewport
    // width.
    const int width = fontMetrics().horizontalAdvance(QString(FOffsetDigits + 4 * BytesPerRow + 6, u'0'));
    horizontalScrollBar()->setRange(0, std::max(0, width - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
}

const QByteArray& THexView::ReadRows(std::int64_t first, int count)
{
    // A repaint without scrolling reuses the bytes already read.
    if (first == FRowsFirst && count == FRowsCount) {
        return FRows;
    }
    FRowsFirst = first;
    FRowsCount = count;
    FRows.clear();
    // When the seek fails, or the file is closed, FRows stays empty and the paint draws nothing;
    // at the end of the file the read returns fewer bytes.
    if (FFile.isOpen() && FFile.seek(first * BytesPerRow)) {
        FRows = FFile.read(qint64(count) * BytesPerRow);
    }
    return FRows;
}

QString THexView::FormatRow(std::int64_t offset, const char* bytes, int count) const
{
    QString text;
    text.reserve(FOffsetDigits + 4 * BytesPerRow + 6);
    // Writes the offset from its highest nibble down: offset 0x1F0 with 8 digits gives 000001F0.
    for (int shift = (FOffsetDigits - 1) * 4; shift >= 0; shift -= 4) {
        text += QLatin1Char(HexDigits[(offset >> shift) & 0xF]);
    }
    text += u"  ";
    for (int i = 0; i < BytesPerRow; ++i) {
        if (i < count) {
            const auto byte = static_cast<unsigned char>(bytes[i]);
            text += QLatin1Char(HexDigits[byte >> 4]);
            text += QLatin1Char(HexDigits[byte & 0xF]);
        } else {
            // The missing bytes of a short last row are padded, so its character column lines up
            // with the rows above.
            text += u"  ";
        }
        // A '-' after the eighth byte splits the row into two halves of eight.
        text += i == BytesPerRow / 2 - 1 ? u'-' : u' ';
    }
    text += u' ';
    for (int i = 0; i < count; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        // Only printable ASCII is shown as itself; every other byte is shown as '.'.
        text += byte >= 0x20 && byte < 0x7F ? QLatin1Char(char(byte)) : QLatin1Char('.');
    }
    return text;
}

QString THexView::RowText(std::int64_t row)
{
    if (row < 0 || row >= RowCount()) {
        return {};
    }
    QByteArray bytes;
    if (!FFile.isOpen() || !FFile.seek(row * BytesPerRow)) {
        return {};
    }
    bytes = FFile.read(BytesPerRow);
    if (bytes.isEmpty()) {
        return {};
    }
    return FormatRow(row * BytesPerRow, bytes.constData(), int(bytes.size()));
}

void THexView::paintEvent(QPaintEvent*)
{
    if (!FFile.isOpen()) {
        return;
    }
    QPainter painter(viewport());
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::Text));
    const int lineHeight = std::max(1, fontMetrics().height());
    const std::int64_t top = TopRow();
    // One extra row covers the partly shown line at the bottom, capped by the rows left in the
    // file.
    const int rows = int(std::min<std::int64_t>(VisibleRows() + 1, RowCount() - top));
    if (rows <= 0) {
        return;
    }
    const QByteArray& bytes = ReadRows(top, rows);
    // A 4-pixel margin, moved left by the horizontal scroll.
    const int left = 4 - horizontalScrollBar()->value();
    for (int i = 0; i < rows; ++i) {
        const qsizetype start = qsizetype(i) * BytesPerRow;
        // A short read leaves later rows without bytes, so drawing stops there.
        if (start >= bytes.size()) {
            break;
        }
        const int count = int(std::min<qsizetype>(BytesPerRow, bytes.size() - start));
        painter.drawText(left, i * lineHeight + fontMetrics().ascent(),
            FormatRow((top + i) * BytesPerRow, bytes.constData() + start, count));
    }
}

void THexView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // A new size changes the visible rows and the width, and so the scroll ranges.
    UpdateScrollBars();
}
