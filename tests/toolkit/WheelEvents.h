#pragma once

#include <QApplication>
#include <QSpontaneKeyEvent>
#include <QWheelEvent>
#include <QWidget>

// Turns the mouse wheel over the middle of the control as the window system does: one
// spontaneous event per notch to the innermost widget under the pointer, which the
// application hands on up the parents until one takes it (and which gives the focus to a
// control that takes it from the wheel). Negative notches turn it towards the user.
inline void TurnWheelOver(QWidget* control, int notches)
{
    QWidget* window = control->window();
    const QPoint inWindow = control->mapTo(window, control->rect().center());
    QWidget* target = window->childAt(inWindow);
    if (target == nullptr) {
        target = window;
    }
    const QPointF local = target->mapFrom(window, inWindow);
    const QPointF global = window->mapToGlobal(inWindow);
    for (int i = 0; i < (notches < 0 ? -notches : notches); ++i) {
        QWheelEvent wheel(local, global, QPoint(), QPoint(0, notches < 0 ? -120 : 120),
            Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        // Straight to notify, as QTest's own mouse events go: sendEvent would take the mark
        // of a spontaneous event away again.
        QSpontaneKeyEvent::setSpontaneous(&wheel);
        qApp->notify(target, &wheel);
    }
}
