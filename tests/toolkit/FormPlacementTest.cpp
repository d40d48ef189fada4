#include "toolkit/FormPlacement.h"

#include "engine/RegistryAccess.h"
#include "engine/ZYGlobals.h"
#include "tests/toolkit/RegistryFixture.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>

namespace {

using FormPlacement = TToolkitRegistryTest;

QRect Primary()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

TEST_F(FormPlacement, TheMainWindowStartsMaximisedAndAnyOtherWindowAsItIs)
{
    QWidget main;
    RestoreFormPlacement(main, "MainForm");
    EXPECT_TRUE(main.windowState() & Qt::WindowMaximized);

    QWidget other;
    other.setGeometry(40, 50, 300, 200);
    RestoreFormPlacement(other, "BrowseForm");
    EXPECT_FALSE(other.windowState() & Qt::WindowMaximized);
    EXPECT_EQ(other.geometry(), QRect(40, 50, 300, 200));
}

TEST_F(FormPlacement, NormalAndMaximisedPlacementsComeBack)
{
    const QRect bounds(30, 40, 500, 300);
    {
        QWidget form;
        form.setGeometry(bounds);
        ASSERT_TRUE(StoreFormPlacement(form, "MainForm"));
    }
    {
        QWidget form;
        RestoreFormPlacement(form, "MainForm");
        EXPECT_FALSE(form.windowState() & Qt::WindowMaximized);
        EXPECT_EQ(form.geometry(), bounds);
        form.setWindowState(Qt::WindowMaximized);
        ASSERT_TRUE(StoreFormPlacement(form, "MainForm"));
    }
    QWidget form;
    form.setGeometry(bounds);
    RestoreFormPlacement(form, "MainForm");
    EXPECT_TRUE(form.windowState() & Qt::WindowMaximized);
}

TEST_F(FormPlacement, AWindowOnNoMonitorIsCentredOnThePrimaryOne)
{
    // A monitor to the left was removed since the window was stored there.
    QWidget form;
    form.resize(300, 200);
    ASSERT_TRUE(SaveFormPlacement(
        "MainForm", RegistryRoot + "MainForm", {QRect(-3000, 100, 300, 200), false}));
    RestoreFormPlacement(form, "MainForm");
    form.show();
    EXPECT_LT(form.geometry().right(), 0);
    EXPECT_TRUE(PullOntoMonitor(form));
    EXPECT_TRUE(Primary().contains(form.geometry().center())) << form.geometry().x();
    EXPECT_EQ(form.geometry().center().x(), Primary().center().x());
    // On a monitor now: left alone.
    EXPECT_FALSE(PullOntoMonitor(form));
}

TEST_F(FormPlacement, AWindowOnNoMonitorHasItsWholeFrameOnThePrimaryOne)
{
    const QRect area = Primary();
    struct TCase {
        const char* Label;
        QSize Size; // the window's size (without its frame) before it is pulled back
    };
    const TCase cases[] = {
        {"smaller than the work area", QSize(300, 200)},
        {"larger than the work area", area.size() + QSize(400, 300)},
    };
    for (const TCase& c : cases) {
        QWidget form;
        form.resize(c.Size);
        // Stored on a monitor above and left of the primary one, since removed.
        ASSERT_TRUE(SaveFormPlacement(
            "MainForm", RegistryRoot + "MainForm", {QRect(-3000, -3000, 1000, 700), false}));
        RestoreFormPlacement(form, "MainForm");
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form)) << c.Label;
        EXPECT_TRUE(PullOntoMonitor(form)) << c.Label;
        // The title bar too: the frame lies inside the work area, as large as it allows.
        EXPECT_EQ(form.frameGeometry(), area)
            << c.Label << " " << form.frameGeometry().x() << "," << form.frameGeometry().y() << " "
            << form.frameGeometry().width() << "x" << form.frameGeometry().height();
        EXPECT_FALSE(PullOntoMonitor(form)) << c.Label;
    }
}

} // namespace
