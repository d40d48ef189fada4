#include "toolkit/MediaView.h"

#include "platform/SysError.h"
#include "toolkit/PreviewFile.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QMutex>
#include <QSlider>
#include <QStyle>
#include <QThread>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>

#include <algorithm>
#include <atomic>
#include <climits>
#include <utility>

// What a view and its host share across the two threads: the newest generation the view asked
// for (an opening that a newer request has overtaken is skipped), and the newest video frame,
// handed over one at a time: a frame the view has not taken yet is replaced, never queued, so a
// busy UI thread never piles up frames.
struct TMediaShared {
    std::atomic<quint64> Latest {0};
    QMutex FrameLock;
    QVideoFrame Frame;
    quint64 FrameGeneration = 0;
    bool FramePosted = false;
};

namespace {

std::atomic<int> LivePlayerCount {0};

} // namespace

// The thread every view's player lives on: made by the first view that opens a file, ended by
// the last view to go. Requests reach it as queued calls, run one after another in the order
// they were made.
class TMediaThread {
public:
    // The running thread, or a new one. UI thread only.
    static std::shared_ptr<TMediaThread> Acquire()
    {
        static std::weak_ptr<TMediaThread> current;
        std::shared_ptr<TMediaThread> thread = current.lock();
        if (thread == nullptr) {
            thread = std::make_shared<TMediaThread>();
            current = thread;
        }
        return thread;
    }

    TMediaThread()
    {
        FThread.setObjectName(QStringLiteral("Media player"));
        FAnchor.moveToThread(&FThread);
        FThread.start();
    }

    // Waits until everything asked before has run (each view's last release among it), then
    // ends the thread.
    ~TMediaThread()
    {
        QMetaObject::invokeMethod(
            &FAnchor, [] {}, Qt::BlockingQueuedConnection);
        FThread.quit();
        FThread.wait();
    }

    TMediaThread(const TMediaThread&) = delete;
    TMediaThread& operator=(const TMediaThread&) = delete;

    QThread* Thread() { return &FThread; }
    // An object on the thread, the context of requests that outlive a view's host.
    QObject* Anchor() { return &FAnchor; }

private:
    QThread FThread;
    QObject FAnchor;
};

// One view's player, on the media thread. Opens, plays, pauses, seeks and releases as the view
// asks; every report to the view carries the generation of the file it is about. At most one
// player at a time: opening a file releases the previous one first.
class TMediaHost : public QObject {
    Q_OBJECT
public:
    explicit TMediaHost(std::shared_ptr<TMediaShared> shared)
        : FShared(std::move(shared))
    { }
    ~TMediaHost() override { Release(); }

    void Open(quint64 generation, const QString& path)
    {
        Release();
        if (generation != FShared->Latest.load()) {
            return;
        }
        FGeneration = generation;
        FAudio = new QAudioOutput(this);
        FSink = new QVideoSink(this);
        FPlayer = new QMediaPlayer(this);
        ++LivePlayerCount;
        FPlayer->setAudioOutput(FAudio);
        FPlayer->setVideoSink(FSink);
        FPlayer->setLoops(1);
        connect(FPlayer, &QMediaPlayer::playbackStateChanged, this,
            [this, generation](QMediaPlayer::PlaybackState state) {
                Q_EMIT StateChanged(generation, state == QMediaPlayer::PlayingState);
            });
        connect(FPlayer, &QMediaPlayer::mediaStatusChanged, this,
            [this, generation](QMediaPlayer::MediaStatus status) {
                if (status == QMediaPlayer::EndOfMedia) {
                    Q_EMIT Ended(generation);
                }
            });
        connect(FPlayer, &QMediaPlayer::durationChanged, this,
            [this, generation](qint64 duration) { Q_EMIT DurationChanged(generation, duration); });
        connect(FPlayer, &QMediaPlayer::positionChanged, this,
            [this, generation](qint64 position) { Q_EMIT PositionChanged(generation, position); });
        connect(FPlayer, &QMediaPlayer::errorOccurred, this,
            [this, generation](QMediaPlayer::Error, const QString& text) {
                Q_EMIT ErrorOccurred(generation, text);
            });
        connect(FSink, &QVideoSink::videoFrameChanged, this,
            [this, generation](const QVideoFrame& frame) { HandOver(generation, frame); });
        // The player turns a file address into text before it opens the file, which loses a
        // byte that is not part of UTF-8 (its stand-in is a lone surrogate): such a name is
        // opened here by its bytes and the player reads the open file.
        if (path.isValidUtf16()) {
            FPlayer->setSource(PreviewFileUrl(path));
        } else {
            FFile = new QFile(this);
            platform::TSysError error;
            if (!OpenPreviewFile(*FFile, path, &error)) {
                Q_EMIT ErrorOccurred(generation, QString::fromStdString(error.Text()));
                return;
            }
            FPlayer->setSourceDevice(FFile, PreviewFileUrl(path));
        }
        FPlayer->play();
    }

    // Releases the player without stopping it first: its release stops it, where its stop
    // would wait up to a second for a file it cannot play.
    void Release()
    {
        if (FPlayer == nullptr) {
            return;
        }
        FSink->disconnect(this);
        FPlayer->disconnect(this);
        delete FPlayer;
        delete FFile;
        delete FSink;
        delete FAudio;
        FPlayer = nullptr;
        FFile = nullptr;
        FSink = nullptr;
        FAudio = nullptr;
        FGeneration = 0;
        --LivePlayerCount;
    }

    void Play(quint64 generation)
    {
        if (FPlayer != nullptr && generation == FGeneration) {
            FPlayer->play();
        }
    }

    void Pause(quint64 generation)
    {
        if (FPlayer != nullptr && generation == FGeneration) {
            FPlayer->pause();
        }
    }

    void Seek(quint64 generation, qint64 position)
    {
        if (FPlayer != nullptr && generation == FGeneration) {
            FPlayer->setPosition(position);
        }
    }

Q_SIGNALS:
    void StateChanged(quint64 generation, bool playing);
    void Ended(quint64 generation);
    void DurationChanged(quint64 generation, qint64 duration);
    void PositionChanged(quint64 generation, qint64 position);
    void ErrorOccurred(quint64 generation, const QString& text);
    // A frame waits in the shared slot (one signal for any number of frames until taken).
    void FrameReady();

private:
    void HandOver(quint64 generation, const QVideoFrame& frame)
    {
        bool posted = false;
        {
            QMutexLocker lock(&FShared->FrameLock);
            FShared->Frame = frame;
            FShared->FrameGeneration = generation;
            posted = std::exchange(FShared->FramePosted, true);
        }
        if (!posted) {
            Q_EMIT FrameReady();
        }
    }

    std::shared_ptr<TMediaShared> FShared;
    QMediaPlayer* FPlayer = nullptr;
    QAudioOutput* FAudio = nullptr;
    QVideoSink* FSink = nullptr;
    // The file the player reads, for a name that has no file address (else null).
    QFile* FFile = nullptr;
    quint64 FGeneration = 0;
};

TMediaView::TMediaView(QWidget* parent)
    : QWidget(parent)
    , FVideoArea(new QWidget(this))
    , FPlay(new QToolButton(this))
    , FPosition(new QSlider(Qt::Horizontal, this))
    , FStatus(new QLabel(this))
    , FShared(std::make_shared<TMediaShared>())
{
    FVideoArea->setObjectName(QStringLiteral("MediaVideoArea"));
    FPlay->setObjectName(QStringLiteral("MediaPlayButton"));
    FPlay->setAccessibleName(tr("Play"));
    FPosition->setObjectName(QStringLiteral("MediaPosition"));
    FPosition->setAccessibleName(tr("Position"));
    FPosition->setRange(0, 0);
    FStatus->setObjectName(QStringLiteral("MediaStatus"));
    FStatus->setWordWrap(true);
    FStatus->setTextFormat(Qt::PlainText);

    auto* videoLayout = new QVBoxLayout(FVideoArea);
    videoLayout->setContentsMargins(0, 0, 0, 0);
    auto* controls = new QHBoxLayout;
    controls->addWidget(FPlay);
    controls->addWidget(FPosition, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FVideoArea, 1);
    layout->addWidget(FStatus);
    layout->addLayout(controls);
    UpdatePlayButton();

    connect(FPlay, &QToolButton::clicked, this, [this] {
        if (!FOpen) {
            return;
        }
        // After an error the file is opened afresh: the failed player plays nothing more.
        if (!FError.isEmpty()) {
            LoadFile(FFileName);
            return;
        }
        const quint64 generation = FGeneration;
        if (IsPlaying()) {
            Ask([generation](TMediaHost* host) { host->Pause(generation); });
        } else {
            Ask([generation](TMediaHost* host) { host->Play(generation); });
        }
    });
    connect(FPosition, &QSlider::sliderPressed, this, [this] { FDragging = true; });
    connect(FPosition, &QSlider::sliderReleased, this, [this] {
        FDragging = false;
        const quint64 generation = FGeneration;
        const qint64 position = FPosition->value();
        Ask([generation, position](TMediaHost* host) { host->Seek(generation, position); });
    });
    connect(FPosition, &QSlider::actionTriggered, this, [this](int action) {
        // Keys and clicks on the groove move the playing position as well.
        if (!FDragging && action != QAbstractSlider::SliderMove) {
            const quint64 generation = FGeneration;
            const qint64 position = FPosition->sliderPosition();
            Ask([generation, position](TMediaHost* host) { host->Seek(generation, position); });
        }
    });
}

TMediaView::~TMediaView()
{
    if (FHost == nullptr) {
        return;
    }
    FHost->disconnect(this);
    // An opening still waiting is skipped; the host and its player go on the media thread, after
    // everything asked before.
    NextGeneration();
    QMetaObject::invokeMethod(
        FThread->Anchor(), [host = FHost] { delete host; }, Qt::QueuedConnection);
    FHost = nullptr;
}

int TMediaView::LivePlayers()
{
    return LivePlayerCount.load();
}

QWidget* TMediaView::VideoWidget() const
{
    return FVideo;
}

template<typename F>
void TMediaView::Ask(F request)
{
    QMetaObject::invokeMethod(
        FHost, [host = FHost, request] { request(host); }, Qt::QueuedConnection);
}

void TMediaView::Start()
{
    if (FHost != nullptr) {
        return;
    }
    // The video output and the audio devices start the media framework (which takes a while):
    // made on first use, not with the view, and here on the UI thread, before a player on the
    // media thread uses them. The video stays hidden until a frame of the open file arrives.
    FVideo = new QVideoWidget(FVideoArea);
    FVideo->setObjectName(QStringLiteral("MediaVideo"));
    FVideo->hide();
    FVideoArea->layout()->addWidget(FVideo);
    (void)QMediaDevices::defaultAudioOutput();

    FThread = TMediaThread::Acquire();
    FHost = new TMediaHost(FShared);
    FHost->moveToThread(FThread->Thread());
    connect(FHost, &TMediaHost::StateChanged, this, [this](quint64 generation, bool playing) {
        if (generation == FGeneration) {
            FPlaying = playing;
            FAtEnd = FAtEnd && !playing;
            UpdatePlayButton();
        }
    });
    connect(FHost, &TMediaHost::Ended, this, [this](quint64 generation) {
        if (generation == FGeneration) {
            FAtEnd = true;
        }
    });
    connect(FHost, &TMediaHost::DurationChanged, this, [this](quint64 generation, qint64 duration) {
        if (generation == FGeneration) {
            FPosition->setRange(0, int(std::min<qint64>(duration, INT_MAX)));
        }
    });
    connect(FHost, &TMediaHost::PositionChanged, this, [this](quint64 generation, qint64 position) {
        if (generation == FGeneration && !FDragging) {
            FPosition->setValue(int(std::min<qint64>(position, INT_MAX)));
        }
    });
    connect(
        FHost, &TMediaHost::ErrorOccurred, this, [this](quint64 generation, const QString& text) {
            if (generation == FGeneration) {
                FError = text;
                FStatus->setText(text);
                UpdatePlayButton();
            }
        });
    connect(FHost, &TMediaHost::FrameReady, this, &TMediaView::ShowFrame);
}

quint64 TMediaView::NextGeneration()
{
    FShared->Latest.store(++FGeneration);
    return FGeneration;
}

void TMediaView::LoadFile(const QString& path)
{
    Start();
    const quint64 generation = NextGeneration();
    FOpen = true;
    FFileName = path;
    ResetDisplay();
    Ask([generation, path](TMediaHost* host) { host->Open(generation, path); });
}

void TMediaView::Clear()
{
    if (FOpen) {
        NextGeneration();
        FOpen = false;
        Ask([](TMediaHost* host) { host->Release(); });
    }
    FFileName.clear();
    ResetDisplay();
}

void TMediaView::ResetDisplay()
{
    FPlaying = false;
    FAtEnd = false;
    FError.clear();
    FStatus->clear();
    FPosition->setRange(0, 0);
    if (FVideo != nullptr) {
        FVideo->hide();
        FVideo->videoSink()->setVideoFrame(QVideoFrame());
    }
    UpdatePlayButton();
}

void TMediaView::ShowFrame()
{
    QVideoFrame frame;
    quint64 generation = 0;
    {
        QMutexLocker lock(&FShared->FrameLock);
        frame = std::exchange(FShared->Frame, QVideoFrame());
        generation = FShared->FrameGeneration;
        FShared->FramePosted = false;
    }
    if (generation != FGeneration || !frame.isValid() || FVideo == nullptr) {
        return;
    }
    FVideo->videoSink()->setVideoFrame(frame);
    FVideo->show();
}

void TMediaView::UpdatePlayButton()
{
    const bool playing = IsPlaying();
    FPlay->setIcon(style()->standardIcon(playing ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
    FPlay->setAccessibleName(playing ? tr("Pause") : tr("Play"));
    if (playing != std::exchange(FShownPlaying, playing)) {
        Q_EMIT PlayingChanged(playing);
    }
}

#include "MediaView.moc"
