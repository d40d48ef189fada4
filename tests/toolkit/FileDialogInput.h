#pragma once

#include "toolkit/MessageBoxes.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

// What the user does in the program's own file pickers, for tests that run the real picker.

// The program's real file pickers, with its error messages recorded instead of shown, so that
// no message can block a test that runs a picker.
class TRealFilePickers : public TWidgetQuestions {
public:
    std::vector<std::string> Errors;

    void ShowErrorMessage(const std::string& text, QObject*) override { Errors.push_back(text); }
};

// Runs the action on the file picker that the next question opens, from inside the picker's
// event loop. A picker the action leaves open is rejected, so a failing test cannot hang.
inline void OnNextFilePicker(std::function<void(QFileDialog*)> action)
{
    QTimer::singleShot(0, [action] {
        QPointer<QFileDialog> picker =
            qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!picker) {
            ADD_FAILURE() << "no file picker is open";
            if (auto* other = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                other->reject();
            }
            return;
        }
        action(picker);
        if (picker && picker->isVisible()) {
            ADD_FAILURE() << "the action left the file picker open";
            picker->reject();
        }
    });
}

// Chooses the file type of that index in the picker with the keyboard, types the name into its
// name field in place of what it holds, and presses Enter, as the user does.
inline void TypeAndSave(QFileDialog* picker, int typeIndex, const QString& name)
{
    auto* types = picker->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    ASSERT_NE(types, nullptr);
    while (types->currentIndex() < typeIndex) {
        const int before = types->currentIndex();
        QTest::keyClick(types, Qt::Key_Down);
        ASSERT_NE(types->currentIndex(), before);
    }
    auto* edit = picker->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(edit, nullptr);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, name);
    QTest::keyClick(edit, Qt::Key_Return);
}
