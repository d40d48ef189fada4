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

namespace {

TEST(ReachableFrame, KeepsATitleBarWithinReachAndMovesAnyOtherAsLittleAsItTakes)
{
    // The primary monitor with a panel along its bottom, and one to its right with a panel
    // along its top.
    const std::vector<TMonitorArea> monitors = {
        {QRect(0, 0, 1600, 1000), QRect(0, 0, 1600, 960)},
        {QRect(1600, 0, 1280, 1024), QRect(1600, 24, 1280, 1000)},
    };
    const QSize minimum(400, 300);
    struct TCase {
        const char* Label;
        QRect Frame;
        int TitleHeight;
        QRect Expected;
    };
    const std::vector<TCase> cases = {
        {"on the work area", QRect(100, 50, 800, 600), 20, QRect(100, 50, 800, 600)},
        {"title bar above the screen, as a window stored at 0,0 without its frame: larger than "
         "the work area, fitted to it",
            QRect(-1, -20, 1602, 1025), 20, QRect(0, 0, 1600, 960)},
        {"larger than the work area its title bar is on: fitted to it", QRect(100, 50, 1800, 1100),
            20, QRect(0, 0, 1600, 960)},
        {"taller only: fitted down, kept across", QRect(100, 50, 800, 1100), 20,
            QRect(100, 0, 800, 960)},
        {"as large as the work area and hanging off it, as dragged there",
            QRect(150, 50, 1600, 960), 20, QRect(150, 50, 1600, 960)},
        {"larger than the right monitor's work area it lies on", QRect(1700, 30, 1400, 1010), 20,
            QRect(1600, 24, 1280, 1000)},
        {"on no monitor: fitted to the primary work area", QRect(-3000, -3000, 1000, 700), 20,
            QRect(0, 0, 1600, 960)},
        {"hanging off the right with enough of its title bar to grab",
            QRect(2880 - 150, 300, 800, 600), 20, QRect(2880 - 150, 300, 800, 600)},
        {"too little of the title bar left to grab", QRect(2880 - 30, 300, 800, 600), 20,
            QRect(2880 - TitleBarGrip, 300, 800, 600)},
        {"hanging off the left", QRect(-790, 300, 800, 600), 20,
            QRect(TitleBarGrip - 800, 300, 800, 600)},
        {"a narrow window off the left comes back whole across", QRect(-30, 300, 60, 200), 20,
            QRect(0, 300, 60, 200)},
        {"title bar under the right monitor's top panel", QRect(2000, 10, 800, 600), 20,
            QRect(2000, 24, 800, 600)},
        {"title bar below the primary's work area", QRect(300, 950, 800, 600), 20,
            QRect(300, 940, 800, 600)},
        {"across both monitors, its title bar reachable on one", QRect(1500, 5, 400, 300), 20,
            QRect(1500, 5, 400, 300)},
        {"frame not known yet: its top row counts", QRect(100, -1, 800, 600), 0,
            QRect(100, 0, 800, 600)},
    };
    for (const TCase& c : cases) {
        const QRect placed = ReachableFrame(c.Frame, c.TitleHeight, minimum, monitors, 0);
        EXPECT_EQ(placed, c.Expected) << c.Label << ": " << placed.x() << "," << placed.y() << " "
                                      << placed.width() << "x" << placed.height();
    }
    // Placed once, a frame stays.
    for (const TCase& c : cases) {
        EXPECT_EQ(ReachableFrame(c.Expected, c.TitleHeight, minimum, monitors, 0), c.Expected)
            << c.Label;
    }
    // On no monitor and a minimum larger than the work area: the area's corner, the minimum.
    EXPECT_EQ(ReachableFrame(QRect(-3000, 0, 500, 500), 20, QSize(1700, 500), monitors, 1),
        QRect(1600, 24, 1700, 1000));
    // A least size that fills the work area's height: the frame lies on all of it down, and
    // stays where it was across.
    EXPECT_EQ(ReachableFrame(QRect(150, 50, 800, 960), 20, QSize(400, 960), monitors, 0),
        QRect(150, 0, 800, 960));
}

TEST_F(FormPlacement, TheLeastSizeKeepsToTheScreenAndAPlacementStoredLargerIsFittedToIt)
{
    const QRect area = Primary();
    struct TCase {
        const char* Label;
        QSize Designed;
    };
    const TCase cases[] = {
        {"designed smaller than the screen", QSize(300, 200)},
        {"designed larger than the screen", area.size() + QSize(500, 400)},
    };
    for (const TCase& c : cases) {
        ASSERT_TRUE(SaveFormPlacement("MainForm", RegistryRoot + "MainForm",
            {QRect(area.topLeft() + QPoint(20, 30), area.size() + QSize(900, 700)), false}));
        QWidget form;
        KeepMinimumSizeOnScreen(form, c.Designed);
        RestoreFormPlacement(form, "MainForm");
        // No frame is known before the window is shown: the window alone fits the work area.
        EXPECT_TRUE(area.contains(form.geometry())) << c.Label;
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form)) << c.Label;
        PullOntoMonitor(form);
        const QSize frame = form.frameGeometry().size() - form.size();
        EXPECT_EQ(form.minimumSize(), c.Designed.boundedTo(area.size() - frame)) << c.Label;
        EXPECT_EQ(form.frameGeometry(), area) << c.Label;
    }
}

TEST_F(FormPlacement, AWindowWhoseTitleBarIsAboveTheScreenComesBackWithItOnTheWorkArea)
{
    const QRect area = Primary();
    QWidget form;
    // Stored where the window itself lies on the screen but its frame's top does not.
    ASSERT_TRUE(SaveFormPlacement("MainForm", RegistryRoot + "MainForm",
        {QRect(area.left() + 40, area.top() - 2, 300, 200), false}));
    RestoreFormPlacement(form, "MainForm");
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_TRUE(PullOntoMonitor(form));
    const QRect frame = form.frameGeometry();
    EXPECT_EQ(frame.top(), area.top()) << frame.y();
    EXPECT_EQ(form.geometry().left(), area.left() + 40);
    EXPECT_EQ(form.size(), QSize(300, 200));
    // Where it is now, it stays, and it is stored so.
    EXPECT_FALSE(PullOntoMonitor(form));
    ASSERT_TRUE(StoreFormPlacement(form, "MainForm"));
    QWidget again;
    RestoreFormPlacement(again, "MainForm");
    EXPECT_EQ(again.geometry(), form.geometry());
}

} // namespace
