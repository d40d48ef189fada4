/*
 * Tests the preview pane that shows the file of the row picked in a results grid. It checks which
 * viewer each kind of file gets and how media frames are shown, and that unreadable or missing
 * files are handled. It also covers fast changes of file, the enable box, keyboard focus and which
 * clicks the pane reports. Every test places the pane next to a line edit that plays the grid.
 * Each one drives the pane as the grid does: name a file, request a preview, then let the queued
 * preview call run.
 */
#include "ui/PreviewImage.h"

#include "toolkit/FileViewer.h"
#include "toolkit/ImageView.h"
#include "toolkit/PdfView.h"

#include "tests/support/TempTree.h"
#include "tests/toolkit/PreviewFixtures.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPdfView>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace preview_fixtures;
using testing_support::TTempTree;

// The pane beside a stand-in for the results grid, in a window of their own.
struct TPaneHost {
    // Builds, shows and activates a real window and gives the grid focus, so that the focus and
    // click tests work on visible widgets.
    TPaneHost()
    {
        Window.resize(700, 400);
        auto* layout = new QHBoxLayout(&Window);
        Grid = new QLineEdit(&Window);
        Grid->setObjectName(QStringLiteral("DupGrid"));
        Pane = new TPreviewImage(&Window);
        layout->addWidget(Grid);
        // The stretch factor of 1 gives the pane the room the grid leaves, so picture and page
        // views get a usable size.
        layout->addWidget(Pane, 1);
        Window.show();
        // The window must be active for focus checks such as the one after a PDF to mean anything.
        QApplication::setActiveWindow(&Window);
        Grid->setFocus();
    }

    // What the grid does on a row's selection, then the event loop's turn for the pane.
    void Select(const std::string& path, TDImage* record = nullptr)
    {
        // The preview itself runs as a queued call on the pane, so the three setters only record
        // state. The tag set after the request is still in place when the call runs.
        Pane->SetFileName(path);
        Pane->RequestPreview(Grid);
        Pane->SetTag(record);
        // Delivers only the pane's queued calls, so the preview happens now without running the
        // rest of the event loop.
        QCoreApplication::sendPostedEvents(Pane, QEvent::MetaCall);
    }

    // Select, and for a picture wait until it has arrived.
    bool SelectAndWait(const std::string& path)
    {
        // The spy is made before the select, so a Loaded emitted while the select runs is still
        // counted.
        QSignalSpy loaded(Pane->ImageView(), &TImageView::Loaded);
        Select(path);
        // Non-pictures and pictures already loaded return true at once; a picture still reading
        // gets up to ten seconds.
        return !Pane->ImageView()->IsLoading() || loaded.wait(10000);
    }

    // True only when the notice label is the visible child and it holds the invalid-file text.
    bool ShowsNotice() const
    {
        return Pane->Shown() == Pane->NoticeLabel()
            && Pane->NoticeLabel()->text() == QStringLiteral("Invalid file.");
    }

    QWidget Window;
    QLineEdit* Grid;
    TPreviewImage* Pane;
};

// The extensions in upper case check that the choice of viewer ignores letter case. The video
// files hold only random bytes, so their media mode comes from the name and not the content.
// Random bytes under an unknown extension go to hex mode.
TEST(PreviewPane, EachFileShowsInItsViewer)
{
    TTempTree tree;
    const std::string pdf = tree.Path("x.PDF");
    const std::string jpg = tree.Path("x.JPG");
    const std::string mp4 = tree.Path("x.mp4");
    const std::string avi = tree.Path("x.avi");
    const std::string noise = tree.Path("noise.dat");
    const std::string text = tree.Path("notes.txt");
    const std::string html = tree.Path("page.html");
    const std::string playlist = tree.Path("list.m3u");
    WritePdf(pdf, 2);
    WritePicture(jpg, 120, 80, "JPEG");
    WriteBytes(mp4, RandomBytes(3000));
    WriteBytes(avi, RandomBytes(3000, 7));
    WriteBytes(noise, RandomBytes(3000, 9));
    WriteBytes(text, "Grüße\n");
    WriteBytes(html, "<html><body><h1>Title</h1>"
                     "<img src=\"http://example.invalid/a.png\"></body></html>");
    WriteBytes(playlist, "#EXTM3U\nhttp://example.invalid/stream.mp3\n");

    TPaneHost host;
    TPreviewImage* pane = host.Pane;
    struct TCase {
        std::string Path;
        QWidget* Shown;
        TViewerMode Mode;
    };
    // PDFs and pictures expect vmodeNone because the generic viewer is left empty while another
    // view is shown. The PDF comes again last to check the way back from the generic viewer to the
    // PDF view.
    const std::vector<TCase> cases = {
        {pdf, pane->PdfView(), vmodeNone},
        {jpg, pane->ImageView(), vmodeNone},
        {mp4, pane->Viewer(), vmodeMedia},
        {avi, pane->Viewer(), vmodeMedia},
        {noise, pane->Viewer(), vmodeHex},
        {text, pane->Viewer(), vmodeText},
        {html, pane->Viewer(), vmodeWeb},
        {playlist, pane->Viewer(), vmodeText},
        {pdf, pane->PdfView(), vmodeNone},
    };
    for (const TCase& c : cases) {
        ASSERT_TRUE(host.SelectAndWait(c.Path)) << c.Path;
        EXPECT_EQ(pane->Shown(), c.Shown) << c.Path;
        EXPECT_EQ(pane->Viewer()->Mode(), c.Mode) << c.Path;
    }
    // The last case left the two-page PDF open. Selecting the picture afterwards must unload it,
    // which leaves a page count of 0.
    EXPECT_EQ(pane->PdfView()->PageCount(), 2);
    ASSERT_TRUE(host.SelectAndWait(jpg));
    EXPECT_EQ(pane->ImageView()->PictureSize(), QSize(120, 80));
    EXPECT_EQ(pane->PdfView()->PageCount(), 0);
}

// The colour in the middle of the frame the video area holds; invalid when it holds none.
QColor VideoColour(QVideoWidget* video)
{
    // Reads the sink's current frame, so an area that was cleared reports an invalid colour rather
    // than an old frame.
    const QVideoFrame frame = video->videoSink()->videoFrame();
    if (!frame.isValid()) {
        return QColor();
    }
    const QImage image = frame.toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

// Whether a frame's colour is the one its file was made with, but for JPEG and conversion noise.
bool Near(QColor a, QColor b)
{
    // A threshold of 80 absorbs the small colour shifts of encoding and conversion, while the clip
    // colours and the photo's red stay far apart.
    return a.isValid() && ColourDistance(a, b) < 80;
}

TEST(PreviewPane, TheVideoAreaShowsNothingButFramesOfTheFileOpenNeverThePreviousPicture)
{
    TTempTree tree;
    const std::string photo = tree.Path("photo.png");
    const std::string green = tree.Path("green.avi");
    const std::string blue = tree.Path("blue.avi");
    const std::string tone = tree.Path("tone.wav");
    const QColor greenColour(30, 160, 60);
    const QColor blueColour(40, 60, 200);
    WritePicture(photo, 320, 240, "PNG", QColor(220, 60, 40));
    WriteClip(green, std::vector<QColor>(30, greenColour));
    WriteClip(blue, std::vector<QColor>(30, blueColour));
    WriteTone(tone, 10000);
    // Sixty seconds per wait, because starting media decoding can be slow on a loaded machine.
    constexpr int MediaWait = 60000;

    TPaneHost host;
    // A real picture is shown first, so a video area that showed through early would reveal the
    // photo.
    ASSERT_TRUE(host.SelectAndWait(photo));
    ASSERT_FALSE(host.Pane->ImageView()->Picture().isNull());
    // The first media file of the run: the video area is made hidden and shows with the
    // file's first frame, so the picture shown before never shows through it.
    host.Select(green);
    ASSERT_EQ(host.Pane->Viewer()->Mode(), vmodeMedia);
    auto* video = host.Pane->findChild<QVideoWidget*>(QStringLiteral("MediaVideo"));
    ASSERT_NE(video, nullptr);
    // Checked right after the select, before any event loop turn, so the area is hidden from the
    // start and not hidden later.
    EXPECT_FALSE(video->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return video->isVisible(); }, MediaWait));
    EXPECT_TRUE(Near(VideoColour(video), greenColour)) << VideoColour(video).name().toStdString();

    // The next video: nothing of the last one's frames while its own are on their way.
    host.Select(blue);
    EXPECT_FALSE(video->isVisible());
    // An invalid colour shows the sink was emptied, not merely that the widget was hidden over the
    // green frame.
    EXPECT_FALSE(VideoColour(video).isValid());
    ASSERT_TRUE(QTest::qWaitFor([&] { return video->isVisible(); }, MediaWait));
    EXPECT_TRUE(Near(VideoColour(video), blueColour)) << VideoColour(video).name().toStdString();

    // A sound has no video: the area stays hidden while it plays.
    host.Select(tone);
    auto* button = host.Pane->findChild<QToolButton*>(QStringLiteral("MediaPlayButton"));
    // The play button's accessible name becomes Pause once playback runs, which proves the sound
    // started and gives the hidden-area check something to test.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return button->accessibleName() == QStringLiteral("Pause"); }, MediaWait));
    EXPECT_FALSE(video->isVisible());
}

TEST(PreviewPane, XmlBelowTheSizeLimitIsAWebPageAndFromTheLimitOnText)
{
    TTempTree tree;
    // The XML header is padded with 8000 filler bytes, and WriteSparse then stretches each file to
    // its case size without writing the whole content.
    const QByteArray head = "<?xml version=\"1.0\"?>\n<root>\n" + QByteArray(8000, 'x') + "\n";
    struct TCase {
        const char* Name;
        std::int64_t Size;
        TViewerMode Mode;
    };
    // 5242880 is 5 × 1048576. One byte below it is a web page and exactly it is text, so the limit
    // is strict. The upper-case names check that the rule ignores extension case.
    const std::vector<TCase> cases = {
        {"a.xml", 5242879, vmodeWeb},
        {"b.xml", 5242880, vmodeText},
        {"C.XML", 5242879, vmodeWeb},
        {"D.XML", 5242880, vmodeText},
    };
    TPaneHost host;
    for (const TCase& c : cases) {
        const std::string path = tree.Path(c.Name);
        WriteSparse(path, head, c.Size);
        host.Select(path);
        EXPECT_EQ(host.Pane->Viewer()->Mode(), c.Mode) << c.Name;
    }
}

// Three kinds of failure are tried: a PDF with no pages, a PDF header followed by random bytes,
// and a PNG cut to half its length.
TEST(PreviewPane, FilesThatCannotBeShownGiveTheNoticeAndTheNextFileHidesIt)
{
    TTempTree tree;
    const std::string empty = tree.Path("empty.pdf");
    const std::string corrupt = tree.Path("corrupt.pdf");
    const std::string cut = tree.Path("cut.png");
    const std::string good = tree.Path("good.png");
    WriteZeroPagePdf(empty);
    WriteBytes(corrupt, "%PDF-1.7\n" + RandomBytes(2000));
    WritePicture(cut, 300, 300, "PNG");
    TruncateFile(cut, QFile(Q(cut)).size() / 2);
    WritePicture(good, 30, 30, "PNG");

    TPaneHost host;
    // Before each broken file a good picture is shown, so each notice must replace real content
    // and not an already empty pane.
    for (const std::string& path : {empty, corrupt, cut}) {
        ASSERT_TRUE(host.SelectAndWait(good));
        EXPECT_EQ(host.Pane->Shown(), host.Pane->ImageView());
        ASSERT_TRUE(host.SelectAndWait(path)) << path;
        EXPECT_TRUE(host.ShowsNotice()) << path;
    }
    // A good picture after the last failure must hide the notice again and show its image.
    ASSERT_TRUE(host.SelectAndWait(good));
    EXPECT_EQ(host.Pane->Shown(), host.Pane->ImageView());
    EXPECT_FALSE(host.Pane->ImageView()->Picture().isNull());
}

TEST(PreviewPane, ALargePictureFollowedQuicklyByATextFileShowsTheText)
{
    TTempTree tree;
    const std::string big = tree.Path("big.png");
    const std::string text = tree.Path("after.txt");
    // A 4000 by 3000 PNG takes long enough to read that the text file is picked while it is still
    // loading.
    WritePicture(big, 4000, 3000, "PNG");
    WriteBytes(text, "the text file\n");

    TPaneHost host;
    host.Select(big);
    EXPECT_TRUE(host.Pane->ImageView()->IsLoading());
    host.Select(text);
    // Whenever the picture's reading ends, its result must not replace the text.
    ASSERT_TRUE(host.Pane->ImageView()->WaitUntilReadsEnd(20000));
    // Flushes every posted event, including any result posted by the finished read, before
    // checking that it was dropped.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(host.Pane->Shown(), host.Pane->Viewer());
    EXPECT_EQ(host.Pane->Viewer()->Mode(), vmodeText);
    EXPECT_TRUE(host.Pane->ImageView()->Picture().isNull());

    // Requests made before the event loop's turn make one preview, of the last file named.
    host.Pane->SetFileName(big);
    host.Pane->RequestPreview(host.Grid);
    host.Pane->SetFileName(text);
    host.Pane->RequestPreview(host.Grid);
    // Only one queued delivery is processed, and it previews the text file named last; the picture
    // never starts loading.
    QCoreApplication::sendPostedEvents(host.Pane, QEvent::MetaCall);
    EXPECT_FALSE(host.Pane->ImageView()->IsLoading());
    EXPECT_EQ(host.Pane->Viewer()->Mode(), vmodeText);
}

TEST(PreviewPane, UntickingEnablePreviewClearsThePaneAndStopsPreviews)
{
    TTempTree tree;
    const std::string text = tree.Path("a.txt");
    const std::string other = tree.Path("b.txt");
    WriteBytes(text, "a\n");
    WriteBytes(other, "b\n");
    TPaneHost host;
    TPreviewImage* pane = host.Pane;
    // A non-null pointer value, compared only through Tag() in this test.
    auto* record = reinterpret_cast<TDImage*>(std::uintptr_t(0x1000));
    host.Select(text, record);
    EXPECT_EQ(pane->Viewer()->Mode(), vmodeText);
    EXPECT_EQ(pane->Tag(), record);

    // A request still queued when the box is unticked finds the pane cleared.
    pane->SetFileName(other);
    pane->RequestPreview(host.Grid);
    // Clicks 8 pixels in, at half height, so the click lands on the box's indicator and toggles
    // it.
    const QPoint box(8, pane->EnableCheckBox()->height() / 2);
    QTest::mouseClick(pane->EnableCheckBox(), Qt::LeftButton, {}, box);
    EXPECT_FALSE(pane->IsPreviewEnabled());
    EXPECT_EQ(pane->Viewer()->Mode(), vmodeNone);
    EXPECT_EQ(pane->Tag(), nullptr);
    // Disabling empties the viewer, clears the tag and goes back to the image view as the shown
    // child.
    EXPECT_EQ(pane->Shown(), pane->ImageView());
    QCoreApplication::sendPostedEvents(pane, QEvent::MetaCall);
    EXPECT_EQ(pane->Viewer()->Mode(), vmodeNone);

    QTest::mouseClick(pane->EnableCheckBox(), Qt::LeftButton, {}, box);
    EXPECT_TRUE(pane->IsPreviewEnabled());
    host.Select(other);
    EXPECT_EQ(pane->Viewer()->Mode(), vmodeText);
}

// gone.png is never written, so the select names a file that does not exist. The pane must keep
// the text already shown, with that text's file name.
TEST(PreviewPane, AFileDeletedSinceTheScanLeavesThePreviousContent)
{
    TTempTree tree;
    const std::string text = tree.Path("kept.txt");
    const std::string gone = tree.Path("gone.png");
    WriteBytes(text, "kept\n");
    TPaneHost host;
    host.Select(text);
    ASSERT_EQ(host.Pane->Viewer()->Mode(), vmodeText);
    host.Select(gone);
    EXPECT_EQ(host.Pane->Shown(), host.Pane->Viewer());
    EXPECT_EQ(host.Pane->Viewer()->Mode(), vmodeText);
    EXPECT_EQ(host.Pane->Viewer()->FileName(), Q(text));
}

TEST(PreviewPane, AfterAPdfATextFileLeavesTheFocusOnTheGrid)
{
    TTempTree tree;
    const std::string pdf = tree.Path("doc.pdf");
    const std::string text = tree.Path("doc.txt");
    WritePdf(pdf, 1);
    WriteBytes(text, "text\n");
    TPaneHost host;
    // Waits until the window is really active, because focus changes in an inactive window do not
    // show up in focusWidget.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host.Window));
    host.Select(pdf);
    ASSERT_EQ(host.Pane->Shown(), host.Pane->PdfView());
    // Focus is moved into the PDF view on purpose. Switching to the text file must hand it back to
    // the grid rather than leave it inside the pane.
    host.Pane->PdfView()->View()->setFocus();
    host.Select(text);
    EXPECT_EQ(host.Pane->Shown(), host.Pane->Viewer());
    EXPECT_EQ(QApplication::focusWidget(), host.Grid);
}

// Clicks on the picture area and the PDF page area are reported as the pane's Clicked signal. The
// page navigation button and the text viewer's view are not.
TEST(PreviewPane, AClickOnThePictureOrThePageIsThePanesClickButAPageButtonIsNot)
{
    TTempTree tree;
    const std::string picture = tree.Path("p.png");
    const std::string pdf = tree.Path("d.pdf");
    const std::string text = tree.Path("t.txt");
    WritePicture(picture, 50, 50, "PNG");
    WritePdf(pdf, 3);
    WriteBytes(text, "t\n");
    TPaneHost host;
    TPreviewImage* pane = host.Pane;
    QSignalSpy clicked(pane, &TPreviewImage::Clicked);

    ASSERT_TRUE(host.SelectAndWait(picture));
    QTest::mouseClick(pane->ImageView()->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(clicked.count(), 1);

    host.Select(pdf);
    // One press of the next-page button turns the page, so CurrentPage reads 1, and the click
    // count stays at 1.
    QTest::mouseClick(pane->PdfView()->NextPageButton(), Qt::LeftButton);
    EXPECT_EQ(pane->PdfView()->CurrentPage(), 1);
    EXPECT_EQ(clicked.count(), 1);
    QTest::mouseClick(pane->PdfView()->View()->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(clicked.count(), 2);

    host.Select(text);
    QTest::mouseClick(pane->Viewer()->CurrentView(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(clicked.count(), 2);
}

} // namespace
