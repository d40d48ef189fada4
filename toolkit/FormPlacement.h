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
// "MainForm" is maximised and any other window stays as it is).
void RestoreFormPlacement(QWidget& form, const std::string& formName);
// Stores the window's placement; false when the store could not write it.
bool StoreFormPlacement(const QWidget& form, const std::string& formName);
// The same for a window whose value is named otherwise than its key (RegistryRoot + section).
void RestoreFormPlacement(QWidget& form, const std::string& section, const std::string& valueName);
bool StoreFormPlacement(
    const QWidget& form, const std::string& section, const std::string& valueName);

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
// it when the frame is narrower), stays where it is. Any other frame keeps its size and moves
// as little as it takes onto the work area of the monitor it covers most. primary indexes
// monitors; with no monitors the frame stays.
QRect ReachableFrame(const QRect& frame, int titleHeight, const QSize& minimumFrame,
    const std::vector<TMonitorArea>& monitors, std::size_t primary);
