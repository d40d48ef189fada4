/*
 * Tests for the image, PDF, hex, text and web preview widgets and for the general viewer that
 * picks one of them. Each test writes its inputs into a temporary tree with the fixture writers,
 * loads them through the widget's LoadFile or Open, and checks what the widget reports: signals,
 * sizes, page counts and row text. Image loads finish later, so those tests wait on the Loaded
 * signal through a QSignalSpy; the other widgets' LoadFile returns its outcome at once. The
 * table-driven cases stream the path or name into each expectation, so a failure names its file.
 */
#include "toolkit/FileViewer.h"
#include "toolkit/HexView.h"
#include "toolkit/ImageView.h"
#include "toolkit/PdfView.h"
#include "toolkit/TextView.h"
#include "toolkit/WebView.h"

#include "tests/support/TempTree.h"
#include "tests/toolkit/PreviewFixtures.h"

#include <QPdfView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>
#include <QUrl>

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace preview_fixtures;
using testing_support::TTempTree;

// ---- image view ------------------------------------------------------------------------------

TEST(ImageView, PicturesLoadOffTheUiThreadScaledToTheViewAndUnreadableOnesFail)
{
    TTempTree tree;
    const std::string big = tree.Path("big.png");
    const std::string small = tree.Path("small.jpg");
    const std::string cut = tree.Path("cut.png");
    const std::string fake = tree.Path("fake.png");
    WritePicture(big, 1600, 800, "PNG");
    WritePicture(small, 40, 30, "JPEG");
    WritePicture(cut, 600, 600, "PNG");
    // Cutting the PNG to half its written length keeps the header but stops the image data
    // partway, so this case expects Ok to be false.
    TruncateFile(cut, QFile(Q(cut)).size() / 2);
    // 2000 pseudo-random bytes under a .png name check that the extension alone does not make a
    // picture load.
    WriteBytes(fake, RandomBytes(2000));

    TImageView view;
    // The big case's MaxRead depends on this 400x300 size: its 1600x800 picture must be read no
    // larger than the view.
    view.resize(400, 300);
    view.show();
    struct TCase {
        std::string Path;
        bool Ok;
        QSize PictureSize; // the picture's own size
        QSize MaxRead; // at most this large in memory
    };
    // PictureSize is always the file's own size, while MaxRead limits the copy held in memory:
    // 40x30 already fits, so its limit is itself. Each failing case expects an empty size and a
    // null picture.
    const std::vector<TCase> cases = {
        {big, true, QSize(1600, 800), QSize(400, 300)},
        {small, true, QSize(40, 30), QSize(40, 30)},
        {cut, false, QSize(), QSize()},
        {fake, false, QSize(), QSize()},
        {tree.Path("missing.png"), false, QSize(), QSize()},
    };
    for (const TCase& c : cases) {
        // A new spy for each case makes first() this load's signal; its first argument is the
        // success flag.
        QSignalSpy loaded(&view, &TImageView::Loaded);
        view.LoadFile(Q(c.Path));
        // wait runs the event loop for up to 10 s, so the result coming from the reading thread
        // can be delivered.
        ASSERT_TRUE(loaded.wait(10000)) << c.Path;
        EXPECT_EQ(loaded.first().first().toBool(), c.Ok) << c.Path;
        EXPECT_EQ(view.PictureSize(), c.PictureSize) << c.Path;
        EXPECT_FALSE(view.IsLoading());
        if (c.Ok) {
            // MaxRead is in logical pixels; at a device pixel ratio of 2 the 400x300 limit becomes
            // 800x600.
            const QSize maxRead = c.MaxRead * view.devicePixelRatioF();
            EXPECT_LE(view.Picture().width(), maxRead.width()) << c.Path;
            EXPECT_LE(view.Picture().height(), maxRead.height()) << c.Path;
        } else {
            EXPECT_TRUE(view.Picture().isNull()) << c.Path;
        }
    }
}

TEST(ImageView, ANewerLoadSupersedesAnOlderOneWhoseLateResultIsDropped)
{
    TTempTree tree;
    const std::string first = tree.Path("first.png");
    const std::string second = tree.Path("second.png");
    WritePicture(first, 3000, 3000, "PNG");
    WritePicture(second, 20, 10, "PNG");

    TImageView view;
    view.SetFitToView(false);
    QSignalSpy loaded(&view, &TImageView::Loaded);
    // The 3000x3000 load is still running when the second starts, and only the second may report.
    view.LoadFile(Q(first));
    view.LoadFile(Q(second));
    ASSERT_TRUE(loaded.wait(10000));
    // Wait until no result can still be on its way: the reading thread is idle and its queued
    // calls are delivered.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.IsLoading(); }, 10000));
    QTest::qWait(0);
    QCoreApplication::sendPostedEvents();
    // Exactly one Loaded, even after every pending call has been delivered, shows the first load's
    // result was dropped.
    EXPECT_EQ(loaded.count(), 1);
    EXPECT_EQ(view.PictureSize(), QSize(20, 10));

    // Clear abandons a load: nothing arrives afterwards.
    QSignalSpy late(&view, &TImageView::Loaded);
    view.LoadFile(Q(first));
    view.Clear();
    // For 1.5 s after Clear no Loaded may arrive, and the picture stays null.
    EXPECT_FALSE(late.wait(1500));
    EXPECT_TRUE(view.Picture().isNull());
}

TEST(ImageView, InZoomModeTheWheelAndTheButtonsZoomAroundThePointer)
{
    TTempTree tree;
    const std::string path = tree.Path("p.png");
    WritePicture(path, 800, 600, "PNG");
    TImageView view;
    view.SetFitToView(false);
    view.resize(300, 200);
    view.show();
    QSignalSpy loaded(&view, &TImageView::Loaded);
    view.LoadFile(Q(path));
    ASSERT_TRUE(loaded.wait(10000));
    // With fitting off, a loaded picture starts at 100%.
    EXPECT_EQ(view.Zoom(), 100.0);

    QSignalSpy zoomed(&view, &TImageView::ZoomChanged);
    // One notch in, then two out, ends below 100% and emits ZoomChanged once per notch, three in
    // all.
    Wheel(view.viewport(), 1);
    EXPECT_GT(view.Zoom(), 100.0);
    Wheel(view.viewport(), -1);
    Wheel(view.viewport(), -1);
    EXPECT_LT(view.Zoom(), 100.0);
    EXPECT_EQ(zoomed.count(), 3);
    const double before = view.Zoom();
    // (150, 100) is the centre of the 300x200 viewport; a left click zooms in and a right click
    // zooms back by the same step, so the zoom equals before again.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(150, 100));
    EXPECT_GT(view.Zoom(), before);
    QTest::mouseClick(view.viewport(), Qt::RightButton, {}, QPoint(150, 100));
    EXPECT_DOUBLE_EQ(view.Zoom(), before);
    // Larger than the view: it scrolls.
    view.SetZoom(400.0);
    EXPECT_GT(view.horizontalScrollBar()->maximum(), 0);
    EXPECT_GT(view.verticalScrollBar()->maximum(), 0);

    // In fit mode the wheel and the buttons do not zoom; a left click is a click.
    view.SetFitToView(true);
    // The fitted zoom is read after turning fitting on; the wheel and the left click must then
    // leave it as it is, and the click counts once as Clicked.
    const double fitted = view.Zoom();
    QSignalSpy clicked(&view, &TImageView::Clicked);
    Wheel(view.viewport(), 1);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(150, 100));
    EXPECT_EQ(view.Zoom(), fitted);
    EXPECT_EQ(clicked.count(), 1);
}

// ---- PDF view --------------------------------------------------------------------------------

TEST(PdfView, DocumentsWithoutPagesOrUnreadableOnesFailToLoad)
{
    TTempTree tree;
    const std::string good = tree.Path("good.pdf");
    const std::string empty = tree.Path("empty.pdf");
    const std::string corrupt = tree.Path("corrupt.pdf");
    const std::string cut = tree.Path("cut.pdf");
    WritePdf(good, 2);
    WriteZeroPagePdf(empty);
    // The header is valid but the body is random, so the document must be rejected rather than
    // shown.
    WriteBytes(corrupt, "%PDF-1.4\n" + RandomBytes(3000));
    WritePdf(cut, 2);
    // Only the first 20 bytes of a two-page PDF remain.
    TruncateFile(cut, 20);
    struct TCase {
        std::string Path;
        bool Ok;
        int Pages;
    };
    const std::vector<TCase> cases = {
        {good, true, 2},
        {empty, false, 0},
        {corrupt, false, 0},
        {cut, false, 0},
        {tree.Path("missing.pdf"), false, 0},
    };
    // One view serves every case, so a failed load after the good one must also bring PageCount
    // back from 2 to 0.
    TPdfView view;
    for (const TCase& c : cases) {
        EXPECT_EQ(view.LoadFile(Q(c.Path)), c.Ok) << c.Path;
        EXPECT_EQ(view.PageCount(), c.Pages) << c.Path;
    }
}

TEST(PdfView, OnePageAtATimeThePageButtonsTurnPagesWithoutCountingAsAClick)
{
    TTempTree tree;
    const std::string path = tree.Path("three.pdf");
    WritePdf(path, 3);
    TPdfView view;
    view.resize(400, 500);
    view.show();
    ASSERT_TRUE(view.LoadFile(Q(path)));
    QSignalSpy clicked(&view, &TPdfView::Clicked);
    // Pages count from 0; on the first page Previous is disabled while Next is shown.
    EXPECT_EQ(view.CurrentPage(), 0);
    EXPECT_TRUE(view.NextPageButton()->isVisible());
    EXPECT_FALSE(view.PreviousPageButton()->isEnabled());

    // Two clicks from page 0 reach page 2, the last of three, which disables Next.
    QTest::mouseClick(view.NextPageButton(), Qt::LeftButton);
    QTest::mouseClick(view.NextPageButton(), Qt::LeftButton);
    EXPECT_EQ(view.CurrentPage(), 2);
    EXPECT_FALSE(view.NextPageButton()->isEnabled());
    // Clicking a disabled button at the end moves nothing.
    QTest::mouseClick(view.NextPageButton(), Qt::LeftButton);
    EXPECT_EQ(view.CurrentPage(), 2);
    QTest::mouseClick(view.PreviousPageButton(), Qt::LeftButton);
    EXPECT_EQ(view.CurrentPage(), 1);
    // None of the page-button clicks reached Clicked; a click on the page area's viewport does,
    // once.
    EXPECT_EQ(clicked.count(), 0);

    QTest::mouseClick(view.View()->viewport(), Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_EQ(clicked.count(), 1);
}

TEST(PdfView, AllPagesScrollWithTheWheel)
{
    TTempTree tree;
    const std::string path = tree.Path("five.pdf");
    WritePdf(path, 5);
    TPdfView view;
    // All-pages mode is set before loading, and in it the page buttons are hidden.
    view.SetAllPages(true);
    view.resize(400, 300);
    view.show();
    ASSERT_TRUE(view.LoadFile(Q(path)));
    EXPECT_FALSE(view.NextPageButton()->isVisible());
    QScrollBar* bar = view.View()->verticalScrollBar();
    // The check that the bar has a range makes sure there is something to scroll before the wheel
    // is turned.
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), 0);
    // A negative notch turns the wheel toward the user, which moves the bar down from the top.
    Wheel(view.View()->viewport(), -1);
    EXPECT_GT(bar->value(), 0);
}

// ---- hex view -------------------------------------------------------------------------------

TEST(HexView, AHugeFileOpensAtOnceAndItsLastRowsAreReachable)
{
    TTempTree tree;
    struct TCase {
        const char* Name;
        std::int64_t Size;
        const char* FirstRow; // the offset as wide as the largest one needs
    };
    // 10 GB, and 64 GiB: more rows than a scroll bar counts.
    const std::vector<TCase> cases = {
        {"ten.bin", 10'000'000'000LL, "000000000  41 42 43 01 FF 00"},
        {"sixty-four.bin", std::int64_t(64) << 30, "0000000000  41 42 43 01 FF 00"},
    };
    // One view is reused, so each LoadFile must replace the previous file's size and rows.
    THexView view;
    view.resize(600, 400);
    view.show();
    for (const TCase& c : cases) {
        const std::string path = tree.Path(c.Name);
        // Five written bytes and a hole up to the size make a 10 GB file cheap to create; zeros
        // show as dots, so the text column is ABC and 13 dots.
        WriteSparse(path, QByteArray("ABC\x01\xFF", 5), c.Size);
        ASSERT_TRUE(view.LoadFile(Q(path))) << c.Name;
        EXPECT_EQ(view.FileSize(), c.Size);
        EXPECT_EQ(view.TopRow(), 0);
        const QString first = view.RowText(0);
        // The offset column's width follows the file size in hex: 10,000,000,000 is 2540BE400,
        // nine digits, and 64 GiB is 1000000000, ten.
        EXPECT_TRUE(first.startsWith(QString::fromLatin1(c.FirstRow))) << first.toStdString();
        EXPECT_TRUE(first.endsWith(QStringLiteral("ABC............."))) << first.toStdString();
        // At the end of the scroll bar the last row is on the screen.
        view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
        // Rows hold 16 bytes and a partial row counts, hence the rounding up: 10,000,000,000 bytes
        // give 625,000,000 rows, last index 624,999,999; 64 GiB gives 2^32 rows, last index
        // 4,294,967,295.
        const std::int64_t lastRow = (c.Size + 15) / 16 - 1;
        const std::int64_t rowsOnScreen = view.viewport()->height() / view.fontMetrics().height();
        // The top row plus the rows that fit on screen reaches the last row, yet the top row is
        // never past it.
        EXPECT_GE(view.TopRow() + rowsOnScreen, lastRow) << c.Name;
        EXPECT_LE(view.TopRow(), lastRow) << c.Name;
        EXPECT_FALSE(view.RowText(lastRow).isEmpty()) << c.Name;
        // The row just after the last one has no text.
        EXPECT_TRUE(view.RowText(lastRow + 1).isEmpty()) << c.Name;
        view.viewport()->repaint();
    }
    view.Clear();
    EXPECT_EQ(view.FileSize(), 0);
    EXPECT_TRUE(view.RowText(0).isEmpty());
}

// ---- text and web views ---------------------------------------------------------------------

TEST(TextView, OnlyAPrefixOfALargeFileIsRead)
{
    TTempTree tree;
    const std::string path = tree.Path("long.txt");
    // Each 64-byte line is 63 letters and a newline, repeated until the file is three times
    // ReadLimit.
    WriteBytes(path, (QByteArray(63, 'a') + '\n').repeated(3 * TTextView::ReadLimit / 64));
    TTextView view;
    ASSERT_TRUE(view.LoadFile(Q(path)));
    // All characters are ASCII, so exactly ReadLimit bytes become ReadLimit characters.
    EXPECT_EQ(view.toPlainText().size(), TTextView::ReadLimit);
    // A failed load leaves the view empty, not still showing the earlier text.
    EXPECT_FALSE(view.LoadFile(Q(tree.Path("missing.txt"))));
    EXPECT_TRUE(view.toPlainText().isEmpty());
}

TEST(WebView, APageIsRenderedButLoadsNothingItRefersTo)
{
    TTempTree tree;
    const std::string picture = tree.Path("local.png");
    WritePicture(picture, 20, 20, "PNG");
    const QUrl local = QUrl::fromLocalFile(Q(picture));
    // The .invalid domain never resolves, so any attempt to fetch these could not succeed anyway;
    // the test checks none is attempted.
    const QUrl remote(QStringLiteral("http://example.invalid/remote.png"));
    const QUrl sheet(QStringLiteral("http://example.invalid/style.css"));
    const std::string page = tree.Path("page.html");
    WriteBytes(page,
        "<html><head><link rel=\"stylesheet\" href=\"" + sheet.toEncoded()
            + "\"></head><body><h1>Heading</h1><img src=\"" + local.toEncoded()
            + "\"><img src=\"" + remote.toEncoded()
            + "\"><a href=\"http://example.invalid/\">link</a></body></html>");
    // The upper-case extension is accepted and the file is shown as its source.
    const std::string xml = tree.Path("data.XML");
    WriteBytes(xml, "<?xml version=\"1.0\"?><root><item>x</item></root>");

    TWebView view;
    view.resize(400, 300);
    view.show();
    ASSERT_TRUE(view.LoadFile(Q(page)));
    EXPECT_TRUE(view.toPlainText().contains(QStringLiteral("Heading")));
    // The HTML page is rendered: its heading text shows and no tag characters remain.
    EXPECT_FALSE(view.toPlainText().contains(u'<'));
    view.repaint();
    // After a repaint, which would have requested the images, the document holds no resource for
    // either picture or for the style sheet.
    for (const QUrl& url : {local, remote}) {
        EXPECT_FALSE(view.document()->resource(QTextDocument::ImageResource, url).isValid())
            << url.toString().toStdString();
    }
    EXPECT_FALSE(view.document()->resource(QTextDocument::StyleSheetResource, sheet).isValid());
    // Links are neither followed inside the view nor handed outside it.
    EXPECT_FALSE(view.openLinks());
    EXPECT_FALSE(view.openExternalLinks());

    // XML shows as its source.
    ASSERT_TRUE(view.LoadFile(Q(xml)));
    EXPECT_TRUE(view.toPlainText().contains(QStringLiteral("<item>x</item>")));
}

TEST(TextAndWebViews, LongRunsAreBrokenForDisplayOnlyWhereTheyHaveNoPlaceToBreak)
{
    // U+200B, the zero-width space, is the mark BreakLongWords inserts to allow a break without
    // showing one.
    const QChar zw(0x200B);
    const QString face = QString::fromUtf8("\xF0\x9F\x98\x80"); // one character, two halves
    struct TCase {
        const char* Label;
        QString Text;
        qsizetype Width;
        QString Lines; // BreakLongLines
        QString Page; // BreakLongWords
    };
    // BreakLongLines counts every character of a line; BreakLongWords counts only runs without a
    // space outside tags. For "ab cde" at width 2 the first gives "ab", " c", "de"; the second
    // keeps "ab" and breaks "cde" after "cd". A newline restarts both counts.
    const std::vector<TCase> cases = {
        {"short lines stay", QStringLiteral("ab\ncd"), 2, QStringLiteral("ab\ncd"),
            QStringLiteral("ab\ncd")},
        {"a long line", QStringLiteral("abcde"), 2, QStringLiteral("ab\ncd\ne"),
            QStringLiteral("ab") + zw + QStringLiteral("cd") + zw + QStringLiteral("e")},
        {"the count starts again at each break", QStringLiteral("ab cde\nfgh"), 2,
            QStringLiteral("ab\n c\nde\nfg\nh"),
            QStringLiteral("ab cd") + zw + QStringLiteral("e\nfg") + zw + QStringLiteral("h")},
        {"tags stay whole", QStringLiteral("<a href=\"xxxxxx\">yyy</a>"), 2,
            QStringLiteral("<a\n h\nre\nf=\n\"x\nxx\nxx\nx\"\n>y\nyy\n</\na>"),
            QStringLiteral("<a href=\"xxxxxx\">yy") + zw + QStringLiteral("y</a>")},
        {"a surrogate pair is never split", QStringLiteral("a") + face, 1,
            QStringLiteral("a\n") + face, QStringLiteral("a") + zw + face},
        {"empty", QString(), 3, QString(), QString()},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(BreakLongLines(c.Text, c.Width), c.Lines) << c.Label;
        EXPECT_EQ(BreakLongWords(c.Text, c.Width), c.Page) << c.Label;
    }
}

// ---- the general viewer ----------------------------------------------------------------------

TEST(FileViewer, AFileOfNoDetectedModeShowsAsHexAndCloseLetsGoOfIt)
{
    TTempTree tree;
    const std::string binary = tree.Path("x.dat");
    // Random binary bytes under .dat go to the hex view, while "hello\n" under .txt goes to the
    // text view.
    WriteBytes(binary, RandomBytes(5000));
    const std::string text = tree.Path("x.txt");
    WriteBytes(text, "hello\n");
    TFileViewer viewer;
    struct TCase {
        std::string Path;
        bool WebEnabled;
        TViewerMode Mode;
        QWidget* View;
    };
    const std::vector<TCase> cases = {
        {binary, true, vmodeHex, viewer.HexView()},
        {text, true, vmodeText, viewer.TextView()},
    };
    for (const TCase& c : cases) {
        viewer.WebEnabled = c.WebEnabled;
        ASSERT_TRUE(viewer.Open(Q(c.Path))) << c.Path;
        EXPECT_EQ(viewer.Mode(), c.Mode) << c.Path;
        EXPECT_EQ(viewer.CurrentView(), c.View) << c.Path;
    }
    // Switching the open text file to hex shows its 6 bytes there and empties the text view.
    EXPECT_TRUE(viewer.SetMode(vmodeHex));
    EXPECT_EQ(viewer.HexView()->FileSize(), 6);
    EXPECT_TRUE(viewer.TextView()->toPlainText().isEmpty());
    // Close drops the mode to none and releases the file from the hex view.
    viewer.Close();
    EXPECT_EQ(viewer.Mode(), vmodeNone);
    EXPECT_EQ(viewer.HexView()->FileSize(), 0);
    // Opening a missing file returns false and leaves the mode at none.
    EXPECT_FALSE(viewer.Open(Q(tree.Path("missing"))));
    EXPECT_EQ(viewer.Mode(), vmodeNone);
}

} // namespace
