/*
 * Converts between QDate and date-times counted in days since 1899-12-30, and ties a check box, a
 * date edit and a kind list into one rule row. The row keeps a stored date and kind beside its
 * controls. Fill writes them with the controls' signals blocked. The controls' signals update the
 * stored values and emit the row's own signals. Kind returns the stored kind until the user picks
 * one. An event filter on the date edit swallows a separator typed just after the field moved on
 * to its next part by itself.
 */
#include "toolkit/DateRow.h"

#include "engine/FileTimeHelper.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>

namespace {

// Serves both as day zero and as the fallback date for unusable values.
const QDate DateTimeEpoch(1899, 12, 30);

// The separator text the field shows right before its selected part; empty when no part is
// selected.
QString SeparatorBeforeSelectedPart(const QDateEdit& field)
{
    const QLineEdit* edit = field.findChild<QLineEdit*>();
    if (edit == nullptr || !edit->hasSelectedText()) {
        return {};
    }
    const QString shown = edit->text();
    const qsizetype end = edit->selectionStart();
    qsizetype start = end;
    // Walks back over the non-letter, non-digit characters before the selection: in "15.06.1980"
    // with the month selected from index 3, start stops at 2 and "." is returned.
    while (start > 0 && !shown.at(start - 1).isLetterOrNumber()) {
        --start;
    }
    return shown.mid(start, end - start);
}

} // namespace

QDate DateOfDateTime(double dateTime)
{
    // NaN, infinities and values beyond 4e6 days (about 11,000 years) give the epoch, which keeps
    // the conversion to qint64 and addDays within range.
    if (!std::isfinite(dateTime) || std::abs(dateTime) > 4.0e6) {
        return DateTimeEpoch;
    }
    // floor drops the time of day and rounds negative values toward the earlier day: -0.5 becomes
    // -1, giving 1899-12-29.
    return DateTimeEpoch.addDays(qint64(std::floor(dateTime)));
}

double DateTimeOfDate(const QDate& date)
{
    return double(DateTimeEpoch.daysTo(date));
}

TDateRow::TDateRow(QCheckBox* box, QDateEdit* date, QComboBox* kind, const QString& captionFormat)
    : QObject(box)
    , FBox(box)
    , FDate(date)
    , FKind(kind)
    , FCaptionFormat(captionFormat)
{
    FDate->setDisplayFormat(ShortDateFormat(FDate->locale()));
    FDate->setDateRange(QDate(100, 1, 1), QDate(9999, 12, 31));
    FDate->installEventFilter(this);
    if (FKind->count() == 0) {
        FKind->addItems({tr("Created"), tr("Modified"), tr("Accessed")});
    }
    connect(FBox, &QCheckBox::toggled, this, [this](bool on) {
        UpdateEnabled();
        Q_EMIT Toggled(on);
        // Compares the start of the shown day with the stored value: stored 45000.75 against shown
        // 45000.0 differ, so 45000.0 is stored and reported.
        if (on && Date() != FStoredDate) {
            FStoredDate = Date();
            Q_EMIT DateChanged(FStoredDate);
        }
    });
    connect(FDate, &QDateEdit::dateChanged, this, [this](const QDate& picked) {
        FStoredDate = DateTimeOfDate(picked);
        Q_EMIT DateChanged(FStoredDate);
    });
    connect(FKind, &QComboBox::currentIndexChanged, this, [this](int index) {
        UpdateCaption();
        // An index of -1 (an emptied list) still refreshes the caption but reports no kind and
        // leaves the touched flag alone.
        if (index < 0) {
            return;
        }
        FKindTouched = true;
        Q_EMIT KindChanged(std::uint8_t(index));
    });
    UpdateEnabled();
    UpdateCaption();
}

void TDateRow::Fill(bool on, double dateTime, std::uint8_t kind)
{
    // The blockers keep the row's own handlers from running, which would otherwise emit change
    // signals, overwrite the stored date and mark the kind as touched.
    const QSignalBlocker blockBox(FBox);
    const QSignalBlocker blockDate(FDate);
    const QSignalBlocker blockKind(FKind);
    FStoredDate = dateTime;
    FStoredKind = kind;
    FKindTouched = false;
    FBox->setChecked(on);
    FDate->setDate(DateOfDateTime(dateTime));
    // A kind with no item shows item 0, while FStoredKind keeps the original, which Kind returns.
    FKind->setCurrentIndex(kind < FKind->count() ? kind : 0);
    UpdateEnabled();
    UpdateCaption();
}

bool TDateRow::IsOn() const
{
    return FBox->isChecked();
}

double TDateRow::Date() const
{
    return DateTimeOfDate(FDate->date());
}

std::uint8_t TDateRow::Kind() const
{
    // max turns an index of -1 into 0.
    return FKindTouched ? std::uint8_t(std::max(FKind->currentIndex(), 0)) : FStoredKind;
}

bool TDateRow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != FDate || event->type() != QEvent::KeyPress) {
        return QObject::eventFilter(watched, event);
    }
    // A date is typed as it is written, separators included: "15.06.1980". The field moves on
    // to its next part by itself once a part is full ("15" of the day); the separator typed
    // after it then names the move already made and is taken as it, instead of moving on past
    // the month as the field alone would.
    const auto* key = static_cast<const QKeyEvent*>(event);
    const QString text = key->text();
    // Counts as typed only a single printable character with no modifier but Shift or keypad, so
    // shortcuts such as Ctrl+A pass untouched.
    const bool typed = text.size() == 1 && text.at(0).isPrint() &&
        (key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) == 0;
    if (typed && text.at(0).isLetterOrNumber()) {
        FTypedIntoPart = true;
        return false;
    }
    if (typed && FTypedIntoPart && SeparatorBeforeSelectedPart(*FDate).contains(text)) {
        return true;
    }
    // Any other key ends the typed run, so a later separator is handled by the field as usual.
    FTypedIntoPart = false;
    return false;
}

void TDateRow::UpdateEnabled()
{
    FDate->setEnabled(FBox->isChecked());
    FKind->setEnabled(FBox->isChecked());
}

void TDateRow::UpdateCaption()
{
    FBox->setText(FCaptionFormat.arg(FKind->currentText()));
}
