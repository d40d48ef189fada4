// The results grid's popup menu and its commands: viewing and opening a file, renaming it,
// removing rows from the results (and their files to the trash), locating a file in the file
// manager, the check commands and the file's properties.
#include "ui/MainUnit.h"

#include "engine/DFinder.h"
#include "engine/Project.h"
#include "engine/Questions.h"
#include "engine/SettingsUnit.h"
#include "engine/ZYUtils.h"
#include "platform/FileOperations.h"
#include "platform/Trash.h"
#include "toolkit/FileManager.h"
#include "toolkit/FilePropertiesForm.h"
#include "toolkit/NextGrid.h"
#include "toolkit/WaitCursor.h"
#include "ui/RenameFileUnit.h"

#include <QAction>
#include <QFont>
#include <QMenu>

#include <algorithm>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

// The question of the check commands that may uncheck files checked by hand.
std::string ManualCheckQuestion(const std::string& what)
{
    // The question wraps the command's own words: "uncheck the selected files" ends it as "Are you
    // sure that you want to uncheck the selected files?".
    return "You have checked some files manually.\r\nThis operation may uncheck some of "
           "them.\r\n\r\nAre you sure that you want to " +
        what + "?";
}

// At most this many failed files are named in the error box of "Delete from Disk...".
constexpr std::size_t NamedFailuresMost = 20;

// The row a removal selects afterwards (or the last row, when the grid ends before it): the
// highlighted row the commands act on, else the first highlighted row.
std::int32_t FirstHighlightedRow(const TNextGrid& grid)
{
    // A negative SelectedRow means there is no single selected row, so the list of highlighted
    // rows is tried instead.
    if (const std::int32_t row = grid.SelectedRow(); row >= 0) {
        return row;
    }
    const std::vector<std::int32_t> rows = grid.SelectedRows();
    // With nothing highlighted the answer is 0; callers clamp it to the rows left, so it is never
    // used past the grid's end.
    return rows.empty() ? 0 : rows.front();
}

// Takes the rows of the records out of the grid, keeping the others in order.
void RemoveRowsOf(TNextGrid& grid, const std::vector<TDImage*>& records)
{
    // A set makes the test for each grid row a lookup instead of a scan of the records; a record
    // given twice counts once.
    const std::unordered_set<const TDImage*> leaving(records.begin(), records.end());
    grid.RemoveRowsIf([&leaving](TDImage* image) { return leaving.count(image) != 0; });
}

// Frees the groups and every file in them; their rows must have left the grid.
void FreeGroups(TDFinder& finder, const std::vector<TDGroup*>& groups)
{
    for (TDGroup* group : groups) {
        // Copied: each removal takes the file out of the group's list.
        const std::vector<TDImage*> files = group->Items;
        for (TDImage* file : files) {
            finder.RemoveFile(file);
        }
        // The group goes only after every one of its files has been removed through the finder.
        finder.Groups.Remove(group);
    }
}

} // namespace

void TMainForm::SetUpGridCommands()
{
    // The menu is a child of the form, so Qt deletes it with the form.
    DupGridPopupMenu = new QMenu(this);
    DupGridPopupMenu->setObjectName(QStringLiteral("DupGridPopupMenu"));

    // Items are made in the menu's order; each is put on the grid too, so that its shortcut
    // works while the grid (and only the grid) has the focus.
    const auto item = [this](QMenu* menu, QAction*& action, const char* name, const char* caption,
                          const QList<QKeySequence>& keys, std::function<void()> handler) {
        action = menu->addAction(QString::fromUtf8(caption));
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcuts(keys);
        // The context ties each shortcut to the widget it is added to and that widget's children,
        // so the same keys elsewhere in the window are not taken.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        // An item without keys has no shortcut to serve, so only the menu holds it.
        if (!keys.isEmpty()) {
            DupGrid->addAction(action);
        }
        // The handler is moved into the connection; an exception from any command ends in an error
        // box instead of leaving the slot.
        connect(action, &QAction::triggered, this, [handler = std::move(handler)] {
            try {
                handler();
            } catch (const std::exception& error) {
                ShowErrorMessage(error.what());
            }
        });
    };
    const auto separator = [](QMenu* menu, const char* name) {
        menu->addSeparator()->setObjectName(QString::fromLatin1(name));
    };
    QMenu* menu = DupGridPopupMenu;
    item(menu, OpenMenu, "OpenMenu", "View", {}, [this] { OpenMenuClick(); });
    // The bold font and the default action mark "View" as what a double-click on a row also does.
    QFont bold = OpenMenu->font();
    bold.setBold(true);
    OpenMenu->setFont(bold);
    menu->setDefaultAction(OpenMenu);
    item(menu, OpenShellMenu, "OpenShellMenu", "Open with Associated Program", {},
        [this] { OpenShellMenuClick(); });
    separator(menu, "N8");
    item(menu, RenameFileMenu, "RenameFileMenu", "Rename...", {QKeySequence(Qt::Key_F2)},
        [this] { RenameFileMenuClick(); });
    separator(menu, "N12");
    item(menu, RemoveFromListMenu, "RemoveFromListMenu", "Remove from List...",
        {QKeySequence(Qt::Key_Delete)}, [this] { RemoveFromListMenuClick(); });
    item(menu, RemoveGroupMenu, "RemoveGroupMenu", "Remove Group from List...", {},
        [this] { RemoveGroupMenuClick(); });
    separator(menu, "N16");
    item(menu, DeleteImageMenu, "DeleteImageMenu", "Delete from Disk...",
        {QKeySequence(Qt::SHIFT | Qt::Key_Delete)}, [this] { DeleteImageMenuClick(); });
    separator(menu, "N4");
    item(menu, ExploreFolderMenu, "ExploreFolderMenu", "Locate in Explorer", {},
        [this] { ExploreFolderMenuClick(); });
    separator(menu, "N14");
    // The submenu's own items are not among the top menu's actions, so the enabling on show and
    // hide does not reach them.
    Check1 = menu->addMenu(QStringLiteral("Check"));
    Check1->setObjectName(QStringLiteral("Check1"));
    Check1->menuAction()->setObjectName(QStringLiteral("Check1Item"));
    item(Check1, CheckAllExceptExcluded, "CheckAllExceptExcluded", "All Except Excluded",
        {QKeySequence(Qt::CTRL | Qt::Key_E)}, [this] { CheckAllExceptExcludedClick(); });
    item(Check1, CheckSelectedMenu, "CheckSelectedMenu", "Selected",
        {QKeySequence(Qt::CTRL | Qt::Key_K)},
        [this] { CheckSelectedMenuClick(CheckSelectedMenu); });
    separator(Check1, "N17");
    item(Check1, CheckAllInCurrentFolder, "CheckAllInCurrentFolder", "All in This Folder", {},
        [this] { CheckAllInCurrentFolderClick(); });
    item(Check1, CheckAllInCurrentFolderandSubfoldersMenuClick,
        "CheckAllInCurrentFolderandSubfoldersMenuClick", "All in This Folder and Subfolders", {},
        [this] { CheckAllInCurrentFolderandSubfoldersMenuClickClick(); });
    item(menu, MenuInvertSelected, "MenuInvertSelected", "Invert Selected",
        {QKeySequence(Qt::CTRL | Qt::Key_I)}, [this] { MenuInvertSelectedClick(); });
    item(menu, UncheckSelectedMenu, "UncheckSelectedMenu", "Uncheck Selected",
        {QKeySequence(Qt::CTRL | Qt::Key_U)}, [this] { UncheckSelectedMenuClick(); });
    separator(menu, "N15");
    item(menu, PropertiesPopupMenu, "PropertiesPopupMenu", "Properties",
        {QKeySequence(Qt::ALT | Qt::Key_Enter), QKeySequence(Qt::ALT | Qt::Key_Return)},
        [this] { PropertiesPopupMenuClick(); });

    connect(DupGridPopupMenu, &QMenu::aboutToShow, this, &TMainForm::DupGridPopupMenuPopup);
    connect(DupGridPopupMenu, &QMenu::aboutToHide, this, [this] {
        // The items' shortcuts work whatever the menu showed; each command looks for a
        // selected row itself. Enabled only once the menu has gone: the item clicked runs
        // after this.
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Separators and the Check submenu's entry come back enabled too; a disabled
                // action's shortcut would not fire.
                for (QAction* action : DupGridPopupMenu->actions()) {
                    action->setEnabled(true);
                }
            },
            Qt::QueuedConnection);
    });
    // The request's position is mapped through the grid's viewport to screen coordinates, which
    // popup expects.
    connect(DupGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        DupGridPopupMenu->popup(DupGrid->viewport()->mapToGlobal(at));
    });
}

void TMainForm::DupGridPopupMenuPopup()
{
    // Without a highlighted row every item but the separators is disabled, the Check submenu's
    // entry included, which closes off the whole submenu.
    const bool selected = DupGrid->HasSelectedRows();
    for (QAction* action : DupGridPopupMenu->actions()) {
        if (!action->isSeparator()) {
            action->setEnabled(selected);
        }
    }
}

// ---- viewing and opening -----------------------------------------------------------------------

void TMainForm::OpenMenuClick()
{
    // A selected row without a record stops the command; otherwise viewing is done the same way as
    // a double-click on the file name.
    const std::int32_t row = DupGrid->SelectedRow();
    if (DupGrid->Record(row) == nullptr) {
        return;
    }
    DupGridCellDblClick(FileNameColumn, row);
}

void TMainForm::OpenShellMenuClick()
{
    // The same guard as for viewing: without a record for the selected row nothing is opened.
    const TDImage* image = DupGrid->Record(DupGrid->SelectedRow());
    if (image == nullptr) {
        return;
    }
    const std::string path = image->FullPath();
    // A program, or a desktop entry, runs when it is opened.
    if (OpensAsProgram(path) &&
        !ShowConfirmMessage(
            "This file is a program. Opening it runs it.\r\nDo you want to open it?", this)) {
        return;
    }
    OpenWithDefaultProgram(path);
}

void TMainForm::ExploreFolderMenuClick()
{
    const TDImage* image = DupGrid->Record(DupGrid->SelectedRow());
    if (image == nullptr) {
        return;
    }
    LocateInFileManager(image->FullPath());
}

void TMainForm::PropertiesPopupMenuClick()
{
    const TDImage* image = DupGrid->Record(DupGrid->SelectedRow());
    if (image == nullptr) {
        return;
    }
    const std::string path = image->FullPath();
    // The path is copied into the lambda, which opens the program's own properties form as the
    // alternative the file manager call is given.
    ShowPropertiesInFileManager(path, this, [this, path] { ShowFilePropertiesForm(path, this); });
}

// ---- renaming ----------------------------------------------------------------------------------

void TMainForm::RenameFileMenuClick()
{
    const std::int32_t row = DupGrid->SelectedRow();
    TDImage* image = DupGrid->Record(row);
    // Renaming needs exactly one highlighted row; with several, which one to rename would be
    // unclear.
    if (image == nullptr || DupGrid->SelectedRows().size() != 1) {
        return;
    }
    TRenameFileForm form(this);
    form.SetFile(image->FullPath());
    if (ExecDialog(&form) != QDialog::Accepted) {
        return;
    }
    // The preview lets go of the old name and shows the file under its new one.
    ClearPreview();
    // The record keeps its place, group and check state; only its path changes and just its row is
    // redrawn.
    image->SetFullPath(form.NewPath());
    DupGrid->Model().RefreshRows(row, row);
    UpdateCaption(true);
    // Selecting the cell again brings the renamed file back into the preview that was cleared.
    DupGridSelectCell(FileNameColumn, row);
}

// ---- removing rows -----------------------------------------------------------------------------

void TMainForm::RemoveFromListMenuClick()
{
    if (!DupGrid->HasSelectedRows() ||
        !ShowConfirmMessage("Do you want to remove the selected items from the list (no files "
                            "will be deleted)?",
            this)) {
        return;
    }
    // false keeps every file on disk; only rows and group membership change.
    RemoveSelectedRows(false);
}

void TMainForm::DeleteImageMenuClick()
{
    if (!DupGrid->HasSelectedRows() ||
        !ShowConfirmMessage("Do you want to delete the selected file(s) from disk?", this)) {
        return;
    }
    RemoveSelectedRows(true);
}

void TMainForm::RemoveGroupMenuClick()
{
    if (Finder == nullptr || !DupGrid->HasSelectedRows() ||
        !ShowConfirmMessage("Do you want to remove the selected item's group from the list (no "
                            "files will be deleted)?",
            this)) {
        return;
    }
    // Taken before any row goes, so the selection lands near where it was.
    const std::int32_t selected = FirstHighlightedRow(*DupGrid);
    std::vector<TDGroup*> groups;
    // Each group is kept once, in the order first met; two highlighted files of one group give one
    // entry.
    for (const std::int32_t row : DupGrid->SelectedRows()) {
        TDGroup* group = DupGrid->Record(row)->Group.load();
        if (group != nullptr && std::find(groups.begin(), groups.end(), group) == groups.end()) {
            groups.push_back(group);
        }
    }
    // A set lets the row test look up each record's group directly.
    const std::unordered_set<const TDGroup*> doomed(groups.begin(), groups.end());
    {
        const TWaitCursor wait;
        // Nothing may keep the records that are freed here.
        ClearPreview();
        // Every row of a doomed group goes, not just the highlighted ones.
        DupGrid->RemoveRowsIf(
            [&doomed](TDImage* image) { return doomed.count(image->Group.load()) != 0; });
        // Freed only now, after their rows have left the grid, as FreeGroups requires.
        FreeGroups(*Finder, groups);
    }
    // Example: 6 rows, selected row 4, a group of 3 removed: 3 rows remain and row 2 (3 - 1) is
    // selected.
    DupGrid->SelectRow(std::min(selected, DupGrid->RowCount() - 1));
    UpdateCheckedCounts();
    UpdateCaption(true);
}

void TMainForm::RemoveSelectedRows(bool deleteFiles)
{
    if (Finder == nullptr || !DupGrid->HasSelectedRows()) {
        return;
    }
    const std::int32_t selected = FirstHighlightedRow(*DupGrid);
    // The records are collected before any row goes.
    std::vector<TDImage*> leaving;
    std::vector<std::string> failures;
    {
        const TWaitCursor wait;
        // Each file is sent to the trash first; a failure skips it, so its record stays in the
        // list and its group.
        for (const std::int32_t row : DupGrid->SelectedRows()) {
            TDImage* image = DupGrid->Record(row);
            if (deleteFiles) {
                const std::string path = image->FullPath();
                platform::TTrashProblem problem;
                // A nonzero code is a failure; the problem text, when filled, is used instead of
                // the code's text.
                if (const int code = platform::MoveToTrash(path, &problem); code != 0) {
                    // A trash that cannot be used is said as such, not as the error it gave.
                    failures.push_back(path + ": " +
                        (problem.Why.empty() ? platform::FileOperationErrorText(code)
                                             : problem.Text()));
                    continue;
                }
            }
            leaving.push_back(image);
        }
        // When every move failed nothing is removed, and neither counts nor caption are touched.
        if (!leaving.empty()) {
            ClearPreview();
            RemoveRowsOf(*DupGrid, leaving);
            // The records stay in the finder's file list, in no group.
            for (TDImage* image : leaving) {
                // The file leaves its group's list and points to no group, so a group does not
                // keep a file whose row is gone.
                if (TDGroup* group = image->Group.load(); group != nullptr) {
                    std::erase(group->Items, image);
                    image->Group = nullptr;
                }
            }
            // Groups left with one file by this removal may now be taken out too.
            RemoveSingleFileGroups();
            DupGrid->SelectRow(std::min(selected, DupGrid->RowCount() - 1));
        }
    }
    if (!leaving.empty()) {
        UpdateCheckedCounts();
        UpdateCaption(true);
    }
    if (!failures.empty()) {
        std::string text = failures.size() == 1
            ? "This file could not be moved to the trash and stays in the list:\r\n\r\n"
            : "These files could not be moved to the trash and stay in the list:\r\n\r\n";
        // Example: 25 failures name the first 20 and end with "... and 5 more files.".
        for (std::size_t i = 0; i < failures.size() && i < NamedFailuresMost; ++i) {
            text += failures[i] + "\r\n";
        }
        if (failures.size() > NamedFailuresMost) {
            text += "... and " + std::to_string(failures.size() - NamedFailuresMost) +
                " more files.\r\n";
        }
        ShowErrorMessage(text, this);
    }
}

void TMainForm::RemoveSingleFileGroups()
{
    // Off in the settings, single-file groups stay in the list.
    if (Finder == nullptr || !AppSettings.RemoveSingleFileGroups) {
        return;
    }
    std::vector<TDImage*> alone;
    std::vector<TDGroup*> groups;
    for (std::int32_t row = 0; row < DupGrid->RowCount(); ++row) {
        TDImage* image = DupGrid->Record(row);
        TDGroup* group = image->Group.load();
        // A group counted 1 has only this row's file, so the file and its group are gathered
        // together.
        if (group != nullptr && group->Count() == 1) {
            alone.push_back(image);
            groups.push_back(group);
        }
    }
    if (alone.empty()) {
        return;
    }
    // The files and their groups are freed: nothing may keep them.
    ClearPreview();
    // Rows first, then the records and groups, so the grid never holds a freed record.
    RemoveRowsOf(*DupGrid, alone);
    FreeGroups(*Finder, groups);
}

// ---- checking ----------------------------------------------------------------------------------

bool TMainForm::SelectionHasManualCheck() const
{
    if (!DupGrid->HasSelectedRows()) {
        return false;
    }
    const std::vector<std::int32_t> rows = DupGrid->SelectedRows();
    // A record with CheckState 2 counts as checked by hand; every check command in this file sets
    // 2.
    return std::any_of(rows.begin(), rows.end(),
        [this](std::int32_t row) { return DupGrid->Record(row)->CheckState == 2; });
}

namespace {

// Gives the rows' records the states the rule says (a rule answering -1 leaves a record as
// it is); true when some state changed.
bool SetCheckStates(TNextGrid& grid, const std::vector<std::int32_t>& rows,
    const std::function<int(const TDImage&)>& rule)
{
    bool changed = false;
    for (const std::int32_t row : rows) {
        TDImage* image = grid.Record(row);
        const int state = rule(*image);
        if (state >= 0) {
            // The old state is compared before it is overwritten; e.g. states 0 and 2 under a rule
            // of 2 give true from the first row.
            changed = changed || image->CheckState != state;
            image->CheckState = std::uint8_t(state);
        }
    }
    // The grid redraws its checks once, after all records are set, whether or not something
    // changed.
    grid.RefreshChecks();
    return changed;
}

std::vector<std::int32_t> AllRows(const TNextGrid& grid)
{
    // RowCount 3 gives 0, 1, 2.
    std::vector<std::int32_t> rows(std::size_t(grid.RowCount()));
    for (std::size_t row = 0; row < rows.size(); ++row) {
        rows[row] = std::int32_t(row);
    }
    return rows;
}

} // namespace

void TMainForm::MenuInvertSelectedClick()
{
    // The question is asked only when a selected file has state 2; a refusal leaves every state as
    // it was.
    if (!DupGrid->HasSelectedRows() ||
        (SelectionHasManualCheck() &&
            !ShowConfirmMessage(
                ManualCheckQuestion("invert the checked state of the selected files")))) {
        return;
    }
    SetCheckStates(*DupGrid, DupGrid->SelectedRows(),
        [](const TDImage& image) { return image.CheckState != 0 ? 0 : 2; });
    UpdateCaption(true);
    UpdateCheckedCounts();
}

void TMainForm::UncheckSelectedMenuClick()
{
    if (!DupGrid->HasSelectedRows() ||
        (SelectionHasManualCheck() &&
            !ShowConfirmMessage(ManualCheckQuestion("uncheck the selected files")))) {
        return;
    }
    // The caption changes only when some state did; the counts are refreshed either way.
    if (SetCheckStates(*DupGrid, DupGrid->SelectedRows(), [](const TDImage&) { return 0; })) {
        UpdateCaption(true);
    }
    UpdateCheckedCounts();
}

void TMainForm::CheckSelectedMenuClick(QObject* sender)
{
    std::vector<std::int32_t> rows;
    // Without a sender every row is checked, whatever is selected; the menu item passes itself and
    // checks only the selection.
    if (sender == nullptr) {
        rows = AllRows(*DupGrid);
    } else if (DupGrid->HasSelectedRows()) {
        rows = DupGrid->SelectedRows();
    } else {
        return;
    }
    if (SetCheckStates(*DupGrid, rows, [](const TDImage&) { return 2; })) {
        UpdateCaption(true);
    }
    UpdateCheckedCounts();
}

void TMainForm::CheckAllExceptExcludedClick()
{
    // Every row changes; whether to ask depends on the selected rows only.
    if (Finder == nullptr ||
        (SelectionHasManualCheck() &&
            !ShowConfirmMessage(ManualCheckQuestion("check all except the excluded files")))) {
        return;
    }
    SetCheckStates(*DupGrid, AllRows(*DupGrid), [](const TDImage& image) {
        // A file is excluded either by the settings' auto-check rules or by lying in a flagged
        // folder.
        const bool excluded = AppSettings.IsExcludedFromAutoCheck(image) ||
            Finder->IsInFlaggedFolder(image.Folder.Str(), 0);
        // Excluded files end unchecked even when they were checked by hand.
        return excluded ? 0 : 2;
    });
    UpdateCaption(true);
    UpdateCheckedCounts();
}

void TMainForm::CheckAllInCurrentFolderClick()
{
    // The folder is the selected record's; without one nothing happens.
    if (const TDImage* image = DupGrid->Record(DupGrid->SelectedRow()); image != nullptr) {
        CheckAllInFolder(image->Folder.Str(), false);
    }
}

void TMainForm::CheckAllInCurrentFolderandSubfoldersMenuClickClick()
{
    if (const TDImage* image = DupGrid->Record(DupGrid->SelectedRow()); image != nullptr) {
        CheckAllInFolder(image->Folder.Str(), true);
    }
}

void TMainForm::CheckAllInFolder(const std::string& folder, bool withSubfolders)
{
    SetCheckStates(*DupGrid, AllRows(*DupGrid), [&folder, withSubfolders](const TDImage& image) {
        const std::string& own = image.Folder.Str();
        // With subfolders any folder starting with this path matches; without, only the same path.
        const bool inside = withSubfolders ? PathStartsWith(own, folder) : SamePath(own, folder);
        // -1 leaves rows outside the folder as they are, so the command only adds checks and never
        // removes one.
        return inside ? 2 : -1;
    });
    // Called after every run, even when every file in the folder was already checked.
    UpdateCaption(true);
    UpdateCheckedCounts();
}
