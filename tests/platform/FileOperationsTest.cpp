/*
 * Tests of moving, copying, deleting and renaming files so that no existing name is ever replaced:
 * DeleteFileOrRecycle, MoveFileTo, CopyFileTo, RenameNoReplace, RenameAside and
 * FileOperationErrorText. Each operation returns 0, an errno value, or ChangedWhileCopiedCode when
 * the source changed while it was copied. Faults come from TSysCalls subclasses installed for the
 * life of a TScopedSysCalls. TFaultyCalls fails chosen calls after a set number of good ones.
 * TCaseBlindFileSystem imitates a file system with no no-replace rename, no hard links and
 * case-folded names. After each operation the real tree is checked: the target is whole or absent,
 * no part file remains and the source keeps its bytes.
 */
#include "platform/FileOperations.h"

#include "platform/SysCalls.h"
#include "tests/platform/PrivateTmpfs.h"
#include "tests/support/TempTree.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

using platform::CopyFileTo;
using platform::DeleteFileOrRecycle;
using platform::FileOperationErrorText;
using platform::MoveFileTo;
using testing_support::NamesIn;
using testing_support::TTempTree;

namespace {

enum class TOperation { Move, Copy };

// Gives the label used in the scoped trace.
const char* OperationName(TOperation operation)
{
    return operation == TOperation::Move ? "move" : "copy";
}

// A single dispatch, so one table of cases can run for both operations.
int Perform(TOperation operation, const std::string& source, const std::string& target)
{
    return operation == TOperation::Move ? MoveFileTo(source, target) : CopyFileTo(source, target);
}

// Uses lstat so the link itself is seen, dangling or not; any failure counts as no link.
bool IsLink(const std::string& path)
{
    struct stat info { };
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// Follows links. A failed stat counts as a non-fatal failure and returns a zeroed struct.
struct stat StatOf(const std::string& path)
{
    struct stat info { };
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info;
}

// Makes chosen calls fail the way a full disk, a refused rename or a protected source
// would; every other call goes through.
class TFaultyCalls : public platform::TSysCalls {
public:
    int RenameError = 0; // every rename fails with this
    int RangeError = 0; // copy_file_range fails with this after RangeCallsBefore
    int RangeCallsBefore = 0; // successful copy_file_range calls (64 KiB each) first
    int WriteError = 0; // pwrite fails with this after WriteCallsBefore calls
    int WriteCallsBefore = 0;
    // futimens fails with TimesError, and fsync with FsyncError; zero leaves the call alone.
    int TimesError = 0;
    int ModeError = 0; // fchmod fails with this
    int OwnerError = 0; // fchown fails with this
    int XattrError = 0; // setting an extended attribute fails with this
    int FsyncError = 0;
    std::string UnlinkRefusedPath; // unlink of this path fails with EACCES
    int SymlinkError = 0;
    // Appended to the file (by its path, outside these calls) at the first copy step: a source
    // that grows while it is copied.
    std::string GrowingPath;

    int Rename(const char* from, const char* to, unsigned flags) override
    {
        // A copy's own part file, beside its target, still takes the target's name.
        if (RenameError != 0 && std::string(from).find(platform::PartSuffix) == std::string::npos) {
            errno = RenameError;
            return -1;
        }
        return TSysCalls::Rename(from, to, flags);
    }
    int Link(const char* from, const char* to) override
    {
        // With EXDEV the hard-link path fails too, so nothing but a copy remains, just as across
        // file systems.
        if (RenameError == EXDEV) {
            errno = EXDEV;
            return -1;
        }
        return TSysCalls::Link(from, to);
    }
    ssize_t CopyFileRange(int inFd, off_t* inOffset, int outFd, off_t* outOffset, std::size_t count,
        unsigned flags) override
    {
        // Runs only once because the path is cleared. Four bytes are appended to the source before
        // the first copy step goes ahead.
        if (!GrowingPath.empty()) {
            const int fd = ::open(GrowingPath.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
            EXPECT_EQ(::write(fd, "more", 4), 4);
            ::close(fd);
            GrowingPath.clear();
        }
        // FRangeCalls counts every call. With RangeCallsBefore 3, the first three calls succeed
        // and the fourth fails.
        if (RangeError != 0 && FRangeCalls++ >= RangeCallsBefore) {
            errno = RangeError;
            return -1;
        }
        // While a fault is armed, each call copies at most 65536 bytes. Three good calls then move
        // 196608 bytes of the 3145733-byte source before the failure. Without a fault the request
        // passes through unchanged.
        std::size_t limited = RangeError != 0 && count > 65536 ? 65536 : count;
        return TSysCalls::CopyFileRange(inFd, inOffset, outFd, outOffset, limited, flags);
    }
    ssize_t PWrite(int fd, const void* buffer, std::size_t count, off_t offset) override
    {
        // The first WriteCallsBefore pwrite calls succeed; every later one fails.
        if (WriteError != 0 && FWriteCalls++ >= WriteCallsBefore) {
            errno = WriteError;
            return -1;
        }
        return TSysCalls::PWrite(fd, buffer, count, offset);
    }
    int Futimens(int fd, const struct timespec times[2]) override
    {
        if (TimesError != 0) {
            errno = TimesError;
            return -1;
        }
        return TSysCalls::Futimens(fd, times);
    }
    int Fchmod(int fd, mode_t mode) override
    {
        if (ModeError != 0) {
            errno = ModeError;
            return -1;
        }
        return TSysCalls::Fchmod(fd, mode);
    }
    int Fchown(int fd, uid_t owner, gid_t group) override
    {
        if (OwnerError != 0) {
            errno = OwnerError;
            return -1;
        }
        return TSysCalls::Fchown(fd, owner, group);
    }
    int FSetXattr(int fd, const char* name, const void* value, std::size_t size, int flags) override
    {
        if (XattrError != 0) {
            errno = XattrError;
            return -1;
        }
        return TSysCalls::FSetXattr(fd, name, value, size, flags);
    }
    int Fsync(int fd) override
    {
        if (FsyncError != 0) {
            errno = FsyncError;
            return -1;
        }
        return TSysCalls::Fsync(fd);
    }
    int Symlink(const char* target, const char* path) override
    {
        if (SymlinkError != 0) {
            errno = SymlinkError;
            return -1;
        }
        return TSysCalls::Symlink(target, path);
    }
    int Unlink(const char* path) override
    {
        // Only this exact path string is refused; unlinks of other names, such as a copy's own
        // cleanup, still work.
        if (!UnlinkRefusedPath.empty() && UnlinkRefusedPath == path) {
            errno = EACCES;
            return -1;
        }
        return TSysCalls::Unlink(path);
    }

private:
    int FRangeCalls = 0;
    int FWriteCalls = 0;
};

// A file system below Root with no rename that refuses an existing name (the flag is refused
// with EINVAL), no hard links (EPERM) and names that differ only in letter case taken as one,
// as FAT and phone storage have them: every name below Root is used in lower case.
class TCaseBlindFileSystem : public platform::TSysCalls {
public:
    explicit TCaseBlindFileSystem(std::string root)
        : FRoot(std::move(root))
    { }

    // Runs before each plain rename (with the paths as given); a non-zero result fails the
    // rename with that code.
    std::function<int(const std::string& from, const std::string& to)> BeforeRename;
    // A plain rename onto any existing name fails with EEXIST, as some FUSE file systems do.
    bool RefusesExistingNames = false;

    int Rename(const char* from, const char* to, unsigned flags) override
    {
        // A no-replace rename (any non-zero flags) is rejected before the hook runs, so
        // BeforeRename sees only plain renames.
        if (flags != 0) {
            errno = EINVAL;
            return -1;
        }
        // The hook gets the paths as the caller gave them, before folding. A thread can block here
        // to widen the gap between any check and the rename.
        if (BeforeRename) {
            if (const int error = BeforeRename(from, to)) {
                errno = error;
                return -1;
            }
        }
        // Folding maps both names to lower case below the root, so "t/A.BIN" and "t/a.bin" are one
        // file, and a plain rename onto either replaces it.
        const std::string target = Fold(to);
        struct stat existing { };
        // lstat on the folded name, so a link there also counts as existing.
        if (RefusesExistingNames && ::lstat(target.c_str(), &existing) == 0) {
            errno = EEXIST;
            return -1;
        }
        return TSysCalls::Rename(Fold(from).c_str(), target.c_str(), 0);
    }
    int Link(const char*, const char*) override
    {
        errno = EPERM;
        return -1;
    }
    int Statx(int dirfd, const char* path, int flags, unsigned mask, struct statx* out) override
    {
        // Every call that takes a path folds it, so lookups, creations and removals reach the same
        // file the renames do.
        return TSysCalls::Statx(dirfd, Fold(path).c_str(), flags, mask, out);
    }
    int Open(const char* path, int flags, mode_t mode) override
    {
        return TSysCalls::Open(Fold(path).c_str(), flags, mode);
    }
    int Mkdir(const char* path, mode_t mode) override
    {
        return TSysCalls::Mkdir(Fold(path).c_str(), mode);
    }
    int Unlink(const char* path) override { return TSysCalls::Unlink(Fold(path).c_str()); }
    int Rmdir(const char* path) override { return TSysCalls::Rmdir(Fold(path).c_str()); }

    // The path as this file system keeps it.
    std::string Fold(const std::string& path) const
    {
        // A path that does not start with the root's text passes unchanged. Worked: with root
        // "/r", "/r/t/A.BIN" becomes "/r/t/a.bin", and the root's own letters are never changed.
        if (path.compare(0, FRoot.size(), FRoot) != 0) {
            return path;
        }
        std::string folded = path;
        for (std::size_t i = FRoot.size(); i < folded.size(); ++i) {
            folded[i] = char(std::tolower(static_cast<unsigned char>(folded[i])));
        }
        return folded;
    }

private:
    std::string FRoot;
};

std::string ReadWhole(const std::string& path)
{
    // Reads the raw bytes; a missing file gives an empty string.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every extended attribute of a file, ACLs among them, by name.
std::map<std::string, std::string> AttributesOf(const std::string& path)
{
    // llistxattr fills one buffer with names, each ended by a NUL byte. The loop reads each name
    // up to its NUL and steps past it. Both calls act on a link itself, not its target, and 64 KiB
    // bounds the name list and each value.
    std::map<std::string, std::string> attributes;
    std::string names(65536, '\0');
    const ssize_t length = ::llistxattr(path.c_str(), names.data(), names.size());
    // A length of zero or less (no attributes, or an error) gives an empty map.
    for (std::size_t start = 0; length > 0 && start < std::size_t(length);) {
        const std::string name(names.c_str() + start);
        start += name.size() + 1;
        std::string value(65536, '\0');
        const ssize_t size = ::lgetxattr(path.c_str(), name.c_str(), value.data(), value.size());
        // A failed read stores an empty value under the name, not a missing entry.
        attributes[name] = value.substr(0, size < 0 ? 0 : std::size_t(size));
    }
    return attributes;
}

void SetAttribute(const std::string& path, const std::string& name, const std::string& value)
{
    // A fatal assertion here returns only from this helper; the calling test goes on.
    ASSERT_EQ(::setxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0), 0)
        << name << " on " << path << ": " << std::strerror(errno);
}

// The bytes of an access ACL (system.posix_acl_access) that gives the owner read and write,
// user reader and the owning group read, and others nothing: mode 0640 with one named user.
// The format: version 2, then entries of tag, permissions and id (little-endian), by tag.
std::string AclGrantingRead(std::uint32_t reader)
{
    std::string bytes;
    // Writes the low size bytes of the value, lowest first, so put(2, 4) gives 02 00 00 00.
    const auto put = [&bytes](std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i) {
            bytes += char((value >> (8 * i)) & 0xFF);
        }
    };
    constexpr std::uint32_t Anyone = 0xFFFFFFFF;
    put(2, 4);
    const std::uint32_t entries[][3] = {{0x01, 6, Anyone}, {0x02, 4, reader}, {0x04, 4, Anyone},
        {0x10, 4, Anyone}, {0x20, 0, Anyone}};
    for (const auto& entry : entries) {
        put(entry[0], 2);
        put(entry[1], 2);
        put(entry[2], 4);
    }
    return bytes;
}

} // namespace

TEST(DeleteFileOrRecycle, PermanentDeleteRemovesAReadOnlyFile)
{
    TTempTree tree;
    tree.AddFile("keep/locked.txt", "data");
    tree.SetMode("keep/locked.txt", 0444);
    // The false argument deletes permanently. Mode 0444 does not stop it, since removing a name
    // depends on the folder, not on the file's own mode.
    EXPECT_EQ(DeleteFileOrRecycle(tree.Path("keep/locked.txt"), false), 0);
    EXPECT_FALSE(tree.Exists("keep/locked.txt"));
}

TEST(DeleteFileOrRecycle, PermanentDeleteOfALinkRemovesOnlyTheLink)
{
    TTempTree tree;
    tree.AddFile("target.txt", "precious");
    tree.AddFolder("folder");
    tree.AddFile("folder/inside.txt", "also precious");
    tree.AddSymlink("to-file", tree.Path("target.txt"));
    tree.AddSymlink("to-folder", tree.Path("folder"));
    tree.AddSymlink("dangling", tree.Path("nowhere"));

    // Each deletion must remove only the link; the file and the folder's content it leads to stay.
    for (const char* link : {"to-file", "to-folder", "dangling"}) {
        EXPECT_EQ(DeleteFileOrRecycle(tree.Path(link), false), 0) << link;
        EXPECT_FALSE(IsLink(tree.Path(link))) << link;
    }
    EXPECT_EQ(tree.ReadFile("target.txt"), "precious");
    EXPECT_EQ(tree.ReadFile("folder/inside.txt"), "also precious");
}

TEST(DeleteFileOrRecycle, PermanentDeleteReportsWhatStoppedIt)
{
    TTempTree tree;
    tree.AddFolder("folder");
    EXPECT_EQ(DeleteFileOrRecycle(tree.Path("missing.txt"), false), ENOENT);
    // A folder is refused with EISDIR and left in place.
    EXPECT_EQ(DeleteFileOrRecycle(tree.Path("folder"), false), EISDIR);
    EXPECT_TRUE(tree.Exists("folder"));
}

TEST(MoveAndCopy, NeverReplaceAnExistingTarget)
{
    struct TCase {
        const char* Name;
        TOperation Operation;
        std::function<std::string(TTempTree&)> MakeTarget; // returns the target path
    };
    // When the target is a dangling link, an operation that followed it would create "nowhere".
    // The checks require that the link stays and that nothing appears there. Moving or copying a
    // file onto itself is refused with EEXIST as well.
    const std::vector<TCase> cases = {
        {"move onto a file", TOperation::Move,
            [](TTempTree& tree) { return tree.AddFile("other/b.txt", "old content"); }},
        {"copy onto a file", TOperation::Copy,
            [](TTempTree& tree) { return tree.AddFile("other/b.txt", "old content"); }},
        {"move onto a dangling link", TOperation::Move,
            [](TTempTree& tree) { return tree.AddSymlink("other/b.txt", tree.Path("nowhere")); }},
        {"copy onto a dangling link", TOperation::Copy,
            [](TTempTree& tree) { return tree.AddSymlink("other/b.txt", tree.Path("nowhere")); }},
        {"move onto itself", TOperation::Move, [](TTempTree& tree) { return tree.Path("a.txt"); }},
        {"copy onto itself", TOperation::Copy, [](TTempTree& tree) { return tree.Path("a.txt"); }},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Name);
        TTempTree tree;
        std::string source = tree.AddFile("a.txt", "new content");
        std::string target = test.MakeTarget(tree);
        // Recorded beforehand, since after a wrong replacement the link could no longer be told
        // apart.
        bool targetWasLink = IsLink(target);

        EXPECT_EQ(Perform(test.Operation, source, target), EEXIST);
        EXPECT_EQ(tree.ReadFile("a.txt"), "new content");
        // When source and target are one path, the source check above already covers it.
        if (target != source) {
            if (targetWasLink) {
                EXPECT_TRUE(IsLink(target));
                EXPECT_FALSE(tree.Exists("nowhere"));
            } else {
                EXPECT_EQ(tree.ReadFile("other/b.txt"), "old content");
            }
        }
    }
}

TEST(MoveAndCopy, WhereRenameCannotRefuseToReplaceTheTargetStillSurvives)
{
    // Some file systems reject the no-replace rename (EINVAL); a hard link then refuses an
    // existing name just as atomically. Where there are no hard links either (EPERM), the
    // target is looked for before the plain rename, which would replace it.
    class TNoAtomicRename : public platform::TSysCalls {
    public:
        int Rename(const char* from, const char* to, unsigned flags) override
        {
            if (flags != 0) {
                errno = EINVAL;
                return -1;
            }
            return TSysCalls::Rename(from, to, flags);
        }
        int Link(const char* from, const char* to) override
        {
            if (NoHardLinks) {
                errno = EPERM;
                return -1;
            }
            return TSysCalls::Link(from, to);
        }
        bool NoHardLinks = false;
    };
    // Covers both fallbacks: the hard-link refusal of an existing name, and a look for the target
    // before the plain rename when there are no hard links.
    for (const bool noHardLinks : {false, true}) {
        SCOPED_TRACE(noHardLinks ? "no hard links" : "hard links");
        TNoAtomicRename calls;
        calls.NoHardLinks = noHardLinks;
        platform::TScopedSysCalls scope(calls);

        TTempTree tree;
        std::string source = tree.AddFile("a.txt", "new content");
        std::string existing = tree.AddFile("b.txt", "old content");
        EXPECT_EQ(MoveFileTo(source, existing), EEXIST);
        EXPECT_EQ(tree.ReadFile("a.txt"), "new content");
        EXPECT_EQ(tree.ReadFile("b.txt"), "old content");

        // A move to a free name must still succeed on either fallback, leaving no name at the
        // source.
        EXPECT_EQ(MoveFileTo(source, tree.Path("c.txt")), 0);
        EXPECT_FALSE(tree.Exists("a.txt"));
        EXPECT_EQ(tree.ReadFile("c.txt"), "new content");
    }
}

// Where a file system has neither a rename that refuses an existing name nor hard links, two
// renames onto names that it takes as one still never replace one another: the first takes
// the name before it renames, and the second, coming in between, is refused.
TEST(RenameNoReplace, TwoRenamesOnThreadsOntoNamesTakenAsOneNeverReplaceOneAnother)
{
    TTempTree tree;
    const std::string first = tree.AddFile("x/a.bin", "first");
    const std::string second = tree.AddFile("y/a.bin", "second");
    tree.AddFolder("t");
    // Only names below the tree's root are folded; the root's own path stays as it is.
    TCaseBlindFileSystem fileSystem(tree.Root());
    std::mutex lock;
    std::condition_variable changed;
    bool firstAtRename = false;
    bool secondDone = false;
    // The first rename waits, just before it renames, until the second has run to its end.
    fileSystem.BeforeRename = [&](const std::string& from, const std::string&) {
        // Only the first source waits; the second rename passes through the hook at once.
        if (from == first) {
            std::unique_lock held(lock);
            firstAtRename = true;
            changed.notify_all();
            // The 60-second bound keeps the test from hanging if the second thread never ends; the
            // result checks below then show the failure.
            changed.wait_for(held, std::chrono::seconds(60), [&] { return secondDone; });
        }
        return 0;
    };
    platform::TScopedSysCalls scope(fileSystem);
    int firstResult = -1;
    int secondResult = -1;
    std::thread firstThread(
        [&] { firstResult = platform::RenameNoReplace(first, tree.Path("t/A.BIN")); });
    std::thread secondThread([&] {
        {
            std::unique_lock held(lock);
            // The second rename starts only once the first has reached its rename, so it runs
            // entirely inside that gap.
            changed.wait_for(held, std::chrono::seconds(60), [&] { return firstAtRename; });
        }
        secondResult = platform::RenameNoReplace(second, tree.Path("t/a.bin"));
        std::lock_guard held(lock);
        secondDone = true;
        changed.notify_all();
    });
    firstThread.join();
    secondThread.join();

    // The first wins and the second is refused with EEXIST. t holds one entry with the first
    // file's bytes, and the second source is left where it was.
    EXPECT_EQ(firstResult, 0);
    EXPECT_EQ(secondResult, EEXIST);
    EXPECT_EQ(NamesIn(tree.Path("t")), std::vector<std::string> {"a.bin"});
    EXPECT_EQ(tree.ReadFile("t/a.bin"), "first");
    EXPECT_EQ(tree.ReadFile("y/a.bin"), "second");
}

// On such a file system a rename replaces nothing, leaves nothing of its own behind, and tells
// why it failed: the target is never replaced, neither a name taken already nor one that
// another program makes exclusively while the rename is under way.
TEST(RenameNoReplace, WithoutAnAtomicRenameNothingIsReplacedAndNothingLeftBehind)
{
    struct TCase {
        const char* Name;
        bool Folder; // the source is a folder with a file in it
        std::string Target; // below t/
        std::vector<std::string> Taken; // below t/, holding "old"
        int RenameError; // the plain rename fails with this
        bool RefusesExistingNames;
        bool MadeMeanwhile; // another program makes the target exclusively meanwhile
        int Expected;
    };
    // A name taken in another letter case must give EEXIST. An error given by the hook comes back
    // unchanged. In every case the name check below rejects any extra entry the rename might leave
    // in t.
    const std::vector<TCase> cases = {
        {"a free name", false, "B.txt", {}, 0, false, false, 0},
        {"a folder to a free name", true, "D", {}, 0, false, false, 0},
        {"a name taken in another letter case", false, "B.TXT", {"b.txt"}, 0, false, false, EEXIST},
        {"a folder to a name taken in another letter case", true, "D", {"d"}, 0, false, false,
            EEXIST},
        {"a name made meanwhile", false, "B.txt", {}, 0, false, true, 0},
        {"a rename that fails", false, "B.txt", {}, EIO, false, false, EIO},
        {"a folder's rename that fails", true, "D", {}, EACCES, false, false, EACCES},
        {"a file system that renames onto no existing name", false, "B.txt", {}, 0, true, false, 0},
        {"a folder there", true, "D", {}, 0, true, false, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TTempTree tree;
        // A folder source is made by adding a file inside it.
        const std::string source =
            c.Folder ? tree.Path("s/folder") : tree.AddFile("s/file.txt", "mine");
        if (c.Folder) {
            tree.AddFile("s/folder/inside.txt", "mine");
        }
        tree.AddFolder("t");
        for (const std::string& taken : c.Taken) {
            tree.AddFile("t/" + taken, "old");
        }
        TCaseBlindFileSystem fileSystem(tree.Root());
        fileSystem.RefusesExistingNames = c.RefusesExistingNames;
        bool madeMeanwhile = false;
        // The hook may run for more than one rename. The other program's file is made at most
        // once, with O_EXCL so it never overwrites anything, and only if the folded name is free
        // at that moment.
        fileSystem.BeforeRename = [&](const std::string&, const std::string& to) {
            if (c.MadeMeanwhile && !madeMeanwhile) {
                const int fd = ::open(
                    fileSystem.Fold(to).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
                if (fd >= 0) {
                    madeMeanwhile = true;
                    EXPECT_EQ(::write(fd, "theirs", 6), 6);
                    ::close(fd);
                }
            }
            // A non-zero RenameError fails every plain rename with that error.
            return c.RenameError;
        };
        int result = -1;
        {
            platform::TScopedSysCalls scope(fileSystem);
            result = platform::RenameNoReplace(source, tree.Path("t/" + c.Target));
        }
        EXPECT_EQ(result, c.Expected);
        // The target path as the file system keeps it, so "t/B.txt" lives at "t/b.txt".
        const std::string kept = fileSystem.Fold(tree.Path("t/" + c.Target));
        std::vector<std::string> expectedNames = c.Taken;
        // When another program took the name, only its bytes must survive; where the source ended
        // up is not checked.
        if (madeMeanwhile) {
            EXPECT_EQ(ReadWhole(kept), "theirs") << "another program's file was replaced";
        } else if (result == 0) {
            const std::string moved = c.Folder ? kept + "/inside.txt" : kept;
            EXPECT_EQ(ReadWhole(moved), "mine");
            EXPECT_FALSE(tree.Exists(c.Folder ? "s/folder" : "s/file.txt"));
        } else {
            EXPECT_EQ(tree.ReadFile(c.Folder ? "s/folder/inside.txt" : "s/file.txt"), "mine");
        }
        // t must hold exactly the taken names, plus the target's folded name when something sits
        // there.
        if (result == 0 || madeMeanwhile) {
            expectedNames.push_back(kept.substr(kept.rfind('/') + 1));
        }
        std::sort(expectedNames.begin(), expectedNames.end());
        EXPECT_EQ(NamesIn(tree.Path("t")), expectedNames);
        for (const std::string& taken : c.Taken) {
            EXPECT_EQ(ReadWhole(tree.Path("t/" + taken)), "old");
        }
    }
}

TEST(MoveFileTo, ALinkMovedAcrossFileSystemsEndsInExactlyOnePlace)
{
    struct TCase {
        const char* Name;
        int SymlinkError;
        bool RefuseRemoval;
        int Expected;
    };
    // With EXDEV the link is made anew at the target and the old one is removed. When making the
    // new link fails, that error is returned. When the old link cannot be removed, the move gives
    // EACCES and the new link must be gone again.
    const std::vector<TCase> cases = {
        {"moved", 0, false, 0},
        {"the new link cannot be made", EACCES, false, EACCES},
        {"the old link cannot be removed", 0, true, EACCES},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Name);
        TTempTree tree;
        tree.AddFile("target.txt", "x");
        const std::string source = tree.AddSymlink("a-link", "target.txt");
        const std::string moved = tree.Path("other/a-link");
        TFaultyCalls calls;
        calls.RenameError = EXDEV;
        calls.SymlinkError = test.SymlinkError;
        if (test.RefuseRemoval) {
            calls.UnlinkRefusedPath = source;
        }
        {
            platform::TScopedSysCalls scope(calls);
            EXPECT_EQ(MoveFileTo(source, moved), test.Expected);
        }
        // Exactly one of the two paths is a link, whichever way the move ends.
        EXPECT_NE(IsLink(source), IsLink(moved)) << "the link is in exactly one place";
        EXPECT_EQ(IsLink(moved), test.Expected == 0);
        EXPECT_EQ(tree.ReadFile("target.txt"), "x");
    }
}

TEST(MoveAndCopy, MissingTargetFoldersAreCreated)
{
    for (TOperation operation : {TOperation::Move, TOperation::Copy}) {
        SCOPED_TRACE(OperationName(operation));
        TTempTree tree;
        std::string source = tree.AddFileOfSize("from/photo.jpg", 5000, 3);
        std::string content = tree.ReadFile("from/photo.jpg");
        // None of "to", "deep" or "er" exists beforehand; all three levels must be made.
        EXPECT_EQ(Perform(operation, source, tree.Path("to/deep/er/photo.jpg")), 0);
        EXPECT_EQ(tree.ReadFile("to/deep/er/photo.jpg"), content);
        EXPECT_EQ(tree.Exists("from/photo.jpg"), operation == TOperation::Copy);
    }
}

TEST(MoveAndCopy, AFileInTheWayOfTheTargetFolderIsAnError)
{
    for (TOperation operation : {TOperation::Move, TOperation::Copy}) {
        SCOPED_TRACE(OperationName(operation));
        TTempTree tree;
        std::string source = tree.AddFile("a.txt", "content");
        tree.AddFile("to", "a file, not a folder");
        // "to" is a file, so making a folder below it fails with ENOTDIR, and neither file
        // changes.
        EXPECT_EQ(Perform(operation, source, tree.Path("to/sub/a.txt")), ENOTDIR);
        EXPECT_EQ(tree.ReadFile("a.txt"), "content");
        EXPECT_EQ(tree.ReadFile("to"), "a file, not a folder");
    }
}

TEST(CopyFileTo, KeepsContentModeAndTimes)
{
    // How copy_file_range behaves: as the kernel does, not at all (the plain read-and-write
    // loop does the work), or ending early after some bytes as a few file systems do (the
    // loop must go on from there).
    enum class TRange { Native, Unsupported, EndsEarly };
    class TRangeCalls : public platform::TSysCalls {
    public:
        explicit TRangeCalls(TRange range)
            : FRange(range)
        { }
        ssize_t CopyFileRange(int inFd, off_t* inOffset, int outFd, off_t* outOffset,
            std::size_t count, unsigned flags) override
        {
            // EXDEV from copy_file_range makes the copy fall back to reading and writing.
            if (FRange == TRange::Unsupported) {
                errno = EXDEV;
                return -1;
            }
            // Each call asks for 100000 bytes, and once that many are done it returns 0 even
            // though bytes remain. Worked: of 3145745 bytes, the loop must go on to read and write
            // the other 3045745.
            if (FRange == TRange::EndsEarly) {
                if (FDone >= 100000) {
                    return 0;
                }
                count = 100000;
            }
            ssize_t copied =
                TSysCalls::CopyFileRange(inFd, inOffset, outFd, outOffset, count, flags);
            FDone += copied > 0 ? copied : 0;
            return copied;
        }

    private:
        TRange FRange;
        ssize_t FDone = 0;
    };
    struct TCase {
        const char* Name;
        std::int64_t Size;
        unsigned Mode;
        TRange Range;
    };
    // 3 * 1024 * 1024 + 17 = 3145745 bytes, more than one copy step. The mode 0444 must not stop
    // the copy from writing its own bytes.
    const std::vector<TCase> cases = {
        {"empty file", 0, 0600, TRange::Native},
        {"small read-only file", 100, 0444, TRange::Native},
        {"file larger than one copy step", 3 * 1024 * 1024 + 17, 0750, TRange::Native},
        {"by reading and writing", 3 * 1024 * 1024 + 17, 0640, TRange::Unsupported},
        {"by reading and writing after an early end", 3 * 1024 * 1024 + 17, 0644,
            TRange::EndsEarly},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Name);
        TTempTree tree;
        tree.AddFileOfSize("a.bin", test.Size, 9);
        tree.SetMode("a.bin", test.Mode);
        // Both times must come back on the copy to the nanosecond.
        tree.SetTimes("a.bin", 1500000000, 1600000000, 123456789, 987654321);

        TRangeCalls calls(test.Range);
        {
            platform::TScopedSysCalls scope(calls);
            ASSERT_EQ(CopyFileTo(tree.Path("a.bin"), tree.Path("b.bin")), 0);
        }
        struct stat copy = StatOf(tree.Path("b.bin"));
        EXPECT_EQ(copy.st_mode & 07777, test.Mode);
        EXPECT_EQ(copy.st_mtim.tv_sec, 1600000000);
        EXPECT_EQ(copy.st_mtim.tv_nsec, 987654321);
        EXPECT_EQ(copy.st_atim.tv_sec, 1500000000);
        EXPECT_EQ(copy.st_atim.tv_nsec, 123456789);
        EXPECT_EQ(tree.ReadFile("b.bin"), tree.ReadFile("a.bin"));
    }
}

TEST(CopyFileTo, SetIdBitsStayOnlyWhenTheCopyKeepsTheOwner)
{
    TTempTree tree;
    tree.AddFile("own", "x");
    tree.SetMode("own", 04755);
    ASSERT_EQ(CopyFileTo(tree.Path("own"), tree.Path("own-copy")), 0);
    // A set-user-ID file copied by its own owner keeps 04755.
    EXPECT_EQ(StatOf(tree.Path("own-copy")).st_mode & 07777, 04755u);

    if (::geteuid() != 0) {
        GTEST_SKIP() << "only the administrator can give a file to another user";
    }
    // Another user's set-user-id program copied by the administrator must not become a
    // set-user-id program of the administrator.
    tree.AddFile("theirs", "x");
    // The owner is changed before the mode is set, since chown clears a file's set-ID bits.
    ASSERT_EQ(::chown(tree.Path("theirs").c_str(), 65534, 65534), 0);
    tree.SetMode("theirs", 06755);
    ASSERT_EQ(CopyFileTo(tree.Path("theirs"), tree.Path("theirs-copy")), 0);
    // Both set-ID bits are dropped: 06755 becomes 0755.
    EXPECT_EQ(StatOf(tree.Path("theirs-copy")).st_mode & 07777, 0755u);
}

TEST(CopyFileTo, OnlyRegularFilesAreCopied)
{
    TTempTree tree;
    tree.AddFolder("folder");
    tree.AddFifo("pipe");
    EXPECT_EQ(CopyFileTo(tree.Path("folder"), tree.Path("out1")), EISDIR);
    // A fifo gives EINVAL and a missing source gives ENOENT. No output name is made in any of the
    // three cases.
    EXPECT_EQ(CopyFileTo(tree.Path("pipe"), tree.Path("out2")), EINVAL);
    EXPECT_EQ(CopyFileTo(tree.Path("missing"), tree.Path("out3")), ENOENT);
    EXPECT_FALSE(tree.Exists("out1"));
    EXPECT_FALSE(tree.Exists("out2"));
    EXPECT_FALSE(tree.Exists("out3"));
}

TEST(MoveAndCopy, AFailurePartWayLeavesNoPartialTargetAndTheSourceIntact)
{
    struct TCase {
        const char* Name;
        TOperation Operation;
        std::function<void(TFaultyCalls&)> Arrange;
        int Expected;
    };
    const std::vector<TCase> cases = {
        {"copy: the disk fills during copy_file_range", TOperation::Copy,
            [](TFaultyCalls& calls) {
                // Three good 64 KiB steps (196608 bytes), then ENOSPC in the middle of the file.
                calls.RangeError = ENOSPC;
                calls.RangeCallsBefore = 3;
            },
            ENOSPC},
        {"copy: the disk fills during plain writes", TOperation::Copy,
            [](TFaultyCalls& calls) {
                // ENOSYS on the very first copy_file_range forces plain writes; one pwrite passes
                // and the second fails.
                calls.RangeError = ENOSYS;
                calls.WriteError = ENOSPC;
                calls.WriteCallsBefore = 1;
            },
            ENOSPC},
        {"copy: the times cannot be kept", TOperation::Copy,
            [](TFaultyCalls& calls) { calls.TimesError = EIO; }, EIO},
        {"copy: the mode cannot be set for want of the disk", TOperation::Copy,
            [](TFaultyCalls& calls) { calls.ModeError = EIO; }, EIO},
        {"move to a drive without modes: the disk fills", TOperation::Move,
            [](TFaultyCalls& calls) {
                // EXDEV on both rename and link turns the move into a copy. fchmod's ENOSYS is
                // taken as "no modes here", so the full disk is the error that counts.
                calls.RenameError = EXDEV;
                calls.ModeError = ENOSYS;
                calls.RangeError = EXDEV;
                calls.WriteError = ENOSPC;
                calls.WriteCallsBefore = 2;
            },
            ENOSPC},
        {"move to a drive without modes: the source grows while it is copied", TOperation::Move,
            [](TFaultyCalls& calls) {
                calls.RenameError = EXDEV;
                calls.ModeError = ENOSYS;
                // Set only as a flag; the loop below swaps it for the full source path.
                calls.GrowingPath = "a.bin";
            },
            platform::ChangedWhileCopiedCode},
        {"move across file systems: the disk fills", TOperation::Move,
            [](TFaultyCalls& calls) {
                calls.RenameError = EXDEV;
                calls.RangeError = EXDEV;
                calls.WriteError = ENOSPC;
                calls.WriteCallsBefore = 2;
            },
            ENOSPC},
        {"move across file systems: the copy cannot be flushed", TOperation::Move,
            [](TFaultyCalls& calls) {
                calls.RenameError = EXDEV;
                // The bytes are all written, but fsync fails with EIO, so no target may appear.
                calls.FsyncError = EIO;
            },
            EIO},
        {"copy: the source grows while it is copied", TOperation::Copy,
            [](TFaultyCalls& calls) { calls.GrowingPath = "a.bin"; },
            platform::ChangedWhileCopiedCode},
        {"move across file systems: the source grows while it is copied", TOperation::Move,
            [](TFaultyCalls& calls) {
                calls.RenameError = EXDEV;
                calls.GrowingPath = "a.bin";
            },
            platform::ChangedWhileCopiedCode},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Name);
        TTempTree tree;
        std::string source = tree.AddFileOfSize("a.bin", 3 * 1024 * 1024 + 5, 4);
        std::string target = tree.Path("out/a.bin");
        TFaultyCalls calls;
        test.Arrange(calls);
        // Noted before the path is rewritten, since the expected source content depends on it.
        const bool grows = !calls.GrowingPath.empty();
        if (grows) {
            calls.GrowingPath = source;
        }
        {
            platform::TScopedSysCalls scope(calls);
            EXPECT_EQ(Perform(test.Operation, source, target), test.Expected);
        }
        // Whatever failed, neither the target nor its part file remains.
        EXPECT_FALSE(tree.Exists("out/a.bin"));
        EXPECT_FALSE(tree.Exists("out/a.bin" + std::string(platform::PartSuffix)));
        // Regenerated with the same size and seed as the source, plus the four bytes appended
        // where the source grew.
        std::vector<std::uint8_t> expected = TTempTree::MakeContent(3 * 1024 * 1024 + 5, 4);
        EXPECT_EQ(tree.ReadFile("a.bin"),
            std::string(expected.begin(), expected.end()) + (grows ? "more" : ""));
    }
}

TEST(MoveFileTo, AcrossFileSystemsCopiesThenRemovesTheSource)
{
    TTempTree tree;
    std::string source = tree.AddFileOfSize("a.bin", 200000, 6);
    tree.SetMode("a.bin", 0640);
    tree.SetTimes("a.bin", 1400000000, 1450000000, 0, 500);
    std::string before = tree.ReadFile("a.bin");

    TFaultyCalls calls;
    calls.RenameError = EXDEV;
    {
        platform::TScopedSysCalls scope(calls);
        // EXDEV forces a copy. The move must still succeed, remove the source, and keep the mode
        // and the write time down to 500 ns.
        ASSERT_EQ(MoveFileTo(source, tree.Path("other/a.bin")), 0);
    }
    EXPECT_FALSE(tree.Exists("a.bin"));
    struct stat moved = StatOf(tree.Path("other/a.bin"));
    EXPECT_EQ(moved.st_mode & 07777, 0640u);
    EXPECT_EQ(moved.st_mtim.tv_sec, 1450000000);
    EXPECT_EQ(moved.st_mtim.tv_nsec, 500);
    EXPECT_EQ(tree.ReadFile("other/a.bin"), before);
}

TEST(MoveAndCopy, ToAFileSystemThatKeepsNoModesTheFilesGoWithoutTheirMode)
{
    // FAT and exFAT, through the kernel or through FUSE, refuse a mode each in their own words.
    for (const int error : {ENOSYS, ENOTSUP, EOPNOTSUPP, EPERM}) {
        for (const TOperation operation : {TOperation::Move, TOperation::Copy}) {
            SCOPED_TRACE(
                std::string(OperationName(operation)) + ", fchmod gives " + std::to_string(error));
            TTempTree tree;
            std::string source = tree.AddFileOfSize("a.bin", 2 * 1024 * 1024 + 3, 5);
            tree.SetTimes("a.bin", 1400000000, 1450000000);
            std::string before = tree.ReadFile("a.bin");
            TFaultyCalls calls;
            calls.RenameError = EXDEV;
            calls.ModeError = error;
            {
                platform::TScopedSysCalls scope(calls);
                EXPECT_EQ(Perform(operation, source, tree.Path("usb/a.bin")), 0);
            }
            EXPECT_EQ(tree.ReadFile("usb/a.bin"), before);
            EXPECT_EQ(StatOf(tree.Path("usb/a.bin")).st_mtim.tv_sec, 1450000000);
            EXPECT_EQ(tree.Exists("a.bin"), operation == TOperation::Copy);
        }
    }
}

TEST(MoveFileTo, AcrossFileSystemsTheCopyGoesWhenTheSourceCannotBeRemoved)
{
    TTempTree tree;
    std::string source = tree.AddFile("a.txt", "only once");
    TFaultyCalls calls;
    calls.RenameError = EXDEV;
    calls.UnlinkRefusedPath = source;
    {
        platform::TScopedSysCalls scope(calls);
        // The source cannot be removed, so the move gives EACCES and takes its copy away again,
        // and the file stays in one place only.
        EXPECT_EQ(MoveFileTo(source, tree.Path("other/a.txt")), EACCES);
    }
    EXPECT_EQ(tree.ReadFile("a.txt"), "only once");
    EXPECT_FALSE(tree.Exists("other/a.txt"));
}

TEST(MoveFileTo, ASourceGoneOnceItWasCopiedIsSaidAsSuchAndTheCopyGoes)
{
    // The source's drive goes away once its bytes are copied: lazily unmounted (its path leads
    // nowhere) or its driver dead. The move says what the look at the source gave, never that
    // the file changed, and leaves no copy.
    class TSourceGoneAfterCopy : public TFaultyCalls {
    public:
        std::string Source;
        int GoneError = 0;
        // fsync on the copy marks its bytes as written; from then on every Statx on the source
        // path fails.
        int Fsync(int fd) override
        {
            FCopied = true;
            return TFaultyCalls::Fsync(fd);
        }
        int Statx(int dirfd, const char* path, int flags, unsigned mask, struct statx* out) override
        {
            if (FCopied && path == Source) {
                errno = GoneError;
                return -1;
            }
            return TFaultyCalls::Statx(dirfd, path, flags, mask, out);
        }

    private:
        bool FCopied = false;
    };
    for (const int error : {ENOENT, ENOTCONN, EIO}) {
        SCOPED_TRACE(error);
        TTempTree tree;
        const std::string source = tree.AddFileOfSize("a.bin", 100000, 3);
        TSourceGoneAfterCopy calls;
        calls.RenameError = EXDEV;
        calls.Source = source;
        calls.GoneError = error;
        {
            platform::TScopedSysCalls scope(calls);
            // The move returns that error exactly, not ChangedWhileCopiedCode.
            EXPECT_EQ(MoveFileTo(source, tree.Path("other/a.bin")), error);
        }
        EXPECT_FALSE(tree.Exists("other/a.bin"));
        EXPECT_FALSE(tree.Exists("other/a.bin" + std::string(platform::PartSuffix)));
        // Only the look at the source fails; the real file is still there.
        EXPECT_TRUE(tree.Exists("a.bin"));
    }
}

TEST(MoveFileTo, AcrossARealFileSystemBoundary)
{
    TTempTree tree;
    std::string source = tree.AddFileOfSize("a.bin", 300000, 8);
    tree.SetTimes("a.bin", 1300000000, 1350000000);
    std::string existing = tree.AddFile("b.txt", "stays here");
    std::string mountPoint = tree.AddFolder("mnt");
    std::string expected = tree.ReadFile("a.bin");

    // Failures are gathered as text and returned, and the result is checked outside the call.
    std::string result = testing_support::RunWithPrivateTmpfs(mountPoint, [&]() -> std::string {
        std::string failures;
        // Onto an existing file on the other side: refused, both stay.
        if (platform::CopyFileTo(existing, mountPoint + "/b.txt") != 0) {
            return "cannot prepare the existing target";
        }
        // The copy made above put b.txt on the other side, so the move across must refuse with
        // EEXIST and keep its source.
        if (int code = MoveFileTo(existing, mountPoint + "/b.txt"); code != EEXIST) {
            failures += "move onto an existing target gave " + std::to_string(code) + "; ";
        }
        if (::access(existing.c_str(), F_OK) != 0) {
            failures += "the source of the refused move is gone; ";
        }
        // "sub" does not exist on the tmpfs and must be made by the move.
        if (int code = MoveFileTo(source, mountPoint + "/sub/a.bin"); code != 0) {
            return failures + "move across file systems gave " + std::to_string(code);
        }
        if (::access(source.c_str(), F_OK) == 0) {
            failures += "the source is still there; ";
        }
        struct stat moved { };
        if (::stat((mountPoint + "/sub/a.bin").c_str(), &moved) != 0 ||
            moved.st_size != static_cast<off_t>(expected.size()) ||
            moved.st_mtim.tv_sec != 1350000000) {
            failures += "the moved file lost its size or time; ";
        }
        return failures;
    });
    if (result.rfind("SKIP: ", 0) == 0) {
        GTEST_SKIP() << "no private tmpfs mount here (" << result << ")";
    }
    EXPECT_EQ(result, "");
}

TEST(MoveFileTo, AcrossFileSystemsTheAdministratorKeepsOwnerGroupModeTimesAttributesAndAcl)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only the administrator can give files to other users";
    }
    // Other users' files, as a move on one file system keeps them: owner, group, mode with its
    // set-ID bits, times, extended attributes of every name space and the ACL.
    constexpr uid_t Owner = 12002;
    constexpr gid_t Shared = 12003;
    struct TFile {
        const char* Name;
        gid_t Group;
        unsigned Mode;
        std::map<std::string, std::string> Attributes;
    };
    const std::vector<TFile> files = {
        {"b_old.bin", Shared, 0640,
            {{"user.origin", "B's"}, {"system.posix_acl_access", AclGrantingRead(12001)}}},
        {"b_old2.bin", Owner, 04755, {}},
        {"b_group.bin", Shared, 02750, {{"trusted.note", "kept"}, {"user.empty", ""}}},
    };
    TTempTree tree;
    std::map<std::string, struct stat> before;
    for (const TFile& file : files) {
        // Attributes are set before the change of owner. The mode is set after it, since chown
        // clears set-ID bits such as those of 04755 and 02750.
        const std::string path = tree.AddFileOfSize(file.Name, 70000, 3);
        for (const auto& [name, value] : file.Attributes) {
            SetAttribute(path, name, value);
        }
        ASSERT_EQ(::chown(path.c_str(), Owner, file.Group), 0);
        tree.SetMode(file.Name, file.Mode);
        tree.SetTimes(file.Name, 1500000000, 1600000000, 111, 222);
        before[file.Name] = StatOf(path);
        // Confirms the source holds exactly the intended attributes, so any difference later comes
        // from the move.
        ASSERT_EQ(AttributesOf(path), file.Attributes) << file.Name;
    }
    std::string mountPoint = tree.AddFolder("mnt");

    std::string result = testing_support::RunWithPrivateTmpfs(mountPoint, [&]() -> std::string {
        // New files in the target folder take an ACL from its default ACL; a moved file keeps
        // exactly its own.
        const std::string target = mountPoint + "/target/";
        if (::mkdir(target.c_str(), 0755) != 0) {
            return "cannot make the target folder";
        }
        // The default ACL names a different reader, 12004, so a file that inherited it would not
        // match its own ACL. The result of setting it is ignored.
        const std::string inherited = AclGrantingRead(12004);
        ::setxattr(
            target.c_str(), "system.posix_acl_default", inherited.data(), inherited.size(), 0);
        std::string failures;
        for (const TFile& file : files) {
            const std::string from = tree.Path(file.Name);
            const std::string to = target + file.Name;
            // What this tmpfs cannot hold (user.* before Linux 6.6) must be named, not dropped.
            std::string expectedNotKept;
            // A probe file checks what this tmpfs accepts. Each refused attribute adds a text item
            // in the form the move is expected to give, in the map's name order.
            const std::string probe = mountPoint + "/probe";
            ::close(::open(probe.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
            for (const auto& [name, value] : file.Attributes) {
                if (::setxattr(probe.c_str(), name.c_str(), value.data(), value.size(), 0) != 0) {
                    expectedNotKept += std::string(expectedNotKept.empty() ? "" : ", ") +
                        (name == "system.posix_acl_access" ? "ACL" : "extended attribute " + name) +
                        " (" + FileOperationErrorText(errno) + ")";
                }
            }
            ::unlink(probe.c_str());
            platform::TNotKept notKept;
            // The check below compares Text with the expected items only, so this stale item must
            // be gone after the move.
            notKept.Items.push_back({"left", "from before"});
            if (int code = MoveFileTo(from, to, &notKept); code != 0) {
                failures +=
                    std::string(file.Name) + ": the move gave " + std::to_string(code) + "; ";
                continue;
            }
            const struct stat& was = before[file.Name];
            struct stat now { };
            // Moved means the target exists and the source does not.
            if (::stat(to.c_str(), &now) != 0 || ::access(from.c_str(), F_OK) == 0) {
                failures += std::string(file.Name) + ": not moved; ";
                continue;
            }
            if (now.st_uid != was.st_uid || now.st_gid != was.st_gid) {
                failures += std::string(file.Name) + ": owner " + std::to_string(now.st_uid) + ":" +
                    std::to_string(now.st_gid) + "; ";
            }
            if ((now.st_mode & 07777) != (was.st_mode & 07777)) {
                failures +=
                    std::string(file.Name) + ": mode " + std::to_string(now.st_mode & 07777) + "; ";
            }
            if (now.st_mtim.tv_sec != was.st_mtim.tv_sec ||
                now.st_mtim.tv_nsec != was.st_mtim.tv_nsec ||
                now.st_atim.tv_sec != was.st_atim.tv_sec ||
                now.st_atim.tv_nsec != was.st_atim.tv_nsec) {
                failures += std::string(file.Name) + ": times; ";
            }
            std::map<std::string, std::string> attributes = AttributesOf(to);
            // Attributes are compared only where the tmpfs accepted all of them.
            if (expectedNotKept.empty() && attributes != file.Attributes) {
                failures += std::string(file.Name) + ": other attributes (" +
                    std::to_string(attributes.size()) + "); ";
            }
            if (notKept.Text() != expectedNotKept) {
                failures += std::string(file.Name) + ": not kept: " + notKept.Text() + "; ";
            }
        }
        return failures;
    });
    if (result.rfind("SKIP: ", 0) == 0) {
        GTEST_SKIP() << "no private tmpfs mount here (" << result << ")";
    }
    EXPECT_EQ(result, "");
}

TEST(MoveFileTo, WhatTheTargetCannotKeepIsNamedAndTheMoveStillCompletes)
{
    struct TCase {
        const char* Name;
        bool OtherOwner; // the file belongs to another user (only the administrator can test it)
        unsigned Mode;
        bool WithAcl;
        std::function<void(TFaultyCalls&)> Arrange;
        std::string NotKept;
    };
    // Expected texts use FileOperationErrorText, so they match the system's wording.
    const std::string unsupported = FileOperationErrorText(EOPNOTSUPP);
    const std::string refused = FileOperationErrorText(EPERM);
    // In these texts each attribute is named before the ACL, and a mode is written as four octal
    // digits ("0640", "4755"). When the owner cannot be kept, the group is named too, and the mode
    // is reported for that reason instead of with an error.
    const std::vector<TCase> cases = {
        {"a file system without extended attributes", false, 0640, true,
            [](TFaultyCalls& calls) { calls.XattrError = EOPNOTSUPP; },
            "extended attribute user.origin (" + unsupported + "), ACL (" + unsupported + ")"},
        {"a file system without modes and times", false, 0640, false,
            [](TFaultyCalls& calls) {
                calls.ModeError = EPERM;
                calls.TimesError = EPERM;
            },
            "mode 0640 (" + refused + "), times (" + refused + ")"},
        {"another user's program, moved by a user who may not give files away", true, 04755, false,
            [](TFaultyCalls& calls) { calls.OwnerError = EPERM; },
            "owner (" + refused + "), group (" + refused +
                "), mode 4755 (the owner could not be kept)"},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Name);
        // Only root can give the source to another user, so without root that case is left out.
        if (test.OtherOwner && ::geteuid() != 0) {
            continue;
        }
        TTempTree tree;
        const std::string source = tree.AddFileOfSize("a.bin", 100000, 2);
        SetAttribute(source, "user.origin", "here");
        if (test.WithAcl) {
            SetAttribute(source, "system.posix_acl_access", AclGrantingRead(12001));
        }
        if (test.OtherOwner) {
            ASSERT_EQ(::chown(source.c_str(), 12002, 12002), 0);
        }
        tree.SetMode("a.bin", test.Mode);
        const std::string content = tree.ReadFile("a.bin");
        TFaultyCalls calls;
        calls.RenameError = EXDEV;
        test.Arrange(calls);
        platform::TNotKept notKept;
        {
            platform::TScopedSysCalls scope(calls);
            ASSERT_EQ(MoveFileTo(source, tree.Path("usb/a.bin"), &notKept), 0);
        }
        EXPECT_EQ(notKept.Text(), test.NotKept);
        EXPECT_FALSE(tree.Exists("a.bin"));
        EXPECT_EQ(tree.ReadFile("usb/a.bin"), content);
        if (test.OtherOwner) {
            // Given to the mover, the program must not keep its set-user-ID bit.
            EXPECT_EQ(StatOf(tree.Path("usb/a.bin")).st_mode & 07777, 0755u);
        }
    }
}

TEST(CopyFileTo, KeepsAttributesAndAclButBelongsToWhoeverCopies)
{
    TTempTree tree;
    const std::string source = tree.AddFile("a.txt", "text");
    const std::map<std::string, std::string> attributes = {
        {"user.origin", "here"}, {"system.posix_acl_access", AclGrantingRead(12001)}};
    for (const auto& [name, value] : attributes) {
        SetAttribute(source, name, value);
    }
    const bool administrator = ::geteuid() == 0;
    // As root the source goes to another user, so the copy's owner differs from the source's.
    if (administrator) {
        ASSERT_EQ(::chown(source.c_str(), 12002, 12002), 0);
    }
    ASSERT_EQ(CopyFileTo(source, tree.Path("copy/a.txt")), 0);
    EXPECT_EQ(AttributesOf(tree.Path("copy/a.txt")), attributes);
    const struct stat copy = StatOf(tree.Path("copy/a.txt"));
    // The mode follows the ACL's permissions, 0640, while the copy belongs to whoever copies.
    EXPECT_EQ(copy.st_mode & 07777, 0640u);
    EXPECT_EQ(copy.st_uid, ::geteuid());
}

TEST(MoveAndCopy, WhileTheBytesAreWrittenTheTargetsNameHoldsNothing)
{
    // A copy or move cut short (the program killed) must not leave a part of the file under the
    // name of a whole one: the bytes go into a part file that takes the name once it is whole.
    // (A move across file systems copies the same way.)
    class TWatch : public platform::TSysCalls {
    public:
        std::string Target;
        bool SawTarget = false;
        bool SawPart = false;
        ssize_t PWrite(int fd, const void* buffer, std::size_t count, off_t offset) override
        {
            Look();
            return TSysCalls::PWrite(fd, buffer, count, offset);
        }
        ssize_t CopyFileRange(int inFd, off_t* inOffset, int outFd, off_t* outOffset,
            std::size_t count, unsigned flags) override
        {
            Look();
            return TSysCalls::CopyFileRange(inFd, inOffset, outFd, outOffset, count, flags);
        }

    private:
        void Look()
        {
            // Runs before each write step. By the end, the target name must never have existed
            // while bytes were written, and the part file must have existed at least once.
            SawTarget = SawTarget || ::access(Target.c_str(), F_OK) == 0;
            SawPart = SawPart || ::access((Target + platform::PartSuffix).c_str(), F_OK) == 0;
        }
    };
    TTempTree tree;
    const std::string source = tree.AddFileOfSize("a.bin", 200000, 3);
    TWatch watch;
    watch.Target = tree.Path("out/a.bin");
    {
        platform::TScopedSysCalls scope(watch);
        ASSERT_EQ(CopyFileTo(source, watch.Target), 0);
    }
    EXPECT_FALSE(watch.SawTarget);
    EXPECT_TRUE(watch.SawPart);
    EXPECT_EQ(tree.ReadFile("out/a.bin"), tree.ReadFile("a.bin"));
    // Once the copy is whole, no part file remains beside the target.
    EXPECT_FALSE(tree.Exists("out/a.bin" + std::string(platform::PartSuffix)));
}

TEST(MoveFileTo, AcrossFileSystemsAFileSavedOverTheSourceWhileItIsCopiedStays)
{
    TTempTree tree;
    const std::string source = tree.AddFileOfSize("a.bin", 3 * 1024 * 1024, 5);
    const std::string mountPoint = tree.AddFolder("mnt");
    const std::string result =
        testing_support::RunWithPrivateTmpfs(mountPoint, [&]() -> std::string {
            // An editor saves a new version over the source while its bytes are copied: written
            // beside it, then renamed over it.
            class TSaveOver : public platform::TSysCalls {
            public:
                std::string Source;
                std::string Beside;
                ssize_t CopyFileRange(int inFd, off_t* inOffset, int outFd, off_t* outOffset,
                    std::size_t count, unsigned flags) override
                {
                    Save();
                    return TSysCalls::CopyFileRange(inFd, inOffset, outFd, outOffset, count, flags);
                }
                ssize_t PRead(int fd, void* buffer, std::size_t count, off_t offset) override
                {
                    Save();
                    return TSysCalls::PRead(fd, buffer, count, offset);
                }

            private:
                // Hooked into both copy_file_range and pread, so it fires on the first copy step
                // whichever path does the copying. Clearing Beside limits it to one save.
                void Save()
                {
                    if (!Beside.empty()) {
                        const int fd = ::open(Beside.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
                        (void)!::write(fd, "the new version", 15);
                        ::close(fd);
                        ::rename(Beside.c_str(), Source.c_str());
                        Beside.clear();
                    }
                }
            } calls;
            calls.Source = source;
            calls.Beside = tree.Path(".a.bin.new");
            int code = 0;
            {
                platform::TScopedSysCalls scope(calls);
                code = MoveFileTo(source, mountPoint + "/a.bin");
            }
            std::string failures;
            // The move must report the change, leave the new version at the source, and leave no
            // copy of the old one on the tmpfs.
            if (code != platform::ChangedWhileCopiedCode) {
                failures += "the move gave " + std::to_string(code) + "; ";
            }
            if (tree.ReadFile("a.bin") != "the new version") {
                failures += "the new version is gone; ";
            }
            if (::access((mountPoint + "/a.bin").c_str(), F_OK) == 0) {
                failures += "a copy of the old version is left in the target; ";
            }
            return failures;
        });
    if (result.rfind("SKIP: ", 0) == 0) {
        GTEST_SKIP() << "no private tmpfs mount here (" << result << ")";
    }
    EXPECT_EQ(result, "");
}

TEST(RenameAside, TakesAFreeNameBesideTheFileThatFitsAndNeverReplaces)
{
    struct TCase {
        const char* Name;
        std::string FileName;
        std::vector<std::string> Taken;
        std::string Expected;
    };
    const std::string longest = std::string(250, 'n') + ".txt";
    // Worked: "a.txt" becomes "a.txt.claim", and numbers 2 and 3 follow when earlier names are
    // taken. The longest name has 254 bytes. With the suffix it becomes 249 'n' plus ".claim", 255
    // bytes in all, with ".txt" dropped.
    const std::vector<TCase> cases = {
        {"a plain name", "a.txt", {}, "a.txt.claim"},
        {"the first name taken", "a.txt", {"a.txt.claim"}, "a.txt.claim2"},
        {"two names taken", "a.txt", {"a.txt.claim", "a.txt.claim2"}, "a.txt.claim3"},
        {"the longest name", longest, {}, std::string(249, 'n') + ".claim"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TTempTree tree;
        const std::string path = tree.AddFile(c.FileName, "the file");
        for (const std::string& taken : c.Taken) {
            tree.AddFile(taken, "someone else's");
        }
        std::string aside;
        ASSERT_EQ(platform::RenameAside(path, ".claim", aside), 0);
        EXPECT_EQ(aside, tree.Path(c.Expected));
        EXPECT_EQ(tree.ReadFile(c.Expected), "the file");
        EXPECT_FALSE(tree.Exists(c.FileName));
        for (const std::string& taken : c.Taken) {
            EXPECT_EQ(tree.ReadFile(taken), "someone else's");
        }
    }
    TTempTree tree;
    std::string aside;
    // A missing file gives ENOENT.
    EXPECT_EQ(platform::RenameAside(tree.Path("gone.txt"), ".claim", aside), ENOENT);
}

TEST(FileOperations, NamesThatAreNotUtf8AreMovedAndCopied)
{
    // The 0xE9, 0xFF and 0xFE bytes are not valid UTF-8, so the name must pass as raw bytes
    // through copy, move and delete.
    const std::string name = "caf\xE9 \xFF\xFE.txt";
    TTempTree tree;
    std::string source = tree.AddFile(name, "latin-1 name");
    ASSERT_EQ(CopyFileTo(source, tree.Path("copies/" + name)), 0);
    EXPECT_EQ(tree.ReadFile("copies/" + name), "latin-1 name");
    ASSERT_EQ(MoveFileTo(source, tree.Path("moved/" + name)), 0);
    EXPECT_EQ(tree.ReadFile("moved/" + name), "latin-1 name");
    EXPECT_FALSE(tree.Exists(name));
    EXPECT_EQ(DeleteFileOrRecycle(tree.Path("moved/" + name), false), 0);
    EXPECT_FALSE(tree.Exists("moved/" + name));
}

TEST(FileOperationErrorText, IsTheSystemTextWithoutAFinalFullStop)
{
    // Zero gives an empty text; other codes give the system's wording with no final full stop.
    EXPECT_EQ(FileOperationErrorText(0), "");
    EXPECT_EQ(FileOperationErrorText(EEXIST), "File exists");
    EXPECT_EQ(FileOperationErrorText(EACCES), "Permission denied");
    EXPECT_EQ(FileOperationErrorText(ENOSPC), "No space left on device");
    // Codes that are shell error numbers on another system are plain errno values here.
    EXPECT_EQ(FileOperationErrorText(EDQUOT), "Disk quota exceeded");
}
