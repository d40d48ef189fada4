#pragma once

#include <string>

class QWidget;

// Where a window and its controls are on the screen, written as text for the checks that run
// the program on a virtual display (what the window system alone cannot tell them: the places
// of the controls inside the window). Main thread only.
//
// One line each, fields separated by single spaces, coordinates in the screen's logical pixels:
//   screen <x> <y> <width> <height>          the free area of the window's screen
//   window <x> <y> <width> <height>          the window's frame (title bar and borders included)
//   control <name> <tab> <x> <y> <width> <height> <whole>
// for every shown control of the window that has a name: tab is 1 when Tab can give it the
// focus, and whole is 1 when none of it is cut off by the panels around it (scrolled away or
// squeezed out of sight).

// The report's text.
std::string ControlsReport(const QWidget& window);
// Whether the panels the control lies in, up to its window, show all of it.
bool IsShownWhole(const QWidget& control);
// Writes the report to the file; false when it could not be written.
bool WriteControlsReport(const QWidget& window, const std::string& path);
