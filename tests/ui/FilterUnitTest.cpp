/*
 * Tests for the filter dialog. Most tests fill AppSettings.Filter, script the dialog through
 * FQuestions.AnswerDialog, run TFilterForm::Execute and then read back what the close left in
 * AppSettings.Filter. The others build a TFilterForm on AppSettings and inspect its controls
 * directly. FullFilter sets every rule away from its default, so ExpectSameRules catches any field
 * that a close path drops or rewrites. Controls are found by object name through Control and
 * Click, so each name here must match the form's own.
 */
#include "ui/FilterUnit.h"

#include "engine/FileTimeHelper.h"
#include "tests/ui/DialogTestSupport.h"
#include "toolkit/ExtensionList.h"
#include "toolkit/FolderListBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace dialog_tests;

namespace {

// Gives these tests their own name; all setup comes from TDialogTest.
class FilterForm : public TDialogTest { };

// A filter with every field away from its empty value.
TFilter FullFilter(const std::vector<std::string>& folders)
{
    TFilter f;
    f.EnableFilter = true;
    f.FiltFolders = folders;
    f.SetExcludeExt("*.tmp|*.LOG");
    f.FiltDoNotMarkSmallerFileSize = true;
    f.FiltSmallerFileSize = 500;
    f.FiltSmallerFileSizeType = 1;
    f.FiltDoNotMarkBiggerFileSize = true;
    f.FiltBiggerFileSize = 3000;
    f.FiltBiggerFileSizeType = 2;
    f.FiltDoNotMarkOlderFiles = true;
    // Whole days, as the date fields give them.
    f.FiltOlderFilesDate = 45000.0;
    f.FiltDoNotMarkNewerFiles = true;
    f.FiltNewerFilesDate = 44000.0;
    f.FilterDateOlderType = 1;
    f.FilterDateNewerType = 2;
    f.FiltDoNotMarkFileNames = true;
    f.SetExcludeFileNameWords("copy|dsc*");
    f.FiltDoNotMarkFolderNames = true;
    f.SetExcludeFolderNameWords("cache|tmp");
    f.FilterMode = 1;
    return f;
}

// EnableFilter is left out on purpose: Cancel changes it while keeping the rules, so callers check
// it on its own. The label is attached to every failure to tell the table's cases apart.
void ExpectSameRules(const TFilter& a, const TFilter& b, const std::string& label)
{
    EXPECT_EQ(a.FiltFolders, b.FiltFolders) << label;
    EXPECT_EQ(a.FiltExcludeExt, b.FiltExcludeExt) << label;
    EXPECT_EQ(a.FiltExcludeExtList, b.FiltExcludeExtList) << label;
    EXPECT_EQ(a.FiltDoNotMarkSmallerFileSize, b.FiltDoNotMarkSmallerFileSize) << label;
    EXPECT_EQ(a.FiltSmallerFileSize, b.FiltSmallerFileSize) << label;
    EXPECT_EQ(a.FiltSmallerFileSizeType, b.FiltSmallerFileSizeType) << label;
    EXPECT_EQ(a.FiltDoNotMarkBiggerFileSize, b.FiltDoNotMarkBiggerFileSize) << label;
    EXPECT_EQ(a.FiltBiggerFileSize, b.FiltBiggerFileSize) << label;
    EXPECT_EQ(a.FiltBiggerFileSizeType, b.FiltBiggerFileSizeType) << label;
    EXPECT_EQ(a.FiltDoNotMarkOlderFiles, b.FiltDoNotMarkOlderFiles) << label;
    EXPECT_EQ(a.FiltOlderFilesDate, b.FiltOlderFilesDate) << label;
    EXPECT_EQ(a.FiltDoNotMarkNewerFiles, b.FiltDoNotMarkNewerFiles) << label;
    EXPECT_EQ(a.FiltNewerFilesDate, b.FiltNewerFilesDate) << label;
    EXPECT_EQ(a.FilterDateOlderType, b.FilterDateOlderType) << label;
    EXPECT_EQ(a.FilterDateNewerType, b.FilterDateNewerType) << label;
    EXPECT_EQ(a.FiltDoNotMarkFileNames, b.FiltDoNotMarkFileNames) << label;
    EXPECT_EQ(a.FiltExcludeFileNameWords, b.FiltExcludeFileNameWords) << label;
    EXPECT_EQ(a.FiltExcludeFileNameWordList, b.FiltExcludeFileNameWordList) << label;
    EXPECT_EQ(a.FiltDoNotMarkFolderNames, b.FiltDoNotMarkFolderNames) << label;
    EXPECT_EQ(a.FiltExcludeFolderNameWords, b.FiltExcludeFolderNameWords) << label;
    EXPECT_EQ(a.FiltExcludeFolderNameWordList, b.FiltExcludeFolderNameWordList) << label;
    EXPECT_EQ(a.FilterMode, b.FilterMode) << label;
}

TEST_F(FilterForm, CancelSwitchesTheFilterOffWhileOkEscAndTheCloseBoxLeaveItOn)
{
    // The two folders differ only in case. Because OK with nothing touched must keep every field,
    // both paths have to survive as distinct entries.
    const TFilter full = FullFilter({"/data/", "/Data/"});
    struct TCase {
        TCloseWay Way;
        bool Reset;
        bool FilterOn;
    };
    // Reset followed by OK does change the rules, so it has its own test below; every row here
    // must leave the rules equal to full.
    const std::vector<TCase> cases = {
        {cwOK, false, true},
        {cwCancel, false, false},
        {cwEsc, false, true},
        {cwCloseBox, false, true},
        {cwCancel, true, false},
        {cwEsc, true, true},
        {cwCloseBox, true, true},
    };
    for (const TCase& c : cases) {
        // The filter is restored each round, because a Cancel row leaves EnableFilter false for
        // the next row.
        AppSettings.Filter = full;
        FQuestions.AnswerDialog([&c](QObject* dialog) {
            // Reset runs before the close, so the table shows that Reset alone changes only the
            // controls and never AppSettings.
            if (c.Reset) {
                Click(dialog, "ResetButton");
            }
            return CloseBy(static_cast<QDialog*>(dialog), c.Way, "OKButton", "CancelButton",
                "ExcludeFileNameWords");
        });
        const std::string label =
            std::string(CloseWayName(c.Way)) + (c.Reset ? " after Reset" : "");
        // A null parent is passed. Only the OK row expects Accepted; Esc and the close box report
        // Rejected just like Cancel.
        const int result = TFilterForm::Execute(nullptr);
        EXPECT_EQ(result, c.Way == cwOK ? QDialog::Accepted : QDialog::Rejected) << label;
        EXPECT_EQ(AppSettings.Filter.EnableFilter, c.FilterOn) << label;
        // Nothing of the rules changes but by OK; OK with nothing touched keeps every field.
        ExpectSameRules(AppSettings.Filter, full, label);
    }
}

TEST_F(FilterForm, OkWritesEveryControlIntoTheFilter)
{
    const std::string photos = FTree.AddFolder("photos");
    // FilterMode starts at 0 here, so clicking IncludeRadioButton must turn it into the 1 that
    // full carries.
    AppSettings.Filter = FullFilter({"/old/"});
    AppSettings.Filter.FilterMode = 0;
    FQuestions.AnswerDialog([&](QObject* dialog) {
        auto* folders = Control<TFolderListBox>(dialog, "FoldersListBox");
        // "/old/" is the only folder. It is removed with the Delete key, so the expected list
        // holds just the added one.
        folders->item(0)->setSelected(true);
        QTest::keyClick(folders, Qt::Key_Delete);
        folders->AddFolder(photos);
        auto* extensions = Control<TExtCheckListBox>(dialog, "ExtCheckListBox");
        // Item 0 is "*.tmp", the first pattern of FullFilter. Unchecking it and adding "*.iso"
        // with Enter gives "*.LOG|*.iso".
        extensions->item(0)->setCheckState(Qt::Unchecked);
        Control<QLineEdit>(dialog, "ExtEdit")->setText(QStringLiteral("*.iso"));
        QTest::keyClick(Control<QWidget>(dialog, "ExtEdit"), Qt::Key_Enter);
        Click(dialog, "DoNotMarkSmallerFileSize");
        Control<QSpinBox>(dialog, "BiggerFileSize")->setValue(70);
        Control<QComboBox>(dialog, "BiggerFileSizeType")->setCurrentIndex(0);
        Click(dialog, "DoNotMarkFileNames");
        // The spaces around the word are trimmed, so both the text and its one-entry list read
        // "build".
        Control<QLineEdit>(dialog, "ExcludeFolderNameWords")->setText(QStringLiteral(" build "));
        Click(dialog, "IncludeRadioButton");
        return CloseBy(static_cast<QDialog*>(dialog), cwOK);
    });
    TFilterForm::Execute(nullptr);
    const TFilter& f = AppSettings.Filter;
    EXPECT_EQ(f.FiltFolders, std::vector<std::string> {photos});
    // An unchecked extension is dropped: the filter keeps only the patterns in use.
    EXPECT_EQ(f.FiltExcludeExt, "*.LOG|*.iso");
    EXPECT_EQ(f.FiltExcludeExtList, (std::vector<std::string> {"*.LOG", "*.iso"}));
    EXPECT_FALSE(f.FiltDoNotMarkSmallerFileSize);
    EXPECT_EQ(f.FiltSmallerFileSize, 500);
    EXPECT_EQ(f.FiltBiggerFileSize, 70);
    EXPECT_EQ(f.FiltBiggerFileSizeType, 0);
    EXPECT_FALSE(f.FiltDoNotMarkFileNames);
    EXPECT_EQ(f.FiltExcludeFolderNameWords, "build");
    EXPECT_EQ(f.FiltExcludeFolderNameWordList, std::vector<std::string> {"build"});
    EXPECT_EQ(f.FilterMode, 1);
    EXPECT_TRUE(f.EnableFilter);
}

TEST_F(FilterForm, ResetThenOkGivesAnEmptyFilter)
{
    AppSettings.Filter = FullFilter({"/data/"});
    const double before = NowAsDateTime();
    FQuestions.AnswerDialog([](QObject* dialog) {
        Click(dialog, "ResetButton");
        // Reset turns the file-name check off, which disables its words box, and selects the
        // exclude mode.
        EXPECT_TRUE(Control<QRadioButton>(dialog, "ExcludeRadioButton")->isChecked());
        EXPECT_FALSE(Control<QLineEdit>(dialog, "ExcludeFileNameWords")->isEnabled());
        return CloseBy(static_cast<QDialog*>(dialog), cwOK);
    });
    TFilterForm::Execute(nullptr);
    TFilter expected;
    // The dates depend on the clock, so they are copied into expected. The rest of the rules must
    // equal a default-constructed TFilter.
    expected.FiltOlderFilesDate = AppSettings.Filter.FiltOlderFilesDate;
    expected.FiltNewerFilesDate = AppSettings.Filter.FiltNewerFilesDate;
    ExpectSameRules(AppSettings.Filter, expected, "reset");
    // floor is used because the date fields hold whole days, which can fall before the exact
    // moment recorded in before.
    EXPECT_GE(AppSettings.Filter.FiltOlderFilesDate, std::floor(before));
    EXPECT_TRUE(AppSettings.Filter.EnableFilter);
}

TEST_F(FilterForm, TheDateKindsAreWrittenAtOnceEvenWhenTheDialogIsCancelled)
{
    FQuestions.AnswerDialog([](QObject* dialog) {
        // Changing a date kind relabels its check box at once. Index 2 on the older side and index
        // 1 on the newer side give the captions checked here.
        Control<QComboBox>(dialog, "FilterDateOlderType")->setCurrentIndex(2);
        EXPECT_EQ(Control<QCheckBox>(dialog, "DoNotMarkOlderFiles")->text(),
            QStringLiteral("Accessed before:"));
        Control<QComboBox>(dialog, "FilterDateNewerType")->setCurrentIndex(1);
        EXPECT_EQ(Control<QCheckBox>(dialog, "DoNotMarkNewerFiles")->text(),
            QStringLiteral("Modified after:"));
        return CloseBy(static_cast<QDialog*>(dialog), cwCancel);
    });
    // The dialog is cancelled, yet both kinds are already stored in AppSettings.
    TFilterForm::Execute(nullptr);
    EXPECT_EQ(AppSettings.Filter.FilterDateOlderType, 2);
    EXPECT_EQ(AppSettings.Filter.FilterDateNewerType, 1);
}

TEST_F(FilterForm, TheControlsShowTheFilterWithTheirDependentsEnabled)
{
    AppSettings.Filter = FullFilter({"/data/"});
    AppSettings.Filter.FiltDoNotMarkFolderNames = false;
    AppSettings.Filter.FiltDoNotMarkBiggerFileSize = false;
    TFilterForm form(AppSettings);
    EXPECT_EQ(Control<TExtCheckListBox>(&form, "ExtCheckListBox")->CheckedText(), "*.tmp|*.LOG");
    EXPECT_EQ(Control<QSpinBox>(&form, "SmallerFileSize")->value(), 500);
    EXPECT_EQ(Control<QSpinBox>(&form, "BiggerFileSize")->value(), 3000);
    // A disabled box still shows the stored value, 3000, because its check box was turned off
    // before the form was built.
    EXPECT_FALSE(Control<QSpinBox>(&form, "BiggerFileSize")->isEnabled());
    EXPECT_TRUE(Control<QLineEdit>(&form, "ExcludeFileNameWords")->isEnabled());
    EXPECT_FALSE(Control<QLineEdit>(&form, "ExcludeFolderNameWords")->isEnabled());
    EXPECT_EQ(
        Control<QLineEdit>(&form, "ExcludeFolderNameWords")->text(), QStringLiteral("cache|tmp"));
    EXPECT_TRUE(Control<QRadioButton>(&form, "IncludeRadioButton")->isChecked());
    // Clicking enables the dependent box in the form only; AppSettings keeps false until an OK.
    Click(&form, "DoNotMarkFolderNames");
    EXPECT_TRUE(Control<QLineEdit>(&form, "ExcludeFolderNameWords")->isEnabled());
    EXPECT_FALSE(AppSettings.Filter.FiltDoNotMarkFolderNames);
    // Pressing the help key in ExtEdit must open the hcFilter topic, which is recorded in FOpened.
    ExpectHelpKeyOpens(form, "ExtEdit", hcFilter, FOpened);
}

TEST_F(FilterForm, AddFolderTakesThePickersFoldersAndRemembersTheLastAtOnce)
{
    const std::string pick = FTree.AddFolder("pick");
    // The scripted answers are used in order: the first answers the filter dialog, the second
    // answers the folder picker that AddFolderButton opens.
    FQuestions.AnswerDialog([](QObject* dialog) {
        Click(dialog, "AddFolderButton");
        return CloseBy(static_cast<QDialog*>(dialog), cwCancel);
    });
    FQuestions.AnswerDialog([&](QObject* picker) {
        auto* edit = Control<QLineEdit>(picker, "FolderEdit");
        edit->setText(QString::fromStdString(pick));
        QTest::keyClick(edit, Qt::Key_Return);
        return CloseBy(static_cast<QDialog*>(picker), cwOK);
    });
    TFilterForm::Execute(nullptr);
    // The picked folder is stored in LastFolder as soon as the picker closes. Cancelling the
    // filter dialog afterwards then leaves FiltFolders empty.
    EXPECT_EQ(AppSettings.LastFolder, pick);
    EXPECT_TRUE(AppSettings.Filter.FiltFolders.empty());
}

TEST_F(FilterForm, AddEmptiesTheExtensionBoxAndLeavesTheFocusInIt)
{
    AppSettings.Filter.SetExcludeExt("*.tmp");
    TFilterForm form(AppSettings);
    form.show();
    // The window must be active for QApplication::focusWidget to report the edit box that each
    // step types into.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    auto* edit = Control<QLineEdit>(&form, "ExtEdit");
    auto* add = Control<QPushButton>(&form, "AddButton");
    auto* list = Control<TExtCheckListBox>(&form, "ExtCheckListBox");
    edit->setFocus();
    struct TStep {
        const char* Typed;
        bool ByClick; // the Add button clicked, else Enter in the box
        const char* Left; // the box's text afterwards
        std::vector<std::string> Listed;
    };
    const std::vector<TStep> steps = {
        {"*.jpg", true, "", {"*.tmp", "*.jpg"}},
        {"*.png", false, "", {"*.tmp", "*.jpg", "*.png"}},
        // Not taken: the text stays so the user sees it, and typing replaces it.
        {"png", false, "png", {"*.tmp", "*.jpg", "*.png"}},
        {"*.gif", true, "", {"*.tmp", "*.jpg", "*.png", "*.gif"}},
        {"*.JPG", true, "*.JPG", {"*.tmp", "*.jpg", "*.png", "*.gif"}},
        {"*.webp", false, "", {"*.tmp", "*.jpg", "*.png", "*.gif", "*.webp"}},
    };
    for (const TStep& step : steps) {
        // Typing goes to whatever holds the focus, not to edit. If Add moved the focus away, the
        // next step's text would miss the box.
        QTest::keyClicks(QApplication::focusWidget(), QString::fromUtf8(step.Typed));
        if (step.ByClick) {
            QTest::mouseClick(add, Qt::LeftButton);
        } else {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        }
        // "*.JPG" is refused because "*.jpg" is already listed, so the comparison ignores case.
        // The text stays in the box, as it does for "png".
        EXPECT_EQ(list->Extensions(), step.Listed) << step.Typed;
        EXPECT_EQ(edit->text().toStdString(), step.Left) << step.Typed;
        EXPECT_EQ(QApplication::focusWidget(), edit) << step.Typed;
        EXPECT_TRUE(form.isVisible()) << step.Typed;
    }
}

} // namespace
