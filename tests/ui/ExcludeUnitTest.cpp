/*
 * Tests the exclusion dialog in two ways: through its static Execute, with scripted answers acting
 * as the user, and through a form built directly on a local TSettings. The Execute tests compare
 * AppSettings with a fresh load from the store through Stored, which separates what is kept in
 * memory from what is saved. The direct tests check which controls write into the bound settings
 * at once and which only show them. The last test feeds the rule the dialog leaves into
 * AutoCheckGroups over a built result group, to show which files "Match full path" excludes.
 */
#include "ui/ExcludeUnit.h"

#include "engine/DFinder.h"
#include "tests/support/ResultsBuilder.h"
#include "tests/ui/DialogTestSupport.h"
#include "toolkit/ExtensionList.h"
#include "ui/AutoCheck.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QSpinBox>

#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace dialog_tests;

namespace {

class ExcludeForm : public TDialogTest { };

TEST_F(ExcludeForm, OkStoresTheListAndWordsAndSavesWhileEveryOtherCloseKeepsOnlyTheImmediateRules)
{
    // Each close starts from the same saved options: the settings are reset, set and saved at the
    // top of every pass, so one pass cannot leak into the next.
    for (TCloseWay way : {cwOK, cwCancel, cwEsc, cwCloseBox}) {
        AppSettings = TSettings::Defaults();
        AppSettings.SetExcludeExt("*.tmp|*.bak");
        AppSettings.SetExcludeFileNameWords("old");
        AppSettings.DoNotMarkFileNames = true;
        ASSERT_TRUE(AppSettings.Save());

        // The answer runs while Execute shows the dialog. It unchecks the first entry, adds
        // "*.log", replaces the words, ticks two boxes and sets a size, then closes the chosen
        // way; Esc is pressed inside ExtEdit.
        FQuestions.AnswerDialog([way](QObject* object) {
            auto* dialog = static_cast<QDialog*>(object);
            auto* list = Control<TExtCheckListBox>(dialog, "ExtCheckListBox");
            list->item(0)->setCheckState(Qt::Unchecked);
            Control<QLineEdit>(dialog, "ExtEdit")->setText(QStringLiteral("*.log"));
            Click(dialog, "AddButton");
            Control<QLineEdit>(dialog, "ExcludeFileNameWords")->setText(QStringLiteral(" new "));
            Click(dialog, "DoNotMarkFolders");
            Click(dialog, "DoNotMarkSmallerFileSize");
            Control<QSpinBox>(dialog, "SmallerFileSize")->setValue(500);
            return CloseBy(dialog, way, "OKButton", "CancelButton", "ExtEdit");
        });
        const bool ok = TExcludeForm::Execute(nullptr);
        const char* label = CloseWayName(way);

        // Execute returns true only for OK.
        EXPECT_EQ(ok, way == cwOK) << label;
        // The size rule went into the options at once, whatever the close.
        EXPECT_TRUE(AppSettings.DoNotMarkSmallerFileSize) << label;
        EXPECT_EQ(AppSettings.SmallerFileSize, 500) << label;
        const TSettings stored = Stored();
        if (way == cwOK) {
            // "*.tmp" was unchecked and "*.log" added, leaving "*.bak|*.log"; the words " new "
            // come back trimmed to "new".
            EXPECT_EQ(AppSettings.ExcludeExt, "*.bak|*.log") << label;
            // ExcludeExtList holds the checked entries one per element.
            EXPECT_EQ(AppSettings.ExcludeExtList, (std::vector<std::string> {"*.bak", "*.log"}));
            EXPECT_EQ(AppSettings.ExcludeFileNameWords, "new") << label;
            EXPECT_TRUE(AppSettings.DoNotMarkFolders) << label;
            EXPECT_EQ(stored.ExcludeExt, "*.bak|*.log") << label;
            EXPECT_TRUE(stored.DoNotMarkSmallerFileSize) << label;
            EXPECT_EQ(stored.SmallerFileSize, 500) << label;
        } else {
            // Without OK, the list, the words and the folder box keep their values from before the
            // dialog, in memory and in the store alike.
            EXPECT_EQ(AppSettings.ExcludeExt, "*.tmp|*.bak") << label;
            EXPECT_EQ(AppSettings.ExcludeFileNameWords, "old") << label;
            EXPECT_FALSE(AppSettings.DoNotMarkFolders) << label;
            EXPECT_EQ(stored.ExcludeExt, "*.tmp|*.bak") << label;
            // The size rule reached memory at once, but only OK saved it.
            EXPECT_FALSE(stored.DoNotMarkSmallerFileSize) << label;
        }
    }
    // Every question the dialogs asked had a scripted answer.
    EXPECT_EQ(FQuestions.Unexpected(), 0);
}

TEST_F(ExcludeForm, OpeningShowsTheStoredRulesAndWritesNothingBack)
{
    TSettings settings = TSettings::Defaults();
    settings.SetExcludeExt("*.tmp|*.bak");
    // The checked list is "*.BAK" in a different case, yet the box below shows "*.bak" checked.
    settings.ExcludeExtList = {"*.BAK"};
    settings.DoNotMarkSmallerFileSize = true;
    settings.SmallerFileSize = 500;
    settings.SmallerFileSizeType = 1;
    settings.BiggerFileSize = 3000;
    settings.BiggerFileSizeType = 2;
    settings.DoNotMarkOlderFiles = true;
    settings.OlderFilesDate = 45000.75;
    settings.ExcludeDateOlderType = 1;
    settings.NewerFilesDate = 44000.25;
    settings.ExcludeDateNewerType = 2;
    settings.SetExcludeFileNameWords("copy");
    // This copy is taken before the form exists, so the comparisons below show that loading the
    // controls writes nothing back.
    const TSettings before = settings;

    TExcludeForm form(settings);
    auto* list = Control<TExtCheckListBox>(&form, "ExtCheckListBox");
    EXPECT_EQ(list->Extensions(), (std::vector<std::string> {"*.tmp", "*.bak"}));
    EXPECT_EQ(list->CheckedText(), "*.bak");
    EXPECT_EQ(Control<QSpinBox>(&form, "SmallerFileSize")->value(), 500);
    // The smaller-size rule is on, so its box is enabled; no bigger-size rule was switched on, so
    // that box is disabled even though it shows 3000.
    EXPECT_TRUE(Control<QSpinBox>(&form, "SmallerFileSize")->isEnabled());
    EXPECT_EQ(Control<QComboBox>(&form, "SmallerFileSizeType")->currentIndex(), 1);
    EXPECT_EQ(Control<QSpinBox>(&form, "BiggerFileSize")->value(), 3000);
    EXPECT_FALSE(Control<QSpinBox>(&form, "BiggerFileSize")->isEnabled());
    // The stored 45000.75 shows as this day; the date edit keeps no time of day.
    EXPECT_EQ(Control<QDateEdit>(&form, "OlderFilesDateTime")->date(), QDate(2023, 3, 15));
    // Older type 1 and newer type 2 each pick a kind of date, and the check box texts name that
    // kind.
    EXPECT_EQ(Control<QCheckBox>(&form, "DoNotMarkOlderFiles")->text(),
        QStringLiteral("Modified before:"));
    EXPECT_EQ(Control<QCheckBox>(&form, "DoNotMarkNewerFiles")->text(),
        QStringLiteral("Accessed after:"));
    EXPECT_FALSE(Control<QDateEdit>(&form, "NewerFilesDateTime")->isEnabled());
    // With the name rule off, its words and "Match full path" are disabled.
    EXPECT_EQ(Control<QLineEdit>(&form, "ExcludeFileNameWords")->text(), QStringLiteral("copy"));
    EXPECT_FALSE(Control<QLineEdit>(&form, "ExcludeFileNameWords")->isEnabled());
    EXPECT_FALSE(Control<QCheckBox>(&form, "DoNotMarkFolders")->isEnabled());

    EXPECT_EQ(settings.SmallerFileSize, before.SmallerFileSize);
    EXPECT_EQ(settings.OlderFilesDate, before.OlderFilesDate);
    EXPECT_EQ(settings.NewerFilesDate, before.NewerFilesDate);
    EXPECT_EQ(settings.ExcludeDateNewerType, before.ExcludeDateNewerType);

    // Clicking the name rule writes it into settings at once and enables the two controls that
    // depend on it.
    Click(&form, "DoNotMarkFileNames");
    EXPECT_TRUE(settings.DoNotMarkFileNames);
    EXPECT_TRUE(Control<QLineEdit>(&form, "ExcludeFileNameWords")->isEnabled());
    EXPECT_TRUE(Control<QCheckBox>(&form, "DoNotMarkFolders")->isEnabled());
}

TEST_F(ExcludeForm, ChoosingADateKindRenamesItsBoxAndStoresItAtOnce)
{
    TSettings settings = TSettings::Defaults();
    TExcludeForm form(settings);
    // The combo writes its index straight into settings and renames the matching check box.
    Control<QComboBox>(&form, "ExcludeDateOlderType")->setCurrentIndex(2);
    EXPECT_EQ(Control<QCheckBox>(&form, "DoNotMarkOlderFiles")->text(),
        QStringLiteral("Accessed before:"));
    EXPECT_EQ(settings.ExcludeDateOlderType, 2);
    Control<QComboBox>(&form, "ExcludeDateNewerType")->setCurrentIndex(2);
    EXPECT_EQ(Control<QCheckBox>(&form, "DoNotMarkNewerFiles")->text(),
        QStringLiteral("Accessed after:"));
    EXPECT_EQ(settings.ExcludeDateNewerType, 2);
    // A picked date is stored at once, as the start of that day: no stored time of day stays
    // hidden in it.
    settings.OlderFilesDate = 45000.75;
    // A second form is built over the changed settings, so its date edit loads the value with the
    // .75 fraction.
    TExcludeForm again(settings);
    Control<QDateEdit>(&again, "OlderFilesDateTime")->setDate(QDate(2023, 3, 20));
    // The picked day is five days after the shown one and is stored as the whole number 45005.0;
    // the old .75 fraction is not carried over.
    EXPECT_EQ(settings.OlderFilesDate, 45005.0);
}

TEST_F(ExcludeForm, EnterInTheExtensionEditAddsWithoutClosingAndDelRemoves)
{
    TSettings settings = TSettings::Defaults();
    TExcludeForm form(settings);
    form.show();
    auto* edit = Control<QLineEdit>(&form, "ExtEdit");
    edit->setText(QStringLiteral("*.iso"));
    // Return in the edit acts as Add, not as the dialog's default button. The form stays open, the
    // edit keeps its text, and the new entry is checked. ExcludeExt stays empty because only OK
    // stores the list.
    QTest::keyClick(edit, Qt::Key_Return);
    auto* list = Control<TExtCheckListBox>(&form, "ExtCheckListBox");
    EXPECT_EQ(list->CheckedText(), "*.iso");
    EXPECT_EQ(edit->text(), QStringLiteral("*.iso"));
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(settings.ExcludeExt, "");
    list->setCurrentRow(0);
    // With the only row current, Del leaves the list empty.
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_EQ(list->count(), 0);
    // F1 in the size box must open the exclusion help page exactly once.
    ExpectHelpKeyOpens(form, "SmallerFileSize", hcExclusions, FOpened);
}

TEST_F(ExcludeForm, AFailedSaveIsReportedAndTheDialogStillCloses)
{
    // A file stands where the store's folder should be, so saving fails; the scope makes this
    // store the one in use until the test ends.
    platform::TRegistryStore broken(FTree.AddFile("not-a-folder", "x") + "/Twinrake.reg");
    platform::TScopedRegistryStore scope(broken);
    FQuestions.AnswerDialog(
        [](QObject* dialog) { return CloseBy(static_cast<QDialog*>(dialog), cwOK); });
    // The failed save does not change the result: OK still returns true.
    EXPECT_TRUE(TExcludeForm::Execute(nullptr));
    // The first line as before, then the file and the system's reason.
    EXPECT_EQ(FQuestions.AskedTexts(TScriptedQuestions::qkError),
        (std::vector<std::string> {"The options could not be saved.\r\nFile: \"" + broken.Path() +
            "\"\r\nReason: Not a directory"}));
}

TEST_F(ExcludeForm, MatchFullPathWidensWhatANameWordExcludesAndNeverNarrowsIt)
{
    struct TCase {
        const char* Word;
        bool FullPath;
        const char* Excluded; // per file of the group below: 1 excluded by the rule
    };
    const std::vector<TCase> cases = {
        {"DSC????", false, "1100"},
        {"DSC????", true, "1100"},
        {"DSC*", false, "1100"},
        {"DSC*", true, "1100"},
        {"*/DSC*", false, "0000"},
        {"*/DSC*", true, "1100"},
        {"photos", false, "0000"},
        {"photos", true, "1010"},
    };
    for (const TCase& c : cases) {
        AppSettings = TSettings::Defaults();
        // The case is captured by reference; this is sound because Execute runs the answer within
        // the same pass of the loop.
        FQuestions.AnswerDialog([&c](QObject* dialog) {
            Click(dialog, "DoNotMarkFileNames");
            Control<QLineEdit>(dialog, "ExcludeFileNameWords")
                ->setText(QString::fromLatin1(c.Word));
            if (c.FullPath) {
                Click(dialog, "DoNotMarkFolders");
            }
            return CloseBy(static_cast<QDialog*>(dialog), cwOK);
        });
        ASSERT_TRUE(TExcludeForm::Execute(nullptr));

        // The autocheck takes the rule as the dialog left it.
        TDFinder finder;
        const TDGroup* group = testing_support::AddResultGroup(finder,
            {{"DSC0001.jpg", "/data/Photos/"}, {"DSC0002.jpg", "/data/misc/"},
                {"IMG_0003.jpg", "/data/Photos/"}, {"IMG_0004.jpg", "/data/misc/"}});
        // AutoCheckGroups reads the rule from AppSettings, where OK left it.
        AutoCheckGroups(finder, AppSettings);
        std::string excluded;
        for (const TDImage* file : *group) {
            // One character per file, in group order, builds a string to compare with the case's
            // pattern.
            excluded += file->ExcludedByRule ? '1' : '0';
        }
        const std::string label = std::string(c.Word) + (c.FullPath ? ", full path" : "");
        EXPECT_EQ(excluded, c.Excluded) << label;
    }
}

} // namespace
