#include "toolkit/FormPlacement.h"

#include "engine/RegistryAccess.h"
#include "engine/ZYGlobals.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <vector>

namespace {

QRect VirtualScreen()
{
    QScreen* primary = QGuiApplication::primaryScreen();
    return primary ? primary->virtualGeometry() : QRect();
}

// The room the window manager's frame (title bar and borders) takes around the window; none
// while the frame is not known.
QMargins FrameMargins(const QWidget& form)
{
    const QRect frame = form.frameGeometry();
    const QRect client = form.geometry();
    return QMargins(client.left() - frame.left(), client.top() - frame.top(),
        frame.right() - client.right(), frame.bottom() - client.bottom());
}

// Puts the window's frame onto the work area (FitFrameOnWorkArea). The window's size leaves
// the frame out; its position (move) is the frame's, so the corner is right even before the
// window manager has told the frame's size.
void FitFrameOnto(QWidget& form, const QRect& area)
{
    const QMargins margins = FrameMargins(form);
    const QRect fitted = FitFrameOnWorkArea(area, form.minimumSize().grownBy(margins));
    form.resize(fitted.marginsRemoved(margins).size());
    form.move(fitted.topLeft());
}

// A window just shown has no frame yet: the window manager adds it a moment later. Once it
// has one, the window is fitted again, so that the frame fits and not only the window. Where
// no frame comes (no window manager), the watch ends by itself.
class TRefitWhenFramed : public QObject {
public:
    TRefitWhenFramed(QWidget& form, const QRect& area)
        : QObject(&form)
        , FForm(form)
        , FArea(area)
    {
        form.installEventFilter(this);
        QTimer::singleShot(5000, this, &QObject::deleteLater);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (!FDone && (event->type() == QEvent::Move || event->type() == QEvent::Resize) &&
            !FrameMargins(FForm).isNull()) {
            FDone = true;
            FitFrameOnto(FForm, FArea);
            deleteLater();
        }
        return false;
    }

private:
    QWidget& FForm;
    QRect FArea;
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

bool PullOntoMonitor(QWidget& form)
{
    std::vector<QRect> monitors;
    for (QScreen* screen : QGuiApplication::screens()) {
        monitors.push_back(screen->geometry());
    }
    QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary || LiesOnAnyMonitor(form.frameGeometry(), monitors)) {
        return false;
    }
    if (form.isMaximized()) {
        return false;
    }
    // The frame goes onto the work area, the title bar included, so the window can be moved
    // with the mouse.
    const QRect area = primary->availableGeometry();
    const bool framed = !FrameMargins(form).isNull();
    FitFrameOnto(form, area);
    if (!framed && !form.windowFlags().testFlag(Qt::FramelessWindowHint)) {
        new TRefitWhenFramed(form, area);
    }
    return true;
}
