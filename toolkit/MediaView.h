#pragma once

#include <QString>
#include <QWidget>

#include <memory>

class QLabel;
class QSlider;
class QToolButton;
class QVideoWidget;
class TMediaHost;
class TMediaThread;
struct TMediaShared;

// A media player on Qt Multimedia: the video (if any) above the player's error text, a play /
// pause button and a position slider. Plays once (no loop), starting when a file is opened.
//
// Threads: the players live on one media thread that every view shares. A view only asks it
// for things (open, play, pause, seek, let go) and shows what the player reports back, so the
// UI thread never waits for the media framework, whose stop can take a second on a file it
// cannot play. What is asked runs in the order it was asked, across views: a file one view
// lets go of is released before another view opens a file, so a sound never plays twice.
// Reports from a player the view has let go of are dropped.
//
// The video area shows frames of the open file only: it stays hidden (the view's own
// background shows) until the file's first frame arrives, and is hidden again when the file is
// let go of. Nothing of the media framework is made until the first file is opened.
class TMediaView : public QWidget {
    Q_OBJECT
public:
    explicit TMediaView(QWidget* parent = nullptr);
    // Lets go of the file. The last view to go ends the media thread once everything asked of
    // it has run (each player released there).
    ~TMediaView() override;

    // Opens the file (path: the text of its name, NameText; it is opened by its bytes) and starts
    // playing it; errors show in the view's status line.
    void LoadFile(const QString& path);
    // Lets go of the file at once: the view is empty; the player is released (which stops it) on
    // the media thread.
    void Clear();

    // What the player of the open file last reported: playing (and no error), played to its
    // end.
    bool IsPlaying() const { return FPlaying && FError.isEmpty(); }
    bool AtEnd() const { return FAtEnd; }

    QToolButton* PlayButton() const { return FPlay; }
    QSlider* PositionSlider() const { return FPosition; }
    QLabel* StatusLabel() const { return FStatus; }
    // The video area; null until the first file is opened.
    QWidget* VideoWidget() const;

    // Players made and not yet released, over every view.
    static int LivePlayers();

Q_SIGNALS:
    // IsPlaying changed (the play button turned to Pause, or back to Play).
    void PlayingChanged(bool playing);

private:
    void Start();
    quint64 NextGeneration();
    void ResetDisplay();
    void UpdatePlayButton();
    void ShowFrame();
    template<typename F>
    void Ask(F request);

    QWidget* FVideoArea;
    QVideoWidget* FVideo = nullptr;
    QToolButton* FPlay;
    QSlider* FPosition;
    QLabel* FStatus;
    std::shared_ptr<TMediaThread> FThread;
    std::shared_ptr<TMediaShared> FShared;
    TMediaHost* FHost = nullptr;
    // Each file opened or let go of is a new generation; the player's reports carry theirs.
    quint64 FGeneration = 0;
    // A file was opened and has not been let go of since.
    bool FOpen = false;
    QString FFileName;
    bool FPlaying = false;
    bool FShownPlaying = false;
    bool FAtEnd = false;
    QString FError;
    bool FDragging = false;
};
