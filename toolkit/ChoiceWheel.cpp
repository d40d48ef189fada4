#include "toolkit/ChoiceWheel.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QEvent>
#include <QWidget>

namespace {

// Turns the wheel away from an unfocused control. The event is marked ignored and kept from
// the control, so the application hands it on to the control's parent, as it does with any
// wheel a widget leaves alone.
class TChoiceWheelFilter : public QObject {
public:
    explicit TChoiceWheelFilter(QObject* owner)
        : QObject(owner)
    {
        setObjectName(Name());
    }
    static QString Name() { return QStringLiteral("ChoiceWheelFilter"); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Wheel || !watched->isWidgetType() ||
            static_cast<QWidget*>(watched)->hasFocus()) {
            return false;
        }
        event->ignore();
        return true;
    }
};

} // namespace

void LetChoicesTakeWheelOnlyWithFocus(QWidget* window)
{
    QObject* filter =
        window->findChild<QObject*>(TChoiceWheelFilter::Name(), Qt::FindDirectChildrenOnly);
    if (filter == nullptr) {
        filter = new TChoiceWheelFilter(window);
    }
    auto guard = [filter](QWidget* control) {
        control->setFocusPolicy(Qt::StrongFocus);
        control->installEventFilter(filter);
    };
    for (QComboBox* combo : window->findChildren<QComboBox*>()) {
        guard(combo);
    }
    for (QAbstractSpinBox* spin : window->findChildren<QAbstractSpinBox*>()) {
        guard(spin);
    }
}
