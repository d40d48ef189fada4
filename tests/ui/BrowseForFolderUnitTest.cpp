/*
 * Tests for the folder picker TBrowseForFoldersForm and the reduction of checked folders it
 * returns. Most tests script the dialog: FQuestions.AnswerDialog runs a lambda on the form once
 * Execute shows it, and the lambda acts, clicks OK and reports the result. Each test then checks
 * the folders returned and the error texts asked. Other tests build the form directly to check
 * focus, keys, layout, the stored placement, and the tree model as it loads folders in the
 * background. The last tests reach the modal form through OnNextModal, including the one-folder
 * BrowseForFolder question.
 */
#include "ui/BrowseForFolderUnit.h"

#include "engine/RegistryAccess.h"
#include "engine/ZYGlobals.h"
#include "tests/ui/DialogTestSupport.h"
#include "toolkit/FolderCheckModel.h"
#include "toolkit/FolderTreeModel.h"

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTimer>
#include <QTreeView>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace dialog_tests;

namespace {

// Builds on TDialogTest, whose FTree, FQuestions and FStore the tests use; the helpers act on the
// dialog handed to a scripted answer.
class BrowseForFolders : public TDialogTest {
protected:
    // Marks a folder in the picker's tree as the user's click would.
    static void SetChecked(QObject* dialog, const std::string& folder, bool checked)
    {
        // setData on the check proxy goes the same way as a click, so parent and child states
        // update as they do in use. A failed ASSERT here leaves this helper only.
        auto& form = *static_cast<TBrowseForFoldersForm*>(dialog);
        TFolderCheckProxy& model = form.CheckModel();
        ASSERT_TRUE(model.setData(
            model.IndexOf(folder), checked ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole));
    }
    static void ClearSelection(QObject* dialog)
    {
        // VET is the tree's object name; clearing its selection leaves only the checks to decide
        // what OK returns.
        Control<QTreeView>(dialog, "VET")->selectionModel()->clearSelection();
    }
};

// Results lose their trailing slashes and keep only folders that exist. Any folder inside another
// is dropped, and the rest are sorted case folded, with byte order breaking ties, as in x/Foo
// before x/foo.
TEST(CheckedFolders, AreReducedToTheTopmostExistingOnesInCaseFoldedOrder)
{
    testing_support::TTempTree tree;
    for (const char* folder :
        {"d/sub", "d2", "a", "a/c", "a b", "x/Foo", "x/foo", "B", "x/caf\xe9", "x/caf\xe8"}) {
        tree.AddFolder(folder);
    }
    tree.AddFile("file", "not a folder");
    const std::string r = tree.Root();
    struct TCase {
        const char* Label;
        std::vector<std::string> Checked;
        std::vector<std::string> Expected;
    };
    // A blank sorts before the slash, so "a b" lands between "a" and "a/c"; "a/c" must still be
    // dropped as inside "a", while "d2" must not count as inside "d".
    const std::vector<TCase> cases = {
        {"a folder and its subfolder", {r + "d", r + "d/sub"}, {r + "d"}},
        {"the subfolder given first", {r + "d/sub/", r + "d/"}, {r + "d"}},
        {"a folder and another that only begins like it", {r + "d", r + "d2"}, {r + "d", r + "d2"}},
        {"a name with a blank sorts between", {r + "a", r + "a b", r + "a/c"},
            {r + "a", r + "a b"}},
        {"a missing folder and a file are dropped", {r + "gone", r + "file", r + "d2"}, {r + "d2"}},
        {"two folders that differ in case", {r + "x/foo", r + "x/Foo"}, {r + "x/Foo", r + "x/foo"}},
        {"case folded first", {r + "d2", r + "B", r + "a"}, {r + "a", r + "B", r + "d2"}},
        {"duplicates", {r + "d2", r + "d2/"}, {r + "d2"}},
        {"the root holds everything", {r + "d", "/"}, {"/"}},
        {"names that are not UTF-8 keep their bytes", {r + "x/caf\xe9", r + "x/caf\xe8/"},
            {r + "x/caf\xe8", r + "x/caf\xe9"}},
        {"nothing", {}, {}},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(ReduceCheckedFolders(c.Checked), c.Expected) << c.Label;
    }
}

TEST_F(BrowseForFolders, OkTakesTheCheckedFoldersElseTheSelectedOneElseSaysWhatIsMissing)
{
    const std::string data = FTree.AddFolder("data");
    const std::string sub = FTree.AddFolder("data/sub");
    const std::string music = FTree.AddFolder("music");
    // FTree.AddFolder returns a path with a trailing slash, while Execute returns folders without
    // one.
    const std::string noSlash = data.substr(0, data.size() - 1);
    struct TCase {
        const char* Label;
        std::function<void(QObject*)> Act;
        bool Accepted;
        std::vector<std::string> Folders;
        std::vector<std::string> Errors;
    };
    // Checking sub and then data returns data alone, as the reduction keeps the topmost folder.
    // With nothing checked the selection counts; with neither, an error is asked and the dialog
    // stays open.
    const std::vector<TCase> cases = {
        {"a checked folder and its checked subfolder",
            [&](QObject* d) {
                SetChecked(d, sub, true);
                SetChecked(d, data, true);
            },
            true, {noSlash}, {}},
        {"nothing checked: the selected folder",
            [&](QObject* d) { static_cast<TBrowseForFoldersForm*>(d)->SelectFolder(music); }, true,
            {music.substr(0, music.size() - 1)}, {}},
        {"nothing checked, nothing selected", [&](QObject* d) { ClearSelection(d); }, false, {},
            {"Please check or select at least one folder that you want to add."}},
    };
    for (const TCase& c : cases) {
        // Fresh scripted questions for each case, so the errors compared are the ones this case
        // asked.
        FQuestions = TScriptedQuestions();
        FQuestions.AnswerDialog([&c](QObject* dialog) {
            c.Act(dialog);
            Click(dialog, "OKButton");
            auto* form = static_cast<QDialog*>(dialog);
            // Still open: the test closes it.
            if (form->result() != QDialog::Accepted) {
                form->reject();
            }
            return form->result();
        });
        std::vector<std::string> folders;
        // data is the start folder passed to Execute.
        EXPECT_EQ(TBrowseForFoldersForm::Execute(nullptr, data, folders), c.Accepted) << c.Label;
        EXPECT_EQ(folders, c.Folders) << c.Label;
        EXPECT_EQ(FQuestions.AskedTexts(TScriptedQuestions::qkError), c.Errors) << c.Label;
    }
}

TEST_F(BrowseForFolders, OpensAtTheStartFolderOrTheHomeFolder)
{
    const std::string start = FTree.AddFolder("start/here");
    // Made with no start folder, the picker selects the home folder; SelectedPath has no trailing
    // slash, hence the one appended in the comparisons.
    TBrowseForFoldersForm atHome;
    EXPECT_EQ(atHome.SelectedPath(), QDir::homePath().toStdString());
    TBrowseForFoldersForm atStart;
    atStart.SelectFolder(start);
    EXPECT_EQ(atStart.SelectedPath() + "/", start);
    EXPECT_EQ(Control<QLineEdit>(&atStart, "FolderEdit")->text().toStdString() + "/", start);
    // A path that names no folder leaves the tree as it is.
    atStart.SelectFolder(FTree.AddFile("start/file", "x"));
    atStart.SelectFolder("");
    EXPECT_EQ(atStart.SelectedPath() + "/", start);
}

TEST_F(BrowseForFolders, AFolderBeingTypedIsNotReplacedByTheTreesSelection)
{
    const std::string other = FTree.AddFolder("other");
    TBrowseForFoldersForm form;
    form.show();
    // setFocus reaches the edit only once its window is active, hence the wait.
    QApplication::setActiveWindow(&form);
    auto* edit = Control<QLineEdit>(&form, "FolderEdit");
    edit->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([edit] { return edit->hasFocus(); }));
    // The folder shown is replaced by what the user types, from the first key on.
    QTest::keyClicks(edit, QStringLiteral("/typed"));
    EXPECT_EQ(edit->text(), QStringLiteral("/typed"));
    // A focus change that selects the text later does not swallow what was typed meanwhile.
    QTest::keyClicks(edit, QStringLiteral("/so/far"));
    QCoreApplication::processEvents();
    // The tree selects another folder (its folders loaded and sorted) while the user types.
    auto* tree = Control<QTreeView>(&form, "VET");
    tree->setCurrentIndex(form.CheckModel().IndexOf(other.substr(0, other.size() - 1)));
    EXPECT_EQ(edit->text(), QStringLiteral("/typed/so/far"));
    // A folder chosen in the tree itself still shows in the edit.
    tree->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([tree] { return tree->hasFocus(); }));
    form.SelectFolder(QDir::homePath().toStdString());
    EXPECT_EQ(edit->text(), QDir::homePath());
}

TEST_F(BrowseForFolders, AMixedFolderDoesNotEnableOkButAFullyCheckedOneOrASelectionDoes)
{
    const std::string only = FTree.AddFolder("parent/only");
    const std::string parent = FTree.Path("parent");
    TBrowseForFoldersForm form;
    auto* ok = Control<QPushButton>(&form, "OKButton");
    // The picker opens with the home folder selected, and that alone enables OK.
    EXPECT_TRUE(ok->isEnabled());
    ClearSelection(&form);
    SetChecked(&form, parent, true);
    EXPECT_TRUE(ok->isEnabled());
    // Unchecking the only subfolder leaves the parent partly checked, which counts for nothing: no
    // folder is fully checked and none is selected.
    SetChecked(&form, only, false);
    EXPECT_EQ(form.CheckModel().data(form.CheckModel().IndexOf(parent), Qt::CheckStateRole),
        Qt::PartiallyChecked);
    EXPECT_FALSE(ok->isEnabled());
    form.SelectFolder(parent);
    EXPECT_TRUE(ok->isEnabled());
}

TEST_F(BrowseForFolders, EnterGoesToTheTypedFolderKeepsTheFocusAndNeverConfirmsEscCancels)
{
    const std::string target = FTree.AddFolder("target");
    const std::string home = QDir::homePath().toStdString() + "/";
    // The folder is made in the home folder so that the "~/in home/" case has somewhere to go.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(home + "in home")));
    struct TCase {
        const char* Label;
        QString Typed;
        const char* KeyIn;
        std::vector<std::string> Errors;
        std::string Selected; // "" : the home folder stays selected
    };
    const std::vector<TCase> cases = {
        {"empty edit", QStringLiteral("  "), "FolderEdit", {}, ""},
        {"an existing folder", QString::fromStdString(target), "FolderEdit", {}, target},
        {"Enter in the tree", QString::fromStdString(target), "VET", {}, target},
        {"a missing folder", QString::fromStdString(target + "gone"), "FolderEdit",
            {"Folder doesn't exist!"}, ""},
        {"~ for the home folder", QStringLiteral("~"), "FolderEdit", {}, home},
        {"a folder in the home folder", QStringLiteral("~/in home/"), "FolderEdit", {},
            home + "in home/"},
        {"~ inside a name is no home folder", QStringLiteral("in~/x"), "FolderEdit",
            {"Folder doesn't exist!"}, ""},
    };
    for (const TCase& c : cases) {
        FQuestions = TScriptedQuestions();
        TBrowseForFoldersForm form;
        form.show();
        Control<QLineEdit>(&form, "FolderEdit")->setText(c.Typed);
        auto* keyIn = Control<QWidget>(&form, c.KeyIn);
        keyIn->setFocus();
        QTest::keyClick(keyIn, Qt::Key_Return);
        // Enter must not move the focus away from the control it was pressed in.
        EXPECT_EQ(form.focusWidget(), keyIn) << c.Label;
        EXPECT_TRUE(form.isVisible()) << c.Label;
        EXPECT_NE(form.result(), QDialog::Accepted) << c.Label;
        EXPECT_EQ(FQuestions.AskedTexts(TScriptedQuestions::qkError), c.Errors) << c.Label;
        const std::string expected =
            c.Selected.empty() ? QDir::homePath().toStdString() + "/" : c.Selected;
        EXPECT_EQ(form.SelectedPath() + "/", expected) << c.Label;
        // Esc cancels, also from the edit.
        QTest::keyClick(Control<QWidget>(&form, "FolderEdit"), Qt::Key_Escape);
        EXPECT_FALSE(form.isVisible()) << c.Label;
        EXPECT_EQ(form.result(), QDialog::Rejected) << c.Label;
    }
}

TEST_F(BrowseForFolders, EnterOnAFocusedButtonPressesItSoTheKeyboardAloneTakesATypedFolder)
{
    const std::string start = FTree.AddFolder("start");
    const std::string typed = FTree.AddFolder("typed/here");
    const std::string typedFolder = typed.substr(0, typed.size() - 1);
    struct TCase {
        const char* Label;
        std::vector<Qt::Key> Keys; // after typing the folder into the edit
        bool Accepted;
        std::vector<std::string> Folders;
    };
    // Focus order from the edit, as the cases use it: Tab to Go To, Tab to OK, Tab to Cancel.
    // Enter, from either key, presses the focused button.
    const std::vector<TCase> cases = {
        {"Enter goes there, Tab twice to OK, Enter",
            {Qt::Key_Return, Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Return}, true, {typedFolder}},
        {"the keypad's Enter on OK", {Qt::Key_Enter, Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Enter}, true,
            {typedFolder}},
        {"straight to OK without going there first", {Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Return},
            true, {typedFolder}},
        {"Enter on Go To, then Tab to OK, Enter",
            {Qt::Key_Tab, Qt::Key_Return, Qt::Key_Tab, Qt::Key_Return}, true, {typedFolder}},
        {"Enter on Cancel", {Qt::Key_Return, Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Return},
            false, {}},
    };
    for (const TCase& c : cases) {
        FQuestions = TScriptedQuestions();
        FQuestions.AnswerDialog([&c, &typed](QObject* dialog) {
            auto* form = static_cast<TBrowseForFoldersForm*>(dialog);
            form->show();
            QApplication::setActiveWindow(form);
            auto* edit = Control<QLineEdit>(form, "FolderEdit");
            EXPECT_TRUE(QTest::qWaitFor([edit] { return edit->hasFocus(); })) << c.Label;
            QTest::keyClicks(edit, QString::fromStdString(typed));
            // Each key goes to whatever has the focus at that moment, as a user's key would; the
            // loop stops once a press has closed the form.
            for (const Qt::Key key : c.Keys) {
                if (!form->isVisible()) {
                    break;
                }
                QWidget* focused = QApplication::focusWidget();
                QTest::keyClick(focused, key);
                if (key == Qt::Key_Return && focused == edit) {
                    // Gone there, the edit keeps the keyboard.
                    EXPECT_EQ(form->SelectedPath() + "/", typed) << c.Label;
                    EXPECT_TRUE(edit->hasFocus()) << c.Label;
                }
            }
            // Every sequence must end with the form closed by OK or Cancel; one left open is
            // rejected so that Execute returns.
            EXPECT_FALSE(form->isVisible()) << c.Label;
            if (form->isVisible()) {
                form->reject();
            }
            return form->result();
        });
        std::vector<std::string> folders;
        EXPECT_EQ(TBrowseForFoldersForm::Execute(nullptr, start, folders), c.Accepted) << c.Label;
        EXPECT_EQ(folders, c.Folders) << c.Label;
        EXPECT_TRUE(FQuestions.AskedTexts(TScriptedQuestions::qkError).empty()) << c.Label;
    }
}

TEST_F(BrowseForFolders, OkGoesFirstToAFolderTypedAndNotYetGoneToAsEnterDoes)
{
    const std::string last = FTree.AddFolder("last/used");
    const std::string typed = FTree.AddFolder("typed/here");
    const std::string typedFolder = typed.substr(0, typed.size() - 1);
    // In the last case the error is asked twice: once by Enter and once more by OK, which tries
    // the typed path again.
    const std::string missing = "Folder doesn't exist!";
    struct TCase {
        const char* Label;
        QString Typed;
        bool EnterFirst; // Enter pressed before the click on OK
        bool Accepted;
        std::vector<std::string> Folders;
        std::vector<std::string> Errors;
    };
    const std::vector<TCase> cases = {
        {"an existing folder", QString::fromStdString(typed), false, true, {typedFolder}, {}},
        {"gone to with Enter before", QString::fromStdString(typed), true, true, {typedFolder}, {}},
        {"~ for the home folder", QStringLiteral("~"), false, true,
            {QDir::homePath().toStdString()}, {}},
        {"a folder that does not exist", QStringLiteral("~x"), false, false, {}, {missing}},
        {"a folder Enter said does not exist", QStringLiteral("~x"), true, false, {},
            {missing, missing}},
    };
    for (const TCase& c : cases) {
        FQuestions = TScriptedQuestions();
        FQuestions.AnswerDialog([&c](QObject* dialog) {
            auto* form = static_cast<QDialog*>(dialog);
            form->show();
            QApplication::setActiveWindow(form);
            auto* edit = Control<QLineEdit>(form, "FolderEdit");
            EXPECT_TRUE(QTest::qWaitFor([edit] { return edit->hasFocus(); })) << c.Label;
            // The picker opens with the last folder in the edit, selected: the keys replace it.
            QTest::keyClicks(edit, c.Typed);
            if (c.EnterFirst) {
                QTest::keyClick(edit, Qt::Key_Return);
            }
            QTest::mouseClick(Control<QPushButton>(form, "OKButton"), Qt::LeftButton);
            // Accepting closes the form; a missing folder leaves it open with the error asked.
            EXPECT_EQ(form->isVisible(), !c.Accepted) << c.Label;
            // Still open: the test closes it.
            if (form->isVisible()) {
                form->reject();
            }
            return form->result();
        });
        std::vector<std::string> folders;
        EXPECT_EQ(TBrowseForFoldersForm::Execute(nullptr, last, folders), c.Accepted) << c.Label;
        EXPECT_EQ(folders, c.Folders) << c.Label;
        EXPECT_EQ(FQuestions.AskedTexts(TScriptedQuestions::qkError), c.Errors) << c.Label;
    }
}

TEST_F(BrowseForFolders, ClosingWhileAFolderIsListedWaitsForTheListingNotAndStopsIt)
{
    const std::string big = FTree.AddFolder("big");
    for (int i = 0; i < 20; ++i) {
        FTree.AddFolder("big/sub" + std::to_string(i));
    }
    const std::string folder = big.substr(0, big.size() - 1);
    // The listing of the folder, held at its first entry until the picker has gone. The waits
    // have a far bound only so that a picker that waits for the listing fails the test rather
    // than hanging it.
    struct TListing {
        std::mutex Lock;
        std::condition_variable Changed;
        bool Held = false;
        bool PickerGone = false;
        int EntriesAfter = 0; // entries read once the picker had gone
        std::optional<TFolderTreeModel::TListingStep> End;
    };
    static constexpr auto FarBound = std::chrono::seconds(20);
    // Shared ownership keeps this record alive for the listing callback however long the listing
    // outlives the form.
    auto listing = std::make_shared<TListing>();
    {
        auto form = std::make_unique<TBrowseForFoldersForm>();
        TFolderTreeModel* folders = form->CheckModel().Folders();
        folders->SetListingWatch(
            [listing, folder](const std::string& listed, TFolderTreeModel::TListingStep step) {
                // Only the listing of the test folder is watched; other folders' listings pass
                // straight through.
                if (listed != folder) {
                    return;
                }
                std::unique_lock lock(listing->Lock);
                // A step other than an entry ends the listing and is recorded. Entries read after
                // the picker has gone are counted. The first entry before that holds the listing
                // until PickerGone is set.
                if (step != TFolderTreeModel::lsEntry) {
                    listing->End = step;
                } else if (listing->PickerGone) {
                    ++listing->EntriesAfter;
                } else if (!listing->Held) {
                    listing->Held = true;
                    listing->Changed.notify_all();
                    listing->Changed.wait_for(
                        lock, FarBound, [&listing] { return listing->PickerGone; });
                }
                // Wakes the test after every recorded step, whichever branch ran.
                listing->Changed.notify_all();
            });
        form->show();
        // Browsed to the folder: its subfolders are listed.
        form->SelectFolder(big);
        const QModelIndex index = folders->IndexOf(folder);
        // fetchMore starts the listing only when the model has not fetched the folder yet.
        if (folders->canFetchMore(index)) {
            folders->fetchMore(index);
        }
        std::unique_lock lock(listing->Lock);
        ASSERT_TRUE(listing->Changed.wait_for(lock, FarBound, [&] { return listing->Held; }));
        // The lock is let go before the form closes, so a listing that ends during the close can
        // still record its step.
        lock.unlock();
        form->reject();
    }
    // The form was destroyed at the end of the block while the listing was still held.
    std::unique_lock lock(listing->Lock);
    // The picker went while its listing was held.
    EXPECT_FALSE(listing->End.has_value()) << "the picker waited for the listing";
    // Releases the held listing; it must then end with lsDropped and read no further entries.
    listing->PickerGone = true;
    listing->Changed.notify_all();
    ASSERT_TRUE(
        listing->Changed.wait_for(lock, FarBound, [&] { return listing->End.has_value(); }));
    // It stopped at once, and its folders went nowhere.
    EXPECT_EQ(listing->EntriesAfter, 0);
    EXPECT_EQ(listing->End, TFolderTreeModel::lsDropped);
}

TEST_F(BrowseForFolders, ThePlacementIsStoredAtEveryCloseAndRestoredWhenMade)
{
    {
        TBrowseForFoldersForm form;
        form.setGeometry(120, 90, 520, 410);
        form.reject();
    }
    platform::TRegValue value;
    ASSERT_FALSE(FStore.ReadValue(RegistryRoot + "BrowseForm", "BrowseForFoldersForm", value));
    // The record stores the window's edges, so the width and height are their differences.
    const auto record = DecodePlacementRecord(value);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->Right - record->Left, 520);
    EXPECT_EQ(record->Bottom - record->Top, 410);
    // A new form takes the stored size back when it is made, and keeps its minimum size.
    TBrowseForFoldersForm again;
    EXPECT_EQ(again.size(), QSize(520, 410));
    EXPECT_GE(again.minimumWidth(), 280);
    EXPECT_GE(again.minimumHeight(), 150);
}

TEST_F(BrowseForFolders, TheSizeGripKeepsToTheBottomRightCorner)
{
    TBrowseForFoldersForm form;
    form.resize(400, 300);
    form.show();
    auto* panel = Control<QWidget>(&form, "BottomPanel");
    auto* grip = Control<QWidget>(&form, "SizeGrip");
    ASSERT_EQ(grip->parentWidget(), panel);
    for (const QSize size : {QSize(640, 480), QSize(300, 200)}) {
        form.resize(size);
        // Layout follows a resize through events, so the grip's place is waited for, both when the
        // form grows and when it shrinks.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return grip->geometry().bottomRight() == panel->rect().bottomRight(); }, 5000))
            << size.width();
        EXPECT_EQ(panel->width(), size.width());
    }
    EXPECT_EQ(grip->cursor().shape(), Qt::SizeFDiagCursor);
}

TEST_F(BrowseForFolders, HiddenFoldersAreShownAndTheTrashIsNot)
{
    const std::string dotted = FTree.AddFolder("shown/.dotted");
    // Together with the dotted folder this gives "shown" two subfolders; a count of 2 shows that
    // neither is left out.
    FTree.AddFolder("shown/Old.zip.parts");
    const std::string trash =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString() +
        "/Trash";
    // The trash folder is made under the generic data location so that IsHidden has a real folder
    // to report.
    QDir().mkpath(QString::fromStdString(trash));
    TBrowseForFoldersForm form;
    TFolderCheckProxy& model = form.CheckModel();
    form.SelectFolder(FTree.Path("shown"));
    const QPersistentModelIndex shown = model.IndexOf(FTree.Path("shown"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.rowCount(shown) == 2; }, 10000));
    EXPECT_TRUE(model.IndexOf(dotted).isValid());
    EXPECT_TRUE(model.IsHidden(trash));
}

// Whether every folder from the top down to the folder has its subfolders listed.
bool ListedDownTo(const TFolderCheckProxy& model, const std::string& folder)
{
    // A folder not yet in the model gives an invalid index, so the loop does not run and the final
    // check returns false. Otherwise every folder up to the top must be listed.
    const QModelIndex index = model.IndexOf(folder);
    for (QModelIndex at = index; at.isValid(); at = at.parent()) {
        if (!model.IsListed(at)) {
            return false;
        }
    }
    return index.isValid();
}

// Whether the folder's row lies in the tree's view, its name from the start.
bool ShownInView(const QTreeView& tree, const TFolderCheckProxy& model, const std::string& folder)
{
    const QModelIndex index = model.IndexOf(folder);
    // The row's rect must be at least as wide as its name, with both left corners inside the
    // viewport. A row scrolled sideways past the start of its name, or out of view, fails.
    const QRect at = tree.visualRect(index);
    const int nameWidth = tree.fontMetrics().horizontalAdvance(index.data().toString());
    return at.isValid() && at.width() >= nameWidth &&
        tree.viewport()->rect().contains(at.topLeft()) &&
        tree.viewport()->rect().contains(at.bottomLeft());
}

TEST_F(BrowseForFolders, TheFolderItOpensAtStaysInViewWhileTheTreeLoadsAndSorts)
{
    // Many folders that sort before the one opened at come in after it was selected.
    for (int i = 0; i < 300; ++i) {
        FTree.AddFolder("many/a" + std::to_string(1000 + i));
    }
    const std::string target = FTree.AddFolder("many/zz/target");
    TBrowseForFoldersForm form;
    form.SelectFolder(target);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    auto* tree = Control<QTreeView>(&form, "VET");
    TFolderCheckProxy& model = form.CheckModel();
    // Once every folder on its way is listed (the many above it in their order), the folder is
    // in view: the picker scrolled to it as they came in.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ListedDownTo(model, target); }, 10000));
    // The 300 folders a1000 to a1299 sort before zz, so zz comes last, at row 300 of 301.
    EXPECT_EQ(model.rowCount(model.IndexOf(FTree.Path("many"))), 301);
    EXPECT_EQ(model.IndexOf(FTree.Path("many/zz")).row(), 300);
    EXPECT_TRUE(ShownInView(*tree, model, target));
    EXPECT_EQ(form.SelectedPath() + "/", target);
    // The user's own scrolling ends the keeping.
    QTest::keyClick(tree, Qt::Key_Home);
    QCoreApplication::processEvents();
    EXPECT_FALSE(ShownInView(*tree, model, target));
}

TEST_F(BrowseForFolders, ADeepFolderIsShownFromTheStartOfItsNameWithAScrollBarAcross)
{
    std::string deep = "deep";
    // 120 nested levels put the start of the folder's name far to the right of the viewport.
    for (int level = 1; level <= 120; ++level) {
        deep += "/level" + std::to_string(level);
    }
    const std::string target = FTree.AddFolder(deep);
    TBrowseForFoldersForm form;
    form.resize(400, 300);
    form.SelectFolder(target);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    auto* tree = Control<QTreeView>(&form, "VET");
    TFolderCheckProxy& model = form.CheckModel();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return ListedDownTo(model, target) && ShownInView(*tree, model, target); }, 10000));
    // The column is as wide as the deep folder needs; the view scrolls across to it.
    EXPECT_GT(tree->header()->sectionSize(0), tree->viewport()->width());
    EXPECT_GT(tree->horizontalScrollBar()->maximum(), 0);
    EXPECT_TRUE(tree->horizontalScrollBar()->isVisible());
    EXPECT_EQ(form.SelectedPath() + "/", target);
}

TEST_F(BrowseForFolders, FoldersWhoseNamesAreNotUtf8AreShownAndReturnedByteForByte)
{
    const std::string parent = FTree.AddFolder("parent");
    const std::string odd = FTree.AddFolder("parent/caf\xe9");
    const std::string other = FTree.AddFolder("parent/other");
    const std::string sibling = FTree.AddFolder("parent/sibling");
    auto withoutSlash = [](const std::string& path) { return path.substr(0, path.size() - 1); };
    struct TCase {
        const char* Label;
        std::function<void(TBrowseForFoldersForm&)> Act;
        std::vector<std::string> Folders;
    };
    const std::vector<TCase> cases = {
        {"the parent checked and a sibling unchecked",
            [&](TBrowseForFoldersForm& form) {
                SetChecked(&form, parent, true);
                SetChecked(&form, sibling, false);
            },
            {withoutSlash(odd), withoutSlash(other)}},
        {"the folder checked", [&](TBrowseForFoldersForm& form) { SetChecked(&form, odd, true); },
            {withoutSlash(odd)}},
        {"the folder selected", [&](TBrowseForFoldersForm& form) { form.SelectFolder(odd); },
            {withoutSlash(odd)}},
        {"the folder selected, then Enter on what the edit shows",
            [&](TBrowseForFoldersForm& form) {
                // Selecting the odd folder, then the parent, then making the odd folder current in
                // the tree leaves the edit showing it. Enter on the edit and then OK must still
                // return the folder's own bytes.
                form.SelectFolder(odd);
                form.SelectFolder(parent);
                auto* tree = Control<QTreeView>(&form, "VET");
                tree->setCurrentIndex(form.CheckModel().IndexOf(odd));
                QTest::keyClick(Control<QLineEdit>(&form, "FolderEdit"), Qt::Key_Return);
            },
            {withoutSlash(odd)}},
    };
    for (const TCase& c : cases) {
        FQuestions = TScriptedQuestions();
        FQuestions.AnswerDialog([&c, this, odd, parent](QObject* dialog) {
            auto& form = *static_cast<TBrowseForFoldersForm*>(dialog);
            TFolderCheckProxy& model = form.CheckModel();
            // Shown in the tree, with the stand-in character for the stray byte.
            const QPersistentModelIndex folder = model.IndexOf(parent);
            // Expanding starts the listing of the parent; the wait lasts until its three
            // subfolders are in.
            Control<QTreeView>(&form, "VET")->expand(folder);
            EXPECT_TRUE(QTest::qWaitFor([&] { return model.IsListed(folder); }, 10000)) << c.Label;
            EXPECT_EQ(model.rowCount(folder), 3) << c.Label;
            const QModelIndex shown = model.IndexOf(odd);
            EXPECT_EQ(shown.parent(), QModelIndex(folder)) << c.Label;
            EXPECT_EQ(shown.data().toString(), QStringLiteral("caf\uFFFD")) << c.Label;
            c.Act(form);
            Click(dialog, "OKButton");
            return form.result();
        });
        std::vector<std::string> folders;
        EXPECT_TRUE(TBrowseForFoldersForm::Execute(nullptr, parent, folders)) << c.Label;
        EXPECT_EQ(folders, c.Folders) << c.Label;
        EXPECT_TRUE(FQuestions.AskedTexts(TScriptedQuestions::qkError).empty()) << c.Label;
    }
}

} // namespace

namespace {

// Runs the action on the modal dialog that the next question opens, from inside its event
// loop; a dialog the action leaves open is rejected, so a failing test cannot hang.
void OnNextModal(std::function<void(TBrowseForFoldersForm*)> action)
{
    // A zero timer fires from the first event loop to run, which is the modal dialog's own loop
    // once it is shown.
    QTimer::singleShot(0, [action] {
        auto* form = qobject_cast<TBrowseForFoldersForm*>(QApplication::activeModalWidget());
        // A failed ASSERT returns from this lambda only, so the dialog is not rejected then; the
        // test body goes on.
        ASSERT_NE(form, nullptr);
        action(form);
        if (form->isVisible()) {
            form->reject();
        }
    });
}

TEST_F(BrowseForFolders, TheEditIsActiveWhenItOpensAtAStartFolderSoWhatIsTypedIsTaken)
{
    const std::string start = FTree.AddFolder("last/used");
    const std::string typed = FTree.AddFolder("typed/here");
    TPickerQuestions questions;
    // The picker questions are set up for this test's scope, and the form is reached through
    // OnNextModal.
    TScopedQuestions scope(questions);
    OnNextModal([&](TBrowseForFoldersForm* form) {
        EXPECT_EQ(form->SelectedPath() + "/", start);
        EXPECT_EQ(form->focusWidget(), Control<QLineEdit>(form, "FolderEdit"));
        // The user's keys go to the focused control; they replace the folder shown.
        QTest::keyClicks(form->focusWidget(), QString::fromStdString(typed));
        QTest::keyClick(form->focusWidget(), Qt::Key_Return);
        EXPECT_EQ(form->SelectedPath() + "/", typed);
        Click(form, "OKButton");
    });
    std::vector<std::string> folders;
    ASSERT_TRUE(TBrowseForFoldersForm::Execute(nullptr, start, folders));
    EXPECT_EQ(folders, std::vector<std::string> {typed.substr(0, typed.size() - 1)});
}

TEST_F(BrowseForFolders, TheProgramsFolderQuestionIsThePickerForOneFolder)
{
    const std::string target = FTree.AddFolder("target");
    const std::string outside = FTree.AddFolder("outside");
    TPickerQuestions questions;
    TScopedQuestions scope(questions);
    struct TCase {
        const char* Label;
        std::string Root;
        std::string Initial;
        std::string Typed; // "" : OK on what is selected
        bool Ok;
        std::string Expected;
    };
    // With a root given, an initial folder outside it is not kept: the picker starts at the root,
    // and OK returns the root. A cancel returns an empty string.
    const std::vector<TCase> cases = {
        {"a typed folder", "", "", target, true, target},
        {"the initial folder", "", outside, "", true, outside},
        {"cancelled", "", target, "", false, ""},
        {"an initial folder outside the root", target, outside, "", true, target},
    };
    for (const TCase& c : cases) {
        OnNextModal([&c](TBrowseForFoldersForm* form) {
            EXPECT_EQ(form->windowTitle(), QStringLiteral("Select target folder")) << c.Label;
            const QModelIndex shown = form->CheckModel().IndexOf(form->SelectedPath());
            // The one-folder picker shows no check boxes, so OK returns only the selected folder.
            EXPECT_FALSE(form->CheckModel().flags(shown) & Qt::ItemIsUserCheckable) << c.Label;
            if (!c.Typed.empty()) {
                auto* edit = Control<QLineEdit>(form, "FolderEdit");
                edit->setText(QString::fromStdString(c.Typed));
                QTest::keyClick(edit, Qt::Key_Return);
            }
            Click(form, c.Ok ? "OKButton" : "CancelButton");
        });
        EXPECT_EQ(::BrowseForFolder("Select target folder", c.Root, c.Initial), c.Expected)
            << c.Label;
    }
}

} // namespace
