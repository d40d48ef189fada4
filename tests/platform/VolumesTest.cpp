/*
 * Tests the volume helpers. They turn mountinfo text into mount entries and pick the mount that
 * holds a folder. They also compute volume keys and disk space, spot read-only drives, and decide
 * whether a file system keeps inode numbers stable. Several tests hand the system-call layer a
 * fake through TScopedSysCalls so that stat, open and mount lookups give scripted answers. The
 * read-only test needs a real squashfs image and skips itself when that image cannot be set up.
 */
#include "platform/Volumes.h"

#include "platform/FileIdentity.h"
#include "platform/SysCalls.h"
#include "tests/support/DriveImage.h"
#include "tests/support/RenumberingDrive.h"
#include "tests/support/TempTree.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <vector>

#include <gtest/gtest.h>

using platform::TMountEntry;
using testing_support::TTempTree;

namespace {

// Each line holds id, parent, major:minor, root, mount point, options and optional tags, then " -
// ", file system type, source and super options. The plain text line has no such shape, and two
// mounts share /data/inner, the later one with source "second".
const char* const kMountInfo =
    "27 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw\n"
    "40 27 0:45 / /data rw,relatime - tmpfs tmpfs rw\n"
    "41 27 8:17 / /media/usb\\040stick rw master:3 unbindable - vfat /dev/sdb1 rw\n"
    "this line is not a mount\n"
    "42 40 0:46 / /data/inner rw - tmpfs none rw\n"
    "43 40 0:47 / /data/inner rw - tmpfs second rw\n";

} // namespace

TEST(ParseMountInfo, ReadsPointsDevicesAndTypesAndSkipsBrokenLines)
{
    std::vector<TMountEntry> mounts = platform::ParseMountInfo(kMountInfo);
    // Five of the six lines parse, because the plain text line is dropped.
    ASSERT_EQ(mounts.size(), 5u);
    // Mount points come back ending in '/', so "/" stays "/" while the usb mount gains one.
    EXPECT_EQ(mounts[0].MountPoint, "/");
    EXPECT_EQ(mounts[0].Device, makedev(254, 0));
    EXPECT_EQ(mounts[0].FileSystemType, "ext4");
    EXPECT_EQ(mounts[0].Source, "/dev/vda");
    // Optional fields before "-" are skipped; an escaped blank is decoded.
    EXPECT_EQ(mounts[2].MountPoint, "/media/usb stick/");
    EXPECT_EQ(mounts[2].Device, makedev(8, 17));
    EXPECT_EQ(mounts[2].FileSystemType, "vfat");
}

TEST(FindMountOfFolder, TakesTheLongestWholeComponentPrefixAndTheLatestMount)
{
    std::vector<TMountEntry> mounts = platform::ParseMountInfo(kMountInfo);
    struct TCase {
        const char* Folder;
        const char* MountPoint;
        const char* Source;
    };
    // Matching is by whole path components: "/data2/photos" shares letters with "/data/" but falls
    // back to "/". "/data" matches "/data/" itself. Of the two mounts at "/data/inner/", the later
    // line, "second", wins.
    const std::vector<TCase> cases = {
        {"/data", "/data/", "tmpfs"},
        {"/data/photos/2019", "/data/", "tmpfs"},
        {"/data2/photos", "/", "/dev/vda"},
        {"/media/usb stick/a", "/media/usb stick/", "/dev/sdb1"},
        {"/data/inner/x", "/data/inner/", "second"},
        {"/", "/", "/dev/vda"},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Folder);
        TMountEntry found;
        ASSERT_TRUE(platform::FindMountOfFolder(mounts, test.Folder, found));
        EXPECT_EQ(found.MountPoint, test.MountPoint);
        EXPECT_EQ(found.Source, test.Source);
    }
}

TEST(Volumes, TheSandboxHasAMountAndItsSpace)
{
    TTempTree tree;
    std::string file = tree.AddFile("a.txt", "x");
    struct stat info { };
    ASSERT_EQ(::stat(file.c_str(), &info), 0);

    // The key ends in '/' and is the same for the file and for the tree root, since both sit on
    // one mount. A missing path yields "".
    std::string key = platform::VolumeKeyOfDrive(file);
    ASSERT_FALSE(key.empty());
    EXPECT_EQ(key.back(), '/');
    EXPECT_EQ(platform::VolumeKeyOfDrive(tree.Root()), key);
    EXPECT_EQ(platform::VolumeKeyOfDrive(tree.Path("missing")), "");

    platform::TDiskSpace space;
    // GetDiskSpace returns an error object that tests false on success, and its Code carries the
    // errno value on failure.
    ASSERT_FALSE(platform::GetDiskSpace(tree.Root(), space));
    EXPECT_GT(space.TotalBytes, 0);
    EXPECT_GE(space.TotalBytes, space.FreeBytes);
    EXPECT_GE(space.FreeBytes, space.AvailableBytes);
    // A missing path gives ENOENT and sets TotalBytes to -1 rather than leaving the figures from
    // the earlier call.
    EXPECT_EQ(platform::GetDiskSpace(tree.Path("missing"), space).Code, ENOENT);
    EXPECT_EQ(space.TotalBytes, -1);
}

TEST(Volumes, ADriveMountedReadOnlyIsSaidSo)
{
    TTempTree tree;
    tree.AddFile("content/a.txt", "A");
    platform::TDiskSpace space;
    ASSERT_FALSE(platform::GetDiskSpace(tree.Root(), space));
    EXPECT_FALSE(space.ReadOnly);
    testing_support::TDriveImage drive(
        testing_support::TDriveKind::dkSquashfs, tree.Root(), tree.Path("content"));
    // A non-empty Unavailable() reason means the squashfs drive could not be set up here, so the
    // test is skipped rather than failed.
    if (!drive.Unavailable().empty()) {
        GTEST_SKIP() << drive.Unavailable();
    }
    // Squashfs mounts cannot be written, so a file inside the image must report ReadOnly.
    ASSERT_FALSE(platform::GetDiskSpace(drive.Top() + "a.txt", space));
    EXPECT_TRUE(space.ReadOnly);
}

namespace {

// The first sector of a file system whose boot sector names it at byte 3 (NTFS, exFAT).
std::string BootSector(const char* name)
{
    // The sector is 512 zero bytes with the three fixed leading bytes. The name overwrites bytes
    // from 3 on, so "NTFS    " fills bytes 3 to 10.
    std::string sector(512, '\0');
    sector[0] = '\xEB';
    sector[1] = '\x52';
    sector[2] = '\x90';
    sector.replace(3, std::strlen(name), name);
    return sector;
}

// Plays a block device, /dev/pairloom-test-disk (8:33), that this user may not read.
class TUnreadableDisk : public platform::TSysCalls {
public:
    static constexpr const char* Path = "/dev/pairloom-test-disk";
    // Only the fake path is answered here: a block device, mode 0660, rdev 8:33. Every other path
    // goes to the real call.
    int Statx(int dirfd, const char* path, int flags, unsigned mask, struct statx* out) override
    {
        if (std::string(path) != Path) {
            return TSysCalls::Statx(dirfd, path, flags, mask, out);
        }
        *out = {};
        out->stx_mask = STATX_TYPE | STATX_MODE;
        out->stx_mode = S_IFBLK | 0660;
        out->stx_rdev_major = 8;
        out->stx_rdev_minor = 33;
        return 0;
    }
    // Refusing the open with EACCES keeps the boot sector unreadable, so the code must look the
    // device up elsewhere.
    int Open(const char* path, int flags, mode_t mode) override
    {
        if (std::string(path) == Path) {
            errno = EACCES;
            return -1;
        }
        return TSysCalls::Open(path, flags, mode);
    }
};

} // namespace

TEST(KeepsInodeNumbers, FatExfatAndFuseDriversOtherThanNtfsNumberFilesAsTheyGo)
{
    TTempTree tree;
    const std::string ntfsImage = tree.AddFile("ntfs.img", BootSector("NTFS    "));
    const std::string exfatImage = tree.AddFile("exfat.img", BootSector("EXFAT   "));
    const std::string database = tree.AddFolder("udev") + "/";
    tree.AddFile(
        "udev/b8:33", "S:disk/by-uuid/0123\nE:ID_FS_TYPE=ntfs\nE:ID_FS_USAGE=filesystem\n");
    const std::string noDatabase = tree.Path("no-udev/");

    struct TCase {
        const char* Type;
        std::string Source;
        bool Kept;
        std::string Database;
    };
    // Kernel drivers are judged by type alone, and vfat, msdos and exfat lose. FUSE mounts are
    // judged by their source: an NTFS boot sector keeps numbers, while an exFAT sector, a remote
    // source or a missing image does not. The file udev/b8:33 matches the fake device's 8:33 and
    // records ntfs, so it decides when the device can't be read. Without that database the answer
    // is false.
    const std::vector<TCase> cases = {
        {"ext4", "/dev/vda1", true, database},
        {"xfs", "/dev/vdb", true, database},
        {"btrfs", "/dev/vdc", true, database},
        {"tmpfs", "tmpfs", true, database},
        {"ntfs3", "/dev/sdb1", true, database},
        {"squashfs", "/dev/loop3", true, database},
        {"iso9660", "/dev/sr0", true, database},
        {"nfs4", "server:/export", true, database},
        {"vfat", "/dev/sdb1", false, database},
        {"msdos", "/dev/sdb1", false, database},
        {"exfat", "/dev/sdb1", false, database},
        // ntfs-3g on a device and on an image file; exfat-fuse on a device.
        {"fuseblk", ntfsImage, true, database},
        {"fuse", ntfsImage, true, database},
        {"fuseblk", exfatImage, false, database},
        {"fuse.fusefat", "fusefat", false, database},
        {"fuse.sshfs", "user@host:", false, database},
        {"fuse.exfat", tree.Path("gone.img"), false, database},
        // A device this user may not read: the device database tells, where there is one.
        {"fuseblk", TUnreadableDisk::Path, true, database},
        {"fuseblk", TUnreadableDisk::Path, false, noDatabase},
    };
    TUnreadableDisk disk;
    platform::TScopedSysCalls scoped(disk);
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Type) + " " + c.Source + " " + c.Database);
        TMountEntry mount;
        // Only type, source and database vary between cases. The mount point stays fixed.
        mount.MountPoint = "/media/stick/";
        mount.FileSystemType = c.Type;
        mount.Source = c.Source;
        EXPECT_EQ(platform::KeepsInodeNumbers(mount, c.Database), c.Kept);
    }
}

TEST(InodeNumbering, AsksTheFileSystemOfADeviceByTheMountTable)
{
    TTempTree tree;
    const std::string file = tree.AddFile("drive/a.txt", "a");
    const std::string outside = tree.AddFile("b.txt", "b");
    struct TCase {
        const char* Type;
        bool Kept;
    };
    for (const TCase c : {TCase {"exfat", false}, TCase {"ext4", true}}) {
        SCOPED_TRACE(c.Type);
        testing_support::TRenumberingDrive drive(tree.Path("drive"), c.Type);
        platform::TScopedSysCalls scoped(drive);
        platform::TFileIdentity onDrive;
        platform::TFileIdentity elsewhere;
        ASSERT_EQ(platform::GetFileIdentity(file, false, onDrive), 0);
        ASSERT_EQ(platform::GetFileIdentity(outside, false, elsewhere), 0);
        // The fake drive must look like a separate device, otherwise the two Kept checks below
        // would test the same file system.
        ASSERT_NE(onDrive.Device, elsewhere.Device);

        platform::TInodeNumbering numbering;
        // The drive's answer follows its declared type: exfat gives false, ext4 gives true.
        EXPECT_EQ(numbering.Kept(onDrive.Device, file), c.Kept);
        EXPECT_TRUE(numbering.Kept(elsewhere.Device, outside)) << "the temporary folder's";
        // A device that no mount lists, with a missing path, still counts as keeping its numbers.
        EXPECT_TRUE(numbering.Kept(makedev(4094, 4094), tree.Path("gone")))
            << "a file system that cannot be asked";
    }
}
