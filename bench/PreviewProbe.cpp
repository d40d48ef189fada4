// The preview's event-loop probe and screenshot harness. Not a test: run by hand under a real
// display server (Xvfb with QT_QPA_PLATFORM=xcb), never part of a test run.
//
//   pairloom-preview-probe <folder>            selects large files in the preview pane and
//                                              prints how late a 1 ms timer ran meanwhile
//   pairloom-preview-probe <folder> --shots <out>
//                                              writes pictures of the pane and the window
//   pairloom-preview-probe <folder> --media    moves the selection with the arrow keys across
//                                              rows of media files that cannot be played and
//                                              that can, and prints for each step how long
//                                              the window's thread was blocked (figures in
//                                              bench/preview-media-results.md)
//
// The files are made in <folder> on first use and kept there: a 100-megapixel JPEG, a
// 500-page PDF, a 10 GB sparse file of random-looking bytes, and a few small files; for
// --media, in <folder>/media: two copies of the same 4,000 random bytes named song.mp3,
// random bytes named clip.mp4, a WAV tone, a Motion-JPEG video and a photo.

#include "engine/DImage.h"
#include "toolkit/FileViewer.h"
#include "toolkit/ImageView.h"
#include "toolkit/PdfView.h"
#include "ui/PreviewFormUnit.h"
#include "ui/PreviewImage.h"

#include "tests/toolkit/PreviewFixtures.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QLinearGradient>
#include <QListWidget>
#include <QPainter>
#include <QPdfWriter>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

QString In(const QString& folder, const char* name)
{
    return folder + u'/' + QString::fromLatin1(name);
}

// A picture with something to see: a sky-to-ground gradient, a sun and a few hills.
QImage Landscape(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0.0, QColor(40, 90, 170));
    sky.setColorAt(0.6, QColor(170, 210, 240));
    sky.setColorAt(1.0, QColor(230, 230, 200));
    painter.fillRect(image.rect(), sky);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 210, 80));
    painter.drawEllipse(QPointF(width * 0.75, height * 0.25), width * 0.07, width * 0.07);
    const QColor hills[] = {QColor(60, 120, 60), QColor(40, 95, 45), QColor(30, 70, 35)};
    for (int i = 0; i < 3; ++i) {
        painter.setBrush(hills[i]);
        painter.drawEllipse(QPointF(width * (0.2 + 0.35 * i), height * (1.05 - 0.05 * i)),
            width * 0.45, height * (0.35 - 0.05 * i));
    }
    painter.end();
    return image;
}

void MakeFixtures(const QString& folder)
{
    if (!QFileInfo::exists(In(folder, "huge.jpg"))) {
        std::fprintf(stderr, "making a 100-megapixel JPEG...\n");
        Landscape(10000, 10000).save(In(folder, "huge.jpg"), "JPEG", 90);
    }
    if (!QFileInfo::exists(In(folder, "long.pdf"))) {
        std::fprintf(stderr, "making a 500-page PDF...\n");
        QPdfWriter writer(In(folder, "long.pdf"));
        writer.setResolution(72);
        QPainter painter(&writer);
        QFont font = painter.font();
        font.setPointSize(14);
        painter.setFont(font);
        for (int page = 0; page < 500; ++page) {
            if (page > 0) {
                writer.newPage();
            }
            painter.drawText(QRect(40, 40, 500, 40), Qt::AlignLeft,
                QStringLiteral("Page %1 of 500").arg(page + 1));
            for (int line = 0; line < 40; ++line) {
                painter.drawText(40, 110 + line * 16,
                    QStringLiteral("Line %1: the quick brown fox jumps over the lazy dog.")
                        .arg(line + 1));
            }
        }
    }
    if (!QFileInfo::exists(In(folder, "random.bin"))) {
        std::fprintf(stderr, "making a 10 GB sparse file...\n");
        QFile file(In(folder, "random.bin"));
        if (file.open(QIODevice::WriteOnly)) {
            std::mt19937 random(7);
            QByteArray block(1 << 20, '\0');
            for (char& c : block) {
                c = char(random());
            }
            file.write(block);
            file.resize(10'000'000'000LL);
            file.seek(10'000'000'000LL - block.size());
            file.write(block);
        }
    }
    if (!QFileInfo::exists(In(folder, "photo.jpg"))) {
        Landscape(1600, 1067).save(In(folder, "photo.jpg"), "JPEG", 90);
    }
    if (!QFileInfo::exists(In(folder, "notes.txt"))) {
        QFile file(In(folder, "notes.txt"));
        if (file.open(QIODevice::WriteOnly)) {
            file.write("Pairloom preview\n================\n\n"
                       "Grüße aus Köln: this text file is decoded as UTF-8.\n\n");
            for (int i = 1; i <= 60; ++i) {
                file.write(QByteArray("Line ") + QByteArray::number(i)
                    + ": the quick brown fox jumps over the lazy dog.\n");
            }
        }
    }
}

// A chain of steps, each run after the delay given with it, on the event loop.
class TSteps {
public:
    void Add(int delayMs, std::function<void()> step) { FSteps.push_back({delayMs, std::move(step)}); }
    void Run(std::size_t index = 0)
    {
        if (index >= FSteps.size()) {
            QCoreApplication::quit();
            return;
        }
        QTimer::singleShot(FSteps[index].first, [this, index] {
            FSteps[index].second();
            Run(index + 1);
        });
    }

private:
    std::vector<std::pair<int, std::function<void()>>> FSteps;
};

// How late a 1 ms timer runs: the longest gap between its ticks, less 1 ms.
class TProbe {
public:
    TProbe()
    {
        FTimer.setTimerType(Qt::PreciseTimer);
        FTimer.setInterval(1);
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            const qint64 now = FClock.nsecsElapsed();
            FWorst = std::max(FWorst, now - FLast - 1'000'000);
            FLast = now;
        });
        FClock.start();
        FTimer.start();
    }
    void Reset()
    {
        FWorst = 0;
        FLast = FClock.nsecsElapsed();
    }
    double WorstMs() const { return FWorst / 1e6; }

private:
    QTimer FTimer;
    QElapsedTimer FClock;
    qint64 FLast = 0;
    qint64 FWorst = 0;
};

// How long the window's thread was blocked. A 1 ms timer on it measures its gaps, as TProbe
// does; a thread of its own that wakes every millisecond measures when the whole process was
// not running (the machine's scheduling, not the program: a bare Qt program with one 1 ms timer
// sees gaps of 40-110 ms a few times a minute on the shared test machine). A gap of the window's
// thread less the time the other thread stalled within it is the window's own block.
class TBlockProbe {
public:
    // Gaps of more than 2 ms, from and to (steady-clock nanoseconds).
    using TGaps = std::vector<std::pair<qint64, qint64>>;
    // The window thread's gaps in a span of time.
    struct TSpan {
        qint64 From = 0;
        qint64 To = 0;
        TGaps Gaps;
    };

    TBlockProbe()
    {
        FTimer.setTimerType(Qt::PreciseTimer);
        FTimer.setInterval(1);
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            const qint64 now = Now();
            if (now - FLast > 2'000'000) {
                FSpan.Gaps.push_back({FLast, now});
            }
            FLast = now;
        });
        FLast = FSpan.From = Now();
        FTimer.start();
        FControl = std::thread([this] {
            qint64 last = Now();
            while (!FStop.load()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                const qint64 now = Now();
                if (now - last > 2'000'000) {
                    const std::lock_guard<std::mutex> lock(FLock);
                    FStalls.push_back({last, now});
                }
                last = now;
            }
        });
    }
    ~TBlockProbe()
    {
        FStop = true;
        FControl.join();
    }
    TBlockProbe(const TBlockProbe&) = delete;
    TBlockProbe& operator=(const TBlockProbe&) = delete;

    // The span since the last Take (the gap under way included); a new span starts. Evaluate
    // it a little later: after a stall of the whole process the window's thread may run before
    // the other thread has noted the stall.
    TSpan Take()
    {
        TSpan span = std::move(FSpan);
        span.To = Now();
        if (span.To - FLast > 2'000'000) {
            span.Gaps.push_back({FLast, span.To});
        }
        FSpan = TSpan();
        FSpan.From = FLast = span.To;
        return span;
    }
    // The span's longest gap of the window's thread, less 1 ms.
    static double GapMs(const TSpan& span)
    {
        qint64 worst = 0;
        for (const auto& [from, to] : span.Gaps) {
            worst = std::max(worst, to - from - 1'000'000);
        }
        return worst / 1e6;
    }
    // The same, less the time the whole process stalled within each gap.
    double BlockMs(const TSpan& span) const
    {
        const std::lock_guard<std::mutex> lock(FLock);
        qint64 worst = 0;
        for (const auto& [from, to] : span.Gaps) {
            worst = std::max(worst, to - from - 1'000'000 - Overlap(from, to));
        }
        return worst / 1e6;
    }
    // The longest stall of the whole process within the span, less 1 ms.
    double StallMs(const TSpan& span) const
    {
        const std::lock_guard<std::mutex> lock(FLock);
        qint64 worst = 0;
        for (const auto& [from, to] : FStalls) {
            const qint64 within = std::min(to, span.To) - std::max(from, span.From);
            worst = std::max(worst, within - 1'000'000);
        }
        return worst / 1e6;
    }

private:
    static qint64 Now()
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    // How long the process stalled between from and to. FLock held.
    qint64 Overlap(qint64 from, qint64 to) const
    {
        qint64 stalled = 0;
        for (const auto& [stallFrom, stallTo] : FStalls) {
            stalled += std::max<qint64>(0, std::min(to, stallTo) - std::max(from, stallFrom));
        }
        return stalled;
    }

    QTimer FTimer;
    qint64 FLast = 0;
    TSpan FSpan;
    std::thread FControl;
    std::atomic<bool> FStop {false};
    mutable std::mutex FLock;
    TGaps FStalls;
};

// The results grid for the window: a list of records.
class TListNavigator : public TPreviewNavigator {
public:
    int SelectedRow() const override { return Selected; }
    int RowCount() const override { return int(Records.size()); }
    TDImage* RowRecord(int row) const override { return Records[std::size_t(row)].get(); }
    void SelectRow(int row) override { Selected = row; }
    void RowCheckStateChanged(int) override { }
    std::vector<std::unique_ptr<TDImage>> Records;
    int Selected = 0;
};

std::unique_ptr<TDImage> RecordOf(const QString& path)
{
    const QFileInfo info(path);
    platform::TFindRecord found;
    found.Name = info.fileName().toStdString();
    found.Size = info.size();
    found.Kind = platform::TEntryKind::ekRegular;
    return std::make_unique<TDImage>(info.absolutePath().toStdString(), found);
}

// ---- the media walk ----------------------------------------------------------------------

// The two colours the frames of clip.avi take in turn.
const QColor ClipColours[] = {QColor(30, 160, 60), QColor(40, 60, 200)};

void MakeMediaFixtures(const QString& folder)
{
    using namespace preview_fixtures;
    QDir().mkpath(folder + QStringLiteral("/a"));
    QDir().mkpath(folder + QStringLiteral("/b"));
    const auto path = [&folder](const char* name) { return In(folder, name).toStdString(); };
    const QByteArray song = RandomBytes(4000, 4000);
    WriteBytes(path("a/song.mp3"), song);
    WriteBytes(path("b/song.mp3"), song);
    WriteBytes(path("clip.mp4"), RandomBytes(4000, 77));
    WriteTone(path("tone.wav"), 2000);
    std::vector<QColor> colours;
    for (int i = 0; i < 30; ++i) {
        colours.push_back(ClipColours[i % 2]);
    }
    WriteClip(path("clip.avi"), colours, 320, 240, 10);
    if (!QFileInfo::exists(In(folder, "photo.jpg"))) {
        Landscape(1600, 1067).save(In(folder, "photo.jpg"), "JPEG", 90);
    }
}

// Whether two colours on the screen are the same but for JPEG, scaling and colour-conversion
// noise.
bool Near(QColor a, QColor b, int tolerance)
{
    return preview_fixtures::ColourDistance(a, b) < tolerance;
}

int RunMediaWalk(const QString& folder)
{
    MakeMediaFixtures(folder);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Preview probe: media"));
    auto* layout = new QHBoxLayout(&window);
    auto* grid = new QListWidget(&window);
    const QStringList rows = {QStringLiteral("photo.jpg"), QStringLiteral("a/song.mp3"),
        QStringLiteral("tone.wav"), QStringLiteral("b/song.mp3"), QStringLiteral("clip.avi"),
        QStringLiteral("clip.mp4"), QStringLiteral("a/song.mp3")};
    const int clipRow = 4;
    grid->addItems(rows);
    auto* pane = new TPreviewImage(&window);
    layout->addWidget(grid, 1);
    layout->addWidget(pane, 2);
    window.resize(1000, 700);
    window.show();
    // What the results grid does on a row's selection.
    QObject::connect(grid, &QListWidget::currentRowChanged, pane, [&](int row) {
        if (row >= 0) {
            pane->SetFileName(folder.toStdString() + '/' + rows[row].toStdString());
            pane->RequestPreview(grid);
        }
    });
    const auto press = [grid](Qt::Key key) {
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(grid, &down);
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
        QApplication::sendEvent(grid, &up);
    };

    TBlockProbe probe;
    TSteps steps;
    // The worst of a walk: the window thread's gap, its own block (less the process's stalls),
    // the process's stall.
    struct TWorst {
        double Gap = 0;
        double Block = 0;
        double Stall = 0;
    };
    TWorst worstDwell;
    TWorst worstQuick;
    // The step under way: its name and the walk it counts towards (none before the first).
    QString stepName;
    TWorst* stepWorst = nullptr;
    // Ends the step under way; its figures are worked out and printed 50 ms later.
    const auto endStep = [&] {
        const TBlockProbe::TSpan span = probe.Take();
        if (stepWorst == nullptr) {
            return;
        }
        QTimer::singleShot(50, [&, span, name = stepName, worst = stepWorst] {
            const double gap = TBlockProbe::GapMs(span);
            const double block = probe.BlockMs(span);
            const double stall = probe.StallMs(span);
            worst->Gap = std::max(worst->Gap, gap);
            worst->Block = std::max(worst->Block, block);
            worst->Stall = std::max(worst->Stall, stall);
            // Every step of the slow walk; the quick walk's slower ones.
            if (worst == &worstDwell || gap >= 20) {
                std::printf("%-26s %8.1f ms %8.1f ms %8.1f ms%s\n", qPrintable(name), gap, block,
                    stall, worst == &worstQuick ? "  (60 ms a row)" : "");
            }
        });
        stepWorst = nullptr;
    };
    // A key press on the list, then delayMs until the next step: everything the step started
    // (the load, an error, the frames, the letting go of the file before) falls inside it.
    const auto step = [&](Qt::Key key, int delayMs, TWorst* worst) {
        steps.Add(delayMs, [&, key, worst] {
            endStep();
            const QString from = grid->currentItem()->text();
            press(key);
            stepName = from + QStringLiteral(" -> ") + grid->currentItem()->text();
            stepWorst = worst;
        });
    };

    // The first media file of the run, a video after a picture: whether the pane's centre still
    // shows the picture once the media view is up, and when the video's own frames show
    // (sampled from the screen every 5 ms for a second).
    QColor photoColour;
    QElapsedTimer sinceShown;
    qint64 pictureUntil = -1;
    qint64 videoFrom = -1;
    const auto centre = [pane] {
        const QPoint at = pane->mapToGlobal(pane->rect().center());
        return pane->screen()->grabWindow(0, at.x(), at.y(), 1, 1).toImage().pixelColor(0, 0);
    };
    steps.Add(300, [&] { grid->setCurrentRow(0); });
    steps.Add(1500, [&] {
        photoColour = centre();
        grid->setCurrentRow(clipRow);
    });
    for (int i = 0; i < 200; ++i) {
        steps.Add(5, [&] {
            QWidget* media = pane->Viewer()->CurrentView();
            if (!sinceShown.isValid() && media != nullptr && media->isVisible()) {
                sinceShown.start();
            }
            if (!sinceShown.isValid()) {
                return;
            }
            const QColor seen = centre();
            if (Near(seen, photoColour, 30)) {
                pictureUntil = sinceShown.elapsed();
            }
            const bool frame = Near(seen, ClipColours[0], 80) || Near(seen, ClipColours[1], 80);
            if (videoFrom < 0 && frame) {
                videoFrom = sinceShown.elapsed();
            }
        });
    }
    steps.Add(1000, [&] {
        const auto after = [](qint64 ms) {
            return ms < 0 ? QStringLiteral("never") : QStringLiteral("%1 ms").arg(ms);
        };
        std::printf("first video after a picture, from the media view showing: the picture "
                    "last seen %s, the video first seen %s\n\n",
            qPrintable(after(pictureUntil)), qPrintable(after(videoFrom)));
        std::printf("the window thread's longest gap in each step, its own block (less the "
                    "process's stalls), the process's longest stall\n");
        std::printf("%-26s %11s %11s %11s\n", "step (1.2 s each)", "gap", "block", "stall");
        // The walk goes over the media rows only, from the first.
        grid->setCurrentRow(1);
    });
    steps.Add(1200, [] { });
    for (int round = 0; round < 3; ++round) {
        for (int row = 2; row < rows.size(); ++row) {
            step(Qt::Key_Down, 1200, &worstDwell);
        }
        for (int row = 2; row < rows.size(); ++row) {
            step(Qt::Key_Up, 1200, &worstDwell);
        }
    }
    // As fast as a held key repeats: 60 ms a row, down and up again.
    for (int round = 0; round < 5; ++round) {
        for (int row = 2; row < rows.size(); ++row) {
            step(Qt::Key_Down, 60, &worstQuick);
        }
        for (int row = 2; row < rows.size(); ++row) {
            step(Qt::Key_Up, 60, &worstQuick);
        }
    }
    step(Qt::Key_Down, 60, &worstQuick);
    steps.Add(1500, endStep);
    steps.Add(200, [&] {
        for (const auto& [walk, worst] : {std::pair {"1.2 s on each row", worstDwell},
                 std::pair {"60 ms a row", worstQuick}}) {
            std::printf("\n%-18s longest gap %.1f ms, window's own block %.1f ms, process "
                        "stall %.1f ms",
                walk, worst.Gap, worst.Block, worst.Stall);
        }
        std::printf("\n");
    });
    steps.Run();
    return QApplication::exec();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <folder> [--shots <out folder> | --media]\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    if (argc >= 3 && QByteArray(argv[2]) == "--media") {
        return RunMediaWalk(folder + QStringLiteral("/media"));
    }
    const bool shots = argc >= 4 && QByteArray(argv[2]) == "--shots";
    const QString out = shots ? QString::fromLocal8Bit(argv[3]) : QString();
    MakeFixtures(folder);

    QWidget window;
    window.setWindowTitle(QStringLiteral("Preview probe"));
    auto* layout = new QHBoxLayout(&window);
    auto* grid = new QListWidget(&window);
    grid->addItems({QStringLiteral("huge.jpg"), QStringLiteral("long.pdf"),
        QStringLiteral("random.bin"), QStringLiteral("notes.txt")});
    auto* pane = new TPreviewImage(&window);
    layout->addWidget(grid, 1);
    layout->addWidget(pane, 2);
    window.resize(shots ? 760 : 1200, shots ? 520 : 800);
    window.show();

    TProbe probe;
    TSteps steps;
    QElapsedTimer shown;
    auto select = [pane, grid](const QString& path) {
        pane->SetFileName(path.toStdString());
        pane->RequestPreview(grid);
    };

    if (!shots) {
        struct TFile {
            const char* Name;
            const char* What;
        };
        const TFile files[] = {{"huge.jpg", "100-megapixel JPEG"}, {"long.pdf", "500-page PDF"},
            {"random.bin", "10 GB of random bytes"}, {"notes.txt", "small text"}};
        std::printf("%-28s %-6s %16s %20s\n", "file", "round", "worst lateness", "until shown");
        for (int round = 1; round <= 3; ++round) {
            for (const TFile& file : files) {
                const QString path = In(folder, file.Name);
                steps.Add(300, [&, path] {
                    probe.Reset();
                    shown.start();
                    select(path);
                });
                // Let everything the selection started finish (the picture's reading too).
                steps.Add(4000, [&, file, round] {
                    const double until = pane->ImageView()->IsLoading() ? -1.0 : 0.0;
                    std::printf("%-28s %-6d %13.1f ms %20s\n", file.What, round, probe.WorstMs(),
                        until < 0 ? "still loading" : "within 4 s");
                });
            }
        }
        // Quick changes: the huge picture, then at once the text.
        steps.Add(300, [&] {
            probe.Reset();
            select(In(folder, "huge.jpg"));
            QTimer::singleShot(20, [&] { select(In(folder, "notes.txt")); });
        });
        steps.Add(4000, [&] {
            std::printf("%-28s %-6s %13.1f ms %20s\n", "picture then text at once", "-",
                probe.WorstMs(),
                pane->Viewer()->Mode() == vmodeText ? "text shown" : "WRONG VIEW");
        });
        // Time until the huge picture is on the screen, with the probe running.
        steps.Add(300, [&] {
            probe.Reset();
            shown.start();
            QObject::connect(pane->ImageView(), &TImageView::Loaded, pane, [&] {
                std::printf("huge JPEG on the screen after %lld ms (worst lateness %.1f ms)\n",
                    shown.elapsed(), probe.WorstMs());
            }, Qt::SingleShotConnection);
            select(In(folder, "huge.jpg"));
        });
        steps.Add(5000, [] { });
        steps.Run();
        return app.exec();
    }

    // Screenshots.
    auto grab = [](QWidget* widget, const QString& file) {
        widget->grab().save(file);
        std::fprintf(stderr, "wrote %s\n", qPrintable(file));
    };
    steps.Add(300, [&] { select(In(folder, "photo.jpg")); });
    steps.Add(1500, [&] { grab(&window, In(out, "pane-image.png")); });
    steps.Add(100, [&] { select(In(folder, "long.pdf")); });
    steps.Add(1500, [&] { grab(&window, In(out, "pane-pdf.png")); });
    steps.Add(100, [&] { select(In(folder, "notes.txt")); });
    steps.Add(500, [&] { grab(&window, In(out, "pane-text.png")); });
    steps.Add(100, [&] { select(In(folder, "random.bin")); });
    steps.Add(500, [&] { grab(&window, In(out, "pane-hex.png")); });

    TListNavigator navigator;
    navigator.Records.push_back(RecordOf(In(folder, "photo.jpg")));
    navigator.Records.push_back(RecordOf(In(folder, "long.pdf")));
    navigator.Records.push_back(RecordOf(In(folder, "notes.txt")));
    navigator.Records.front()->CheckState = 1;
    TPreviewForm form;
    form.SetNavigator(&navigator);
    steps.Add(100, [&] {
        form.CurrentImage = navigator.Records.front().get();
        form.ShowPreview();
        form.resize(900, 620);
        form.show();
    });
    steps.Add(1500, [&] {
        // Zoomed out to see it whole, then in twice around the sun.
        auto* view = form.findChild<TImageView*>(QStringLiteral("PreviewImage"));
        view->SetZoom(50.0);
        const QRectF whole((view->viewport()->width() - 800) / 2.0,
            (view->viewport()->height() - 533.5) / 2.0, 800, 533.5);
        const QPointF sun(whole.left() + whole.width() * 0.75, whole.top() + whole.height() * 0.25);
        view->ZoomIn(sun);
        view->ZoomIn(sun);
    });
    steps.Add(500, [&] { grab(&form, In(out, "window-zoomed.png")); });
    steps.Add(100, [&] { form.PreviousBtnClick(false); });
    steps.Add(1500, [&] { grab(&form, In(out, "window-pdf.png")); });
    steps.Run();
    return app.exec();
}
