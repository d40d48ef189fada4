// The main window's Perform command on real scan results: each action's effect on the files,
// the grid, the check states and the counts; the questions the window asks for each action;
// a failed file that stays checked; Stop during a run; the refill after Perform.
#include "engine/DFinder.h"
#include "engine/Questions.h"
#include "engine/SettingsUnit.h"
#include "engine/ZYUtils.h"
#include "platform/SysCalls.h"
#include "tests/support/DriveImage.h"
#include "tests/ui/HeldUnlinks.h"
#include "tests/ui/ScanWindowFixture.h"
#include "toolkit/NextGrid.h"
#include "ui/DeleteFilesUnit.h"
#include "ui/FileWork.h"
#include "ui/MsgDlg.h"
#include "ui/YesNoUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using testing_support::RunToEnd;
using testing_support::THeldUnlinks;
using testing_support::TTestEnvironment;
using testing_support::TTestMainForm;

using Perform = TScanWindowTest;

const std::vector<std::string>& ScannedRows = testing_support::MakeTreeRows;

// The kept files only, once every checked file has left the results.
const std::vector<std::string> KeptRows = {
    "1: a/beach.jpg 0",
    "2: a/report.pdf 0",
    "3: m/song.mp3 0",
};

// Reads the window's count label by its object name, so tests compare the text the user sees
// rather than any internal counter.
std::string Counts(TMainForm& form)
{
    return form.findChild<QLabel*>(QStringLiteral("DupListPanel"))->text().toStdString();
}

// Builds the label text the window is expected to show, with sizes passed through the same
// FormatByteSize as the code under test. For example, CountsText(4, 4007, 7, 7013) describes the
// fresh scan: 4 checked files of 4007 bytes out of 7 duplicated files of 7013 bytes.
std::string CountsText(int checked, std::int64_t checkedSize, int files, std::int64_t size)
{
    return "Check the files to be moved/deleted: " + std::to_string(checked) + " files checked (" +
        FormatByteSize(checkedSize) + ") / Duplicated files: " + std::to_string(files) + " (" +
        FormatByteSize(size) + ")";
}

// Every file below folder, relative to it and sorted; a symbolic link as "name -> its text".
std::vector<std::string> FilesBelow(const std::string& folder)
{
    // Only symbolic links and regular files are listed, so emptied folders leave no trace and
    // "folder removed" must be tested separately.
    std::vector<std::string> files;
    // The error_code overloads keep a vanished or unreadable entry from throwing in the middle of
    // a test.
    std::error_code error;
    // A missing folder yields an empty list, which lets a refused run's target be checked against
    // {} even if it was never created.
    if (!fs::exists(folder, error)) {
        return files;
    }
    for (auto it = fs::recursive_directory_iterator(folder, error);
         it != fs::recursive_directory_iterator(); it.increment(error)) {
        // lexically_relative works on the strings alone, so "/s/scan/b/old/x" below "/s/scan/"
        // becomes "b/old/x" without touching the disk.
        const std::string relative = it->path().lexically_relative(folder).string();
        if (it->is_symlink()) {
            // read_symlink gives the link's stored text, not its resolved target, so a relative
            // link reads e.g. "b/beach.jpg -> ../a/beach.jpg".
            files.push_back(relative + " -> " + fs::read_symlink(it->path()).string());
        } else if (it->is_regular_file()) {
            files.push_back(relative);
        }
    }
    // Sorting makes the result independent of directory iteration order, so it can be compared to
    // a literal vector.
    std::sort(files.begin(), files.end());
    return files;
}

std::set<std::string> TrashedNames()
{
    // A set of the names in the user's trash, so a test can subtract whatever was already there
    // before its own run.
    const std::vector<std::string> names = FilesBelow(TTestEnvironment::DataHome() + "Trash/files");
    return {names.begin(), names.end()};
}

QPushButton* Button(QWidget& form, const char* name)
{
    // findChild returns nullptr when no button has that object name, so a renamed button shows up
    // as a crash in the calling test.
    return form.findChild<QPushButton*>(QString::fromLatin1(name));
}

// Sets the check state of the row that shows the file (relative to the scanned folder).
void SetCheck(TMainForm& form, const std::string& root, const std::string& relative, int state)
{
    // Every row is tested, so a path that appears in no row changes nothing and a path in several
    // rows changes each of them.
    for (std::int32_t row = 0; row < form.DupGrid->RowCount(); ++row) {
        // root must end with "/" for the plain concatenation to form the full path; FScanRoot is
        // built that way.
        if (form.DupGrid->Record(row)->FullPath() == root + relative) {
            form.DupGrid->Record(row)->CheckState = std::uint8_t(state);
        }
    }
    // The grid's checks and the count label are refreshed explicitly, because writing CheckState
    // alone updates neither.
    form.DupGrid->RefreshChecks();
    form.UpdateCheckedCounts();
}

// A fixture whose helpers drive the window the way a user would: pick an action in the combo box
// and press a named button.
class PerformOnScan : public Perform {
protected:
    // A window with the scan of MakeTree's tree shown and autochecked.
    TTestMainForm& Scanned()
    {
        // Each call opens a fresh window and rebuilds the tree, so a loop that calls it must
        // remove the previous tree and close the previous form first.
        TTestMainForm& form = Open();
        MakeTree(form);
        // Scans and checks that the grid shows exactly ScannedRows before any action is tried.
        ScanShowing(form, ScannedRows);
        return form;
    }

    void ChooseAction(TMainForm& form, TPerformAction action)
    {
        // The combo box's indexes are used directly as TPerformAction values.
        auto* box = form.findChild<QComboBox*>(QStringLiteral("PerformActionComboBox"));
        box->setCurrentIndex(action);
        // activated is emitted by hand because, in Qt, setCurrentIndex alone emits only
        // currentIndexChanged, and the window stores the choice on activated, as the assertion
        // confirms.
        Q_EMIT box->activated(action);
        ASSERT_EQ(AppSettings.PerformAction, action);
    }

    void Click(TMainForm& form, const char* name)
    {
        QPushButton* button = Button(form, name);
        // Asserting first makes a disabled button fail with its name instead of leaving the test
        // to fail later on its effects.
        ASSERT_TRUE(button->isEnabled()) << name;
        button->click();
    }
};

TEST_F(PerformOnScan, EachActionChangesTheFilesAndLeavesTheGridAndTheCountsAsItSays)
{
    // One row per action: what the scanned folder, the target, the trash, the grid and the label
    // hold once the run ends.
    struct TCase {
        const char* Label;
        TPerformAction Action;
        bool KeepFolderStructure;
        std::vector<std::string> ScanAfter; // files of the scanned folder afterwards
        std::vector<std::string> TargetAfter; // below the target ("ROOT" is the scanned folder)
        std::set<std::string> Trashed;
        std::vector<std::string> RowsAfter;
        std::string CountsAfter;
    };
    const std::vector<std::string> all = {"a/beach.jpg", "a/report.pdf", "a/unique.txt",
        "b/beach.jpg", "b/old/beach copy.jpg", "c/report.pdf", "m/song (1).mp3", "m/song.mp3"};
    const std::vector<std::string> kept = {
        "a/beach.jpg", "a/report.pdf", "a/unique.txt", "m/song.mp3"};
    const std::vector<std::string> flat = {
        "beach copy.jpg", "beach.jpg", "report.pdf", "song (1).mp3"};
    // "ROOT" stands for the scanned folder's path without its leading and trailing slash, which is
    // how a structure-keeping move or copy rebuilds it under the target.
    const std::vector<std::string> structured = {"ROOT/b/beach.jpg", "ROOT/b/old/beach copy.jpg",
        "ROOT/c/report.pdf", "ROOT/m/song (1).mp3"};
    // After a move, delete or link the grid holds the three kept files, 3006 bytes in all, with
    // nothing checked; copy leaves the scan's 4 checked of 7.
    const std::string keptCounts = CountsText(0, 0, 3, 3006);
    const std::string scannedCounts = CountsText(4, 4007, 7, 7013);
    const std::vector<TCase> cases = {
        {"to the trash", paRecycleBin, false, kept, {},
            std::set<std::string>(flat.begin(), flat.end()), KeptRows, keptCounts},
        {"for good", paDelete, false, kept, {}, {}, KeptRows, keptCounts},
        {"move, flat", paMove, false, kept, flat, {}, KeptRows, keptCounts},
        {"move, folder structure kept", paMove, true, kept, structured, {}, KeptRows, keptCounts},
        {"copy, flat", paCopy, false, all, flat, {}, ScannedRows, scannedCounts},
        {"copy, folder structure kept", paCopy, true, all, structured, {}, ScannedRows,
            scannedCounts},
        {"links", paSymbolicLinks, false,
            {"a/beach.jpg", "a/report.pdf", "a/unique.txt", "b/beach.jpg -> ../a/beach.jpg",
                "b/old/beach copy.jpg -> ../../a/beach.jpg", "c/report.pdf -> ../a/report.pdf",
                "m/song (1).mp3 -> song.mp3", "m/song.mp3"},
            {}, {}, KeptRows, keptCounts},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Label);
        TTestMainForm& form = Scanned();
        const std::string target = FTree.AddFolder("target");
        // With the recommendation box turned off, only the confirmation and the run dialog are
        // asked, which is all the answers below provide.
        AppSettings.ShowMoveWarning = false;
        AppSettings.KeepFolderStructure = c.KeepFolderStructure;
        form.findChild<QLineEdit*>(QStringLiteral("MoveToFolder"))
            ->setText(QString::fromStdString(target));
        // setText does not emit editingFinished, and the window reads the edit only on that
        // signal, as the following assertion checks.
        Q_EMIT form.findChild<QLineEdit*>(QStringLiteral("MoveToFolder"))->editingFinished();
        ASSERT_EQ(AppSettings.MoveToFolder, target);
        ChooseAction(form, c.Action);
        // Snapshot of the trash before the run, so files from earlier cases or earlier runs do not
        // count as trashed by this one.
        const std::set<std::string> trashedBefore = TrashedNames();

        std::vector<std::string> log;
        // Answers are queued in the order the window is expected to ask: the confirmation, then
        // the run dialog, which RunToEnd lets finish while it records the log.
        FQuestions.AnswerConfirm(true);
        FQuestions.AnswerDialog(RunToEnd(log));
        Click(form, "PerformActionButton");

        // No question arrived without a scripted answer, and every scripted answer was consumed.
        EXPECT_EQ(FQuestions.Unexpected(), 0);
        EXPECT_EQ(FQuestions.AnswersLeft(), 0u);
        EXPECT_EQ(log, std::vector<std::string> {"Operation complete."});
        EXPECT_EQ(FilesBelow(FScanRoot), c.ScanAfter);
        std::vector<std::string> targetAfter;
        // Strips the first and last characters of FScanRoot, e.g. "/tmp/t/scan/" becomes
        // "tmp/t/scan", matching the path the run recreates under the target.
        const std::string root = FScanRoot.substr(1, FScanRoot.size() - 2);
        for (std::string file : c.TargetAfter) {
            if (file.rfind("ROOT/", 0) == 0) {
                // substr(4) keeps the slash after "ROOT", so "ROOT/b/beach.jpg" becomes
                // "tmp/t/scan/b/beach.jpg".
                file = root + file.substr(4);
            }
            targetAfter.push_back(file);
        }
        std::sort(targetAfter.begin(), targetAfter.end());
        EXPECT_EQ(FilesBelow(target), targetAfter);
        std::set<std::string> trashed;
        for (const std::string& name : TrashedNames()) {
            if (trashedBefore.count(name) == 0) {
                trashed.insert(name);
            }
        }
        EXPECT_EQ(trashed, c.Trashed);
        EXPECT_EQ(Rows(form), c.RowsAfter);
        EXPECT_EQ(Counts(form), c.CountsAfter);
        // The " *" suffix marks the results as changed since they were loaded or saved.
        EXPECT_TRUE(form.windowTitle().endsWith(QStringLiteral(" *")));
        EXPECT_TRUE(Button(form, "PerformActionButton")->isEnabled());

        // Each case tears down its window, its scanned tree and its target, so the next case's
        // Scanned and AddFolder start from nothing.
        FForm->close();
        FForm.reset();
        fs::remove_all(FTree.Path("scan"));
        fs::remove_all(target);
    }
}

// The questions as asked: "kind: text" (a dialog by its object name).
std::vector<std::string> AskedList(const TScriptedQuestions& questions)
{
    // Turns the recorded questions into "kind: text" strings in the order they were asked, so one
    // EXPECT_EQ checks both the sequence and the wording.
    std::vector<std::string> asked;
    for (const TScriptedQuestions::TAsked& question : questions.Asked()) {
        const char* kind = "";
        switch (question.Kind) {
        case TScriptedQuestions::qkError:
            kind = "error: ";
            break;
        case TScriptedQuestions::qkConfirm:
            kind = "confirm: ";
            break;
        case TScriptedQuestions::qkBrowseForFolder:
            kind = "folder: ";
            break;
        case TScriptedQuestions::qkDialog:
            kind = "dialog: ";
            break;
        // Any other kind is labelled "other: " so an unforeseen question still shows up in the
        // comparison.
        default:
            kind = "other: ";
            break;
        }
        asked.push_back(kind + question.Text);
    }
    return asked;
}

// The Yes/No form: keeps its text and answers.
TScriptedQuestions::TDialogAnswer YesNo(std::string& text, bool yes)
{
    // text is captured by reference, so the caller's string must outlive the queued answer; here
    // it lives in TAnswers for the whole case.
    return [&text, yes](QObject* dialog) {
        auto* form = qobject_cast<TYesNoForm*>(dialog);
        EXPECT_NE(form, nullptr);
        if (form == nullptr) {
            // 0 is returned when the dialog is not a Yes/No form, after the failed expectation has
            // been recorded.
            return 0;
        }
        EXPECT_EQ(form->parentWidget(), dialog->parent());
        text = form->Text();
        // The form's own result codes are passed back as the dialog's result, as if the user had
        // pressed Yes or No.
        return int(yes ? TYesNoForm::mrYes : TYesNoForm::mrNo);
    };
}

// The trash recommendation's box: keeps its caption and text, ticks the don't-show-again box
// when asked to, and presses the button.
TScriptedQuestions::TDialogAnswer Recommendation(std::string& text, bool tick, const char* button)
{
    // Drives the real message form rather than returning a code, so the don't-show-again box and
    // the button's own handler run exactly as they would for a user.
    return [&text, tick, button](QObject* dialog) {
        auto* form = qobject_cast<TMessageForm*>(dialog);
        EXPECT_NE(form, nullptr);
        if (form == nullptr) {
            return 0;
        }
        // The form is shown before its checkbox and button are used, as they would be for a user.
        form->show();
        // Caption and message are joined as "caption: message", which is the shape of the
        // recommendation string the test expects.
        text = form->windowTitle().toStdString() + ": " + form->Message->text().toStdString();
        EXPECT_NE(form->DontShowAgain, nullptr);
        if (form->DontShowAgain != nullptr && tick) {
            form->DontShowAgain->setChecked(true);
        }
        Button(*form, button)->click();
        // The result is whatever the pressed button set on the form, so OK and Cancel are decided
        // by the form itself.
        return form->result();
    };
}

TEST_F(PerformOnScan, TheWindowAsksItsQuestionsInTheirOrderForEachAction)
{
    // The expected texts are written with "\r\n"; for the Yes/No form the carriage returns are
    // removed before comparison.
    const std::string recommendation =
        "Warning: We reccomend you to use the Recycle Bin to move/delete the files.\r\nIf you "
        "have deleted something by mistake you can easily restore it.\r\nOnce you are sure that "
        "the deleted files are not needed,\r\nyou can permanently delete them by emptying the "
        "recycle bin.\r\n\r\nDo you still want to continue?";
    const std::string sameNames =
        "There are files with the same names in your selection\r\nand they will be overwritten "
        "in the target, because \"Keep folder structure\" option is unchecked!\r\n\r\nDo you "
        "still want to continue?";
    // The "2" in the text is the number of the group whose files are all checked: the report
    // group, once a/report.pdf is checked too.
    const std::string wholeGroup = "In the following groups all files are marked for "
                                   "delete/move:\r\n\r\n2\r\n\r\nDo you still want to continue?";
    const std::string trash =
        "confirm: Do you want to delete all checked files to the Recycle Bin?";
    const std::string forGood = "confirm: Do you want to delete permanently all checked files?";
    const std::string links = "confirm: Do you really want to create symbolic links of the "
                              "checked duplicate files to the first unchecked file in each group?";
    // Builds the move and copy confirmation for a given target, e.g. transfer("copy", target) for
    // the flat copy case.
    auto transfer = [](const char* verb, const std::string& folder) {
        return std::string("confirm: Do you really want to ") + verb +
            " all selected files(s)\r\nfrom all duplicate groups to " + folder + " ?";
    };
    const std::string dialog = "dialog: DeleteFilesForm";

    // What the answers capture while the window runs: the Yes/No text, the recommendation's
    // caption and text, and the run's log.
    struct TAnswers {
        std::string YesNoText;
        std::string RecommendationText;
        std::vector<std::string> Log;
    };
    struct TCase {
        const char* Label;
        TPerformAction Action;
        bool KeepFolderStructure;
        // What the user does before Perform: checks rows, types the target.
        std::function<void(TMainForm&, const std::string& root, const std::string& target)> Before;
        std::function<void(TScriptedQuestions&, TAnswers&, const std::string& target)> Answer;
        std::function<std::vector<std::string>(const std::string& target)> Asked;
        std::string YesNoText;
        std::string RecommendationText;
        bool Ran;
        bool ShowMoveWarningAfter;
    };
    auto nothing = [](TMainForm&, const std::string&, const std::string&) {};
    // Clears the edit with Ctrl+A and Backspace, types the text and leaves with Tab, so the window
    // sees real key input and a real loss of focus.
    auto typeTarget = [](const std::string& text) {
        return [text](TMainForm& form, const std::string&, const std::string&) {
            auto* edit = form.findChild<QLineEdit*>(QStringLiteral("MoveToFolder"));
            edit->setFocus();
            QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(edit, Qt::Key_Backspace);
            QTest::keyClicks(edit, QString::fromStdString(text));
            QTest::keyClick(edit, Qt::Key_Tab);
        };
    };
    auto setTarget = [](TMainForm& form, const std::string&, const std::string& target) {
        auto* edit = form.findChild<QLineEdit*>(QStringLiteral("MoveToFolder"));
        edit->setText(QString::fromStdString(target));
        Q_EMIT edit->editingFinished();
    };
    // Both warnings are on in every case, so each row shows which actions ask for the
    // recommendation box and which do not.
    const std::vector<TCase> cases = {
        {"trash: the confirmation, then the dialog", paRecycleBin, true, nothing,
            [](TScriptedQuestions& q, TAnswers& a, const std::string&) {
                q.AnswerConfirm(true);
                q.AnswerDialog(RunToEnd(a.Log));
            },
            [&](const std::string&) {
                return std::vector<std::string> {trash, dialog};
            },
            "", "", true, true},
        {"for good: the recommendation's box, its box ticked", paDelete, true, nothing,
            [](TScriptedQuestions& q, TAnswers& a, const std::string&) {
                // Ticking the box and pressing OK lets the run go on and is expected to turn
                // ShowMoveWarning off.
                q.AnswerDialog(Recommendation(a.RecommendationText, true, "OK"));
                q.AnswerConfirm(true);
                q.AnswerDialog(RunToEnd(a.Log));
            },
            [&](const std::string&) {
                return std::vector<std::string> {"dialog: MessageForm", forGood, dialog};
            },
            "", recommendation, true, false},
        {"move: the recommendation cancelled stops", paMove, true, setTarget,
            [](TScriptedQuestions& q, TAnswers& a, const std::string&) {
                // Cancel ends Perform at the first question: nothing else is asked, the grid is
                // unchanged and the target stays empty.
                q.AnswerDialog(Recommendation(a.RecommendationText, false, "Cancel"));
            },
            [&](const std::string&) { return std::vector<std::string> {"dialog: MessageForm"}; },
            "", recommendation, false, true},
        {"a fully checked group: the window's Yes/No form first, No stops", paRecycleBin, true,
            [](TMainForm& form, const std::string& root, const std::string&) {
                // With a/report.pdf checked as well, both copies of the report group are checked,
                // which raises the whole-group warning ahead of any other question.
                SetCheck(form, root, "a/report.pdf", 2);
            },
            [](TScriptedQuestions& q, TAnswers& a, const std::string&) {
                q.AnswerDialog(YesNo(a.YesNoText, false));
            },
            [&](const std::string&) { return std::vector<std::string> {"dialog: YesNoForm"}; },
            wholeGroup, "", false, true},
        {"flat copy of two files named alike: the same-names warning in the Yes/No form", paCopy,
            false,
            [setTarget](TMainForm& form, const std::string& root, const std::string& target) {
                setTarget(form, root, target);
                // Checking a/beach.jpg and unchecking "b/old/beach copy.jpg" leaves two checked
                // files both named beach.jpg, which collide in a flat copy.
                SetCheck(form, root, "a/beach.jpg", 2);
                SetCheck(form, root, "b/old/beach copy.jpg", 0);
            },
            [](TScriptedQuestions& q, TAnswers& a, const std::string&) {
                q.AnswerDialog(YesNo(a.YesNoText, true));
                q.AnswerConfirm(true);
                q.AnswerDialog(RunToEnd(a.Log));
            },
            [&](const std::string& target) {
                return std::vector<std::string> {
                    "dialog: YesNoForm", transfer("copy", target), dialog};
            },
            sameNames, "", true, true},
        {"move with no target folder: the picker", paMove, true, typeTarget(""),
            [](TScriptedQuestions& q, TAnswers& a, const std::string& target) {
                // With no target typed, the picker is asked after the recommendation's OK, and its
                // answer then appears in the move confirmation.
                q.AnswerDialog(Recommendation(a.RecommendationText, false, "OK"));
                q.AnswerFolder(target);
                q.AnswerConfirm(true);
                q.AnswerDialog(RunToEnd(a.Log));
            },
            [&](const std::string& target) {
                return std::vector<std::string> {"dialog: MessageForm",
                    "folder: Select target folder", transfer("move", target), dialog};
            },
            "", recommendation, true, true},
        {"a relative target as typed, \"\\\" and all, is refused", paCopy, true,
            typeTarget("back\\up/photos"),
            [](TScriptedQuestions&, TAnswers&, const std::string&) {},
            [](const std::string&) {
                return std::vector<std::string> {
                    "error: " + TargetNotFullPathText("back\\up/photos")};
            },
            "", "", false, true},
        {"links: the confirmation only", paSymbolicLinks, false, nothing,
            [](TScriptedQuestions& q, TAnswers& a, const std::string&) {
                q.AnswerConfirm(true);
                q.AnswerDialog(RunToEnd(a.Log));
            },
            [&](const std::string&) {
                return std::vector<std::string> {links, dialog};
            },
            "", "", true, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Label);
        TTestMainForm& form = Scanned();
        const std::string target = FTree.AddFolder("target");
        // Both warning settings are reset to on in every case, since the "for good" case turns
        // ShowMoveWarning off.
        AppSettings.ShowMoveWarning = true;
        AppSettings.ShowDelWholeGroupWarning = true;
        AppSettings.KeepFolderStructure = c.KeepFolderStructure;
        ChooseAction(form, c.Action);
        c.Before(form, FScanRoot, target);
        // The rows are saved so that a stopped or refused run can be shown to have left the grid
        // unchanged.
        const std::vector<std::string> rowsBefore = Rows(form);

        TAnswers answers;
        c.Answer(FQuestions, answers, target);
        Click(form, "PerformActionButton");

        EXPECT_EQ(AskedList(FQuestions), c.Asked(target));
        EXPECT_EQ(FQuestions.Unexpected(), 0);
        EXPECT_EQ(FQuestions.AnswersLeft(), 0u);
        std::string yesNo = c.YesNoText;
        // The Yes/No form's text is compared with carriage returns removed from the expected text.
        yesNo.erase(std::remove(yesNo.begin(), yesNo.end(), '\r'), yesNo.end());
        EXPECT_EQ(answers.YesNoText, yesNo);
        EXPECT_EQ(answers.RecommendationText, c.RecommendationText);
        EXPECT_EQ(AppSettings.ShowMoveWarning, c.ShowMoveWarningAfter);
        if (c.Ran) {
            // Only the last log line is checked here, because the earlier lines depend on the
            // action.
            EXPECT_EQ(answers.Log.empty() ? "" : answers.Log.back(), "Operation complete.");
        } else {
            EXPECT_EQ(Rows(form), rowsBefore);
            EXPECT_EQ(FilesBelow(target), std::vector<std::string> {});
        }
        FForm->close();
        FForm.reset();
        fs::remove_all(FTree.Path("scan"));
        fs::remove_all(target);
    }
}

TEST_F(PerformOnScan, TheTargetFolderIsTakenAsTypedOrAsPicked)
{
    TTestMainForm& form = Scanned();
    auto* edit = form.findChild<QLineEdit*>(QStringLiteral("MoveToFolder"));
    edit->clear();
    edit->setFocus();
    // The text is typed key by key; the setting already holds it before Tab, so the edit updates
    // it as the user types, backslash included.
    QTest::keyClicks(edit, QStringLiteral("/x\\y/z"));
    EXPECT_EQ(AppSettings.MoveToFolder, "/x\\y/z");
    QTest::keyClick(edit, Qt::Key_Tab);
    EXPECT_EQ(edit->text(), QStringLiteral("/x\\y/z"));
    EXPECT_EQ(AppSettings.MoveToFolder, "/x\\y/z");

    // The picker starts at the folder shown when it exists; Cancel changes nothing.
    const std::string existing = FTree.AddFolder("existing");
    const std::string picked = FTree.AddFolder("picked \xff");
    edit->setText(QString::fromStdString(existing));
    Q_EMIT edit->editingFinished();
    // Two answers for two picker calls: the empty one acts as Cancel and leaves the setting at the
    // existing folder.
    FQuestions.AnswerFolder("");
    FQuestions.AnswerFolder(picked);
    form.MoveToFolderButtonClick();
    EXPECT_EQ(AppSettings.MoveToFolder, existing);
    form.MoveToFolderButtonClick();
    // A folder whose name is not UTF-8 keeps its bytes, also when the edit loses the focus.
    EXPECT_EQ(AppSettings.MoveToFolder, picked);
    // editingFinished is re-emitted to check that reading the edit back does not replace the
    // picked path.
    Q_EMIT edit->editingFinished();
    EXPECT_EQ(AppSettings.MoveToFolder, picked);
    // Both pickers opened at the existing folder, because the cancelled first call left the
    // setting unchanged.
    ASSERT_EQ(FQuestions.Asked().size(), 2u);
    for (const TScriptedQuestions::TAsked& asked : FQuestions.Asked()) {
        EXPECT_EQ(asked.Text, "Select target folder");
        EXPECT_EQ(asked.Initial, existing);
    }

    // The option boxes follow the user.
    for (const bool on : {true, false}) {
        form.findChild<QCheckBox*>(QStringLiteral("KeepFolderStructure"))->setChecked(on);
        form.findChild<QCheckBox*>(QStringLiteral("DeleteEmptyFolders"))->setChecked(on);
        EXPECT_EQ(AppSettings.KeepFolderStructure, on);
        EXPECT_EQ(AppSettings.DeleteEmptyFolders, on);
    }
}

TEST_F(PerformOnScan, AFailedFileStaysCheckedAndTheRefillAppliesNoRule)
{
    TTestMainForm& form = Scanned();
    AppSettings.ShowMoveWarning = false;
    AppSettings.DeleteEmptyFolders = true;
    // Delete for good, with empty folders removed after the run.
    ChooseAction(form, paDelete);
    // The user keeps the song's copy; the report's copy changes after the scan.
    SetCheck(form, FScanRoot, "m/song (1).mp3", 0);
    // The changed byte makes c/report.pdf differ from the file the scan listed, so the run refuses
    // it and it stays checked in the grid.
    FTree.PatchByte("scan/c/report.pdf", 0, 0xEE);

    std::vector<std::string> log;
    FQuestions.AnswerConfirm(true);
    FQuestions.AnswerDialog(RunToEnd(log));
    Click(form, "PerformActionButton");

    EXPECT_EQ(FilesBelow(FScanRoot),
        (std::vector<std::string> {"a/beach.jpg", "a/report.pdf", "a/unique.txt", "c/report.pdf",
            "m/song (1).mp3", "m/song.mp3"}));
    // The emptied folders b/old and b went; the report's folder stays with its file.
    EXPECT_FALSE(fs::exists(FTree.Path("scan/b")));
    // After the refill, the song's copy is still unchecked and nothing is checked anew: one
    // checked file of 1002 bytes out of 5 files totalling 5011 bytes.
    EXPECT_EQ(Rows(form),
        (std::vector<std::string> {"1: a/beach.jpg 0", "2: a/report.pdf 0", "2: c/report.pdf 1",
            "3: m/song (1).mp3 0", "3: m/song.mp3 0"}));
    EXPECT_EQ(Counts(form), CountsText(1, 1002, 5, 5011));
    ASSERT_FALSE(log.empty());
    // The refusal is found by searching the log for a line with both the reason and the file's
    // full path.
    EXPECT_NE(std::find_if(log.begin(), log.end(),
                  [&](const std::string& line) {
                      return line.find(ChangedSinceScanReason) != std::string::npos &&
                          line.find(FScanRoot + "c/report.pdf") != std::string::npos;
                  }),
        log.end());
}

TEST_F(PerformOnScan, FilesEditedInPlaceWithTheirTimesPutBackAreNeitherDestroyedNorMoved)
{
    struct TCase {
        TPerformAction Action;
        const char* Word;
    };
    // The four actions that remove or replace the checked copy; delete and trash share the log
    // word "delete", and the trace adds " for good" to tell them apart.
    const std::vector<TCase> cases = {
        {paDelete, "delete"},
        {paRecycleBin, "delete"},
        {paSymbolicLinks, "create symbolic links"},
        {paMove, "move"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Word + std::string(c.Action == paDelete ? " for good" : ""));
        TTestMainForm& form = Scanned();
        const std::string target = FTree.AddFolder("target");
        AppSettings.ShowMoveWarning = false;
        // The target is set in the settings directly, because only the move case uses it and no
        // edit event is under test here.
        AppSettings.MoveToFolder = target;
        ChooseAction(form, c.Action);
        // After the scan, a tool rewrites a few bytes of the report's kept copy and of the
        // song's checked copy and keeps their dates: their sizes and times are as listed.
        FTree.OverwriteKeepingTimes("scan/a/report.pdf", 10, "REWRITTEN");
        FTree.OverwriteKeepingTimes("scan/m/song (1).mp3", 10, "REWRITTEN");
        // Contents are saved so the test can show that neither copy was removed, moved or
        // replaced.
        const std::string report = FTree.ReadFile("scan/c/report.pdf");
        const std::string song = FTree.ReadFile("scan/m/song (1).mp3");

        std::vector<std::string> log;
        FQuestions.AnswerConfirm(true);
        FQuestions.AnswerDialog(RunToEnd(log));
        Click(form, "PerformActionButton");

        // The report's last unchanged bytes and the song's new ones are where they were.
        EXPECT_EQ(FTree.ReadFile("scan/c/report.pdf"), report);
        EXPECT_EQ(FTree.ReadFile("scan/m/song (1).mp3"), song);
        EXPECT_FALSE(fs::is_symlink(FScanRoot + "c/report.pdf"));
        EXPECT_FALSE(fs::is_symlink(FScanRoot + "m/song (1).mp3"));
        // c/report.pdf is refused because its kept copy no longer matches it; the song's copy is
        // refused because it changed itself.
        for (const auto& [file, reason] :
            {std::pair {"c/report.pdf", NoKeptCopyReason},
                std::pair {"m/song (1).mp3", ChangedSinceScanReason}}) {
            // Builds the exact log line, e.g. "Cannot move ( <reason> ):  <root>m/song (1).mp3",
            // with two spaces before the path.
            const std::string line =
                "Cannot " + std::string(c.Word) + " ( " + reason + " ):  " + FScanRoot + file;
            EXPECT_NE(std::find(log.begin(), log.end(), line), log.end()) << line;
        }
        // The beach's copies were worked on as the scan listed them.
        EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(FScanRoot + "b/beach.jpg")));
        // The beach group shrinks to its kept file, and the two refused copies remain in the grid,
        // still checked.
        EXPECT_EQ(Rows(form),
            (std::vector<std::string> {"1: a/beach.jpg 0", "2: a/report.pdf 0",
                "2: c/report.pdf 1", "3: m/song (1).mp3 1", "3: m/song.mp3 0"}));

        FForm->close();
        FForm.reset();
        fs::remove_all(FTree.Path("scan"));
        fs::remove_all(target);
    }
}

TEST_F(Perform, StopKeepsTheFilesNotReachedCheckedAndNothingClosesWhileTheRunGoesOn)
{
    TTestMainForm& form = Open();
    // Thirty pairs of 100-byte files; a distinct seed per pair keeps pairs from matching one
    // another, and the "a" copies carry the older times.
    for (int g = 0; g < 30; ++g) {
        const std::string name = "f" + std::to_string(g);
        FTree.AddFileOfSize("scan/k/" + name, 100, std::uint32_t(g + 1));
        FTree.AddFileOfSize("scan/a/" + name, 100, std::uint32_t(g + 1));
        FTree.SetTimes("scan/k/" + name, 1700000000, 1700000000);
        FTree.SetTimes("scan/a/" + name, 1600000000, 1600000000);
    }
    FScanRoot = FTree.Path("scan/");
    form.AddFolderToList(FScanRoot);
    QString summary;
    // The scan ends with a summary dialog, answered here; the questions are then reset so only
    // Perform's questions are checked.
    FQuestions.AnswerDialog(testing_support::ReadSummary(summary));
    ScanAndWait(form);
    ASSERT_EQ(form.DupGrid->RowCount(), 60);
    FQuestions = TScriptedQuestions();
    AppSettings.ShowMoveWarning = false;
    AppSettings.PerformAction = paDelete;

    // While calls is in scope, system calls go through held, which lets the test hold the run
    // part-way and release it later.
    THeldUnlinks held;
    platform::TScopedSysCalls calls(held);
    bool ignored = false;
    FQuestions.AnswerConfirm(true);
    FQuestions.AnswerDialog([&](QObject* dialog) {
        auto* run = qobject_cast<TDeleteFilesForm*>(dialog);
        EXPECT_NE(run, nullptr);
        if (run == nullptr) {
            return 0;
        }
        QSignalSpy ended(run, &TDeleteFilesForm::RunEnded);
        run->show();
        // The test waits until held reports a waiting call, so Stop is pressed with the run still
        // in progress.
        EXPECT_TRUE(QTest::qWaitFor([&] { return held.WaitingNow() > 0; }, 20000));
        // Esc, the dialog's close box and closing the main window are all ignored.
        QTest::keyClick(run, Qt::Key_Escape);
        run->close();
        form.close();
        // All three close attempts must leave the run dialog visible, the window still performing
        // and Finder still set.
        ignored = run->isVisible() && form.IsPerforming() && Finder != nullptr;
        Button(*run, "StopButton")->click();
        // Releasing after Stop lets the held call finish, so the run ends by stopping rather than
        // by running out of files.
        held.Release();
        EXPECT_TRUE(ended.wait(20000));
        // A second Stop press, after RunEnded, is what closes the dialog and returns its result.
        Button(*run, "StopButton")->click();
        return run->result();
    });
    Button(form, "PerformActionButton")->click();

    EXPECT_TRUE(ignored);
    EXPECT_FALSE(form.IsPerforming());
    ASSERT_NE(Finder, nullptr);
    // The copies the run reached are gone from the disk and from the grid; the others are on
    // the disk and in the grid, checked.
    std::set<std::string> listed;
    int stillChecked = 0;
    for (std::int32_t row = 0; row < form.DupGrid->RowCount(); ++row) {
        const TDImage* image = form.DupGrid->Record(row);
        listed.insert(image->FullPath());
        EXPECT_TRUE(fs::exists(image->FullPath())) << image->FullPath();
        stillChecked += image->CheckState != 0 ? 1 : 0;
    }
    // An "a" copy must be in the grid exactly when it is still on disk, whichever copies the
    // stopped run reached.
    for (int g = 0; g < 30; ++g) {
        const std::string copy = FScanRoot + "a/f" + std::to_string(g);
        EXPECT_EQ(listed.count(copy) == 1, fs::exists(copy)) << copy;
    }
    // Between 1 and 29 still checked proves the run stopped part-way rather than before the first
    // file or after the last.
    EXPECT_GT(stillChecked, 0);
    EXPECT_LT(stillChecked, 30);
    // Each remaining checked file and each remaining row is 100 bytes, so the expected sizes
    // follow from the counts.
    EXPECT_EQ(Counts(form),
        CountsText(stillChecked, stillChecked * 100, form.DupGrid->RowCount(),
            form.DupGrid->RowCount() * 100));
}

// A fresh stick as a user cleans it, through the drivers a desktop mounts it with: a scan for
// equal files, the autocheck, "Delete Checked Files To Recycle Bin" and Yes. Every checked file
// goes into the user's own trash folder of the stick, and nothing but the confirmation is asked.
TEST_F(Perform, TheRecycleBinOfARealStickTakesEveryCheckedFile)
{
    using testing_support::TDriveImage;
    using testing_support::TDriveKind;
    std::string skipped;
    // Each kind of drive that cannot be set up here is noted and skipped, so the other kind still
    // runs; the skip is reported once at the end.
    for (const TDriveKind kind : {TDriveKind::dkExfat, TDriveKind::dkNtfs}) {
        const std::string name = testing_support::DriveKindName(kind);
        SCOPED_TRACE(name);
        const std::string folder = FTree.AddFolder("stick-" + name);
        TDriveImage drive(kind, folder);
        if (!drive.Unavailable().empty()) {
            skipped += name + ": " + drive.Unavailable() + "; ";
            continue;
        }
        // Three groups of four copies, each copy older than the one before it.
        const std::string relative = "stick-" + name + "/drive/";
        // Three groups with sizes 1001 to 1003; within each group, copies a, b, c and d are each a
        // day (86400 s) older than the one before, so a is the newest.
        for (std::uint32_t group = 1; group <= 3; ++group) {
            std::int64_t when = 1700000000;
            for (const char* copy : {"a", "b", "c", "d"}) {
                const std::string file =
                    relative + copy + "/photo" + std::to_string(group) + ".jpg";
                FTree.AddFileOfSize(file, 1000 + group, group);
                FTree.SetTimes(file, when, when);
                when -= 86400;
            }
        }
        TTestMainForm& form = Open();
        form.AddFolderToList(drive.Top());
        QString summary;
        FQuestions.AnswerDialog(testing_support::ReadSummary(summary));
        ScanAndWait(form);
        // 3 groups of 4 copies give 12 rows.
        ASSERT_EQ(form.DupGrid->RowCount(), 12);
        FQuestions = TScriptedQuestions();
        // setCurrentIndex does not emit activated, so it is emitted by hand for the window to take
        // the choice.
        auto* box = form.findChild<QComboBox*>(QStringLiteral("PerformActionComboBox"));
        box->setCurrentIndex(paRecycleBin);
        Q_EMIT box->activated(paRecycleBin);

        std::vector<std::string> log;
        FQuestions.AnswerConfirm(true);
        FQuestions.AnswerDialog(RunToEnd(log));
        Button(form, "PerformActionButton")->click();

        EXPECT_EQ(FQuestions.AskedTexts(TScriptedQuestions::qkConfirm),
            std::vector<std::string> {
                "Do you want to delete all checked files to the Recycle Bin?"});
        EXPECT_EQ(FQuestions.Unexpected(), 0);
        EXPECT_EQ(log, std::vector<std::string> {"Operation complete."});
        // The per-user trash at the volume's top, ".Trash-<uid>", as the freedesktop trash layout
        // names it.
        const std::string own = drive.Top() + ".Trash-" + std::to_string(::getuid()) + "/";
        // 9 files, one for each of the three checked copies in each of the three groups, each with
        // its own entry in info.
        EXPECT_EQ(FilesBelow(own + "files").size(), 9u);
        EXPECT_EQ(FilesBelow(own + "info").size(), 9u);
        // Only folder a keeps files, one per group; b, c and d are emptied, and the grid keeps the
        // three survivors.
        EXPECT_EQ(FilesBelow(drive.Top() + "a").size(), 3u);
        for (const char* copy : {"b", "c", "d"}) {
            EXPECT_TRUE(FilesBelow(drive.Top() + copy).empty()) << copy;
        }
        EXPECT_EQ(form.DupGrid->RowCount(), 3);
        FForm->close();
        FForm.reset();
    }
    // Reported as a skip only after both kinds were tried, so a drive that did run still counts
    // its expectations.
    if (!skipped.empty()) {
        GTEST_SKIP() << skipped;
    }
}

} // namespace
