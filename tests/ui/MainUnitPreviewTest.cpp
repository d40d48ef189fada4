// The preview pane and the preview window in the main window, on the results of a real scan:
// the selected row's file in the pane, the window opened by Enter, a double click and a click
// on the pane, its Previous and Next in step with the grid, its mark in the grid and the
// counts, and records freed by Perform or a new project while the pane or the window holds one.
#include "engine/DFinder.h"
#include "engine/Questions.h"
#include "engine/SettingsUnit.h"
#include "engine/ZYUtils.h"
#include "tests/toolkit/PreviewFixtures.h"
#include "tests/ui/ScanWindowFixture.h"
#include "toolkit/FileViewer.h"
#include "toolkit/HexView.h"
#include "toolkit/ImageView.h"
#include "toolkit/MediaView.h"
#include "toolkit/NextGrid.h"
#include "toolkit/NextGridDelegates.h"
#include "toolkit/NextGridModel.h"
#include "toolkit/PdfView.h"
#include "toolkit/TextView.h"
#include "toolkit/WebView.h"
#include "ui/FileWork.h"
#include "ui/PreviewFormUnit.h"
#include "ui/PreviewImage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using namespace preview_fixtures;
using testing_support::TTestMainForm;

class PreviewInWindow : public TScanWindowTest {
protected:
    // A shown window with the scan of a tree of copies: a picture, a PDF document and a text
    // file, each in "a/" and, older and so checked, in "b/".
    TTestMainForm& Scanned()
    {
        TTestMainForm& form = Open();
        FTree.AddFolder("scan/a");
        FTree.AddFolder("scan/b");
        WritePicture(FTree.Path("scan/a/photo.png"), 320, 240, "PNG");
        WritePdf(FTree.Path("scan/a/paper.pdf"), 2);
        FTree.AddFile("scan/a/notes.txt", "Meeting notes\nline two\n");
        EXPECT_TRUE(CopyOlderListAndShow(form, {"photo.png", "paper.pdf", "notes.txt"}));
        ScanShowing(form, ScannedRows);
        return form;
    }

    // Copies each file (by name) of "scan/a/" to "scan/b/", older, so the autocheck checks the
    // copy; lists "scan/" for the scan and shows the window. False when it is not exposed.
    bool CopyOlderListAndShow(TTestMainForm& form, const std::vector<std::string>& names)
    {
        for (const std::string& name : names) {
            fs::copy_file(FTree.Path("scan/a/" + name), FTree.Path("scan/b/" + name));
            FTree.SetTimes("scan/a/" + name, 1700000000, 1700000000);
            FTree.SetTimes("scan/b/" + name, 1600000000, 1600000000);
        }
        FScanRoot = FTree.Path("scan/");
        form.AddFolderToList(FScanRoot);
        form.show();
        return QTest::qWaitForWindowExposed(&form);
    }

    // A shown window with the scan of a ten-second sound in "a/" and its older, checked copy in
    // "b/".
    TTestMainForm& ScannedSound()
    {
        TTestMainForm& form = Open();
        FTree.AddFolder("scan/a");
        FTree.AddFolder("scan/b");
        WriteTone(FTree.Path("scan/a/tone.wav"), 10000);
        EXPECT_TRUE(CopyOlderListAndShow(form, {"tone.wav"}));
        ScanShowing(form, {"1: a/tone.wav 0", "1: b/tone.wav 1"});
        return form;
    }

    // The grid row that shows the file (relative to the scanned folder), -1 when none does.
    int RowOf(TMainForm& form, const std::string& relative) const
    {
        for (std::int32_t row = 0; row < form.DupGrid->RowCount(); ++row) {
            if (form.DupGrid->Record(row)->FullPath() == FScanRoot + relative) {
                return row;
            }
        }
        return -1;
    }

    // Selects the row and waits until the pane shows its file.
    void SelectAndWait(TMainForm& form, int row)
    {
        TPreviewImage* pane = form.PreviewImage;
        QSignalSpy loaded(pane->ImageView(), &TImageView::Loaded);
        form.DupGrid->SelectRow(row);
        // The pane's turn of the event loop, then the picture's load off the UI thread.
        QCoreApplication::sendPostedEvents(pane, QEvent::MetaCall);
        ASSERT_TRUE(!pane->ImageView()->IsLoading() || loaded.wait(10000));
    }

    // What the window shows: "path relative to the scanned folder, selected grid row".
    std::string WindowShows(TMainForm& form) const
    {
        const TPreviewForm* window = form.PreviewForm;
        if (window->CurrentImage == nullptr) {
            return "nothing";
        }
        return window->CurrentImage->FullPath().substr(FScanRoot.size()) + ", row " +
            std::to_string(form.DupGrid->SelectedRow());
    }

    // Queues the window's answer: the user acts in it, then closes it.
    void WhileWindowShows(std::function<void(TPreviewForm&)> user)
    {
        FQuestions.AnswerDialog([user](QObject* dialog) {
            auto* window = qobject_cast<TPreviewForm*>(dialog);
            EXPECT_NE(window, nullptr);
            if (window != nullptr) {
                user(*window);
            }
            return 0;
        });
    }

    template<class T>
    static T* Child(QObject& parent, const char* name)
    {
        T* found = parent.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // What a preview shows: which view, and what of the file it holds.
    static std::string Content(QWidget* shown, TImageView* picture, TPdfView* pdf,
        TFileViewer* viewer, QLabel* notice)
    {
        if (shown == notice) {
            return "notice " + notice->text().toStdString();
        }
        if (shown == picture) {
            return "picture " + std::to_string(picture->PictureSize().width()) + "x" +
                std::to_string(picture->PictureSize().height());
        }
        if (shown == pdf) {
            return "PDF of " + std::to_string(pdf->PageCount()) + " pages";
        }
        if (shown != viewer) {
            return "nothing";
        }
        switch (viewer->Mode()) {
        case vmodeText:
            return "text: " + viewer->TextView()->toPlainText().trimmed().toStdString();
        case vmodeHex:
            return "hex of " + std::to_string(viewer->HexView()->FileSize()) + " bytes: " +
                viewer->HexView()->RowText(0).mid(10, 47).toStdString();
        case vmodeMedia:
            return viewer->MediaView()->IsPlaying()
                ? "media playing"
                : "media: " + viewer->MediaView()->StatusLabel()->text().toStdString();
        case vmodeWeb:
            return "web page: " + viewer->WebView()->toPlainText().trimmed().toStdString();
        default:
            return "no mode";
        }
    }

    static std::string PaneContent(TMainForm& form)
    {
        TPreviewImage* pane = form.PreviewImage;
        return Content(pane->Shown(), pane->ImageView(), pane->PdfView(), pane->Viewer(),
            pane->NoticeLabel());
    }

    static std::string WindowContent(TPreviewForm& window)
    {
        return Content(Child<QStackedWidget>(window, "ViewStack")->currentWidget(),
            Child<TImageView>(window, "PreviewImage"), Child<TPdfView>(window, "PdfView"),
            Child<TFileViewer>(window, "ATViewer"), Child<QLabel>(window, "NoticeLabel"));
    }

    const std::vector<std::string> ScannedRows = {
        "1: a/notes.txt 0",
        "1: b/notes.txt 1",
        "2: a/paper.pdf 0",
        "2: b/paper.pdf 1",
        "3: a/photo.png 0",
        "3: b/photo.png 1",
    };
};

TEST_F(PreviewInWindow, TheSelectedRowsFileShowsInThePane)
{
    TTestMainForm& form = Scanned();
    TPreviewImage* pane = form.PreviewImage;
    ASSERT_EQ(pane->parentWidget(), Child<QWidget>(form, "PreviewGroupBox"));
    struct TCase {
        const char* File;
        QWidget* Shown;
    };
    const std::vector<TCase> cases = {
        {"b/photo.png", pane->ImageView()},
        {"a/paper.pdf", pane->PdfView()},
        {"a/notes.txt", pane->Viewer()},
        {"b/paper.pdf", pane->PdfView()},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.File);
        const int row = RowOf(form, c.File);
        SelectAndWait(form, row);
        EXPECT_EQ(pane->Shown(), c.Shown);
        EXPECT_EQ(pane->FileName(), FScanRoot + c.File);
        EXPECT_EQ(pane->Tag(), form.DupGrid->Record(row));
    }
    EXPECT_EQ(pane->Viewer()->FileName(), QString()) << "the text viewer let go of notes.txt";

    // "Enable preview" off empties the pane; selecting rows then shows nothing.
    pane->EnableCheckBox()->click();
    EXPECT_EQ(pane->Tag(), nullptr);
    EXPECT_EQ(pane->Shown(), pane->ImageView());
    form.DupGrid->SelectRow(RowOf(form, "a/notes.txt"));
    QCoreApplication::sendPostedEvents(pane, QEvent::MetaCall);
    EXPECT_EQ(pane->Tag(), nullptr);
    EXPECT_EQ(pane->Viewer()->FileName(), QString());
}

TEST_F(PreviewInWindow, AClickOnACheckBoxMakesItsRowTheOneThatSpaceAndThePaneFollow)
{
    TTestMainForm& form = Scanned();
    TNextGrid* grid = form.DupGrid;
    auto boxOf = [grid](int row) {
        QStyleOptionViewItem option;
        option.initFrom(grid);
        option.rect = grid->visualRect(grid->Model().index(row, CheckBoxColumn));
        return TCheckBoxCellDelegate::BoxRect(option).center();
    };
    const int first = RowOf(form, "a/notes.txt");
    SelectAndWait(form, first);
    grid->setFocus();
    struct TCase {
        const char* File;
        std::uint8_t Clicked; // the file's check state after the click
        std::uint8_t Spaced; // and after Space
    };
    const std::vector<TCase> cases = {
        {"b/photo.png", 0, 2}, // checked by the rule: the click clears it
        {"a/paper.pdf", 2, 0},
        {"b/notes.txt", 0, 2},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.File);
        const int row = RowOf(form, c.File);
        TDImage* record = grid->Record(row);
        QSignalSpy loaded(form.PreviewImage->ImageView(), &TImageView::Loaded);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, boxOf(row));
        EXPECT_EQ(record->CheckState, c.Clicked);
        EXPECT_EQ(grid->SelectedRow(), row);
        EXPECT_EQ(grid->SelectedRows(), std::vector<std::int32_t> {row});
        // The pane shows the clicked row's file.
        QCoreApplication::sendPostedEvents(form.PreviewImage, QEvent::MetaCall);
        ASSERT_TRUE(!form.PreviewImage->ImageView()->IsLoading() || loaded.wait(10000));
        EXPECT_EQ(form.PreviewImage->FileName(), FScanRoot + c.File);
        EXPECT_EQ(form.PreviewImage->Tag(), record);
        // Space acts on the clicked row, not on the row selected before.
        QTest::keyClick(grid, Qt::Key_Space);
        EXPECT_EQ(record->CheckState, c.Spaced);
        EXPECT_EQ(grid->Record(first)->CheckState, 0);
    }
}

TEST_F(PreviewInWindow, EnterDoubleClickAndAClickOnThePaneOpenTheWindowOnTheirFile)
{
    TTestMainForm& form = Scanned();
    TNextGrid* grid = form.DupGrid;
    struct TCase {
        const char* Label;
        const char* File;
        std::function<void(int row)> Open;
    };
    const std::vector<TCase> cases = {
        {"Enter", "b/notes.txt",
            [&](int row) {
                grid->SelectRow(row);
                grid->setFocus();
                QTest::keyClick(grid, Qt::Key_Return);
            }},
        {"double click", "a/paper.pdf",
            [&](int row) {
                const QRect cell = grid->visualRect(grid->Model().index(row, FileNameColumn));
                QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
                QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
            }},
        {"a click on the pane's picture", "a/photo.png",
            [&](int row) {
                SelectAndWait(form, row);
                // The selection moves on without the pane's knowledge: the click opens the
                // file the pane shows, and its row becomes the selected one.
                const QSignalBlocker quiet(grid);
                grid->SelectRow(0);
                QTest::mouseClick(
                    form.PreviewImage->ImageView()->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
            }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Label);
        const int row = RowOf(form, c.File);
        std::string shown;
        WhileWindowShows([&](TPreviewForm& window) {
            shown = WindowShows(form);
            EXPECT_EQ(window.windowTitle().toStdString(),
                FScanRoot + c.File + " - " + std::to_string(form.DupGrid->Record(row)->Size) +
                    " bytes");
        });
        c.Open(row);
        EXPECT_EQ(shown, std::string(c.File) + ", row " + std::to_string(row));
        EXPECT_EQ(FQuestions.AskedTexts(TScriptedQuestions::qkDialog),
            std::vector<std::string> {"PreviewForm"});
        EXPECT_EQ(FQuestions.Unexpected(), 0);
        EXPECT_EQ(WindowShows(form), "nothing");
        FQuestions = TScriptedQuestions();
    }

    // A file deleted since the scan: "File not found!" and no window.
    const int row = RowOf(form, "b/photo.png");
    fs::remove(FTree.Path("scan/b/photo.png"));
    form.DupGridCellDblClick(FileNameColumn, row);
    EXPECT_EQ(FQuestions.AskedTexts(TScriptedQuestions::qkError),
        std::vector<std::string> {"File not found!"});
    EXPECT_TRUE(FQuestions.AskedTexts(TScriptedQuestions::qkDialog).empty());
}

TEST_F(PreviewInWindow, ViewOpensTheWindowOnAFileWhoseNameIsNotUtf8)
{
    TTestMainForm& form = Open();
    // "résumé.txt" written in Latin-1, as an old archive may hold it: not valid UTF-8.
    const std::string name = "r\xe9sum\xe9.txt";
    FTree.AddFile("scan/a/" + name, "the same text in both\n");
    FTree.AddFolder("scan/b");
    ASSERT_TRUE(CopyOlderListAndShow(form, {name}));
    ScanShowing(form, {"1: a/" + name + " 0", "1: b/" + name + " 1"});

    std::string shown;
    WhileWindowShows([&](TPreviewForm&) { shown = WindowShows(form); });
    form.DupGrid->SelectRow(1);
    form.DupGridPopupMenuPopup();
    form.OpenMenu->trigger();
    EXPECT_TRUE(FQuestions.AskedTexts(TScriptedQuestions::qkError).empty());
    EXPECT_EQ(FQuestions.AskedTexts(TScriptedQuestions::qkDialog),
        std::vector<std::string> {"PreviewForm"});
    EXPECT_EQ(shown, "b/" + name + ", row 1");
}

// Names with the byte 0xFF, which is never part of UTF-8 (a name copied from another system
// may hold it): each kind of file shows in the pane and in the window as under a plain name,
// and the window's caption gives the name as the grid shows it, the byte as U+FFFD.
TEST_F(PreviewInWindow, FilesWhoseNamesAreNotUtf8ShowInThePaneAndInTheWindowAsAnyOther)
{
    constexpr int ShowWait = 10000;
    constexpr int MediaWait = 60000;
    TTestMainForm& form = Open();
    FTree.AddFolder("scan/a");
    FTree.AddFolder("scan/b");
    const QByteArray noise = RandomBytes(3000, 9);
    // The first row of the hex view: the first sixteen bytes, a "-" after the eighth.
    QByteArray firstRow = noise.left(16).toHex(' ').toUpper();
    firstRow[3 * 8 - 1] = '-';
    const std::string html = "<html><body><h1>Title</h1></body></html>";
    struct TCase {
        std::string Name;
        std::function<void(const std::string&)> Write;
        std::string Pane;
        std::string Window; // web pages show as their source there
        int Wait;
    };
    const std::vector<TCase> cases = {
        {"y\xff.jpg", [](const std::string& p) { WritePicture(p, 120, 80, "JPEG"); },
            "picture 120x80", "picture 120x80", ShowWait},
        {"d\xff.pdf", [](const std::string& p) { WritePdf(p, 2); }, "PDF of 2 pages",
            "PDF of 2 pages", ShowWait},
        {"t\xff.txt", [](const std::string& p) { WriteBytes(p, "Meeting notes\n"); },
            "text: Meeting notes", "text: Meeting notes", ShowWait},
        {"h\xff.bin", [&](const std::string& p) { WriteBytes(p, noise); },
            "hex of 3000 bytes: " + firstRow.toStdString(),
            "hex of 3000 bytes: " + firstRow.toStdString(), ShowWait},
        {"s\xff.wav", [](const std::string& p) { WriteTone(p, 10000); }, "media playing",
            "media playing", MediaWait},
        {"w\xff.html",
            [&](const std::string& p) { WriteBytes(p, QByteArray::fromStdString(html)); },
            "web page: Title", "text: " + html, ShowWait},
    };
    std::vector<std::string> names;
    for (const TCase& c : cases) {
        // The fixtures name files by QString, which cannot hold the byte: each is written under
        // a plain name and renamed.
        const std::string plain = FTree.Path("plain" + c.Name.substr(c.Name.find('.')));
        c.Write(plain);
        fs::rename(plain, FTree.Path("scan/a/" + c.Name));
        names.push_back(c.Name);
    }
    ASSERT_TRUE(CopyOlderListAndShow(form, names));
    QString summary;
    FQuestions.AnswerDialog(testing_support::ReadSummary(summary));
    ScanAndWait(form);
    FQuestions = TScriptedQuestions();
    ASSERT_EQ(form.DupGrid->RowCount(), std::int32_t(2 * cases.size()));

    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const int row = RowOf(form, "b/" + c.Name);
        ASSERT_GE(row, 0);
        // The pane, on the row's selection.
        form.DupGrid->SelectRow(row);
        (void)QTest::qWaitFor([&] { return PaneContent(form) == c.Pane; }, c.Wait);
        EXPECT_EQ(PaneContent(form), c.Pane);

        // The window, from the grid menu's "View".
        std::string shown;
        QString caption;
        WhileWindowShows([&](TPreviewForm& window) {
            (void)QTest::qWaitFor([&] { return WindowContent(window) == c.Window; }, c.Wait);
            shown = WindowContent(window);
            caption = window.windowTitle();
        });
        form.DupGridPopupMenuPopup();
        form.OpenMenu->trigger();
        EXPECT_TRUE(FQuestions.AskedTexts(TScriptedQuestions::qkError).empty());
        EXPECT_EQ(FQuestions.AskedTexts(TScriptedQuestions::qkDialog),
            std::vector<std::string> {"PreviewForm"});
        EXPECT_EQ(shown, c.Window);
        const std::string path = FScanRoot + "b/" + c.Name;
        EXPECT_EQ(caption,
            QString::fromStdString(path) + QStringLiteral(" - %1 bytes").arg(fs::file_size(path)));
        FQuestions = TScriptedQuestions();
    }
}

TEST_F(PreviewInWindow, PreviousAndNextWalkTheGridAndThePaneFollowsWhenTheWindowCloses)
{
    TTestMainForm& form = Scanned();
    std::vector<std::string> walk;
    bool paneWaited = false;
    WhileWindowShows([&](TPreviewForm& window) {
        auto* previous = Child<QPushButton>(window, "PreviousBtn");
        auto* next = Child<QPushButton>(window, "NextBtn");
        walk.push_back(WindowShows(form));
        EXPECT_FALSE(previous->isEnabled());
        QTest::keyClick(&window, Qt::Key_PageUp);
        walk.push_back(WindowShows(form));
        for (int i = 0; i < 5; ++i) {
            next->click();
            walk.push_back(WindowShows(form));
        }
        EXPECT_FALSE(next->isEnabled());
        QTest::keyClick(&window, Qt::Key_PageDown);
        QTest::keyClick(&window, Qt::Key_Left);
        walk.push_back(WindowShows(form));
        previous->click();
        walk.push_back(WindowShows(form));
        // The pane let go of the text file and waits while the window shows a file.
        QCoreApplication::sendPostedEvents(form.PreviewImage, QEvent::MetaCall);
        paneWaited = form.PreviewImage->Shown() == form.PreviewImage->Viewer() &&
            form.PreviewImage->Viewer()->FileName().isEmpty();
    });
    SelectAndWait(form, 0);
    ASSERT_EQ(form.PreviewImage->Shown(), form.PreviewImage->Viewer());
    form.DupGridCellDblClick(FileNameColumn, 0);
    EXPECT_EQ(walk,
        (std::vector<std::string> {"a/notes.txt, row 0", "a/notes.txt, row 0",
            "b/notes.txt, row 1", "a/paper.pdf, row 2", "b/paper.pdf, row 3",
            "a/photo.png, row 4", "b/photo.png, row 5", "a/photo.png, row 4",
            "b/paper.pdf, row 3"}));
    EXPECT_TRUE(paneWaited);
    EXPECT_EQ(form.DupGrid->SelectedRow(), 3);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return form.PreviewImage->Shown() == form.PreviewImage->PdfView(); }));
    EXPECT_EQ(form.PreviewImage->Tag(), form.DupGrid->Record(3));
}

TEST_F(PreviewInWindow, TheMarkSetInTheWindowShowsInTheGridTheCountsAndTheCaption)
{
    TTestMainForm& form = Scanned();
    auto* counts = Child<QLabel>(form, "DupListPanel");
    const QString countsBefore = counts->text();
    form.UpdateCaption(false);
    const int kept = RowOf(form, "a/paper.pdf");
    const int copy = RowOf(form, "b/paper.pdf");
    auto checkCell = [&](int row) {
        return form.DupGrid->Model().index(row, CheckBoxColumn).data(Qt::CheckStateRole).toInt();
    };
    WhileWindowShows([&](TPreviewForm& window) {
        Child<QCheckBox>(window, "DuplicateChk")->click();
        EXPECT_EQ(checkCell(kept), Qt::Checked);
        Child<QPushButton>(window, "NextBtn")->click();
        QTest::keyClick(&window, Qt::Key_C);
        EXPECT_EQ(checkCell(copy), Qt::Unchecked);
        QTest::keyClick(&window, Qt::Key_Return);
        EXPECT_EQ(checkCell(copy), Qt::Checked);
    });
    form.DupGridCellDblClick(FileNameColumn, kept);
    EXPECT_EQ(int(form.DupGrid->Record(kept)->CheckState), 2);
    EXPECT_EQ(int(form.DupGrid->Record(copy)->CheckState), 2);
    EXPECT_EQ(counts->text().toStdString(), CheckedCountsCaption(*form.Results()));
    EXPECT_NE(counts->text(), countsBefore);
    EXPECT_TRUE(form.windowTitle().endsWith(QStringLiteral(" *")));
}

// The pane lets go of a sound it plays before the window opens the file: the two never play it
// at the same time, and the window's player is the only one left while it plays.
TEST_F(PreviewInWindow, ASoundPlayingInThePaneIsLetGoOfBeforeTheWindowPlaysIt)
{
    constexpr int MediaWait = 60000;
    TTestMainForm& form = ScannedSound();
    TMediaView* paneMedia = form.PreviewImage->Viewer()->MediaView();
    form.DupGrid->SelectRow(0);
    QCoreApplication::sendPostedEvents(form.PreviewImage, QEvent::MetaCall);
    ASSERT_TRUE(QTest::qWaitFor([&] { return paneMedia->IsPlaying(); }, MediaWait));
    bool windowPlayed = false;
    int playersWhileWindowPlays = -1;
    WhileWindowShows([&](TPreviewForm& window) {
        TMediaView* windowMedia = Child<TFileViewer>(window, "ATViewer")->MediaView();
        EXPECT_FALSE(paneMedia->IsPlaying());
        windowPlayed = QTest::qWaitFor([&] { return windowMedia->IsPlaying(); }, MediaWait);
        playersWhileWindowPlays = TMediaView::LivePlayers();
        EXPECT_FALSE(paneMedia->IsPlaying());
    });
    form.DupGrid->setFocus();
    QTest::keyClick(form.DupGrid, Qt::Key_Return);
    EXPECT_TRUE(windowPlayed);
    EXPECT_EQ(playersWhileWindowPlays, 1);
}

// The pane shows a checked copy; Perform deletes the copies (freeing their records); the
// survivor is selected, the groups are sorted again, and the pane is clicked. Nothing may read
// a freed record (the address sanitizer's run of this test checks that), and the click opens
// the file the pane shows, or nothing once the pane was emptied.
TEST_F(PreviewInWindow, RecordsFreedWhileThePaneShowsOneAreNeverOpened)
{
    struct TCase {
        const char* Label;
        bool RemoveSingleFileGroups;
        std::string Opened;
    };
    const std::vector<TCase> cases = {
        {"the survivor stays in the grid", false, "a/notes.txt, row 0"},
        {"groups left with one file are removed", true, "nothing"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Label);
        TTestMainForm& form = Scanned();
        AppSettings.PreserveGroupOrder = true;
        SelectAndWait(form, RowOf(form, "b/notes.txt"));
        auto* action = Child<QComboBox>(form, "PerformActionComboBox");
        action->setCurrentIndex(paDelete);
        Q_EMIT action->activated(paDelete);
        FQuestions.AnswerConfirm(true);
        std::vector<std::string> log;
        FQuestions.AnswerDialog(testing_support::RunToEnd(log));
        Child<QPushButton>(form, "PerformActionButton")->click();
        ASSERT_EQ(FQuestions.AnswersLeft(), 0u);
        EXPECT_EQ(form.PreviewImage->Tag(), nullptr);

        SelectAndWait(form, RowOf(form, "a/notes.txt"));
        AppSettings.RemoveSingleFileGroups = c.RemoveSingleFileGroups;
        form.DupGrid->horizontalHeader()->sectionClicked(FileNameColumn);

        std::string opened = "nothing";
        WhileWindowShows([&](TPreviewForm&) { opened = WindowShows(form); });
        Q_EMIT form.PreviewImage->Clicked();
        EXPECT_EQ(opened, c.Opened);
        FQuestions = TScriptedQuestions();
        FForm->close();
        FForm.reset();
        fs::remove_all(FTree.Path("scan"));
        AppSettings.RemoveSingleFileGroups = false;
    }
}

// A command that frees the records (here New Project, as the tray's menu can start a scan)
// while the window shows one closes the window first: it reads no freed record afterwards.
TEST_F(PreviewInWindow, FreeingTheRecordsClosesTheWindowShowingOne)
{
    TTestMainForm& form = Scanned();
    bool closed = false;
    WhileWindowShows([&](TPreviewForm& window) {
        FQuestions.AnswerFolder("");
        form.ActionNewScanExecute();
        closed = window.CurrentImage == nullptr && form.DupGrid->RowCount() == 0;
        QTest::keyClick(&window, Qt::Key_C);
        Child<QPushButton>(window, "NextBtn")->click();
        Child<QCheckBox>(window, "DuplicateChk")->click();
    });
    form.DupGridCellDblClick(FileNameColumn, 0);
    EXPECT_TRUE(closed);
    EXPECT_EQ(form.PreviewImage->Tag(), nullptr);
    EXPECT_EQ(form.PreviewForm->CurrentImage, nullptr);
}

} // namespace
