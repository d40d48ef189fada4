#pragma once

#include "platform/SysError.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform {

// One mounted file system as /proc/self/mountinfo lists it.
struct TMountEntry {
    // Where it is mounted, ending with "/" ("/" for the root).
    std::string MountPoint;
    // The device id (makedev of the listed major and minor numbers), as stat reports it for
    // the files of this mount.
    std::uint64_t Device = 0;
    std::string FileSystemType;
    std::string Source;
};

// The entries of a mountinfo text in the order listed (a later mount on the same point
// covers an earlier one). Malformed lines are left out. Octal escapes of the kernel
// ("\040" for a blank) are decoded.
std::vector<TMountEntry> ParseMountInfo(const std::string& text);

// Reads and parses the mount table of this process.
TSysError ReadMountTable(
    std::vector<TMountEntry>& out, const std::string& file = "/proc/self/mountinfo");

// The mount whose point is the longest whole-component prefix of folder (an absolute path
// without links; /data/ never holds /data2/); among mounts on the same point the last one
// listed. False when none matches.
bool FindMountOfFolder(
    const std::vector<TMountEntry>& mounts, const std::string& folder, TMountEntry& out);

// The top folder of the file system that holds realFolder (a resolved path) and whose device
// is device, ending with "/": the mount point, or below it the highest folder still on that
// device (a subvolume that shows its own device without a mount of its own). The drive's trash
// folders lie there. Looks up each folder above realFolder up to the mount point; the first
// form reads the mount table for itself, the second takes one read already.
std::string TopFolderOf(const std::string& realFolder, std::uint64_t device);
std::string TopFolderOf(
    const std::vector<TMountEntry>& mounts, const std::string& realFolder, std::uint64_t device);

// The mount that holds path (links in it resolved): ENOENT when the path does not exist.
TSysError FindMountOf(const std::string& path, TMountEntry& out);

// The key of the file system that holds path: its mount point, ending with "/". Two paths
// with the same key lie on one mounted file system. Empty when the path cannot be resolved
// or the mount table cannot be read.
std::string VolumeKeyOfDrive(const std::string& path);

// Whether the file system mounted as mount keeps every file's inode number: the same number at
// every look-up while it is mounted and after it is mounted again. FAT and exFAT do not: the
// kernel's drivers number a file as they load it, FUSE drivers as they look it up. FUSE drivers
// in general number files as they go, so a FUSE mount counts as keeping them only when its
// driver gives the file system's own numbers: NTFS, told by the first sector of the device or
// image the mount names, or by the device database (deviceDatabase, udev's data folder) where
// that sector cannot be read. Every other file system keeps them.
bool KeepsInodeNumbers(
    const TMountEntry& mount, const std::string& deviceDatabase = "/run/udev/data/");

// KeepsInodeNumbers by device number (as statx reports it of a file), for one piece of work (a
// scan's listing, the opening of a project) on one thread: each file system is asked once, by
// the type the system reports of a path on it; the mount table is read, once, only when a file
// system may keep no numbers (FAT, exFAT, FUSE), and a mount made after that reading is not
// seen. A file system whose type cannot be told counts as keeping them.
class TInodeNumbering {
public:
    // Whether the file system of device, on which path lies, keeps inode numbers.
    bool Kept(std::uint64_t device, const std::string& path);

private:
    bool FRead = false;
    std::vector<TMountEntry> FMounts;
    std::unordered_map<std::uint64_t, bool> FKept;
};

// The size of the file system that holds path, in bytes, and whether it may be written.
struct TDiskSpace {
    // 0 where the file system reports no size (some FUSE drivers).
    std::int64_t TotalBytes = -1;
    // Free blocks, including those reserved for the administrator.
    std::int64_t FreeBytes = -1;
    // What an ordinary user may still write.
    std::int64_t AvailableBytes = -1;
    // Mounted read-only (a squashfs image, a CD, a drive mounted "ro"): nothing on it can be
    // made, deleted or renamed.
    bool ReadOnly = false;
};

TSysError GetDiskSpace(const std::string& path, TDiskSpace& out);

} // namespace platform
