#pragma once

class QWidget;

// The combo boxes and spin boxes (date edits included) under the window take the mouse wheel
// only while they have the keyboard focus. Over one that has not, the wheel goes on to the
// panel it lies in, so scrolling across a window never changes an option on the way. They
// no longer take the focus from the wheel either (Qt::StrongFocus): a click or Tab gives it.
// Call once the window's controls exist; calling it again is harmless. Main thread only.
void LetChoicesTakeWheelOnlyWithFocus(QWidget* window);
