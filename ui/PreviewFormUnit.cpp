/*
 * Previews one result file in a maximized modal window, where the user can move through the grid's
 * rows and toggle each file's check. The caller sets CurrentImage, and FNavigator for row moves,
 * then calls Execute. ShowPreview reads the selected row, enables the buttons and picks a viewer
 * through ShowFile: the PDF view, the image view or the general file viewer. NoticeLabel takes
 * their place when a file cannot be shown. An event filter on the dialog and on every child
 * widget, including children added later, sends keys to FormKeyDown. FormClose releases all
 * viewers and clears CurrentImage whenever the window ends.
 */
#include "ui/PreviewFormUnit.h"

#include "ui_PreviewFormUnit.h"

#include "engine/DImage.h"
#include "engine/Questions.h"
#include "engine/ZYUtils.h"
#include "platform/FileIdentity.h"
#include "toolkit/FileViewer.h"
#include "toolkit/ImageView.h"
#include "toolkit/PdfView.h"
#include "toolkit/ViewerChoice.h"
#include "toolkit/WaitCursor.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>

#include <cmath>
#include <exception>

namespace {

const char* const InvalidFileText = "Invalid file.";

} // namespace

TPreviewForm::TPreviewForm(QWidget* parent)
    : QDialog(parent)
    , FForm(std::make_unique<Ui::PreviewForm>())
{
    FForm->setupUi(this);
    // Adds a maximize button to the title bar; Execute also opens the window maximized.
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    // Images show at their zoom rather than fitted; ShowFile resets each image to 100 percent.
    FForm->PreviewImage->SetFitToView(false);
    // Every page of a PDF shows here, unlike the one-page view of TPreviewImage.
    FForm->PdfView->SetAllPages(true);
    // Web pages are not shown here: they show as text.
    FForm->ATViewer->WebEnabled = false;
    // Files whose type the viewer cannot tell open in hex.
    FForm->ATViewer->ModeUndetected = vmodeHex;
    // Fills the zoom label before any image loads.
    ZoomChanged(FForm->PreviewImage->Zoom());
    FForm->ViewStack->setCurrentWidget(FForm->PreviewImage);

    // Both buttons share one handler: true moves up a row, false moves down.
    connect(FForm->PreviousBtn, &QPushButton::clicked, this, [this] { PreviousBtnClick(true); });
    connect(FForm->NextBtn, &QPushButton::clicked, this, [this] { PreviousBtnClick(false); });
    connect(FForm->DuplicateChk, &QCheckBox::clicked, this, &TPreviewForm::DuplicateChkClick);
    connect(FForm->PreviewImage, &TImageView::Loaded, this, &TPreviewForm::ImageLoaded);
    connect(FForm->PreviewImage, &TImageView::ZoomChanged, this, &TPreviewForm::ZoomChanged);
    WatchKeysOf(this);
}

TPreviewForm::~TPreviewForm() = default;

// Filters the object itself and every widget below it at any depth, since findChildren searches
// recursively; non-widget children are skipped.
void TPreviewForm::WatchKeysOf(QObject* object)
{
    object->installEventFilter(this);
    for (QObject* child : object->findChildren<QObject*>()) {
        if (child->isWidgetType()) {
            child->installEventFilter(this);
        }
    }
}

int TPreviewForm::Execute()
{
    // Without a file nothing shows and the result is Rejected.
    if (CurrentImage == nullptr) {
        return QDialog::Rejected;
    }
    // The file is checked before the window shows, so it never closes inside its own showing.
    if (!ShowPreview()) {
        FormClose();
        return QDialog::Rejected;
    }
    setWindowState(windowState() | Qt::WindowMaximized);
    const int result = ExecDialog(this);
    // Closing here as well as in done releases the viewers however exec returned.
    FormClose();
    return result;
}

bool TPreviewForm::ShowPreview()
{
    TWaitCursor waitCursor;
    // RowIndex is -1 without a navigator, which disables both buttons.
    RowIndex = FNavigator != nullptr ? FNavigator->SelectedRow() : -1;
    UpdateButtons();
    if (CurrentImage == nullptr) {
        return false;
    }
    const std::string path = CurrentImage->FullPath();
    // The viewers open the file by its bytes (NameText keeps a stray byte as a lone surrogate);
    // the caption shows the name as the grid does, a stray byte as U+FFFD, which the window
    // manager can show.
    const QString name = NameText(path);
    // Looked up by its bytes: a name that is not valid UTF-8 has no QString that finds it.
    platform::TFileIdentity identity;
    if (platform::GetFileIdentity(path, true, identity) != 0) {
        ShowErrorMessage("File not found!", this);
        return false;
    }
    // Hides any old notice before the new file shows; if the notice was on top, the stack goes
    // back to the image view.
    ShowNotice(QString(), false);
    // The title is the full path and the size, for example "/data/a.png - 2048 bytes".
    setWindowTitle(QStringLiteral("%1 - %2 bytes")
                       .arg(QString::fromStdString(path))
                       .arg(qint64(CurrentImage->Size)));
    {
        // Blocks the box's signals while it takes the stored state, so listeners do not see it as
        // a user change.
        const QSignalBlocker blocker(FForm->DuplicateChk);
        FForm->DuplicateChk->setChecked(CurrentImage->CheckState != 0);
    }
    try {
        ShowFile(name);
    } catch (...) {
        ShowNotice(tr(InvalidFileText), true);
    }
    return true;
}

void TPreviewForm::ShowFile(const QString& path)
{
    const QString ext = PreviewExtension(path);
    // Each branch closes or clears the other two viewers before showing its own, so at most one
    // viewer holds the file.
    if (ext == u"pdf") {
        FForm->ATViewer->Close();
        FForm->PreviewImage->Clear();
        FForm->ZoomFactor->setVisible(false);
        FForm->ViewStack->setCurrentWidget(FForm->PdfView);
        if (!FForm->PdfView->LoadFile(path)) {
            ShowNotice(tr(InvalidFileText), true);
        }
        return;
    }
    if (IsImageViewExtension(ext)) {
        FForm->ATViewer->Close();
        FForm->PdfView->Clear();
        FForm->ZoomFactor->setVisible(true);
        FForm->ViewStack->setCurrentWidget(FForm->PreviewImage);
        // Every new image starts at 100 percent, whatever the zoom of the last one.
        FForm->PreviewImage->SetZoom(100.0);
        // The outcome arrives through Loaded, which ImageLoaded handles.
        FForm->PreviewImage->LoadFile(path);
        return;
    }
    FForm->PreviewImage->Clear();
    FForm->PdfView->Clear();
    FForm->ZoomFactor->setVisible(false);
    FForm->ViewStack->setCurrentWidget(FForm->ATViewer);
    if (!FForm->ATViewer->Open(path)) {
        ShowNotice(tr(InvalidFileText), true);
    }
}

void TPreviewForm::ImageLoaded(bool ok)
{
    // A failure shows only while the image view is on top, so a late failed load does not cover a
    // PDF or text shown since.
    if (!ok && FForm->ViewStack->currentWidget() == FForm->PreviewImage) {
        ShowNotice(tr(InvalidFileText), true);
    }
}

void TPreviewForm::ZoomChanged(double percent)
{
    // The percent is cut toward zero: 99.9 shows as 99%.
    FForm->ZoomFactor->setText(tr("Zoom Factor: %1%").arg(int(std::trunc(percent))));
}

void TPreviewForm::UpdateButtons()
{
    const int count = FNavigator != nullptr ? FNavigator->RowCount() : 0;
    // With 5 rows, Previous is enabled for rows 1 to 4 and Next for rows 0 to 3; row -1 disables
    // both.
    FForm->PreviousBtn->setEnabled(RowIndex > 0 && RowIndex < count);
    FForm->NextBtn->setEnabled(RowIndex >= 0 && RowIndex < count - 1);
}

void TPreviewForm::PreviousBtnClick(bool previous)
{
    if (FNavigator == nullptr) {
        return;
    }
    const int count = FNavigator->RowCount();
    const int target = previous ? RowIndex - 1 : RowIndex + 1;
    // Row -1, or a move past either end, does nothing.
    if (RowIndex < 0 || target < 0 || target >= count) {
        return;
    }
    TDImage* record = FNavigator->RowRecord(target);
    if (record == nullptr) {
        return;
    }
    // The grid selection moves first, because ShowPreview reads the new row from it.
    FNavigator->SelectRow(target);
    CurrentImage = record;
    if (!ShowPreview()) {
        // If the new file cannot be found, the window closes.
        reject();
    }
}

void TPreviewForm::DuplicateChkClick()
{
    if (CurrentImage == nullptr) {
        return;
    }
    // Checked stores 2 and unchecked 0.
    CurrentImage->CheckState = FForm->DuplicateChk->isChecked() ? 2 : 0;
    if (FNavigator != nullptr && RowIndex >= 0 && RowIndex < FNavigator->RowCount()) {
        // The grid is told only about a row it has.
        FNavigator->RowCheckStateChanged(RowIndex);
    }
}

void TPreviewForm::ShowNotice(const QString& text, bool show)
{
    FForm->NoticeLabel->setText(show ? text : QString());
    if (show) {
        FForm->ZoomFactor->setVisible(false);
        FForm->ViewStack->setCurrentWidget(FForm->NoticeLabel);
    } else if (FForm->ViewStack->currentWidget() == FForm->NoticeLabel) {
        FForm->ViewStack->setCurrentWidget(FForm->PreviewImage);
    }
}

bool TPreviewForm::FormKeyDown(int key)
{
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_C:
        if (CurrentImage != nullptr) {
            // Enter, Return and C flip the check: the box takes the opposite of the stored state,
            // then the click handler stores it.
            FForm->DuplicateChk->setChecked(CurrentImage->CheckState == 0);
            DuplicateChkClick();
        }
        // The key counts as handled even without a file, so it does not reach the focused widget.
        return true;
    case Qt::Key_Escape:
        reject();
        return true;
    case Qt::Key_PageUp:
    case Qt::Key_Left:
        // Page and arrow keys follow the buttons' enabled state, so they stop at the first and
        // last row.
        if (FForm->PreviousBtn->isEnabled()) {
            PreviousBtnClick(true);
        }
        return true;
    case Qt::Key_PageDown:
    case Qt::Key_Right:
        if (FForm->NextBtn->isEnabled()) {
            PreviousBtnClick(false);
        }
        return true;
    default:
        return false;
    }
}

bool TPreviewForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ChildAdded) {
        // Viewers make some of their parts late (the video output, say): they are watched too.
        auto* added = static_cast<QChildEvent*>(event)->child();
        if (added->isWidgetType()) {
            WatchKeysOf(added);
        }
    } else if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Shift and the keypad flag are ignored, so Shift+C or keypad Enter still act; with Ctrl,
        // Alt or Meta held, the key passes on.
        const Qt::KeyboardModifiers modifiers =
            key->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
        if (modifiers == Qt::NoModifier) {
            try {
                if (FormKeyDown(key->key())) {
                    return true;
                }
            } catch (const std::exception&) {
                // An exception while handling a key shows the notice and consumes the key.
                ShowNotice(tr(InvalidFileText), true);
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TPreviewForm::done(int result)
{
    // Releases all viewers before the dialog ends, whichever way it was closed.
    FormClose();
    QDialog::done(result);
}

void TPreviewForm::FormClose()
{
    FForm->ATViewer->Close();
    FForm->PreviewImage->Clear();
    FForm->PdfView->Clear();
    // With CurrentImage cleared, a later Execute without a new file returns Rejected.
    CurrentImage = nullptr;
}
