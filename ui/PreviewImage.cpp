/*
 * Previews the file of the selected result row in a pane of the main window. The pane stacks an
 * image view fitted to its size, a one-page PDF view, the general file viewer and a notice label,
 * with an "Enable preview" box below them. The caller sets the file with SetFileName and asks for
 * it with RequestPreview. Requests fold into one queued call to WMPreviewFile, which shows the
 * file through ShowPreview only while the box is ticked and the file exists. Unticking the box
 * clears every viewer at once.
 */
#include "ui/PreviewImage.h"

#include "engine/ZYUtils.h"
#include "platform/FileIdentity.h"
#include "toolkit/FileViewer.h"
#include "toolkit/ImageView.h"
#include "toolkit/PdfView.h"
#include "toolkit/ViewerChoice.h"

#include <QCheckBox>
#include <QLabel>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <exception>

namespace {

const char* const InvalidFileText = "Invalid file.";

} // namespace

TPreviewImage::TPreviewImage(QWidget* parent)
    : QFrame(parent)
    , FStack(new QStackedLayout)
    , FImageView(new TImageView(this))
    , FPdfView(new TPdfView(this))
    , FViewer(new TFileViewer(this))
    , FNoticeLabel(new QLabel(this))
    , FEnableCheckBox(new QCheckBox(tr("Enable preview"), this))
{
    setObjectName(QStringLiteral("PreviewImage"));
    setAccessibleName(tr("Preview"));
    setFrameShape(QFrame::NoFrame);
    // The pane shows a hand cursor because clicks on the image and PDF views are passed on as
    // Clicked; the label and box keep the arrow cursor.
    setCursor(Qt::PointingHandCursor);

    FImageView->setObjectName(QStringLiteral("ImageView"));
    FImageView->SetFitToView(true);
    FPdfView->setObjectName(QStringLiteral("PdfView"));
    FPdfView->SetAllPages(false);
    FViewer->setObjectName(QStringLiteral("Viewer"));
    FViewer->ModeUndetected = vmodeHex;
    FNoticeLabel->setObjectName(QStringLiteral("NoticeLabel"));
    FNoticeLabel->setAlignment(Qt::AlignCenter);
    FNoticeLabel->setWordWrap(true);
    // Plain text keeps file names in a notice from being read as markup.
    FNoticeLabel->setTextFormat(Qt::PlainText);
    FNoticeLabel->setCursor(Qt::ArrowCursor);
    FEnableCheckBox->setObjectName(QStringLiteral("EnableCheckBox"));
    FEnableCheckBox->setAccessibleName(tr("Enable preview"));
    FEnableCheckBox->setChecked(true);
    FEnableCheckBox->setCursor(Qt::ArrowCursor);

    FStack->setContentsMargins(0, 0, 0, 0);
    FStack->addWidget(FImageView);
    FStack->addWidget(FPdfView);
    FStack->addWidget(FViewer);
    FStack->addWidget(FNoticeLabel);
    FStack->setCurrentWidget(FImageView);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(FStack, 1);
    layout->addWidget(FEnableCheckBox);

    connect(FEnableCheckBox, &QCheckBox::clicked, this, &TPreviewImage::EnableCheckBoxClick);
    connect(FImageView, &TImageView::Loaded, this, &TPreviewImage::ImageLoaded);
    connect(FImageView, &TImageView::Clicked, this, &TPreviewImage::Clicked);
    connect(FPdfView, &TPdfView::Clicked, this, &TPreviewImage::Clicked);
}

void TPreviewImage::SetFileName(const std::string& path)
{
    FFileName = path;
    // Looked up by its bytes: a name that is not valid UTF-8 has no QString that finds it.
    platform::TFileIdentity identity;
    if (platform::GetFileIdentity(path, true, identity) == 0) {
        // Only an existing file sets the viewer's ExtInet from its name and size; for a missing
        // file it is left as it was.
        AdjustXmlForSize(FViewer->ExtInet, NameText(path), identity.Size);
    }
}

bool TPreviewImage::IsPreviewEnabled() const
{
    return FEnableCheckBox->isChecked();
}

void TPreviewImage::ClearPreview()
{
    FViewer->Close();
    FPdfView->Clear();
    FImageView->Clear();
    // Returns the stack to the empty image view, so a cleared pane shows nothing of the last file.
    FStack->setCurrentWidget(FImageView);
    FTag = nullptr;
}

void TPreviewImage::ShowNotice(const QString& text, bool show)
{
    FNoticeLabel->setText(show ? text : QString());
    if (show) {
        FStack->setCurrentWidget(FNoticeLabel);
    } else if (FStack->currentWidget() == FNoticeLabel) {
        FStack->setCurrentWidget(FImageView);
    }
}

QWidget* TPreviewImage::Shown() const
{
    return FStack->currentWidget();
}

void TPreviewImage::RequestPreview(QWidget* grid)
{
    FRequestGrid = grid;
    // While a request waits, a new one only replaces the grid. Several calls in one turn of the
    // event loop give one preview, for the last grid.
    if (FRequestPending) {
        return;
    }
    FRequestPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The flag is cleared before showing, so a request made during the preview queues
            // again.
            FRequestPending = false;
            WMPreviewFile(FRequestGrid);
        },
        Qt::QueuedConnection);
}

void TPreviewImage::WMPreviewFile(QWidget* grid)
{
    // A request queued before "Enable preview" was unticked finds the pane cleared.
    if (!IsPreviewEnabled()) {
        return;
    }
    platform::TFileIdentity identity;
    // Nothing shows for an empty name or a file that is gone, and the pane keeps what it had.
    if (FFileName.empty() || platform::GetFileIdentity(FFileName, true, identity) != 0) {
        return;
    }
    try {
        ShowPreview(grid);
    } catch (const std::exception&) {
        ShowNotice(tr(InvalidFileText), true);
    } catch (...) {
        ShowNotice(tr(InvalidFileText), true);
    }
}

void TPreviewImage::ShowPreview(QWidget* grid)
{
    ShowNotice(QString(), false);
    // The viewers take the name's text and open the file by its bytes.
    const QString path = NameText(FFileName);
    const QString ext = PreviewExtension(path);
    if (ext == u"pdf") {
        FViewer->Close();
        FImageView->Clear();
        FStack->setCurrentWidget(FPdfView);
        if (!FPdfView->LoadFile(path)) {
            ShowNotice(tr(InvalidFileText), true);
        }
        return;
    }
    if (IsImageViewExtension(ext)) {
        FViewer->Close();
        FPdfView->Clear();
        FStack->setCurrentWidget(FImageView);
        // Whatever was loading is abandoned; the result arrives in ImageLoaded.
        FImageView->LoadFile(path);
        return;
    }
    FImageView->Clear();
    FPdfView->Clear();
    const bool opened = FViewer->Open(path);
    // The viewer becomes current even when opening failed; the notice then covers it.
    FStack->setCurrentWidget(FViewer);
    if (!opened) {
        ShowNotice(tr(InvalidFileText), true);
    }
    // Only after the file viewer branch does focus go back to the grid, and only when the grid is
    // enabled and visible.
    if (grid != nullptr && grid->isEnabled() && grid->isVisible()) {
        grid->setFocus();
    }
}

void TPreviewImage::ImageLoaded(bool ok)
{
    if (!ok && FStack->currentWidget() == FImageView) {
        ShowNotice(tr(InvalidFileText), true);
    }
}

void TPreviewImage::EnableCheckBoxClick(bool checked)
{
    // Ticking the box again shows nothing until the next request.
    if (!checked) {
        ClearPreview();
    }
}
