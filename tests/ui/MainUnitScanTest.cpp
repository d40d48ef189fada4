// The main window's scan control: the start's refusals, a scan from start to results, pause,
// resume and stop at every moment, closing during a scan, and the progress display.
#include "engine/DFinder.h"
#include "engine/DFinderThread.h"
#include "engine/FindFile.h"
#include "engine/Project.h"
#include "engine/Questions.h"
#include "engine/SettingsUnit.h"
#include "engine/ZYUtils.h"
#include "platform/Power.h"
#include "tests/ui/ScanWindowFixture.h"
#include "toolkit/NextGrid.h"
#include "toolkit/NextGridModel.h"
#include "toolkit/TrayIcon.h"
#include "ui/MsgDlg.h"
#include "ui/ResultUnit.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using testing_support::AddResultGroup;
using testing_support::TGateHold;
using testing_support::TResultFile;
using testing_support::TTestMainForm;

using ScanControl = TScanWindowTest;

// The rows that a finished scan of the fixture's tree must show in the grid, compared with
// Rows(form) after each scan that completes.
const std::vector<std::string>& ScannedRows = testing_support::MakeTreeRows;

// Looks up one of the window's actions by its object name.
QAction* Action(TMainForm& form, const char* name)
{
    return form.findChild<QAction*>(QString::fromLatin1(name));
}

// Like Action, but for any child type. It also adds a test failure naming the object when none is
// found, and returns the null pointer.
template<class T>
T* Child(TMainForm& form, const char* name)
{
    T* found = form.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// Results shown in the grid without a scan.
void ShowSomeResults(TMainForm& form)
{
    // One group of two files named x, in /d/ and /e/. The refill shows them as 2 rows, which a
    // later start must ask about before clearing them.
    AddResultGroup(*Finder, {TResultFile {"x", "/d/"}, TResultFile {"x", "/e/"}});
    form.DoAutoSelect2(TMainForm::TAutoCheckCaller::accRefill);
}

// Busy-waits (without running the event loop, so a queued end stays queued) until the scan
// threads the window started have all ended.
bool ThreadEndedWithoutEvents(TTestMainForm& form, int count)
{
    // Gives up after 20 seconds and returns false if the threads have not all ended by then.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (form.ThreadsEnded() < count) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        // yield rather than qWait or processEvents, so the ended thread's queued signal is not
        // delivered during the wait.
        std::this_thread::yield();
    }
    return true;
}

// Answers the Stop question (a message box run through the questions) with Yes or No.
void AnswerStop(TScriptedQuestions& questions, bool yes)
{
    // Queues one dialog answer that checks the dialog is the Stop question and returns
    // QMessageBox::Yes or No as its result.
    questions.AnswerDialog([yes](QObject* dialog) {
        EXPECT_EQ(dialog->objectName(), QStringLiteral("StopQuestion"));
        return int(yes ? QMessageBox::Yes : QMessageBox::No);
    });
}

// Neither stand-by nor shutdown is offered, and no login manager answers.
class TNoSuspend : public platform::TPowerService {
public:
    // Suspend, power off and the login manager all report false, so after-scan actions 4 and 6 are
    // refused at start.
    bool CanSuspend() override { return false; }
    bool CanPowerOff() override { return false; }
    bool LoginManagerAnswers() override { return false; }
};

TEST_F(ScanControl, StartRefusesInOrderAndChangesNothing)
{
    struct TCase {
        const char* Label;
        std::function<void(TMainForm&)> Prepare;
        std::vector<std::string> Errors;
        std::vector<std::string> Confirms;
        bool WarningShown;
    };
    TNoSuspend noSuspend;
    // noSuspend is handed to a scoped power service object that lives until the end of the test.
    platform::TScopedPowerService power(noSuspend);
    // One real folder in the fixture's tree. Every case after the first adds it, so the start gets
    // past the refusal for an empty folder list.
    const std::string folder = FTree.AddFolder("folder");
    const std::string again =
        "Starting a new scan will clear the current results.\r\nDo you want to continue?";
    const std::vector<TCase> cases = {
        {"no folder listed", [](TMainForm&) {}, {"Please add at least one folder to scan"}, {},
            false},
        {"results shown and the user keeps them",
            [&](TMainForm& form) {
                form.AddFolderToList(folder);
                ShowSomeResults(form);
                FQuestions.AnswerConfirm(false);
            },
            {}, {again}, false},
        {"an after-scan action the system cannot do",
            [&](TMainForm& form) {
                form.AddFolderToList(folder);
                AppSettings.AfterScan = 4;
            },
            {StandByNotSupportedMessage}, {}, false},
        {"a shutdown where no login manager answers",
            [&](TMainForm& form) {
                form.AddFolderToList(folder);
                AppSettings.AfterScan = 6;
            },
            {ShutdownNotAvailableMessage}, {}, false},
        {"the warning about protected folders cancelled with its box ticked",
            [&](TMainForm& form) {
                form.AddFolderToList(folder);
                AppSettings.ShowProtectSysFilesMsg = true;
                FQuestions.AnswerDialog([](QObject* dialog) {
                    dialog->findChild<QCheckBox*>(QStringLiteral("DontShowAgain"))
                        ->setChecked(true);
                    // mrCancel stops the start, but the box ticked inside the dialog still counts:
                    // ShowProtectSysFilesMsg ends false.
                    return mrCancel;
                });
            },
            {}, {}, true},
    };
    for (const TCase& c : cases) {
        ASSERT_FALSE(FStore.DeleteKey(RegistryRoot)); // the options of a first start each time
        FQuestions = TScriptedQuestions();
        TTestMainForm& form = Open();
        c.Prepare(form);
        // Row count before the start: 2 with results shown, 0 otherwise. A refused start must
        // leave it unchanged.
        const std::int32_t rows = form.DupGrid->RowCount();
        form.ActionStartScanExecute();
        // After every refusal the window is idle: not scanning, Start enabled, Stop disabled.
        EXPECT_FALSE(form.IsScanning()) << c.Label;
        EXPECT_TRUE(Action(form, "ActionStartScan")->isEnabled()) << c.Label;
        EXPECT_FALSE(Action(form, "ActionStopScan")->isEnabled()) << c.Label;
        EXPECT_EQ(form.DupGrid->RowCount(), rows) << c.Label;
        EXPECT_EQ(FQuestions.AskedTexts(TScriptedQuestions::qkError), c.Errors) << c.Label;
        EXPECT_EQ(FQuestions.AskedTexts(TScriptedQuestions::qkConfirm), c.Confirms) << c.Label;
        // The warning dialog is asked only in the last case, and only once.
        EXPECT_EQ(
            FQuestions.AskedTexts(TScriptedQuestions::qkDialog).size(), c.WarningShown ? 1u : 0u)
            << c.Label;
        if (c.WarningShown) {
            EXPECT_FALSE(AppSettings.ShowProtectSysFilesMsg) << c.Label;
        }
        FForm->close();
        FForm.reset();
    }
}

TEST_F(ScanControl, AScanShowsTheGroupsTheEngineFindsAndAutochecksThem)
{
    TTestMainForm& form = Open();
    MakeTree(form);
    QString summary;
    // ReadSummary stores the text of the summary dialog shown at the scan's end in summary.
    FQuestions.AnswerDialog(testing_support::ReadSummary(summary));
    ScanAndWait(form);

    // The engine's own scan of the tree, with the same options.
    TDFinder finder;
    finder.Folders.push_back({FScanRoot, 0});
    TFindFile searcher;
    TDFinderThread engine(finder, searcher, AppSettings);
    engine.Execute();
    std::vector<std::string> expected;
    // One line per file: group number, full path and SimilarityKey of its similarity.
    for (const TDGroup* group : finder.Groups) {
        for (const TDImage* image : *group) {
            expected.push_back(std::to_string(group->GroupNumber) + " " + image->FullPath() + " " +
                std::to_string(SimilarityKey(image->Similarity)));
        }
    }
    std::vector<std::string> shown;
    // The same line built from the grid, with the model's similarity percent in place of the key.
    // Equal vectors mean the grid shows the engine's groups, files and order.
    for (std::int32_t row = 0; row < form.DupGrid->RowCount(); ++row) {
        shown.push_back(std::to_string(form.DupGrid->GroupNumber(row)) + " " +
            form.DupGrid->Record(row)->FullPath() + " " +
            std::to_string(form.DupGrid->Model().SimilarityPercent(row)));
    }
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(Rows(form), ScannedRows);

    EXPECT_EQ(Status(form), "Scan finished.");
    // 3 groups and 7 files, matching the 7 duplicated files on the counts label.
    EXPECT_EQ(summary.toStdString(),
        "Scan finished.\n\n3 duplicate groups found.\n7 duplicate files found.\n");
    // 4 checked files of 4007 bytes out of 7 duplicated of 7013 bytes, both formatted by
    // FormatByteSize just as the label shows them.
    EXPECT_EQ(Child<QLabel>(form, "DupListPanel")->text().toStdString(),
        "Check the files to be moved/deleted: 4 files checked (" + FormatByteSize(4007) +
            ") / Duplicated files: 7 (" + FormatByteSize(7013) + ")");
    // The fresh results are unsaved under the untitled project name, hence the mark.
    EXPECT_TRUE(form.windowTitle().endsWith(QStringLiteral(" - [untitled.twrk] *")));
    // Idle again, with the commands on the results enabled.
    EXPECT_TRUE(Action(form, "ActionStartScan")->isEnabled());
    EXPECT_FALSE(Action(form, "ActionStopScan")->isEnabled());
    EXPECT_FALSE(form.PauseToolButton->isEnabled());
    EXPECT_EQ(form.PauseToolButton->text(), QStringLiteral("Pause"));
    EXPECT_FALSE(form.Timer->isActive());
    EXPECT_TRUE(form.AutoCheckToolButton->isEnabled());
    EXPECT_TRUE(Child<QWidget>(form, "PerformActionButton")->isEnabled());
    EXPECT_EQ(Child<QAbstractButton>(form, "ScanButton")->text(), QStringLiteral("Start Scan"));
    // The tool button's default action goes back from Stop to Start.
    EXPECT_EQ(form.StartScanToolButton->defaultAction(), Action(form, "ActionStartScan"));
    // The abort flag is clear and the finder is back to idle.
    EXPECT_FALSE(ScanAborted.load());
    EXPECT_EQ(Finder->State.load(), fsIdle);
    EXPECT_EQ(FQuestions.Unexpected(), 0);
}

TEST_F(ScanControl, PauseHoldsTheScanUntilResumedAndTheControlsSaySo)
{
    TTestMainForm& form = Open();
    MakeTree(form);
    ShowSomeResults(form);
    // Yes to the question about clearing the results shown before.
    FQuestions.AnswerConfirm(true);
    // The test waits for Arrived() before checking the running state, and calls Release() to let
    // the thread go on.
    form.Hold = std::make_shared<TGateHold>();
    form.ActionStartScanExecute();
    ASSERT_TRUE(form.IsScanning());
    // The scan frees the results it replaces: the grid holds none of them any more.
    EXPECT_EQ(form.DupGrid->RowCount(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.Hold->Arrived(); }));

    // What a running scan disables, and the stop action on the start buttons.
    EXPECT_FALSE(Action(form, "ActionStartScan")->isEnabled());
    EXPECT_TRUE(Action(form, "ActionStopScan")->isEnabled());
    EXPECT_EQ(Child<QAbstractButton>(form, "ScanButton")->text(), QStringLiteral("Stop Scan"));
    EXPECT_EQ(form.StartScanToolButton->defaultAction(), Action(form, "ActionStopScan"));
    EXPECT_EQ(form.StartScanTrayMenu->text(), QStringLiteral("Stop Scan"));
    EXPECT_TRUE(form.PauseToolButton->isEnabled());
    EXPECT_TRUE(form.PauseTrayMenu->isEnabled());
    EXPECT_FALSE(Child<QWidget>(form, "FoldersGrid")->isEnabled());
    EXPECT_FALSE(Child<QWidget>(form, "CompareMethod")->isEnabled());
    EXPECT_FALSE(Action(form, "ActionOptions")->isEnabled());
    EXPECT_FALSE(Action(form, "ActionOpenProject")->isEnabled());
    EXPECT_TRUE(form.Timer->isActive());
    EXPECT_TRUE(form.TrayIcon->Animate());

    // The first click only asks for a pause. The status says Pausing..., and the button is
    // disabled with its text still Pause until the thread holds.
    form.PauseToolButton->click();
    EXPECT_TRUE(form.IsPausing());
    EXPECT_EQ(Status(form), "Pausing...");
    EXPECT_FALSE(form.PauseToolButton->isEnabled());
    EXPECT_EQ(form.PauseToolButton->text(), QStringLiteral("Pause"));

    // The thread reaches its gate and holds there; the timer sees it.
    form.Hold->Release();
    // Once the thread holds, the timer switches the button and tray item to Resume and re-enables
    // the button. It then stops itself and the tray animation, while the scan thread is still
    // alive.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return form.PauseToolButton->text() == QStringLiteral("Resume"); }));
    EXPECT_FALSE(form.IsPausing());
    EXPECT_TRUE(form.PauseToolButton->isEnabled());
    EXPECT_EQ(form.PauseTrayMenu->text(), QStringLiteral("Resume"));
    EXPECT_FALSE(form.Timer->isActive());
    EXPECT_FALSE(form.TrayIcon->Animate());
    EXPECT_TRUE(form.IsScanning());
    EXPECT_EQ(form.ThreadsEnded(), 0);

    // Resume restarts the timer at once. The scan then runs to its end within 20 seconds and shows
    // the same rows as an undisturbed scan.
    form.PauseToolButton->click();
    EXPECT_EQ(form.PauseToolButton->text(), QStringLiteral("Pause"));
    EXPECT_TRUE(form.Timer->isActive());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form.IsScanning(); }, 20000));
    EXPECT_EQ(Rows(form), ScannedRows);
    EXPECT_EQ(Status(form), "Scan finished.");
}

TEST_F(ScanControl, StopEndsARunningPausingOrPausedScanKeepingNothingShown)
{
    // The four moments at which Stop is given. tmEsc is a running scan stopped with the Escape key
    // rather than the action.
    enum TMoment { tmRunning, tmPausing, tmPaused, tmEsc };
    struct TCase {
        const char* Label;
        TMoment Moment;
    };
    const std::vector<TCase> cases = {
        {"running", tmRunning},
        {"pausing", tmPausing},
        {"paused", tmPaused},
        {"running, with Esc", tmEsc},
    };
    for (const TCase& c : cases) {
        FQuestions = TScriptedQuestions();
        TTestMainForm& form = Open();
        MakeTree(form);
        form.Hold = std::make_shared<TGateHold>();
        form.ActionStartScanExecute();
        ASSERT_TRUE(QTest::qWaitFor([&] { return form.Hold->Arrived(); })) << c.Label;
        // In the pausing case the pause is asked for while the gate still holds the thread. In the
        // paused case the gate is also released, and the test waits for Resume.
        if (c.Moment == tmPausing || c.Moment == tmPaused) {
            form.PauseToolButton->click();
        }
        if (c.Moment == tmPaused) {
            form.Hold->Release();
            ASSERT_TRUE(QTest::qWaitFor([&] {
                return form.PauseToolButton->text() == QStringLiteral("Resume");
            })) << c.Label;
        }
        // No keeps the scan going; the question comes again with Yes.
        AnswerStop(FQuestions, false);
        // The first Stop, answered No, leaves ScanAborted false and the scan going.
        form.ActionStopScanExecute();
        EXPECT_FALSE(ScanAborted.load()) << c.Label;
        AnswerStop(FQuestions, true);
        // The second Stop is answered Yes and given by Escape or by triggering the action.
        if (c.Moment == tmEsc) {
            QTest::keyClick(&form, Qt::Key_Escape);
        } else {
            Action(form, "ActionStopScan")->trigger();
        }
        EXPECT_TRUE(ScanAborted.load()) << c.Label;
        // A Yes sets ScanAborted at once, shows Aborting..., and disables Stop and Pause until the
        // thread ends.
        EXPECT_EQ(Status(form), "Aborting...") << c.Label;
        EXPECT_FALSE(Action(form, "ActionStopScan")->isEnabled()) << c.Label;
        EXPECT_FALSE(form.PauseToolButton->isEnabled()) << c.Label;
        // A second Stop while the abort is pending asks nothing.
        form.ActionStopScanExecute();
        // In the running and pausing cases the gate is never released, yet the scan must still end
        // within 20 seconds.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !form.IsScanning(); }, 20000)) << c.Label;

        EXPECT_EQ(Status(form), "Aborted by user.") << c.Label;
        EXPECT_EQ(form.DupGrid->RowCount(), 0) << c.Label;
        // Exactly two Stop questions, No then Yes. The third Stop, given while the abort was
        // pending, asked nothing.
        EXPECT_EQ(FQuestions.AskedTexts(TScriptedQuestions::qkDialog),
            std::vector<std::string>(2, "StopQuestion"))
            << c.Label;
        EXPECT_TRUE(FQuestions.AskedTexts(TScriptedQuestions::qkConfirm).empty()) << c.Label;
        // The abort flag is cleared again once the scan has ended.
        EXPECT_FALSE(ScanAborted.load()) << c.Label;
        EXPECT_TRUE(Action(form, "ActionStartScan")->isEnabled()) << c.Label;
        EXPECT_EQ(form.PauseToolButton->text(), QStringLiteral("Pause")) << c.Label;
        EXPECT_FALSE(form.IsPausing()) << c.Label;
        FForm->close();
        FForm.reset();
    }
}

TEST_F(ScanControl, AStopQuestionStillOpenWhenTheScanEndsClosesAsIfAnsweredNo)
{
    // The question comes from the Stop command, or from the window's close button (Alt+F4):
    // a close request of the window system, as the title bar sends it.
    struct TCase {
        const char* Label;
        bool Closing;
    };
    // Once through the Stop command and once through a close request to the native window.
    for (const TCase& c : {TCase {"Stop", false}, TCase {"closing the window", true}}) {
        FQuestions = TScriptedQuestions();
        TTestMainForm& form = Open();
        MakeTree(form);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form)) << c.Label;
        form.Hold = std::make_shared<TGateHold>();
        form.ActionStartScanExecute();
        ASSERT_TRUE(QTest::qWaitFor([&] { return form.Hold->Arrived(); })) << c.Label;

        // A QPointer turns null when the message box is deleted, which the checks after the call
        // rely on.
        QPointer<QMessageBox> question;
        bool goneBeforeTheSummary = false;
        QString summary;
        // The first answer checks the question's title, text, buttons and icon, then shows it and
        // releases the gate. It waits up to 20 seconds for the box to finish, which happens when
        // the scan's end closes it.
        FQuestions.AnswerDialog([&](QObject* dialog) {
            question = qobject_cast<QMessageBox*>(dialog);
            if (question == nullptr) {
                ADD_FAILURE() << c.Label << ": the Stop question is no message box";
                return 0;
            }
            EXPECT_EQ(question->windowTitle(), QStringLiteral("Confirm")) << c.Label;
            EXPECT_EQ(
                question->text(), QStringLiteral("Do you want to stop the current operation?"))
                << c.Label;
            EXPECT_EQ(question->standardButtons(), QMessageBox::Yes | QMessageBox::No) << c.Label;
            EXPECT_EQ(question->icon(), QMessageBox::Warning) << c.Label;
            // The user leaves the question open, and the scan goes on to its end meanwhile.
            QSignalSpy finished(question.data(), &QDialog::finished);
            question->show();
            form.Hold->Release();
            EXPECT_TRUE(finished.wait(20000)) << c.Label;
            // The box may have been deleted during the wait, and then 0 is returned.
            return question ? question->result() : 0;
        });
        // The second answer is for the summary. It records whether the question was already
        // hidden, with the result No, when the summary came.
        FQuestions.AnswerDialog([&](QObject* dialog) {
            goneBeforeTheSummary =
                question && !question->isVisible() && question->result() == QMessageBox::No;
            return testing_support::ReadSummary(summary)(dialog);
        });
        // Counts lastWindowClosed, to show that the close request did not end the program.
        QSignalSpy lastWindowClosed(qApp, &QGuiApplication::lastWindowClosed);
        if (c.Closing) {
            // QWindow::close returns false when the window refuses the close and stays open.
            EXPECT_FALSE(form.windowHandle()->close()) << c.Label;
        } else {
            form.ActionStopScanExecute();
        }

        EXPECT_TRUE(goneBeforeTheSummary) << c.Label;
        EXPECT_TRUE(question.isNull()) << c.Label;
        EXPECT_EQ(FQuestions.AskedTexts(TScriptedQuestions::qkDialog),
            (std::vector<std::string> {"StopQuestion", "ResultForm"}))
            << c.Label;
        EXPECT_TRUE(FQuestions.AskedTexts(TScriptedQuestions::qkConfirm).empty()) << c.Label;
        EXPECT_EQ(FQuestions.Unexpected(), 0) << c.Label;
        // The answer No stopped nothing and closed nothing: the scan finished and shows its
        // results in the window, and the program goes on.
        form.Hold->Release();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !form.IsScanning(); }, 20000)) << c.Label;
        EXPECT_TRUE(form.isVisible()) << c.Label;
        EXPECT_NE(Finder, nullptr) << c.Label;
        EXPECT_EQ(lastWindowClosed.count(), 0) << c.Label;
        EXPECT_FALSE(form.ExitCode.has_value()) << c.Label;
        EXPECT_FALSE(ScanAborted.load()) << c.Label;
        EXPECT_EQ(Status(form), "Scan finished.") << c.Label;
        EXPECT_EQ(Rows(form), ScannedRows) << c.Label;
        EXPECT_TRUE(summary.startsWith(QStringLiteral("Scan finished."))) << c.Label;
        EXPECT_TRUE(Action(form, "ActionStartScan")->isEnabled()) << c.Label;
        FForm->close();
        FForm.reset();
    }
}

TEST_F(ScanControl, ClosingDuringAScanAsksOnceStopsAndJoinsItWithoutItsCompletion)
{
    // Once with the scan held at the gate, and once paused.
    for (const bool paused : {false, true}) {
        FQuestions = TScriptedQuestions();
        TTestMainForm& form = Open();
        MakeTree(form);
        form.Hold = std::make_shared<TGateHold>();
        form.ActionStartScanExecute();
        ASSERT_TRUE(QTest::qWaitFor([&] { return form.Hold->Arrived(); }));
        if (paused) {
            form.PauseToolButton->click();
            form.Hold->Release();
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return form.PauseToolButton->text() == QStringLiteral("Resume"); }));
        }
        // No: the window stays and the scan goes on.
        AnswerStop(FQuestions, false);
        // close() returns false while the Stop question is answered No, and the scan keeps
        // running.
        EXPECT_FALSE(form.close()) << paused;
        EXPECT_TRUE(form.IsScanning()) << paused;

        AnswerStop(FQuestions, true);
        // With Yes, close() returns only after the scan thread is stopped and joined and the
        // finder is freed.
        EXPECT_TRUE(form.close()) << paused;
        EXPECT_FALSE(form.IsScanning()) << paused; // stopped and joined
        EXPECT_EQ(Finder, nullptr) << paused; // closed and freed
        // Delivers anything still queued, such as the thread's end. The checks after it show that
        // no summary dialog follows, only the two questions.
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(FQuestions.AskedTexts(TScriptedQuestions::qkDialog),
            std::vector<std::string>(2, "StopQuestion"))
            << paused;
        EXPECT_TRUE(FQuestions.AskedTexts(TScriptedQuestions::qkConfirm).empty()) << paused;
        EXPECT_EQ(FQuestions.Unexpected(), 0) << paused;
        // The status keeps "Aborted by user..." with three dots, not the "Aborted by user." shown
        // after a stop while the window stays open.
        EXPECT_EQ(Status(form), "Aborted by user...") << paused;
        // The window was already closed; it is destroyed only here.
        FForm.reset();
    }
}

TEST_F(ScanControl, ACloseRacingTheScansEndNeitherHangsNorRunsAStaleCompletion)
{
    // The thread ends with its end still queued, then the window is either closed or destroyed; or
    // the end is delivered while the close's question is open.
    enum TRace { trEndQueuedThenClose, trEndQueuedThenDestroy, trEndDuringTheQuestion };
    for (const TRace race :
        {trEndQueuedThenClose, trEndQueuedThenDestroy, trEndDuringTheQuestion}) {
        TScriptedQuestions questions;
        // A local questions object is in force through the scope for this case, and the checks
        // read it rather than FQuestions.
        TScopedQuestions scope(questions);
        TTestMainForm& form = Open();
        MakeTree(form);
        form.Hold = std::make_shared<TGateHold>();
        form.ActionStartScanExecute();
        ASSERT_TRUE(QTest::qWaitFor([&] { return form.Hold->Arrived(); }));
        // Released at once, so the thread runs to its end.
        form.Hold->Release();
        if (race == trEndDuringTheQuestion) {
            // The scan ends and its completion runs while the question is open (as a real
            // message box runs the event loop). Even a Yes given after that closes nothing:
            // the scan it asked about is over, and the window stays with its end shown. A
            // second close, with no scan, asks nothing.
            questions.AnswerDialog([&](QObject* dialog) {
                EXPECT_EQ(dialog->objectName(), QStringLiteral("StopQuestion"));
                // The thread must have ended before sendPostedEvents, or the completion would not
                // run while the question is open.
                EXPECT_TRUE(ThreadEndedWithoutEvents(form, 1));
                QCoreApplication::sendPostedEvents();
                return int(QMessageBox::Yes);
            });
            // The answer is Yes, yet close() returns false: the scan is over, and its summary
            // ResultForm came during the question.
            EXPECT_FALSE(form.close()) << race;
            EXPECT_EQ(Status(form), "Scan finished.") << race;
            EXPECT_EQ(questions.AskedTexts(TScriptedQuestions::qkDialog),
                (std::vector<std::string> {"StopQuestion", "ResultForm"}))
                << race;
            // The second close succeeds with no scan running, and asks nothing, so there are still
            // 2 dialogs.
            EXPECT_TRUE(form.close()) << race;
            EXPECT_EQ(questions.AskedTexts(TScriptedQuestions::qkDialog).size(), 2u) << race;
        } else {
            // The end is queued but not yet delivered when the window goes.
            ASSERT_TRUE(ThreadEndedWithoutEvents(form, 1)) << race;
            AnswerStop(questions, true);
            if (race == trEndQueuedThenClose) {
                EXPECT_TRUE(form.close()) << race;
            } else {
                // Destroying the window rather than closing it asks no question, as the empty list
                // below expects.
                FForm.reset();
            }
            // The stale end is delivered after the window closed or was destroyed, and it must not
            // bring the summary.
            QCoreApplication::sendPostedEvents();
            // The question of the close, and no summary of the scan after it.
            EXPECT_EQ(questions.AskedTexts(TScriptedQuestions::qkDialog),
                race == trEndQueuedThenClose ? std::vector<std::string> {"StopQuestion"}
                                             : std::vector<std::string> {})
                << race;
            // form refers to a deleted window in the destroy case, so it is read only while FForm
            // still holds it.
            if (FForm) {
                EXPECT_EQ(Status(form), "Aborted by user...") << race;
            }
        }
        // In every race the finder ends up freed.
        EXPECT_EQ(Finder, nullptr) << race;
        FForm.reset();
    }
}

TEST_F(ScanControl, AStartThatFailsReturnsTheWindowToIdleWithItsResultsAndAnError)
{
    TTestMainForm& form = Open();
    MakeTree(form);
    ShowSomeResults(form);
    FQuestions.AnswerConfirm(true);
    // With FailToStart, the start fails after Yes was given to the question about clearing the
    // results.
    form.FailToStart = true;
    form.ActionStartScanExecute();
    EXPECT_FALSE(form.IsScanning());
    // One error and idle controls. The old results' 2 rows are still shown, so a start that fails
    // clears nothing.
    ASSERT_EQ(FQuestions.AskedTexts(TScriptedQuestions::qkError).size(), 1u);
    EXPECT_TRUE(Action(form, "ActionStartScan")->isEnabled());
    EXPECT_FALSE(Action(form, "ActionStopScan")->isEnabled());
    EXPECT_FALSE(form.PauseToolButton->isEnabled());
    EXPECT_FALSE(form.Timer->isActive());
    EXPECT_FALSE(form.TrayIcon->Animate());
    EXPECT_TRUE(Child<QWidget>(form, "FoldersGrid")->isEnabled());
    EXPECT_EQ(form.DupGrid->RowCount(), 2);

    // Once the system allows it, the scan runs.
    form.FailToStart = false;
    // The old results are still shown, so the clearing question comes again and is answered Yes.
    FQuestions.AnswerConfirm(true);
    ScanAndWait(form);
    EXPECT_EQ(Rows(form), ScannedRows);
}

TEST_F(ScanControl, AFailedScanReportsItsErrorShowsWhatItFoundAndSavesNothing)
{
    TTestMainForm& form = Open();
    MakeTree(form);
    // An after-scan action is set, so the test can show that a failed scan writes no autosave file
    // and opens no dialog.
    AppSettings.AfterScan = 2;
    // The error is reported after "The scan failed:" and a CR LF.
    form.ScanError = "The disk went away.";
    ScanAndWait(form);
    EXPECT_EQ(FQuestions.AskedTexts(TScriptedQuestions::qkError),
        std::vector<std::string> {"The scan failed:\r\nThe disk went away."});
    EXPECT_EQ(Status(form), "Scan failed.");
    // The groups found before the failure are still shown.
    EXPECT_EQ(Rows(form), ScannedRows);
    EXPECT_FALSE(FTree.Exists("Documents/TWRK_AutoSave.twrk"));
    EXPECT_TRUE(FQuestions.AskedTexts(TScriptedQuestions::qkDialog).empty());
    EXPECT_NE(Finder, nullptr); // the countdown did not close the window
}

TEST_F(ScanControl, NewProjectEmptiesTheWindowSwitchesTheFilterOffAndOpensThePicker)
{
    TTestMainForm& form = Open();
    MakeTree(form);
    ShowSomeResults(form);
    AppSettings.Filter.EnableFilter = true;
    form.ShowFilterState();
    // A project file name is set, so the test can show that the title goes back to untitled.
    form.Project->FileName = "/somewhere/old.twrk";
    Action(form, "ActionNewScan")->trigger();
    EXPECT_EQ(form.DupGrid->RowCount(), 0);
    EXPECT_EQ(Child<QTableWidget>(form, "FoldersGrid")->rowCount(), 0);
    EXPECT_TRUE(Finder->Folders.empty());
    EXPECT_EQ(Finder->Files.Count(), 0);
    EXPECT_FALSE(AppSettings.Filter.EnableFilter);
    EXPECT_EQ(form.FilterToolButton->text(), QStringLiteral("Filter is OFF"));
    EXPECT_FALSE(form.FilterToolButton->isChecked());
    EXPECT_TRUE(form.windowTitle().endsWith(QStringLiteral(" - [untitled.twrk] *")));
    // The folder picker is the only dialog asked.
    EXPECT_EQ(FQuestions.AskedTexts(TScriptedQuestions::qkDialog),
        std::vector<std::string> {"BrowseForFoldersForm"});
}

TEST_F(ScanControl, TheTimerShowsEachStateWithTheBarsRangeSetBeforeItsPosition)
{
    TTestMainForm& form = Open();
    const QString title = QString::fromStdString(ProductTitle);
    struct TCase {
        std::int32_t State, Progress, FileCount;
        const char* Status;
        int Maximum, Value;
        const char* Hint; // null: left as it was
        QString Caption;
    };
    // Preprocessing with Progress 150 of FileCount 200 shows 75%, and sets the range to 200 before
    // the value 150. Listing and finished use maximum 0, Qt's busy bar, so no value is checked for
    // them. Only the three running states add the ESC hint to the caption.
    const std::vector<TCase> cases = {
        {fsListing, 0, 1234, "Collecting list of possible duplicates... (Files: 1234)", 0, -1,
            nullptr, QString()},
        // A position beyond the previous range still shows: the range is set first.
        {fsPreprocessing, 150, 200, "Preprocessing files... 75% (Possible duplicate files: 200)",
            200, 150, "75% done",
            QStringLiteral("(75% done) - ") + title + QStringLiteral(" - Press ESC to abort")},
        {fsComparing, 0, 200, "Comparing files... (1%)", 100, 0, "1% done",
            QStringLiteral("(1% done) - ") + title + QStringLiteral(" - Press ESC to abort")},
        {fsFinished, 0, 200, "Preparing results... Please wait...", 0, -1, "",
            QStringLiteral("(100% done) - ") + title},
        {fsShown, 0, 200, "Preparing results... Please wait...", 100, 100, "100% done",
            QStringLiteral("(100% done) - ") + title},
    };
    // A range of 0..10 cannot hold 150. QProgressBar ignores a value outside its range, so a
    // position set before its range would fail the check.
    form.StatusProgressBar->setRange(0, 10);
    for (const TCase& c : cases) {
        Finder->State = c.State;
        Finder->Progress = c.Progress;
        Finder->FileCount = c.FileCount;
        // One tick per case, called directly, reads State, Progress and FileCount from the finder.
        form.TimerTimer();
        EXPECT_EQ(Status(form), c.Status) << c.State;
        EXPECT_EQ(form.StatusProgressBar->maximum(), c.Maximum) << c.State;
        // A Value of -1 means the position is not checked.
        if (c.Value >= 0) {
            EXPECT_EQ(form.StatusProgressBar->value(), c.Value) << c.State;
        }
        if (c.Hint != nullptr) {
            EXPECT_EQ(form.TrayIcon->Hint().toStdString(), c.Hint) << c.State;
        }
        if (!c.Caption.isEmpty()) {
            EXPECT_EQ(form.windowTitle(), c.Caption) << c.State;
        }
    }
    // A stopped scan's display stays as it was.
    ScanAborted = true;
    Finder->State = fsComparing;
    form.TimerTimer();
    EXPECT_EQ(Status(form), "Preparing results... Please wait...");
    // Clears the flag and leaves the finder idle after the test.
    ScanAborted = false;
    Finder->State = fsIdle;
}

} // namespace
