// The main window's project commands: a scanned, checked and saved project opened again in a
// new window, a project saved after the method box changed, Save and Save As with their
// failures, opening over shown results and a damaged file, the last project at start, and
// Export.
#include "engine/DFinder.h"
#include "engine/Project.h"
#include "engine/Questions.h"
#include "engine/RegistryAccess.h"
#include "engine/SettingsUnit.h"
#include "engine/ZYGlobals.h"
#include "platform/FindRecord.h"
#include "platform/SysError.h"
#include "tests/toolkit/FileDialogInput.h"
#include "tests/ui/ScanWindowFixture.h"
#include "tests/ui/ScannedTree.h"
#include "toolkit/NextGrid.h"
#include "toolkit/NextGridModel.h"
#include "ui/FileWork.h"
#include "ui/MruUnit.h"
#include "ui/MsgDlg.h"
#include "ui/YesNoUnit.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using testing_support::TTestMainForm;

using ProjectCommands = TScanWindowTest;

// Looks an action up by its object name. Every caller calls trigger() on the result at once, so
// the name must be one the window really has.
QAction* Action(TMainForm& form, const char* name)
{
    return form.findChild<QAction*>(QString::fromLatin1(name));
}

// Keeps the title from the '[' that follows " - ". For example, a title ending in " -
// [untitled.twrk] *" gives "[untitled.twrk] *". The title must hold " - [".
std::string Caption(TMainForm& form)
{
    const std::string title = form.windowTitle().toStdString();
    return title.substr(title.find(" - [") + 3);
}

// Gives one string per row of the folders grid: "x " when the box in column 0 is checked, "- "
// when it is not, followed by the text of column 2.
std::vector<std::string> ListedFolders(TMainForm& form)
{
    auto* grid = form.findChild<QTableWidget*>(QStringLiteral("FoldersGrid"));
    std::vector<std::string> folders;
    for (int row = 0; row < grid->rowCount(); ++row) {
        // Column 0 holds the check box and column 2 the folder, so a checked scan root reads "x "
        // + FScanRoot.
        folders.push_back((grid->item(row, 0)->checkState() == Qt::Checked ? "x " : "- ") +
            grid->item(row, 2)->text().toStdString());
    }
    return folders;
}

TEST_F(ProjectCommands, AScannedCheckedAndSavedProjectOpensAgainWithTheSameRowsAndChecks)
{
    // The project file is written inside the test tree, so it goes away with the tree.
    const std::string saved = FTree.Path("results.twrk");
    std::vector<std::string> rows;
    {
        TTestMainForm& form = Open();
        MakeTree(form);
        auto* folders = form.findChild<QTableWidget*>(QStringLiteral("FoldersGrid"));
        folders->item(0, 0)->setCheckState(Qt::Checked); // excluded from the autocheck
        // The method is set both in the settings and in the box, so the two agree before the scan;
        // the reopened window must show index 3 again, read from the file alone.
        AppSettings.FindMode = 3;
        form.findChild<QComboBox*>(QStringLiteral("CompareMethod"))->setCurrentIndex(3);
        ScanAndWait(form);
        // A check by hand on the last row.
        form.DupGrid->SelectRow(form.DupGrid->RowCount() - 1);
        form.DupGrid->ToggleSelectedCheck();
        // The last character of each row is its check state. After the hand toggle, the last row
        // must end in '2', which the reopened window must bring back.
        rows = Rows(form);
        ASSERT_EQ(rows.size(), 7u);
        EXPECT_EQ(rows.back().back(), '2');

        // The project is untitled, so Save asks for a name first; this scripted answer is the one
        // that dialog takes.
        FQuestions.AnswerSaveFile(saved);
        Action(form, "ActionSaveProject")->trigger();
        EXPECT_EQ(Caption(form), "[" + saved + "]");
        EXPECT_EQ(form.MRU->FileList().front(), saved);
        // The window is closed and destroyed inside the block because the reference form dies with
        // it; the next Open() builds a new window.
        FForm->close();
        FForm.reset();
    }
    // Settings and scripted answers go back to defaults, so anything the reopened window shows can
    // only come from the project file.
    AppSettings = TSettings::Defaults();
    FQuestions = TScriptedQuestions();
    TTestMainForm& form = Open();
    FQuestions.AnswerOpenFile(saved);
    Action(form, "ActionOpenProject")->trigger();
    EXPECT_EQ(Rows(form), rows);
    // The scan root must come back checked, as it was by hand before the scan, and its folder
    // entry must carry flag 1.
    EXPECT_EQ(ListedFolders(form), std::vector<std::string> {"x " + FScanRoot});
    EXPECT_EQ(Finder->Folders.front().Flags, 1);
    EXPECT_EQ(form.findChild<QComboBox*>(QStringLiteral("CompareMethod"))->currentIndex(), 3);
    EXPECT_EQ(Caption(form), "[" + saved + "]");
    // An opened project leaves the status line empty, and it opens without any dialog or error.
    EXPECT_EQ(Status(form), "");
    EXPECT_EQ(form.MRU->FileList().front(), saved);
    EXPECT_TRUE(Action(form, "ActionStartScan")->isEnabled());
    EXPECT_TRUE(FQuestions.AskedTexts(TScriptedQuestions::qkDialog).empty());
    EXPECT_TRUE(FQuestions.AskedTexts(TScriptedQuestions::qkError).empty());

    // "Reopen" over shown results asks first; No keeps everything.
    form.DupGrid->SelectRow(0);
    form.DupGrid->ToggleSelectedCheck();
    const std::vector<std::string> changed = Rows(form);
    // The confirm is answered No. Item 0 of the Reopen menu is the most recent file, the project
    // just opened, so nothing may change.
    FQuestions.AnswerConfirm(false);
    form.findChild<QMenu*>(QStringLiteral("MenuFileReopen"))->actions().at(0)->trigger();
    EXPECT_EQ(Rows(form), changed);
    EXPECT_EQ(FQuestions.AskedTexts(TScriptedQuestions::qkConfirm),
        std::vector<std::string> {
            "Opening a project will clear the current results.\r\nDo you want to continue?"});
    // Answered Yes, the same item reloads the file and drops the hand toggle, so the rows are
    // again the saved ones.
    FQuestions.AnswerConfirm(true);
    form.findChild<QMenu*>(QStringLiteral("MenuFileReopen"))->actions().at(0)->trigger();
    EXPECT_EQ(Rows(form), rows);
}

// The project text of a project file: the scrambling undone (the XOR is its own inverse).
std::string ProjectText(const std::string& bytes)
{
    // Skips the first four bytes of the file and reads the rest as UTF-8 text.
    const QString scrambled = QString::fromUtf8(bytes.data() + 4, qsizetype(bytes.size() - 4));
    const qsizetype prefix = qsizetype(ScramblePrefix.size());
    // Drops ScramblePrefix's length of characters, unscrambles the rest, then drops that many
    // characters again from the result.
    return ScrambleText(QStringView(scrambled).mid(prefix)).mid(prefix).toStdString();
}

TEST_F(ProjectCommands, AProjectSavedAfterTheMethodBoxChangedNamesTheMethodOfItsResults)
{
    const std::string saved = FTree.Path("equal.twrk");
    {
        TTestMainForm& form = Open();
        MakeTree(form);
        auto* method = form.findChild<QComboBox*>(QStringLiteral("CompareMethod"));
        // The box starts on method 0, and the scan runs with it, giving the usual MakeTree rows.
        ASSERT_EQ(method->currentIndex(), 0);
        ScanAndWait(form);
        ASSERT_EQ(Rows(form), testing_support::MakeTreeRows);

        // "Similar File Names" chosen with the keyboard; no scan follows.
        QTest::keyClick(method, Qt::Key_Down);
        QTest::keyClick(method, Qt::Key_Down);
        ASSERT_EQ(method->currentText(), QStringLiteral("Similar File Names"));
        // The keyboard change updates AppSettings.FindMode at once, even though no scan follows
        // it.
        ASSERT_EQ(AppSettings.FindMode, 2);
        FQuestions.AnswerSaveFile(saved);
        Action(form, "ActionSaveAsProject")->trigger();
        ASSERT_TRUE(FQuestions.AskedTexts(TScriptedQuestions::qkError).empty());
        FForm->close();
        FForm.reset();
    }
    const std::string text = ProjectText(FTree.ReadFile("equal.twrk"));
    // The file must still name method 0, the method the shown results were found with, not the one
    // now in the box.
    EXPECT_NE(text.find("<Mode>0</Mode>"), std::string::npos) << text.substr(0, 200);

    FQuestions = TScriptedQuestions();
    TTestMainForm& form = Open();
    FQuestions.AnswerOpenFile(saved);
    Action(form, "ActionOpenProject")->trigger();
    EXPECT_EQ(Rows(form), testing_support::MakeTreeRows);
    // On opening, the box follows the method stored in the file.
    EXPECT_EQ(form.findChild<QComboBox*>(QStringLiteral("CompareMethod"))->currentIndex(), 0);
    // Each of the three groups must come back with EqualBytes set, as results of method 0 have.
    ASSERT_EQ(Finder->Groups.Count(), 3);
    for (const TDGroup* group : Finder->Groups) {
        EXPECT_TRUE(group->EqualBytes) << group->GroupNumber;
    }
}

// The text of the next message box the window shows, which is closed with OK.
TScriptedQuestions::TDialogAnswer ReadMessage(std::string& message)
{
    // The answer records "title: message" into the caller's string and returns the box's result
    // after OK is clicked. The string is captured by reference, so it must outlive the dialog. Any
    // other dialog fails the expectation and returns 0.
    return [&message](QObject* dialog) {
        auto* box = qobject_cast<TMessageForm*>(dialog);
        EXPECT_NE(box, nullptr);
        if (box == nullptr) {
            return 0;
        }
        message = box->windowTitle().toStdString() + ": " + box->Message->text().toStdString();
        box->findChild<QPushButton*>(QStringLiteral("OK"))->click();
        return box->result();
    };
}

TEST_F(ProjectCommands, AProjectWhoseKeptFileIsGoneSaysSoAndPerformKeepsTheGroupsOtherCopies)
{
    namespace fs = std::filesystem;
    // Label names the case. Action and WholeGroupWarning set up Perform, Asked is the expected
    // order of its questions, and Word is the verb in the log line for a refused file.
    struct TCase {
        const char* Label;
        TPerformAction Action;
        bool WholeGroupWarning;
        std::vector<std::string> Asked; // after the open: the questions of Perform
        std::string Word;
    };
    // Only the first case turns the whole-group warning on. That is why only its list starts with
    // the YesNoForm dialog before the confirm.
    const std::vector<TCase> cases = {
        {"delete for good, warned about the fully checked group", paDelete, true,
            {"dialog: YesNoForm", "confirm", "dialog: DeleteFilesForm"}, "delete"},
        {"delete for good, no warning", paDelete, false, {"confirm", "dialog: DeleteFilesForm"},
            "delete"},
        {"to the trash", paRecycleBin, false, {"confirm", "dialog: DeleteFilesForm"}, "delete"},
        {"links", paSymbolicLinks, false, {"confirm", "dialog: DeleteFilesForm"},
            "create symbolic links"},
    };
    // Each case builds, scans and saves its own tree and removes it at the end, so no case sees
    // files another case changed.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Label);
        const std::string saved = FTree.Path("results.twrk");
        {
            // Scanned and autochecked: a/beach.jpg is the kept file of group 1.
            TTestMainForm& form = Open();
            MakeTree(form);
            ScanAndWait(form);
            ASSERT_EQ(Rows(form), testing_support::MakeTreeRows);
            FQuestions.AnswerSaveFile(saved);
            Action(form, "ActionSaveAsProject")->trigger();
            FForm->close();
            FForm.reset();
        }
        const std::string kept = FScanRoot + "a/beach.jpg";
        // The kept, unchecked file of group 1 is removed after the save, so the open must report
        // it as gone.
        ASSERT_TRUE(fs::remove(kept));

        FQuestions = TScriptedQuestions();
        TTestMainForm& form = Open();
        std::string message;
        FQuestions.AnswerOpenFile(saved);
        // This answer takes the warning box shown while opening and closes it with OK.
        FQuestions.AnswerDialog(ReadMessage(message));
        Action(form, "ActionOpenProject")->trigger();
        EXPECT_EQ(message,
            "Warning: 1 file listed in the project no longer exists:\r\n\r\n" + kept +
                "\r\n\r\nIt is left out of the results.\r\nPerform does not delete, move or link "
                "the checked files of a group that lost its unchecked file.");
        // Group 1 has lost its unchecked copy, so both copies left in it are checked.
        const std::vector<std::string> opened = {
            "1: b/beach.jpg 1",
            "1: b/old/beach copy.jpg 1",
            "2: a/report.pdf 0",
            "2: c/report.pdf 1",
            "3: m/song (1).mp3 1",
            "3: m/song.mp3 0",
        };
        EXPECT_EQ(Rows(form), opened);

        // Perform as the user would answer it.
        AppSettings.ShowMoveWarning = false;
        AppSettings.ShowDelWholeGroupWarning = c.WholeGroupWarning;
        AppSettings.PerformAction = c.Action;
        FQuestions = TScriptedQuestions();
        // When the whole-group warning is on, it comes first and is answered Yes, so Perform goes
        // on to the confirm.
        if (c.WholeGroupWarning) {
            FQuestions.AnswerDialog([](QObject*) { return int(TYesNoForm::mrYes); });
        }
        FQuestions.AnswerConfirm(true);
        std::vector<std::string> log;
        // RunToEnd answers the DeleteFilesForm dialog and fills log with its lines.
        FQuestions.AnswerDialog(testing_support::RunToEnd(log));
        form.findChild<QPushButton*>(QStringLiteral("PerformActionButton"))->click();

        std::vector<std::string> asked;
        // Reduces each question asked to a word: "dialog: " with its text, "confirm", or the plain
        // text for any other kind.
        for (const TScriptedQuestions::TAsked& question : FQuestions.Asked()) {
            asked.push_back(question.Kind == TScriptedQuestions::qkDialog
                    ? "dialog: " + question.Text
                    : question.Kind == TScriptedQuestions::qkConfirm ? "confirm"
                                                                     : question.Text);
        }
        EXPECT_EQ(asked, c.Asked);
        EXPECT_EQ(FQuestions.Unexpected(), 0);
        // The only copies left of the beach are where they were, still checked; the other
        // groups were worked on.
        for (const char* copy : {"b/beach.jpg", "b/old/beach copy.jpg"}) {
            // symlink_status does not follow links, so a copy replaced by a link would not count
            // as a regular file. The one check covers delete, trash and links alike.
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(FScanRoot + copy))) << copy;
            const std::string line =
                "Cannot " + c.Word + " ( " + NoKeptCopyReason + " ):  " + FScanRoot + copy;
            EXPECT_NE(std::find(log.begin(), log.end(), line), log.end()) << line;
        }
        // c/report.pdf was checked in group 2, so it was worked on; the unchecked a/report.pdf
        // stays.
        EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(FScanRoot + "c/report.pdf")));
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(FScanRoot + "a/report.pdf")));
        // The rows of files that were worked on leave the grid, while the refused beach copies
        // stay, still checked.
        EXPECT_EQ(Rows(form),
            (std::vector<std::string> {"1: b/beach.jpg 1", "1: b/old/beach copy.jpg 1",
                "2: a/report.pdf 0", "3: m/song.mp3 0"}));

        FForm->close();
        FForm.reset();
        // The scanned tree and the project file are removed, so the next case starts from scratch.
        fs::remove_all(FTree.Path("scan"));
        fs::remove(saved);
    }
}

TEST_F(ProjectCommands, AFileEditedAfterItsScanKeepsItsBytesHoweverTheProjectWasSavedOrCopied)
{
    namespace fs = std::filesystem;
    // A checked file is edited in place, keeping its size and times, as sync tools and some
    // editors do; the project that is opened at last was written after the edit.
    struct TCase {
        const char* Name;
        int Method;
        bool EditBeforeFirstSave;
        // SavedAgain and Copied both make the last project file younger than the edit, written
        // either by the window or by a file copy.
        bool SavedAgain; // opened after the edit and saved under another name
        bool Copied; // copied over itself after the edit, as cp or a sync tool does
    };
    // The four cases cover each method index from 0 to 3. Each edits the first checked file,
    // either before the first save or after it.
    const std::vector<TCase> cases = {
        {"similar names, edited between the scan and the first save", 2, true, false, false},
        {"similar files, edited, then the project saved again", 1, false, true, false},
        {"equal sizes, edited, then the project file copied", 3, false, false, true},
        {"equal files, edited between the scan and the first save", 0, true, false, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::string saved = FTree.Path("results.twrk");
        std::vector<std::string> checked;
        std::string edited;
        // The lambda reads edited when it is called, not when it is made; edited is only filled in
        // after the scan.
        const auto edit = [&] {
            FTree.OverwriteKeepingTimes("scan/" + edited, 3, "EDIT");
            FTree.WaitForLaterChangeTime("scan/" + edited);
        };
        // Replaces the current window with a new one that opens path. It expects exactly one
        // changed-since-scan warning naming the edited file and returns the new window.
        const auto reopen = [&](const std::string& path) -> TTestMainForm& {
            FForm->close();
            FForm.reset();
            FQuestions = TScriptedQuestions();
            TTestMainForm& form = Open();
            std::string message;
            FQuestions.AnswerOpenFile(path);
            FQuestions.AnswerDialog(ReadMessage(message));
            Action(form, "ActionOpenProject")->trigger();
            EXPECT_EQ(message,
                "Warning: 1 file listed in the project has changed since the scan:\r\n\r\n" +
                    FScanRoot + edited + "\r\n\r\nPerform does not delete, move or link it.");
            return form;
        };
        {
            TTestMainForm& form = Open();
            MakeTree(form);
            AppSettings.FindMode = std::uint8_t(c.Method);
            form.findChild<QComboBox*>(QStringLiteral("CompareMethod"))->setCurrentIndex(c.Method);
            ScanAndWait(form);
            // Rows not ending in '0' are checked. The path lies between the first space and the
            // last two characters: "1: b/beach.jpg 1" gives substr(3, 16 - 2 - 3), which is
            // "b/beach.jpg".
            for (const std::string& row : Rows(form)) {
                if (row.back() != '0') {
                    checked.push_back(
                        row.substr(row.find(' ') + 1, row.size() - row.find(' ') - 3));
                }
            }
            // At least two checked files are needed: the first is edited, and the others show that
            // Perform still deletes what did not change.
            ASSERT_GE(checked.size(), 2u);
            edited = checked.front();
            if (c.EditBeforeFirstSave) {
                edit();
            }
            FQuestions.AnswerSaveFile(saved);
            Action(form, "ActionSaveAsProject")->trigger();
            ASSERT_TRUE(fs::is_regular_file(saved));
        }
        // In these cases the edit happens after the first save, once results.twrk's change time
        // lies behind.
        if (!c.EditBeforeFirstSave) {
            FTree.WaitForLaterChangeTime("results.twrk");
            edit();
        }
        // The edited bytes are read now, so they can be compared after Perform.
        const std::string bytes = FTree.ReadFile("scan/" + edited);
        // The project is opened (with its warning) and saved as again.twrk; saved now names that
        // file.
        if (c.SavedAgain) {
            reopen(saved);
            saved = FTree.Path("again.twrk");
            FQuestions.AnswerSaveFile(saved);
            Action(*FForm, "ActionSaveAsProject")->trigger();
            ASSERT_TRUE(fs::is_regular_file(saved));
        }
        // The copy is renamed over the project, so the project file becomes a new file with the
        // same bytes.
        if (c.Copied) {
            fs::copy_file(saved, FTree.Path("copy.tmp"));
            fs::rename(FTree.Path("copy.tmp"), saved);
        }
        TTestMainForm& form = reopen(saved);

        // "Delete Checked Files", for good.
        AppSettings.ShowMoveWarning = false;
        AppSettings.ShowDelWholeGroupWarning = false;
        AppSettings.PerformAction = paDelete;
        FQuestions = TScriptedQuestions();
        FQuestions.AnswerConfirm(true);
        std::vector<std::string> log;
        FQuestions.AnswerDialog(testing_support::RunToEnd(log));
        form.findChild<QPushButton*>(QStringLiteral("PerformActionButton"))->click();
        EXPECT_EQ(FQuestions.Unexpected(), 0);

        // The edited bytes are where they were; the other checked files are gone.
        EXPECT_EQ(FTree.ReadFile("scan/" + edited), bytes);
        const std::string line =
            "Cannot delete ( " + ChangedSinceScanReason + " ):  " + FScanRoot + edited;
        EXPECT_NE(std::find(log.begin(), log.end(), line), log.end()) << line;
        // Index 0 is the edited file; every other checked file must be gone.
        for (std::size_t k = 1; k < checked.size(); ++k) {
            EXPECT_FALSE(fs::exists(fs::symlink_status(FScanRoot + checked[k]))) << checked[k];
        }
        FForm->close();
        FForm.reset();
        // Both possible project names are removed, since only the SavedAgain case writes
        // again.twrk.
        fs::remove_all(FTree.Path("scan"));
        fs::remove(FTree.Path("results.twrk"));
        fs::remove(FTree.Path("again.twrk"));
        FQuestions = TScriptedQuestions();
    }
}

TEST_F(ProjectCommands, AnExportSaysHowManyNamesItCouldNotWriteExactly)
{
    TTestMainForm& form = Open();
    MakeTree(form);
    // Two copies whose name holds a byte that is not UTF-8.
    FTree.AddFileOfSize("scan/x/na\xEFve.bin", 3000, 7);
    FTree.AddFileOfSize("scan/y/na\xEFve.bin", 3000, 7);
    ScanAndWait(form);
    // The same two names must be reported once for each format.
    for (const char* chosen : {"found.csv", "found.xml"}) {
        FQuestions = TScriptedQuestions();
        std::string message;
        FQuestions.AnswerSaveFile(FTree.Path(chosen));
        FQuestions.AnswerDialog(ReadMessage(message));
        Action(form, "MenuFileExport")->trigger();
        // InexactNamesText builds the expected text from the count of inexact names, here the 2
        // copies, and the chosen path.
        EXPECT_EQ(message, "Warning: " + InexactNamesText(2, FTree.Path(chosen))) << chosen;
        EXPECT_EQ(FQuestions.Unexpected(), 0);
    }
}

TEST_F(ProjectCommands, ManyFilesGoneAreCountedAndTheFirstOnesNamed)
{
    // Twelve groups of two, listed as a scan lists them; every file but the two of the last
    // group goes.
    testing_support::TResults results;
    TDFinder& finder = results.Finder;
    std::vector<std::string> gone;
    // Twelve groups of two files, where g < 11 sends both files of groups 0 to 10 into gone: 22
    // paths in all.
    for (int g = 0; g < 12; ++g) {
        TDGroup* group = results.NewGroup();
        for (const char* copy : {"a", "b"}) {
            const std::string path =
                FTree.AddFile("files/" + std::to_string(g) + copy + ".txt", "x");
            results.Add(group, path, false);
            if (g < 11) {
                gone.push_back(path);
            }
        }
    }
    TProject project;
    std::string error;
    const std::string saved = FTree.Path("many.twrk");
    // The project is written through TProject directly, with default settings, and not by the
    // window.
    ASSERT_TRUE(project.SaveAs(saved, finder, TSettings::Defaults(), error)) << error;
    for (const std::string& path : gone) {
        ASSERT_TRUE(std::filesystem::remove(path));
    }

    TTestMainForm& form = Open();
    std::string message;
    // This answer only reads the message. It returns 1 without clicking anything.
    FQuestions.AnswerDialog([&message](QObject* dialog) {
        auto* box = qobject_cast<TMessageForm*>(dialog);
        EXPECT_NE(box, nullptr);
        message = box != nullptr ? box->Message->text().toStdString() : "";
        return 1;
    });
    ASSERT_TRUE(form.OpenProjectFile(saved));
    // 22 files are gone; only the first 20 are named, and the remaining 22 - 20 = 2 are counted in
    // the "... and 2 more." line.
    std::string expected = "22 files listed in the project no longer exist:\r\n";
    for (std::size_t k = 0; k < 20; ++k) {
        expected += "\r\n" + gone[k];
    }
    expected += "\r\n... and 2 more.\r\n\r\nThey are left out of the results.\r\nPerform does "
                "not delete, move or link the checked files of a group that lost its unchecked "
                "file.";
    EXPECT_EQ(message, expected);
    // Only the last group, whose two files both remain, is shown.
    EXPECT_EQ(form.DupGrid->RowCount(), 2);
    EXPECT_EQ(FQuestions.Unexpected(), 0);
}

TEST_F(ProjectCommands, SaveAndSaveAsAskForANameOnceAndKeepCaptionAndRecentFilesOnFailure)
{
    TTestMainForm& form = Open();
    MakeTree(form);
    ScanAndWait(form);
    // blocked is a file, so a path below it cannot be created.
    const std::string blocked = FTree.AddFile("blocked", "a file, not a folder");
    const std::string unwritable = blocked + "/results.twrk";

    // Untitled: Save asks for a name, proposing untitled.twrk; Cancel changes nothing.
    FQuestions = TScriptedQuestions();
    // An empty answer stands for Cancel. Exactly one Save As question is asked, proposing
    // untitled.twrk, and the caption keeps its '*'.
    FQuestions.AnswerSaveFile("");
    Action(form, "ActionSaveProject")->trigger();
    ASSERT_EQ(FQuestions.Asked().size(), 1u);
    EXPECT_EQ(FQuestions.Asked()[0].Kind, TScriptedQuestions::qkSaveFile);
    EXPECT_EQ(FQuestions.Asked()[0].Text, "Save Project As");
    EXPECT_EQ(FQuestions.Asked()[0].Initial, "untitled.twrk");
    EXPECT_EQ(Caption(form), "[untitled.twrk] *");

    // A name that cannot be written: one error; caption and recent files as they were.
    FQuestions = TScriptedQuestions();
    FQuestions.AnswerSaveFile(unwritable);
    Action(form, "ActionSaveAsProject")->trigger();
    std::vector<std::string> errors = FQuestions.AskedTexts(TScriptedQuestions::qkError);
    ASSERT_EQ(errors.size(), 1u);
    // rfind with position 0 tests that the error text starts with this sentence.
    EXPECT_EQ(errors[0].rfind("Error while saving " + unwritable, 0), 0u) << errors[0];
    EXPECT_EQ(Caption(form), "[untitled.twrk] *");
    EXPECT_TRUE(form.MRU->FileList().empty());
    // Save tries the chosen name again without asking.
    Action(form, "ActionSaveProject")->trigger();
    // A second error but no second name question: the chosen name is kept even though writing it
    // failed.
    EXPECT_EQ(FQuestions.AskedTexts(TScriptedQuestions::qkError).size(), 2u);
    EXPECT_EQ(FQuestions.AskedTexts(TScriptedQuestions::qkSaveFile).size(), 1u);
    EXPECT_EQ(form.StatusProgressBar->maximum(), 100); // the busy display is over

    // A good name: the caption names it without the mark, and it heads the recent files.
    const std::string good = FTree.Path("good.twrk");
    FQuestions = TScriptedQuestions();
    FQuestions.AnswerSaveFile(good);
    Action(form, "ActionSaveAsProject")->trigger();
    EXPECT_TRUE(FQuestions.AskedTexts(TScriptedQuestions::qkError).empty());
    EXPECT_EQ(Caption(form), "[" + good + "]");
    EXPECT_EQ(form.MRU->FileList().front(), good);
    // Toggling a check marks the project changed with '*', and Save on a named project clears it
    // without asking for a name.
    form.DupGrid->SelectRow(0);
    form.DupGrid->ToggleSelectedCheck();
    EXPECT_EQ(Caption(form), "[" + good + "] *");
    Action(form, "ActionSaveProject")->trigger();
    EXPECT_EQ(Caption(form), "[" + good + "]");
    EXPECT_EQ(FQuestions.AskedTexts(TScriptedQuestions::qkSaveFile).size(), 1u);
}

TEST_F(ProjectCommands, AProjectThatCannotBeReadLeavesTheResultsAsTheyWere)
{
    TTestMainForm& form = Open();
    MakeTree(form);
    ScanAndWait(form);
    const std::vector<std::string> rows = Rows(form);
    // A plain text file that cannot be read as a project.
    const std::string damaged = FTree.AddFile("damaged.twrk", "not a project at all");
    // The expected caption at the end has no '*' after this call, so it shows that the failed open
    // leaves the caption as it was.
    form.UpdateCaption(false);
    // Results are shown, so opening asks first; the Yes lets the open be tried.
    FQuestions.AnswerConfirm(true);
    // OpenProjectFile reports the failure by returning false and by exactly one error.
    EXPECT_FALSE(form.OpenProjectFile(damaged));
    const std::vector<std::string> errors = FQuestions.AskedTexts(TScriptedQuestions::qkError);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("Error while opening " + damaged, 0), 0u) << errors[0];
    EXPECT_EQ(Rows(form), rows);
    EXPECT_EQ(Caption(form), "[untitled.twrk]");
    EXPECT_TRUE(form.MRU->FileList().empty());
}

TEST_F(ProjectCommands, TheLastProjectOpensAtStartWhenTheOptionsAskForIt)
{
    const std::string saved = FTree.Path("last.twrk");
    {
        TTestMainForm& form = Open();
        MakeTree(form);
        ScanAndWait(form);
        FQuestions.AnswerSaveFile(saved);
        Action(form, "ActionSaveAsProject")->trigger();
        FForm->close();
        FForm.reset();
    }
    struct TCase {
        const char* Label;
        bool Option;
        bool Present;
        std::size_t Rows;
    };
    // Rows is 7 when the last project must open and 0 when the option is off or the file is
    // missing.
    const std::vector<TCase> cases = {
        {"asked for", true, true, 7},
        {"not asked for", false, true, 0},
        {"asked for, but gone", true, false, 0},
    };
    // The copy in kept restores saved for each case that needs the file to be present.
    const std::string kept = FTree.Path("kept.twrk");
    std::filesystem::copy_file(saved, kept);
    for (const TCase& c : cases) {
        std::filesystem::remove(saved);
        if (c.Present) {
            std::filesystem::copy_file(kept, saved);
        }
        // The option is written through RegWriteBool before the window is built.
        ASSERT_TRUE(RegWriteBool("Settings", "LoadLastProject", c.Option));
        FQuestions = TScriptedQuestions();
        TTestMainForm& form = Open();
        // The grid stays empty until the window is shown.
        EXPECT_EQ(form.DupGrid->RowCount(), 0) << c.Label; // not before the window shows
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        // When rows are expected, the test waits for them; otherwise sendPostedEvents runs any
        // posted events, so an open that was queued would have taken place before the count.
        if (c.Rows > 0) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return form.DupGrid->RowCount() > 0; }));
        } else {
            QCoreApplication::sendPostedEvents();
        }
        EXPECT_EQ(std::size_t(form.DupGrid->RowCount()), c.Rows) << c.Label;
        // No question or error is asked, even when the last project is gone.
        EXPECT_TRUE(FQuestions.Asked().empty()) << c.Label;
        FForm->close();
        FForm.reset();
    }
}

TEST_F(ProjectCommands, TheSimilarityColumnsLowBoundFollowsTheStoredAndEveryOpenedSimilarity)
{
    // Two projects kept with their own similarity.
    const std::string at90 = FTree.Path("at90.twrk");
    const std::string at99 = FTree.Path("at99.5.twrk");
    {
        TTestMainForm& form = Open();
        auto* similarity = form.findChild<QDoubleSpinBox*>(QStringLiteral("SimilaritySpinEdit"));
        // Each project is saved with its own value in the similarity box.
        for (const auto& [value, file] : {std::pair {90.0, at90}, std::pair {99.5, at99}}) {
            similarity->setValue(value);
            FQuestions.AnswerSaveFile(file);
            form.ActionSaveAsProjectExecute();
        }
        FForm->close();
        FForm.reset();
    }
    // The stored similarity of 80 is what the window starts with, under default settings.
    ASSERT_TRUE(RegWriteFloat("Settings", "Similarity", 80.0));
    AppSettings = TSettings::Defaults();
    FQuestions = TScriptedQuestions();

    TTestMainForm& form = Open();
    auto lowBound = [&] { return form.DupGrid->Model().SimilarityLowBound(); };
    // The bounds seen are 80 → 81, 90 → 91 and 99.5 → 96.
    EXPECT_EQ(lowBound(), 81); // from the stored similarity, at start
    ASSERT_TRUE(form.OpenProjectFile(at90));
    EXPECT_EQ(lowBound(), 91);
    ASSERT_TRUE(form.OpenProjectFile(at99));
    EXPECT_EQ(lowBound(), 96); // 99 and above: the column's own bound
    // Through "Reopen", the most recent but one.
    form.findChild<QMenu*>(QStringLiteral("MenuFileReopen"))->actions().at(1)->trigger();
    EXPECT_EQ(form.MRU->FileList().front(), at90);
    EXPECT_EQ(lowBound(), 91);
    EXPECT_TRUE(FQuestions.Asked().empty());
}

TEST_F(ProjectCommands, SaveAsAndExportNeverWriteThroughALinkThatAnotherUserPutInASharedFolder)
{
    // Another user's link, in a folder like /tmp, to a file of the user's: chosen in Save
    // Project As and in Export, it is refused with the reason, and the file keeps its bytes.
    const std::string important = FTree.AddFile("home/important.txt", "keep me\n");
    // AddPlantedLink returns an empty path when the link cannot be given to another user, and the
    // test is skipped then.
    const std::string planted = FTree.AddPlantedLink("shared/p.twrk", important);
    const std::string plantedCsv = FTree.AddPlantedLink("shared/p.csv", important);
    if (planted.empty()) {
        GTEST_SKIP() << "only the administrator can give a link to another user";
    }
    TTestMainForm& form = Open();
    MakeTree(form);
    ScanAndWait(form);
    // The expected reason is the system error text for ForeignLinkCode.
    const std::string reason = platform::TSysError {platform::ForeignLinkCode}.Text();

    FQuestions = TScriptedQuestions();
    FQuestions.AnswerSaveFile(planted);
    Action(form, "ActionSaveAsProject")->trigger();
    FQuestions.AnswerSaveFile(plantedCsv);
    form.findChild<QAction*>(QStringLiteral("MenuFileExport"))->trigger();

    const std::vector<std::string> errors = FQuestions.AskedTexts(TScriptedQuestions::qkError);
    ASSERT_EQ(errors.size(), 2u);
    // The Save As error must match exactly, while the Export error only has to contain the same
    // text.
    EXPECT_EQ(errors[0], "Error while saving " + planted + "\r\n" + reason);
    EXPECT_NE(
        errors[1].find("Error while saving " + plantedCsv + "\r\n" + reason), std::string::npos)
        << errors[1];
    // The linked file keeps its bytes, and the link still points at it.
    EXPECT_EQ(FTree.ReadFile("home/important.txt"), "keep me\n");
    EXPECT_EQ(std::filesystem::read_symlink(planted), important);
    // Both refusals leave the caption marked and the recent files empty.
    EXPECT_EQ(Caption(form), "[untitled.twrk] *");
    EXPECT_TRUE(form.MRU->FileList().empty());
}

TEST_F(ProjectCommands, ExportWritesTheResultsAsXmlOrCsv)
{
    TTestMainForm& form = Open();
    MakeTree(form);
    ScanAndWait(form);
    struct TCase {
        const char* Chosen;
        bool Written;
        std::size_t Errors;
    };
    // The type follows the extension whatever its case. "found.txt" is refused with one error, and
    // an empty name stands for Cancel: nothing is written and no error is shown.
    const std::vector<TCase> cases = {
        {"found.csv", true, 0},
        {"found.XML", true, 0},
        {"found.txt", false, 1},
        {"", false, 0},
    };
    for (const TCase& c : cases) {
        FQuestions = TScriptedQuestions();
        // An empty name is passed on as is, not as a path inside the tree.
        const std::string path = *c.Chosen ? FTree.Path(c.Chosen) : "";
        FQuestions.AnswerSaveFile(path);
        form.findChild<QAction*>(QStringLiteral("MenuFileExport"))->trigger();
        EXPECT_EQ(!path.empty() && FTree.Exists(c.Chosen), c.Written) << c.Chosen;
        EXPECT_EQ(FQuestions.AskedTexts(TScriptedQuestions::qkError).size(), c.Errors) << c.Chosen;
    }
    EXPECT_NE(FTree.ReadFile("found.csv").find("beach copy.jpg"), std::string::npos);
    // The XML export must begin with "<?xml".
    EXPECT_EQ(FTree.ReadFile("found.XML").rfind("<?xml", 0), 0u);
    EXPECT_EQ(Caption(form), "[untitled.twrk] *"); // an export is no save
}

TEST_F(ProjectCommands, TheRealSaveAndExportDialogsStartInDocumentsAndAddTheTypesExtension)
{
    TTestMainForm& form = Open();
    MakeTree(form);
    ScanShowing(form, testing_support::MakeTreeRows);
    TRealFilePickers dialogs;
    dialogs.SetMainWindow(&form);
    TScopedQuestions answering(dialogs);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.activateWindow();
    // chopped(1) drops the last character of FDocuments, so the string compares equal to the
    // dialog's absolutePath().
    const QString documents = QString::fromStdString(FDocuments).chopped(1);

    // Ctrl+S on a new project: the name typed without an extension is saved as a project.
    QString startedIn;
    // The handler runs for the next file dialog only. It records the folder the dialog starts in
    // and types the name with type 0 chosen.
    OnNextFilePicker([&startedIn](QFileDialog* picker) {
        startedIn = picker->directory().absolutePath();
        TypeAndSave(picker, 0, QStringLiteral("photo-cleanup"));
    });
    // Ctrl+S on an untitled project opens the Save As dialog; the typed name gets .twrk, and no
    // file without the extension is made.
    QTest::keyClick(&form, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(startedIn.toStdString(), documents.toStdString());
    const std::string project = FDocuments + "photo-cleanup.twrk";
    EXPECT_TRUE(std::filesystem::is_regular_file(project));
    EXPECT_FALSE(std::filesystem::exists(FDocuments + "photo-cleanup"));
    EXPECT_EQ(Caption(form), "[" + project + "]");
    EXPECT_EQ(form.MRU->FileList().front(), project);

    // Export with the CSV type chosen: the name typed without an extension is written as CSV.
    startedIn.clear();
    // The Export dialog must also start in Documents, and type 1 makes the typed name be written
    // as dups.csv.
    OnNextFilePicker([&startedIn](QFileDialog* picker) {
        startedIn = picker->directory().absolutePath();
        TypeAndSave(picker, 1, QStringLiteral("dups"));
    });
    Action(form, "MenuFileExport")->trigger();
    EXPECT_EQ(startedIn.toStdString(), documents.toStdString());
    EXPECT_NE(FTree.ReadFile("Documents/dups.csv").find("beach copy.jpg"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(FDocuments + "dups"));
    // The real dialogs report no error along the way.
    EXPECT_EQ(dialogs.Errors, std::vector<std::string> {});
}

} // namespace
