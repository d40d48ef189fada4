/*
 * Qt UI tests for the main window, run through the TMainFormTest fixture. Each test opens the form
 * with Open, finds child widgets by object name with Find, and shuts it with CloseForm, which also
 * releases the global Finder and FileSearcher. Options travel through the global AppSettings and a
 * registry-style store that is read back with RegReadBool and RegReadInteger, so what is written
 * at close is what the next Open loads. Files and folders come from the FTree scratch tree.
 * FQuestions answers and records dialogs and messages, and FOpened records every URL the form asks
 * to open. Several tests open and close the form more than once to check what survives the round
 * trip.
 */
#include "engine/DFinder.h"
#include "engine/DFinderThread.h"
#include "engine/FindFile.h"
#include "engine/Project.h"
#include "engine/RegistryAccess.h"
#include "engine/SettingsUnit.h"
#include "tests/toolkit/WheelEvents.h"
#include "tests/ui/MainFormFixture.h"
#include "toolkit/TrayIcon.h"
#include "ui/MruUnit.h"
#include "ui/ZYStatusBar.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QDropEvent>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QScreen>
#include <QSplitter>
#include <QSplitterHandle>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <functional>
#include <string>

namespace {

using MainForm = TMainFormTest;

// Builds the expected caption from ProductVersion and adds a bitness suffix only when pointers are
// 8 bytes wide, that is, in a 64-bit build.
std::string ExpectedTitle()
{
    return "Twinrake " + ProductVersion + (sizeof(void*) == 8 ? " (64-bit)" : "");
}

TEST_F(MainForm, TheFirstStartIsMaximisedUntitledAndHasNoRecentFiles)
{
    TMainForm& form = Open();
    EXPECT_TRUE(form.windowState() & Qt::WindowMaximized);
    // An unsaved first project shows its default name in brackets, and the trailing star marks it
    // modified, which matches Project->Modified below.
    EXPECT_EQ(form.windowTitle().toStdString(), ExpectedTitle() + " - [untitled.twrk] *");
    // Pins ProductVersion to a fixed value, so this fails as soon as the version string changes.
    EXPECT_EQ(
        ExpectedTitle(), sizeof(void*) == 8 ? "Twinrake 1.0.0.0 (64-bit)" : "Twinrake 1.0.0.0");
    EXPECT_TRUE(Find<QMenu>("MenuFileReopen")->actions().isEmpty());
    // Open creates both globals. The checks after CloseForm prove that closing releases them
    // again.
    EXPECT_NE(Finder, nullptr);
    EXPECT_NE(FileSearcher, nullptr);
    EXPECT_TRUE(form.Project->Modified);
    // Every image of the two lists is there, so every tool button has its picture.
    EXPECT_EQ(form.ImageList16.Count(), 10);
    EXPECT_EQ(form.ImageList32.Count(), 14);
    // Buttons with an empty object name are skipped, and the object name labels any failure.
    for (QToolButton* button : Find<QWidget>("ToolBar")->findChildren<QToolButton*>()) {
        if (!button->objectName().isEmpty()) {
            EXPECT_FALSE(button->icon().isNull()) << button->objectName().toStdString();
        }
    }
    // A first start has the filter off, and the scan button offers to start.
    EXPECT_EQ(Find<QAbstractButton>("FilterToolButton")->text(), QStringLiteral("Filter is OFF"));
    EXPECT_EQ(Find<QAbstractButton>("ScanButton")->text(), QStringLiteral("Start Scan"));
    CloseForm();
    EXPECT_EQ(Finder, nullptr);
    EXPECT_EQ(FileSearcher, nullptr);
}

TEST_F(MainForm, OptionsPlacementGridLayoutAndRecentFilesComeBackAfterAClose)
{
    // A real project file, so the recent list has an existing path to carry across the close.
    const std::string project = FTree.AddFile("saved.twrk", "x");
    {
        TMainForm& form = Open();
        // Leaves the maximised state first, so the geometry that gets stored is the normal one and
        // not the screen's.
        form.setWindowState(Qt::WindowNoState);
        form.setGeometry(60, 70, 980, 700);
        Find<QCheckBox>("ScanEqualExtOnly")->setChecked(true);
        Find<QCheckBox>("ScanSubFolders")->setChecked(false);
        auto* method = Find<QComboBox>("CompareMethod");
        // setCurrentIndex alone does not emit activated, the user-action signal. Emitting it by
        // hand runs the handler that stores the choice, and that handler also enables the
        // similarity box, as the second Open shows.
        method->setCurrentIndex(2);
        Q_EMIT method->activated(2);
        Find<QDoubleSpinBox>("SimilaritySpinEdit")->setValue(87.5);
        Find<QCheckBox>("DoNotCompareExt")->setChecked(true);
        auto* afterScan = Find<QComboBox>("AfterScan");
        afterScan->setCurrentIndex(1);
        Q_EMIT afterScan->activated(1);
        // Column 2 is widened to an unusual 321 px, so only a stored width can explain it after
        // reopening.
        Find<QTableView>("DupGrid")->horizontalHeader()->resizeSection(2, 321);
        form.MRU->AddFile(project);
        CloseForm();
    }
    // The options reached the store when the window closed.
    EXPECT_TRUE(RegReadBool("Settings", "ScanEqualExtOnly", false));
    EXPECT_EQ(RegReadInteger("Settings", "AfterScan", 0), 1);

    // Clears the in-memory options, so everything the next Open shows must come from the store.
    AppSettings = TSettings::Defaults();
    {
        TMainForm& form = Open();
        EXPECT_FALSE(form.windowState() & Qt::WindowMaximized);
        EXPECT_EQ(form.geometry(), QRect(60, 70, 980, 700));
        EXPECT_TRUE(Find<QCheckBox>("ScanEqualExtOnly")->isChecked());
        EXPECT_FALSE(Find<QCheckBox>("ScanSubFolders")->isChecked());
        EXPECT_EQ(Find<QComboBox>("CompareMethod")->currentIndex(), 2);
        EXPECT_TRUE(Find<QDoubleSpinBox>("SimilaritySpinEdit")->isEnabled());
        EXPECT_DOUBLE_EQ(Find<QDoubleSpinBox>("SimilaritySpinEdit")->value(), 87.5);
        EXPECT_TRUE(Find<QCheckBox>("DoNotCompareExt")->isChecked());
        EXPECT_EQ(Find<QComboBox>("AfterScan")->currentIndex(), 1);
        EXPECT_EQ(Find<QTableView>("DupGrid")->horizontalHeader()->sectionSize(2), 321);
        const QList<QAction*> reopen = Find<QMenu>("MenuFileReopen")->actions();
        // ASSERT rather than EXPECT, because the next line indexes the first action.
        ASSERT_EQ(reopen.size(), 1);
        // A recent entry's caption is an ampersand accelerator digit, two spaces, then the full
        // path.
        EXPECT_EQ(reopen[0]->text(), QStringLiteral("&1  ") + QString::fromStdString(project));
        // Maximised at this close, so the third Open must come back maximised. This shows the
        // maximised state is stored apart from the normal geometry checked above.
        form.setWindowState(Qt::WindowMaximized);
        CloseForm();
    }
    TMainForm& form = Open();
    EXPECT_TRUE(form.windowState() & Qt::WindowMaximized);
}

TEST_F(MainForm, BoxesTheOptionsSaveButNeverLoadedStayTicked)
{
    {
        TMainForm& form = Open();
        Find<QCheckBox>("DeleteEmptyFolders")->setChecked(true);
        AppSettings.DeleteEmptyFolders = true; // what the box's own handler stores
        // No box is touched for this option; it is only set in memory before the close.
        AppSettings.DoNotMarkFolders = true;
        (void)form;
        CloseForm();
    }
    // After a reset both values come back, so they were written at close and applied again by
    // Open.
    AppSettings = TSettings::Defaults();
    Open();
    EXPECT_TRUE(Find<QCheckBox>("DeleteEmptyFolders")->isChecked());
    EXPECT_TRUE(AppSettings.DoNotMarkFolders);
}

TEST_F(MainForm, AWindowStoredOnNoMonitorComesBackWithItsTitleBarOnThePrimaryOne)
{
    // The available geometry leaves out panels and task bars, so it is the work area the window
    // must land on.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect stored[] = {
        QRect(-4000, 200, 980, 700), // on a monitor to the left, since removed
        QRect(-3000, -3000, 1000, 700), // -3000, -3000, -2000, -2300: above and to the left
    };
    // Each stored rectangle lies wholly off every screen. One is far to the left, and the other is
    // both above and to the left.
    for (const QRect& bounds : stored) {
        ASSERT_TRUE(SaveFormPlacement("MainForm", RegistryRoot + "MainForm", {bounds, false}));
        TMainForm& form = Open();
        form.show();
        // The window system applies the placement asynchronously, so this waits until the frame
        // overlaps the work area before measuring.
        ASSERT_TRUE(QTest::qWaitFor([&] { return form.frameGeometry().intersects(area); }));
        // The whole frame from its top-left corner, the title bar included, is on the work
        // area; the window is as large as the area allows, and never below its minimum size.
        const QRect frame = form.frameGeometry();
        // The frame, not the client area, must start at the area's corner, so the title bar can be
        // seen and grabbed.
        EXPECT_EQ(frame.topLeft(), area.topLeft()) << frame.x() << "," << frame.y();
        // The expected client size is the work area less the frame's decoration, raised in each
        // dimension to the minimum size. For example, with an area of 1920x1040 and 30 px of title
        // bar, it is 1920x1010 unless the minimum is larger.
        EXPECT_EQ(
            form.size(), form.minimumSize().expandedTo(area.size() - (frame.size() - form.size())));
        CloseForm();
    }
}

TEST_F(MainForm, TheToolBarFitsTheSmallestWindowAndTheFilterCaptionMovesNoButton)
{
    // A large desktop font makes the captions wider than the buttons' least width.
    const QFont desktop = QApplication::font();
    QFont large = desktop;
    // Scales the font by a quarter, for example from 10 pt to 12.5 pt, so that captions need more
    // room than at the normal size.
    large.setPointSizeF(desktop.pointSizeF() * 1.25);
    QApplication::setFont(large);
    TMainForm& form = Open();
    // The normal font is put back once the form has been built under the large one.
    QApplication::setFont(desktop);
    form.setWindowState(Qt::WindowNoState);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    auto* bar = Find<QToolBar>("ToolBar");
    // The overflow button of a tool bar too narrow for its buttons.
    auto* overflow = bar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
    ASSERT_NE(overflow, nullptr);
    auto* soundsieve = Find<QWidget>("SoundsieveButton");
    // Large, then the smallest allowed, then large again, so both shrinking and growing back are
    // checked.
    for (const QSize size : {QSize(1600, 900), form.minimumSize(), QSize(1600, 900)}) {
        form.resize(size);
        // Waits until the tool bar's layout has followed the resize.
        ASSERT_TRUE(QTest::qWaitFor([&] { return bar->width() == form.width(); }));
        // Flushes posted layout events before visibility and geometry are read.
        QCoreApplication::sendPostedEvents();
        EXPECT_FALSE(overflow->isVisible()) << size.width();
        EXPECT_TRUE(soundsieve->isVisible()) << size.width();
        // The button must lie wholly inside the bar, not merely be marked visible.
        EXPECT_TRUE(bar->rect().contains(soundsieve->geometry())) << size.width();
    }

    // Both captions fit, and the buttons after it stay where they are.
    auto* filter = Find<QToolButton>("FilterToolButton");
    auto* start = Find<QWidget>("StartScanToolButton");
    const int startAt = start->x();
    // On, off, on changes the caption twice, so each caption's width is measured right after a
    // change.
    for (const bool on : {true, false, true}) {
        AppSettings.Filter.EnableFilter = on;
        form.ShowFilterState();
        QCoreApplication::sendPostedEvents();
        // A size hint no wider than the actual width means the caption is not clipped.
        EXPECT_LE(filter->sizeHint().width(), filter->width()) << filter->text().toStdString();
        // The start button's position, taken before any change, must not move when the caption
        // changes.
        EXPECT_EQ(start->x(), startAt) << filter->text().toStdString();
    }
}

TEST_F(MainForm, TheWheelOverAnOptionWithoutTheFocusChangesNothingAndNothingIsStored)
{
    TMainForm& form = Open();
    ShowAndSettle(form);
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    // "Similar Files", so that the similarity box takes part too.
    auto* method = Find<QComboBox>("CompareMethod");
    method->setCurrentIndex(1);
    Q_EMIT method->activated(1);
    auto* folders = Find<QWidget>("FoldersGrid");
    auto* afterScan = Find<QComboBox>("AfterScan");
    auto* similarity = Find<QDoubleSpinBox>("SimilaritySpinEdit");
    // A snapshot taken before the wheel turns, for comparing each option the wheel could have
    // changed.
    const TSettings before = AppSettings;
    const char* const choices[] = {"CompareMethod", "SimilaritySpinEdit", "AfterScan",
        "AutoCheckCombo", "DateType", "PerformActionComboBox"};
    for (const char* name : choices) {
        // Focus is parked on the folders grid each round, so the wheel reaches a box that does not
        // have the focus.
        folders->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return folders->hasFocus(); })) << name;
        auto* choice = Find<QWidget>(name);
        // A hidden or disabled box would ignore the wheel anyway and prove nothing, so this is
        // asserted first.
        ASSERT_TRUE(choice->isVisible() && choice->isEnabled()) << name;
        // Turns the wheel three steps over the box, with the focus kept elsewhere.
        TurnWheelOver(choice, -3);
        // The wheel must not move the focus to the box either.
        EXPECT_TRUE(folders->hasFocus()) << name;
    }
    EXPECT_EQ(method->currentIndex(), 1);
    EXPECT_EQ(afterScan->currentIndex(), 0);
    // 95.0 is the similarity the form starts with, and it is unchanged.
    EXPECT_DOUBLE_EQ(similarity->value(), 95.0);
    EXPECT_EQ(AppSettings.FindMode, before.FindMode);
    EXPECT_EQ(AppSettings.AfterScan, before.AfterScan);
    EXPECT_EQ(AppSettings.Similarity, before.Similarity);
    EXPECT_EQ(AppSettings.AutoCheckType, before.AutoCheckType);
    EXPECT_EQ(AppSettings.CompareDateType, before.CompareDateType);
    EXPECT_EQ(AppSettings.PerformAction, before.PerformAction);
    // Nothing prompted the user, since no choice changed.
    EXPECT_TRUE(FQuestions.Asked().empty());
    CloseForm();
    // A default of -1 tells a missing value apart from a stored 0.
    EXPECT_EQ(RegReadInteger("Settings", "AfterScan", -1), 0);

    // The user gives a box the focus: then the wheel is the box's.
    TMainForm& again = Open();
    ShowAndSettle(again);
    QApplication::setActiveWindow(&again);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&again));
    afterScan = Find<QComboBox>("AfterScan");
    afterScan->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return afterScan->hasFocus(); }));
    // One step over the box that has the focus moves AfterScan from 0 to 1, and the handler puts
    // it into AppSettings at once.
    TurnWheelOver(afterScan, -1);
    EXPECT_EQ(afterScan->currentIndex(), 1);
    EXPECT_EQ(AppSettings.AfterScan, 1);
}

TEST_F(MainForm, DroppedFoldersAreAddedOnceAndFilesAndDropsDuringAScanAreIgnored)
{
    // Folders as the tree gives them, with their trailing slash.
    const std::string photos = FTree.AddFolder("Photos");
    const std::string music = FTree.AddFolder("music");
    const std::string musicUpper = FTree.AddFolder("Music");
    const std::string file = FTree.AddFile("notes.txt", "x");
    const std::string link = FTree.AddSymlink("linked", "Photos");
    // The same folder without its trailing slash, for example ".../Photos/" becomes ".../Photos".
    const std::string bare = photos.substr(0, photos.size() - 1);
    TMainForm& form = Open();
    auto* grid = Find<QTableWidget>("FoldersGrid");
    // Reads the folder list from the global Finder. Every dropped entry must carry zero flags.
    auto folders = [] {
        std::vector<std::string> list;
        for (const TFinderFolder& entry : Finder->Folders) {
            EXPECT_EQ(entry.Flags, 0) << entry.Folder;
            list.push_back(entry.Folder);
        }
        return list;
    };
    struct TCase {
        const char* Label;
        std::vector<std::string> Dropped;
        std::vector<std::string> Listed;
        int Selected;
    };
    // The cases run in order on one form, so each Listed builds on the one before. Selected is the
    // row that must be selected when a drop names a folder already listed, and -1 skips that
    // check.
    const std::vector<TCase> cases = {
        {"three files and a folder", {file, file, bare, file}, {photos}, -1},
        {"the same folder with its slash", {photos}, {photos}, 0},
        {"another folder and a name that does not exist", {music, FTree.Path("gone")},
            {photos, music}, -1},
        {"the first one again", {bare}, {photos, music}, 0},
        {"another letter case is another folder on Linux", {musicUpper},
            {photos, music, musicUpper}, -1},
        {"a link to a folder is a folder", {link}, {photos, music, musicUpper, link + "/"}, -1},
    };
    for (const TCase& c : cases) {
        // Clears the selection, so any selection seen afterwards comes from this drop.
        grid->clearSelection();
        form.WMDropFiles(c.Dropped);
        EXPECT_EQ(folders(), c.Listed) << c.Label;
        EXPECT_EQ(grid->rowCount(), int(c.Listed.size())) << c.Label;
        if (c.Selected >= 0) {
            EXPECT_TRUE(grid->selectionModel()->isRowSelected(c.Selected, {})) << c.Label;
        }
    }
    // Row 1, column 2 of the grid shows the music folder's full path, trailing slash included.
    EXPECT_EQ(grid->item(1, 2)->text().toStdString(), music);

    // A real drop event, while a scan runs: the scan reads the list, so nothing is added.
    form.ScanThread = std::make_unique<TDFinderThread>(*Finder, *FileSearcher, AppSettings);
    const std::string other = FTree.AddFolder("other");
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(other))});
    auto dropOnWindow = [&] {
        QDragEnterEvent enter(
            QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&form, &enter);
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&form, &drop);
        // Returns whether the drag-enter was accepted, because a refused enter means the window
        // refuses the drop.
        return enter.isAccepted();
    };
    EXPECT_FALSE(dropOnWindow());
    // The direct call is refused during the scan too, so the list stays at four folders.
    form.WMDropFiles({other});
    EXPECT_EQ(folders().size(), 4u);
    // Resetting the thread ends the scan state, and the same drop is then accepted and appended at
    // the end.
    form.ScanThread.reset();
    EXPECT_TRUE(dropOnWindow());
    EXPECT_EQ(folders().back(), other);
}

TEST_F(MainForm, ADroppedFolderKeepsTheBytesOfItsNameAsTheUrlEncodesThem)
{
    TMainForm& form = Open();
    // What a file manager puts on the clipboard of a drag: a list of percent-encoded URLs.
    const std::vector<std::string> names = {"caf\xff", "Fotos 2024 \xc3\xa9t\xc3\xa9 #1", "a%41"};
    QByteArray uriList;
    std::vector<std::string> expected;
    for (const std::string& name : names) {
        const std::string folder = FTree.AddFolder(name);
        expected.push_back(folder);
        // Drops the trailing slash, so the URL names the folder the way a file manager would.
        const QByteArray bare = QByteArray::fromStdString(folder.substr(0, folder.size() - 1));
        // toPercentEncoding leaves '/' alone and escapes everything outside the unreserved set,
        // '%' included. A literal percent therefore becomes %25 and must come back as a single
        // '%'.
        uriList += "file://" + bare.toPercentEncoding("/") + "\r\n";
    }
    QMimeData data;
    data.setData(QStringLiteral("text/uri-list"), uriList);
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&form, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&form, &drop);
    std::vector<std::string> listed;
    for (const TFinderFolder& entry : Finder->Folders) {
        listed.push_back(entry.Folder);
    }
    // The folders are listed in drop order, each with its exact bytes and the trailing slash.
    EXPECT_EQ(listed, expected);
}

TEST_F(MainForm, MinimisingGoesToTheTrayOnlyWhereThereIsATrayAndTheOptionAsksForIt)
{
    struct TCase {
        const char* Label;
        bool TrayAvailable;
        bool MinimizeToTray;
        bool Hidden;
    };
    const std::vector<TCase> cases = {
        {"a tray and the option", true, true, true},
        {"the option without a tray", false, true, false},
        {"a tray without the option", true, false, false},
    };
    for (const TCase& c : cases) {
        ASSERT_FALSE(FStore.DeleteKey(RegistryRoot)); // a first start each time
        // Overrides what the platform reports about tray availability.
        SetSystemTrayAvailableForTests(c.TrayAvailable);
        TMainForm& form = Open();
        // Set after Open, because Open loads the options into AppSettings and would overwrite an
        // earlier value.
        AppSettings.MinimizeToTray = c.MinimizeToTray;
        ShowAndSettle(form);
        form.setWindowState(Qt::WindowMinimized);
        if (c.Hidden) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !form.isVisible(); })) << c.Label;
            EXPECT_TRUE(form.TrayIcon->Visible()) << c.Label;
            EXPECT_EQ(form.TrayIcon->BalloonTitle(), QStringLiteral("Twinrake"));
            EXPECT_EQ(form.TrayIcon->BalloonText(),
                QStringLiteral("Twinrake is still running\r\nClick on its icon in the system tray "
                               "to restore."));
            // A double-click on the tray icon restores the window. The check after the branch
            // shows the icon is hidden again.
            form.TrayIconDblClick();
            EXPECT_TRUE(form.isVisible()) << c.Label;
            EXPECT_FALSE(form.isMinimized()) << c.Label;
        } else {
            form.WMSysCommandMinimize(); // what the state change would run
            EXPECT_TRUE(form.isVisible()) << c.Label;
            EXPECT_TRUE(form.isMinimized()) << c.Label;
        }
        EXPECT_FALSE(form.TrayIcon->Visible()) << c.Label;
        CloseForm();
    }
    // nullopt removes the override, so later tests see the platform's own answer.
    SetSystemTrayAvailableForTests(std::nullopt);
}

TEST_F(MainForm, TheTraysExitRestoresTheWindowAndClosesItTheOrdinaryWay)
{
    SetSystemTrayAvailableForTests(true);
    TMainForm& form = Open();
    AppSettings.MinimizeToTray = true;
    ShowAndSettle(form);
    form.setWindowState(Qt::WindowMinimized);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form.isVisible(); }));
    // The tray menu's Exit runs while the window is hidden in the tray.
    form.ExitTrayMenu->trigger();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(Finder, nullptr); // closed and saved
    // The option was only set in memory, so finding it in the store proves the ordinary close path
    // ran and saved.
    EXPECT_TRUE(RegReadBool("Settings", "MinimizeToTray", false));
    SetSystemTrayAvailableForTests(std::nullopt);
}

TEST_F(MainForm, SplitterDragsKeepToTheirLimits)
{
    struct TCase {
        const char* Label;
        int New, Current, Floor;
        bool MayGrow;
        bool Accepted;
    };
    // The cases pin down this rule. A smaller New is accepted whenever Current is at least Floor,
    // whatever MayGrow says, even if New ends up below Floor, as in 300 to 200. A larger New needs
    // MayGrow, and an equal New is refused.
    const std::vector<TCase> cases = {
        {"shrinking a wide panel", 200, 300, 280, true, true},
        {"shrinking a panel below its floor", 200, 250, 280, true, false},
        {"shrinking from exactly the floor", 279, 280, 280, false, true},
        {"growing while there is room", 400, 300, 280, true, true},
        {"growing without room", 400, 300, 280, false, false},
        {"the same size", 300, 300, 280, true, false},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(SplitterAccepts(c.New, c.Current, c.Floor, c.MayGrow), c.Accepted) << c.Label;
    }

    // Dragging the bar: the right panel grows only below the window's width less 660, and
    // shrinks while it is at least 280 wide.
    TMainForm& form = Open();
    ShowAndSettle(form);
    auto* splitter = Find<QSplitter>("VertSplitter");
    QWidget* right = Find<QWidget>("RightPanel");
    QSplitterHandle* bar = splitter->handle(1);
    // Presses at a point inside the handle, moves horizontally by dx and releases there, so a
    // negative dx moves the bar left.
    auto drag = [bar](int dx) {
        const QPoint grip(3, 10);
        QTest::mousePress(bar, Qt::LeftButton, {}, grip);
        QTest::mouseMove(bar, grip + QPoint(dx, 0));
        QTest::mouseRelease(bar, Qt::LeftButton, {}, grip + QPoint(dx, 0));
    };
    const int before = right->width();
    ASSERT_GE(before, 280);
    // Moving the bar 40 px left widens the right panel by 40 px when growing is allowed.
    drag(-40);
    // Growing is allowed only while the new width stays under the window width less 660. For
    // example, a 1200 px window gives a limit of 540, so 300 growing to 340 is accepted.
    const bool roomToGrow = before + 40 < form.width() - 660;
    EXPECT_EQ(right->width(), roomToGrow ? before + 40 : before);
    const int wide = right->width();
    // Moving it right shrinks the panel by 30 px, which is allowed because the panel was at least
    // 280 wide.
    drag(30);
    EXPECT_EQ(right->width(), wide - 30);
}

TEST_F(MainForm, TheProgressBarSitsInTheSecondPanelOfTheStatusBar)
{
    TMainForm& form = Open();
    form.setWindowState(Qt::WindowNoState);
    form.resize(1200, 800);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    auto* bar = Find<TZYStatusBar>("StatusBar");
    // The second panel is fixed at 380 px, and the first takes the rest; for example, a 1200 px
    // bar gives 820.
    EXPECT_EQ(bar->PanelWidth(1), 380);
    EXPECT_EQ(bar->PanelWidth(0), bar->width() - 380);
    EXPECT_EQ(bar->PanelText(1), QStringLiteral("Progress:"));
    const QRect progress = form.StatusProgressBar->geometry();
    // QRect::right() is inclusive, so adding 1 gives the bar's real right edge, which must be 15
    // px inside the status bar.
    EXPECT_EQ(progress.right() + 1, bar->width() - 15);
    const int textEnd = bar->PanelLeft(1) + bar->fontMetrics().horizontalAdvance(bar->PanelText(1));
    // The progress bar starts only after the "Progress:" caption ends, so it never covers it.
    EXPECT_GT(progress.left(), textEnd);
    // The progress bar sits 3 px below the status bar's top.
    EXPECT_EQ(progress.top(), 3);
}

TEST_F(MainForm, TheHelpMenuAndTheLinksOpenTheirPages)
{
    TMainForm& form = Open();
    struct TCase {
        const char* Label;
        std::function<void()> Action;
        QUrl Expected;
    };
    // Each case performs one action, and exactly one URL, the expected one, must reach FOpened.
    const std::vector<TCase> cases = {
        {"F1", [&] { QTest::keyClick(&form, Qt::Key_F1); }, HelpPageUrl(hcContents)},
        {"Homepage", [&] { Find<QAction>("MenuHelpGoToHomepage")->trigger(); },
            WebLinks::HomePage()},
        {"Support", [&] { Find<QAction>("MenuHelpSupport")->trigger(); }, WebLinks::Support()},
        {"FAQ", [&] { Find<QAction>("MenuHelpFAQ")->trigger(); }, WebLinks::Faq()},
        {"Tell a friend", [&] { Find<QAction>("MenuHelpTellAFriend")->trigger(); },
            WebLinks::TellAFriendMail()},
        {"folder list help", [&] { Find<QAbstractButton>("HelpFolderButton")->click(); },
            WebLinks::FolderExclusionArticle()},
        {"similar images", [&] { Find<QAbstractButton>("PCTRWButton")->click(); },
            WebLinks::SimilarImagesPage()},
        {"find audio duplicates", [&] { Find<QAction>("MenuHelpFindAudioDuplicates")->trigger(); },
            WebLinks::SoundsievePage()},
    };
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // The window is activated so that F1 reaches its shortcut.
    form.activateWindow();
    for (const TCase& c : cases) {
        FOpened.clear();
        c.Action();
        ASSERT_EQ(FOpened.size(), 1u) << c.Label;
        EXPECT_EQ(FOpened.front(), c.Expected) << c.Label;
    }
    // The commands of the options dialog and the About box open their dialogs and no page.
    FOpened.clear();
    // Two queued rejections, one for each dialog the next two commands open.
    for (int dialog = 0; dialog < 2; ++dialog) {
        FQuestions.AnswerDialog([](QObject*) { return int(QDialog::Rejected); });
    }
    Find<QAction>("ActionOptions")->trigger();
    Find<QAction>("MenuHelpAbout")->trigger();
    EXPECT_TRUE(FOpened.empty());
    // Dialogs are recorded by their object names, in the order they opened.
    EXPECT_EQ(FQuestions.AskedTexts(TScriptedQuestions::qkDialog),
        (std::vector<std::string> {"OptionsForm", "AboutForm"}));
    // Exit from the File menu hides the window.
    Find<QAction>("MenuFileExit")->trigger();
    EXPECT_FALSE(form.isVisible());
}

TEST_F(MainForm, HelpAndLinksThatNoProgramCanOpenAreNamedInAMessage)
{
    // A desktop without a program to open files or web addresses.
    SetUrlOpener([this](const QUrl& url) {
        FOpened.push_back(url);
        return false;
    });
    TMainForm& form = Open();
    const std::string none = "\r\nNo program to open it was found.";
    auto page = [&none](const QUrl& url) {
        return "Cannot open the address " + url.toString().toStdString() + none;
    };
    // For the help file, the message shows its local path, encoded with QFile::encodeName, while
    // web pages show the URL text.
    const std::string help = "Cannot open the help file " +
        QFile::encodeName(HelpPageUrl(hcContents).toLocalFile()).toStdString() + none;
    struct TCase {
        const char* Label;
        std::function<void()> Action;
        std::string Message;
    };
    const std::vector<TCase> cases = {
        {"F1", [&] { QTest::keyClick(&form, Qt::Key_F1); }, help},
        {"Help > Help", [&] { Find<QAction>("MenuHelpHelp")->trigger(); }, help},
        {"Homepage", [&] { Find<QAction>("MenuHelpGoToHomepage")->trigger(); },
            page(WebLinks::HomePage())},
        {"Tell a friend", [&] { Find<QAction>("MenuHelpTellAFriend")->trigger(); },
            "Cannot open a new mail message" + none},
        {"folder list help",
            [&] { QTest::mouseClick(Find<QAbstractButton>("HelpFolderButton"), Qt::LeftButton); },
            page(WebLinks::FolderExclusionArticle())},
        {"similar images",
            [&] { QTest::mouseClick(Find<QAbstractButton>("PCTRWButton"), Qt::LeftButton); },
            page(WebLinks::SimilarImagesPage())},
        {"audio duplicates",
            [&] { QTest::mouseClick(Find<QAbstractButton>("SoundsieveButton"), Qt::LeftButton); },
            page(WebLinks::SoundsievePage())},
    };
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.activateWindow();
    for (const TCase& c : cases) {
        FOpened.clear();
        // A fresh recorder for each case, so every message is counted against its own action only.
        FQuestions = TScriptedQuestions();
        c.Action();
        EXPECT_EQ(FOpened.size(), 1u) << c.Label;
        // Each failure produces exactly one error message, and that message names what could not
        // be opened.
        EXPECT_EQ(FQuestions.AskedTexts(TScriptedQuestions::qkError),
            std::vector<std::string> {c.Message})
            << c.Label;
    }
}

TEST_F(MainForm, EveryControlTheKeyboardReachesHasAnAccessibleName)
{
    TMainForm& form = Open();
    int reached = 0;
    for (QWidget* control : form.findChildren<QWidget*>()) {
        // Skips controls that Tab cannot reach, Qt's internal helpers named "qt_...", and
        // top-level windows.
        if (!(control->focusPolicy() & Qt::TabFocus) ||
            control->objectName().startsWith(QStringLiteral("qt_")) || control->isWindow()) {
            continue;
        }
        ++reached;
        // What a screen reader hears: the name set on the control, else what the
        // accessibility layer takes from it (a button's caption).
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
        ASSERT_NE(accessible, nullptr) << control->objectName().toStdString();
        EXPECT_FALSE(accessible->text(QAccessible::Name).trimmed().isEmpty())
            << control->metaObject()->className() << " " << control->objectName().toStdString();
    }
    // Guards against the loop passing because nothing was checked.
    EXPECT_GT(reached, 0);
    // The method box has its name set explicitly, since a combo box has no caption to fall back
    // on.
    EXPECT_EQ(Find<QWidget>("CompareMethod")->accessibleName(), QStringLiteral("Method"));
}

TEST_F(MainForm, TabReachesTheFolderCommandsTheScanOptionsAndTheTargetFoldersButton)
{
    TMainForm& form = Open();
    ShowAndSettle(form);
    form.activateWindow();
    struct TCase {
        const char* Start;
        std::vector<std::string> Reached;
    };
    // The similarity is disabled for equal files, and Perform while there are no results, so
    // the keyboard passes them by.
    const TCase cases[] = {
        {"FoldersGrid",
            {"FoldersGrid", "AddFolderButton", "RemoveFolderButton", "HelpFolderButton",
                "ScanSubFolders", "CompareMethod", "AfterScan"}},
        {"PerformActionComboBox",
            {"PerformActionComboBox", "MoveToFolder", "Button", "KeepFolderStructure",
                "DeleteEmptyFolders"}},
    };
    for (const TCase& c : cases) {
        Find<QWidget>(c.Start)->setFocus();
        // The list starts with the widget that actually took the focus, so a refused setFocus
        // shows up as a mismatch on the first entry.
        std::vector<std::string> reached = {
            QApplication::focusWidget()->objectName().toStdString()};
        // Presses Tab until as many names have been collected as the case expects.
        while (reached.size() < c.Reached.size()) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            reached.push_back(QApplication::focusWidget()->objectName().toStdString());
        }
        EXPECT_EQ(reached, c.Reached) << c.Start;
    }

    // The target folder's "..." button, reached by Shift+Tab from the box after it: Space
    // opens the picker, and the folder chosen goes into the edit, which has the focus again.
    const std::string target = FTree.AddFolder("target");
    auto* edit = Find<QLineEdit>("MoveToFolder");
    Find<QWidget>("KeepFolderStructure")->setFocus();
    // Shift+Tab moves back one step from the check box and lands on the button inside the edit.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QWidget* button = QApplication::focusWidget();
    // The "..." button is a child widget of the line edit, not a sibling.
    ASSERT_EQ(button->parentWidget(), edit);
    // Queues the folder picker's answer before the key opens the picker.
    FQuestions.AnswerFolder(target);
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_EQ(edit->text().toStdString(), target);
    EXPECT_EQ(AppSettings.MoveToFolder, target);
    // The focus goes back to the edit once the picker closes.
    EXPECT_TRUE(edit->hasFocus());
}

TEST_F(MainForm, FailedSavesAtCloseAreReportedOnceAndTheRestStillRuns)
{
    Open();
    // A store that cannot be written: its folder is a file.
    const std::string blocked = FTree.AddFile("blocked", "x");
    // The store's path runs through a regular file, so every write fails with the system's
    // not-a-directory error.
    platform::TRegistryStore broken(blocked + "/Twinrake.reg");
    // Makes this store the active one until the scope ends.
    platform::TScopedRegistryStore scope(broken);
    CloseForm();
    const std::vector<std::string> errors = FQuestions.AskedTexts(TScriptedQuestions::qkError);
    // All failed saves are merged into one message rather than one message each.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].starts_with("These could not be saved:\r\n")) << errors[0];
    // Each part that failed to save is named in the message.
    for (const char* part : {"results grid", "placement", "options", "recent projects"}) {
        EXPECT_NE(errors[0].find(part), std::string::npos) << part;
    }
    // The file and the system's reason, once.
    EXPECT_NE(errors[0].find("File: \"" + blocked + "/Twinrake.reg\""), std::string::npos)
        << errors[0];
    // The reason is the system's text for the error, and it ends the message.
    EXPECT_TRUE(errors[0].ends_with("\r\nReason: Not a directory")) << errors[0];
    // The close still finished despite the failures.
    EXPECT_EQ(Finder, nullptr);
}

TEST_F(MainForm, ADamagedOrUnreadableOptionsFileIsToldOnceAtStart)
{
    const std::string settings = "[HKEY_CURRENT_USER\\Software\\Zanthory\\Twinrake\\Settings]\n";
    // The Recurse value reads as 0, while FindMode's dword value is not a hexadecimal number, so
    // the file loads only partly.
    const std::string damaged = "Windows Registry Editor Version 5.00\n\n" + settings +
        "\"Recurse\"=dword:00000000\n"
        "\"FindMode\"=dword:zz\n";
    struct TCase {
        const char* Label;
        std::string Folder; // the store's folder, below the test's tree
        std::string Content; // "" : no file; "folder" : the file's place is a folder
        std::vector<std::string> Said; // parts of the one message, in order
        bool Recurse; // the option as loaded
    };
    // Recurse as loaded shows what was kept. The damaged file keeps its readable 0, while an
    // unreadable file starts from the defaults.
    const std::vector<TCase> cases = {
        {"damaged", "damaged/", damaged,
            {"The options file \"" + FTree.Path("damaged/Twinrake.reg") + "\" is damaged.",
                "The values that could be read were kept",
                "kept as \"" + FTree.Path("damaged/Twinrake.reg.damaged") + "\""},
            false},
        {"unreadable", "unreadable/", "folder",
            {"The options file \"" + FTree.Path("unreadable/Twinrake.reg") +
                    "\" could not be read: Is a directory.",
                "starts with the default options", "not written over"},
            true},
        {"whole", "whole/", "Windows Registry Editor Version 5.00\n\n" + settings, {}, true},
        {"not there yet", "first/", "", {}, true},
    };
    for (const TCase& c : cases) {
        const std::string file = FTree.Path(c.Folder + "Twinrake.reg");
        // Content chooses how the store's place is prepared: a folder in the file's place, a file
        // with that text, or only the parent folder for a first start.
        if (c.Content == "folder") {
            FTree.AddFolder(c.Folder + "Twinrake.reg");
        } else if (!c.Content.empty()) {
            FTree.AddFile(c.Folder + "Twinrake.reg", c.Content);
        } else {
            FTree.AddFolder(c.Folder);
        }
        platform::TRegistryStore store(file);
        platform::TScopedRegistryStore scope(store);
        FQuestions = TScriptedQuestions();
        TMainForm& form = Open();
        EXPECT_EQ(AppSettings.Recurse, c.Recurse) << c.Label;
        // Nothing is said during Open; the message waits until the window shows.
        EXPECT_TRUE(FQuestions.Asked().empty()) << c.Label;
        // Said once the window shows, and not again when it shows again.
        for (int showing = 0; showing < 2; ++showing) {
            form.show();
            QCoreApplication::sendPostedEvents();
            form.hide();
        }
        const std::vector<std::string> said = FQuestions.AskedTexts(TScriptedQuestions::qkError);
        if (c.Said.empty()) {
            EXPECT_TRUE(said.empty()) << c.Label;
        } else {
            ASSERT_EQ(said.size(), 1u) << c.Label;
            // The search position carries forward, so the parts must appear in the order listed.
            std::size_t at = 0;
            for (const std::string& part : c.Said) {
                at = said[0].find(part, at);
                EXPECT_NE(at, std::string::npos) << c.Label << ": " << part << "\n" << said[0];
            }
        }
        CloseForm();
        if (c.Content == damaged) {
            // The damaged file is where the message said, and the options file is whole.
            EXPECT_EQ(FTree.ReadFile(c.Folder + "Twinrake.reg.damaged"), damaged);
            platform::TRegistryStore reread(file);
            // After the close rewrote the store, it loads as whole.
            EXPECT_FALSE(reread.LoadedDamaged());
        }
    }
}

TEST_F(MainForm, ExitIsOnCtrlXAndCtrlQButCtrlXInATextBoxCutsItsText)
{
    struct TCase {
        const char* Label;
        const char* Focus;
        QKeyCombination Key;
        bool Closes;
    };
    const std::vector<TCase> cases = {
        {"Ctrl+X in the results", "DupGrid", Qt::CTRL | Qt::Key_X, true},
        {"Ctrl+Q in the results", "DupGrid", Qt::CTRL | Qt::Key_Q, true},
        {"Ctrl+Q in the target folder box", "MoveToFolder", Qt::CTRL | Qt::Key_Q, true},
        {"Ctrl+X in the target folder box", "MoveToFolder", Qt::CTRL | Qt::Key_X, false},
        {"Ctrl+X in a target folder box made read-only", "MoveToFolder", Qt::CTRL | Qt::Key_X,
            false},
        {"Ctrl+X in the similarity box", "SimilaritySpinEdit", Qt::CTRL | Qt::Key_X, false},
    };
    for (const TCase& c : cases) {
        TMainForm& form = Open();
        ShowAndSettle(form);
        QApplication::setActiveWindow(&form);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form)) << c.Label;
        auto* method = Find<QComboBox>("CompareMethod");
        // "Similar Files" enables the similarity box, so that box can take the focus in its case.
        method->setCurrentIndex(1);
        Q_EMIT method->activated(1);
        auto* target = Find<QLineEdit>("MoveToFolder");
        target->setText(QStringLiteral("/data/sorted"));
        // Only the case whose label ends in "read-only" makes the edit read-only.
        target->setReadOnly(std::string(c.Label).ends_with("read-only"));
        auto* focus = Find<QWidget>(c.Focus);
        focus->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), focus) << c.Label;
        if (focus == target) {
            // Selects everything, so a cut would leave the edit empty.
            target->selectAll();
        }
        QTest::keyClick(focus, c.Key.key(), c.Key.keyboardModifiers());
        EXPECT_EQ(!form.isVisible(), c.Closes) << c.Label;
        EXPECT_EQ(Finder == nullptr, c.Closes) << c.Label;
        if (c.Focus == std::string("MoveToFolder") && !c.Closes) {
            // A writable edit is emptied by the cut, while a read-only one keeps its text and
            // still stops Ctrl+X from closing the window.
            EXPECT_EQ(target->text().isEmpty(), !target->isReadOnly()) << c.Label;
        }
        CloseForm();
    }
}

TEST_F(MainForm, ReopenIsDisabledWhileEmptyAndOpensWithItsEntryAfterASaveAs)
{
    TMainForm& form = Open();
    ShowAndSettle(form);
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    auto* file = Find<QMenu>("MenuFile");
    auto* reopen = Find<QMenu>("MenuFileReopen");
    // The File menu as the user opens it, and the pointer resting on "Reopen".
    auto pointAtReopen = [&] {
        // Opens the File menu at a point inside the form, the way a click would.
        file->popup(form.mapToGlobal(QPoint(10, 10)));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(file));
        // Making the submenu's action active is what resting the pointer on it does.
        file->setActiveAction(reopen->menuAction());
    };

    pointAtReopen();
    EXPECT_FALSE(reopen->menuAction()->isEnabled());
    // A disabled submenu does not open.
    EXPECT_FALSE(reopen->isVisible());
    file->hide();

    const std::string saved = FTree.Path("r1.twrk");
    FQuestions.AnswerSaveFile(saved);
    // Save As puts the chosen path on the recent list, which enables the submenu.
    form.ActionSaveAsProjectExecute();
    pointAtReopen();
    EXPECT_TRUE(reopen->menuAction()->isEnabled());
    // The submenu opens asynchronously after the hover, so this waits for it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return reopen->isVisible(); }));
    ASSERT_EQ(reopen->actions().size(), 1);
    EXPECT_EQ(reopen->actions()[0]->text(), QStringLiteral("&1  ") + QString::fromStdString(saved));
    reopen->hide();
    file->hide();
}

TEST_F(MainForm, ARecentProjectThatHasGoneIsReportedAndDropped)
{
    const std::string gone = FTree.Path("gone.twrk");
    TMainForm& form = Open();
    form.MRU->AddFile(gone);
    // Triggers the entry whose file was never created.
    Find<QMenu>("MenuFileReopen")->actions().at(0)->trigger();
    EXPECT_EQ(FQuestions.AskedTexts(TScriptedQuestions::qkError),
        std::vector<std::string> {"File " + gone + " doesn't exist!"});
    // The missing entry is removed, and the now empty list disables the submenu again.
    EXPECT_TRUE(form.MRU->FileList().empty());
    EXPECT_FALSE(Find<QMenu>("MenuFileReopen")->menuAction()->isEnabled());
}

} // namespace
