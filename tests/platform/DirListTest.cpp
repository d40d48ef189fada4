/*
 * Tests of the folder listing and its helpers: ListDirectory with its byte order, entry kinds,
 * attribute bits, sizes, times and errors; MayWrite's permission rule; GetFileIdentity;
 * IsPseudoFileSystem; and ListSubfolderNames with its stop callback. Real entries are made in a
 * TTempTree. Small TSysCalls subclasses are swapped in for the life of a TScopedSysCalls; each
 * fails or alters one call and passes every other call to the base class. A failing override sets
 * errno before it returns -1, so the code under test sees the error as it would from the real
 * call.
 */
#include "platform/DirList.h"

#include "platform/SysCalls.h"

#include "tests/support/TempTree.h"

#include <linux/magic.h>
#include <sys/statfs.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

#include <gtest/gtest.h>

using platform::TEntryKind;
using platform::TFindRecord;
using testing_support::TTempTree;

namespace {

// Keys the records by name, so a later record with the same name overwrites an earlier one.
// Looking up a missing name later with operator[] inserts a default record.
std::map<std::string, TFindRecord> ByName(const std::vector<TFindRecord>& records)
{
    std::map<std::string, TFindRecord> result;
    for (const TFindRecord& record : records) {
        result[record.Name] = record;
    }
    return result;
}

// A listing error counts as a non-fatal failure, and whatever was gathered is still returned so
// the caller can go on checking.
std::vector<TFindRecord> List(const std::string& folder)
{
    std::vector<TFindRecord> records;
    platform::TSysError error = platform::ListDirectory(folder, records);
    EXPECT_FALSE(error) << error.Text();
    return records;
}

// Fails the entry examination of one name: by default as if the entry had vanished.
class TVanishingEntry : public platform::TSysCalls {
public:
    // The name is compared with the path given to Statx exactly as passed. The tests pass bare
    // entry names and those match, so the listing examines entries by name relative to the folder.
    explicit TVanishingEntry(std::string name, int error = ENOENT)
        : FName(std::move(name)), FError(error)
    {
    }
    int Statx(int dirfd, const char* path, int flags, unsigned mask, struct statx* out) override
    {
        // Only this one name fails; every other path reaches the real call.
        if (FName == path) {
            errno = FError;
            return -1;
        }
        return TSysCalls::Statx(dirfd, path, flags, mask, out);
    }

private:
    std::string FName;
    int FError;
};

// A file system without birth times.
class TNoBirthTimes : public platform::TSysCalls {
public:
    int Statx(int dirfd, const char* path, int flags, unsigned mask, struct statx* out) override
    {
        // The birth-time bit is cleared from the mask and the value is zeroed, so the result looks
        // like one from a file system that keeps no birth time.
        int result = TSysCalls::Statx(dirfd, path, flags, mask, out);
        if (result == 0) {
            out->stx_mask &= ~unsigned(STATX_BTIME);
            out->stx_btime = {};
        }
        return result;
    }
};

// Reading the folder fails after the first entry.
class TFailingReadDir : public platform::TSysCalls {
public:
    struct dirent* ReadDir(DIR* dir) override
    {
        // The post-increment lets only the very first call reach the real readdir. Each later call
        // fails the way readdir reports an error: a null result with errno set, here to EIO.
        if (FCalls++ == 0) {
            return TSysCalls::ReadDir(dir);
        }
        errno = EIO;
        return nullptr;
    }
    int FCalls = 0;
};

// An ordinary user who owns nothing in the tree and belongs to no group of it.
class TOrdinaryUser : public platform::TSysCalls {
public:
    // These ids match nothing in a temporary tree, and with zero supplementary groups no group
    // matches either. Only the "others" digit of a mode can then apply.
    uid_t GetEuid() override { return 12345; }
    gid_t GetEgid() override { return 12345; }
    int GetGroups(int, gid_t[]) override { return 0; }
};

// Stands in for statfs. A non-zero error makes every call fail with that error. Otherwise the
// result is zeroed and carries only the chosen type, so the verdict rests on f_type alone.
class TFileSystemType : public platform::TSysCalls {
public:
    TFileSystemType(std::uint32_t type, int error) : FType(type), FError(error) {}
    int Statfs(const char*, struct statfs* out) override
    {
        if (FError != 0) {
            errno = FError;
            return -1;
        }
        std::memset(out, 0, sizeof *out);
        out->f_type = FType;
        return 0;
    }

private:
    std::uint32_t FType;
    int FError;
};

} // namespace

TEST(DirList, EntriesComeInByteOrderWithTheirKindsAndAttributes)
{
    TTempTree tree;
    tree.AddFile("b.txt", "12345");
    tree.AddFile("B.txt", "x");
    tree.AddFile("a", "");
    tree.AddFile(".hidden", "h");
    // The name holds bytes that are not valid UTF-8 and must be listed unchanged.
    tree.AddFile("\xff\xfe-not-utf8", "bytes");
    tree.AddFolder("dir");
    tree.AddFolder(".git");
    tree.AddSymlink("ldir", tree.Path("dir"));
    tree.AddSymlink("lfile", "b.txt");
    tree.AddSymlink("dead", tree.Path("missing"));
    tree.AddFifo("pipe");

    std::vector<TFindRecord> records = List(tree.Root());
    std::vector<std::string> names;
    for (const TFindRecord& record : records) {
        names.push_back(record.Name);
    }
    // The order compares raw bytes: '.' (0x2E) sorts before 'B' (0x42), which sorts before 'a'
    // (0x61), and the 0xFF byte sorts last. So no locale and no case folding take part. "." and
    // ".." never appear in the listing.
    EXPECT_EQ(names, (std::vector<std::string>{".git", ".hidden", "B.txt", "a", "b.txt", "dead",
                                               "dir", "ldir", "lfile", "pipe",
                                               "\xff\xfe-not-utf8"}));

    using namespace platform;
    struct TExpected {
        const char* Name;
        TEntryKind Kind;
        std::uint32_t Attributes;
        std::int64_t Size;
    };
    // A link to a folder or a file takes its target's kind and size and adds faReparsePoint. The
    // dangling "dead" link becomes ekOther with only faReparsePoint and size 0. Files carry
    // faArchive and folders do not. A leading dot adds faHidden. The fifo has no attribute at all.
    const TExpected expected[] = {
        {".git", TEntryKind::ekDirectory, faDirectory | faHidden, 0},
        {".hidden", TEntryKind::ekRegular, faArchive | faHidden, 1},
        {"a", TEntryKind::ekRegular, faArchive, 0},
        {"b.txt", TEntryKind::ekRegular, faArchive, 5},
        {"dead", TEntryKind::ekOther, faReparsePoint, 0},
        {"dir", TEntryKind::ekDirectory, faDirectory, 0},
        {"ldir", TEntryKind::ekDirectory, faDirectory | faReparsePoint, 0},
        {"lfile", TEntryKind::ekRegular, faArchive | faReparsePoint, 5},
        {"pipe", TEntryKind::ekOther, 0, 0},
        {"\xff\xfe-not-utf8", TEntryKind::ekRegular, faArchive, 5},
    };
    auto byName = ByName(records);
    for (const TExpected& want : expected) {
        SCOPED_TRACE(want.Name);
        // operator[] inserts a default record for a missing name, so an absent entry shows up as
        // wrong fields instead of a crash.
        const TFindRecord& got = byName[want.Name];
        EXPECT_EQ(got.Kind, want.Kind);
        EXPECT_EQ(got.Attributes, want.Attributes);
        EXPECT_EQ(got.Size, want.Size);
    }

    // A link carries the identity of what it leads to, so a walk can see it was there.
    EXPECT_EQ(byName["ldir"].Device, byName["dir"].Device);
    EXPECT_EQ(byName["ldir"].Inode, byName["dir"].Inode);
    EXPECT_EQ(byName["lfile"].Inode, byName["b.txt"].Inode);
    // Two distinct files must have different inodes, so the equalities above cannot hold by
    // accident.
    EXPECT_NE(byName["a"].Inode, byName["b.txt"].Inode);
}

TEST(DirList, ReadOnlyMeansTheEffectiveUserMayNotWrite)
{
    using platform::MayWrite;
    using platform::TCredentials;
    // Judging by how the cases use them, the fields are the effective uid, the effective gid and
    // the supplementary groups.
    const TCredentials root{0, 0, {}};
    const TCredentials alice{1000, 1000, {27, 100}};
    struct TCase {
        const TCredentials* Who;
        std::uint32_t Mode;
        std::uint32_t Uid;
        std::uint32_t Gid;
        bool Writable;
    };
    // Worked cases: with 0466 the owner alice gets the owner digit 4 (read only), so she may not
    // write even though group and others have 6. With 0646 and group 100, she gets the group digit
    // 4, and the others' 6 does not apply to a member. In the last case she is neither the owner
    // nor in group 0, so the others' 4 decides.
    const TCase cases[] = {
        {&root, 0444, 1000, 1000, true},   // the superuser writes everything
        {&alice, 0644, 1000, 1000, true},  // own file with the owner's write bit
        {&alice, 0466, 1000, 1000, false}, // the owner's bits decide for the owner
        {&alice, 0464, 0, 100, true},      // a supplementary group's write bit
        {&alice, 0646, 0, 100, false},     // a member gets the group's bits, not the others'
        {&alice, 0664, 0, 1000, true},     // the primary group
        {&alice, 0666, 0, 0, true},        // others may write
        {&alice, 0664, 0, 0, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::oct << c.Mode << std::dec << " uid " << c.Uid
                                        << " gid " << c.Gid);
        EXPECT_EQ(MayWrite(*c.Who, c.Mode, c.Uid, c.Gid), c.Writable);
    }

    // The listing applies it with the credentials of the process.
    TTempTree tree;
    tree.AddFile("shared", "x");
    tree.SetMode("shared", 0666);
    tree.AddFile("private", "x");
    tree.SetMode("private", 0644);
    TOrdinaryUser ordinary;
    // The fake ids hold until the scope ends, so the listing judges both files as a stranger
    // would: 0666 leaves write open to others, while 0644 does not and gets faReadOnly.
    platform::TScopedSysCalls scope(ordinary);
    auto byName = ByName(List(tree.Root()));
    EXPECT_EQ(byName["shared"].Attributes & platform::faReadOnly, 0u);
    EXPECT_NE(byName["private"].Attributes & platform::faReadOnly, 0u);
}

TEST(DirList, SizesBeyondFourGibibytesAndTimesWithNanosecondsAreKept)
{
    TTempTree tree;
    tree.AddFile("sparse", "");
    // (5 << 30) + 3 = 5368709123 bytes, which is beyond 4294967296, so any 32-bit truncation would
    // show. The file is grown by truncation, not by writing.
    const std::int64_t size = (std::int64_t(5) << 30) + 3;
    tree.Truncate("sparse", size);
    // As the checks below show, the seconds are the access time and then the write time, and the
    // nanoseconds follow in the same order.
    tree.SetTimes("sparse", 1700000000, 1600000000, 123456789, 987654321);

    auto byName = ByName(List(tree.Root()));
    const TFindRecord& sparse = byName["sparse"];
    EXPECT_EQ(sparse.Size, size);
    // Ticks count 100-nanosecond steps from an epoch 11644473600 seconds before the Unix one.
    // Nanoseconds are divided by 100 and the remainder is dropped, so 987654321 gives 9876543 and
    // 123456789 gives 1234567.
    EXPECT_EQ(sparse.LastWriteTime.Ticks(),
              (1600000000ULL + 11644473600ULL) * 10000000ULL + 9876543ULL);
    EXPECT_EQ(sparse.LastAccessTime.Ticks(),
              (1700000000ULL + 11644473600ULL) * 10000000ULL + 1234567ULL);
    // The real file system set a birth time at creation, so only a non-zero value is required.
    EXPECT_FALSE(sparse.CreationTime.IsZero());

    // Where the file system keeps no birth time, the last-write time stands in.
    TNoBirthTimes noBirth;
    // With the birth time taken away, the listing must fill CreationTime from the last-write time.
    platform::TScopedSysCalls scope(noBirth);
    auto again = ByName(List(tree.Root()));
    EXPECT_EQ(again["sparse"].CreationTime, sparse.LastWriteTime);
}

TEST(DirList, AnEntryThatVanishesWhileListedIsLeftOut)
{
    TTempTree tree;
    tree.AddFile("stays", "1");
    tree.AddFile("gone", "2");
    tree.AddFile("zz", "3");

    // Statx on "gone" fails with ENOENT, which means the name was deleted between reading it and
    // examining it. The listing reports no error and keeps the other entries in order.
    TVanishingEntry vanishing("gone");
    platform::TScopedSysCalls scope(vanishing);
    std::vector<TFindRecord> records;
    EXPECT_FALSE(platform::ListDirectory(tree.Root(), records));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].Name, "stays");
    EXPECT_EQ(records[1].Name, "zz");
}

TEST(DirList, AnEntryThatMayNotBeExaminedIsLeftOutAndTheListingSaysWhy)
{
    // A folder that may be read but not searched: its names can be read, its entries not
    // examined. The listing goes on to its end and gives the first such entry's error.
    TTempTree tree;
    tree.AddFile("a", "1");
    tree.AddFolder("locked");
    tree.AddFile("zz", "3");
    // Unlike ENOENT, these errors become the listing's result, yet the entries after the refused
    // one are still listed.
    for (int error : {EACCES, EIO}) {
        TVanishingEntry refused("locked", error);
        platform::TScopedSysCalls scope(refused);
        std::vector<TFindRecord> records;
        EXPECT_EQ(platform::ListDirectory(tree.Root(), records).Code, error);
        ASSERT_EQ(records.size(), 2u) << error;
        EXPECT_EQ(records[0].Name, "a");
        EXPECT_EQ(records[1].Name, "zz");
    }
}

TEST(DirList, FoldersThatCannotBeOpenedOrReadGiveTheirError)
{
    TTempTree tree;
    tree.AddFile("file", "x");
    tree.AddFile("one", "1");
    tree.AddFile("two", "2");
    // The vector starts with three default records, so the test can see that a failed listing
    // empties it instead of appending.
    std::vector<TFindRecord> records(3);

    EXPECT_EQ(platform::ListDirectory(tree.Path("missing"), records).Code, ENOENT);
    EXPECT_TRUE(records.empty());
    EXPECT_EQ(platform::ListDirectory(tree.Path("file"), records).Code, ENOTDIR);

    TFailingReadDir failing;
    platform::TScopedSysCalls scope(failing);
    // After one real readdir, every later call fails with EIO. The one name that was read may be
    // "." or "..", which never enter the listing, so at most one record remains.
    EXPECT_EQ(platform::ListDirectory(tree.Root(), records).Code, EIO);
    EXPECT_LE(records.size(), 1u);
}

TEST(DirList, FileIdentityOfALinkOrOfItsTarget)
{
    TTempTree tree;
    tree.AddFile("target", "x");
    tree.AddSymlink("link", "target");

    // The same device variable is reused for every call; only the inodes are compared.
    std::uint64_t device = 0, targetInode = 0, linkInode = 0, followedInode = 0;
    // The bool chooses whether a link is followed: false gives the link's own inode, true gives
    // its target's inode.
    ASSERT_FALSE(platform::GetFileIdentity(tree.Path("target"), false, device, targetInode));
    ASSERT_FALSE(platform::GetFileIdentity(tree.Path("link"), false, device, linkInode));
    ASSERT_FALSE(platform::GetFileIdentity(tree.Path("link"), true, device, followedInode));
    EXPECT_NE(linkInode, targetInode);
    EXPECT_EQ(followedInode, targetInode);
    EXPECT_EQ(platform::GetFileIdentity(tree.Path("missing"), true, device, linkInode).Code,
              ENOENT);
}

TEST(DirList, PseudoFileSystemsAreRecognisedByTheirType)
{
    struct TCase {
        std::uint32_t Type;
        int Error;
        bool Pseudo;
    };
    // In the last case statfs fails, which counts as not pseudo even though the type given is
    // proc's.
    const TCase cases[] = {
        {PROC_SUPER_MAGIC, 0, true},    {SYSFS_MAGIC, 0, true},
        {CGROUP2_SUPER_MAGIC, 0, true}, {DEVPTS_SUPER_MAGIC, 0, true},
        {0x19800202, 0, true},          // mqueue
        {0x62656570, 0, true},          // configfs
        {EXT4_SUPER_MAGIC, 0, false},   {TMPFS_MAGIC, 0, false},
        {BTRFS_SUPER_MAGIC, 0, false},  {PROC_SUPER_MAGIC, EACCES, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.Type << " error " << c.Error);
        TFileSystemType type(c.Type, c.Error);
        platform::TScopedSysCalls scope(type);
        EXPECT_EQ(platform::IsPseudoFileSystem("/anything"), c.Pseudo);
    }

    TTempTree tree;
    // A temporary tree lies on an ordinary file system, so the real call must say no.
    EXPECT_FALSE(platform::IsPseudoFileSystem(tree.Root()));
    struct statfs proc {};
    // The live /proc check runs only where /proc/self really is procfs, so the test still passes
    // on systems without it.
    if (::statfs("/proc/self", &proc) == 0 && proc.f_type == PROC_SUPER_MAGIC) {
        EXPECT_TRUE(platform::IsPseudoFileSystem("/proc/self/"));
    }
}

TEST(ListSubfolderNames, GivesFoldersAndLinksToFoldersOnlyAndNothingOnceToldToStop)
{
    TTempTree tree;
    tree.AddFolder("top/b");
    tree.AddFolder("top/a/deeper");
    tree.AddFile("top/file.txt", "x");
    tree.AddSymlink("top/link to b", tree.Path("top/b"));
    tree.AddSymlink("top/link to file", tree.Path("top/file.txt"));
    tree.AddSymlink("top/dangling", tree.Path("top/gone"));
    tree.AddFifo("top/fifo");

    // The callback always says go on. Only folders and links to folders count; the dangling link,
    // the link to a file, the file and the fifo are all left out. Sorting removes any dependence
    // on listing order.
    std::vector<std::string> names =
        platform::ListSubfolderNames(tree.Path("top"), [] { return true; });
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string> {"a", "b", "link to b"}));

    int asked = 0;
    // Worked: the callback says go on when asked is 1 and 2, and says stop when it reaches 3. From
    // then on nothing more is asked and the whole result is empty, so asked ends at 3.
    EXPECT_TRUE(platform::ListSubfolderNames(tree.Path("top"), [&asked] {
        return ++asked < 3;
    }).empty());
    EXPECT_EQ(asked, 3);
    // A missing folder gives an empty list, with no error reported.
    EXPECT_TRUE(platform::ListSubfolderNames(tree.Path("missing"), [] { return true; }).empty());
}
