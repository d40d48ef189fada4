/*
 * Drives the main form's folder list, comparison method, option controls and filter button through
 * their Qt widgets, checking both what the widgets show and what reaches Finder->Folders and
 * AppSettings. The fixture's helpers read the grid back (Listed also cross-checks it against
 * Finder->Folders) and queue scripted dialog answers in FQuestions. AnswerPicker records in
 * FStarts the folder each picker opened at. A dialog's answer must be queued before the click that
 * opens it, so it is ready when the dialog appears. Table-driven tests open a new form per case
 * with Open and close it with CloseForm, while AppSettings carries over between forms.
 */
#include "engine/DFinder.h"
#include "engine/Filter.h"
#include "engine/SettingsUnit.h"
#include "tests/support/ScopedLocale.h"
#include "tests/support/TestEnvironment.h"
#include "tests/ui/DialogTestSupport.h"
#include "tests/ui/MainFormFixture.h"
#include "toolkit/FolderCheckModel.h"
#include "ui/BrowseForFolderUnit.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLocale>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include <string>
#include <vector>

using namespace dialog_tests;

namespace {

class MainFormFolders : public TMainFormTest {
protected:
    // The folder list; the path is in column 2, and columns 0 and 1 hold the two check boxes that
    // set the folder's flags.
    QTableWidget* Grid() { return Find<QTableWidget>("FoldersGrid"); }
    // Returns the paths in column 2 from top to bottom, and fails the test if a row differs from
    // the Finder->Folders entry at the same index or the counts differ, so every check on the list
    // also checks that grid and model agree.
    std::vector<std::string> Listed()
    {
        std::vector<std::string> list;
        for (int row = 0; row < Grid()->rowCount(); ++row) {
            list.push_back(Grid()->item(row, 2)->text().toStdString());
            EXPECT_EQ(Finder->Folders[std::size_t(row)].Folder, list.back()) << row;
        }
        EXPECT_EQ(Finder->Folders.size(), list.size());
        return list;
    }
    // Row numbers, ascending, whose whole row is selected under the root index.
    std::vector<int> SelectedRows()
    {
        std::vector<int> rows;
        for (int row = 0; row < Grid()->rowCount(); ++row) {
            if (Grid()->selectionModel()->isRowSelected(row, {})) {
                rows.push_back(row);
            }
        }
        return rows;
    }
    // Picks the similar-files method, which takes a similarity, and types the text over the
    // similarity's field as a user does; the field, not yet confirmed.
    QDoubleSpinBox* TypeSimilarity(const QString& typed)
    {
        // Index 1 is the similar-files method; setting the index from code does not run the form's
        // handler (see EveryOptionControlWritesItsOptionAtOnce), so activated is emitted by hand.
        auto* method = Find<QComboBox>("CompareMethod");
        method->setCurrentIndex(1);
        Q_EMIT method->activated(1);
        auto* spin = Find<QDoubleSpinBox>("SimilaritySpinEdit");
        spin->setFocus();
        // Selecting all first makes the typed text replace the current value instead of being
        // inserted into it.
        spin->selectAll();
        QTest::keyClicks(spin, typed);
        return spin;
    }
    // The folder picker's answer: the folders are checked in its tree (none: the folder it
    // opened at stays selected), then it is closed the given way. The folder it opened at is
    // noted in FStarts.
    void AnswerPicker(const std::vector<std::string>& checked, TCloseWay way = cwOK)
    {
        // The answer runs later, when the picker opens, so checked and way are captured by value.
        FQuestions.AnswerDialog([this, checked, way](QObject* object) {
            auto* picker = qobject_cast<TBrowseForFoldersForm*>(object);
            EXPECT_NE(picker, nullptr);
            // Returning early keeps a wrong dialog type from being dereferenced; the EXPECT above
            // has already failed the test.
            if (picker == nullptr) {
                return 0;
            }
            EXPECT_EQ(picker->parent(), FForm.get());
            // Read before any box is checked, so it is the folder the picker opened at.
            FStarts.push_back(picker->SelectedPath());
            TFolderCheckProxy& model = picker->CheckModel();
            for (const std::string& folder : checked) {
                // A folder missing from the picker's tree makes setData fail, and the folder's
                // path is printed with the failure.
                EXPECT_TRUE(model.setData(model.IndexOf(folder), Qt::Checked, Qt::CheckStateRole))
                    << folder;
            }
            return CloseBy(picker, way);
        });
    }
    // Adds the folders through the Add Folder button, checked together in the picker.
    void AddThroughPicker(const std::vector<std::string>& folders)
    {
        AnswerPicker(folders);
        Find<QAbstractButton>("AddFolderButton")->click();
    }

    // Start folders of every picker answered in this test, in the order they opened.
    std::vector<std::string> FStarts;
};

// The name a screen reader hears for the control.
std::string HeardName(QWidget* control)
{
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
    return accessible == nullptr ? std::string()
                                 : accessible->text(QAccessible::Name).toStdString();
}

TEST_F(MainFormFolders, AddingAppendsTheFoldersPickedAndSelectsOneListedAlready)
{
    const std::string a = FTree.AddFolder("a");
    const std::string upperA = FTree.AddFolder("A");
    const std::string b = FTree.AddFolder("B");
    const std::string sub = FTree.AddFolder("a/sub");
    // FTree paths end in '/', so for "/tmp/x/a/" this gives "/tmp/x/a", the same folder written
    // without the slash.
    const std::string noSlash = a.substr(0, a.size() - 1);
    struct TCase {
        const char* Label;
        std::vector<std::string> Listed;
        std::vector<std::string> Checked;
        TCloseWay Way;
        std::vector<std::string> Expected;
        std::vector<int> Selected;
        // Each case lists the folders already in the grid, those checked in the picker, how it is
        // closed, the expected list, the rows selected afterwards and the expected LastFolder.
        std::string LastFolder; // "": as it was
    };
    // Rows come out in the picker's order, not the order of checking; a checked folder already
    // listed adds no row but gets selected (row 0), and one differing only in letter case counts
    // as a new folder.
    const std::vector<TCase> cases = {
        {"two new ones, in the picker's order", {}, {b, a}, cwOK, {a, b}, {}, b},
        {"one listed without its trailing slash and a new one", {a}, {noSlash, b}, cwOK, {a, b},
            {0}, b},
        {"one listed and one differing from it in letter case", {a}, {a, upperA}, cwOK, {a, upperA},
            {0}, a},
        {"a folder inside a listed one is a row of its own", {a}, {sub}, cwOK, {a, sub}, {}, sub},
        {"cancelled", {a}, {b}, cwCancel, {a}, {}, ""},
        {"closed with Esc", {a}, {b}, cwEsc, {a}, {}, ""},
    };
    for (const TCase& c : cases) {
        Open();
        if (!c.Listed.empty()) {
            AddThroughPicker(c.Listed);
        }
        // Taken after the setup add, which itself may change LastFolder, so only the add under
        // test is compared.
        const std::string lastBefore = AppSettings.LastFolder;
        // Clears the setup add's selection so only rows selected by the add under test are
        // counted.
        Grid()->clearSelection();
        AnswerPicker(c.Checked, c.Way);
        Find<QAbstractButton>("AddFolderButton")->click();
        EXPECT_EQ(Listed(), c.Expected) << c.Label;
        EXPECT_EQ(SelectedRows(), c.Selected) << c.Label;
        EXPECT_EQ(AppSettings.LastFolder, c.LastFolder.empty() ? lastBefore : c.LastFolder)
            << c.Label;
        // Newly added rows start with no flags set.
        for (const TFinderFolder& entry : Finder->Folders) {
            EXPECT_EQ(entry.Flags, 0) << c.Label;
        }
        // The last dialog asked for is the folder picker, not some other dialog.
        EXPECT_EQ(
            FQuestions.AskedTexts(TScriptedQuestions::qkDialog).back(), "BrowseForFoldersForm")
            << c.Label;
        CloseForm();
    }
    // Every queued answer was used and no dialog opened without one.
    EXPECT_EQ(FQuestions.AnswersLeft(), 0u);
    EXPECT_EQ(FQuestions.Unexpected(), 0);
}

TEST_F(MainFormFolders, ThePickerStartsInTheLastFolderChosenElseTheLastListedElseAtHome)
{
    const std::string first = FTree.AddFolder("first");
    const std::string second = FTree.AddFolder("second");
    const std::string home = testing_support::TTestEnvironment::Home();
    // The picker reports its start without a trailing slash, except for the root "/", which the
    // size check keeps whole.
    auto withoutSlash = [](const std::string& folder) {
        return folder.size() > 1 && folder.back() == '/' ? folder.substr(0, folder.size() - 1)
                                                         : folder;
    };
    Open();
    // An empty list and no folder chosen before, as New Project leaves it: the home folder.
    AnswerPicker({first, second});
    // The tool bar's button runs the same command.
    Find<QToolButton>("AddFolderToolButton")->click();
    // The last chosen folder exists: it is the start.
    AnswerPicker({}, cwCancel);
    // The first add left the last chosen folder at second, so the picker opens there.
    Find<QAbstractButton>("AddFolderButton")->click();
    // It has gone: the last listed folder is the start.
    AppSettings.LastFolder = FTree.Path("vanished/");
    AnswerPicker({}, cwCancel);
    Find<QAbstractButton>("AddFolderButton")->click();
    // A chosen folder that exists wins over the last listed one, so the next start is first
    // although second is listed last.
    AppSettings.LastFolder = first;
    AnswerPicker({}, cwCancel);
    Find<QAbstractButton>("AddFolderButton")->click();
    EXPECT_EQ(FStarts,
        (std::vector<std::string> {
            withoutSlash(home), withoutSlash(second), withoutSlash(second), withoutSlash(first)}));
    // Nothing checked: the folder the picker opened at is taken.
    AnswerPicker({});
    // The picker opens at first, which is already listed, so the list stays the same and row 0 is
    // selected.
    Find<QAbstractButton>("AddFolderButton")->click();
    EXPECT_EQ(Listed(), (std::vector<std::string> {first, second}));
    EXPECT_EQ(SelectedRows(), std::vector<int> {0});
    EXPECT_EQ(FQuestions.Unexpected(), 0);
}

TEST_F(MainFormFolders, RemovingSelectsTheRowThatMovedIntoTheTopmostPlace)
{
    std::vector<std::string> five;
    for (const char* name : {"f1", "f2", "f3", "f4", "f5"}) {
        five.push_back(FTree.AddFolder(name));
    }
    struct TCase {
        const char* Label;
        // Count folders are listed; Selected and Kept are row indexes into five before removal,
        // SelectedAfter the rows selected after it.
        int Count;
        std::vector<int> Selected;
        std::vector<int> Kept;
        std::vector<int> SelectedAfter;
    };
    // Removing rows 1 and 3 of five selects row 1, which now holds f3; removing the last row
    // selects the new last one; with nothing selected the button changes nothing.
    const std::vector<TCase> cases = {
        {"the last of three", 3, {2}, {0, 1}, {1}},
        {"the second and fourth of five", 5, {1, 3}, {0, 2, 4}, {1}},
        {"every row", 4, {0, 1, 2, 3}, {}, {}},
        {"nothing selected", 2, {}, {0, 1}, {}},
    };
    for (const TCase& c : cases) {
        TMainForm& form = Open();
        AddThroughPicker(std::vector<std::string>(five.begin(), five.begin() + c.Count));
        Grid()->clearSelection();
        for (int row : c.Selected) {
            // The Rows flag selects the whole row, which SelectedRows requires.
            Grid()->selectionModel()->select(Grid()->model()->index(row, 0),
                QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        Find<QAbstractButton>("RemoveFolderButton")->click();
        std::vector<std::string> kept;
        for (int row : c.Kept) {
            kept.push_back(five[std::size_t(row)]);
        }
        EXPECT_EQ(Listed(), kept) << c.Label;
        EXPECT_EQ(SelectedRows(), c.SelectedAfter) << c.Label;
        (void)form;
        CloseForm();
    }
}

TEST_F(MainFormFolders, TheDeleteKeyRemovesAndTheBoxesSetTheFolderFlags)
{
    const std::string a = FTree.AddFolder("a");
    const std::string b = FTree.AddFolder("b");
    Open();
    AddThroughPicker({a, b});
    struct TCase {
        const char* Label;
        int Row, Column;
        Qt::CheckState State;
        // Expected Flags of folders a and b after the case; the cases run in order on one form,
        // each building on the one before.
        std::int32_t FlagsA, FlagsB;
    };
    // Column 0 toggles value 1 and column 1 value 2 independently: b gets 1, then 1+2=3; a gets 2;
    // unticking b's column 0 leaves 3-1=2.
    const std::vector<TCase> cases = {
        {"exclude b from autocheck", 1, 0, Qt::Checked, 0, 1},
        {"no self-scan for b", 1, 1, Qt::Checked, 0, 3},
        {"no self-scan for a", 0, 1, Qt::Checked, 2, 3},
        {"b back in the autocheck", 1, 0, Qt::Unchecked, 2, 2},
    };
    for (const TCase& c : cases) {
        Grid()->item(c.Row, c.Column)->setCheckState(c.State);
        EXPECT_EQ(Finder->Folders[0].Flags, c.FlagsA) << c.Label;
        EXPECT_EQ(Finder->Folders[1].Flags, c.FlagsB) << c.Label;
    }
    // The flags move with their folder when a row above goes.
    Grid()->selectRow(0);
    Grid()->setFocus();
    QTest::keyClick(Grid(), Qt::Key_Delete);
    EXPECT_EQ(Listed(), std::vector<std::string> {b});
    EXPECT_EQ(Finder->Folders[0].Flags, 2);
    EXPECT_EQ(Grid()->item(0, 1)->checkState(), Qt::Checked);
}

TEST_F(MainFormFolders, TheMethodDecidesTheSimilarityTheNameRuleAndTheAutocheckRule)
{
    struct TCase {
        const char* Label;
        // Indexes into CompareMethod: the method switched from, then to.
        int From, To;
        std::uint8_t RuleBefore;
        std::uint8_t RuleAfter;
        bool SpinEnabled;
        bool ExtensionsBoxEnabled;
    };
    // Switching to method 0 turns rules 8, 1, 2 and 7 into rule 3 and keeps 5 and 0; the other
    // methods keep any rule. The similarity field is on only for methods 1 and 2, the extension
    // box only for 2.
    const std::vector<TCase> cases = {
        {"names with longer paths to equal files", 2, 0, 8, 3, false, false},
        {"sizes with smaller sizes to equal files", 3, 0, 1, 3, false, false},
        {"bigger sizes", 1, 0, 2, 3, false, false},
        {"shorter paths", 2, 0, 7, 3, false, false},
        {"shorter names stay", 2, 0, 5, 5, false, false},
        {"no rule stays", 1, 0, 0, 0, false, false},
        {"similar files keep any rule", 0, 1, 8, 8, true, false},
        {"similar names", 0, 2, 1, 1, true, true},
        {"equal sizes", 2, 3, 2, 2, false, false},
    };
    for (const TCase& c : cases) {
        TMainForm& form = Open();
        auto* method = Find<QComboBox>("CompareMethod");
        auto* names = Find<QCheckBox>("DoNotCompareExt");
        method->setCurrentIndex(c.From);
        Q_EMIT method->activated(c.From);
        // The box is ticked only where enabled, so switching away from method 2 must untick it and
        // clear DoNotCompareExt.
        if (names->isEnabled()) {
            names->setChecked(true);
        }
        // Set after the first switch, so that switch's own rule change cannot alter the rule the
        // case starts from.
        AppSettings.AutoCheckType = c.RuleBefore;
        method->setCurrentIndex(c.To);
        Q_EMIT method->activated(c.To);
        EXPECT_EQ(AppSettings.FindMode, c.To) << c.Label;
        EXPECT_EQ(AppSettings.AutoCheckType, c.RuleAfter) << c.Label;
        // A changed rule must also show in the autocheck list: item 3, its tooltip, and the date
        // type control made visible.
        if (c.RuleAfter != c.RuleBefore) {
            EXPECT_EQ(Find<QComboBox>("AutoCheckCombo")->currentIndex(), 3) << c.Label;
            EXPECT_EQ(
                Find<QComboBox>("AutoCheckCombo")->toolTip(), QStringLiteral("Older file dates"))
                << c.Label;
            EXPECT_FALSE(Find<QWidget>("DateType")->isHidden()) << c.Label;
        }
        EXPECT_EQ(Find<QDoubleSpinBox>("SimilaritySpinEdit")->isEnabled(), c.SpinEnabled)
            << c.Label;
        EXPECT_EQ(names->isEnabled(), c.ExtensionsBoxEnabled) << c.Label;
        if (!c.ExtensionsBoxEnabled) {
            EXPECT_FALSE(names->isChecked()) << c.Label;
            EXPECT_FALSE(AppSettings.DoNotCompareExt) << c.Label;
        }
        (void)form;
        CloseForm();
    }
}

TEST_F(MainFormFolders, EveryOptionControlWritesItsOptionAtOnce)
{
    Open();
    // Each option is read right after its control changes, with no apply step in between.
    Find<QCheckBox>("ScanSubFolders")->setChecked(false);
    EXPECT_FALSE(AppSettings.Recurse);
    Find<QCheckBox>("ScanEqualExtOnly")->setChecked(true);
    EXPECT_TRUE(AppSettings.ScanEqualExtOnly);
    // Return confirms the typed value; only then is it stored.
    QTest::keyClick(TypeSimilarity(QStringLiteral("72.3")), Qt::Key_Return);
    EXPECT_FLOAT_EQ(AppSettings.Similarity, 72.3f);
    auto* afterScan = Find<QComboBox>("AfterScan");
    // As in TypeSimilarity, the handler runs only through activated.
    afterScan->setCurrentIndex(6);
    Q_EMIT afterScan->activated(6);
    EXPECT_EQ(AppSettings.AfterScan, 6);
    // A drop-down list set from code does not run its handler.
    afterScan->setCurrentIndex(2);
    EXPECT_EQ(AppSettings.AfterScan, 6);
}

TEST_F(MainFormFolders, TheSimilarityTakesEitherDecimalMarkUnderEveryLocale)
{
    struct TCase {
        const char* Locale;
        const char* Typed;
        const char* Shown;
    };
    // Either mark is accepted as typed; the field shows the locale's own mark, "," for German and
    // French and "." for English and C, and every case stores 90.5.
    const std::vector<TCase> cases = {
        {"de_DE", "90.5", "90,5"},
        {"de_DE", "90,5", "90,5"},
        {"fr_FR", "90.5", "90,5"},
        {"en_US", "90,5", "90.5"},
        {"en_US", "90.5", "90.5"},
        {"C", "90,5", "90.5"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Typed) + " under " + c.Locale);
        const testing_support::TScopedLocale locale(c.Locale);
        // Opened after the locale is set, so the form is built under it.
        Open();
        QDoubleSpinBox* spin = TypeSimilarity(QString::fromLatin1(c.Typed));
        EXPECT_EQ(spin->text(), QString::fromLatin1(c.Shown));
        QTest::keyClick(spin, Qt::Key_Return);
        EXPECT_FLOAT_EQ(AppSettings.Similarity, 90.5f);
        CloseForm();
    }
}

TEST_F(MainFormFolders, TheFilterButtonOpensTheFilterAndShowsWhetherItStaysOn)
{
    // Switching the filter on opens the dialog, which ticks the size rule and closes; Cancel
    // switches the filter off again, Esc and the close box leave it on, and only OK keeps the
    // rule.
    struct TCase {
        // How the dialog is closed, the expected switch state and caption afterwards, and whether
        // the ticked size rule is kept.
        TCloseWay Way;
        bool On;
        const char* Caption;
        bool RuleKept;
    };
    const std::vector<TCase> cases = {
        {cwOK, true, "Filter is ON", true},
        {cwEsc, true, "Filter is ON", false},
        {cwCloseBox, true, "Filter is ON", false},
        {cwCancel, false, "Filter is OFF", false},
    };
    for (const TCase& c : cases) {
        const char* label = CloseWayName(c.Way);
        Open();
        // Each case starts with the default filter, so the rule is unticked and the switch off
        // before the click.
        AppSettings.Filter = TFilter();
        auto* button = Find<QToolButton>("FilterToolButton");
        // c is captured by reference, which holds because the answer runs during button->click()
        // below.
        FQuestions.AnswerDialog([this, &c, label, button](QObject* object) {
            auto* dialog = static_cast<QDialog*>(object);
            EXPECT_EQ(dialog->parent(), FForm.get()) << label;
            // The switch is on, and shown so, while the dialog is open.
            EXPECT_TRUE(AppSettings.Filter.EnableFilter) << label;
            EXPECT_TRUE(button->isChecked()) << label;
            EXPECT_EQ(button->text(), QStringLiteral("Filter is ON")) << label;
            EXPECT_EQ(HeardName(button), "Filter is ON") << label;
            Click(dialog, "DoNotMarkSmallerFileSize");
            return CloseBy(dialog, c.Way, "OKButton", "CancelButton", "ExtEdit");
        });
        button->click();
        // The last dialog asked for is the filter dialog.
        EXPECT_EQ(FQuestions.AskedTexts(TScriptedQuestions::qkDialog).back(), "FilterForm")
            << label;
        EXPECT_EQ(AppSettings.Filter.EnableFilter, c.On) << label;
        EXPECT_EQ(button->isChecked(), c.On) << label;
        EXPECT_EQ(button->text().toStdString(), c.Caption) << label;
        EXPECT_EQ(HeardName(button), c.Caption) << label;
        EXPECT_EQ(AppSettings.Filter.FiltDoNotMarkSmallerFileSize, c.RuleKept) << label;
        CloseForm();
    }
    EXPECT_EQ(FQuestions.AnswersLeft(), 0u);
    EXPECT_EQ(FQuestions.Unexpected(), 0);
}

TEST_F(MainFormFolders, ThePressedFilterButtonSwitchesTheFilterOffWithoutADialog)
{
    TMainForm& form = Open();
    auto* button = Find<QToolButton>("FilterToolButton");
    // The form is shown before the button is clicked with the mouse and its name read.
    ShowAndSettle(form);
    EXPECT_EQ(HeardName(button), "Filter is OFF");
    FQuestions.AnswerDialog(
        [](QObject* dialog) { return CloseBy(static_cast<QDialog*>(dialog), cwOK); });
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(button->isChecked());
    EXPECT_EQ(HeardName(button), "Filter is ON");
    // Counted before the second click, so an unchanged count shows that switching off opened no
    // dialog.
    const std::size_t asked = FQuestions.Asked().size();
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(FQuestions.Asked().size(), asked);
    EXPECT_FALSE(AppSettings.Filter.EnableFilter);
    EXPECT_FALSE(button->isChecked());
    EXPECT_EQ(button->text(), QStringLiteral("Filter is OFF"));
    EXPECT_EQ(HeardName(button), "Filter is OFF");
    // Switched on again and left on, it shows so at the next start.
    FQuestions.AnswerDialog(
        [](QObject* dialog) { return CloseBy(static_cast<QDialog*>(dialog), cwOK); });
    // Switching on again opens the dialog, answered with OK, which leaves the filter on.
    button->click();
    CloseForm();
    // The filter state kept in AppSettings must show on the button of a newly opened form.
    Open();
    EXPECT_EQ(Find<QToolButton>("FilterToolButton")->text(), QStringLiteral("Filter is ON"));
    EXPECT_TRUE(Find<QToolButton>("FilterToolButton")->isChecked());
    EXPECT_EQ(FQuestions.Unexpected(), 0);
}

} // namespace
