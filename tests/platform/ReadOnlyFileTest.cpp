/*
 * Tests a read-only file wrapper that opens a path and reads at given offsets, with its system
 * calls sent through a replaceable TSysCalls object that TScopedSysCalls installs for one scope.
 * Stub subclasses shorten and interrupt reads, count them, or, through TWatchedCalls, fail reads
 * of one path. The tests check that ReadAt keeps reading until the request is filled or the file
 * ends, that failures reach LastError, and that Open refuses non-regular files with distinct codes
 * while filling a file identity from the open descriptor.
 */
#include "platform/ReadOnlyFile.h"

#include "platform/FileIdentity.h"
#include "tests/support/TempTree.h"
#include "tests/support/WatchedCalls.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include <gtest/gtest.h>

using platform::TReadOnlyFile;
using testing_support::TTempTree;

namespace {

// Hands out at most a few bytes per read and is interrupted now and then, as a pipe-backed
// or network file system may do.
class TShortReads : public platform::TSysCalls {
public:
    ssize_t PRead(int fd, void* buffer, std::size_t count, off_t offset) override
    {
        // Every third call fails with EINTR and the others return at most 7 bytes, so a 600-byte
        // read takes well over a hundred calls.
        if (++FCalls % 3 == 0) {
            errno = EINTR;
            return -1;
        }
        return TSysCalls::PRead(fd, buffer, count < 7 ? count : 7, offset);
    }
    int FCalls = 0;
};

// Counts the reads.
class TCountedReads : public platform::TSysCalls {
public:
    // Passes each read through unchanged, so only the count differs from the real calls.
    ssize_t PRead(int fd, void* buffer, std::size_t count, off_t offset) override
    {
        ++Calls;
        return TSysCalls::PRead(fd, buffer, count, offset);
    }
    int Calls = 0;
};

} // namespace

TEST(ReadOnlyFile, ShortAndInterruptedReadsAreNotTheEndOfTheFile)
{
    TTempTree tree;
    tree.AddFileOfSize("data.bin", 1000, 5);
    std::vector<std::uint8_t> expected = TTempTree::MakeContent(1000, 5);

    TShortReads shortReads;
    platform::TScopedSysCalls scope(shortReads);
    TReadOnlyFile file;
    // Open returns an error value that is false on success.
    ASSERT_FALSE(file.Open(tree.Path("data.bin")));
    std::vector<std::uint8_t> buffer(600);
    // Offset 300 plus 600 bytes lies inside the 1000-byte file, so the full 600 must come back
    // despite the short and interrupted calls.
    EXPECT_EQ(file.ReadAt(buffer.data(), 600, 300), 600);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), expected.begin() + 300));
    // From 900 only 100 bytes remain, and from 5000 none: reading at or past the end returns 0,
    // not -1.
    EXPECT_EQ(file.ReadAt(buffer.data(), 600, 900), 100);
    EXPECT_EQ(file.ReadAt(buffer.data(), 600, 5000), 0);
}

TEST(ReadOnlyFile, ReadErrorsAndNonRegularFilesAreReported)
{
    TTempTree tree;
    tree.AddFile("a.txt", "hello");
    tree.AddFifo("pipe");
    tree.AddFolder("dir");

    TReadOnlyFile file;
    EXPECT_EQ(file.Open(tree.Path("missing")).Code, ENOENT);
    // A FIFO is refused with EINVAL and a folder with EISDIR, while a missing path keeps the
    // system's ENOENT.
    EXPECT_EQ(file.Open(tree.Path("pipe")).Code, EINVAL);
    EXPECT_EQ(file.Open(tree.Path("dir")).Code, EISDIR);

    testing_support::TWatchedCalls failing;
    failing.FailReadOf = tree.Path("a.txt");
    platform::TScopedSysCalls scope(failing);
    ASSERT_FALSE(file.Open(tree.Path("a.txt")));
    char buffer[8];
    // A failed read returns -1 and keeps the failing call's code for LastError.
    EXPECT_EQ(file.ReadAt(buffer, sizeof buffer, 0), -1);
    EXPECT_EQ(file.LastError().Code, EIO);
}

TEST(ReadOnlyFile, AReadThatReachesTheEndOfTheFileAsksTheSystemOnce)
{
    TTempTree tree;
    tree.AddFileOfSize("small.bin", 1000, 3);
    TReadOnlyFile file;
    ASSERT_FALSE(file.Open(tree.Path("small.bin")));
    TCountedReads counted;
    // Installed after Open, so only the calls made by ReadAt are counted.
    platform::TScopedSysCalls scope(counted);
    std::vector<std::uint8_t> buffer(4096);
    EXPECT_EQ(file.ReadAt(buffer.data(), buffer.size(), 0), 1000);
    // A 4096-byte request against 1000 bytes gets a short count that reaches the end; one call
    // means the wrapper does not ask again just to see 0.
    EXPECT_EQ(counted.Calls, 1);
    // From 600 the remaining 400 bytes also end the file, again after a single call.
    EXPECT_EQ(file.ReadAt(buffer.data(), buffer.size(), 600), 400);
    EXPECT_EQ(counted.Calls, 2);
}

TEST(ReadOnlyFile, TellsWhatWasOpenedAsTheDescriptorKnowsItWhateverThePathLeadsToLater)
{
    TTempTree tree;
    tree.AddFile("a.txt", "hello");
    tree.AddFifo("pipe");

    TReadOnlyFile file;
    platform::TFileIdentity opened;
    ASSERT_FALSE(file.Open(tree.Path("a.txt"), opened));
    platform::TFileIdentity there;
    ASSERT_EQ(platform::GetFileIdentity(tree.Path("a.txt"), false, there), 0);
    EXPECT_TRUE(opened.IsRegularFile());
    EXPECT_EQ(opened.Size, 5);
    EXPECT_EQ(file.Size(), 5);
    // The identity taken through the descriptor at open time and the one taken by path describe
    // the same file, so their digests match.
    EXPECT_EQ(opened.Digest(), there.Digest());

    // Another file saved over the name: the descriptor still tells of the file that was
    // opened, which lost its name and with it its status-change time.
    tree.WaitForLaterChangeTime("a.txt");
    const std::string saved = tree.AddFile("a.new", "hallo");
    ASSERT_EQ(::rename(saved.c_str(), tree.Path("a.txt").c_str()), 0);
    platform::TFileIdentity now;
    ASSERT_EQ(platform::GetOpenFileIdentity(file.Fd(), now), 0);
    ASSERT_EQ(platform::GetFileIdentity(tree.Path("a.txt"), false, there), 0);
    // SameFile still matches the descriptor with the identity from open time, but the path now
    // leads to the new file.
    EXPECT_TRUE(now.SameFile(opened));
    EXPECT_FALSE(now.SameFile(there));
    EXPECT_NE(now.Digest(), opened.Digest());
    EXPECT_EQ(now.Size, 5);

    // Refused for its kind, the kind is told; not opened, nothing is.
    EXPECT_EQ(file.Open(tree.Path("pipe"), opened).Code, EINVAL);
    // Open fills the identity even when it refuses the file for its kind, so the caller learns it
    // was a FIFO; for a missing path the mode stays zero.
    EXPECT_TRUE(S_ISFIFO(opened.Mode));
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.Open(tree.Path("missing"), opened).Code, ENOENT);
    EXPECT_EQ(opened.Mode, 0u);
    // A descriptor of -1 gives EBADF.
    EXPECT_EQ(platform::GetOpenFileIdentity(-1, now), EBADF);
}
