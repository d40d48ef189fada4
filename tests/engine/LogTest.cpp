/*
 * Checks TLog, which writes each message as one CR LF-ended line that is already in the file when
 * the call returns. The simple mode writes only the text, and the full mode adds the date, the
 * time and a level name. SetFileName opens the named file and empties it. An empty name, a file
 * that cannot be created, or a link another user planted in a shared folder leaves the log closed,
 * and lines written then are dropped. Other tests cover lines from many threads, and the
 * program-wide AppLog: ReplaceAppLog swaps it, SetLogEnabled gates LogMessage, and AppLogTest
 * restores both after each test.
 */
#include "engine/Log.h"

#include "engine/FileTimeHelper.h"
#include "engine/Utils.h"
#include "engine/ZYGlobals.h"
#include "tests/support/TempTree.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QString>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

using testing_support::TTempTree;

namespace {

// Splits a file's text at CR LF; a final line without CR LF shows up as an unended line.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            // The marker makes a missing final CR LF fail any exact comparison or anchored pattern
            // in the tests.
            lines.push_back("<unended>" + text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        // Skips both separator bytes: "a\r\nb\r\n" gives "a", then "b", and the loop ends at the
        // text's size.
        start = end + 2;
    }
    return lines;
}

// Counts the process's open descriptors by listing /proc/self/fd, so it needs a system that has
// that folder. The iterator's own descriptor is counted every time, so two counts can be compared.
std::size_t OpenDescriptorCount()
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}

// Every test leaves the program's log removed and logging off, as it found them.
class AppLogTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Both calls change program-wide state, so a failing test cannot pass its log or its
        // enabled flag on to the next test.
        ReplaceAppLog(nullptr);
        SetLogEnabled(false);
    }
    // A temporary folder for each fixture test's log files.
    TTempTree Tree;
};

} // namespace

TEST(Log, SimpleModeWritesExactlyTheTextAndCrLf)
{
    TTempTree tree;
    TLog log;
    log.MessageMode = lmmSimple;
    log.SetFileName(tree.Path("log.txt"));
    ASSERT_TRUE(log.IsOpen());
    log.AddLogText("first");
    // Level 3 with empty text writes only the line ending in this mode: no level name appears.
    log.AddLogMessage(3, "");
    // UTF-8 bytes pass through unchanged, with no re-encoding.
    log.WriteLogLine("Grüße \xE2\x9C\x93");
    // Each line is on the disk when the call returns, before the log is closed.
    EXPECT_EQ(tree.ReadFile("log.txt"), "first\r\n\r\nGrüße \xE2\x9C\x93\r\n");
}

TEST(Log, FullModeLineHasDateTimeLevelAndText)
{
    TTempTree tree;
    TLog log;
    EXPECT_EQ(log.MessageMode.load(), lmmFullTimeInfo) << "a new log starts in the full mode";
    log.SetFileName(tree.Path("log.txt"));

    const std::pair<std::uint8_t, std::string> levels[] = {
        {0, ""}, {1, "Information"}, {2, "Warning"}, {3, "Error"}, {4, "FATAL ERROR"}, {9, ""}};
    // The span is widened by a second on each side, so the time the log shows falls among the
    // candidate texts built below.
    const std::int64_t before = QDateTime::currentMSecsSinceEpoch() - 1000;
    for (const auto& [level, name] : levels) {
        log.AddLogMessage(level, "text " + std::to_string(level));
    }
    const std::int64_t after = QDateTime::currentMSecsSinceEpoch() + 1000;

    // The user's short date and long time, as file times are shown: no time-zone field.
    std::set<std::string> moments;
    // Steps a second at a time from before to one second past after, collecting every display text
    // the log could have written.
    for (std::int64_t ms = before; ms <= after + 1000; ms += 1000) {
        // A whole second, and a moment within it (which is never shown without its time).
        moments.insert(DateTimeToDisplayText(UnixMsToDateTime(ms - ms % 1000)));
        moments.insert(DateTimeToDisplayText(UnixMsToDateTime(ms - ms % 1000 + 1)));
    }
    const std::vector<std::string> lines = Lines(tree.ReadFile("log.txt"));
    // Level 9 still writes a line, with an empty level name.
    ASSERT_EQ(lines.size(), std::size(levels));
    // Captures the bracketed time, the level name, and the text after " : ".
    const QRegularExpression shape(QStringLiteral(R"(^\[([^\]]+)\] (.*) : (.*)$)"));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        const QRegularExpressionMatch match = shape.match(QString::fromStdString(lines[i]));
        ASSERT_TRUE(match.hasMatch());
        EXPECT_EQ(match.captured(2).toStdString(), levels[i].second);
        EXPECT_EQ(match.captured(3).toStdString(), "text " + std::to_string(levels[i].first));
        EXPECT_TRUE(moments.contains(match.captured(1).toStdString()));
    }
    // Level 0 leaves two blanks between the time and the colon.
    EXPECT_NE(lines[0].find("]  : text 0"), std::string::npos);
}

TEST(Log, OpeningEmptiesTheFileAndTheSameNameAgainKeepsIt)
{
    TTempTree tree;
    // This earlier content must not survive the first SetFileName.
    tree.AddFile("log.txt", "left from before\r\n");
    TLog log;
    log.MessageMode = lmmSimple;
    log.SetFileName(tree.Path("log.txt"));
    log.AddLogText("one");
    // Naming the file that is already open does not empty it again, so "one" stays.
    log.SetFileName(tree.Path("log.txt"));
    log.AddLogText("two");
    EXPECT_EQ(tree.ReadFile("log.txt"), "one\r\ntwo\r\n");
}

TEST(Log, EmptyFileNameClosesTheFileAndDropsLaterLines)
{
    TTempTree tree;
    TLog log;
    log.MessageMode = lmmSimple;
    log.SetFileName(tree.Path("log.txt"));
    log.AddLogText("kept");
    log.SetFileName("");
    EXPECT_FALSE(log.IsOpen());
    // With no name set, OpenFile fails rather than creating a file.
    EXPECT_FALSE(log.OpenFile());
    log.AddLogText("dropped");
    EXPECT_EQ(tree.ReadFile("log.txt"), "kept\r\n");
}

TEST(Log, FileThatCannotBeCreatedLeavesTheLogClosed)
{
    TTempTree tree;
    TLog log;
    // The folder does not exist, so the file cannot be created.
    log.SetFileName(tree.Path("missing-folder/log.txt"));
    EXPECT_FALSE(log.IsOpen());
    EXPECT_FALSE(log.OpenFile());
    log.AddLogText("dropped");
    EXPECT_FALSE(tree.Exists("missing-folder/log.txt"));

    // Naming a file that can be created afterwards opens it.
    log.SetFileName(tree.Path("log.txt"));
    EXPECT_TRUE(log.IsOpen());
}

TEST(Log, WritesThroughALinkOfTheUsersOwnButNotThroughOneAnotherUserPutInASharedFolder)
{
    TTempTree tree;
    const std::string real = tree.AddFile("home/real.log", "left from before\r\n");
    // A link made by the test's own user, which the log follows to the real file.
    const std::string own = tree.AddSymlink("home/own.log", real);
    TLog log;
    log.MessageMode = lmmSimple;
    log.SetFileName(own);
    log.AddLogText("one");
    EXPECT_EQ(tree.ReadFile("home/real.log"), "one\r\n");
    EXPECT_TRUE(std::filesystem::is_symlink(own));

    // AddPlantedLink returns an empty path when it cannot make a link owned by another user; the
    // second half is then skipped.
    const std::string planted = tree.AddPlantedLink("shared/Marrowfen_Log.txt", real);
    if (planted.empty()) {
        GTEST_SKIP() << "only the administrator can give a link to another user";
    }
    log.SetFileName(planted);
    // The log refuses to open through the planted link. The target keeps its one line, and the
    // link is left in place.
    EXPECT_FALSE(log.IsOpen());
    log.AddLogText("dropped");
    EXPECT_EQ(tree.ReadFile("home/real.log"), "one\r\n");
    EXPECT_EQ(std::filesystem::read_symlink(planted), real);
}

TEST(Log, LinesFromManyThreadsNeverInterleave)
{
    TTempTree tree;
    TLog log;
    log.MessageMode = lmmSimple;
    log.SetFileName(tree.Path("log.txt"));

    constexpr int Threads = 8;
    constexpr int LinesPerThread = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t) {
        threads.emplace_back([&log, t] {
            // Each thread pads with its own letter, so a torn or mixed line fails the length or
            // letter check.
            const std::string padding(100, char('a' + t));
            for (int i = 0; i < LinesPerThread; ++i) {
                log.WriteLogLine(std::to_string(t) + ":" + std::to_string(i) + ":" + padding);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }

    // For each thread, the index its next line must carry.
    std::vector<int> next(Threads, 0);
    const QRegularExpression shape(QStringLiteral(R"(^(\d):(\d+):([a-z]{100})$)"));
    for (const std::string& line : Lines(tree.ReadFile("log.txt"))) {
        const QRegularExpressionMatch match = shape.match(QString::fromStdString(line));
        ASSERT_TRUE(match.hasMatch()) << line;
        const int t = match.captured(1).toInt();
        ASSERT_LT(t, Threads);
        ASSERT_EQ(match.captured(3).toStdString(), std::string(100, char('a' + t)));
        // Each thread's lines appear whole and in the order it wrote them.
        EXPECT_EQ(match.captured(2).toInt(), next[std::size_t(t)]++);
    }
    for (int t = 0; t < Threads; ++t) {
        EXPECT_EQ(next[std::size_t(t)], LinesPerThread) << "thread " << t;
    }
}

TEST_F(AppLogTest, LogMessageWritesOnlyWhileLoggingIsOn)
{
    // ReplaceAppLog returns the log it installed, which AppLog now points to.
    TLog* log = ReplaceAppLog(std::make_unique<TLog>());
    ASSERT_EQ(log, AppLog);
    log->SetFileName(Tree.Path("log.txt"));
    log->MessageMode = lmmSimple;

    SetLogEnabled(false);
    LogMessage("while off");
    SetLogEnabled(true);
    LogMessage("while on");
    SetLogEnabled(false);
    LogMessage("off again");
    // Only the message sent while logging was on reaches the file.
    EXPECT_EQ(Tree.ReadFile("log.txt"), "while on\r\n");
}

TEST_F(AppLogTest, LogMessageWithoutALogDoesNothing)
{
    SetLogEnabled(true);
    // Removing the log returns nullptr in place of a log.
    ASSERT_EQ(ReplaceAppLog(nullptr), nullptr);
    EXPECT_EQ(AppLog, nullptr);
    LogMessage("nowhere to go"); // must not crash
}

TEST_F(AppLogTest, EachScansNewLogStartsTheFileAfreshAndTheOldOneLetsGo)
{
    SetLogEnabled(true);
    // Baseline taken before any log of this test opens its file.
    const std::size_t descriptorsBefore = OpenDescriptorCount();
    for (int scan = 1; scan <= 5; ++scan) {
        TLog* log = ReplaceAppLog(std::make_unique<TLog>());
        EXPECT_EQ(AppLog, log);
        log->MessageMode = lmmSimple;
        log->SetFileName(Tree.Path("log.txt"));
        LogMessage("scan " + std::to_string(scan));
        // Each new log empties the same file, so only this scan's line is there.
        EXPECT_EQ(Tree.ReadFile("log.txt"), "scan " + std::to_string(scan) + "\r\n");
    }
    ReplaceAppLog(nullptr);
    EXPECT_EQ(AppLog, nullptr);
    // A replaced log must have closed its file, or the count would grow by one per scan.
    EXPECT_EQ(OpenDescriptorCount(), descriptorsBefore) << "a replaced log still holds its file";
}

TEST_F(AppLogTest, ReplacingTheLogWhileThreadsWriteLosesNoLineToAFreedLog)
{
    SetLogEnabled(true);
    // Each writer stops after 5000 messages or as soon as the swaps are done.
    std::atomic<bool> stop{false};
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([&stop, t] {
            for (int i = 0; i < 5000 && !stop.load(); ++i) {
                LogMessage("w" + std::to_string(t) + "-" + std::to_string(i));
            }
        });
    }
    constexpr int Logs = 30;
    for (int n = 0; n < Logs; ++n) {
        auto log = std::make_unique<TLog>();
        log->MessageMode = lmmSimple; // before any writer can see it
        // Each of the 30 logs gets its own file while writers keep sending through AppLog.
        ReplaceAppLog(std::move(log))->SetFileName(Tree.Path("log" + std::to_string(n) + ".txt"));
    }
    stop.store(true);
    for (std::thread& writer : writers) {
        writer.join();
    }
    ReplaceAppLog(nullptr);

    // Every line in every file must be a whole writer message.
    const QRegularExpression shape(QStringLiteral(R"(^w\d-\d+$)"));
    for (int n = 0; n < Logs; ++n) {
        for (const std::string& line : Lines(Tree.ReadFile("log" + std::to_string(n) + ".txt"))) {
            ASSERT_TRUE(shape.match(QString::fromStdString(line)).hasMatch())
                << "log " << n << ": " << line;
        }
    }
}
