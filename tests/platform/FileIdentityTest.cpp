/*
 * Tests of file identity and related path helpers: GetFileIdentity with and without following
 * links, SameDirectoryEntry, the identity digest and its file half, RealPath, RelativeLinkText,
 * CreateSymbolicLink and CanTrash. Each function under test returns 0 or an errno value. CanTrash
 * is also run with every access(2) refused through a TSysCalls override, and on a private tmpfs
 * mounted by RunWithPrivateTmpfs. That helper returns an empty string on success, a failure text
 * otherwise, or a text starting "SKIP: " when no mount can be made.
 */
#include "platform/FileIdentity.h"

#include "platform/SysCalls.h"
#include "platform/TrashCheck.h"
#include "tests/platform/PrivateTmpfs.h"
#include "tests/support/TempTree.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

using platform::TFileIdentity;
using testing_support::TTempTree;

namespace {

TEST(FileIdentity, TellsSizeTimeKindAndWhichFileItIs)
{
    TTempTree tree;
    std::string file = tree.AddFile("a/x.txt", "12345");
    // 123456700 ns is a whole number of 100 ns steps, so converting the write time loses nothing
    // and the equality below can hold exactly.
    tree.SetTimes("a/x.txt", 1000, 1600000000, 0, 123456700);
    std::string link = tree.AddSymlink("a/link", file);

    TFileIdentity info;
    ASSERT_EQ(platform::GetFileIdentity(file, false, info), 0);
    EXPECT_TRUE(info.IsRegularFile());
    EXPECT_EQ(info.Size, 5);
    EXPECT_EQ(info.LastWriteTime, platform::FileTimeFromUnix(1600000000, 123456700));

    TFileIdentity linkItself;
    TFileIdentity linkTarget;
    ASSERT_EQ(platform::GetFileIdentity(link, false, linkItself), 0);
    ASSERT_EQ(platform::GetFileIdentity(link, true, linkTarget), 0);
    EXPECT_TRUE(linkItself.IsSymbolicLink());
    // Without following, the identity is the link's own, not the target's. Following it gives back
    // the target's identity.
    EXPECT_FALSE(linkItself.SameFile(info));
    EXPECT_TRUE(linkTarget.SameFile(info));

    TFileIdentity missing;
    EXPECT_EQ(platform::GetFileIdentity(tree.Path("a/none"), false, missing), ENOENT);
}

TEST(FileIdentity, OneEntryReachedThroughAFolderLinkIsOneEntryAndAHardLinkIsAnother)
{
    TTempTree tree;
    std::string file = tree.AddFile("real/x.txt", "same");
    tree.AddSymlink("alias", tree.Path("real"));
    std::string hardLink = tree.Path("real/y.txt");
    ASSERT_EQ(::link(file.c_str(), hardLink.c_str()), 0);
    std::string otherFolderHardLink = tree.AddFolder("other") + "/x.txt";
    ASSERT_EQ(::link(file.c_str(), otherFolderHardLink.c_str()), 0);

    // An entry reached through a folder link or through ".." is the same entry. A hard link,
    // whether in the same folder or another, is a different entry even though it shares the inode.
    // A missing path compares as different.
    EXPECT_TRUE(platform::SameDirectoryEntry(file, tree.Path("alias/x.txt")));
    EXPECT_TRUE(platform::SameDirectoryEntry(file, tree.Path("real/../real/x.txt")));
    EXPECT_FALSE(platform::SameDirectoryEntry(file, hardLink));
    EXPECT_FALSE(platform::SameDirectoryEntry(file, otherFolderHardLink));
    EXPECT_FALSE(platform::SameDirectoryEntry(file, tree.Path("real/none")));
}

TEST(FileIdentity, TheDigestChangesWithEveryChangeAndItsFileHalfOnlyWithAnotherFile)
{
    struct TCase {
        const char* Name;
        // Changes the file at path; returns where the file is now.
        std::function<std::string(TTempTree&, const std::string& path)> Change;
        bool SameDigest;
        bool SameFile;
    };
    // Records the access and write times before the change and puts them back after it, so times
    // cannot tell the old file from the new one.
    const auto keepTimes = [](const std::string& path, const std::function<void()>& change) {
        struct stat info { };
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        change();
        const struct timespec times[2] = {info.st_atim, info.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    };
    // The whole digest stays only when nothing happens, so a mode change or a rename alone alters
    // it. The file half stays in every case but the replacement, where a different file now holds
    // the name.
    const std::vector<TCase> cases = {
        {"nothing", [](TTempTree&, const std::string& path) { return path; }, true, true},
        {"bytes written in place, times put back",
            [](TTempTree& tree, const std::string& path) {
                tree.OverwriteKeepingTimes("x.txt", 1, "XY");
                return path;
            },
            false, true},
        {"its mode changed",
            [](TTempTree&, const std::string& path) {
                EXPECT_EQ(::chmod(path.c_str(), 0400), 0);
                return path;
            },
            false, true},
        {"renamed",
            [](TTempTree& tree, const std::string& path) {
                const std::string renamed = tree.Path("renamed.txt");
                EXPECT_EQ(::rename(path.c_str(), renamed.c_str()), 0);
                return renamed;
            },
            false, true},
        {"replaced by a file of the same bytes and times",
            [&](TTempTree& tree, const std::string& path) {
                keepTimes(path, [&] {
                    // Made while the old file still holds its inode, so the two differ.
                    const std::string other = tree.AddFile("x.new", "12345");
                    EXPECT_EQ(::rename(other.c_str(), path.c_str()), 0);
                });
                return path;
            },
            false, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TTempTree tree;
        const std::string path = tree.AddFile("x.txt", "12345");
        TFileIdentity before;
        ASSERT_EQ(platform::GetFileIdentity(path, false, before), 0);
        EXPECT_NE(before.Digest(), 0u);
        // Waits until a change would get a later change time, so a change made right after
        // creation is not hidden by equal timestamps.
        tree.WaitForLaterChangeTime("x.txt");
        const std::string now = c.Change(tree, path);
        TFileIdentity after;
        ASSERT_EQ(platform::GetFileIdentity(now, false, after), 0);
        EXPECT_EQ(after.Digest() == before.Digest(), c.SameDigest);
        EXPECT_EQ(platform::SameFileDigest(after.Digest(), before.Digest()), c.SameFile);
        // Every case keeps five bytes ("XY" overwrites at offset 1 without growing the file), so
        // size alone never tells the cases apart.
        EXPECT_EQ(after.Size, 5);
    }
}

TEST(FileIdentity, RealPathResolvesFolderLinks)
{
    TTempTree tree;
    tree.AddFile("deep/real/x.txt", "x");
    tree.AddSymlink("up/alias", tree.Path("deep/real"));
    std::string real;
    ASSERT_EQ(platform::RealPath(tree.Path("up/alias/x.txt"), real), 0);
    std::string expected;
    // The expected path also goes through RealPath, since the temporary root may itself lie below
    // a link.
    ASSERT_EQ(platform::RealPath(tree.Path("deep/real"), expected), 0);
    EXPECT_EQ(real, expected + "/x.txt");
    // A path through the link to a missing name gives ENOENT.
    EXPECT_EQ(platform::RealPath(tree.Path("up/none"), real), ENOENT);
}

TEST(FileIdentity, RelativeLinkTextClimbsToTheSharedFolder)
{
    struct TCase {
        const char* Folder;
        const char* Target;
        const char* Expected;
    };
    // Components are compared whole: "/data/ab" and "/data/a/x" share only "/data", which gives
    // "../a/x", not a match on the prefix "a". A trailing slash on the folder makes no difference.
    const std::vector<TCase> cases = {
        {"/data/a", "/data/a/x.txt", "x.txt"},
        {"/data/a/", "/data/b/x.txt", "../b/x.txt"},
        {"/data/a/b/c", "/data/x.txt", "../../../x.txt"},
        {"/data", "/data/a/b/x.txt", "a/b/x.txt"},
        {"/", "/x.txt", "x.txt"},
        {"/home/u", "/mnt/usb/x.txt", "../../mnt/usb/x.txt"},
        // A folder named like the target's file is still a folder to climb out of.
        {"/data/x.txt", "/data/x.txt/x.txt", "x.txt"},
        {"/data/ab", "/data/a/x", "../a/x"},
    };
    for (const TCase& test : cases) {
        EXPECT_EQ(platform::RelativeLinkText(test.Folder, test.Target), test.Expected)
            << test.Folder << " -> " << test.Target;
    }
}

TEST(FileIdentity, ASymbolicLinkNeverReplacesAnything)
{
    TTempTree tree;
    std::string file = tree.AddFile("x.txt", "keep");
    // The first argument is the link text and the second is where the link is made. An existing
    // name there gives EEXIST, and the file under that name is left untouched.
    EXPECT_EQ(platform::CreateSymbolicLink("y.txt", file), EEXIST);
    EXPECT_EQ(tree.ReadFile("x.txt"), "keep");
    std::string link = tree.Path("l");
    // The relative text "x.txt" is resolved from the link's own folder, so reading through "l"
    // gives x.txt's bytes.
    ASSERT_EQ(platform::CreateSymbolicLink("x.txt", link), 0);
    EXPECT_EQ(tree.ReadFile("l"), "keep");
}

// Answers every access(2) with the error, as a read-only file system does.
class TRefusedAccess : public platform::TSysCalls {
public:
    int Access(const char*, int) override
    {
        errno = EROFS;
        return -1;
    }
};

TEST(CanTrash, AFileWithAWritableTrashOnItsFileSystemCanGoThere)
{
    TTempTree tree;
    std::string file = tree.AddFile("photos/a.jpg", "A");
    // A file that does not exist cannot be trashed.
    EXPECT_TRUE(platform::CanTrash(file));
    EXPECT_FALSE(platform::CanTrash(tree.Path("photos/none.jpg")));
    {
        TRefusedAccess readOnly;
        platform::TScopedSysCalls calls(readOnly);
        EXPECT_FALSE(platform::CanTrash(file));
    }
    // Asking made nothing.
    EXPECT_TRUE(tree.Exists("photos/a.jpg"));
}

TEST(CanTrash, OnAnotherFileSystemItsTopFolderTrashMayBeMade)
{
    TTempTree tree;
    std::string mountPoint = tree.AddFolder("mnt");
    // The file lies on a fresh tmpfs, a file system other than the tree's, so the answer rests on
    // a trash at that file system's top folder.
    std::string result = testing_support::RunWithPrivateTmpfs(mountPoint, [&]() -> std::string {
        std::string file = mountPoint + "/a.jpg";
        FILE* out = std::fopen(file.c_str(), "w");
        if (!out) {
            return "cannot make the file";
        }
        std::fclose(out);
        if (!platform::CanTrash(file)) {
            return "a file on the tmpfs cannot be trashed";
        }
        return {};
    });
    // RunWithPrivateTmpfs reports a missing mount with the "SKIP: " prefix; any other non-empty
    // text is a failure.
    if (result.rfind("SKIP: ", 0) == 0) {
        GTEST_SKIP() << "no private file system here: " << result;
    }
    EXPECT_EQ(result, "");
}

} // namespace
