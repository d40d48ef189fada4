#pragma once

#include <QRect>
#include <QSize>

#include <cstddef>
#include <string>
#include <vector>

class QWidget;

// Applies the stored placement rules of RegistryAccess to real windows on the real screens.
// The value is stored under RegistryRoot + formName, named formName. The bounds are the
// window's geometry without its frame, so a window saved and restored keeps its size and its
// place, start after start. Everything here runs on the main thread.

// Restores the window's stored placement (a maximised record maximises it; with no record
// "MainForm" is maximised and any other window stays as it is). Bounds larger than the work area
// of the monitor they come back on are fitted to it (FitWithinWorkArea).
void RestoreFormPlacement(QWidget& form, const std::string& formName);
// Stores the window's placement; false when the store could not write it.
bool StoreFormPlacement(const QWidget& form, const std::string& formName);
// The same for a window whose value is named otherwise than its key (RegistryRoot + section).
void RestoreFormPlacement(QWidget& form, const std::string& section, const std::string& valueName);
bool StoreFormPlacement(
    const QWidget& form, const std::string& section, const std::string& valueName);

// Keeps the window's least size within the free area of the screen it is on: the designed size
// where that area holds it with the window manager's frame, else the area less the frame, so
// that the window fits the screen, maximised or not, and nothing of it runs past the screen's
// edges. Fitted again whenever the window is shown, moved or resized, once the frame's size is
// known, and when the window goes to another screen; when its screen's free area changes, the
// window is also brought within it (PullOntoMonitor). Call once, before the placement is
// restored.
void KeepMinimumSizeOnScreen(QWidget& form, const QSize& designed);

// Brings a shown window within reach (ReachableFrame): one on no monitor is fitted to the
// primary screen's work area, one whose title bar is off every work area is moved onto one.
// The window manager frames a window a moment after it is shown, and tells the frame's size
// in no fixed order with its other events: until the frame is known the window is placed as
// if it had none, and placed again, frame included, as soon as it is known. True when the
// window was moved.
bool PullOntoMonitor(QWidget& form);

// A monitor: its whole rectangle and its work area (the rectangle less the desktop's panels).
struct TMonitorArea {
    QRect Bounds;
    QRect WorkArea;
};

// How much of a title bar, across, is within reach when the rest of it is off the work area.
inline constexpr int TitleBarGrip = 100;

// Where a window's frame (title bar and borders included) goes so that it can be moved with
// the mouse. A frame on no monitor is fitted to the primary monitor's work area
// (FitFrameOnWorkArea). A frame whose title bar (its top titleHeight rows) lies on the work
// area of a monitor, all of its height and at least TitleBarGrip pixels of it across (all of
// it when the frame is narrower), stays where it is. Any other frame moves as little as it
// takes onto the work area of the monitor it covers most. Either way, a frame wider or taller
// than that work area is fitted to it (FitWithinWorkArea). primary indexes monitors; with no
// monitors the frame stays.
QRect ReachableFrame(const QRect& frame, int titleHeight, const QSize& minimumFrame,
    const std::vector<TMonitorArea>& monitors, std::size_t primary);

// A frame no wider and no taller than the work area: across, a frame wider than the area takes
// the area's width and starts at its left edge, and down, a taller one takes its height and
// starts at its top; neither below the smallest frame. So does a frame whose smallest size fills
// the area in that direction (it can only lie whole on the area there). Any other frame stays as
// it is, also where it hangs off the area.
QRect FitWithinWorkArea(const QRect& frame, const QRect& workArea, const QSize& minimumFrame);
