#pragma once

#include <QSpinBox>
#include <QString>

#include <optional>

// A number box that takes whole numbers only, typed as digits: never a decimal mark or a
// thousands separator, which a plain spin box takes or drops by the locale's rules ("1.5"
// became 15 there, and "2.5" 25 where "." groups thousands).
//
// What the user types stays shown as typed. A text that is not a whole number of the box's
// range ("1.5", "2,5", "12.345", "-3", a number above the maximum) is refused, visibly: it is
// shown in red with a hint at the box, Enter does not take it (and so does not confirm the
// dialog either), and when the user leaves the box it goes back to the number it held, with a
// hint that the entry was not taken. Nothing of a refused entry is ever taken, not even its
// first digits: a typed number is taken when its entry ends (Enter, leaving the box), while the
// arrows and the wheel step at once. Main thread only.
class TWholeNumberBox : public QSpinBox {
    Q_OBJECT

public:
    explicit TWholeNumberBox(QWidget* parent = nullptr);

    // The whole number the box shows: the typed one when the text is a whole number of the
    // range (taken or not yet), else the number it holds (value()).
    int ShownNumber() const;
    // The hint at the box: while the entry is refused, what the box takes; once a refused entry
    // has ended, that it was not taken; empty again when the user types a whole number.
    QString Hint() const;

    // The text as a whole number: every character a decimal digit, the number at most
    // 2147483647. Empty for anything else (an empty text, a sign, a mark, a blank).
    static std::optional<int> WholeNumberOf(const QString& text);

protected:
    QValidator::State validate(QString& input, int& pos) const override;
    int valueFromText(const QString& text) const override;
    void fixup(QString& input) const override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void stepBy(int steps) override;

private:
    bool IsRefused(const QString& text) const;
    void FollowEntry(const QString& text);
    void ShowHint(const QString& hint);

    QString FHint;
    // The text is shown in red, as refused.
    bool FMarked = false;
};
