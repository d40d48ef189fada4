/*
 * Runs TDeleteFilesForm on duplicate groups that are laid out in a real folder tree by TScanned.
 * For each action it checks the files on disk, the results list, the log lines, the memo, the
 * status label and the buttons. Questions the form asks are answered in order by a
 * TScriptedQuestions, which is in force while a TScopedQuestions exists and which records every
 * text asked. Most tests show the form and block in ShowAndWait until RunEnded. Drive objects are
 * given to TScopedSysCalls only around the setup or run that must see them, and a case table of
 * unusable trash folders is shared by two tests.
 */
#include "ui/DeleteFilesUnit.h"

#include "engine/Questions.h"
#include "engine/SettingsUnit.h"
#include "engine/SystemServices.h"
#include "platform/SysCalls.h"
#include "platform/SysError.h"
#include "platform/Trash.h"
#include "tests/support/NoPermissionBits.h"
#include "tests/support/NoSizeDrive.h"
#include "tests/toolkit/FileDialogInput.h"
#include "tests/ui/HeldUnlinks.h"
#include "tests/ui/OwnDrive.h"
#include "tests/ui/ScannedTree.h"
#include "toolkit/HelpLinks.h"
#include "ui/ProgressBarFix.h"

#include <QAccessible>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

using testing_support::THeldUnlinks;
using testing_support::TScanned;

namespace {

std::string ReadWhole(const std::string& path)
{
    // Binary mode brings back CR LF line ends and any byte unchanged; a file that cannot be opened
    // gives an empty string.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The files below folder (none when it does not exist), links not followed.
std::set<std::string> FilesBelow(const std::string& folder)
{
    std::set<std::string> files;
    std::error_code error;
    // The error_code overloads keep a missing folder or a failed step from throwing: the loop
    // simply stops, and a missing folder gives an empty set.
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        // Only entries that are not folders are kept, so folders that hold nothing add nothing to
        // the set.
        if (!it->is_directory()) {
            files.insert(it->path().string());
        }
    }
    return files;
}

QPushButton* Button(QWidget& form, const char* name)
{
    // The lookup is by object name, so it depends on the object names the form gives its buttons.
    return form.findChild<QPushButton*>(QString::fromLatin1(name));
}

QString MemoText(QWidget& form)
{
    return form.findChild<QPlainTextEdit*>(QStringLiteral("ErrorMemo"))->toPlainText();
}

// What the status label says to assistive technology.
std::string StatusName(QWidget& form)
{
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(
        form.findChild<QLabel*>(QStringLiteral("StatusLabel")));
    // An empty string is returned when the label has no accessible interface.
    return accessible != nullptr ? accessible->text(QAccessible::Name).toStdString() : "";
}

// Shows the dialog for the action and waits until its run has ended.
bool ShowAndWait(TDeleteFilesForm& form)
{
    // The spy is made before show, so a RunEnded emitted while showing is still caught. The wait
    // gives up after 20 seconds and then returns false.
    QSignalSpy ended(&form, &TDeleteFilesForm::RunEnded);
    form.show();
    return ended.wait(20000);
}

TEST(DeleteFilesForm, ADeleteRunsShowsItsLogAndTakesTheFilesOutOfTheResults)
{
    TScanned scan;
    scan.Group({"k/x", "a/x", "b/x"}, "A");
    scan.Group({"k/y", "a/y"}, "B");
    TSettings settings;
    TDeleteFilesForm form(scan.Results.Finder, settings);
    form.SetAction(paDelete);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Delete Files"));
    EXPECT_FALSE(form.windowFlags() & Qt::WindowCloseButtonHint);
    ASSERT_TRUE(ShowAndWait(form));

    EXPECT_EQ(form.LogLines(), std::vector<std::string> {"Operation complete."});
    EXPECT_EQ(form.findChild<QLabel*>(QStringLiteral("StatusLabel"))->text(),
        QStringLiteral("Delete operation completed."));
    EXPECT_EQ(StatusName(form), "Delete operation completed.");
    EXPECT_EQ(Button(form, "StopButton")->text(), QStringLiteral("Close"));
    EXPECT_TRUE(Button(form, "SaveLogButton")->isEnabled());
    // Five scanned files less the three the delete removed leaves two in the results.
    EXPECT_EQ(scan.Results.Finder.Files.Count(), 2);
    EXPECT_FALSE(scan.Tree.Exists("a/x"));
    EXPECT_TRUE(scan.Tree.Exists("k/y"));

    // Finished: Esc closes it.
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_FALSE(form.isVisible());
}

TEST(DeleteFilesForm, EscAndClosingAreIgnoredWhileTheRunGoesOnAndStopEndsIt)
{
    TScanned scan;
    // Thirty groups give the run enough work that it is still going when held first makes it wait.
    for (int g = 0; g < 30; ++g) {
        scan.Group({"k/" + std::to_string(g), "a/" + std::to_string(g)}, std::to_string(g));
    }
    TSettings settings;
    THeldUnlinks held;
    platform::TScopedSysCalls calls(held);
    TDeleteFilesForm form(scan.Results.Finder, settings);
    form.SetAction(paDelete);
    QSignalSpy ended(&form, &TDeleteFilesForm::RunEnded);
    form.show();
    // Waiting until held reports a call waiting makes sure the run is in progress when Esc, close
    // and Stop are tried.
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.WaitingNow() > 0; }, 20000));
    ASSERT_TRUE(form.Running());
    // The progress reaches a screen reader too.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return StatusName(form).rfind("Deleting file... (", 0) == 0; }, 20000))
        << StatusName(form);

    QTest::keyClick(&form, Qt::Key_Escape);
    form.close();
    // While the run goes on, neither Esc nor close hides the form.
    EXPECT_TRUE(form.isVisible());
    QTest::mouseClick(Button(form, "StopButton"), Qt::LeftButton);
    // Stop turns the button into Close at once, but it stays disabled while the blocked run has
    // not yet ended.
    EXPECT_EQ(Button(form, "StopButton")->text(), QStringLiteral("Close"));
    EXPECT_FALSE(Button(form, "StopButton")->isEnabled());
    EXPECT_TRUE(form.isVisible());

    // Letting the held call go lets the run see the stop and end.
    held.Release();
    ASSERT_TRUE(ended.wait(20000));
    EXPECT_FALSE(form.Running());
    EXPECT_EQ(form.findChild<QLabel*>(QStringLiteral("StatusLabel"))->text(),
        QStringLiteral("Delete operation aborted."));
    EXPECT_EQ(StatusName(form), "Delete operation aborted.");
    EXPECT_EQ(form.LogLines().back(), "Operation aborted.");
    // Files never reached stay, checked, in the results and on disk.
    int remaining = 0;
    for (const TDImage* image : scan.Results.Finder.Files) {
        if (image->CheckState != 0) {
            ++remaining;
            EXPECT_EQ(::access(image->FullPath().c_str(), F_OK), 0);
        }
    }
    // At least one file must be left, or the abort would not be shown to have stopped anything.
    EXPECT_GT(remaining, 0);
    QTest::mouseClick(Button(form, "StopButton"), Qt::LeftButton);
    EXPECT_FALSE(form.isVisible());
    // After an aborted run, the same button closes the form with Accepted.
    EXPECT_EQ(form.result(), QDialog::Accepted);
}

TEST(DeleteFilesForm, TheSavedLogKeepsFileNamesByteForByte)
{
    TScanned scan;
    // Each name holds a byte that must reach the saved log unchanged.
    scan.Group({"k/n\xff.txt", "a/n\xff.txt", "b/n\xff.txt"}, "A");
    TSettings settings;
    settings.MoveToFolder = scan.Tree.AddFolder("target");
    // Copying into one flat folder makes the second copy clash with the first, which gives the
    // single rename line expected below.
    settings.KeepFolderStructure = false;
    TDeleteFilesForm form(scan.Results.Finder, settings);
    form.SetAction(paCopy);
    ASSERT_TRUE(ShowAndWait(form));

    const std::string logFile = scan.Tree.Path("saved.log");
    TScriptedQuestions questions;
    questions.AnswerSaveFile(logFile);
    // The form's save dialog gets logFile as its answer for as long as scoped exists.
    TScopedQuestions scoped(questions);
    QTest::mouseClick(Button(form, "SaveLogButton"), Qt::LeftButton);

    ASSERT_EQ(questions.Asked().size(), 1u);
    EXPECT_EQ(questions.Asked()[0].Text, "Save Log File");
    EXPECT_EQ(questions.Asked()[0].Root, "Log Files (*.log)");
    // Only the part of the proposed path after its last slash is compared.
    EXPECT_EQ(questions.Asked()[0].Initial.substr(questions.Asked()[0].Initial.rfind('/') + 1),
        "TWRK_LogFile.log");
    EXPECT_EQ(ReadWhole(logFile),
        "File n\xff.txt already exists in target location - renamed to n\xff(1).txt\r\n"
        "Operation complete.\r\n");
}

TEST(DeleteFilesForm, SaveLogNeverWritesThroughALinkThatAnotherUserPutInASharedFolder)
{
    TScanned scan;
    scan.Group({"k/x", "a/x"}, "A");
    const std::string important = scan.Tree.AddFile("home/important.txt", "keep me\n");
    const std::string planted = scan.Tree.AddPlantedLink("shared/TWRK_LogFile.log", important);
    // An empty path means the link could not be made to look like another user's, and the test is
    // skipped.
    if (planted.empty()) {
        GTEST_SKIP() << "only the administrator can give a link to another user";
    }
    TSettings settings;
    TDeleteFilesForm form(scan.Results.Finder, settings);
    form.SetAction(paDelete);
    ASSERT_TRUE(ShowAndWait(form));

    TScriptedQuestions questions;
    questions.AnswerSaveFile(planted);
    TScopedQuestions scoped(questions);
    QTest::mouseClick(Button(form, "SaveLogButton"), Qt::LeftButton);

    const std::vector<std::string> errors = questions.AskedTexts(TScriptedQuestions::qkError);
    ASSERT_EQ(errors.size(), 1u);
    // The one error names the path and ends with the text of ForeignLinkCode; the lines after it
    // check that neither the target file nor the link changed.
    EXPECT_EQ(errors[0],
        "Cannot save the log file " + planted + "\r\n" +
            platform::TSysError {platform::ForeignLinkCode}.Text());
    EXPECT_EQ(ReadWhole(important), "keep me\n");
    EXPECT_EQ(std::filesystem::read_symlink(planted), important);
}

TEST(DeleteFilesForm, SaveLogStartsInTheDocumentsFolderAndGivesATypedNameTheLogExtension)
{
    TScanned scan;
    scan.Group({"k/x", "a/x"}, "A");
    TSettings settings;
    TDeleteFilesForm form(scan.Results.Finder, settings);
    form.SetAction(paDelete);
    ASSERT_TRUE(ShowAndWait(form));

    TRealFilePickers pickers;
    // Real file pickers are used, so the dialog's start folder and the name it proposes can be
    // read from it.
    TScopedQuestions scoped(pickers);
    QString startedIn;
    QString proposed;
    // Runs on the next picker shown: it records where the picker starts and the name in its edit,
    // then types a name with no extension and saves.
    OnNextFilePicker([&](QFileDialog* picker) {
        startedIn = picker->directory().absolutePath();
        proposed = picker->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
        TypeAndSave(picker, 0, QStringLiteral("cleanup run"));
    });
    QTest::mouseClick(Button(form, "SaveLogButton"), Qt::LeftButton);

    const std::string documents = GetMyDocumentsFolder();
    // documents ends in a slash, as the check with startedIn plus "/" shows, and the typed name
    // gains ".log".
    const std::string saved = documents + "cleanup run.log";
    EXPECT_EQ(startedIn.toStdString() + "/", documents);
    EXPECT_EQ(proposed.toStdString(), "TWRK_LogFile.log");
    EXPECT_EQ(ReadWhole(saved), "Operation complete.\r\n");
    EXPECT_TRUE(pickers.Errors.empty());
    // Both the .log file and any file under the bare typed name are removed, so the documents
    // folder is left as it was.
    std::remove(saved.c_str());
    std::remove((documents + "cleanup run").c_str());
}

TEST(DeleteFilesForm, TheMemoShowsTheLinesOfTheLogEmptyOnesIncluded)
{
    // A group checked whole has no file to link to: a line for each of its files, then the
    // failure block, whose first line is empty.
    TScanned scan;
    scan.Group({"k/x", "a/x"}, "A");
    for (TDImage* image : scan.Results.Finder.Files) {
        image->CheckState = 2;
    }
    TSettings settings;
    TDeleteFilesForm form(scan.Results.Finder, settings);
    form.SetAction(paSymbolicLinks);
    ASSERT_TRUE(ShowAndWait(form));

    const std::vector<std::string> expected = {
        "Group 1 doesn't contain an unchecked file to create symboilc links to.",
        "Group 1 doesn't contain an unchecked file to create symboilc links to.",
        "",
        "Some files could not be deleted or moved and will remain checked in the list.",
        "Make sure they are not in use or located on a read-only media and retry.",
        "",
        "Solve File Move, Delete, or Copy Errors:",
        WebLinks::ErrorCodesPage().toString().toStdString(),
    };
    EXPECT_EQ(form.LogLines(), expected);
    std::vector<std::string> memo;
    // Splitting the memo on newlines must give the log lines again, so the two empty lines come
    // back as empty entries.
    for (const QString& line : MemoText(form).split(QLatin1Char('\n'))) {
        memo.push_back(line.toStdString());
    }
    EXPECT_EQ(memo, form.LogLines());
}

TEST(DeleteFilesForm, NoToTheRemovableMediaQuestionClosesItWithNothingDeleted)
{
    TScanned scan;
    scan.Group({"k/x", "usb/x"}, "A");
    TSettings settings;
    TScriptedQuestions questions;
    questions.AnswerConfirm(false);
    TScopedQuestions scoped(questions);
    TDeleteFilesForm form(scan.Results.Finder, settings);
    form.SetAction(paRecycleBin);
    form.SetCanTrash(
        [](const std::string& path) { return path.find("/usb/") == std::string::npos; });
    ASSERT_TRUE(ShowAndWait(form));

    EXPECT_FALSE(form.isVisible());
    // Answering No closes the form as Rejected; the usb file stays on disk and both files stay in
    // the results.
    EXPECT_EQ(form.result(), QDialog::Rejected);
    ASSERT_EQ(questions.AskedTexts(TScriptedQuestions::qkConfirm).size(), 1u);
    EXPECT_EQ(questions.AskedTexts(TScriptedQuestions::qkConfirm)[0].rfind(
                  "Some of the files you're trying to delete are on removable media", 0),
        0u);
    EXPECT_TRUE(scan.Tree.Exists("usb/x"));
    EXPECT_EQ(scan.Results.Finder.Files.Count(), 2);
}

// The trash folder of a drive that no file may go to, made in the drive's real folder.
struct TUnusableTrash {
    // Used in SCOPED_TRACE to name the case that failed.
    const char* Label;
    // Builds the unusable state at trash, which is the user's trash path at the drive's top, with
    // elsewhere a folder it may lead into.
    std::function<void(const std::string& trash, const std::string& elsewhere)> Arrange;
    bool Foreign; // the trash folder looks as if another user owned it
    const char* Fault; // the folder at fault, below the drive's top
    // Ends the expected reason, after the path of the folder at fault.
    const char* Why;
};

std::vector<TUnusableTrash> UnusableTrashes()
{
    // The folder is made with its parents and then given its mode with chmod, so a mode such as
    // 0777 is not narrowed by the umask.
    const auto folder = [](const std::string& path, unsigned mode) {
        std::filesystem::create_directories(path);
        ::chmod(path.c_str(), mode);
    };
    // Four cases: files is a link that leads to a folder anyone may write, whose contents the
    // tests expect to stay empty; the folder is marked as another user's through Foreign; it is a
    // plain file; it is mode 0777.
    return {
        {"files a link to another folder",
            [folder](const std::string& trash, const std::string& elsewhere) {
                folder(trash, 0700);
                folder(elsewhere, 0777);
                ::symlink(elsewhere.c_str(), (trash + "/files").c_str());
            },
            false, ".Trash-%/files", "is a symbolic link"},
        {"the trash folder another user's",
            [folder](const std::string& trash, const std::string&) { folder(trash, 0700); }, true,
            ".Trash-%", "belongs to another user"},
        {"the trash folder a plain file",
            [](const std::string& trash, const std::string&) { std::ofstream(trash) << "x"; },
            false, ".Trash-%", "is not a folder"},
        {"the trash folder open to others",
            [folder](const std::string& trash, const std::string&) { folder(trash, 0777); }, false,
            ".Trash-%", "can be written by other users"},
    };
}

// "the trash of the drive at TOP cannot be used: TOP/FAULT WHY", % in the fault standing for
// the user's id.
std::string UnusableTrashText(const std::string& top, const TUnusableTrash& trash)
{
    std::string fault = trash.Fault;
    // With uid 1000 and top "/t/usb/", the second case gives "the trash of the drive at /t/usb/
    // cannot be used: /t/usb/.Trash-1000 belongs to another user".
    fault.replace(fault.find('%'), 1, std::to_string(::getuid()));
    return "the trash of the drive at " + top + " cannot be used: " + top + fault + " " + trash.Why;
}

// A group of two copies, one kept and one checked on a drive of its own (usb/) whose trash
// folder is unusable as the case arranges, with elsewhere/ the folder a link may lead to. The
// scan lists the files on the drive as the work then finds them.
struct TTrashOnOwnDrive {
    explicit TTrashOnOwnDrive(const TUnusableTrash& trash)
        : Drive(Scan.Tree.AddFolder("usb")),
          Elsewhere(Scan.Tree.Path("elsewhere"))
    {
        {
            platform::TScopedSysCalls calls(Drive);
            // The group is made while Drive is in force, so the usb file is listed the way the run
            // will later find it.
            Scan.Group({"k/x", "usb/photos/x"}, "A");
        }
        // Drive.Top() ends in a slash, so own is the per-user trash path at the drive's top.
        const std::string own = Drive.Top() + ".Trash-" + std::to_string(::getuid());
        trash.Arrange(own, Elsewhere);
        if (trash.Foreign) {
            Drive.Foreign = {own};
        }
    }

    // Scan is declared before Drive, so it is built first; Drive's initializer needs Scan.Tree.
    TScanned Scan;
    testing_support::TOwnDrive Drive;
    std::string Elsewhere;
};

TEST(DeleteFilesForm, AFileOnADriveWhoseTrashCannotBeUsedIsAskedAboutWithWhy)
{
    for (const TUnusableTrash& trash : UnusableTrashes()) {
        // Each case is run once answering No and once answering Yes to the single confirmation.
        for (const bool yes : {false, true}) {
            SCOPED_TRACE(std::string(trash.Label) + (yes ? ", Yes" : ", No"));
            TTrashOnOwnDrive onDrive(trash);
            TScanned& scan = onDrive.Scan;
            testing_support::TOwnDrive& drive = onDrive.Drive;
            const std::string& elsewhere = onDrive.Elsewhere;
            TSettings settings;
            TScriptedQuestions questions;
            questions.AnswerConfirm(yes);
            TScopedQuestions scoped(questions);
            TDeleteFilesForm form(scan.Results.Finder, settings);
            form.SetAction(paRecycleBin);
            // The home trash is listed before the run, to show afterwards that the file was not
            // put there instead.
            const std::set<std::string> trashedBefore = FilesBelow(platform::HomeTrashFolder());
            {
                platform::TScopedSysCalls calls(drive);
                ASSERT_TRUE(ShowAndWait(form));
            }
            std::string reason = UnusableTrashText(drive.Top(), trash);
            // The reason opens a sentence in the question, so its first letter becomes "T".
            reason.front() = 'T';
            EXPECT_EQ(questions.AskedTexts(TScriptedQuestions::qkConfirm),
                std::vector<std::string> {
                    "Some of the files you're trying to delete cannot go to a trash:\r\n" + reason +
                    ".\r\nSuch files cannot be deleted to the Recycle Bin and will be deleted "
                    "permanently.\r\n\r\nDo you want to continue?"});
            // No: nothing done. Yes: deleted for good, never into the trash that was refused.
            EXPECT_EQ(scan.Tree.Exists("usb/photos/x"), !yes);
            EXPECT_TRUE(scan.Tree.Exists("k/x"));
            EXPECT_TRUE(FilesBelow(elsewhere).empty());
            EXPECT_EQ(FilesBelow(platform::HomeTrashFolder()), trashedBefore);
            if (yes) {
                EXPECT_EQ(form.LogLines(), std::vector<std::string> {"Operation complete."});
            }
        }
    }
}

TEST(DeleteFilesForm, ATrashThatCannotBeUsedWhenItsTurnComesIsSaidInTheLog)
{
    // The check before the run found the trash usable; by the file's turn it is not.
    for (const TUnusableTrash& trash : UnusableTrashes()) {
        SCOPED_TRACE(trash.Label);
        TTrashOnOwnDrive onDrive(trash);
        TScanned& scan = onDrive.Scan;
        testing_support::TOwnDrive& drive = onDrive.Drive;
        const std::string& elsewhere = onDrive.Elsewhere;
        TSettings settings;
        TDeleteFilesForm form(scan.Results.Finder, settings);
        form.SetAction(paRecycleBin);
        // Every path reports that it can go to the trash, so nothing is asked first, and the
        // refusal only appears when the file's turn comes.
        form.SetCanTrash([](const std::string&) { return true; });
        {
            platform::TScopedSysCalls calls(drive);
            ASSERT_TRUE(ShowAndWait(form));
        }
        ASSERT_FALSE(form.LogLines().empty());
        // The lowercase reason sits between "( " and " ):", followed by two spaces and the full
        // path.
        EXPECT_EQ(form.LogLines().front(),
            "Cannot delete ( " + UnusableTrashText(drive.Top(), trash) +
                " ):  " + scan.Tree.Path("usb/photos/x"));
        EXPECT_TRUE(scan.Tree.Exists("usb/photos/x"));
        EXPECT_TRUE(FilesBelow(elsewhere).empty());
        // The file that could not go to the trash stays in the results.
        EXPECT_TRUE(scan.Results.Holds(scan.Tree.Path("usb/photos/x")));
    }
}

TEST(DeleteFilesForm, NotEnoughTrashSpaceAsksAgainOnRetryAndCancelClosesIt)
{
    TScanned scan;
    scan.Group({"k/x", "a/x"}, "A");
    TSettings settings;
    TScriptedQuestions questions;
    questions.AnswerRetry(true);
    // Retry is answered first and Cancel second, one answer for each space check.
    questions.AnswerRetry(false);
    TScopedQuestions scoped(questions);
    TDeleteFilesForm form(scan.Results.Finder, settings);
    form.SetAction(paRecycleBin);
    int queried = 0;
    TTrashSpaceSource full;
    full.Query = [&](const std::string&, std::int64_t& size, std::int64_t& count) {
        ++queried;
        size = 100;
        count = 1;
        return true;
    };
    // The trash reports 100 bytes in use out of a capacity of 100, so no room is left and each
    // query leads to a Retry/Cancel question.
    full.Capacity = [](const std::string&) { return std::int64_t(100); };
    form.SetTrashSpaceSource(full);
    ASSERT_TRUE(ShowAndWait(form));

    // Two queries: the first check and the one after Retry. Cancel then closes the form as
    // Rejected, and nothing is deleted.
    EXPECT_EQ(queried, 2);
    EXPECT_EQ(questions.AskedTexts(TScriptedQuestions::qkRetryCancel).size(), 2u);
    EXPECT_EQ(form.result(), QDialog::Rejected);
    EXPECT_TRUE(scan.Tree.Exists("a/x"));
}

// A stick that keeps no permission bits (FAT, exFAT, NTFS through FUSE): its trash folder reads
// as open to every user once made. Every checked file of the run goes into the user's own trash
// folder of the stick, and nothing is asked.
TEST(DeleteFilesForm, ARecycleBinRunOnADriveThatKeepsNoPermissionBitsTrashesEveryFileUnasked)
{
    TScanned scan;
    testing_support::TOwnDrive drive(scan.Tree.AddFolder("usb"));
    {
        platform::TScopedSysCalls calls(drive);
        for (const std::string group : {"1", "2", "3"}) {
            scan.Group({"usb/k/" + group, "usb/a/" + group, "usb/b/" + group, "usb/c/" + group},
                "content " + group);
        }
    }
    testing_support::TNoPermissionBits loose(drive.Top(), drive);
    TSettings settings;
    TScriptedQuestions questions;
    TScopedQuestions scoped(questions);
    TDeleteFilesForm form(scan.Results.Finder, settings);
    form.SetAction(paRecycleBin);
    {
        // Only the run sees the drive through loose; the scan above was made with drive alone.
        platform::TScopedSysCalls calls(loose);
        ASSERT_TRUE(ShowAndWait(form));
    }
    EXPECT_TRUE(questions.Asked().empty());
    EXPECT_EQ(form.LogLines(), std::vector<std::string> {"Operation complete."});
    const std::string own = drive.Top() + ".Trash-" + std::to_string(::getuid()) + "/";
    // Three groups of four files, one kept in each, give 9 trashed files; each has an entry under
    // files and one under info, and the 3 kept copies stay in the results.
    EXPECT_EQ(FilesBelow(own + "files").size(), 9u);
    EXPECT_EQ(FilesBelow(own + "info").size(), 9u);
    EXPECT_EQ(scan.Results.Finder.Files.Count(), 3);
}

// A file system that reports no size at all (some FUSE drivers say 0 blocks) has no trash that
// could be full: the run asks nothing about the trash's space and trashes the files.
TEST(DeleteFilesForm, ADriveThatReportsNoSizeIsNeverCalledShortOfTrashSpace)
{
    testing_support::TNoSizeDrive noSize;
    TScanned scan;
    scan.Group({"k/x", "a/x", "b/x"}, "A");
    TSettings settings;
    TScriptedQuestions questions;
    questions.AnswerRetry(false);
    TScopedQuestions scoped(questions);
    TDeleteFilesForm form(scan.Results.Finder, settings);
    form.SetAction(paRecycleBin);
    {
        platform::TScopedSysCalls calls(noSize);
        ASSERT_TRUE(ShowAndWait(form));
    }
    // The queued Cancel is never used, because no Retry/Cancel question is asked.
    EXPECT_TRUE(questions.AskedTexts(TScriptedQuestions::qkRetryCancel).empty());
    EXPECT_EQ(form.LogLines(), std::vector<std::string> {"Operation complete."});
    EXPECT_FALSE(scan.Tree.Exists("a/x"));
    EXPECT_FALSE(scan.Tree.Exists("b/x"));
}

// The same drive as the target of a copy or a move: its free space is unknown, not none.
TEST(DeleteFilesForm, ATargetDriveThatReportsNoSizeIsNeverCalledShortOfSpace)
{
    testing_support::TNoSizeDrive noSize;
    // Copy leaves a/x in place and move removes it; either way the target gets x.
    for (TPerformAction action : {paCopy, paMove}) {
        TScanned scan;
        scan.Group({"k/x", "a/x"}, "A");
        scan.Tree.AddFolder("target");
        TSettings settings;
        settings.MoveToFolder = scan.Tree.Path("target");
        settings.KeepFolderStructure = false;
        TDeleteFilesForm form(scan.Results.Finder, settings);
        form.SetAction(action);
        {
            platform::TScopedSysCalls calls(noSize);
            ASSERT_TRUE(ShowAndWait(form));
        }
        EXPECT_EQ(form.LogLines(), std::vector<std::string> {"Operation complete."}) << action;
        EXPECT_TRUE(scan.Tree.Exists("target/x")) << action;
        EXPECT_EQ(scan.Tree.Exists("a/x"), action == paCopy);
    }
}

TEST(DeleteFilesForm, AMissingTargetFolderEndsTheRunWithItsLine)
{
    TScanned scan;
    scan.Group({"k/x", "a/x"}, "A");
    TSettings settings;
    // The folder "none" is never created, so the run ends at its first check.
    settings.MoveToFolder = scan.Tree.Path("none");
    TDeleteFilesForm form(scan.Results.Finder, settings);
    form.SetAction(paMove);
    ASSERT_TRUE(ShowAndWait(form));
    EXPECT_EQ(form.LogLines(),
        std::vector<std::string> {"Target folder " + scan.Tree.Path("none") + " doesn't exist!"});
    EXPECT_EQ(MemoText(form), QString::fromStdString(form.LogLines()[0]));
    // A run that ends at once still leaves the button enabled, so the form can be closed.
    EXPECT_TRUE(Button(form, "StopButton")->isEnabled());
    EXPECT_TRUE(scan.Tree.Exists("a/x"));
}

TEST(ProgressBarFix, APositionIsHeldInsideTheRangeAndZeroToZeroIsTheMarquee)
{
    TProgressBar bar;
    bar.SetMax(10);
    QSignalSpy changed(&bar, &QProgressBar::valueChanged);
    struct TCase {
        int Set;
        int Shown;
    };
    // The maximum is 10: 4 shows 4, a second 4 changes nothing, 10 shows 10, 25 is held at 10, and
    // -3 is held at 0.
    for (const TCase& test : std::vector<TCase> {{4, 4}, {4, 4}, {10, 10}, {25, 10}, {-3, 0}}) {
        bar.SetPosition(test.Set);
        EXPECT_EQ(bar.Position(), test.Shown) << test.Set;
    }
    // The second 4, and 25 held at the 10 shown already, changed nothing.
    EXPECT_EQ(changed.count(), 3);
    // A range of 0 to 0 turns on the marquee, and turning it off leaves the position at 0.
    bar.SetMax(0);
    EXPECT_TRUE(bar.Marquee());
    bar.SetMarquee(false);
    EXPECT_FALSE(bar.Marquee());
    EXPECT_EQ(bar.Position(), 0);
}

} // namespace
