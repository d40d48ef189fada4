#include "ui/PerformChecks.h"

#include "engine/DFinder.h"
#include "engine/Questions.h"
#include "engine/SettingsUnit.h"
#include "tests/support/DriveImage.h"
#include "tests/support/TempTree.h"
#include "tests/ui/OwnDrive.h"
#include "ui/YesNoUnit.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QVariant>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using testing_support::TTempTree;

namespace {

// Results with files that need not exist: the checks look only at the records.
struct TListedResults {
    // The finder whose Groups and Files lists hold the records; CheckPerformAction reads only
    // this.
    TDFinder Finder;

    // A group of files (folder + name), each checked or not.
    void Group(const std::vector<std::pair<std::string, bool>>& files)
    {
        // Group numbers count from 1 (the first group added gets 1, the second 2), which is the
        // number the whole-group warning names in a later test.
        auto owned = std::make_unique<TDGroup>();
        owned->GroupNumber = Finder.Groups.Count() + 1;
        TDGroup* group = Finder.Groups.Add(std::move(owned));
        // Each file becomes a record in Finder.Files, is added to the group, and gets its Group
        // pointer set back to it; only records with a group count as part of the results.
        for (const auto& [path, checked] : files) {
            TDImage* image = Add(path, checked);
            group->Add(image);
            image->Group = group;
        }
    }

    // A record that is in no group (removed from the results, still in the file list).
    TDImage* Add(const std::string& path, bool checked)
    {
        platform::TFindRecord record;
        // The name is what follows the last '/', and the folder is everything up to and including
        // it: "/a/x.txt" gives folder "/a/" and name "x.txt". A path with no '/' makes rfind
        // return npos, npos + 1 wraps to 0, so the name is the whole path and the folder is empty.
        record.Name = path.substr(path.rfind('/') + 1);
        // Every record is a 10-byte regular file; nothing on disk is read.
        record.Size = 10;
        record.Kind = platform::TEntryKind::ekRegular;
        TDImage* image = Finder.Files.Add(
            std::make_unique<TDImage>(path.substr(0, path.rfind('/') + 1), record));
        // Checked records get state 2 and unchecked ones 0; in the preview tests 2 is the state a
        // tick by hand gives.
        image->CheckState = checked ? 2 : 0;
        // FileCount is kept in step with Files: each added record counts once, grouped or not.
        ++Finder.FileCount;
        return image;
    }
};

// Everything that was asked, in order: message boxes as "error: text" or "confirm: text",
// the picker as "folder: title", dialogs as "YesNoForm: text" and "MessageDlg: text".
std::vector<std::string> AskedInOrder(const TScriptedQuestions& questions)
{
    std::vector<std::string> asked;
    // One entry for each question, in the order the questions were put.
    for (const TScriptedQuestions::TAsked& question : questions.Asked()) {
        switch (question.Kind) {
        case TScriptedQuestions::qkError:
            asked.push_back("error: " + question.Text);
            break;
        case TScriptedQuestions::qkConfirm:
            asked.push_back("confirm: " + question.Text);
            break;
        case TScriptedQuestions::qkBrowseForFolder:
            asked.push_back("folder: " + question.Text);
            break;
        // Any other kind, such as a dialog, keeps its bare Text; the tests compare dialogs with
        // the names held in Recommend and YesNo.
        default:
            asked.push_back(question.Text);
            break;
        }
    }
    return asked;
}

// The answer to a TYesNoForm: clicks its button, as the user would.
TScriptedQuestions::TDialogAnswer ClickYesNo(bool yes, std::vector<std::string>& texts)
{
    // The lambda holds texts by reference, so the vector must outlive every use of the answer;
    // each test declares it before its TScriptedQuestions.
    return [yes, &texts](QObject* dialog) {
        auto* form = qobject_cast<TYesNoForm*>(dialog);
        // A dialog that is not a TYesNoForm gets 0 and no click.
        if (!form) {
            return 0;
        }
        // The form's text is kept so that a test can check its wording.
        texts.push_back(form->Text());
        int result = 0;
        // The finished signal carries the code that the click ends the dialog with; the click is
        // delivered at once, so result holds that code when it is returned.
        QObject::connect(form, &QDialog::finished, form, [&result](int code) { result = code; });
        // Finds the button by its object name and clicks it with the left mouse button.
        QTest::mouseClick(form->findChild<QPushButton*>(
                              yes ? QStringLiteral("YesButton") : QStringLiteral("NoButton")),
            Qt::LeftButton);
        return result;
    };
}

// The message component as the tests stand it in: a dialog through the questions that
// answers OK (1) or Cancel (2) and leaves its don't-show-again box ticked or not.
TPerformPrompts Prompts(QWidget* owner = nullptr)
{
    TPerformPrompts prompts;
    // Yes/no questions go through AskYesNo with the given owner.
    prompts.AskYesNo = [owner](const std::string& text) { return AskYesNo(text, owner); };
    // The recommendation is shown as a plain object named MessageDlg whose Text property holds the
    // message. ExecDialog hands it to the installed questions, whose scripted answer (see
    // Recommendation) may set CheckBoxChecked; that value is read back into dontShowAgain. Only
    // result 1 (OK) lets the action go on.
    prompts.RecommendRecycleBin = [](const std::string& text, bool& dontShowAgain) {
        QObject component;
        component.setObjectName(QStringLiteral("MessageDlg"));
        component.setProperty("Text", QString::fromStdString(text));
        const int result = ExecDialog(&component);
        dontShowAgain = component.property("CheckBoxChecked").toBool();
        return result == 1;
    };
    return prompts;
}

// The scripted answer to the recommendation: sets or clears the box on the component and returns 1
// for OK or 2 for Cancel.
TScriptedQuestions::TDialogAnswer Recommendation(int result, bool tickBox)
{
    return [result, tickBox](QObject* component) {
        component->setProperty("CheckBoxChecked", tickBox);
        return result;
    };
}

// How the error for an empty selection appears in AskedInOrder.
const std::string NothingChecked = "error: You have not checked any files!";
// The object name of the recommendation component, which is how AskedInOrder lists it.
const std::string Recommend = "MessageDlg";
const std::string YesNo = "YesNoForm";

TEST(PerformChecks, TheQuestionsComeInTheirOrderForEachAction)
{
    TTempTree tree;
    // The target ends with "/", and that is how it appears in the move and copy questions, just
    // before " ?".
    const std::string target = tree.AddFolder("target") + "/";
    const std::string moveQuestion = "confirm: Do you really want to move all selected files(s)"
                                     "\r\nfrom all duplicate groups to " +
        target + " ?";
    struct TCase {
        const char* Name;
        TPerformAction Action;
        bool KeepFolderStructure;
        // The files of one group after a kept file /k/keep.txt.
        std::vector<std::pair<std::string, bool>> Checked;
        // What the user answers to each question that takes an answer, in order: "yes"/"no"
        // to YesNoForm and message boxes, "ok"/"cancel" to the recommendation.
        std::vector<std::string> Answers;
        std::vector<std::string> Expected;
        bool Runs;
    };
    // Traced from the expectations: the recommendation comes before the confirmation for delete
    // for good and for move, but not for trash, copy or links. Cancelling the recommendation, or
    // answering No to a confirmation, stops the action. Flat moves of a.txt and A.TXT get a
    // same-names YesNoForm first, because those names clash in one folder. A move that keeps the
    // folder structure, and links, get no such question. With nothing checked, only delete for
    // good shows the recommendation before the error.
    const std::vector<TCase> cases = {
        {"nothing checked, delete for good", paDelete, true, {{"/a/x.txt", false}}, {"ok"},
            {Recommend, NothingChecked}, false},
        {"nothing checked, trash", paRecycleBin, true, {{"/a/x.txt", false}}, {}, {NothingChecked},
            false},
        {"nothing checked, copy", paCopy, false, {{"/a/x.txt", false}}, {}, {NothingChecked},
            false},
        {"nothing checked, links", paSymbolicLinks, true, {{"/a/x.txt", false}}, {},
            {NothingChecked}, false},
        {"trash", paRecycleBin, true, {{"/a/x.txt", true}}, {"yes"},
            {"confirm: Do you want to delete all checked files to the Recycle Bin?"}, true},
        {"delete for good", paDelete, true, {{"/a/x.txt", true}}, {"ok", "yes"},
            {Recommend, "confirm: Do you want to delete permanently all checked files?"}, true},
        {"delete for good, recommendation cancelled", paDelete, true, {{"/a/x.txt", true}},
            {"cancel"}, {Recommend}, false},
        {"flat move of a.txt and A.TXT", paMove, false, {{"/a/a.txt", true}, {"/b/A.TXT", true}},
            {"yes", "ok", "yes"}, {YesNo, Recommend, moveQuestion}, true},
        {"flat move, same names refused", paMove, false, {{"/a/a.txt", true}, {"/b/A.TXT", true}},
            {"no"}, {YesNo}, false},
        {"flat copy of \xC3\xA4.txt and \xC3\x84.txt", paCopy, false,
            {{"/a/\xC3\xA4.txt", true}, {"/b/\xC3\x84.txt", true}}, {"yes"},
            {"confirm: Do you really want to copy all selected files(s)\r\nfrom all duplicate "
             "groups to " +
                target + " ?"},
            true},
        {"move with the folder structure kept", paMove, true,
            {{"/a/a.txt", true}, {"/b/A.TXT", true}}, {"ok", "no"}, {Recommend, moveQuestion},
            false},
        {"links of a.txt and A.TXT", paSymbolicLinks, false,
            {{"/a/a.txt", true}, {"/b/A.TXT", true}}, {"yes"},
            {"confirm: Do you really want to create symbolic links of the checked duplicate "
             "files to the first unchecked file in each group?"},
            true},
    };

    // Each case gets a new finder, so records and group numbers start fresh.
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Name);
        TListedResults results;
        // Every group starts with the unchecked /k/keep.txt, so no group is ever fully checked and
        // the whole-group warning, tested on its own below, never comes in.
        std::vector<std::pair<std::string, bool>> files = {{"/k/keep.txt", false}};
        files.insert(files.end(), test.Checked.begin(), test.Checked.end());
        results.Group(files);
        TSettings settings;
        settings.PerformAction = test.Action;
        settings.KeepFolderStructure = test.KeepFolderStructure;
        // The target folder exists for every case, so no question about creating it is asked.
        settings.MoveToFolder = target;

        std::vector<std::string> yesNoTexts;
        // The answers queued for the questions that take one, in the order expected.
        TScriptedQuestions ordered;
        // Each expected question that takes an answer is paired with the next answer; error
        // entries take none and are passed over. For "flat move of a.txt and A.TXT", the answers
        // "yes", "ok", "yes" queue ClickYesNo(true), Recommendation(1, false) and
        // AnswerConfirm(true). The loop stops when the answers run out, so a case can list more
        // questions than answers, such as a trailing error.
        std::size_t next = 0;
        for (const std::string& expected : test.Expected) {
            if (next >= test.Answers.size()) {
                break;
            }
            const std::string& answer = test.Answers[next];
            if (expected == YesNo) {
                ordered.AnswerDialog(ClickYesNo(answer == "yes", yesNoTexts));
                ++next;
            } else if (expected == Recommend) {
                ordered.AnswerDialog(Recommendation(answer == "ok" ? 1 : 2, false));
                ++next;
            } else if (expected.rfind("confirm: ", 0) == 0) {
                ordered.AnswerConfirm(answer == "yes");
                ++next;
            }
        }
        // Installed only once every answer is queued, and it stays in place until the checks
        // return.
        TScopedQuestions scoped(ordered);
        TPerformRequest request = CheckPerformAction(results.Finder, settings, Prompts());

        EXPECT_EQ(AskedInOrder(ordered), test.Expected);
        EXPECT_EQ(request.Run, test.Runs);
        EXPECT_EQ(ordered.Unexpected(), 0);
        // A request that runs carries the action together with the words and caption that
        // OperationWordOf and DialogCaptionOf give for it.
        if (request.Run) {
            EXPECT_EQ(request.Action, test.Action);
            EXPECT_EQ(request.OperationWord, OperationWordOf(test.Action));
            EXPECT_EQ(request.Caption, DialogCaptionOf(test.Action));
        }
        // Only the same-names question goes through ClickYesNo in these cases, so its text is the
        // one checked here.
        if (!yesNoTexts.empty()) {
            EXPECT_EQ(yesNoTexts[0].rfind("There are files with the same names in your "
                                          "selection\nand they will be overwritten",
                          0),
                0u);
        }
    }
}

// The first group has an unchecked /k/x and stays partly checked, while the second has both files
// checked. The warning therefore names group 2 and comes before any other question, and No stops
// everything.
TEST(PerformChecks, AFullyCheckedGroupIsWarnedAboutFirstAndNoStops)
{
    TListedResults results;
    results.Group({{"/k/x", false}, {"/a/x", true}});
    results.Group({{"/k/y", true}, {"/a/y", true}});
    TSettings settings;
    settings.PerformAction = paRecycleBin;
    TScriptedQuestions questions;
    std::vector<std::string> texts;
    questions.AnswerDialog(ClickYesNo(false, texts));
    TScopedQuestions scoped(questions);
    EXPECT_FALSE(CheckPerformAction(results.Finder, settings, Prompts()).Run);
    EXPECT_EQ(AskedInOrder(questions), std::vector<std::string> {YesNo});
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0],
        "In the following groups all files are marked for delete/move:\n\n2\n\nDo you still "
        "want to continue?");

    // With the warning switched off in the options it is not shown.
    settings.ShowDelWholeGroupWarning = false;
    // With the warning off, only the trash confirmation is left: one question, answered Yes, and
    // the action runs.
    TScriptedQuestions quiet;
    quiet.AnswerConfirm(true);
    // Installed while the first scope is still alive; the expectation on quiet shows that the
    // later scope is the one asked.
    TScopedQuestions scopedQuiet(quiet);
    EXPECT_TRUE(CheckPerformAction(results.Finder, settings, Prompts()).Run);
    EXPECT_EQ(AskedInOrder(quiet).size(), 1u);
}

// Checked records count only while they belong to a group.
TEST(PerformChecks, OnlyFilesInGroupsCountAsChecked)
{
    TListedResults results;
    results.Group({{"/k/x", false}, {"/a/x", false}});
    // Removed from the results earlier, but still a record of the file list.
    results.Add("/removed/x", true);
    TSettings settings;
    settings.PerformAction = paRecycleBin;
    TScriptedQuestions questions;
    TScopedQuestions scoped(questions);
    EXPECT_FALSE(CheckPerformAction(results.Finder, settings, Prompts()).Run);
    EXPECT_EQ(AskedInOrder(questions), std::vector<std::string> {NothingChecked});
}

// The recommendation comes before the delete confirmation. Whichever button closes it, a ticked
// box clears ShowMoveWarning.
TEST(PerformChecks, TheRecommendationsBoxIsRememberedWhicheverButtonClosedIt)
{
    for (int result : {1, 2}) {
        TListedResults results;
        results.Group({{"/k/x", false}, {"/a/x", true}});
        TSettings settings;
        settings.PerformAction = paDelete;
        TScriptedQuestions questions;
        questions.AnswerDialog(Recommendation(result, true));
        // Answers the confirmation that follows OK with No, so nothing runs; the result of the
        // check is not looked at.
        questions.AnswerConfirm(false);
        TScopedQuestions scoped(questions);
        CheckPerformAction(results.Finder, settings, Prompts());
        EXPECT_FALSE(settings.ShowMoveWarning);
    }
}

TEST(PerformChecks, TheTargetFolderIsPickedCreatedOrRefused)
{
    TTempTree tree;
    tree.AddFile("file", "");
    struct TCase {
        const char* Name;
        std::string Folder;
        std::vector<std::string> Answers; // "pick:<folder>", "yes", "no"
        std::vector<std::string> Expected;
        bool Runs;
        bool FolderMade;
    };
    // Missing two levels deep and ending in "/", so making it means making "new" as well.
    const std::string missing = tree.Path("new/deeper/");
    // A folder of blanks counts as empty and brings up the picker. An empty pick is a cancelled
    // picker and ends in an error. A relative path is refused outright. A missing folder is
    // offered for creation. "file/sub" cannot be made because "file" is a regular file.
    const std::vector<TCase> cases = {
        {"empty, picker cancelled", "  ", {"pick:"},
            {"folder: Select target folder", "error: Please choose target folder first!"}, false,
            false},
        {"empty, a folder picked", "", {"pick:" + tree.Root(), "yes"},
            {"folder: Select target folder",
                "confirm: Do you really want to copy all selected files(s)\r\nfrom all duplicate "
                "groups to " +
                    tree.Root() + " ?"},
            true, true},
        {"relative", "photos/backup", {},
            {"error: Target folder photos/backup is not a full path!"}, false, false},
        {"missing, made", missing, {"yes", "yes"},
            {"confirm: Target folder doesn't exist! Do you want to create it?",
                "confirm: Do you really want to copy all selected files(s)\r\nfrom all duplicate "
                "groups to " +
                    missing + " ?"},
            true, true},
        {"missing, not made", missing, {"no"},
            {"confirm: Target folder doesn't exist! Do you want to create it?"}, false, false},
        {"cannot be made", tree.Path("file/sub"), {"yes"},
            {"confirm: Target folder doesn't exist! Do you want to create it?",
                "error: Unable to create the target folder directory!"},
            false, false},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Name);
        ::rmdir(tree.Path("new/deeper").c_str());
        ::rmdir(tree.Path("new").c_str());
        TListedResults results;
        results.Group({{"/k/x", false}, {"/a/x", true}});
        TSettings settings;
        settings.PerformAction = paCopy;
        settings.MoveToFolder = test.Folder;
        TScriptedQuestions questions;
        for (const std::string& answer : test.Answers) {
            // "pick:" followed by a folder queues that folder as the picker's answer; substr(5)
            // drops the prefix, so a bare "pick:" gives an empty pick.
            if (answer.rfind("pick:", 0) == 0) {
                questions.AnswerFolder(answer.substr(5));
            } else {
                questions.AnswerConfirm(answer == "yes");
            }
        }
        TScopedQuestions scoped(questions);
        TPerformRequest request = CheckPerformAction(results.Finder, settings, Prompts());
        EXPECT_EQ(AskedInOrder(questions), test.Expected);
        EXPECT_EQ(request.Run, test.Runs);
        // Checks settings.MoveToFolder rather than test.Folder, because in the picked case the
        // settings start empty and must end up holding the picked folder.
        if (test.FolderMade) {
            EXPECT_TRUE(::access(settings.MoveToFolder.c_str(), F_OK) == 0);
        }
    }
}

// Yes ends the form with mrYes, No with mrNo, and Escape with QDialog::Rejected. Setting the text
// turns "\r\n" into "\n", the title is "Confirm", and the form has no close button.
TEST(YesNoForm, YesAndNoEndItWithTheirResultsAndEscIsNo)
{
    struct TCase {
        const char* Action;
        int Expected;
    };
    for (const TCase& test : std::vector<TCase> {{"YesButton", TYesNoForm::mrYes},
             {"NoButton", TYesNoForm::mrNo}, {"Escape", QDialog::Rejected}}) {
        SCOPED_TRACE(test.Action);
        TYesNoForm form;
        form.SetText("line one\r\nline two");
        EXPECT_EQ(form.Text(), "line one\nline two");
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Confirm"));
        EXPECT_FALSE(form.windowFlags() & Qt::WindowCloseButtonHint);
        form.show();
        int result = -1;
        QObject::connect(&form, &QDialog::finished, &form, [&result](int code) { result = code; });
        if (std::string(test.Action) == "Escape") {
            QTest::keyClick(&form, Qt::Key_Escape);
        } else {
            QTest::mouseClick(
                form.findChild<QPushButton*>(QString::fromLatin1(test.Action)), Qt::LeftButton);
        }
        EXPECT_EQ(result, test.Expected);
    }
}

// The same form is resized to each width in turn. At 566 wide, Yes is expected at 283 - 75 - 6 =
// 202 and No at 283 + 6 = 289.
TEST(YesNoForm, TheButtonsStayCentredTwelvePixelsApart)
{
    TYesNoForm form;
    for (int width : {566, 401, 1000}) {
        form.resize(width, 238);
        form.show();
        auto* yes = form.findChild<QPushButton*>(QStringLiteral("YesButton"));
        auto* no = form.findChild<QPushButton*>(QStringLiteral("NoButton"));
        EXPECT_EQ(yes->x(), form.width() / 2 - 75 - 6);
        EXPECT_EQ(no->x(), form.width() / 2 + 6);
    }
}

} // namespace

// Files on a drive mounted read-only cannot be deleted, moved or replaced by links: that is said
// first, before any question about deleting them. When every checked file lies there the user
// is told and nothing more is asked; when some do, the user may go on with the others (No stops
// here). A copy from such a drive asks nothing of the sort.
TEST(PerformChecks, FilesOnAReadOnlyDriveAreSaidBeforeAnyQuestionAboutDeletingThem)
{
    // Keeps the reason a squashfs image could not be made. The pass with the seam still runs, and
    // the test is skipped only at the end.
    std::string skipped;
    for (const bool real : {true, false}) {
        TTempTree tree;
        tree.AddFile("content/k/x", "R");
        tree.AddFile("content/a/x", "R");
        tree.AddFile("w/a/y", "W");
        std::unique_ptr<testing_support::TDriveImage> image;
        std::unique_ptr<testing_support::TReadOnlyOwnDrive> seam;
        std::string top;
        // On the real pass, content is made into a squashfs image and top is the image's top. On
        // the other pass, TReadOnlyOwnDrive makes content a read-only drive, and top is its
        // resolved path ending in "/".
        if (real) {
            image = std::make_unique<testing_support::TDriveImage>(
                testing_support::TDriveKind::dkSquashfs, tree.Root(), tree.Path("content"));
            if (!image->Unavailable().empty()) {
                skipped = image->Unavailable();
                continue;
            }
            top = image->Top();
        } else {
            seam = std::make_unique<testing_support::TReadOnlyOwnDrive>(tree.Path("content"));
            top = seam->Top();
        }
        const std::string target = tree.AddFolder("target");
        struct TCase {
            TPerformAction Action;
            const char* Verb; // empty: nothing is said
        };
        const std::vector<TCase> cases = {{paRecycleBin, "deleted"}, {paDelete, "deleted"},
            {paMove, "moved"}, {paSymbolicLinks, "replaced by symbolic links"}, {paCopy, ""}};
        for (const TCase& test : cases) {
            for (const bool some : {false, true}) {
                SCOPED_TRACE(std::string(real ? "squashfs, " : "said read-only, ") + "action " +
                    std::to_string(test.Action) + (some ? ", some files" : ", every file"));
                TListedResults results;
                // Both files of this group lie under top, on the read-only drive; the checked one
                // is a/x.
                results.Group({{top + "k/x", false}, {top + "a/x", true}});
                if (some) {
                    // These records lie on the writable tree; w/k/y does not exist on disk, since
                    // the checks look only at the records.
                    results.Group({{tree.Path("w/k/y"), false}, {tree.Path("w/a/y"), true}});
                }
                TSettings settings;
                settings.PerformAction = test.Action;
                settings.MoveToFolder = target;
                TScriptedQuestions questions;
                // The only answer is No. In the some-files case it answers the go-on question; for
                // copy it answers the copy confirmation. When every file is on the drive, the
                // error ends the checks. So no case runs.
                questions.AnswerConfirm(false);
                TScopedQuestions scoped(questions);
                TPerformRequest request;
                {
                    // The seam replaces the system calls only on the seam pass, and only while
                    // CheckPerformAction runs; on the real pass the optional stays empty.
                    std::optional<platform::TScopedSysCalls> calls;
                    if (seam) {
                        calls.emplace(*seam);
                    }
                    request = CheckPerformAction(results.Finder, settings, Prompts());
                }
                EXPECT_FALSE(request.Run);
                const std::vector<std::string> asked = AskedInOrder(questions);
                ASSERT_FALSE(asked.empty());
                // Copy leaves the files where they are, so none of its questions may mention
                // read-only.
                if (*test.Verb == '\0') {
                    for (const std::string& question : asked) {
                        EXPECT_EQ(question.find("read-only"), std::string::npos) << question;
                    }
                    continue;
                }
                // For paMove on a drive at "/t/content/", this reads "moved: the drive at
                // /t/content/ is read-only.".
                const std::string why =
                    std::string(test.Verb) + ": the drive at " + top + " is read-only.";
                EXPECT_EQ(asked,
                    std::vector<std::string> {some
                            ? "confirm: Some of the checked files cannot be " + why +
                                "\r\nThey stay checked.\r\n\r\nDo you want to go on with the "
                                "other files?"
                            : "error: The checked files cannot be " + why});
            }
        }
    }
    // Reports the skip after both passes, so the seam pass has already been checked.
    if (!skipped.empty()) {
        GTEST_SKIP() << skipped;
    }
}
