/*
 * Builds a text report of a window's screen area, its frame and the on-screen rectangles of its
 * named, visible controls, and can write it to a file. OnScreen maps any widget to global
 * coordinates, and PutRect appends a rectangle as four space-separated numbers. IsShownWhole
 * intersects a control's rectangle with those of its parents up to its window. ControlsReport uses
 * both on each control it keeps.
 */
#include "toolkit/ControlsReport.h"

#include <QScreen>
#include <QWidget>

#include <fstream>
#include <sstream>

namespace {

QRect OnScreen(const QWidget& widget)
{
    return QRect(widget.mapToGlobal(QPoint(0, 0)), widget.size());
}

void PutRect(std::ostringstream& out, const QRect& rect)
{
    out << ' ' << rect.x() << ' ' << rect.y() << ' ' << rect.width() << ' ' << rect.height();
}

} // namespace

bool IsShownWhole(const QWidget& control)
{
    const QRect rect = OnScreen(control);
    QRect shown = rect;
    // The intersection can only shrink, so the walk ends once it is empty; it also ends after the
    // control's own window, so widgets beyond it never clip.
    for (const QWidget* around = control.parentWidget(); around != nullptr && !shown.isEmpty();
         around = around->parentWidget()) {
        shown &= OnScreen(*around);
        if (around->isWindow()) {
            break;
        }
    }
    // Whole only when no parent cut any side: a 100x20 control whose panel ends 10 pixels into it
    // leaves 90x20, which differs from the full rectangle.
    return shown == rect;
}

std::string ControlsReport(const QWidget& window)
{
    std::ostringstream out;
    if (const QScreen* screen = window.screen()) {
        out << "screen";
        PutRect(out, screen->availableGeometry());
        out << '\n';
    }
    out << "window";
    PutRect(out, window.frameGeometry());
    out << '\n';
    for (const QWidget* control : window.findChildren<QWidget*>()) {
        const QString name = control->objectName();
        // Skips Qt's internal "qt_" children, separate windows, hidden controls and controls that
        // belong to a window nested inside this one.
        if (name.isEmpty() || name.startsWith(QLatin1String("qt_")) || control->isWindow() ||
            !control->isVisible() || control->window() != &window) {
            continue;
        }
        out << "control " << name.toStdString() << ' '
            << ((control->focusPolicy() & Qt::TabFocus) && control->isEnabled() ? 1 : 0);
        PutRect(out, OnScreen(*control));
        out << ' ' << (IsShownWhole(*control) ? 1 : 0) << '\n';
    }
    return out.str();
}

bool WriteControlsReport(const QWidget& window, const std::string& path)
{
    std::ofstream file(path, std::ios::trunc);
    file << ControlsReport(window);
    // Closing flushes the stream, so fail() also reflects write errors, not only a file that could
    // not be opened.
    file.close();
    return !file.fail();
}
