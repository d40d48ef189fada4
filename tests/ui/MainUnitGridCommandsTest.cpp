// The results grid's popup menu and its commands: the items, shortcuts and enabling rule, where
// the Menu key opens the menu, the removals (with and without groups of one file), Delete from Disk
// with a file that cannot go to the trash, renaming, the check commands, opening, locating and the
// file's properties.
#include "engine/DFinder.h"
#include "engine/Questions.h"
#include "engine/SettingsUnit.h"
#include "platform/SysCalls.h"
#include "tests/support/ResultsBuilder.h"
#include "tests/ui/OwnDrive.h"
#include "tests/ui/PrivateSessionBus.h"
#include "tests/ui/ScanWindowFixture.h"
#include "toolkit/FileManager.h"
#include "toolkit/FilePropertiesForm.h"
#include "toolkit/HelpLinks.h"
#include "toolkit/NextGrid.h"
#include "ui/PreviewFormUnit.h"
#include "ui/RenameFileUnit.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using testing_support::AddResultGroup;
using testing_support::TFakeFileManager;
using testing_support::TPrivateSessionBus;
using testing_support::TResultFile;
using testing_support::TTestMainForm;

// Every rename of one file fails with the error.
class TFailingRename : public platform::TSysCalls {
public:
    // The path is matched against the rename's source by exact string equality, so only a rename
    // from that same spelling fails; an empty path, as the rename test passes when it wants no
    // failure, lets renames through.
    TFailingRename(std::string path, int error)
        : FPath(std::move(path))
        , FError(error)
    { }
    // Follows the rename(2) convention of returning -1 with errno set, so the caller's message
    // carries the chosen error, for example EACCES as "Permission denied"; every other source goes
    // on to the base class's rename with its arguments and flags unchanged.
    int Rename(const char* from, const char* to, unsigned flags) override
    {
        if (FPath == from) {
            errno = FError;
            return -1;
        }
        return TSysCalls::Rename(from, to, flags);
    }

private:
    std::string FPath;
    int FError;
};

// The results of every test, as real files under r/ (a file's group, folder, name and check
// state); each group's files have content of their own.
struct TPut {
    // Group numbers start at 1 and need not come in order; OpenWithResults makes one result group
    // per number up to the highest one seen.
    int Group;
    // Relative to r/ and only borrowed, so the text it points to must outlive the put, as the Menu
    // key test arranges.
    const char* Path;
    // The record's check state; the tests read the states back one digit per row, and their labels
    // treat 1 as a rule's check and 2 as a hand check.
    std::uint8_t State;
};
// The grid shows these eight rows in this order, so row 0 is Photos/a.jpg and row 7 is z/c.bin,
// with the states "01000020". The folders Photos/, photos/, Photos2/ and Photos/2019/ differ only
// in case, in a suffix or by depth, which the folder check commands must tell apart.
const std::vector<TPut> Standard = {
    {1, "Photos/a.jpg", 0},
    {1, "Photos/2019/a.jpg", 1},
    {1, "Photos2/a.jpg", 0},
    {1, "photos/a.jpg", 0},
    {2, "Photos/b.txt", 0},
    {2, "x/b.txt", 0},
    {3, "y/c.bin", 2},
    {3, "z/c.bin", 0},
};

// A window showing the standard results; every address the window opens is recorded, and
// the file manager is asked on a bus of the test's own when one is given.
class GridCommands : public TScanWindowTest {
protected:
    void SetUp() override
    {
        TScanWindowTest::SetUp();
        SetUrlOpener([this](const QUrl& url) {
            FOpened.push_back(url.toString(QUrl::FullyEncoded).toStdString());
            return true;
        });
        // No test reaches the desktop's session bus.
        SetFileManagerBus(QDBusConnection(QStringLiteral("no bus")));
    }
    // The opener and the file manager bus are put back to their defaults so that tests outside
    // this fixture do not inherit the recorder or the unconnected bus.
    void TearDown() override
    {
        TScanWindowTest::TearDown();
        SetFileManagerBus(std::nullopt);
        SetUrlOpener(nullptr);
    }

    // Every file of a group gets the same content, "content of group N", and the size stored in
    // the record is read back from the written file, so records and disk agree. Groups are built
    // in order of first appearance of their files within each number, then the whole scan root is
    // the only scanned folder, the autocheck runs as on a refill and the caption is set without
    // the modified mark that Modified() looks for.
    TTestMainForm& OpenWithResults(const std::vector<TPut>& files = Standard)
    {
        TTestMainForm& form = Open();
        FScanRoot = FTree.Path("r/");
        std::vector<std::vector<TResultFile>> groups;
        for (const TPut& put : files) {
            const std::string path = FTree.AddFile(
                "r/" + std::string(put.Path), "content of group " + std::to_string(put.Group));
            TResultFile file;
            // The folder keeps its trailing slash: ".../r/Photos/2019/a.jpg" splits into
            // ".../r/Photos/2019/" and "a.jpg".
            file.Folder = path.substr(0, path.rfind('/') + 1);
            file.Name = path.substr(path.rfind('/') + 1);
            file.Size = std::int64_t(FTree.ReadFile("r/" + std::string(put.Path)).size());
            file.CheckState = put.State;
            // Grows the list to the highest group number seen so far and never shrinks it; with
            // the standard puts it becomes 1 long at the first file, 2 at Photos/b.txt and 3 at
            // y/c.bin.
            groups.resize(std::size_t(std::max<int>(int(groups.size()), put.Group)));
            groups[std::size_t(put.Group - 1)].push_back(file);
        }
        for (const auto& group : groups) {
            AddResultGroup(*Finder, group);
        }
        // The second field is 0 here; the check test adds x/ with 1 and describes x/ as left out
        // of the autocheck.
        Finder->Folders = {{FScanRoot, 0}};
        form.DoAutoSelect2(TMainForm::TAutoCheckCaller::accRefill);
        form.UpdateCaption(false);
        return form;
    }

    // Selects the rows; the first one is the current row.
    static void Select(TMainForm& form, const std::vector<int>& rows)
    {
        // The selection is cleared first so that each call replaces, rather than adds to, whatever
        // an earlier case or click left behind.
        TNextGrid& grid = *form.DupGrid;
        grid.clearSelection();
        if (rows.empty()) {
            // With no rows there is no current row either, which the commands that need a
            // selection are tested against.
            grid.selectionModel()->clearCurrentIndex();
            return;
        }
        // SelectRow makes the first row current; the loop then adds every listed row, the first
        // one included, so {7, 0, 2} leaves row 7 current and rows 0, 2 and 7 selected.
        grid.SelectRow(rows.front());
        for (const int row : rows) {
            grid.selectionModel()->select(grid.Model().index(row, 0),
                QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }

    // One digit per row in grid order, so the standard results read "01000020"; a state above 9
    // would not be a digit.
    static std::string States(TMainForm& form)
    {
        std::string states;
        for (std::int32_t row = 0; row < form.DupGrid->RowCount(); ++row) {
            states += char('0' + form.DupGrid->Record(row)->CheckState);
        }
        return states;
    }

    // The groups in the finder's list: "number:file count", blank-separated.
    static std::string Groups()
    {
        // Reads the finder's group list, which can keep an emptied group: after both rows of group
        // 2 are removed it reads "1:4 2:0 3:2".
        std::string groups;
        for (const TDGroup* group : Finder->Groups) {
            groups += (groups.empty() ? "" : " ") + std::to_string(group->GroupNumber) + ":" +
                std::to_string(group->Count());
        }
        return groups;
    }

    static bool Modified(TMainForm& form)
    {
        // The caption ends in " *" only once a command has changed the results.
        return form.windowTitle().endsWith(QStringLiteral(" *"));
    }

    static std::string Counts(TMainForm& form)
    {
        // The label's text is compared with CheckedCountsCaption of the finder, so a command that
        // changes states or rows without refreshing the label fails the check.
        return form.findChild<QLabel*>(QStringLiteral("DupListPanel"))->text().toStdString();
    }

    std::string Path(const std::string& relative) const { return FTree.Path("r/" + relative); }

    // Cleared by the tests that loop over cases, since the opener set in SetUp only appends.
    std::vector<std::string> FOpened;
};

std::string ManualQuestion(const std::string& what)
{
    // The question's lines are separated by "\r\n", as in every message text these tests compare.
    return "You have checked some files manually.\r\nThis operation may uncheck some of "
           "them.\r\n\r\nAre you sure that you want to " +
        what + "?";
}

// ---- the menu ----------------------------------------------------------------------------------

TEST_F(GridCommands, TheMenuHoldsEveryItemInOrderWithItsShortcut)
{
    // Turns the popup menu into one line per item: object name, quoted text and each shortcut,
    // separators as "-" and a submenu's items indented two more spaces under it. Properties shows
    // two shortcuts because Qt tells the keypad's Enter key from Return.
    TTestMainForm& form = OpenWithResults();
    std::vector<std::string> items;
    // A std::function, unlike a plain lambda, can name itself, which the walk needs to descend
    // into the Check submenu.
    std::function<void(QMenu*, const std::string&)> walk = [&](QMenu* menu,
                                                               const std::string& indent) {
        for (QAction* action : menu->actions()) {
            if (action->isSeparator()) {
                items.push_back(indent + "-");
                continue;
            }
            std::string line = indent + action->objectName().toStdString() + " \"" +
                action->text().toStdString() + "\"";
            for (const QKeySequence& key : action->shortcuts()) {
                line += " " + key.toString().toStdString();
            }
            items.push_back(line);
            if (action->menu() != nullptr) {
                walk(action->menu(), indent + "  ");
            }
        }
    };
    walk(form.DupGridPopupMenu, "");
    const std::vector<std::string> expected = {
        "OpenMenu \"View\"",
        "OpenShellMenu \"Open with Associated Program\"",
        "-",
        "RenameFileMenu \"Rename...\" F2",
        "-",
        "RemoveFromListMenu \"Remove from List...\" Del",
        "RemoveGroupMenu \"Remove Group from List...\"",
        "-",
        "DeleteImageMenu \"Delete from Disk...\" Shift+Del",
        "-",
        "ExploreFolderMenu \"Locate in Explorer\"",
        "-",
        "Check1Item \"Check\"",
        "  CheckAllExceptExcluded \"All Except Excluded\" Ctrl+E",
        "  CheckSelectedMenu \"Selected\" Ctrl+K",
        "  -",
        "  CheckAllInCurrentFolder \"All in This Folder\"",
        "  CheckAllInCurrentFolderandSubfoldersMenuClick \"All in This Folder and Subfolders\"",
        "MenuInvertSelected \"Invert Selected\" Ctrl+I",
        "UncheckSelectedMenu \"Uncheck Selected\" Ctrl+U",
        "-",
        "PropertiesPopupMenu \"Properties\" Alt+Enter Alt+Return",
    };
    EXPECT_EQ(items, expected);
    // View is the menu's default action and is drawn bold, as the item a double click runs.
    EXPECT_EQ(form.DupGridPopupMenu->defaultAction(), form.OpenMenu);
    EXPECT_TRUE(form.OpenMenu->font().bold());
}

// For each shortcut, one press with the grid focused must fire its action once, and a second press
// with the focus on the autocheck combo must not fire it again.
TEST_F(GridCommands, ShortcutsRunTheirCommandsWhileTheGridHasTheFocus)
{
    struct TCase {
        QKeyCombination Key;
        const char* Action;
    };
    const std::vector<TCase> cases = {
        {Qt::Key_F2, "RenameFileMenu"},
        {Qt::Key_Delete, "RemoveFromListMenu"},
        {Qt::SHIFT | Qt::Key_Delete, "DeleteImageMenu"},
        {Qt::CTRL | Qt::Key_E, "CheckAllExceptExcluded"},
        {Qt::CTRL | Qt::Key_K, "CheckSelectedMenu"},
        {Qt::CTRL | Qt::Key_I, "MenuInvertSelected"},
        {Qt::CTRL | Qt::Key_U, "UncheckSelectedMenu"},
        {Qt::ALT | Qt::Key_Return, "PropertiesPopupMenu"},
    };
    TTestMainForm& form = OpenWithResults();
    form.show();
    form.activateWindow();
    // Key shortcuts reach only an active window, so the test waits for activation before pressing
    // anything.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    for (const TCase& c : cases) {
        auto* action = form.findChild<QAction*>(QString::fromLatin1(c.Action));
        ASSERT_NE(action, nullptr) << c.Action;
        QSignalSpy triggered(action, &QAction::triggered);
        form.DupGrid->setFocus();
        // Row 0 is selected before every press because the commands act on the highlighted rows
        // and some do nothing without one.
        Select(form, {0});
        QTest::keyClick(form.DupGrid, c.Key.key(), c.Key.keyboardModifiers());
        EXPECT_EQ(triggered.count(), 1) << c.Action;
        // Elsewhere in the window the keys are not the grid's.
        form.findChild<QWidget*>(QStringLiteral("AutoCheckCombo"))->setFocus();
        QTest::keyClick(QApplication::focusWidget(), c.Key.key(), c.Key.keyboardModifiers());
        // The count must still be 1: the same key pressed outside the grid runs nothing.
        EXPECT_EQ(triggered.count(), 1) << c.Action;
    }
}

// Opening the popup sets every top-level item's enabled state from whether any row is highlighted;
// the Check submenu's own items are not touched, and hiding the menu gives the shortcuts back.
TEST_F(GridCommands, OpeningTheMenuEnablesItsItemsExactlyWhenARowIsSelected)
{
    struct TCase {
        const char* Label;
        std::vector<int> Selected;
        bool Enabled;
    };
    const std::vector<TCase> cases = {
        {"nothing selected", {}, false},
        {"one row", {2}, true},
        {"several rows", {0, 5, 6}, true},
    };
    TTestMainForm& form = OpenWithResults();
    for (const TCase& c : cases) {
        Select(form, c.Selected);
        // The enabled states are only checked after popup() because showing the menu is what sets
        // them.
        form.DupGridPopupMenu->popup(form.DupGrid->mapToGlobal(QPoint(10, 10)));
        for (QAction* action : form.DupGridPopupMenu->actions()) {
            if (!action->isSeparator()) {
                EXPECT_EQ(action->isEnabled(), c.Enabled)
                    << c.Label << " " << action->objectName().toStdString();
            }
        }
        // The submenu is enabled or not as a whole; its own items are left alone.
        for (QAction* action : form.Check1->actions()) {
            EXPECT_TRUE(action->isEnabled())
                << c.Label << " " << action->objectName().toStdString();
        }
        form.DupGridPopupMenu->hide();
        // Once the menu has gone, the shortcuts work again whatever it showed.
        EXPECT_TRUE(QTest::qWaitFor([&form] { return form.RemoveFromListMenu->isEnabled(); }))
            << c.Label;
    }
}

// ---- removing rows -----------------------------------------------------------------------------

TEST_F(GridCommands, RemovalsTakeTheirRowsAndTheGroupsLeftWithOneFile)
{
    const std::string removeQuestion =
        "Do you want to remove the selected items from the list (no files will be deleted)?";
    const std::string groupQuestion = "Do you want to remove the selected item's group from the "
                                      "list (no files will be deleted)?";
    struct TCase {
        const char* Label;
        bool RemoveSingleFileGroups;
        std::vector<int> Selected;
        bool Group; // "Remove Group from List..." instead of "Remove from List..."
        bool Yes;
        std::vector<std::string> Rows;
        std::string Groups;
        int Files; // records left in the finder
        int SelectedAfter;
    };
    // Worked numbers: removing rows 5 and 4 empties group 2 but leaves it listed ("2:0") and all 8
    // records in the finder; removing y/c.bin alone with the option on takes z/c.bin along, so
    // group 3 disappears and 7 records remain; without the option z/c.bin stays as "3:1". Removing
    // groups 2 and 1 leaves only group 3's 2 records, 8 − 6.
    const std::vector<TCase> cases = {
        {"both rows of a pair leave an empty group", true, {5, 4}, false, true,
            {"1: Photos/a.jpg 0", "1: Photos/2019/a.jpg 1", "1: Photos2/a.jpg 0",
                "1: photos/a.jpg 0", "3: y/c.bin 2", "3: z/c.bin 0"},
            "1:4 2:0 3:2", 8, 5},
        {"one row of a pair takes its partner along", true, {6}, false, true,
            {"1: Photos/a.jpg 0", "1: Photos/2019/a.jpg 1", "1: Photos2/a.jpg 0",
                "1: photos/a.jpg 0", "2: Photos/b.txt 0", "2: x/b.txt 0"},
            "1:4 2:2", 7, 5},
        {"without the option the partner stays", false, {6}, false, true,
            {"1: Photos/a.jpg 0", "1: Photos/2019/a.jpg 1", "1: Photos2/a.jpg 0",
                "1: photos/a.jpg 0", "2: Photos/b.txt 0", "2: x/b.txt 0", "3: z/c.bin 0"},
            "1:4 2:2 3:1", 8, 6},
        {"rows of several groups, the last row selected", true, {7, 0, 2}, false, true,
            {"1: Photos/2019/a.jpg 1", "1: photos/a.jpg 0", "2: Photos/b.txt 0", "2: x/b.txt 0"},
            "1:2 2:2", 7, 3},
        {"No removes nothing", true, {6}, false, false,
            {"1: Photos/a.jpg 0", "1: Photos/2019/a.jpg 1", "1: Photos2/a.jpg 0",
                "1: photos/a.jpg 0", "2: Photos/b.txt 0", "2: x/b.txt 0", "3: y/c.bin 2",
                "3: z/c.bin 0"},
            "1:4 2:2 3:2", 8, 6},
        {"remove group takes the unselected rows too", false, {4, 1}, true, true,
            {"3: y/c.bin 2", "3: z/c.bin 0"}, "3:2", 2, 1},
    };
    for (const TCase& c : cases) {
        // Fresh scripted answers per case, so AskedTexts holds only this case's questions.
        FQuestions = TScriptedQuestions();
        TTestMainForm& form = OpenWithResults();
        // Set after the window opens; the setting is read when the command runs.
        AppSettings.RemoveSingleFileGroups = c.RemoveSingleFileGroups;
        Select(form, c.Selected);
        // The records are taken before the removal, while the selected rows still point at them,
        // so that their group can be checked afterwards.
        std::vector<TDImage*> selected;
        for (const int row : c.Selected) {
            selected.push_back(form.DupGrid->Record(row));
        }
        // One scripted answer for the single confirmation each removal asks.
        FQuestions.AnswerConfirm(c.Yes);
        (c.Group ? form.RemoveGroupMenu : form.RemoveFromListMenu)->trigger();
        EXPECT_EQ(FQuestions.AskedTexts(TScriptedQuestions::qkConfirm),
            std::vector<std::string> {c.Group ? groupQuestion : removeQuestion})
            << c.Label;
        EXPECT_EQ(Rows(form), c.Rows) << c.Label;
        EXPECT_EQ(Groups(), c.Groups) << c.Label;
        EXPECT_EQ(Finder->Files.Count(), c.Files) << c.Label;
        EXPECT_EQ(form.DupGrid->SelectedRow(), c.SelectedAfter) << c.Label;
        // Answering No must leave the title unmarked, Yes must mark it.
        EXPECT_EQ(Modified(form), c.Yes) << c.Label;
        EXPECT_EQ(Counts(form), CheckedCountsCaption(*Finder)) << c.Label;
        // Only "Remove from List..." keeps the records in the finder's file list; the group
        // removal's case expects 2 records in all.
        if (c.Yes && !c.Group) {
            // The removed records stay in the file list, in no group.
            for (const TDImage* image : selected) {
                EXPECT_EQ(image->Group.load(), nullptr) << c.Label;
            }
        }
        // Each case opens its own window; closing and dropping this one lets the next
        // OpenWithResults start from the standard results again.
        FForm->close();
        FForm.reset();
    }
}

// Rows 0, 1, 2 and 6 are Photos/a.jpg, Photos/2019/a.jpg, Photos2/a.jpg and y/c.bin. Moving
// Photos2/a.jpg to the trash fails with EACCES, so it stays on disk and in the list and is the
// only file named in the error. With the option on, z/c.bin, left alone in group 3, leaves the
// list but stays on disk.
TEST_F(GridCommands, DeleteFromDiskKeepsTheRowOfAFileThatCouldNotGoToTheTrashAndNamesIt)
{
    TTestMainForm& form = OpenWithResults();
    AppSettings.RemoveSingleFileGroups = true;
    Select(form, {0, 1, 2, 6});
    // The trash move goes through the installed system calls' Rename, so failing that one path is
    // enough to keep this file out of the trash.
    TFailingRename failing(Path("Photos2/a.jpg"), EACCES);
    // Installed only while this object lives, that is, for the rest of the test.
    platform::TScopedSysCalls installed(failing);
    FQuestions.AnswerConfirm(true);
    form.DeleteImageMenu->trigger();

    EXPECT_EQ(FQuestions.AskedTexts(TScriptedQuestions::qkConfirm),
        std::vector<std::string> {"Do you want to delete the selected file(s) from disk?"});
    EXPECT_EQ(FQuestions.AskedTexts(TScriptedQuestions::qkError),
        std::vector<std::string> {
            "This file could not be moved to the trash and stays in the list:\r\n\r\n" +
            Path("Photos2/a.jpg") + ": Permission denied\r\n"});
    const std::vector<std::string> rows = {
        "1: Photos2/a.jpg 0", "1: photos/a.jpg 0", "2: Photos/b.txt 0", "2: x/b.txt 0"};
    EXPECT_EQ(Rows(form), rows) << "z/c.bin went with its partner";
    for (const char* gone : {"Photos/a.jpg", "Photos/2019/a.jpg", "y/c.bin"}) {
        EXPECT_FALSE(FTree.Exists(std::string("r/") + gone)) << gone;
    }
    EXPECT_TRUE(FTree.Exists("r/Photos2/a.jpg"));
    EXPECT_TRUE(FTree.Exists("r/z/c.bin"));
    std::set<std::string> trashed;
    // The home trash of the freedesktop.org trash layout, below the test environment's data home.
    const std::string trash = testing_support::TTestEnvironment::DataHome() + "Trash/files/";
    // Two trashed files share the name a.jpg, so one of them is expected under "a.jpg.2" beside
    // "a.jpg"; c.bin is y/c.bin.
    for (const char* name : {"a.jpg", "a.jpg.2", "c.bin"}) {
        if (std::filesystem::exists(trash + name)) {
            trashed.insert(name);
        }
    }
    EXPECT_EQ(trashed, (std::set<std::string> {"a.jpg", "a.jpg.2", "c.bin"}));
    EXPECT_TRUE(Modified(form));
    EXPECT_EQ(Counts(form), CheckedCountsCaption(*Finder));
}

// y/ becomes a drive of its own, so y/c.bin must go to that drive's per-user trash folder,
// ".Trash-<uid>" at the drive's top. Its files/ is a symbolic link to another folder, so the move
// is refused with that reason, nothing lands in the other folder and the file and its row stay as
// they were.
TEST_F(GridCommands, DeleteFromDiskSaysWhyTheTrashOfTheFilesDriveCannotBeUsed)
{
    TTestMainForm& form = OpenWithResults();
    // y/ is a drive of its own whose trash folder's files/ leads to another folder.
    testing_support::TOwnDrive drive(Path("y"));
    const std::string own = drive.Top() + ".Trash-" + std::to_string(::getuid());
    const std::string elsewhere = FTree.AddFolder("elsewhere");
    std::filesystem::create_directories(own);
    ::chmod(own.c_str(), 0700);
    ASSERT_EQ(::symlink(elsewhere.c_str(), (own + "/files").c_str()), 0);
    // The drive object is also installed as the system calls, through which the window sees y/ as
    // a separate drive.
    platform::TScopedSysCalls installed(drive);
    Select(form, {6});
    FQuestions.AnswerConfirm(true);
    form.DeleteImageMenu->trigger();

    EXPECT_EQ(FQuestions.AskedTexts(TScriptedQuestions::qkError),
        std::vector<std::string> {
            "This file could not be moved to the trash and stays in the list:\r\n\r\n" +
            Path("y/c.bin") + ": the trash of the drive at " + drive.Top() +
            " cannot be used: " + own + "/files is a symbolic link\r\n"});
    EXPECT_TRUE(FTree.Exists("r/y/c.bin"));
    // Nothing was written through the link into the folder it points at.
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
    EXPECT_EQ(form.DupGrid->Record(6)->FullPath(), Path("y/c.bin"));
}

// ---- renaming ----------------------------------------------------------------------------------

TEST(RenameFileForm, SplitsTheNameAtItsLastDotAndRefusesNamesThatCannotBeUsed)
{
    struct TSplit {
        const char* Path;
        const char* Name;
        const char* Ext;
    };
    // The name is split at its last dot, except that a leading dot does not start an extension:
    // ".bashrc" has none while ".config.old" splits into ".config" and ".old"; "x." keeps the lone
    // dot as its extension. NewPath joins the folder, name and extension, so an unchanged dialog
    // gives back the original path.
    for (const TSplit& c : std::vector<TSplit> {{"/d/Report.final.pdf", "Report.final", ".pdf"},
             {"/d/README", "README", ""}, {"/d/.bashrc", ".bashrc", ""},
             {"/d/.config.old", ".config", ".old"}, {"/d/x.", "x", "."}}) {
        TRenameFileForm form;
        form.SetFile(c.Path);
        EXPECT_EQ(form.FileFolder, "/d/") << c.Path;
        EXPECT_EQ(form.OldFileName->text().toStdString(), c.Name) << c.Path;
        EXPECT_EQ(form.NewFileName->text().toStdString(), c.Name) << c.Path;
        EXPECT_EQ(form.OldExt->text().toStdString(), c.Ext) << c.Path;
        EXPECT_EQ(form.NewExt->text().toStdString(), c.Ext) << c.Path;
        EXPECT_EQ(form.NewPath(), c.Path) << c.Path;
        // The old name and extension are shown for reference and cannot be edited.
        EXPECT_FALSE(form.OldFileName->isEnabled());
        EXPECT_TRUE(form.OldExt->isReadOnly());
        // The folder is shown, read-only, and named for assistive technology.
        EXPECT_EQ(form.FolderEdit->text().toStdString(), "/d/") << c.Path;
        EXPECT_TRUE(form.FolderEdit->isReadOnly());
        QAccessibleInterface* folder = QAccessible::queryAccessibleInterface(form.FolderEdit);
        ASSERT_NE(folder, nullptr);
        EXPECT_EQ(folder->text(QAccessible::Name).toStdString(), "Folder");
    }
    struct TName {
        std::string Name;
        bool Usable;
    };
    // Empty, "." and "..", and any name with a slash or a NUL byte are refused; the NUL case is
    // built with an explicit length of 3 so the byte is not cut off. Three dots, a leading dot, a
    // blank and a backslash are accepted.
    for (const TName& c : std::vector<TName> {{"", false}, {".", false}, {"..", false},
             {"a/b", false}, {std::string("a\0b", 3), false}, {"...", true}, {".a", true},
             {"a b", true}, {"a\\b", true}}) {
        EXPECT_EQ(TRenameFileForm::InvalidNameReason(c.Name).empty(), c.Usable) << c.Name;
    }
}

TEST_F(GridCommands, RenameRenamesTheFileAndTheRecordFollowsOrSaysWhyNot)
{
    struct TCase {
        const char* Label;
        const char* Name;
        const char* Ext;
        int FailWith; // the rename's error, 0 for none
        std::string Error; // the error box's text, "" for none
        const char* After; // the row's file name afterwards
        const char* ExtAfter; // the record's extension afterwards
    };
    const std::string from = Path("z/c.bin");
    // Worked cases: changing only ".bin" to ".BIN" renames the file to c.BIN while the record's
    // extension reads ".bin"; giving the same name renames nothing and leaves the title unmarked;
    // "taken" collides with taken.bin, which exists, so the rename fails with "File exists" and
    // the other file keeps its content.
    const std::vector<TCase> cases = {
        {"a new name", "renamed", ".dat", 0, "", "renamed.dat", ".dat"},
        {"only the extension", "c", ".BIN", 0, "", "c.BIN", ".bin"},
        {"no extension", "c", "", 0, "", "c", ""},
        {"the same name", "c", ".bin", 0, "", "c.bin", ".bin"},
        {"empty", "", "", 0, "Please enter a file name.", "c.bin", ".bin"},
        {"a dot", ".", "", 0, "\".\" cannot be used as a file name.", "c.bin", ".bin"},
        {"two dots", "..", "", 0, "\"..\" cannot be used as a file name.", "c.bin", ".bin"},
        {"a slash", "../c", ".bin", 0, "A file name cannot contain \"/\".", "c.bin", ".bin"},
        {"an existing file", "taken", ".bin", 0,
            "Cannot rename \"" + from + "\" to \"taken.bin\":\r\nFile exists", "c.bin", ".bin"},
        {"the rename fails", "other", ".bin", EACCES,
            "Cannot rename \"" + from + "\" to \"other.bin\":\r\nPermission denied", "c.bin",
            ".bin"},
    };
    for (const TCase& c : cases) {
        FQuestions = TScriptedQuestions();
        TTestMainForm& form = OpenWithResults();
        // A file that the "an existing file" case collides with; it is written for every case so
        // each starts alike.
        FTree.AddFile("r/z/taken.bin", "another file");
        // Only a case with an error fails the renames from c.bin; the others pass an empty path,
        // which matches no rename.
        TFailingRename failing(c.FailWith != 0 ? from : std::string(), c.FailWith);
        platform::TScopedSysCalls installed(failing);
        Select(form, {7});
        bool shownOnRecord = false;
        // Checks that the dialog opened on row 7's record before typing the new name and pressing
        // OK.
        FQuestions.AnswerDialog([&](QObject* dialog) {
            auto& rename = *static_cast<TRenameFileForm*>(dialog);
            shownOnRecord = rename.OldFileName->text() == QStringLiteral("c") &&
                rename.OldExt->text() == QStringLiteral(".bin") && rename.FileFolder == Path("z/");
            rename.NewFileName->setText(QString::fromUtf8(c.Name));
            rename.NewExt->setText(QString::fromUtf8(c.Ext));
            rename.OKButton->click();
            // A refused name leaves the dialog open: the user cancels then.
            return rename.result();
        });
        form.RenameFileMenu->trigger();
        EXPECT_TRUE(shownOnRecord) << c.Label;
        EXPECT_EQ(FQuestions.AskedTexts(TScriptedQuestions::qkError),
            c.Error.empty() ? std::vector<std::string> {} : std::vector<std::string> {c.Error})
            << c.Label;
        const TDImage* image = form.DupGrid->Record(7);
        EXPECT_EQ(image->FullPath(), Path("z/") + c.After) << c.Label;
        EXPECT_EQ(form.DupGrid->Model().CellText(7, FileNameColumn).toStdString(), c.After)
            << c.Label;
        EXPECT_TRUE(FTree.Exists(std::string("r/z/") + c.After)) << c.Label;
        // A case counts as renamed only when the name changed; "the same name" keeps "c.bin", so
        // the file must still exist and the title must stay unmarked.
        const bool renamed = std::string(c.After) != "c.bin";
        EXPECT_EQ(FTree.Exists("r/z/c.bin"), !renamed) << c.Label;
        EXPECT_EQ(Modified(form), renamed) << c.Label;
        EXPECT_EQ(image->Ext.Str(), c.ExtAfter) << c.Label;
        EXPECT_EQ(FTree.ReadFile("r/z/taken.bin"), "another file") << c.Label;
        FForm->close();
        FForm.reset();
        FTree.AddFile("r/z/c.bin", "content of group 3");
    }
}

// Renaming needs exactly one highlighted row; with two, F2's command returns without opening the
// dialog or asking anything.
TEST_F(GridCommands, RenameWithTwoRowsSelectedAsksNothing)
{
    TTestMainForm& form = OpenWithResults();
    Select(form, {6, 7});
    form.RenameFileMenu->trigger();
    EXPECT_TRUE(FQuestions.Asked().empty());
}

// ---- the rows the commands act on --------------------------------------------------------------

// A click of the mouse on the row's folder cell, with the keys held.
void ClickRow(TMainForm& form, int row, Qt::KeyboardModifiers keys = {})
{
    // The folder cell is clicked, so the click lands on the row and not on its check box column.
    TNextGrid& grid = *form.DupGrid;
    const QRect cell = grid.visualRect(grid.Model().index(row, FolderColumn));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, keys, cell.center());
}

// Ctrl+Down moves the current row from 1 to 2 without moving the selection, so each one-row
// command must use highlighted row 1, Photos/2019/a.jpg, and never row 2. Open and Locate are
// checked by the address opened, View, Properties and F2 by the dialog shown and the file or
// folder in it.
TEST_F(GridCommands, OneRowCommandsActOnTheHighlightedRowNotOnTheCurrentOne)
{
    // Rows 1 and 2 are Photos/2019/a.jpg and Photos2/a.jpg. A click on row 1, then Ctrl+Down:
    // row 2 becomes the current row, the highlight stays on row 1.
    struct TCase {
        const char* Label;
        std::function<void(TMainForm&)> Run;
        std::vector<std::string> Opened;
        std::vector<std::string> Dialogs;
        std::string Shown; // the dialog's file, or for the rename dialog its folder
    };
    const std::string file = Path("Photos/2019/a.jpg");
    const std::string folder = Path("Photos/2019/");
    // Builds a case's action that presses the key combination on the grid.
    const auto key = [](QKeyCombination combination) {
        return [combination](TMainForm& form) {
            QTest::keyClick(form.DupGrid, combination.key(), combination.keyboardModifiers());
        };
    };
    const std::vector<TCase> cases = {
        {"View", [](TMainForm& form) { form.OpenMenu->trigger(); }, {}, {"PreviewForm"}, file},
        {"Enter", key(Qt::Key_Return), {}, {"PreviewForm"}, file},
        {"Open with Associated Program", [](TMainForm& form) { form.OpenShellMenu->trigger(); },
            {"file://" + file}, {}, ""},
        {"Locate", [](TMainForm& form) { form.ExploreFolderMenu->trigger(); }, {"file://" + folder},
            {}, ""},
        {"Properties", key(Qt::ALT | Qt::Key_Return), {}, {"FilePropertiesForm"}, folder},
        {"F2", key(Qt::Key_F2), {}, {"RenameFileForm"}, folder},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Label);
        FQuestions = TScriptedQuestions();
        FOpened.clear();
        TTestMainForm& form = OpenWithResults();
        form.show();
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        form.DupGrid->setFocus();
        ClickRow(form, 1);
        QTest::keyClick(form.DupGrid, Qt::Key_Down, Qt::ControlModifier);
        // Preconditions of every case: the current row and the highlighted row are different rows.
        ASSERT_EQ(form.DupGrid->currentIndex().row(), 2);
        ASSERT_EQ(form.DupGrid->SelectedRows(), std::vector<std::int32_t> {1});

        std::string shown;
        std::string renameFolderShown;
        // Each kind of dialog is told apart with qobject_cast; only the rename dialog is accepted,
        // with the new name "renamed", and the others return 0 as closed.
        FQuestions.AnswerDialog([&](QObject* dialog) {
            if (auto* preview = qobject_cast<TPreviewForm*>(dialog)) {
                shown = preview->CurrentImage->FullPath();
            } else if (auto* properties = qobject_cast<TFilePropertiesForm*>(dialog)) {
                shown = properties->FieldText("FolderEdit").toStdString();
            } else if (auto* rename = qobject_cast<TRenameFileForm*>(dialog)) {
                shown = rename->FileFolder;
                renameFolderShown = rename->FolderEdit->text().toStdString();
                rename->NewFileName->setText(QStringLiteral("renamed"));
                rename->OKButton->click();
                return rename->result();
            }
            return 0;
        });
        c.Run(form);
        EXPECT_EQ(FOpened, c.Opened);
        EXPECT_EQ(FQuestions.AskedTexts(TScriptedQuestions::qkDialog), c.Dialogs);
        EXPECT_EQ(shown, c.Shown);
        if (std::string(c.Label) == "F2") {
            // The dialog names the folder; the highlighted row's file is renamed, no other.
            EXPECT_EQ(renameFolderShown, folder);
            EXPECT_TRUE(FTree.Exists("r/Photos/2019/renamed.jpg"));
            EXPECT_FALSE(FTree.Exists("r/Photos/2019/a.jpg"));
            EXPECT_TRUE(FTree.Exists("r/Photos2/a.jpg"));
            EXPECT_EQ(form.DupGrid->Record(1)->FullPath(), Path("Photos/2019/renamed.jpg"));
            EXPECT_EQ(form.DupGrid->Record(2)->FullPath(), Path("Photos2/a.jpg"));
        }
        FForm->close();
        FForm.reset();
    }
}

// A click on row 1, a Shift+click on row 3 and a Ctrl+click on row 2 leave rows 1 and 3
// highlighted and row 2 current but not highlighted. Commands that need exactly one row do
// nothing; the check and removal commands take rows 1 and 3.
TEST_F(GridCommands, WithSeveralRowsHighlightedButNotTheCurrentOneOnlyTheRowCommandsAct)
{
    // Rows 1 to 3 highlighted by a click and a Shift+click, then row 2 taken out by a
    // Ctrl+click: row 2 is current without its highlight.
    TTestMainForm& form = OpenWithResults();
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    form.DupGrid->setFocus();
    ClickRow(form, 1);
    ClickRow(form, 3, Qt::ShiftModifier);
    ClickRow(form, 2, Qt::ControlModifier);
    ASSERT_EQ(form.DupGrid->currentIndex().row(), 2);
    ASSERT_EQ(form.DupGrid->SelectedRows(), (std::vector<std::int32_t> {1, 3}));

    // No one row is highlighted: the one-row commands do nothing.
    form.OpenMenu->trigger();
    QTest::keyClick(form.DupGrid, Qt::Key_F2);
    form.ExploreFolderMenu->trigger();
    EXPECT_TRUE(FQuestions.Asked().empty());
    EXPECT_TRUE(FOpened.empty());
    // The commands on the highlighted rows take both, and only them.
    QTest::keyClick(form.DupGrid, Qt::Key_K, Qt::ControlModifier);
    // Row 1 goes from its rule's check 1 to a hand check 2 and row 3 from 0 to 2; row 2 keeps its
    // 0.
    EXPECT_EQ(States(form), "02020020");
    form.DupGridPopupMenu->popup(form.DupGrid->mapToGlobal(QPoint(10, 10)));
    EXPECT_TRUE(form.RemoveFromListMenu->isEnabled());
    form.DupGridPopupMenu->hide();
    FQuestions.AnswerConfirm(true);
    form.RemoveFromListMenu->trigger();
    EXPECT_EQ(FQuestions.AskedTexts(TScriptedQuestions::qkConfirm).size(), 1u);
    // Two of the eight rows are gone, so the former row 2, Photos2/a.jpg, is now row 1.
    EXPECT_EQ(form.DupGrid->RowCount(), 6);
    EXPECT_EQ(form.DupGrid->Record(1)->FullPath(), Path("Photos2/a.jpg"));
}

// The Menu key as the desktop's platform delivers it: the window gets a request for a context
// menu from the keyboard, which Qt hands to the focus widget, then the key itself.
void PressMenuKey(QWidget& window)
{
    // The request is sent to the QWindow, not the widget, as the platform would deliver it, and
    // carries the cursor's position, which the menu is expected not to use.
    QContextMenuEvent request(QContextMenuEvent::Keyboard, QPoint(), QCursor::pos());
    QCoreApplication::sendEvent(window.windowHandle(), &request);
    QTest::keyClick(window.windowHandle(), Qt::Key_Menu);
}

// Shift+F10, the Menu key of keyboards without one, pressed on the control with the focus.
void PressShiftF10(QWidget&)
{
    // Pressed on whichever widget has the focus, which the test below sets to the grid.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F10, Qt::ShiftModifier);
}

// For each way of opening the menu, the current row is moved away from highlighted row 0 by key
// presses; with 80 rows, three Ctrl+Page Down scroll row 0 out of view. The menu must bring row 0
// into view and open with its corner in row 0's cell, enabled, and leave the current row and
// highlight unchanged.
TEST_F(GridCommands, TheMenuKeyAndShiftF10OpenTheMenuBesideTheHighlightedRowItsCommandsActOn)
{
    // A click on row 0, then Ctrl+Down or Ctrl+Page Down: the current row moves away, the
    // highlight stays on row 0. With many rows, the pages down scroll row 0 out of view.
    struct TCase {
        const char* Label;
        int Files;
        QKeyCombination Key;
        int Presses;
        bool ScrolledAway;
        void (*PressMenu)(QWidget&);
    };
    const std::vector<TCase> cases = {
        {"Menu key, four rows down", 8, Qt::CTRL | Qt::Key_Down, 4, false, PressMenuKey},
        {"Menu key, pages down in many rows", 80, Qt::CTRL | Qt::Key_PageDown, 3, true,
            PressMenuKey},
        {"Shift+F10, four rows down", 8, Qt::CTRL | Qt::Key_Down, 4, false, PressShiftF10},
        {"Shift+F10, pages down in many rows", 80, Qt::CTRL | Qt::Key_PageDown, 3, true,
            PressShiftF10},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Label);
        std::vector<std::string> paths;
        // Files go in pairs: file 5 is "g2/1" in group 3, so 80 files give 40 groups of two.
        for (int file = 0; file < c.Files; ++file) {
            paths.push_back("g" + std::to_string(file / 2) + "/" + std::to_string(file % 2));
        }
        // All paths are pushed before any put is made, because the puts keep c_str() pointers into
        // these strings and a later push_back could reallocate the vector and move short strings.
        std::vector<TPut> files;
        for (int file = 0; file < c.Files; ++file) {
            files.push_back({file / 2 + 1, paths[std::size_t(file)].c_str(), 0});
        }
        TTestMainForm& form = OpenWithResults(files);
        form.show();
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        TNextGrid& grid = *form.DupGrid;
        grid.setFocus();
        ClickRow(form, 0);
        for (int press = 0; press < c.Presses; ++press) {
            QTest::keyClick(&grid, c.Key.key(), c.Key.keyboardModifiers());
        }
        const QModelIndex current = grid.currentIndex();
        // Row 0 in the current index's column, so its cell rectangle is compared in the same
        // column the grid would show.
        const QModelIndex highlighted = grid.Model().index(0, current.column());
        // Ctrl+Down moves the current row one row per press, so after 4 presses it is at least row
        // 4; the page presses move it further.
        ASSERT_GE(current.row(), c.Presses);
        ASSERT_EQ(grid.SelectedRows(), std::vector<std::int32_t> {0});
        // Row 0 is in view after the Ctrl+Down presses and out of view after the page presses, as
        // each case expects before the menu opens.
        ASSERT_EQ(
            grid.viewport()->rect().intersects(grid.visualRect(highlighted)), !c.ScrolledAway);

        c.PressMenu(form);
        QMenu& menu = *form.DupGridPopupMenu;
        ASSERT_TRUE(QTest::qWaitFor([&menu] { return menu.isVisible(); }));
        // The highlighted row is in view, and the menu's corner lies in its cell.
        const QRect cell = grid.visualRect(highlighted);
        EXPECT_TRUE(grid.viewport()->rect().contains(cell));
        // The cell is mapped from viewport to screen coordinates, the coordinates menu.pos() is
        // in.
        const QRect onScreen(grid.viewport()->mapToGlobal(cell.topLeft()), cell.size());
        EXPECT_TRUE(onScreen.contains(menu.pos()))
            << menu.pos().x() << "," << menu.pos().y() << " outside " << onScreen.x() << ","
            << onScreen.y() << " " << onScreen.width() << "x" << onScreen.height();
        EXPECT_TRUE(form.OpenMenu->isEnabled());
        menu.hide();
        // The current row and the highlight stay as they were.
        EXPECT_EQ(grid.currentIndex(), current);
        EXPECT_EQ(grid.SelectedRows(), std::vector<std::int32_t> {0});
        FForm->close();
        FForm.reset();
    }
}

// ---- checking ----------------------------------------------------------------------------------

TEST_F(GridCommands, CheckCommandsSetTheStatesAndTheModifiedMarkOnlyWhereTheyShould)
{
    // Rows: Photos/a.jpg, Photos/2019/a.jpg, Photos2/a.jpg, photos/a.jpg, Photos/b.txt,
    // x/b.txt, y/c.bin, z/c.bin; states 0 1 0 0 0 0 2 0.
    enum TCommand { Invert, Uncheck, CheckSelected, CheckAll, ExceptExcluded, Folder, Subfolders };
    struct TCase {
        const char* Label;
        TCommand Command;
        std::vector<int> Selected;
        std::vector<bool> Answers; // to the question about hand checks
        std::string Question; // what is asked, "" for nothing
        std::string After;
        bool Modified;
    };
    const std::string invert = ManualQuestion("invert the checked state of the selected files");
    const std::string uncheck = ManualQuestion("uncheck the selected files");
    const std::string except = ManualQuestion("check all except the excluded files");
    const std::vector<TCase> cases = {
        {"invert", Invert, {0, 1}, {}, "", "20000020", true},
        {"invert over a hand check, No", Invert, {6, 0}, {false}, invert, "01000020", false},
        {"invert over a hand check, Yes", Invert, {6, 7}, {true}, invert, "01000002", true},
        {"uncheck what is unchecked", Uncheck, {2, 3}, {}, "", "01000020", false},
        {"uncheck a rule's check", Uncheck, {1, 2}, {}, "", "00000020", true},
        {"uncheck a hand check, Yes", Uncheck, {6}, {true}, uncheck, "01000000", true},
        {"selected turns a rule's check into a hand check", CheckSelected, {1}, {}, "", "02000020",
            true},
        {"selected, already hand-checked", CheckSelected, {6}, {}, "", "01000020", false},
        {"check all (no sender), nothing selected", CheckAll, {}, {}, "", "22222222", true},
        {"all except excluded", ExceptExcluded, {0}, {}, "", "22222022", true},
        {"all except excluded, a hand check selected, No", ExceptExcluded, {6}, {false}, except,
            "01000020", false},
        {"this folder: Photos/ only, not photos/ or Photos2/ or Photos/2019/", Folder, {0}, {}, "",
            "21002020", true},
        {"this folder and subfolders: not the sibling Photos2/", Subfolders, {0}, {}, "",
            "22002020", true},
        {"this folder: photos/", Folder, {3}, {}, "", "01020020", true},
        {"a command that needs a selection, nothing selected", Invert, {}, {}, "", "01000020",
            false},
    };
    for (const TCase& c : cases) {
        FQuestions = TScriptedQuestions();
        TTestMainForm& form = OpenWithResults();
        // x/ is left out of the autocheck.
        Finder->Folders.push_back({Path("x/"), 1});
        Select(form, c.Selected);
        // One scripted answer per question the case expects; cases without a question script none.
        for (const bool answer : c.Answers) {
            FQuestions.AnswerConfirm(answer);
        }
        switch (c.Command) {
        case Invert:
            form.MenuInvertSelected->trigger();
            break;
        case Uncheck:
            form.UncheckSelectedMenu->trigger();
            break;
        case CheckSelected:
            form.CheckSelectedMenu->trigger();
            break;
        case CheckAll:
            // Called directly rather than through an action, so the command runs without a sender
            // and checks every row even with nothing selected.
            form.CheckAllRows();
            break;
        case ExceptExcluded:
            form.CheckAllExceptExcluded->trigger();
            break;
        case Folder:
            form.CheckAllInCurrentFolder->trigger();
            break;
        case Subfolders:
            form.CheckAllInCurrentFolderandSubfoldersMenuClick->trigger();
            break;
        }
        EXPECT_EQ(FQuestions.AskedTexts(TScriptedQuestions::qkConfirm),
            c.Question.empty() ? std::vector<std::string> {}
                               : std::vector<std::string> {c.Question})
            << c.Label;
        EXPECT_EQ(States(form), c.After) << c.Label;
        EXPECT_EQ(Modified(form), c.Modified) << c.Label;
        EXPECT_EQ(Counts(form), CheckedCountsCaption(*Finder)) << c.Label;
        FForm->close();
        FForm.reset();
    }
}

// ---- opening, locating, properties ----------------------------------------------------------

TEST_F(GridCommands, OpenAsksFirstWhenTheFileIsAProgram)
{
    struct TCase {
        const char* Label;
        const char* Name; // renamed to before opening
        unsigned Mode;
        std::vector<bool> Answers;
        bool Asked;
        bool Opened;
    };
    const std::vector<TCase> cases = {
        {"a document", "c.bin", 0644, {}, false, true},
        {"an executable, No", "c.bin", 0755, {false}, true, false},
        {"an executable, Yes", "c.bin", 0700, {true}, true, true},
        {"a desktop entry", "c.Desktop", 0644, {false}, true, false},
    };
    for (const TCase& c : cases) {
        FQuestions = TScriptedQuestions();
        FOpened.clear();
        TTestMainForm& form = OpenWithResults();
        TDImage* image = form.DupGrid->Record(7);
        // The file on disk and the record are renamed together so the record points at a file that
        // exists under the case's name.
        ASSERT_EQ(
            std::rename(image->FullPath().c_str(), Path(std::string("z/") + c.Name).c_str()), 0);
        image->SetFullPath(Path(std::string("z/") + c.Name));
        // The mode is set after the rename, on the file's new name.
        FTree.SetMode(std::string("r/z/") + c.Name, c.Mode);
        for (const bool answer : c.Answers) {
            FQuestions.AnswerConfirm(answer);
        }
        Select(form, {7});
        form.OpenShellMenu->trigger();
        EXPECT_EQ(FQuestions.AskedTexts(TScriptedQuestions::qkConfirm).size(), c.Asked ? 1u : 0u)
            << c.Label;
        if (c.Asked) {
            EXPECT_EQ(FQuestions.AskedTexts(TScriptedQuestions::qkConfirm).front(),
                "This file is a program. Opening it runs it.\r\nDo you want to open it?");
        }
        EXPECT_EQ(FOpened,
            c.Opened ? std::vector<std::string> {"file://" + Path(std::string("z/") + c.Name)}
                     : std::vector<std::string> {})
            << c.Label;
        FForm->close();
        FForm.reset();
        // The renamed file is removed and c.bin put back, so the next case finds z/c.bin again.
        std::remove(Path(std::string("z/") + c.Name).c_str());
        FTree.AddFile("r/z/c.bin", "content of group 3");
    }
}

// Runs a private dbus-daemon. When a fake file manager is registered there, Locate and Properties
// send it the file's URI; when none answers, Locate opens the folder and Properties shows the
// application's own dialog with the file's name and permissions.
TEST_F(GridCommands, LocateAndPropertiesAskTheFileManagerWithTheFilesUriOrFallBack)
{
    TPrivateSessionBus bus;
    ASSERT_FALSE(bus.Address.isEmpty()) << "dbus-daemon did not start";
    struct TCase {
        const char* Label;
        bool Properties;
        bool Served;
        std::vector<std::string> Requests;
        std::vector<std::string> Opened;
        bool Dialog;
    };
    const std::vector<TPut> files = {{1, "y/Été #1.txt", 0}, {1, "z/b.txt", 0}};
    // The name is percent-encoded as UTF-8, with the space as %20 and "#" as %23, so the URI keeps
    // its fragment character as part of the file name.
    const std::string uri = "file://" + Path("y/") + "%C3%89t%C3%A9%20%231.txt";
    const std::vector<TCase> cases = {
        {"locate, a file manager answers", false, true, {"ShowItems " + uri}, {}, false},
        {"locate, none answers: the folder opens", false, false, {}, {"file://" + Path("y/")},
            false},
        {"properties, a file manager answers", true, true, {"ShowItemProperties " + uri}, {},
            false},
        {"properties, none answers: our window", true, false, {}, {}, true},
    };
    // Gives each connection a name of its own, since a connection name already in use would hand
    // back the connection of an earlier case.
    int serial = 0;
    for (const TCase& c : cases) {
        FQuestions = TScriptedQuestions();
        FOpened.clear();
        TFakeFileManager fake;
        QDBusConnection service = bus.Connect(QStringLiteral("service %1").arg(++serial));
        if (c.Served) {
            ASSERT_TRUE(fake.Serve(service)) << c.Label;
        }
        // The client connects under its own name, separate from the service's, as a second program
        // on the bus would.
        SetFileManagerBus(bus.Connect(QStringLiteral("client %1").arg(serial)));
        TTestMainForm& form = OpenWithResults(files);
        // Mode 0640 is shown as "rw-r----- (0640)" in the fallback dialog.
        FTree.SetMode("r/y/Été #1.txt", 0640);
        std::string name;
        std::string permissions;
        if (c.Dialog) {
            FQuestions.AnswerDialog([&](QObject* dialog) {
                auto& properties = *static_cast<TFilePropertiesForm*>(dialog);
                name = properties.FieldText("NameEdit").toStdString();
                permissions = properties.FieldText("PermissionsEdit").toStdString();
                return 0;
            });
        }
        Select(form, {0});
        (c.Properties ? form.PropertiesPopupMenu : form.ExploreFolderMenu)->trigger();
        // The outcome can arrive after the trigger returns, while the call over the bus goes on,
        // so the test waits up to 20 seconds for a request, an opened address or a dialog,
        // whichever comes.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return !fake.Requests.empty() || !FOpened.empty() || !FQuestions.Asked().empty();
            },
            20000))
            << c.Label;
        std::vector<std::string> requests;
        for (const QString& request : fake.Requests) {
            requests.push_back(request.toStdString());
        }
        EXPECT_EQ(requests, c.Requests) << c.Label;
        EXPECT_EQ(FOpened, c.Opened) << c.Label;
        EXPECT_EQ(FQuestions.AskedTexts(TScriptedQuestions::qkDialog),
            c.Dialog ? std::vector<std::string> {"FilePropertiesForm"}
                     : std::vector<std::string> {})
            << c.Label;
        if (c.Dialog) {
            EXPECT_EQ(name, "Été #1.txt");
            EXPECT_EQ(permissions, "rw-r----- (0640)");
        }
        FForm->close();
        FForm.reset();
        // Releases the file manager's well-known name so that a later case without a service finds
        // no one answering on the shared bus.
        service.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
    }
}

// The bus from SetUp is not connected, so locating x/b.txt opens its folder's address straight
// away.
TEST_F(GridCommands, WithoutABusLocateOpensTheFolder)
{
    TTestMainForm& form = OpenWithResults();
    Select(form, {5});
    form.ExploreFolderMenu->trigger();
    EXPECT_EQ(FOpened, std::vector<std::string> {"file://" + Path("x/")});
}

// The opener now reports failure. Each command tries exactly one address, and the error names the
// folder for Locate or the file for Open, followed by "No program to open it was found."
TEST_F(GridCommands, AFileOrFolderThatNoProgramCanOpenIsNamedInAMessage)
{
    // A desktop without a program to open files, and no file manager on the bus.
    SetUrlOpener([this](const QUrl& url) {
        FOpened.push_back(url.toString(QUrl::FullyEncoded).toStdString());
        return false;
    });
    struct TCase {
        const char* Label;
        QAction* TMainForm::*Command;
        std::string Message;
    };
    const std::vector<TCase> cases = {
        {"Locate", &TMainForm::ExploreFolderMenu, "Cannot open the folder " + Path("x/")},
        {"Open with Associated Program", &TMainForm::OpenShellMenu,
            "Cannot open the file " + Path("x/b.txt")},
    };
    for (const TCase& c : cases) {
        FQuestions = TScriptedQuestions();
        FOpened.clear();
        TTestMainForm& form = OpenWithResults();
        Select(form, {5});
        (form.*c.Command)->trigger();
        EXPECT_EQ(FOpened.size(), 1u) << c.Label;
        EXPECT_EQ(FQuestions.AskedTexts(TScriptedQuestions::qkError),
            std::vector<std::string> {c.Message + "\r\nNo program to open it was found."})
            << c.Label;
        FForm->close();
        FForm.reset();
    }
}

} // namespace
