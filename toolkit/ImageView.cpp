/*
 * Reads pictures on a pool of one thread and draws them either fitted to the view or zoomed.
 * LoadFile raises the shared generation, blanks the view and runs Read on FReader. Read opens the
 * file through TAbandonableFile, whose reads fail once the generation has moved on, and decodes at
 * a size limited by the view (fit) or by MaxZoomPixels (zoom). The result is queued back to the UI
 * thread, where Apply keeps it only if its generation is still current. TargetRect places the
 * picture for painting, UpdateScrollBars and SetZoomAround keep the scrolling in step with the
 * zoom, and fit mode caches its scaled pixmap in FScaled.
 */
#include "toolkit/ImageView.h"

#include "toolkit/PreviewFile.h"
#include "toolkit/ZoomCursors.h"

#include <QFile>
#include <QImageIOHandler>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <exception>

namespace {

// Zoom is in percent; each step multiplies or divides by 1.25, so 100 becomes 125, then 156.25.
constexpr double MinZoom = 1.0;
constexpr double MaxZoom = 3200.0;
constexpr double ZoomStep = 1.25;

// A file whose reads fail once its load has been abandoned, so that the decoder stops early.
class TAbandonableFile : public QFile {
public:
    TAbandonableFile(std::uint64_t generation, std::shared_ptr<std::atomic<std::uint64_t>> current)
        : FGeneration(generation)
        , FCurrent(std::move(current))
    {
    }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        // Once a newer load or Clear has moved the generation on, every read fails, so the decoder
        // gives up instead of decoding to the end.
        if (FCurrent->load() != FGeneration) {
            return -1;
        }
        return QFile::readData(data, maxSize);
    }

private:
    std::uint64_t FGeneration;
    std::shared_ptr<std::atomic<std::uint64_t>> FCurrent;
};

// The largest size of the given aspect that fits into the box, never larger than size itself.
QSize ShrinkToFit(QSize size, QSize box)
{
    // Never enlarges: 200x100 into 800x800 stays 200x100, while 4000x3000 becomes 800x600.
    // expandedTo keeps a very thin picture from getting a zero side: 10000x1 into 100x100 gives
    // 100x1.
    if (size.width() <= box.width() && size.height() <= box.height()) {
        return size;
    }
    return size.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

} // namespace

TImageView::TImageView(QWidget* parent)
    : QAbstractScrollArea(parent)
    , FGeneration(std::make_shared<std::atomic<std::uint64_t>>(0))
{
    // A single thread runs loads one after another; an abandoned load ends quickly because its
    // reads fail.
    FReader.setMaxThreadCount(1);
    setFrameShape(QFrame::NoFrame);
    setBackgroundRole(QPalette::Button);
    viewport()->setBackgroundRole(QPalette::Button);
    viewport()->setAutoFillBackground(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAccessibleName(tr("Picture"));
}

TImageView::~TImageView()
{
    // Raising the generation first makes a running read fail quickly; the wait then makes sure the
    // thread no longer touches this view.
    FGeneration->fetch_add(1);
    FReader.waitForDone();
}

void TImageView::SetFitToView(bool fit)
{
    FFit = fit;
    const Qt::ScrollBarPolicy policy = fit ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded;
    setHorizontalScrollBarPolicy(policy);
    setVerticalScrollBarPolicy(policy);
    viewport()->setCursor(fit ? QCursor(Qt::PointingHandCursor) : ZoomInCursor());
    // The cached pixmap belongs to the old mode and size, so it is dropped.
    FScaled = QPixmap();
    UpdateScrollBars();
    viewport()->update();
}

void TImageView::LoadFile(const QString& path)
{
    // fetch_add returns the old value, so adding 1 gives the value FGeneration now holds.
    const std::uint64_t generation = FGeneration->fetch_add(1) + 1;
    FPicture = QImage();
    FPictureSize = QSize();
    FScaled = QPixmap();
    FLoading = true;
    UpdateScrollBars();
    viewport()->update();

    // The fit size is in device pixels, so the picture is decoded sharp on a high-DPI screen; in
    // zoom mode an invalid size asks for no fitting.
    const QSize fitInto = FFit ? (QSizeF(viewport()->size()) * devicePixelRatioF()).toSize()
                               : QSize();
    auto current = FGeneration;
    FReader.start([this, path, fitInto, generation, current] {
        TResult result = Read(path, fitInto, generation, current);
        // A load overtaken during the decode posts nothing.
        if (current->load() != generation) {
            return;
        }
        // The view waits for this thread in its destructor, so it still exists here; a call
        // still queued when it goes away is dropped with it.
        QMetaObject::invokeMethod(
            this, [this, result] { Apply(result); }, Qt::QueuedConnection);
    });
}

void TImageView::Clear()
{
    // Raising the generation makes Apply drop a result still on its way and makes a running read
    // stop.
    FGeneration->fetch_add(1);
    FLoading = false;
    FPicture = QImage();
    FPictureSize = QSize();
    FScaled = QPixmap();
    UpdateScrollBars();
    viewport()->update();
}

bool TImageView::WaitUntilReadsEnd(int msecs)
{
    return FReader.waitForDone(msecs);
}

TImageView::TResult TImageView::Read(const QString& path, QSize fitInto,
    std::uint64_t generation, const std::shared_ptr<std::atomic<std::uint64_t>>& current)
{
    TResult result;
    result.Generation = generation;
    try {
        TAbandonableFile file(generation, current);
        if (!OpenPreviewFile(file, path)) {
            return result;
        }
        QImageReader reader(&file);
        reader.setAutoTransform(true);
        // A zero limit turns off the reader's allocation limit; in zoom mode the size is capped
        // below by MaxZoomPixels instead.
        reader.setAllocationLimit(0);
        QSize stored = reader.size();
        if (!stored.isValid()) {
            // A format that does not tell its size before decoding: read it whole.
            QImage picture = reader.read();
            result.Ok = !picture.isNull();
            result.PictureSize = picture.size();
            // Here the size is only known after decoding, so fitting scales the whole decoded
            // picture.
            result.Picture = fitInto.isValid()
                ? picture.scaled(ShrinkToFit(picture.size(), fitInto), Qt::KeepAspectRatio,
                    Qt::SmoothTransformation)
                : std::move(picture);
            return result;
        }
        // With automatic transformation a turn of 90 degrees swaps width and height, so the size
        // shown is the stored size transposed.
        const bool turned = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
        const QSize shown = turned ? stored.transposed() : stored;
        QSize target = shown;
        if (fitInto.isValid()) {
            target = ShrinkToFit(shown, fitInto);
        } else if (std::int64_t(shown.width()) * shown.height() > MaxZoomPixels) {
            // Both sides shrink by the same factor until the area is within the limit: 16384x16384
            // (256 Mi pixels) gives a scale of 0.5, which makes 8192x8192, exactly 64 Mi.
            const double scale = std::sqrt(
                double(MaxZoomPixels) / (double(shown.width()) * double(shown.height())));
            target = ShrinkToFit(shown,
                QSize(std::max(1, int(shown.width() * scale)),
                    std::max(1, int(shown.height() * scale))));
        }
        if (target != shown) {
            // The reader scales before it turns the picture.
            reader.setScaledSize(turned ? target.transposed() : target);
        }
        QImage picture = reader.read();
        result.Ok = !picture.isNull();
        // The size reported is the picture's own size even when it was decoded smaller, so zoom
        // percentages count from it.
        result.PictureSize = shown;
        result.Picture = std::move(picture);
    } catch (const std::exception&) {
        // A failure such as running out of memory gives an empty result that is not ok.
        result = TResult{generation, {}, {}, false};
    }
    return result;
}

void TImageView::Apply(const TResult& result)
{
    if (result.Generation != FGeneration->load()) {
        return;
    }
    FLoading = false;
    FPicture = result.Picture;
    // A failed load leaves no size, so ZoomedSize is empty and nothing scrolls.
    FPictureSize = result.Ok ? result.PictureSize : QSize();
    FScaled = QPixmap();
    UpdateScrollBars();
    viewport()->update();
    Q_EMIT Loaded(result.Ok);
    if (result.Ok && !FFit) {
        // Zoom mode announces the zoom the new picture is shown at.
        Q_EMIT ZoomChanged(FZoom);
    }
}

void TImageView::SetZoom(double percent)
{
    SetZoomAround(percent, QPointF(viewport()->width() / 2.0, viewport()->height() / 2.0));
}

void TImageView::ZoomIn(QPointF at)
{
    SetZoomAround(FZoom * ZoomStep, at);
}

void TImageView::ZoomOut(QPointF at)
{
    SetZoomAround(FZoom / ZoomStep, at);
}

void TImageView::SetZoomAround(double percent, QPointF at)
{
    // A zoom that clamps to the current one does nothing and emits no signal.
    percent = std::clamp(percent, MinZoom, MaxZoom);
    if (percent == FZoom) {
        return;
    }
    // Keep the picture's point under `at` where it is.
    const QRectF before = TargetRect();
    // The pointer's place in the picture as fractions from 0 to 1; with no picture, the centre.
    const QPointF relative = before.isEmpty()
        ? QPointF(0.5, 0.5)
        : QPointF((at.x() - before.left()) / before.width(), (at.y() - before.top()) / before.height());
    FZoom = percent;
    // The ranges must grow before the values are set, or setValue would clamp them to the old
    // range.
    UpdateScrollBars();
    const QSizeF size = ZoomedSize();
    // Scrolls so that the same point of the picture is under the pointer again: a 1000-pixel-wide
    // picture at 100% with the pointer at 200 and its left edge at -300 gives 0.5; at 125% it is
    // 1250 wide, so the scroll value becomes 625 - 200 = 425.
    horizontalScrollBar()->setValue(int(relative.x() * size.width() - at.x()));
    verticalScrollBar()->setValue(int(relative.y() * size.height() - at.y()));
    viewport()->update();
    Q_EMIT ZoomChanged(FZoom);
}

QSizeF TImageView::ZoomedSize() const
{
    if (!FPictureSize.isValid()) {
        return {};
    }
    // Divided by the device pixel ratio, so 100% shows one picture pixel per device pixel: 2000
    // pixels on a ratio of 2 take 1000 logical pixels.
    return QSizeF(FPictureSize) * (FZoom / 100.0) / devicePixelRatioF();
}

void TImageView::UpdateScrollBars()
{
    if (FFit || FPicture.isNull()) {
        horizontalScrollBar()->setRange(0, 0);
        verticalScrollBar()->setRange(0, 0);
        return;
    }
    const QSizeF size = ZoomedSize();
    const QSize view = viewport()->size();
    // Rounding up lets the scroll reach the last, partial pixel.
    horizontalScrollBar()->setRange(0, std::max(0, int(std::ceil(size.width())) - view.width()));
    verticalScrollBar()->setRange(0, std::max(0, int(std::ceil(size.height())) - view.height()));
    horizontalScrollBar()->setPageStep(view.width());
    verticalScrollBar()->setPageStep(view.height());
    horizontalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setSingleStep(20);
}

QRectF TImageView::TargetRect() const
{
    if (FPicture.isNull()) {
        return {};
    }
    const QSizeF view = viewport()->size();
    QSizeF size;
    if (FFit) {
        // Shrunk or stretched to the view, keeping its shape.
        size = QSizeF(FPicture.size()).scaled(view, Qt::KeepAspectRatio);
    } else {
        size = ZoomedSize();
    }
    // Centred where it is smaller than the view, scrolled where it is larger.
    const double left = size.width() < view.width() ? (view.width() - size.width()) / 2.0
                                                    : -double(horizontalScrollBar()->value());
    const double top = size.height() < view.height() ? (view.height() - size.height()) / 2.0
                                                     : -double(verticalScrollBar()->value());
    return QRectF(QPointF(left, top), size);
}

void TImageView::paintEvent(QPaintEvent*)
{
    if (FPicture.isNull()) {
        return;
    }
    QPainter painter(viewport());
    const QRectF target = TargetRect();
    if (FFit) {
        const QSize pixels = (target.size() * devicePixelRatioF()).toSize();
        // The picture is rescaled only when the target's pixel size changes; a new picture or a
        // change of mode clears FScaled.
        if (FScaled.isNull() || FScaled.size() != pixels) {
            FScaled = QPixmap::fromImage(
                FPicture.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
            FScaled.setDevicePixelRatio(devicePixelRatioF());
        }
        painter.drawPixmap(target.topLeft(), FScaled);
        return;
    }
    // Draw only the part of the picture that is on the screen.
    const QRectF visible = target.intersected(QRectF(viewport()->rect()));
    if (visible.isEmpty()) {
        return;
    }
    // In zoom mode FPicture can be smaller than its own size because of the pixel limit, so the
    // source rectangle is mapped into FPicture's pixels.
    const double sx = FPicture.width() / target.width();
    const double sy = FPicture.height() / target.height();
    const QRectF source((visible.left() - target.left()) * sx, (visible.top() - target.top()) * sy,
        visible.width() * sx, visible.height() * sy);
    // Above 100% the pixels are shown as sharp blocks; below it they are smoothed.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, FZoom < 100.0);
    painter.drawImage(visible, FPicture, source);
}

void TImageView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
}

void TImageView::mousePressEvent(QMouseEvent* event)
{
    FPressed = event->button() == Qt::LeftButton;
    if (FFit) {
        return;
    }
    if (event->button() == Qt::LeftButton) {
        viewport()->setCursor(ZoomInCursor());
        ZoomIn(event->position());
    } else if (event->button() == Qt::RightButton) {
        viewport()->setCursor(ZoomOutCursor());
        ZoomOut(event->position());
    }
}

void TImageView::mouseReleaseEvent(QMouseEvent* event)
{
    if (!FFit) {
        viewport()->setCursor(ZoomInCursor());
    }
    // A click is a left press followed by a left release inside the viewport.
    const bool click = FPressed && event->button() == Qt::LeftButton
        && viewport()->rect().contains(event->position().toPoint());
    FPressed = false;
    if (click && FFit) {
        Q_EMIT Clicked();
    }
}

void TImageView::wheelEvent(QWheelEvent* event)
{
    if (FFit) {
        // An ignored wheel event passes on to the parent, so the view does not swallow scrolling
        // in fit mode.
        event->ignore();
        return;
    }
    // Only the vertical wheel zooms; a purely horizontal turn gives 0 and changes nothing.
    const int delta = event->angleDelta().y();
    if (delta > 0) {
        ZoomIn(event->position());
    } else if (delta < 0) {
        ZoomOut(event->position());
    }
    event->accept();
}

void TImageView::scrollContentsBy(int, int)
{
    // TargetRect reads the scroll values at paint time, so a repaint is all that is needed instead
    // of the default scroll of the viewport.
    viewport()->update();
}
