#include "toolkit/ChoiceWheel.h"

#include "tests/toolkit/WheelEvents.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>

#include <functional>

#include <gtest/gtest.h>

namespace {

// A panel taller than its scroll area: a line edit to hold the focus, then a combo box, a
// spin box, a spin box with decimals and a date edit between tall spacers, so the panel can
// scroll either way from any of them.
class TScrollingPanel {
public:
    TScrollingPanel()
    {
        auto* content = new QWidget;
        auto* layout = new QVBoxLayout(content);
        Edit = new QLineEdit;
        Combo = new QComboBox;
        Combo->addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
            QStringLiteral("d"), QStringLiteral("e")});
        Combo->setCurrentIndex(2);
        Spin = new QSpinBox;
        Spin->setRange(0, 100);
        Spin->setValue(50);
        Double = new QDoubleSpinBox;
        Double->setRange(30.0, 100.0);
        Double->setValue(95.0);
        Date = new QDateEdit(QDate(2024, 5, 17));
        layout->addWidget(Edit);
        for (QWidget* control : std::initializer_list<QWidget*> {Combo, Spin, Double, Date}) {
            layout->addSpacing(400);
            layout->addWidget(control);
        }
        layout->addSpacing(400);
        Area.setWidget(content);
        Area.resize(300, 500);
    }

    QScrollArea Area;
    QLineEdit* Edit = nullptr;
    QComboBox* Combo = nullptr;
    QSpinBox* Spin = nullptr;
    QDoubleSpinBox* Double = nullptr;
    QDateEdit* Date = nullptr;
};

TEST(ChoiceWheel, AnUnfocusedChoiceLetsTheWheelScrollItsPanelAndAFocusedOneTakesIt)
{
    TScrollingPanel panel;
    LetChoicesTakeWheelOnlyWithFocus(&panel.Area);
    LetChoicesTakeWheelOnlyWithFocus(&panel.Area); // again: still one filter, same result
    panel.Area.show();
    QApplication::setActiveWindow(&panel.Area);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel.Area));

    struct TCase {
        const char* Label;
        QWidget* Control;
        std::function<QString()> Value;
    };
    const TCase cases[] = {
        {"combo box", panel.Combo, [&] { return panel.Combo->currentText(); }},
        {"spin box", panel.Spin, [&] { return panel.Spin->text(); }},
        {"spin box with decimals", panel.Double, [&] { return panel.Double->text(); }},
        {"date edit", panel.Date, [&] { return panel.Date->text(); }},
    };
    QScrollBar* bar = panel.Area.verticalScrollBar();
    for (const TCase& c : cases) {
        EXPECT_EQ(c.Control->focusPolicy(), Qt::StrongFocus) << c.Label;
        panel.Area.ensureWidgetVisible(c.Control, 0, 200);
        panel.Edit->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return panel.Edit->hasFocus(); })) << c.Label;
        const QString before = c.Value();
        const int scrolled = bar->value();

        // Not focused: three notches scroll the panel; the value stays and so does the focus.
        TurnWheelOver(c.Control, -3);
        EXPECT_EQ(c.Value(), before) << c.Label;
        EXPECT_GT(bar->value(), scrolled) << c.Label;
        EXPECT_TRUE(panel.Edit->hasFocus()) << c.Label;

        // Focused: the control takes the wheel, and the panel stays where it is.
        panel.Area.ensureWidgetVisible(c.Control, 0, 200);
        c.Control->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return c.Control->hasFocus(); })) << c.Label;
        const int shown = bar->value();
        TurnWheelOver(c.Control, -1);
        EXPECT_NE(c.Value(), before) << c.Label;
        EXPECT_EQ(bar->value(), shown) << c.Label;
    }
}

} // namespace
