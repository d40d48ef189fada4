#include "toolkit/DialogKeys.h"

#include "toolkit/HelpLinks.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>
#include <QWindow>

#include <utility>

namespace {

// Runs an action on one key of the watched widget and swallows the key.
class TKeyAction : public QObject {
public:
    TKeyAction(QWidget* watched, std::function<bool(const QKeyEvent&)> matches,
        std::function<void()> action)
        : QObject(watched)
        , FMatches(std::move(matches))
        , FAction(std::move(action))
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && FMatches(*static_cast<QKeyEvent*>(event))) {
            FAction();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<bool(const QKeyEvent&)> FMatches;
    std::function<void()> FAction;
};

// Turns Shift+F10 into the request for a context menu that the Menu key makes: sent to the
// window the key came to, which hands it to its focused control (or its open popup) as from the
// keyboard. Every key of the application passes here first, on its way to the window and again
// on its way to the control: the first stop takes it.
class TShiftF10MenuKey : public QObject {
public:
    explicit TShiftF10MenuKey(QObject* owner)
        : QObject(owner)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~TShiftF10MenuKey() override
    {
        if (QCoreApplication* app = QCoreApplication::instance()) {
            app->removeEventFilter(this);
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress) {
            return false;
        }
        const auto* key = static_cast<const QKeyEvent*>(event);
        if (key->key() != Qt::Key_F10 ||
            (key->modifiers() & ~Qt::KeypadModifier) != Qt::ShiftModifier) {
            return false;
        }
        QWindow* window = qobject_cast<QWindow*>(watched);
        if (window == nullptr && watched->isWidgetType()) {
            window = static_cast<QWidget*>(watched)->window()->windowHandle();
        }
        if (window != nullptr && !key->isAutoRepeat()) {
            QContextMenuEvent request(QContextMenuEvent::Keyboard, QPoint(), QCursor::pos());
            QCoreApplication::sendEvent(window, &request);
        }
        return true;
    }
};

} // namespace

void InstallShiftF10AsMenuKey(QObject* owner)
{
    new TShiftF10MenuKey(owner);
}

void InstallEnterKeyAction(QWidget* control, std::function<void()> action)
{
    new TKeyAction(
        control,
        [](const QKeyEvent& key) {
            return key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
        },
        std::move(action));
}

void InstallHelpKey(QWidget* form, int helpContext)
{
    new TKeyAction(
        form, [](const QKeyEvent& key) { return key.key() == Qt::Key_F1; },
        [helpContext] { ShowHelpContext(helpContext); });
}

bool IsTextEntry(const QWidget* widget)
{
    if (widget == nullptr) {
        return false;
    }
    if (qobject_cast<const QLineEdit*>(widget) != nullptr ||
        qobject_cast<const QAbstractSpinBox*>(widget) != nullptr) {
        return true;
    }
    if (const auto* combo = qobject_cast<const QComboBox*>(widget)) {
        return combo->isEditable();
    }
    if (const auto* text = qobject_cast<const QTextEdit*>(widget)) {
        return !text->isReadOnly();
    }
    if (const auto* text = qobject_cast<const QPlainTextEdit*>(widget)) {
        return !text->isReadOnly();
    }
    return false;
}
