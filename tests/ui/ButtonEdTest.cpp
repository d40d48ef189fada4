/*
 * Drives a TButtonEdit in real shown windows with QTest mouse and key events. The tests check what
 * its embedded button does: the click signal, where focus goes afterwards, its caption and
 * accessible name, its place in the tab order, and its size and place against the edit's text
 * margin. Each test builds its own window, so no state carries from one test to the next.
 */
#include "ui/ButtonEd.h"

#include <QApplication>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

TEST(ButtonEdit, TheButtonFiresItsEventFocusesTheEditAndFollowsTheEnabledState)
{
    QWidget window;
    auto* other = new QLineEdit(&window);
    auto* edit = new TButtonEdit(&window);
    edit->setGeometry(0, 40, 200, 24);
    window.show();
    // Clicks and focus changes need a mapped window, so the test stops here if the window never
    // appears.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    // Focus starts in the other edit, so the hasFocus check below shows that the click moved focus
    // into the edit.
    other->setFocus();
    int clicks = 0;
    QObject::connect(edit, &TButtonEdit::OnButtonClick, [&clicks] { ++clicks; });
    QTest::mouseClick(edit->Button(), Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(edit->hasFocus());
    EXPECT_EQ(edit->Button()->text(), QStringLiteral("..."));

    // The enabled state set on the edit must reach its child button, both when turning off and
    // when turning back on.
    edit->setEnabled(false);
    EXPECT_FALSE(edit->Button()->isEnabled());
    edit->setEnabled(true);
    EXPECT_TRUE(edit->Button()->isEnabled());
}

TEST(ButtonEdit, TabReachesTheButtonAndSpaceOnItFiresItsEventAndReturnsToTheEdit)
{
    QWidget window;
    auto* before = new QLineEdit(&window);
    auto* edit = new TButtonEdit(&window);
    auto* after = new QLineEdit(&window);
    edit->setGeometry(0, 40, 200, 24);
    after->move(0, 80);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    // Keyboard focus only moves in the active window, so the Tab steps below would prove nothing
    // without it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    int clicks = 0;
    QObject::connect(edit, &TButtonEdit::OnButtonClick, [&clicks] { ++clicks; });

    before->setFocus();
    QTest::keyClick(before, Qt::Key_Tab);
    ASSERT_TRUE(edit->hasFocus());
    QTest::keyClick(edit, Qt::Key_Tab);
    // Tab from the edit lands on its button, so the button sits between the edit and after in the
    // tab chain.
    ASSERT_TRUE(edit->Button()->hasFocus());
    EXPECT_EQ(edit->Button()->accessibleName(), QStringLiteral("Browse"));
    QTest::keyClick(edit->Button(), Qt::Key_Space);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(edit->hasFocus());
    // On past the button, and back to it.
    QTest::keyClick(edit, Qt::Key_Tab);
    // After Space, focus is back in the edit, so the Tab above reached the button; this Tab goes
    // from there on to after.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(after->hasFocus());
    QTest::keyClick(after, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(edit->Button()->hasFocus());
    // A disabled edit takes its button out of the keyboard's way too.
    edit->setEnabled(false);
    before->setFocus();
    // Disabled, both the edit and its button are skipped, so a single Tab from before reaches
    // after.
    QTest::keyClick(before, Qt::Key_Tab);
    EXPECT_TRUE(after->hasFocus());
}

TEST(ButtonEdit, TheButtonIsASquareInsideTheRightEdgeAndTextStopsBeforeIt)
{
    for (bool frame : {true, false}) {
        TButtonEdit edit;
        edit.setFrame(frame);
        edit.resize(200, 24);
        edit.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
        const int flat = frame ? 1 : 0;
        const int side = 24 - 2 * flat;
        // With a frame, flat is 1 and side is 22, so the button is expected at (177, 1, 22, 22).
        // Without a frame it is expected at (176, 0, 24, 24).
        EXPECT_EQ(edit.Button()->geometry(), QRect(200 - side - flat, flat, side, side)) << frame;
        // The right text margin is the button's side plus 2, which is 24 with a frame and 26
        // without, so typed text ends before the button.
        EXPECT_EQ(edit.textMargins().right(), side + 2) << frame;
    }
}

} // namespace
