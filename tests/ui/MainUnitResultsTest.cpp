// The main window's results grid and autocheck: the three kinds of refill, the rule's combo
// box, Uncheck All, the window's keys, sorting with the groups kept together, the column mask,
// and the quick check and exclusion dialogs.
#include "engine/DFinder.h"
#include "engine/FileTimeHelper.h"
#include "engine/Questions.h"
#include "engine/RegistryAccess.h"
#include "engine/SettingsUnit.h"
#include "tests/ui/ScanWindowFixture.h"
#include "toolkit/NextGrid.h"
#include "toolkit/NextGridModel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <string>
#include <vector>

namespace {

using testing_support::AddResultGroup;
using testing_support::FileTimeOfUnixMs;
using testing_support::TResultFile;
using testing_support::TTestMainForm;

using ResultsGrid = TScanWindowTest;

// Builds one result file whose modification time grows with day, so a larger day means a newer
// file. The check state defaults to 0, unchecked.
TResultFile File(const char* name, const char* folder, std::int64_t size, std::int64_t day,
    std::uint8_t checkState = 0)
{
    TResultFile file;
    file.Name = name;
    file.Folder = folder;
    file.Size = size;
    // The base is in seconds, and each day adds 86400. For day 2 that is base + 172800 seconds,
    // then times 1000 for the milliseconds FileTimeOfUnixMs takes.
    file.Modified = FileTimeOfUnixMs((1700000000LL + day * 86400) * 1000);
    file.CheckState = checkState;
    return file;
}

// Two groups in two folders: in each, the second file is the newest.
void PutResults()
{
    // Group 1 holds the two 300-byte files named a, with the /q/ copy one day newer. Group 2 holds
    // the 100-byte files named b, with the /q/ copy two days newer. Finder->Files lists them in
    // that order, /p/ before /q/ in each group.
    AddResultGroup(*Finder, {File("a", "/p/", 300, 1), File("a", "/q/", 300, 2)});
    AddResultGroup(*Finder, {File("b", "/p/", 100, 1), File("b", "/q/", 100, 3)});
    // Both folders start with flags 0. The cases that need every folder excluded from autocheck
    // set the flags to 1 afterwards.
    Finder->Folders = {{"/p/", 0}, {"/q/", 0}};
}

// Writes each file's check state as one digit, in the order of Finder->Files, for example "1210".
// The cases' state strings use the same order, so each state must stay between 0 and 9.
std::string States()
{
    std::string states;
    for (const TDImage* image : Finder->Files) {
        states += char('0' + image->CheckState);
    }
    return states;
}

// An unsaved change shows as a trailing " *" in the title. The tests call UpdateCaption(false)
// right before acting, so a mark seen afterwards comes from that action alone.
bool Modified(TMainForm& form)
{
    return form.windowTitle().endsWith(QStringLiteral(" *"));
}

// Text of the label with the checked and duplicated counts. Callers test its start with
// rfind(prefix, 0) == 0, which holds only when the text begins with the prefix.
std::string Counts(TMainForm& form)
{
    return form.findChild<QLabel*>(QStringLiteral("DupListPanel"))->text().toStdString();
}

TEST_F(ResultsGrid, TheRowsAreRebuiltForTheButtonsTheScanAndARefillEachInItsOwnWay)
{
    // Asked when a hand check (state 2) is present before the rule runs. The next text is the
    // error shown when no folder is left for autocheck.
    const std::string manual = "You have checked some files manually.\r\nThis operation may "
                               "uncheck some of them.\r\n\r\nDo you want to use auto check?";
    const std::string nothing = "There is nothing to select - you have disabled auto-check for "
                                "all folders in the folders list.";
    struct TCase {
        const char* Label;
        std::string Before; // check states of the four files
        // When true, every listed folder gets Flags = 1 before the action runs.
        bool AllFoldersFlagged;
        std::function<void(TMainForm&)> Run;
        // Answers queued for the confirm questions, used in order.
        std::vector<bool> Answers;
        std::string After;
        std::vector<std::string> Confirms;
        std::vector<std::string> Errors;
    };
    // The button found by name and the tool button below reach the same command. The case answered
    // Yes goes through the tool button, and the others go through the button.
    auto button = [](TMainForm& form) {
        form.findChild<QPushButton*>(QStringLiteral("AutoCheckButton"))->click();
    };
    auto toolButton = [](TMainForm& form) { form.AutoCheckToolButton->click(); };
    // The scan's caller. With every folder excluded it clears "0110" to "0000" and shows no error,
    // unlike the button.
    auto scan = [](TMainForm& form) { form.DoAutoSelect2(TMainForm::TAutoCheckCaller::accScan); };
    // The refill caller keeps every state ("2110" stays "2110") and still rebuilds the four rows.
    auto refill = [](TMainForm& form) {
        form.DoAutoSelect2(TMainForm::TAutoCheckCaller::accRefill);
    };
    const std::vector<TCase> cases = {
        {"the button applies the rule", "0000", false, button, {}, "1010", {}, {}},
        {"the button, hand checks kept on No", "2002", false, button, {false}, "2002", {manual},
            {}},
        {"the button, hand checks replaced on Yes", "2002", false, toolButton, {true}, "1010",
            {manual}, {}},
        {"the button with every folder excluded", "0000", true, button, {}, "0000", {}, {nothing}},
        {"the scan with every folder excluded checks nothing", "0110", true, scan, {}, "0000", {},
            {}},
        {"a refill keeps every state", "2110", false, refill, {}, "2110", {}, {}},
    };
    for (const TCase& c : cases) {
        // A fresh questions object for each case, so asked texts and leftover answers from the
        // case before cannot leak in.
        FQuestions = TScriptedQuestions();
        TTestMainForm& form = Open();
        // Rule 3 is the one whose result, "1010", the cases expect: the /p/ file of each group
        // checked.
        AppSettings.AutoCheckType = 3;
        PutResults();
        // Sets each state from one digit of Before, so '2' - '0' gives 2. Before must have one
        // character per file, four here.
        for (std::int32_t i = 0; i < Finder->Files.Count(); ++i) {
            Finder->Files[i]->CheckState = std::uint8_t(c.Before[std::size_t(i)] - '0');
        }
        if (c.AllFoldersFlagged) {
            for (TFinderFolder& folder : Finder->Folders) {
                folder.Flags = 1;
            }
        }
        // A disabled button ignores click(), so the tool button is enabled first.
        form.AutoCheckToolButton->setEnabled(true);
        for (const bool answer : c.Answers) {
            FQuestions.AnswerConfirm(answer);
        }
        form.UpdateCaption(false);
        c.Run(form);
        EXPECT_EQ(States(), c.After) << c.Label;
        EXPECT_EQ(FQuestions.AskedTexts(TScriptedQuestions::qkConfirm), c.Confirms) << c.Label;
        EXPECT_EQ(FQuestions.AskedTexts(TScriptedQuestions::qkError), c.Errors) << c.Label;
        // A case counts as refused when it shows an error or its first answer is No. Then the grid
        // keeps 0 rows and the title gets no mark; any other case rebuilds all 4 rows and marks
        // the window modified.
        const bool refused = !c.Errors.empty() || (!c.Answers.empty() && !c.Answers.front());
        EXPECT_EQ(form.DupGrid->RowCount(), refused ? 0 : 4) << c.Label;
        EXPECT_EQ(Modified(form), !refused) << c.Label;
        if (!refused) {
            // Only a rebuilt grid refreshes the counts label, so its prefix is checked just then.
            EXPECT_EQ(Counts(form).rfind("Check the files to be moved/deleted: ", 0), 0u)
                << c.Label;
        }
        // Each case closes and frees its window, and Open() makes a new one for the next.
        FForm->close();
        FForm.reset();
    }
}

TEST_F(ResultsGrid, TheRuleBoxRefusesSizeRulesForEqualFilesAndShowsTheDateKindForDateRules)
{
    TTestMainForm& form = Open();
    auto* rule = form.findChild<QComboBox*>(QStringLiteral("AutoCheckCombo"));
    QWidget* dateType = form.findChild<QWidget*>(QStringLiteral("DateType"));
    // setCurrentIndex alone does not emit activated, the user's signal that the window reacts to,
    // so the helper emits it by hand.
    auto choose = [rule](int index) {
        rule->setCurrentIndex(index);
        Q_EMIT rule->activated(index);
    };
    struct TCase {
        std::uint8_t FindMode;
        int Chosen;
        int Kept;
        bool Refused;
        bool DateShown;
    };
    // The cases share one window and run in order. In find mode 0, rules 1 and 2 are refused with
    // one error each and the box goes back to the 4 kept before. In mode 1, rule 1 is accepted.
    // The date kind box shows for rules 4 and 3 and hides for 7, 5 and 1.
    const std::vector<TCase> cases = {
        {0, 4, 4, false, true},
        {0, 1, 4, true, true},
        {0, 2, 4, true, true},
        {0, 7, 7, false, false},
        {0, 5, 5, false, false},
        {1, 1, 1, false, false},
        {1, 3, 3, false, true},
    };
    for (const TCase& c : cases) {
        FQuestions = TScriptedQuestions();
        AppSettings.FindMode = c.FindMode;
        choose(c.Chosen);
        EXPECT_EQ(AppSettings.AutoCheckType, c.Kept) << c.Chosen;
        EXPECT_EQ(rule->currentIndex(), c.Kept) << c.Chosen;
        // The tool tip follows the text of the kept item, not the chosen one.
        EXPECT_EQ(rule->toolTip(), rule->itemText(c.Kept)) << c.Chosen;
        EXPECT_EQ(FQuestions.AskedTexts(TScriptedQuestions::qkError).size(), c.Refused ? 1u : 0u)
            << c.Chosen;
        // isVisibleTo(&form) judges visibility relative to the window, which works although the
        // window is never shown here.
        EXPECT_EQ(dateType->isVisibleTo(&form), c.DateShown) << c.Chosen;
    }
    // The last case reset the questions and was not refused, so no error may be left over.
    EXPECT_EQ(FQuestions.AskedTexts(TScriptedQuestions::qkError).size(), 0u);
    auto* kind = form.findChild<QComboBox*>(QStringLiteral("DateType"));
    kind->setCurrentIndex(2);
    Q_EMIT kind->activated(2);
    EXPECT_EQ(AppSettings.CompareDateType, 2);
}

TEST_F(ResultsGrid, UncheckAllAsksOnlyAboutHandChecks)
{
    struct TCase {
        std::string Before;
        std::vector<bool> Answers;
        std::string After;
        std::size_t Questions;
    };
    // State 1 is cleared without a question. A 2, a hand check, brings one confirm question: No
    // leaves "2010" as it was, and Yes clears everything.
    const std::vector<TCase> cases = {
        {"1010", {}, "0000", 0},
        {"2010", {false}, "2010", 1},
        {"2010", {true}, "0000", 1},
    };
    for (const TCase& c : cases) {
        FQuestions = TScriptedQuestions();
        TTestMainForm& form = Open();
        PutResults();
        // The refill builds the rows first; the states set after it are then the ones Uncheck All
        // acts on.
        form.DoAutoSelect2(TMainForm::TAutoCheckCaller::accRefill);
        for (std::int32_t i = 0; i < Finder->Files.Count(); ++i) {
            Finder->Files[i]->CheckState = std::uint8_t(c.Before[std::size_t(i)] - '0');
        }
        for (const bool answer : c.Answers) {
            FQuestions.AnswerConfirm(answer);
        }
        form.UpdateCaption(false);
        form.findChild<QPushButton*>(QStringLiteral("ClearButton"))->click();
        EXPECT_EQ(States(), c.After) << c.Before;
        EXPECT_EQ(FQuestions.AskedTexts(TScriptedQuestions::qkConfirm).size(), c.Questions)
            << c.Before;
        // The modified mark and the "0 files" count are expected only when the clear went through.
        const bool done = c.After == "0000";
        EXPECT_EQ(Modified(form), done) << c.Before;
        if (done) {
            EXPECT_EQ(Counts(form).rfind("Check the files to be moved/deleted: 0 files", 0), 0u);
        }
        FForm->close();
        FForm.reset();
    }
}

TEST_F(ResultsGrid, SpaceAndUUpdateTheCountsAndTheModifiedMarkAndUTypedIntoATextBoxIsTheBoxs)
{
    TTestMainForm& form = Open();
    PutResults();
    form.DoAutoSelect2(TMainForm::TAutoCheckCaller::accScan);
    // Keys reach the focused widget only in an exposed, active window, so the test shows the
    // window and waits for both states before typing.
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    form.DupGrid->setFocus();
    // Row 1 is the /q/ file of group a, which the scan's autocheck left at 0.
    form.DupGrid->SelectRow(1);
    ASSERT_EQ(States(), "1010");

    form.UpdateCaption(false);
    const std::string before = Counts(form);
    // Space on the selected row makes it a hand check, so "1010" becomes "1210" and the counts
    // change.
    QTest::keyClick(form.DupGrid, Qt::Key_Space);
    EXPECT_EQ(States(), "1210");
    EXPECT_TRUE(Modified(form));
    EXPECT_NE(Counts(form), before);

    // "U" typed into a text box is the box's letter: a target folder with a "u" in it leaves
    // the grid's checks alone (its files are still moved).
    auto* method = form.findChild<QComboBox*>(QStringLiteral("CompareMethod"));
    method->setCurrentIndex(1); // "Similar Files": the similarity box takes keys too
    Q_EMIT method->activated(1);
    // Clears the mark, so the loop below can show that U typed into a box sets nothing.
    form.UpdateCaption(false);
    auto* target = form.findChild<QLineEdit*>(QStringLiteral("MoveToFolder"));
    const char* const boxes[] = {"MoveToFolder", "SimilaritySpinEdit"};
    for (const char* name : boxes) {
        auto* box = form.findChild<QWidget*>(QString::fromLatin1(name));
        box->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), box) << name;
        QTest::keyClick(box, Qt::Key_U);
        EXPECT_EQ(States(), "1210") << name;
        EXPECT_FALSE(Modified(form)) << name;
    }
    // Only MoveToFolder keeps its text, and its single "u" shows the key went into the box.
    EXPECT_EQ(target->text(), QStringLiteral("u"));

    // Anywhere else it unchecks the grid's selected group.
    auto* folders = form.findChild<QWidget*>(QStringLiteral("FoldersGrid"));
    folders->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), folders);
    // The folders grid takes no text, so U there unchecks the group of the results grid's selected
    // row (row 1, group a). "1210" becomes "0010", leaving 1 checked file.
    QTest::keyClick(folders, Qt::Key_U);
    EXPECT_EQ(States(), "0010");
    EXPECT_TRUE(Modified(form));
    EXPECT_EQ(Counts(form).rfind("Check the files to be moved/deleted: 1 files", 0), 0u);
}

TEST_F(ResultsGrid, AHeaderClickWithGroupsKeptTogetherSortsTheGroupsAndKeepsEveryCheck)
{
    TTestMainForm& form = Open();
    // With groups kept together, a sort moves whole groups, and the files of a group stay next to
    // each other.
    AppSettings.PreserveGroupOrder = true;
    PutResults();
    // A hand check on the second file, the /q/ copy of group a, to show that the sort carries it
    // along.
    Finder->Files[1]->CheckState = 2;
    // A refill keeps states as they are, so the hand check survives, where running the rule could
    // change it.
    form.DoAutoSelect2(TMainForm::TAutoCheckCaller::accRefill);
    form.UpdateCaption(false);
    // With false, the 100-byte group 2 comes first; with true, the 300-byte group 1 does. The last
    // number of each row, its check state, moves with the row.
    form.DupGrid->SortByColumn(FileSizeColumn, false);
    EXPECT_EQ(Rows(form),
        (std::vector<std::string> {"2: /p/b 0", "2: /q/b 0", "1: /p/a 0", "1: /q/a 2"}));
    EXPECT_TRUE(Modified(form));
    // The sort leaves no status text, a 0..100 bar and no override cursor behind.
    EXPECT_EQ(Status(form), "");
    EXPECT_EQ(form.StatusProgressBar->maximum(), 100);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    form.DupGrid->SortByColumn(FileSizeColumn, true);
    EXPECT_EQ(Rows(form),
        (std::vector<std::string> {"1: /p/a 0", "1: /q/a 2", "2: /p/b 0", "2: /q/b 0"}));
}

TEST_F(ResultsGrid, TheOptionsColumnMaskHidesColumnsButNeverTheCheckBoxes)
{
    // The mask is stored before the window opens, so it is read at opening. With it, the name and
    // folder columns are hidden, while the check box and size columns stay shown.
    ASSERT_TRUE(RegWriteInteger("Settings", "Columns", 0x7FFFFFF9));
    TTestMainForm& form = Open();
    EXPECT_FALSE(form.DupGrid->isColumnHidden(CheckBoxColumn));
    EXPECT_TRUE(form.DupGrid->isColumnHidden(FileNameColumn));
    EXPECT_TRUE(form.DupGrid->isColumnHidden(FolderColumn));
    EXPECT_FALSE(form.DupGrid->isColumnHidden(FileSizeColumn));
    AppSettings.Columns = 0x7FFFFFFF;
    // ApplyColumnVisibility rereads AppSettings.Columns; with all bits up to bit 30 set, the name
    // column shows again.
    form.ApplyColumnVisibility();
    EXPECT_FALSE(form.DupGrid->isColumnHidden(FileNameColumn));
}

TEST_F(ResultsGrid, WithoutAStoredLayoutTheColumnsFillTheGridUntilTheUserSizesOne)
{
    TTestMainForm& form = Open();
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QHeaderView* header = form.DupGrid->horizontalHeader();
    // The columns fill the grid when the header is no wider than the viewport and at most 4 pixels
    // narrower.
    auto filled = [&] {
        return header->length() <= form.DupGrid->viewport()->width() &&
            header->length() >= form.DupGrid->viewport()->width() - 4;
    };
    for (const int width : {1500, 1800}) {
        // A maximized window would not take the new size, so the normal state is set before each
        // resize.
        form.setWindowState(Qt::WindowNoState);
        form.resize(width, 800);
        // qWaitFor runs the event loop until the columns have refit, or its default timeout
        // passes.
        ASSERT_TRUE(QTest::qWaitFor([&] { return filled(); })) << width;
        EXPECT_GT(header->sectionSize(FolderColumn), header->sectionSize(FileNameColumn));
    }
    // The dates fit their column.
    const QString date =
        QString::fromStdString(FileTimeToDisplayText(platform::FileTimeFromUnix(1798473538, 0)));
    EXPECT_GT(
        header->sectionSize(CreatedColumn), form.DupGrid->fontMetrics().horizontalAdvance(date));

    // A column the user drags keeps its width when the window changes.
    const QPoint edge(
        header->sectionViewportPosition(FileNameColumn) + header->sectionSize(FileNameColumn) - 1,
        header->height() / 2);
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, edge);
    QTest::mouseMove(header->viewport(), edge + QPoint(30, 0));
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, edge + QPoint(30, 0));
    // After the user's resize, AutoFitGridColumns returns false. The folder width measured next
    // must then survive the shrink to 1300.
    EXPECT_FALSE(form.AutoFitGridColumns());
    const int folderWidth = header->sectionSize(FolderColumn);
    form.resize(1300, 800);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.width() == 1300; }));
    EXPECT_EQ(header->sectionSize(FolderColumn), folderWidth);
}

TEST_F(ResultsGrid, QuickCheckAndAdvancedOpenTheirDialogsOverTheResults)
{
    TTestMainForm& form = Open();
    PutResults();
    form.DoAutoSelect2(TMainForm::TAutoCheckCaller::accRefill);
    form.UpdateCaption(false);
    // The scripted answer clicks CheckAllButton inside the quick check dialog and returns 0. Its
    // checks stay, giving "2222".
    FQuestions.AnswerDialog([](QObject* dialog) {
        dialog->findChild<QPushButton*>(QStringLiteral("CheckAllButton"))->click();
        return 0;
    });
    // Enabled so that click() is not ignored.
    form.QuickCheckToolButton->setEnabled(true);
    form.QuickCheckToolButton->click();
    EXPECT_EQ(States(), "2222");
    EXPECT_TRUE(Modified(form));
    EXPECT_EQ(Counts(form).rfind("Check the files to be moved/deleted: 4 files", 0), 0u);

    form.findChild<QPushButton*>(QStringLiteral("AutoAdvanced"))->click();
    // Dialogs are recorded by object name, the quick check first and the exclusion dialog second.
    EXPECT_EQ(FQuestions.AskedTexts(TScriptedQuestions::qkDialog),
        (std::vector<std::string> {"QuickCheckForm", "ExcludeForm"}));
    EXPECT_EQ(States(), "2222"); // the rule is not run again
}

} // namespace
