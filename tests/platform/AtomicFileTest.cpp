/*
 * Tests how ReplaceFileAtomically treats symbolic links: it may write through a link only where
 * the kernel's rule for links in sticky folders that everyone may write to would follow it, and
 * must otherwise fail with ForeignLinkCode. Each test builds a TTempTree, hands links and folders
 * to other users with chown and lchown, and so is skipped unless run as the administrator (uid 0).
 * After each write the tests check the returned TSysError, the target's content, that every link
 * still points where it did, and that no stray file is left in either folder.
 */
#include "platform/AtomicFile.h"

#include "platform/SysCalls.h"
#include "platform/SysError.h"
#include "tests/support/TempTree.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <grp.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

using platform::ForeignLinkCode;
using platform::ReplaceFileAtomically;
using testing_support::NamesIn;
using testing_support::TTempTree;

namespace {

// Two users of the tests besides the administrator, who need not exist in the user database.
constexpr uid_t UserA = 12001;
constexpr uid_t UserB = TTempTree::OtherUser;

// True only when the path is itself a symbolic link whose stored text equals target exactly. The
// error_code overloads turn a missing path into false instead of an exception.
bool IsLinkTo(const std::string& path, const std::string& target)
{
    std::error_code error;
    return std::filesystem::is_symlink(path, error) &&
        std::filesystem::read_symlink(path, error).string() == target;
}

} // namespace

// A link is refused only when its folder is both sticky (01000) and writable by everyone (0002)
// and the link's owner is neither the folder's owner nor the writer. Any one of these missing lets
// the write go through to the target.
TEST(ReplaceFileAtomically, ALinkIsFollowedOnlyWhereTheKernelWouldFollowIt)
{
    // Giving a file to another user with chown needs uid 0.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only the administrator can give a link to another user";
    }
    // The writer is the administrator here; what counts is who owns the link and its folder.
    struct TCase {
        const char* Name;
        unsigned FolderMode;
        uid_t FolderOwner;
        uid_t LinkOwner;
        bool Followed;
    };
    // Case two is refused even though the writer owns the folder: the link belongs to UserA, who
    // is neither the folder's owner nor the writer.
    const std::vector<TCase> cases = {
        {"another user's link in a sticky folder everyone may write to", 01777, UserB, UserA,
            false},
        {"another user's link in such a folder of the writer's own", 01777, 0, UserA, false},
        {"the folder owner's link in a sticky folder everyone may write to", 01777, UserB, UserB,
            true},
        {"the writer's own link in a sticky folder everyone may write to", 01777, UserB, 0, true},
        {"another user's link in a folder everyone may write to that is not sticky", 0777, UserB,
            UserA, true},
        {"another user's link in a sticky folder only its owner may write to", 01755, UserB, UserA,
            true},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Name);
        // A fresh tree per case, so an earlier case's write cannot change what a later case reads.
        TTempTree tree;
        const std::string important = tree.AddFile("home/important.txt", "keep me");
        tree.SetMode("home/important.txt", 0600);
        const std::string shared = tree.AddFolder("shared");
        ASSERT_EQ(::chown(shared.c_str(), test.FolderOwner, test.FolderOwner), 0);
        tree.SetMode("shared", test.FolderMode);
        const std::string link = tree.AddSymlink("shared/p.twrk", important);
        // lchown changes the owner of the link itself; chown would follow it and change
        // important.txt instead.
        ASSERT_EQ(::lchown(link.c_str(), test.LinkOwner, test.LinkOwner), 0);

        const platform::TSysError error = ReplaceFileAtomically(link, "the project");
        if (test.Followed) {
            EXPECT_EQ(error.Code, 0) << error.Text();
            EXPECT_EQ(tree.ReadFile("home/important.txt"), "the project");
        } else {
            EXPECT_EQ(error.Code, ForeignLinkCode);
            EXPECT_NE(error.Text().find("symbolic link that another user made"), std::string::npos)
                << error.Text();
            EXPECT_EQ(tree.ReadFile("home/important.txt"), "keep me");
        }
        // Whether or not the write was followed, the link stays a link to the same target, so a
        // followed write replaced the target and not the link.
        EXPECT_TRUE(IsLinkTo(link, important));
        // Only the original names remain, so no temporary file is left beside the target or the
        // link.
        EXPECT_EQ(NamesIn(tree.Path("home")), std::vector<std::string> {"important.txt"});
        EXPECT_EQ(NamesIn(shared), std::vector<std::string> {"p.twrk"});
    }
}

TEST(ReplaceFileAtomically, EveryLinkOfAChainIsHeldToTheRule)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only the administrator can give a link to another user";
    }
    // The writer's own link, relative, leads to another user's link in a shared folder, which
    // leads to the writer's file.
    TTempTree tree;
    const std::string important = tree.AddFile("home/important.txt", "keep me");
    const std::string shared = tree.AddFolder("shared");
    tree.SetMode("shared", 01777);
    const std::string planted = tree.AddSymlink("shared/planted", important);
    ASSERT_EQ(::lchown(planted.c_str(), UserA, UserA), 0);
    // A relative target is resolved from the link's own folder, home, so it leads to
    // shared/planted.
    const std::string own = tree.AddSymlink("home/p.twrk", "../shared/planted");

    // The first hop is the writer's own, but the second is foreign, so the whole write is refused
    // before anything is written.
    EXPECT_EQ(ReplaceFileAtomically(own, "the project").Code, ForeignLinkCode);
    EXPECT_EQ(tree.ReadFile("home/important.txt"), "keep me");

    // Given to the writer, the same chain is followed to its end.
    ASSERT_EQ(::lchown(planted.c_str(), 0, 0), 0);
    EXPECT_EQ(ReplaceFileAtomically(own, "the project").Code, 0);
    EXPECT_EQ(tree.ReadFile("home/important.txt"), "the project");
    EXPECT_TRUE(IsLinkTo(own, "../shared/planted"));
    EXPECT_TRUE(IsLinkTo(planted, important));
}

// The writer here is an ordinary user, not the administrator, so the rule is tested as such a user
// meets it.
TEST(ReplaceFileAtomically, AUserSavingOverALinkPlantedByAnotherUserKeepsTheirFile)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only the administrator can act as two other users";
    }
    // User B plants a link to A's file in a folder like /tmp; A saves under the link's name,
    // and, through a link of A's own there, under another name. A works from the tree's root,
    // as the folders above it are the test's own.
    TTempTree tree;
    // UserA must be able to pass through the tree's root to reach home-a and shared.
    ASSERT_EQ(::chmod(tree.Root().c_str(), 0755), 0);
    const std::string home = tree.AddFolder("home-a");
    const std::string important = tree.AddFile("home-a/important.txt", "A's secret");
    const std::string project = tree.AddFile("home-a/own.twrk", "old project");
    for (const std::string& path : {home, important, project}) {
        ASSERT_EQ(::chown(path.c_str(), UserA, UserA), 0);
    }
    tree.SetMode("home-a", 0700);
    tree.SetMode("home-a/important.txt", 0600);
    tree.AddFolder("shared");
    tree.SetMode("shared", 01777);
    const std::string planted = tree.AddSymlink("shared/p.twrk", "../home-a/important.txt");
    ASSERT_EQ(::lchown(planted.c_str(), UserB, UserB), 0);
    const std::string own = tree.AddSymlink("shared/own.twrk", "../home-a/own.twrk");
    ASSERT_EQ(::lchown(own.c_str(), UserA, UserA), 0);

    // A forked child can give up uid 0 for good without changing the test process.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // setgroups and setgid must come before setuid: once the uid is UserA the process may no
    // longer change its groups.
    if (child == 0) {
        // 1: the planted link was followed; 2: A's own link was not; 3: could not become A.
        if (::chdir(tree.Root().c_str()) != 0 || ::setgroups(0, nullptr) != 0 ||
            ::setgid(UserA) != 0 || ::setuid(UserA) != 0) {
            ::_exit(3);
        }
        // The link is owned by UserB, the folder by the administrator, and the writer is UserA, so
        // none of them match.
        if (ReplaceFileAtomically("shared/p.twrk", "the project").Code != ForeignLinkCode) {
            ::_exit(1);
        }
        if (ReplaceFileAtomically("shared/own.twrk", "new project").Code != 0) {
            ::_exit(2);
        }
        ::_exit(0);
    }
    int status = 0;
    // A child exit code other than 0 names the step that failed, as listed above.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(tree.ReadFile("home-a/important.txt"), "A's secret");
    EXPECT_EQ(tree.ReadFile("home-a/own.twrk"), "new project");
    struct stat facts { };
    ASSERT_EQ(::stat(project.c_str(), &facts), 0);
    // The rewritten project file is owned by UserA, the user who saved it.
    EXPECT_EQ(facts.st_uid, UserA);
    EXPECT_TRUE(IsLinkTo(planted, "../home-a/important.txt"));
    EXPECT_TRUE(IsLinkTo(own, "../home-a/own.twrk"));
    // The shared folder holds exactly the two links and no temporary file.
    EXPECT_EQ(NamesIn(tree.Path("shared")), (std::vector<std::string> {"own.twrk", "p.twrk"}));
}
