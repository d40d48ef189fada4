/*
 * The button copies its action's look in FollowAction, on SetAction and on each changed signal,
 * and a click triggers the action; the spin box swaps either decimal mark for the locale's, then
 * validates as usual.
 */
#include "toolkit/NxControls.h"

#include <QAction>

TNxButton::TNxButton(QWidget* parent)
    : QPushButton(parent)
{
    connect(this, &QPushButton::clicked, this, [this] {
        // FAction is a QPointer, so a deleted action reads as null here.
        if (FAction && FAction->isEnabled()) {
            FAction->trigger();
        }
    });
}

void TNxButton::SetAction(QAction* action)
{
    disconnect(FChanged);
    FAction = action;
    if (action != nullptr) {
        FChanged = connect(action, &QAction::changed, this, &TNxButton::FollowAction);
        FollowAction();
    }
}

void TNxButton::FollowAction()
{
    if (!FAction) {
        return;
    }
    setText(FAction->iconText());
    setIcon(FAction->icon());
    setToolTip(FAction->toolTip());
    setEnabled(FAction->isEnabled());
}

TNxSpinEdit::TNxSpinEdit(QWidget* parent)
    : QDoubleSpinBox(parent)
{
    setAccelerated(true);
}

QValidator::State TNxSpinEdit::validate(QString& input, int& pos) const
{
    const QString mark = locale().decimalPoint();
    // A locale whose mark is more than one character keeps the input as typed.
    if (mark.size() == 1) {
        for (QChar& c : input) {
            if ((c == u'.' || c == u',') && c != mark.at(0)) {
                c = mark.at(0);
            }
        }
    }
    return QDoubleSpinBox::validate(input, pos);
}
