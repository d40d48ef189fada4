/*
 * Places the "..." tool button inside the right edge of the edit, resizes it with the edit, and
 * sends its clicks to DoButtonClick before returning the keyboard focus to the edit.
 */
#include "ui/ButtonEd.h"

#include <QResizeEvent>
#include <QToolButton>

TCustomButtonEdit::TCustomButtonEdit(QWidget* parent)
    : QLineEdit(parent)
    , FButton(new QToolButton(this))
{
    FButton->setObjectName(QStringLiteral("Button"));
    FButton->setText(QStringLiteral("..."));
    // Tab focus only, so a mouse click on the button leaves the focus where it was, while the
    // keyboard can still reach the button.
    FButton->setFocusPolicy(Qt::TabFocus);
    FButton->setCursor(Qt::ArrowCursor);
    FButton->setAccessibleName(tr("Browse"));
    connect(FButton, &QToolButton::clicked, this, [this] {
        DoButtonClick();
        setFocus(Qt::OtherFocusReason);
    });
    PlaceButton();
}

void TCustomButtonEdit::resizeEvent(QResizeEvent* event)
{
    QLineEdit::resizeEvent(event);
    PlaceButton();
}

void TCustomButtonEdit::PlaceButton()
{
    // With a frame the button sits one pixel inside it; without one it fills the height.
    const int flat = hasFrame() ? 1 : 0;
    // Worked example: a framed edit 24 pixels high gives flat 1 and side 22. The button is then a
    // 22 by 22 square at x = width - 23, y = 1, and the text keeps 24 pixels clear on the right.
    // The max keeps side at zero for an edit not yet laid out.
    const int side = std::max(height() - 2 * flat, 0);
    FButton->setGeometry(width() - side - flat, flat, side, side);
    setTextMargins(0, 0, side + 2, 0);
}

TButtonEdit::TButtonEdit(QWidget* parent)
    : TCustomButtonEdit(parent)
{ }

void TButtonEdit::DoButtonClick()
{
    Q_EMIT OnButtonClick();
}
