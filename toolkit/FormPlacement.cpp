#include "toolkit/FormPlacement.h"

#include "engine/RegistryAccess.h"
#include "engine/ZYGlobals.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace {

// How long a window shown is watched for its frame at most; where no frame comes (no window
// manager, or one that frames nothing), the watch ends by itself.
constexpr int FrameWatchMs = 30000;

QRect VirtualScreen()
{
    QScreen* primary = QGuiApplication::primaryScreen();
    return primary ? primary->virtualGeometry() : QRect();
}

// The room the window manager's frame (title bar and borders) takes around the window, as the
// window system knows it now; none while the window has not been framed. Asked of the window
// itself: the widget keeps the margins it learnt with its last move or resize, and the frame's
// size may be told after both.
QMargins KnownFrameMargins(const QWidget& form)
{
    const QWindow* window = form.windowHandle();
    return window != nullptr ? window->frameMargins() : QMargins();
}

std::vector<TMonitorArea> Monitors(std::size_t& primary)
{
    std::vector<TMonitorArea> monitors;
    primary = 0;
    const QScreen* primaryScreen = QGuiApplication::primaryScreen();
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen == primaryScreen) {
            primary = monitors.size();
        }
        monitors.push_back({screen->geometry(), screen->availableGeometry()});
    }
    return monitors;
}

// The monitor that holds most of the rectangle, or the primary one when none holds any of it.
const TMonitorArea* MonitorOf(
    const QRect& bounds, const std::vector<TMonitorArea>& monitors, std::size_t primary)
{
    const TMonitorArea* most = nullptr;
    qint64 mostCovered = 0;
    for (const TMonitorArea& monitor : monitors) {
        const QRect covered = bounds.intersected(monitor.Bounds);
        const qint64 size = qint64(covered.width()) * covered.height();
        if (!covered.isEmpty() && size > mostCovered) {
            most = &monitor;
            mostCovered = size;
        }
    }
    if (most == nullptr && primary < monitors.size()) {
        most = &monitors[primary];
    }
    return most;
}

// Keeps a window's least size within the free area of its screen (KeepMinimumSizeOnScreen).
// The frame's size is known only once the window manager has framed the window, and it may be
// told after every move and resize the window manager makes: until it is known, every event
// from the window system is a moment to look again, as for the placement.
class TScreenMinimum : public QObject, public QAbstractNativeEventFilter {
public:
    TScreenMinimum(QWidget& form, const QSize& designed)
        : QObject(&form)
        , FForm(form)
        , FDesigned(designed)
    {
        form.installEventFilter(this);
        Fit();
    }
    ~TScreenMinimum() override { StopWatchingFrame(); }

    void Fit()
    {
        const QScreen* screen = FForm.screen();
        if (screen == nullptr) {
            return;
        }
        const QSize room = screen->availableGeometry().size().shrunkBy(KnownFrameMargins(FForm));
        const QSize least = FDesigned.boundedTo(room).expandedTo(QSize(1, 1));
        if (FForm.minimumSize() != least) {
            FForm.setMinimumSize(least);
        }
    }

    bool nativeEventFilter(const QByteArray&, void*, qintptr*) override
    {
        if (!FLookPending) {
            FLookPending = true;
            QTimer::singleShot(0, this, [this] {
                FLookPending = false;
                if (!KnownFrameMargins(FForm).isNull()) {
                    StopWatchingFrame();
                }
                Fit();
            });
        }
        return false;
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Show:
            FollowScreen();
            WatchFrame();
            Fit();
            break;
        case QEvent::Hide:
            StopWatchingFrame();
            break;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::WindowStateChange:
            Fit();
            break;
        default:
            break;
        }
        return false;
    }

private:
    void FollowScreen()
    {
        QWindow* window = FForm.windowHandle();
        if (window == nullptr || window == FWindow) {
            return;
        }
        FWindow = window;
        connect(window, &QWindow::screenChanged, this, &TScreenMinimum::ScreenChanged);
        ScreenChanged(window->screen());
    }

    // The window went to another screen: its free area counts from now on, and a change of it
    // (a panel added, the screen made smaller) brings the window within it again.
    void ScreenChanged(QScreen* screen)
    {
        if (FScreen != nullptr) {
            disconnect(FScreen, nullptr, this, nullptr);
        }
        FScreen = screen;
        if (screen != nullptr) {
            const auto refit = [this] {
                Fit();
                PullOntoMonitor(FForm);
            };
            connect(screen, &QScreen::availableGeometryChanged, this, refit);
            connect(screen, &QScreen::geometryChanged, this, refit);
        }
        Fit();
    }

    void WatchFrame()
    {
        if (FWatchingFrame || !KnownFrameMargins(FForm).isNull()) {
            return;
        }
        FWatchingFrame = true;
        QCoreApplication::instance()->installNativeEventFilter(this);
        QTimer::singleShot(FrameWatchMs, this, [this] { StopWatchingFrame(); });
    }

    void StopWatchingFrame()
    {
        if (!FWatchingFrame) {
            return;
        }
        FWatchingFrame = false;
        if (QCoreApplication* app = QCoreApplication::instance()) {
            app->removeNativeEventFilter(this);
        }
    }

    QWidget& FForm;
    const QSize FDesigned;
    QPointer<QWindow> FWindow;
    QPointer<QScreen> FScreen;
    bool FWatchingFrame = false;
    bool FLookPending = false;
};

// The window's least size fitted to its screen now, when it is kept so.
void FitMinimumSize(QWidget& form)
{
    for (QObject* child : form.children()) {
        if (auto* minimum = dynamic_cast<TScreenMinimum*>(child)) {
            minimum->Fit();
        }
    }
}

// Moves the window's frame where ReachableFrame puts it, given the frame's margins (none while
// they are not known: the window is then placed as if it had no frame). With fit, the frame is
// fitted to the primary monitor's work area whatever its place now. True when it was moved.
bool PlaceFrame(QWidget& form, const QMargins& margins, bool fit)
{
    std::size_t primary = 0;
    const std::vector<TMonitorArea> monitors = Monitors(primary);
    if (monitors.empty()) {
        return false;
    }
    FitMinimumSize(form);
    const QRect frame = form.geometry().marginsAdded(margins);
    const QSize minimumFrame = form.minimumSize().grownBy(margins);
    const QRect target = fit
        ? FitFrameOnWorkArea(monitors[primary].WorkArea, minimumFrame)
        : ReachableFrame(frame, margins.top(), minimumFrame, monitors, primary);
    if (target == frame) {
        return false;
    }
    // The window's own geometry, without the frame: its place does not hang on what the widget
    // believes the frame to be.
    form.setGeometry(target.marginsRemoved(margins));
    return true;
}

bool FrameOnAnyMonitor(const QRect& frame)
{
    std::size_t primary = 0;
    std::vector<QRect> bounds;
    for (const TMonitorArea& monitor : Monitors(primary)) {
        bounds.push_back(monitor.Bounds);
    }
    return LiesOnAnyMonitor(frame, bounds);
}

// A window just shown has no frame yet: the window manager adds it a moment later, and tells
// its size by a change of the window's properties that may come before, between or after the
// moves and resizes it makes. Every event from the window system is a moment to look again;
// once the frame is known, the window is placed again with its frame.
class TPlaceWhenFramed : public QObject, public QAbstractNativeEventFilter {
public:
    TPlaceWhenFramed(QWidget& form, bool fit)
        : QObject(&form)
        , FForm(form)
        , FFit(fit)
    {
        form.installEventFilter(this);
        QCoreApplication::instance()->installNativeEventFilter(this);
        QTimer::singleShot(FrameWatchMs, this, &QObject::deleteLater);
    }
    ~TPlaceWhenFramed() override
    {
        if (QCoreApplication* app = QCoreApplication::instance()) {
            app->removeNativeEventFilter(this);
        }
    }

    // A later call while the frame is still awaited: the window was placed anew meanwhile.
    void Renew(bool fit) { FFit = fit; }
    // Placed, or given up: on its way out.
    bool Done() const { return FDone; }

    bool nativeEventFilter(const QByteArray&, void*, qintptr*) override
    {
        LookAgain();
        return false;
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::WindowStateChange:
            LookAgain();
            break;
        default:
            break;
        }
        return false;
    }

private:
    // After the window system's event has been handled, so that what it told is known.
    void LookAgain()
    {
        if (FLookPending || FDone) {
            return;
        }
        FLookPending = true;
        QTimer::singleShot(0, this, [this] {
            FLookPending = false;
            Look();
        });
    }

    void Look()
    {
        if (FDone) {
            return;
        }
        if (!FForm.isVisible() || (FForm.windowState() & ~Qt::WindowActive) != Qt::WindowNoState) {
            // Hidden, maximised or minimised: the window manager places it now.
            Finish();
            return;
        }
        const QMargins margins = KnownFrameMargins(FForm);
        if (margins.isNull()) {
            return;
        }
        PlaceFrame(FForm, margins, FFit);
        Finish();
    }

    void Finish()
    {
        FDone = true;
        deleteLater();
    }

    QWidget& FForm;
    bool FFit;
    bool FLookPending = false;
    bool FDone = false;
};

} // namespace

void RestoreFormPlacement(QWidget& form, const std::string& formName)
{
    RestoreFormPlacement(form, formName, formName);
}

bool StoreFormPlacement(const QWidget& form, const std::string& formName)
{
    return StoreFormPlacement(form, formName, formName);
}

void RestoreFormPlacement(QWidget& form, const std::string& section, const std::string& valueName)
{
    TFormPlacement placement;
    placement.Bounds = form.isMaximized() ? form.normalGeometry() : form.geometry();
    placement.Maximized = false;
    LoadFormPlacement(valueName, RegistryRoot + section, VirtualScreen(), placement);
    // Stored on a larger screen, or with a larger screen's settings: no larger than the work area
    // of the monitor it comes back on (the frame is added once the window manager tells it).
    std::size_t primary = 0;
    const std::vector<TMonitorArea> monitors = Monitors(primary);
    FitMinimumSize(form);
    if (const TMonitorArea* monitor = MonitorOf(placement.Bounds, monitors, primary)) {
        placement.Bounds =
            FitWithinWorkArea(placement.Bounds, monitor->WorkArea, form.minimumSize());
    }
    if (placement.Maximized) {
        if (form.isVisible()) {
            form.showMaximized();
        } else {
            form.setWindowState(form.windowState() | Qt::WindowMaximized);
        }
        return;
    }
    form.setWindowState(form.windowState() & ~Qt::WindowMaximized);
    form.setGeometry(placement.Bounds);
}

bool StoreFormPlacement(
    const QWidget& form, const std::string& section, const std::string& valueName)
{
    TFormPlacement placement;
    placement.Bounds = form.geometry();
    placement.Maximized = form.isMaximized();
    return SaveFormPlacement(valueName, RegistryRoot + section, placement);
}

void KeepMinimumSizeOnScreen(QWidget& form, const QSize& designed)
{
    new TScreenMinimum(form, designed);
}

bool PullOntoMonitor(QWidget& form)
{
    if (form.isMaximized() || form.isFullScreen() || form.isMinimized()) {
        return false;
    }
    const QMargins margins = KnownFrameMargins(form);
    const bool framed = !margins.isNull() || form.windowFlags().testFlag(Qt::FramelessWindowHint);
    // Judged by the window alone while the frame is not known; the frame then lies around it.
    const bool fit = !FrameOnAnyMonitor(form.geometry().marginsAdded(margins));
    const bool moved = PlaceFrame(form, margins, fit);
    if (!framed && form.isVisible()) {
        TPlaceWhenFramed* watch = nullptr;
        for (QObject* child : form.children()) {
            auto* found = dynamic_cast<TPlaceWhenFramed*>(child);
            if (found != nullptr && !found->Done()) {
                watch = found;
            }
        }
        if (watch != nullptr) {
            watch->Renew(fit);
        } else {
            new TPlaceWhenFramed(form, fit);
        }
    }
    return moved;
}

QRect ReachableFrame(const QRect& frame, int titleHeight, const QSize& minimumFrame,
    const std::vector<TMonitorArea>& monitors, std::size_t primary)
{
    if (primary >= monitors.size()) {
        return frame;
    }
    const int title = std::max(titleHeight, 1);
    const int grip = std::min(TitleBarGrip, frame.width());
    auto reachable = [&](const QRect& area) {
        const int across =
            std::min(frame.right(), area.right()) - std::max(frame.left(), area.left()) + 1;
        return frame.top() >= area.top() && frame.top() + title - 1 <= area.bottom() &&
            across >= grip;
    };
    bool onAny = false;
    for (const TMonitorArea& monitor : monitors) {
        if (reachable(monitor.WorkArea)) {
            return FitWithinWorkArea(frame, monitor.WorkArea, minimumFrame);
        }
        onAny = onAny || frame.intersects(monitor.Bounds);
    }
    if (!onAny) {
        return FitFrameOnWorkArea(monitors[primary].WorkArea, minimumFrame);
    }
    const QRect& area = MonitorOf(frame, monitors, primary)->WorkArea;
    const int left = std::max(
        area.left() + grip - frame.width(), std::min(frame.left(), area.right() + 1 - grip));
    const int top = std::max(area.top(), std::min(frame.top(), area.bottom() + 1 - title));
    return FitWithinWorkArea(QRect(QPoint(left, top), frame.size()), area, minimumFrame);
}

QRect FitWithinWorkArea(const QRect& frame, const QRect& workArea, const QSize& minimumFrame)
{
    QRect fitted = frame;
    if (frame.width() > workArea.width() || minimumFrame.width() >= workArea.width()) {
        fitted.moveLeft(workArea.left());
        fitted.setWidth(std::max(workArea.width(), minimumFrame.width()));
    }
    if (frame.height() > workArea.height() || minimumFrame.height() >= workArea.height()) {
        fitted.moveTop(workArea.top());
        fitted.setHeight(std::max(workArea.height(), minimumFrame.height()));
    }
    return fitted;
}
