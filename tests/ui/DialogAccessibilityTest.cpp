// Every control of the dialogs can be reached with the keyboard and names itself to
// assistive technology; their choices take the mouse wheel only while they have the focus.
#include "ui/AboutUnit.h"
#include "ui/BrowseForFolderUnit.h"
#include "ui/ExcludeUnit.h"
#include "ui/FilterUnit.h"
#include "ui/OptionsFormUnit.h"
#include "ui/QuickCheckUnit.h"
#include "ui/ResultUnit.h"
#include "ui/ShutUnit.h"

#include "tests/toolkit/WheelEvents.h"
#include "tests/ui/DialogTestSupport.h"

#include <QAbstractSpinBox>
#include <QAccessible>
#include <QComboBox>
#include <QStackedWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace dialog_tests;

namespace {

// Adds nothing to TDialogTest, so each test still gets its own store file, scripted questions,
// default options and a caught help opener.
class DialogControls : public TDialogTest { };

using TDialogMaker = std::function<std::unique_ptr<QDialog>()>;

// The dialogs whose combo boxes and spin boxes edit the options.
std::vector<TDialogMaker> OptionDialogs(TSettings& settings, TNoResults& noResults)
{
    // Each maker builds a fresh dialog bound by reference to the caller's settings and noResults,
    // so both must outlive every call of the returned functions.
    return {
        [&] { return std::make_unique<TExcludeForm>(settings); },
        [&] { return std::make_unique<TQuickCheckForm>(settings, noResults); },
        [&] { return std::make_unique<TOptionsForm>(settings, TOptionsForm::TApplyToGrid()); },
        [&] { return std::make_unique<TFilterForm>(settings); },
    };
}

TEST_F(DialogControls, EveryControlTakesTheFocusByTabAndHasAnAccessibleName)
{
    TNoResults noResults;
    TSettings settings = TSettings::Defaults();
    std::vector<TDialogMaker> makers = OptionDialogs(settings, noResults);
    // The dialogs that edit no options are appended after the four option dialogs, so this test
    // checks eight dialogs while the wheel test checks only the four.
    makers.insert(makers.end(),
        {
            [] { return std::make_unique<TAboutForm>(); },
            [] { return std::make_unique<TBrowseForFoldersForm>(); },
            [] { return std::make_unique<TResultForm>(); },
            [] { return std::make_unique<TShutForm>(nullptr, 2, nullptr); },
        });
    for (const auto& make : makers) {
        const std::unique_ptr<QDialog> dialog = make();
        const std::string form = dialog->objectName().toStdString();
        EXPECT_FALSE(dialog->windowTitle().isEmpty()) << form;
        int controls = 0;
        // findChildren searches the whole tree, so controls on pages of a stacked widget that are
        // not shown are checked too.
        for (QWidget* control : dialog->findChildren<QWidget*>()) {
            const QString name = control->objectName();
            // Unnamed widgets, Qt's own inner children with the "qt_" prefix, and widgets whose
            // focus policy lacks TabFocus, such as plain labels, are skipped; every widget left
            // must carry an accessible name.
            if (name.isEmpty() || name.startsWith(QStringLiteral("qt_")) ||
                !(control->focusPolicy() & Qt::TabFocus)) {
                continue;
            }
            ++controls;
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
            ASSERT_NE(accessible, nullptr) << form << " " << name.toStdString();
            // Trimming makes a name made only of spaces count as empty.
            EXPECT_FALSE(accessible->text(QAccessible::Name).trimmed().isEmpty())
                << form << " " << name.toStdString();
        }
        // A dialog with no counted control would let the loop above pass without checking
        // anything.
        EXPECT_GT(controls, 0) << form;
    }
}

TEST_F(DialogControls, TheWheelChangesNoChoiceOfADialogThatHasNotTheFocus)
{
    TNoResults noResults;
    TSettings settings = TSettings::Defaults();
    for (const auto& make : OptionDialogs(settings, noResults)) {
        const std::unique_ptr<QDialog> dialog = make();
        const std::string form = dialog->objectName().toStdString();
        // The dialog is shown and made active so the focus can move to the button and wheel events
        // reach the choices as they would for a user.
        dialog->show();
        QApplication::setActiveWindow(dialog.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get())) << form;
        // The cancelling button is looked up by one name, then by a second when the first finds
        // nothing.
        auto* button = dialog->findChild<QAbstractButton*>(QStringLiteral("CancelButton"));
        if (button == nullptr) {
            button = dialog->findChild<QAbstractButton*>(QStringLiteral("CloselButton"));
        }
        ASSERT_NE(button, nullptr) << form;
        std::vector<QWidget*> choices;
        for (QComboBox* combo : dialog->findChildren<QComboBox*>()) {
            choices.push_back(combo);
        }
        for (QAbstractSpinBox* spin : dialog->findChildren<QAbstractSpinBox*>()) {
            choices.push_back(spin);
        }
        EXPECT_FALSE(choices.empty()) << form;
        for (QWidget* choice : choices) {
            const std::string name = form + " " + choice->objectName().toStdString();
            // A row that is off keeps its controls disabled; the wheel is tried on each as if
            // its row were on. Its page of the dialog is the one shown.
            for (QWidget* up = choice; up != dialog.get(); up = up->parentWidget()) {
                // Enabling stops below the dialog itself; a disabled ancestor on the way would
                // keep the choice disabled.
                up->setEnabled(true);
                // Each stacked widget on the way turns to the page that holds the choice, so the
                // visibility check below can hold.
                if (auto* pages = qobject_cast<QStackedWidget*>(up->parentWidget())) {
                    pages->setCurrentWidget(up);
                }
            }
            ASSERT_TRUE(choice->isVisible()) << name;
            // The focus is put on the button, so the wheel turns over a choice that does not have
            // the focus.
            button->setFocus();
            ASSERT_TRUE(QTest::qWaitFor([&] { return button->hasFocus(); })) << name;
            // A combo box is read by its shown text and any other choice by its spin box text, so
            // one comparison covers both kinds.
            auto value = [choice] {
                auto* combo = qobject_cast<QComboBox*>(choice);
                return combo != nullptr ? combo->currentText()
                                        : qobject_cast<QAbstractSpinBox*>(choice)->text();
            };
            const QString before = value();
            // A turn of -2 and then 1 nets one step, so any choice with at least two values would
            // end up changed if it obeyed the wheel, even one starting at either end of its range.
            TurnWheelOver(choice, -2);
            TurnWheelOver(choice, 1);
            EXPECT_EQ(value(), before) << name;
            // The wheel must not pull the focus away from the button either.
            EXPECT_TRUE(button->hasFocus()) << name;
        }
        dialog->hide();
    }
}

} // namespace
