// The main window's scan completion: the after-scan actions with the autosave, the summary and
// the countdown, an aborted scan, the command line's export and end, the skipped-folders file,
// a failed autosave, and the window brought back from the tray.
#include "engine/DFinder.h"
#include "engine/FindFile.h"
#include "engine/Project.h"
#include "engine/Questions.h"
#include "engine/RegistryAccess.h"
#include "engine/SettingsUnit.h"
#include "platform/Power.h"
#include "platform/RegistryStore.h"
#include "tests/support/WatchedCalls.h"
#include "tests/ui/ScanWindowFixture.h"
#include "toolkit/NextGrid.h"
#include "toolkit/TrayIcon.h"
#include "ui/MruUnit.h"
#include "ui/ResultUnit.h"
#include "ui/ShutUnit.h"

#include <QAction>
#include <QMenu>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

using testing_support::AddResultGroup;
using testing_support::ReadSummary;
using testing_support::TResultFile;
using testing_support::TScopedVariable;
using testing_support::TTestMainForm;

// Fixture for scan-completion tests. ScanWithSkips builds the two failure cases the summary and
// the skipped-folders file report.
class ScanCompletion : public TScanWindowTest {
protected:
    // Scans the tree through calls with a listed folder that is gone by then (its path in
    // gone) and with beach.jpg failing to open, each where asked; the summary the scan ends
    // with.
    QString ScanWithSkips(TTestMainForm& form, bool goneFolder, bool unreadFile,
        testing_support::TWatchedCalls& calls, std::string& gone)
    {
        if (goneFolder) {
            gone = FTree.AddFolder("gone");
            form.AddFolderToList(gone);
            // The folder is listed and then deleted, so the scan meets a listed folder that no
            // longer exists.
            std::filesystem::remove_all(gone);
        }
        if (unreadFile) {
            calls.FailOpenOf = FScanRoot + "b/beach.jpg";
        }
        QString summary;
        // The summary dialog's answer must be scripted before the scan, because the dialog opens
        // when the scan ends.
        FQuestions.AnswerDialog(ReadSummary(summary));
        // While scope lives, the scan's system calls go through calls. This is how FailOpenOf
        // takes effect and how Opens counts opens, so the scan must run inside the scope.
        platform::TScopedSysCalls scope(calls);
        ScanAndWait(form);
        return summary;
    }
};

// Records the power actions asked for; each is offered and answers as told.
class TFakePower : public platform::TPowerService {
public:
    bool CanPowerOff() override { return true; }
    // Only suspend and hibernate follow Offered; power off and log off are always offered.
    bool CanSuspend() override { return Offered; }
    bool CanHibernate() override { return Offered; }
    bool CanLogOff() override { return true; }
    platform::TPowerResult PowerOff() override { return Record("power off"); }
    platform::TPowerResult Suspend() override { return Record("suspend"); }
    platform::TPowerResult Hibernate() override { return Record("hibernate"); }
    platform::TPowerResult LogOff() override { return Record("log off"); }

    bool Offered = true;
    // Defaults to success with an empty message; a test sets a failure to see how the error is
    // reported.
    platform::TPowerResult Answer {true, {}};
    std::vector<std::string> Calls;
    // What the store held when the action came: the after-scan option and the first recent
    // project.
    std::int32_t StoredAfterScan = -1;
    std::string StoredRecent;

private:
    platform::TPowerResult Record(const char* action)
    {
        Calls.push_back(action);
        // The store is read at the moment of the action, so the test sees what was saved before
        // the session ended.
        StoredAfterScan = RegReadInteger("Settings", "AfterScan", -1);
        platform::TRegValue value;
        // ReadValue gives false on success, as DeleteKey and WriteValue do in the asserts below;
        // only a read value is kept.
        if (!platform::RegistryStore().ReadValue(RegistryRoot, MruValueName(1), value)) {
            StoredRecent = value.Data;
        }
        return Answer;
    }
};

// Runs the countdown to its end as the timer would.
int RunCountdown(QObject* dialog)
{
    auto* countdown = static_cast<TShutForm*>(dialog);
    // Thirty direct calls to the timer slot, one per second of the 30-second countdown the label
    // announces, so no real waiting is needed.
    for (int second = 0; second < 30; ++second) {
        countdown->ShutTimerTimer();
    }
    return countdown->result();
}

// Results of a scan in the finder, as the scan thread leaves them.
void PutResults()
{
    // Two groups of two files each; the first holds the same name in two folders.
    AddResultGroup(*Finder, {TResultFile {"a.jpg", "/p/"}, TResultFile {"a.jpg", "/q/"}});
    AddResultGroup(*Finder, {TResultFile {"b.txt", "/p/", 5}, TResultFile {"c.txt", "/q/", 5}});
}

TEST_F(ScanCompletion, EachAfterScanActionSavesShowsAndActsAsChosen)
{
    struct TCase {
        std::uint8_t AfterScan;
        const char* Dialog;
        std::vector<std::string> PowerCalls;
        bool Closed;
    };
    // AfterScan 0 and 1 show the result form; 2 to 6 show the countdown. Only 2 closes the window,
    // and 3 to 6 each end in one power call.
    const std::vector<TCase> cases = {
        {0, "ResultForm", {}, false},
        {1, "ResultForm", {}, false},
        {2, "ShutForm", {}, true},
        {3, "ShutForm", {"log off"}, false},
        {4, "ShutForm", {"suspend"}, false},
        {5, "ShutForm", {"hibernate"}, false},
        {6, "ShutForm", {"power off"}, false},
    };
    const std::string autosave = FDocuments + "TWRK_AutoSave.twrk";
    for (const TCase& c : cases) {
        // The registry is cleared each round, so the values Record reads come only from this
        // round.
        ASSERT_FALSE(FStore.DeleteKey(RegistryRoot));
        std::filesystem::remove(autosave);
        TFakePower power;
        platform::TScopedPowerService scope(power);
        // A fresh scripted-questions object makes AskedTexts list only this round's dialogs.
        FQuestions = TScriptedQuestions();
        TTestMainForm& form = Open();
        MakeTree(form);
        AppSettings.AfterScan = c.AfterScan;
        QString label;
        FQuestions.AnswerDialog([&label](QObject* dialog) {
            if (auto* countdown = qobject_cast<TShutForm*>(dialog)) {
                label = countdown->LabelText();
                return RunCountdown(dialog);
            }
            // Every other dialog, the result form here, is answered with 1.
            return 1;
        });
        ScanAndWait(form);
        const int action = c.AfterScan;

        EXPECT_EQ(FQuestions.AskedTexts(TScriptedQuestions::qkDialog),
            std::vector<std::string> {c.Dialog})
            << action;
        EXPECT_EQ(power.Calls, c.PowerCalls) << action;
        // Every action except 0 writes the autosave.
        EXPECT_EQ(std::filesystem::exists(autosave), c.AfterScan != 0) << action;
        EXPECT_TRUE(FQuestions.AskedTexts(TScriptedQuestions::qkError).empty()) << action;
        // The countdown's label names the chosen action.
        if (c.AfterScan >= 2) {
            EXPECT_TRUE(label.contains(QString::fromStdString(AfterScanActionName(c.AfterScan))))
                << action;
        }
        if (c.AfterScan == 3 || c.AfterScan == 6) {
            // Ending the session skips the window's close: what it saves is saved first.
            EXPECT_EQ(power.StoredAfterScan, c.AfterScan) << action;
            EXPECT_EQ(power.StoredRecent, autosave) << action;
        }
        // Finder is null only after the window closed itself, which happens in the AfterScan 2
        // row.
        EXPECT_EQ(Finder == nullptr, c.Closed) << action;
        if (!c.Closed) {
            EXPECT_EQ(Status(form), "Scan finished.") << action;
            EXPECT_EQ(Rows(form).size(), 7u) << action;
            if (c.AfterScan != 0) {
                // The autosave becomes the first recent project and the project named in the
                // caption.
                EXPECT_EQ(form.MRU->FileList().front(), autosave) << action;
                EXPECT_TRUE(
                    form.windowTitle().endsWith(QString::fromStdString(" - [" + autosave + "] *")))
                    << action;
            } else {
                EXPECT_TRUE(form.MRU->FileList().empty()) << action;
            }
            // Only a window that is still open needs closing; FForm is reset in both cases.
            FForm->close();
        }
        FForm.reset();
    }
}

TEST_F(ScanCompletion, TheCountdownCountsDownActsAtZeroAndOnlyCancelStopsIt)
{
    TFakePower power;
    platform::TScopedPowerService scope(power);
    TTestMainForm& form = Open();

    // The message, a second less at each tick.
    {
        // The timer starts with the dialog and ticks once a second; the label starts at 30
        // seconds.
        TShutForm countdown(&form, 2, nullptr);
        EXPECT_TRUE(countdown.ShutTimer->isActive());
        EXPECT_EQ(countdown.ShutTimer->interval(), 1000);
        EXPECT_EQ(countdown.LabelText().toStdString(),
            "You have set the 'After scan' option to \n'Save project and close application'\n\n"
            "Program will close after 30 sec...\n\nPress Cancel button to abort.");
        // 29 ticks leave one second; the 30th accepts the dialog.
        for (int second = 0; second < 29; ++second) {
            countdown.ShutTimerTimer();
        }
        EXPECT_TRUE(countdown.LabelText().contains(QStringLiteral("after 1 sec...")));
        countdown.ShutTimerTimer();
        EXPECT_EQ(countdown.result(), QDialog::Accepted);
        EXPECT_TRUE(power.Calls.empty()); // the window closes itself after an OK
    }
    // A check that refuses at the end: the dialog says so, instead of a countdown at 0, and
    // stays until Cancel.
    {
        power.Offered = false;
        AppSettings.AfterScan = 4;
        TShutForm countdown(&form, 4, nullptr);
        countdown.setResult(-1);
        for (int second = 0; second < 40; ++second) {
            countdown.ShutTimerTimer();
        }
        // Ten extra ticks past 30 leave SecondsLeft at 0; it does not go below 0.
        EXPECT_EQ(countdown.SecondsLeft, 0);
        EXPECT_EQ(countdown.LabelText().toStdString(),
            "You have set the 'After scan' option to \n'Save project and Stand-by Computer'\n\n"
            "The after scan action was not carried out:\n"
            "Stand-by is not supported on this system!\nPlease change the after scan setting.");
        EXPECT_FALSE(countdown.ShutTimer->isActive());
        EXPECT_EQ(countdown.result(), -1);
        EXPECT_TRUE(power.Calls.empty());
        QTest::keyClick(&countdown, Qt::Key_Escape);
        EXPECT_EQ(countdown.result(), QDialog::Rejected);
        // Restored so the next block's action is offered again.
        power.Offered = true;
    }
    // An action that fails is reported, never taken for done.
    {
        // A failing answer for hibernate, AfterScan 5. It is called once, the dialog is rejected,
        // and the message appears after "\r\n" in the error.
        power.Answer = {false, "Permission denied."};
        AppSettings.AfterScan = 5;
        TShutForm countdown(&form, 5, nullptr);
        for (int second = 0; second < 30; ++second) {
            countdown.ShutTimerTimer();
        }
        EXPECT_EQ(power.Calls, std::vector<std::string> {"hibernate"});
        EXPECT_EQ(countdown.result(), QDialog::Rejected);
        EXPECT_EQ(FQuestions.AskedTexts(TScriptedQuestions::qkError),
            std::vector<std::string> {
                "The after scan action could not be carried out:\r\nPermission denied."});
    }
    // Cancel stops the countdown; nothing happens.
    {
        AppSettings.AfterScan = 6;
        TShutForm countdown(&form, 6, nullptr);
        countdown.CancelButtonClick();
        EXPECT_FALSE(countdown.ShutTimer->isActive());
        EXPECT_EQ(countdown.result(), QDialog::Rejected);
        // The one call is the hibernate from the block above; Cancel added none.
        EXPECT_EQ(power.Calls.size(), 1u);
    }
}

TEST_F(ScanCompletion, AStoppedScanOnlySaysSoAndSavesAndShowsNothing)
{
    TTestMainForm& form = Open();
    PutResults();
    AppSettings.AfterScan = 1;
    // ScanFinished is called directly with results already in the finder. The abort flag overrides
    // AfterScan 1, so no autosave and no dialog follow.
    ScanAborted = true;
    const TMainForm::TScanEnd end;
    form.ScanFinished(&end);
    EXPECT_EQ(Status(form), "Aborted by user.");
    EXPECT_EQ(form.DupGrid->RowCount(), 0);
    EXPECT_FALSE(FTree.Exists("Documents/TWRK_AutoSave.twrk"));
    EXPECT_TRUE(FQuestions.Asked().empty());
    // The window clears the abort flag and returns the finder to idle, ready for the next scan.
    EXPECT_FALSE(ScanAborted.load());
    EXPECT_EQ(Finder->State.load(), fsIdle);
}

TEST_F(ScanCompletion, TheCommandLineExportsWhenTheScanEndsAndSEndsTheProgram)
{
    // What ends: a scan the user started, or a project being opened.
    enum TWay { twScan, twStartUp, twOpen, twReopen };
    // Written lists the file names expected in out, sorted. ExitCode is set only where the program
    // ends.
    struct TCase {
        const char* Label;
        std::vector<std::string> Parameters;
        bool Aborted;
        std::vector<std::string> Written;
        std::optional<int> ExitCode;
        bool Shown; // the grid filled (and, after a scan, the summary shown)
        TWay Way = twScan;
    };
    const std::string out = FTree.AddFolder("out");
    // A file where a folder is expected, so an export into blocked + "/x.csv" cannot be written.
    const std::string blocked = FTree.AddFile("blocked", "a file, not a folder");
    // A project of a scan (its files must exist to be opened again), for the rows that open
    // one.
    const std::string project = FTree.Path("last.twrk");
    {
        // A real scan saved as a project, for the rows that open a project instead of scanning.
        TTestMainForm& form = Open();
        MakeTree(form);
        ScanAndWait(form);
        std::string errorText;
        ASSERT_TRUE(form.Project->SaveAs(project, errorText)) << errorText;
        FForm->close();
        FForm.reset();
    }
    const std::vector<TCase> cases = {
        {"two targets", {"-exp", out + "a.csv;" + out + "b.xml"}, false, {"a.csv", "b.xml"},
            std::nullopt, true},
        {"an extension in capitals is no target", {"-exp", out + "DUPS.CSV"}, false, {},
            std::nullopt, true},
        {"export, then the end", {"-exp", out + "a.csv", "-s"}, false, {"a.csv"}, 0, false},
        {"a failed export ends with a failure", {"-exp", blocked + "/x.csv", "-s"}, false, {}, 1,
            false},
        {"-s alone only skips the dialogs", {"-s"}, false, {}, std::nullopt, false},
        {"one parameter is not enough", {"-exp"}, false, {}, std::nullopt, true},
        {"a stopped scan exports what it found", {"-exp", out + "a.csv"}, true, {"a.csv"},
            std::nullopt, false},
        {"project opened at start-up with -exp/-s", {"-exp", out + "a.csv", "-s"}, false, {},
            std::nullopt, true, twStartUp},
        {"Open during a session", {"-exp", out + "a.csv", "-s"}, false, {}, std::nullopt, true,
            twOpen},
        {"Reopen during a session with -s", {"-s"}, false, {}, std::nullopt, true, twReopen},
    };
    for (const TCase& c : cases) {
        std::filesystem::remove_all(out);
        std::filesystem::create_directory(out);
        FQuestions = TScriptedQuestions();
        // The parameters and registry are set before Open, so the new window sees them.
        // LoadLastProject is on only for the start-up row, and recent entry 1 names the project
        // that start-up and Reopen load.
        SetCommandLineParameters(c.Parameters);
        ASSERT_TRUE(RegWriteBool("Settings", "LoadLastProject", c.Way == twStartUp));
        ASSERT_FALSE(platform::RegistryStore().WriteValue(
            RegistryRoot, MruValueName(1), platform::TRegValue::String(project)));
        TTestMainForm& form = Open();
        switch (c.Way) {
        case twScan: {
            PutResults();
            AppSettings.AfterScan = 1;
            // A stopped scan still exports but does not fill the grid (its row has Shown false).
            ScanAborted = c.Aborted;
            const TMainForm::TScanEnd end;
            form.ScanFinished(&end);
            break;
        }
        case twStartUp:
            form.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
            // Opened once the caption names it.
            ASSERT_TRUE(QTest::qWaitFor([&] {
                return form.windowTitle().contains(QString::fromStdString(project));
            })) << c.Label;
            break;
        case twOpen:
            FQuestions.AnswerOpenFile(project);
            form.findChild<QAction*>(QStringLiteral("ActionOpenProject"))->trigger();
            break;
        case twReopen:
            form.findChild<QMenu*>(QStringLiteral("MenuFileReopen"))->actions().at(0)->trigger();
            break;
        }
        const bool scanned = c.Way == twScan;

        std::vector<std::string> written;
        // The directory is read and sorted so the check does not depend on the order the files
        // were written.
        for (const auto& entry : std::filesystem::directory_iterator(out)) {
            written.push_back(entry.path().filename().string());
        }
        std::sort(written.begin(), written.end());
        EXPECT_EQ(written, c.Written) << c.Label;
        EXPECT_EQ(form.ExitCode, c.ExitCode) << c.Label;
        EXPECT_EQ(form.DupGrid->RowCount() > 0, c.Shown) << c.Label;
        // The summary dialog and the autosave come only after a scan that fills the grid.
        EXPECT_EQ(FQuestions.AskedTexts(TScriptedQuestions::qkDialog).size(),
            c.Shown && scanned ? 1u : 0u)
            << c.Label;
        EXPECT_EQ(FTree.Exists("Documents/TWRK_AutoSave.twrk"), c.Shown && scanned) << c.Label;
        // The window stays quiet about the export.
        EXPECT_TRUE(FQuestions.AskedTexts(TScriptedQuestions::qkError).empty()) << c.Label;
        if (!scanned) {
            // The opened project's folder is listed.
            EXPECT_EQ(form.findChild<QTableWidget*>(QStringLiteral("FoldersGrid"))->rowCount(), 1)
                << c.Label;
        }
        if (!c.Written.empty() && c.Written.front() == "a.csv") {
            // Written before the autocheck, which checks a file of each group afterwards.
            const std::string csv = FTree.ReadFile("out/a.csv");
            // Each line starts with the group index and then the file's number within that group,
            // as both a.jpg lines show.
            EXPECT_NE(csv.find("\r\n0,1,a.jpg,/p/"), std::string::npos) << c.Label;
            EXPECT_NE(csv.find("\r\n0,2,a.jpg,/q/"), std::string::npos) << c.Label;
            EXPECT_EQ(csv.find("\r\n1,"), std::string::npos) << c.Label;
            if (c.Shown) {
                EXPECT_EQ(Finder->Files[0]->CheckState, 1) << c.Label;
            }
        }
        // The autosave is removed, the window closed and the abort flag cleared, so no state
        // carries over to the next row.
        std::filesystem::remove(FDocuments + "TWRK_AutoSave.twrk");
        FForm->close();
        FForm.reset();
        ScanAborted = false;
    }
}

TEST_F(ScanCompletion, SkippedFoldersAreListedInAFileThatTheSummaryNames)
{
    TTestMainForm& form = Open();
    PutResults();
    // The file lists the SYS folders sorted (/etc/ before /usr/), then the Filter folders, each
    // line ending in "\r\n".
    FileSearcher->SkippedFolders = {"/usr/", "/etc/"};
    FileSearcher->FilteredFolders = {"/home/me/Cache/"};
    QString summary;
    FQuestions.AnswerDialog(ReadSummary(summary));
    const TMainForm::TScanEnd end;
    form.ScanFinished(&end);
    const std::string file = FDocuments + "TWRK_SkippedFolders.txt";
    EXPECT_EQ(FTree.ReadFile("Documents/TWRK_SkippedFolders.txt"),
        "Skipped (SYS): /etc/\r\nSkipped (SYS): /usr/\r\nSkipped (Filter): /home/me/Cache/\r\n");
    EXPECT_EQ(summary.toStdString(),
        "Scan finished.\n\n2 duplicate groups found.\n4 duplicate files found.\n\n"
        "WARNING: Files from some folders were not scanned, because \"Protect system files and "
        "folders\" option or Filter is activated.\n"
        "The following file contains the skipped folders list: " +
            file);

    // A file that cannot be written: its error, no summary, and the window idle again.
    FQuestions = TScriptedQuestions();
    std::filesystem::remove(file);
    // A folder placed at the file's path makes the write fail.
    FTree.AddFolder("Documents/TWRK_SkippedFolders.txt");
    form.ScanFinished(&end);
    const std::vector<std::string> errors = FQuestions.AskedTexts(TScriptedQuestions::qkError);
    ASSERT_EQ(errors.size(), 1u);
    // rfind from position 0 tests that the error starts with this text; the OS detail that follows
    // is not compared.
    EXPECT_EQ(errors[0].rfind("Error while saving " + file, 0), 0u) << errors[0];
    EXPECT_TRUE(FQuestions.AskedTexts(TScriptedQuestions::qkDialog).empty());
    EXPECT_TRUE(form.findChild<QAction*>(QStringLiteral("ActionStartScan"))->isEnabled());
    // The grid keeps the four result rows and the Start action is enabled again, even though the
    // write failed.
    EXPECT_EQ(form.DupGrid->RowCount(), 4);
}

TEST_F(ScanCompletion, WhatTheScanCouldNotSearchOrReadIsCountedAndListedWithWhy)
{
    // The user's cache folder lies in the scanned tree and holds many folders; a listed folder
    // is gone by the time of the scan; one copy cannot be opened.
    const std::string cache = FTree.AddFolder("scan/cache");
    // 30 folders below the cache give calls.Opens something to count if the scan walked into the
    // protected folder.
    for (int folder = 0; folder < 30; ++folder) {
        FTree.AddFile("scan/cache/many/d" + std::to_string(folder) + "/sub/f", "x");
    }
    // AddFolder paths end with a separator, which substr drops before the path is set as the cache
    // home for this scope.
    TScopedVariable cacheHome("XDG_CACHE_HOME", cache.substr(0, cache.size() - 1));
    TTestMainForm& form = Open();
    // With ProtectSysFiles on, the cache folder is skipped as SYS even though it lies in the
    // scanned tree.
    AppSettings.ProtectSysFiles = true;
    MakeTree(form);
    testing_support::TWatchedCalls calls;
    std::string gone;
    const QString summary = ScanWithSkips(form, true, true, calls, gone);

    const std::string file = FDocuments + "TWRK_SkippedFolders.txt";
    // The lines run in a fixed order: SYS skips, then folders not searched, then files not read,
    // each with its reason.
    EXPECT_EQ(FTree.ReadFile("Documents/TWRK_SkippedFolders.txt"),
        "Skipped (SYS): " + cache + "\r\nNot searched (No such file or directory): " + gone +
            "\r\nNot read (Permission denied): " + FScanRoot + "b/beach.jpg\r\n");
    EXPECT_EQ(summary.toStdString(),
        "Scan finished.\n\n3 duplicate groups found.\n6 duplicate files found.\n\n"
        "WARNING: Files from some folders were not scanned, because \"Protect system files and "
        "folders\" option or Filter is activated.\n"
        "WARNING: 1 folder could not be searched.\n"
        "WARNING: 1 file could not be read.\n"
        "The following file contains the skipped folders list and the list of files that "
        "could not be read: " +
            file);
    // Nothing below the protected folder was opened.
    EXPECT_EQ(calls.Opens(cache + "many/"), 0);
    EXPECT_EQ(Status(form), "Scan finished.");
}

// The summary says what the file it names lists: folders only, or files only.
TEST_F(ScanCompletion, TheSummarySaysWhetherItsFileListsFoldersOrFiles)
{
    const struct {
        const char* Label;
        bool GoneFolder;
        bool UnreadFile;
        const char* Warning;
        const char* FileLine;
    } cases[] = {
        {"a file could not be read", false, true, "WARNING: 1 file could not be read.\n",
            "The following file contains the list of files that could not be read: "},
        {"a folder could not be searched", true, false,
            "WARNING: 1 folder could not be searched.\n",
            "The following file contains the skipped folders list: "},
    };
    for (const auto& c : cases) {
        // Labels every failure in the loop with its case.
        SCOPED_TRACE(c.Label);
        FQuestions = TScriptedQuestions();
        TTestMainForm& form = Open();
        MakeTree(form);
        testing_support::TWatchedCalls calls;
        std::string gone;
        const QString summary = ScanWithSkips(form, c.GoneFolder, c.UnreadFile, calls, gone);

        const std::string file = FDocuments + "TWRK_SkippedFolders.txt";
        EXPECT_EQ(FTree.ReadFile("Documents/TWRK_SkippedFolders.txt"),
            c.UnreadFile ? "Not read (Permission denied): " + FScanRoot + "b/beach.jpg\r\n"
                         : "Not searched (No such file or directory): " + gone + "\r\n");
        // The unreadable beach.jpg drops out of its group, leaving 6 duplicate files instead of 7;
        // the group count stays 3.
        const std::string groups = c.UnreadFile ? "3 duplicate groups found.\n6 duplicate files"
                                                : "3 duplicate groups found.\n7 duplicate files";
        EXPECT_EQ(summary.toStdString(),
            "Scan finished.\n\n" + groups + " found.\n\n" + c.Warning + c.FileLine + file);
        FForm->close();
        FForm.reset();
        // The scanned tree is removed so the next round builds it again.
        std::filesystem::remove_all(FTree.Path("scan"));
    }
}

TEST_F(ScanCompletion, AFailedAutosaveShowsItsErrorAndTheSummaryInsteadOfTheCountdown)
{
    TFakePower power;
    platform::TScopedPowerService scope(power);
    TTestMainForm& form = Open();
    PutResults();
    AppSettings.AfterScan = 6;
    // A folder at the autosave path makes the save fail. The result form then replaces the
    // countdown, so no power call follows and no recent entry is added.
    FTree.AddFolder("Documents/TWRK_AutoSave.twrk");
    const TMainForm::TScanEnd end;
    form.ScanFinished(&end);
    const std::vector<std::string> errors = FQuestions.AskedTexts(TScriptedQuestions::qkError);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("Error while saving " + FDocuments + "TWRK_AutoSave.twrk", 0), 0u)
        << errors[0];
    EXPECT_EQ(FQuestions.AskedTexts(TScriptedQuestions::qkDialog),
        std::vector<std::string> {"ResultForm"});
    EXPECT_TRUE(power.Calls.empty());
    EXPECT_TRUE(form.MRU->FileList().empty());
    // The window stays open with its finder after the failed save.
    EXPECT_NE(Finder, nullptr);
}

TEST_F(ScanCompletion, NoGroupsGiveASummaryOfZeros)
{
    TTestMainForm& form = Open();
    QString summary;
    FQuestions.AnswerDialog(ReadSummary(summary));
    const TMainForm::TScanEnd end;
    form.ScanFinished(&end);
    // With no groups the summary ends after the two counts, with no warning lines.
    EXPECT_EQ(summary.toStdString(),
        "Scan finished.\n\n0 duplicate groups found.\n0 duplicate files found.\n");
    EXPECT_EQ(Status(form), "Scan finished.");
}

TEST_F(ScanCompletion, TheEndOfAScanBringsTheWindowBackFromTheTray)
{
    SetSystemTrayAvailableForTests(true);
    TTestMainForm& form = Open();
    AppSettings.MinimizeToTray = true;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.setWindowState(Qt::WindowMinimized);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form.isVisible(); }));
    PutResults();
    const TMainForm::TScanEnd end;
    // The end of the scan shows the window again and hides the tray icon.
    form.ScanFinished(&end);
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(form.TrayIcon->Visible());
    // Shown, the grid has the focus on its first row.
    EXPECT_EQ(form.DupGrid->SelectedRow(), 0);
    SetSystemTrayAvailableForTests(std::nullopt);
}

} // namespace
