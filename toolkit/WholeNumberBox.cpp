#include "toolkit/WholeNumberBox.h"

#include <QColor>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPalette>
#include <QTimer>
#include <QToolTip>

#include <limits>

TWholeNumberBox::TWholeNumberBox(QWidget* parent)
    : QSpinBox(parent)
{
    // A typed number is taken when its entry ends, so that the first digits of an entry that
    // turns out not to be a whole number ("1" of "1.5") are never taken on their own.
    setKeyboardTracking(false);
    connect(lineEdit(), &QLineEdit::textChanged, this, &TWholeNumberBox::FollowEntry);
}

std::optional<int> TWholeNumberBox::WholeNumberOf(const QString& text)
{
    if (text.isEmpty()) {
        return std::nullopt;
    }
    qint64 number = 0;
    for (const QChar c : text) {
        if (!c.isDigit()) {
            return std::nullopt;
        }
        number = number * 10 + c.digitValue();
        if (number > std::numeric_limits<int>::max()) {
            return std::nullopt;
        }
    }
    return int(number);
}

int TWholeNumberBox::ShownNumber() const
{
    const std::optional<int> typed = WholeNumberOf(text());
    return typed && *typed >= minimum() && *typed <= maximum() ? *typed : value();
}

QString TWholeNumberBox::Hint() const
{
    return FHint;
}

QValidator::State TWholeNumberBox::validate(QString& input, int& /*pos*/) const
{
    // Every text may be typed and is shown as typed; only a whole number of the range can be
    // taken.
    return IsRefused(input) || input.isEmpty() ? QValidator::Intermediate : QValidator::Acceptable;
}

int TWholeNumberBox::valueFromText(const QString& text) const
{
    return WholeNumberOf(text).value_or(value());
}

void TWholeNumberBox::fixup(QString& /*input*/) const
{
    // Nothing is mended into a number: a plain spin box drops the locale's thousands separator
    // here, which turns "1,5" (or "1.5" where "." groups thousands) into 15.
}

void TWholeNumberBox::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && IsRefused(text())) {
        // Not taken, and not passed on to the dialog's default button either.
        ShowHint(FHint);
        event->accept();
        return;
    }
    QSpinBox::keyPressEvent(event);
}

void TWholeNumberBox::focusOutEvent(QFocusEvent* event)
{
    const QString entry = text();
    const bool refused = IsRefused(entry);
    // Takes a whole number, or shows the number held again (without telling the line edit's
    // watchers, so the entry is followed here).
    QSpinBox::focusOutEvent(event);
    FollowEntry(text());
    if (!refused) {
        return;
    }
    FHint = tr("\u201c%1\u201d was not taken: type a whole number from %2 to %3, digits only.")
                .arg(entry)
                .arg(minimum())
                .arg(maximum());
    setToolTip(FHint);
    // Shown once the focus has settled on its new control, whose arrival would hide it.
    const QString hint = FHint;
    QTimer::singleShot(0, this, [this, hint] {
        if (FHint == hint) {
            ShowHint(hint);
        }
    });
}

void TWholeNumberBox::stepBy(int steps)
{
    // A step from a refused entry starts from the number held and shows the new one.
    QSpinBox::stepBy(steps);
    FollowEntry(text());
}

bool TWholeNumberBox::IsRefused(const QString& text) const
{
    if (text.isEmpty()) {
        return false;
    }
    const std::optional<int> number = WholeNumberOf(text);
    return !number || *number < minimum() || *number > maximum();
}

void TWholeNumberBox::FollowEntry(const QString& text)
{
    const bool refused = IsRefused(text);
    if (refused != FMarked) {
        FMarked = refused;
        QPalette palette;
        if (refused) {
            palette = lineEdit()->palette();
            palette.setColor(QPalette::Text, QColor(0xB0, 0x00, 0x20));
        }
        // A palette with nothing set follows the box's own again.
        lineEdit()->setPalette(palette);
    }
    if (refused) {
        FHint = tr("Type a whole number from %1 to %2, digits only.").arg(minimum()).arg(maximum());
        setToolTip(FHint);
        ShowHint(FHint);
    } else if (!FHint.isEmpty()) {
        FHint.clear();
        setToolTip(QString());
        QToolTip::hideText();
    }
}

void TWholeNumberBox::ShowHint(const QString& hint)
{
    if (isVisible() && !hint.isEmpty()) {
        QToolTip::showText(mapToGlobal(QPoint(0, height())), hint, this);
    }
}
