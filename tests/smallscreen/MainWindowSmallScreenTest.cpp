// The main window on a screen smaller than its form: 800 x 500 pixels, as a 1600 x 1000 screen
// scaled twice. The suite's offscreen screen is that size by its configuration file, which CTest
// hands to Qt (QT_QPA_PLATFORM=offscreen:configfile=.../screen-800x500.json).
#include "engine/DFinder.h"
#include "engine/RegistryAccess.h"
#include "tests/support/ResultsBuilder.h"
#include "tests/ui/MainFormFixture.h"
#include "toolkit/ControlsReport.h"
#include "ui/BrowseForFolderUnit.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <optional>
#include <set>
#include <string>
#include <vector>

using testing_support::AddResultGroup;
using testing_support::TResultFile;

namespace {

class SmallScreen : public TMainFormTest {
protected:
    void SetUp() override
    {
        TMainFormTest::SetUp();
        FArea = QGuiApplication::primaryScreen()->availableGeometry();
        ASSERT_LT(FArea.height(), 640)
            << "the suite's screen is not small: run it with QT_QPA_PLATFORM="
               "offscreen:configfile=tests/smallscreen/screen-800x500.json, as CTest does";
    }

    // Shown and placed: the placement reloaded after showing has been applied.
    void ShowAndPlace(TMainForm& form)
    {
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        ASSERT_TRUE(QTest::qWaitFor([&form, this] {
            QCoreApplication::sendPostedEvents();
            return FArea.contains(form.frameGeometry());
        })) << Text(form.frameGeometry());
    }

    static std::string Text(const QRect& rect)
    {
        return std::to_string(rect.x()) + "," + std::to_string(rect.y()) + " " +
            std::to_string(rect.width()) + "x" + std::to_string(rect.height());
    }

    QRect FArea;
};

TEST_F(SmallScreen, TheWindowFitsTheScreenMaximisedOrStoredLarger)
{
    struct TCase {
        const char* Label;
        std::optional<TFormPlacement> Stored;
        bool Maximized;
    };
    const std::vector<TCase> cases = {
        {"first start", std::nullopt, true},
        {"stored maximised", TFormPlacement {QRect(0, 0, 1200, 800), true}, true},
        {"stored larger than the screen", TFormPlacement {QRect(40, 30, 1300, 900), false}, false},
        {"stored wider, and lower than the least height",
            TFormPlacement {QRect(40, 30, 1300, 400), false}, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Label);
        if (c.Stored) {
            ASSERT_TRUE(SaveFormPlacement("MainForm", RegistryRoot + "MainForm", *c.Stored));
        }
        TMainForm& form = Open();
        ShowAndPlace(form);
        EXPECT_EQ(form.isMaximized(), c.Maximized);
        // The least size leaves room for the frame: the user can neither be made to nor make
        // the window larger than the screen's free area.
        const QSize frame = form.frameGeometry().size() - form.size();
        EXPECT_LE(form.minimumWidth() + frame.width(), FArea.width());
        EXPECT_LE(form.minimumHeight() + frame.height(), FArea.height());
        if (c.Stored && !c.Stored->Maximized) {
            // Here the least size fills the screen's free area: the window lies on all of it,
            // however much smaller or larger it was stored.
            EXPECT_EQ(form.frameGeometry(), FArea) << Text(form.frameGeometry());
        }
        // The status bar lies inside the window, on the screen.
        auto* status = Find<QWidget>("StatusBar");
        const QRect bar(status->mapToGlobal(QPoint(0, 0)), status->size());
        EXPECT_TRUE(FArea.contains(bar)) << Text(bar);
        EXPECT_TRUE(IsShownWhole(*status));
        CloseForm();
    }
}

TEST_F(SmallScreen, TabReachesEveryControlOfThePanelsAndEachIsShownWholeWhenItHasTheFocus)
{
    TMainForm& form = Open();
    for (int group = 0; group < 3; ++group) {
        TResultFile first;
        first.Name = "a" + std::to_string(group);
        TResultFile second = first;
        second.Folder = "/e/";
        AddResultGroup(*Finder, {first, second});
    }
    form.DoAutoSelect2(TMainForm::TAutoCheckCaller::accRefill);
    form.EnableScanControls(true);
    ASSERT_TRUE(Find<QPushButton>("PerformActionButton")->isEnabled());
    ShowAndPlace(form);

    // The panels do not fit: the keyboard finds the controls scrolled away all the same.
    Find<QWidget>("FoldersGrid")->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::focusWidget() != nullptr; }));
    std::set<std::string> reached;
    std::vector<std::string> cut;
    for (int press = 0; press < 80; ++press) {
        QWidget* focused = QApplication::focusWidget();
        const std::string name = focused->objectName().toStdString();
        if (!reached.insert(name).second && name == "FoldersGrid") {
            break;
        }
        const QRect onScreen(focused->mapToGlobal(QPoint(0, 0)), focused->size());
        if (!IsShownWhole(*focused) || !FArea.contains(onScreen)) {
            cut.push_back(name + " at " + Text(onScreen));
        }
        QTest::keyClick(focused, Qt::Key_Tab);
    }
    EXPECT_EQ(cut, std::vector<std::string> {}) << ControlsReport(form);
    for (const char* control : {"FoldersGrid", "AddFolderButton", "RemoveFolderButton",
             "HelpFolderButton", "ScanSubFolders", "CompareMethod", "AfterScan", "ScanEqualExtOnly",
             "ScanButton", "DupGrid", "AutoCheckCombo", "DateType", "AutoCheckButton",
             "ClearButton", "AutoAdvanced", "PerformActionComboBox", "PerformActionButton",
             "MoveToFolder", "Button", "KeepFolderStructure", "DeleteEmptyFolders"}) {
        EXPECT_TRUE(reached.count(control)) << control << " was not reached by Tab";
    }
}

TEST_F(SmallScreen, TheFolderPickerFitsTheScreenWithItsButtonsOnIt)
{
    TBrowseForFoldersForm form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    ASSERT_TRUE(QTest::qWaitFor([&form, this] {
        QCoreApplication::sendPostedEvents();
        return FArea.contains(form.frameGeometry());
    })) << Text(form.frameGeometry());
    for (const char* name : {"FolderEdit", "GotoButton", "OKButton", "CancelButton"}) {
        auto* control = form.findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_NE(control, nullptr) << name;
        EXPECT_TRUE(IsShownWhole(*control)) << name;
    }
    form.reject();
}

} // namespace
