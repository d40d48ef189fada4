#pragma once

#include <functional>

class QObject;
class QWidget;

// Keys that the program's dialogs handle for themselves. Main thread only.

// Enter (either key) in the control runs the action and goes no further, so it never presses
// the dialog's default button. The action belongs to the control and goes with it.
void InstallEnterKeyAction(QWidget* control, std::function<void()> action);

// True when the widget is a control the user types text into: a line edit, a spin box (date
// edits included), an editable combo box, or a text edit that is not read-only. Letter keys
// and Cut are that control's own while it has the focus.
bool IsTextEntry(const QWidget* widget);

// F1 anywhere in the form that no control takes for itself opens the help page of the
// context (ShowHelpContext).
void InstallHelpKey(QWidget* form, int helpContext);

// Shift+F10 anywhere in the program asks for the focused control's context menu, as the Menu
// key does (keyboards without a Menu key have only Shift+F10 for it); the key itself goes no
// further. Installed on the application once; the filter belongs to owner and goes with it.
void InstallShiftF10AsMenuKey(QObject* owner);
