#pragma once

#include <QDate>
#include <QObject>
#include <QString>

#include <cstdint>

class QCheckBox;
class QComboBox;
class QDateEdit;

// The calendar date of a date-time (days since 1899-12-30, the fraction the time of day);
// 1899-12-30 for a value that is no number.
QDate DateOfDateTime(double dateTime);
// The date-time of the start (midnight) of that date.
double DateTimeOfDate(const QDate& date);

// One date rule of the exclusion, quick-check and filter dialogs: a check box that switches
// the rule on, a date field and the list of date kinds ("Created", "Modified", "Accessed":
// 0, 1, 2). The box's caption follows the kind: the caption format ("%1 before:") filled with
// the kind's text. The field and the kind list are enabled exactly while the box is checked.
//
// The field shows and takes the date only, in the user's short date format with a four-digit
// year (ShortDateFormat), so a typed year is taken as typed. The limit is what the field
// shows: Date() is the start of the shown day, also for a stored value that carries a time of
// day. Fill shows stored values without reporting them as changes; switching the rule on
// reports the shown date as changed when the stored one is not exactly it (a stored time of day,
// a date outside the field's range), so a rule never takes effect at a limit its field does not
// show. A stored kind the list has
// no item for is shown as "Created" and given back unchanged until the user picks one. Main
// thread only.
class TDateRow : public QObject {
    Q_OBJECT

public:
    // The controls stay the form's; the row is a child of the check box. Fills the kind list
    // when it is empty, gives the field its format and takes its range to the years 100 to
    // 9999.
    TDateRow(QCheckBox* box, QDateEdit* date, QComboBox* kind, const QString& captionFormat);

    void Fill(bool on, double dateTime, std::uint8_t kind);

    bool IsOn() const;
    double Date() const;
    std::uint8_t Kind() const;

Q_SIGNALS:
    // The user changed a control (never emitted by Fill).
    void Toggled(bool on);
    void DateChanged(double dateTime);
    void KindChanged(std::uint8_t kind);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void UpdateEnabled();
    void UpdateCaption();

    QCheckBox* FBox;
    QDateEdit* FDate;
    QComboBox* FKind;
    QString FCaptionFormat;
    double FStoredDate = 0.0;
    std::uint8_t FStoredKind = 0;
    bool FKindTouched = false;
    // The last key typed a digit or letter into the field, which may have moved the field on
    // to its next part by itself.
    bool FTypedIntoPart = false;
};
