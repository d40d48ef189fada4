/*
 * Drives the Perform dialog: RunFileOperation asks the trash or target questions, then starts
 * TFileWork on FRunner. TReports gathers the worker's lines and progress under a mutex and posts
 * one queued TakeReports at a time to the window. WorkEnded joins the thread, applies the results
 * to the finder and calls Finished. FRunning and FEnded decide whether Esc, close and the Stop
 * button act. Calls that end the run early go through EndEarly or CloseWithNothingDone, so
 * RunEnded is emitted on every path.
 */
#include "ui/DeleteFilesUnit.h"

#include "ui_DeleteFilesUnit.h"

#include "engine/DFinder.h"
#include "engine/Questions.h"
#include "engine/SettingsUnit.h"
#include "engine/SystemServices.h"
#include "platform/AtomicFile.h"
#include "toolkit/HelpLinks.h"
#include "toolkit/MessageBoxes.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPushButton>
#include <QShowEvent>

#include <cctype>

namespace {

QString ShownText(const std::string& text)
{
    // Turns the engine's UTF-8 bytes into display text; the log itself keeps the original bytes.
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// The question before files that cannot go to a trash are deleted for good: why their drives'
// trash cannot be used where that is known, else that they lie where no trash is.
std::string NonRecyclableQuestion(const std::vector<std::string>& reasons)
{
    std::string text;
    // With no known reasons, the question falls back to the generic removable or network media
    // wording.
    if (reasons.empty()) {
        text = "Some of the files you're trying to delete are on removable media or network "
               "drives.\r\n";
    } else {
        text = "Some of the files you're trying to delete cannot go to a trash:\r\n";
        for (std::string reason : reasons) {
            // Each reason gets a capitalised first letter and a closing period, so it reads as a
            // sentence on its own line.
            reason.front() = char(std::toupper(static_cast<unsigned char>(reason.front())));
            text += reason + ".\r\n";
        }
    }
    return text +
        "Such files cannot be deleted to the Recycle Bin and will be deleted "
        "permanently.\r\n\r\nDo you want to continue?";
}

} // namespace

// ---- reports from the run ----------------------------------------------------------------

void TDeleteFilesForm::TReports::Line(const std::string& line)
{
    // Line and Progress are called from the run's threads, so the lock guards both the buffers and
    // FPosted.
    std::lock_guard guard(FLock);
    FLines.push_back(line);
    Post();
}

void TDeleteFilesForm::TReports::Progress(std::int32_t done, std::int32_t)
{
    std::lock_guard guard(FLock);
    FDone = done;
    Post();
}

std::vector<std::string> TDeleteFilesForm::TReports::TakeLines(std::int32_t& done)
{
    std::lock_guard guard(FLock);
    // FPosted is cleared under the same lock that took the batch, so a report arriving right after
    // this call posts a fresh TakeReports instead of being left waiting.
    FPosted = false;
    done = FDone;
    return std::exchange(FLines, {});
}

void TDeleteFilesForm::TReports::Post()
{
    // One queued call takes everything that comes until the window gets to it, so a run of
    // many files reaches the memo in batches.
    if (!FPosted) {
        FPosted = true;
        QMetaObject::invokeMethod(
            &FForm, [form = &FForm] { form->TakeReports(); }, Qt::QueuedConnection);
    }
}

// ---- the dialog --------------------------------------------------------------------------

TDeleteFilesForm::TDeleteFilesForm(TDFinder& finder, const TSettings& settings, QWidget* parent)
    : QDialog(parent)
    , FUi(std::make_unique<Ui::DeleteFilesForm>())
    , FFinder(finder)
    , FSettings(settings)
{
    FUi->setupUi(this);
    // No border icons: no close box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // A placeholder range until RunFileOperation sets the real maximum.
    FUi->ProgressBar->setRange(0, 1);
    connect(FUi->StopButton, &QPushButton::clicked, this, &TDeleteFilesForm::StopButtonClick);
    connect(FUi->SaveLogButton, &QPushButton::clicked, this, &TDeleteFilesForm::SaveLogButtonClick);
    connect(FUi->ErrorCodesInfoButton, &QPushButton::clicked, this,
        &TDeleteFilesForm::ErrorCodesInfoButtonClick);
}

TDeleteFilesForm::~TDeleteFilesForm()
{
    // The thread captures this, so it is told to stop and then joined before any member it uses is
    // destroyed.
    if (FWork) {
        FWork->Stop();
    }
    if (FRunner.joinable()) {
        FRunner.join();
    }
}

void TDeleteFilesForm::SetAction(TPerformAction action)
{
    FAction = action;
    FOperationWord = OperationWordOf(action);
    setWindowTitle(ShownText(DialogCaptionOf(action)));
}

void TDeleteFilesForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // showEvent can repeat, for example after a restore, but the run must start only once. Queuing
    // the start lets the dialog paint before the questions and the work begin.
    if (!FShown) {
        FShown = true;
        QMetaObject::invokeMethod(this, &TDeleteFilesForm::RunFileOperation, Qt::QueuedConnection);
    }
}

void TDeleteFilesForm::closeEvent(QCloseEvent* event)
{
    // Until Finished or CloseWithNothingDone sets FEnded, closing is refused, including the time
    // before the run starts.
    if (FRunning || !FEnded) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TDeleteFilesForm::reject()
{
    if (FRunning || !FEnded) {
        return;
    }
    QDialog::reject();
}

void TDeleteFilesForm::RunFileOperation()
{
    try {
        FUi->ErrorMemo->clear();
        FLog.clear();
        TFileWorkOptions options;
        options.Action = FAction;
        // The options are copied from the settings when the run starts, so later changes to the
        // settings do not reach this run.
        options.TargetFolder = FSettings.MoveToFolder;
        options.KeepFolderStructure = FSettings.KeepFolderStructure;
        options.DeleteEmptyFolders = FSettings.DeleteEmptyFolders;
        options.Priority = FSettings.Priority;
        for (const TFinderFolder& folder : FFinder.Folders) {
            options.ScanRoots.push_back(folder.Folder);
        }
        FWork = std::make_unique<TFileWork>(CollectWorkGroups(FFinder), options);
        // The predicate replaces the work's own check only when a test has set one.
        if (FCanTrash) {
            FWork->CanTrash = FCanTrash;
        }

        if (FAction == paRecycleBin) {
            if (FWork->HasNonRecyclableFiles()) {
                if (!ShowConfirmMessage(
                        NonRecyclableQuestion(FWork->NonRecyclableReasons()), this)) {
                    CloseWithNothingDone();
                    return;
                }
                // After Yes, files that cannot be recycled are deleted permanently instead of
                // stopping the run.
                FWork->AllowPermanentDeleteOfNonRecyclable(true);
            }
            // Asks again after each Retry, until the trash has room or the user cancels.
            while (!FWork->CheckRecycleBinSpace(FTrashSpace)) {
                if (!ShowRetryCancelError(
                        "You don't have enough space in your Recycle Bin to delete the "
                        "files.\r\nIncrease the Recycle Bin size and try again.",
                        this)) {
                    CloseWithNothingDone();
                    return;
                }
            }
        }
        if (FAction == paMove || FAction == paCopy) {
            if (std::string line = FWork->CheckTarget(); !line.empty()) {
                EndEarly(line);
                return;
            }
        }

        // Keeps the maximum at least 1, so a run with no checked files still has a valid range.
        FUi->ProgressBar->SetMax(std::max(1, FWork->CheckedCount()));
        FUi->ProgressBar->SetPosition(0);
        // The busy cursor stays until WorkEnded restores it; only the path that starts the thread
        // sets it.
        QGuiApplication::setOverrideCursor(Qt::BusyCursor);
        // Set before the thread starts, so Esc and close are refused from the first report.
        FRunning = true;
        FRunner = std::thread([this] {
            try {
                FWork->Run(FReports);
            } catch (...) {
                // Files without a result stay checked and count as not done.
            }
            // Queued, so WorkEnded and everything that touches the finder run on the main thread.
            QMetaObject::invokeMethod(this, &TDeleteFilesForm::WorkEnded, Qt::QueuedConnection);
        });
    } catch (const std::exception& error) {
        // Any exception before the thread starts ends the dialog with its message in the memo.
        EndEarly(error.what());
    }
}

void TDeleteFilesForm::CloseWithNothingDone()
{
    // CloseWithNothingDone calls QDialog::reject directly because the overridden reject still
    // refuses while FEnded is false.
    FEnded = true;
    Q_EMIT RunEnded();
    QDialog::reject();
}

void TDeleteFilesForm::TakeReports()
{
    std::int32_t done = 0;
    std::vector<std::string> lines = FReports.TakeLines(done);
    AppendLines(lines);
    // Progress and status are shown only while the run goes on; lines that arrive later are still
    // appended.
    if (FWork && FRunning) {
        FUi->ProgressBar->SetPosition(done);
        if (std::string status = StatusTextOf(FAction, done, FWork->CheckedCount());
            !status.empty()) {
            ShowStatus(ShownText(status));
        }
    }
}

void TDeleteFilesForm::AppendLines(const std::vector<std::string>& lines)
{
    if (lines.empty()) {
        return;
    }
    // One memo line per log line, empty ones included, so the memo reads as the saved log.
    QString block;
    // Joined with newlines into a single append, so a batch costs one memo update.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            block += QLatin1Char('\n');
        }
        block += ShownText(lines[i]);
    }
    FLog.insert(FLog.end(), lines.begin(), lines.end());
    FUi->ErrorMemo->appendPlainText(block);
    ScrollMemoToEnd(FUi->ErrorMemo);
}

void TDeleteFilesForm::ShowStatus(const QString& text)
{
    FUi->StatusLabel->setText(text);
    // The label's name is what it says, so a screen reader hears each new status.
    FUi->StatusLabel->setAccessibleName(text.isEmpty() ? QStringLiteral("Status") : text);
}

void TDeleteFilesForm::WorkEnded()
{
    // The thread's last step is queuing this call, so the join returns almost at once.
    if (FRunner.joinable()) {
        FRunner.join();
    }
    // Collects the lines and progress posted last, before FRunning turns false and the progress is
    // no longer shown.
    TakeReports();
    FRunning = false;
    QGuiApplication::restoreOverrideCursor();
    ShowStatus(ShownText(EndStatusTextOf(FAction, FWork->StopRequested())));
    FUi->ProgressBar->SetMax(1);
    FUi->ProgressBar->SetPosition(0);
    try {
        // Removes the files that went from the results and keeps failed ones checked. The summary
        // lines follow the run's own lines in the log.
        TWorkSummary summary =
            ApplyWorkResults(FFinder, *FWork, WebLinks::ErrorCodesPage().toString().toStdString());
        AppendLines(summary.Lines);
    } catch (const std::exception& error) {
        AppendLines({error.what()});
    }
    Finished();
}

void TDeleteFilesForm::EndEarly(const std::string& line)
{
    AppendLines({line});
    Finished();
}

// The one place that marks the work as ended: the Stop button turns into Close and the log can be
// saved.
void TDeleteFilesForm::Finished()
{
    FEnded = true;
    FUi->SaveLogButton->setEnabled(true);
    FUi->StopButton->setText(QStringLiteral("Close"));
    FUi->StopButton->setEnabled(true);
    FUi->StopButton->setFocus();
    ScrollMemoToEnd(FUi->ErrorMemo);
    Q_EMIT RunEnded();
}

void TDeleteFilesForm::StopButtonClick()
{
    // Once the work has ended the same button closes the dialog.
    if (FEnded) {
        accept();
        return;
    }
    if (FRunning && FWork) {
        // The run ends between files; the dialog can be closed once it has.
        FWork->Stop();
        FUi->StopButton->setText(QStringLiteral("Close"));
        FUi->StopButton->setEnabled(false);
        FUi->ProgressBar->SetMarquee(false);
    }
}

void TDeleteFilesForm::SaveLogButtonClick()
{
    const std::string path = GetSaveFileName(
        "Save Log File", "Log Files (*.log)", GetMyDocumentsFolder() + "TWRK_LogFile.log");
    if (path.empty()) {
        return;
    }
    std::string text;
    // Lines are written with CRLF endings, byte for byte as they were logged.
    for (const std::string& line : FLog) {
        text += line;
        text += "\r\n";
    }
    // The log is written through a full replacement with permissions 0644, so an earlier file of
    // the same name is swapped whole.
    if (const platform::TSysError error = platform::ReplaceFileAtomically(path, text, 0644)) {
        ShowErrorMessage("Cannot save the log file " + path + "\r\n" + error.Text(), this);
    }
}

void TDeleteFilesForm::ErrorCodesInfoButtonClick()
{
    OpenWebAddress(WebLinks::ErrorCodesPage());
}

void RunFileOperationDialog(
    TDFinder& finder, const TSettings& settings, TPerformAction action, QWidget* owner)
{
    // The form is a local, so its destructor stops and joins any run still going before this call
    // returns.
    TDeleteFilesForm form(finder, settings, owner);
    form.SetAction(action);
    ExecDialog(&form);
}
