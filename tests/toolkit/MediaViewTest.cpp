// The media view: a file it cannot play, a sound that plays once, letting go at once while the
// players come and go on the media thread, and views that go while their players are still
// being made or released. Every wait is on a condition: the media framework is slow under an
// emulator.
#include "toolkit/MediaView.h"

#include "tests/support/TempTree.h"
#include "tests/toolkit/PreviewFixtures.h"

#include <QLabel>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace preview_fixtures;
using testing_support::TTempTree;

constexpr int MediaWait = 60000;

// The files: 4,000 random bytes named song.mp3 (no player can play them), a sound of the given
// length and a short video.
struct TMediaFiles {
    explicit TMediaFiles(int toneMs = 10000)
    {
        WriteBytes(Song, RandomBytes(4000, 4000));
        WriteTone(Tone, toneMs);
        WriteClip(Clip, std::vector<QColor>(20, QColor(30, 160, 60)));
    }
    TTempTree Tree;
    const std::string Song = Tree.Path("song.mp3");
    const std::string Tone = Tree.Path("tone.wav");
    const std::string Clip = Tree.Path("clip.avi");
};

QString ButtonName(const TMediaView& view)
{
    return view.PlayButton()->accessibleName();
}

QString Status(const TMediaView& view)
{
    return view.StatusLabel()->text();
}

TEST(MediaView, AFileThatCannotBePlayedShowsItsErrorWithPlayAndPlayTriesItAgain)
{
    TMediaFiles files;
    TMediaView view;
    view.resize(320, 240);
    view.show();
    view.LoadFile(Q(files.Song));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Status(view).isEmpty(); }, MediaWait));
    EXPECT_EQ(ButtonName(view), QStringLiteral("Play"));
    EXPECT_FALSE(view.IsPlaying());

    // Play opens the file afresh: it fails again and says so again.
    view.PlayButton()->click();
    EXPECT_TRUE(Status(view).isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Status(view).isEmpty(); }, MediaWait));
    EXPECT_EQ(ButtonName(view), QStringLiteral("Play"));
}

TEST(MediaView, ASoundPlaysOnceToItsEnd)
{
    TMediaFiles files(800);
    TMediaView view;
    view.show();
    QSignalSpy playing(&view, &TMediaView::PlayingChanged);
    std::vector<int> positions;
    QObject::connect(view.PositionSlider(), &QSlider::valueChanged, &view,
        [&positions](int position) { positions.push_back(position); });
    view.LoadFile(Q(files.Tone));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.AtEnd(); }, MediaWait));
    EXPECT_EQ(ButtonName(view), QStringLiteral("Play"));
    ASSERT_EQ(playing.count(), 2);
    EXPECT_TRUE(playing.at(0).at(0).toBool());
    EXPECT_FALSE(playing.at(1).at(0).toBool());
    // Never back to the start, as a second round would.
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
    EXPECT_TRUE(Status(view).isEmpty());
}

TEST(MediaView, LettingGoIsAtOnceAndWhatTheFileLetGoOfStillReportsIsDropped)
{
    TMediaFiles files;
    TMediaView view;
    view.resize(320, 240);
    view.show();
    auto* slider = view.PositionSlider();

    // The song's player is made; the sound is opened before the song's error can arrive.
    view.LoadFile(Q(files.Song));
    ASSERT_TRUE(QTest::qWaitFor([] { return TMediaView::LivePlayers() == 1; }, MediaWait));
    view.LoadFile(Q(files.Tone));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.IsPlaying(); }, MediaWait));
    ASSERT_TRUE(QTest::qWaitFor([&] { return slider->maximum() > 0; }, MediaWait));
    EXPECT_TRUE(Status(view).isEmpty());
    EXPECT_EQ(ButtonName(view), QStringLiteral("Pause"));

    // Letting go empties the view at once; the player goes on the media thread.
    view.Clear();
    EXPECT_FALSE(view.IsPlaying());
    EXPECT_EQ(ButtonName(view), QStringLiteral("Play"));
    EXPECT_EQ(slider->maximum(), 0);
    ASSERT_TRUE(QTest::qWaitFor([] { return TMediaView::LivePlayers() == 0; }, MediaWait));

    // A quick walk (no turn of the event loop between): one player at the end, the last
    // file's, and nothing of the files passed over shows.
    for (int i = 0; i < 10; ++i) {
        view.LoadFile(Q(files.Song));
        view.LoadFile(Q(files.Tone));
        view.Clear();
    }
    view.LoadFile(Q(files.Clip));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return view.IsPlaying() && view.VideoWidget()->isVisible(); }, MediaWait));
    EXPECT_EQ(TMediaView::LivePlayers(), 1);
    EXPECT_TRUE(Status(view).isEmpty());
}

TEST(MediaView, ViewsThatGoWhileTheirPlayersAreMadeOrReleasedLeaveNoPlayerBehind)
{
    TMediaFiles files;
    {
        auto song = std::make_unique<TMediaView>();
        auto clip = std::make_unique<TMediaView>();
        song->show();
        clip->show();
        song->LoadFile(Q(files.Song));
        clip->LoadFile(Q(files.Clip));
        ASSERT_TRUE(QTest::qWaitFor([] { return TMediaView::LivePlayers() == 2; }, MediaWait));
        song->LoadFile(Q(files.Tone));
        clip->Clear();
        song.reset();
        // The last view to go waits for every release asked for.
    }
    EXPECT_EQ(TMediaView::LivePlayers(), 0);
}

} // namespace
