/*
 * Reads the kernel's mount table into TMountEntry records and answers questions about the file
 * system that holds a path. FindMountOfFolder picks the longest matching mount point, and
 * FindMountOf, VolumeKeyOfDrive and TopFolderOf build on it. KeepsInodeNumbers judges a mount by
 * its type and, for FUSE, by the NTFS name in its source. TInodeNumbering caches that answer per
 * device and reads the table at most once. Every system call goes through Sys().
 */
#include "platform/Volumes.h"
#include "platform/PathText.h"

#include "platform/SysCalls.h"
#include "platform/TextFile.h"

#include <linux/magic.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

// The kernel writes blanks, tabs, new lines and backslashes in paths as "\" and three octal
// digits.
std::string DecodeOctalEscapes(const std::string& text)
{
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Three characters must follow the backslash, each from 0 to 7, so "\040" gives 32, a
        // blank. The value < 256 test keeps one byte, so "\777" (511) stays as literal text.
        if (text[i] == '\\' && i + 3 < text.size()) {
            bool octal = true;
            int value = 0;
            for (std::size_t k = 1; k <= 3; ++k) {
                char digit = text[i + k];
                octal = octal && digit >= '0' && digit <= '7';
                value = value * 8 + (digit - '0');
            }
            if (octal && value < 256) {
                decoded += static_cast<char>(value);
                i += 3;
                continue;
            }
        }
        decoded += text[i];
    }
    return decoded;
}

bool ParseDevice(const std::string& text, std::uint64_t& device)
{
    std::size_t colon = text.find(':');
    if (colon == std::string::npos) {
        return false;
    }
    unsigned major = 0;
    unsigned minor = 0;
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    auto first = std::from_chars(begin, begin + colon, major);
    auto second = std::from_chars(begin + colon + 1, end, minor);
    // Each number must fill its whole side of the colon: "8:1" gives makedev(8, 1), while "8:1x",
    // ":1" and "8" are rejected.
    if (first.ec != std::errc() || first.ptr != begin + colon || second.ec != std::errc() ||
        second.ptr != end) {
        return false;
    }
    device = makedev(major, minor);
    return true;
}

bool IsFuseType(const std::string& type)
{
    return type == "fuse" || type == "fuseblk" || type.rfind("fuse.", 0) == 0;
}

// True when the device database that udev keeps of the block device names NTFS on it.
bool DatabaseSaysNtfs(const std::string& deviceDatabase, std::uint64_t device)
{
    std::string text;
    const std::string file =
        deviceDatabase + "b" + std::to_string(major(device)) + ":" + std::to_string(minor(device));
    // An error from ReadTextFile, such as no record for the device, counts as not NTFS.
    if (ReadTextFile(file, text)) {
        return false;
    }
    for (const std::string& line : SplitText(text, '\n')) {
        if (line == "E:ID_FS_TYPE=ntfs") {
            return true;
        }
    }
    return false;
}

// True when source, the device or image a FUSE mount names, holds NTFS: its boot sector names
// the file system at byte 3. Only a block device or a regular file is opened.
bool SourceIsNtfs(const std::string& source, const std::string& deviceDatabase)
{
    struct statx info { };
    // Only an absolute path naming a block device or a regular file is looked at, so a source that
    // is a driver name or a pipe is never opened.
    if (source.empty() || source[0] != '/' ||
        Sys().Statx(AT_FDCWD, source.c_str(), 0, STATX_TYPE, &info) != 0 ||
        (!S_ISBLK(info.stx_mode) && !S_ISREG(info.stx_mode))) {
        return false;
    }
    TUniqueFd fd(Sys().Open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd.Valid()) {
        // When the device cannot be opened, for example without permission on a raw disk, udev's
        // record for its device number answers instead. An image file that cannot be opened counts
        // as not NTFS.
        return S_ISBLK(info.stx_mode) &&
            DatabaseSaysNtfs(deviceDatabase, makedev(info.stx_rdev_major, info.stx_rdev_minor));
    }
    static constexpr char Name[] = "NTFS    ";
    // The name follows three bytes, so 3 + 8 = 11 bytes are read from offset 0 and the last 8
    // compared; a short read means not NTFS.
    char head[3 + sizeof Name - 1];
    return Sys().PRead(fd.Get(), head, sizeof head, 0) == ssize_t(sizeof head) &&
        std::memcmp(head + 3, Name, sizeof Name - 1) == 0;
}

} // namespace

std::vector<TMountEntry> ParseMountInfo(const std::string& text)
{
    std::vector<TMountEntry> entries;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::vector<std::string> fields = SplitText(text.substr(start, end - start), ' ');
        start = end + 1;
        // id, parent id, major:minor, root, mount point, options, optional fields, "-",
        // file-system type, source, super options.
        std::size_t separator = 6;
        while (separator < fields.size() && fields[separator] != "-") {
            ++separator;
        }
        // A line of fewer than six fields, or with no "-" and two fields after it, is skipped.
        if (fields.size() < 6 || separator + 2 >= fields.size()) {
            continue;
        }
        TMountEntry entry;
        if (!ParseDevice(fields[2], entry.Device) || fields[4].empty() || fields[4][0] != '/') {
            continue;
        }
        entry.MountPoint = WithTrailingSlash(DecodeOctalEscapes(fields[4]));
        entry.FileSystemType = DecodeOctalEscapes(fields[separator + 1]);
        entry.Source = DecodeOctalEscapes(fields[separator + 2]);
        entries.push_back(std::move(entry));
    }
    return entries;
}

TSysError ReadMountTable(std::vector<TMountEntry>& out, const std::string& file)
{
    // Clearing first means a failed read leaves an empty table.
    out.clear();
    std::string text;
    TSysError error = ReadTextFile(file, text);
    if (error) {
        return error;
    }
    out = ParseMountInfo(text);
    return {};
}

bool FindMountOfFolder(
    const std::vector<TMountEntry>& mounts, const std::string& folder, TMountEntry& out)
{
    std::string inside = WithTrailingSlash(folder);
    const TMountEntry* best = nullptr;
    for (const TMountEntry& entry : mounts) {
        // Mount points end with "/", so this prefix test on folder plus a slash matches whole
        // components only: /data/ holds /data/x/ but not /data2/. The ">=" lets the later of two
        // mounts on one point win.
        if (inside.compare(0, entry.MountPoint.size(), entry.MountPoint) == 0 &&
            (!best || entry.MountPoint.size() >= best->MountPoint.size())) {
            best = &entry;
        }
    }
    if (!best) {
        return false;
    }
    out = *best;
    return true;
}

std::string TopFolderOf(const std::string& realFolder, std::uint64_t device)
{
    std::vector<TMountEntry> mounts;
    ReadMountTable(mounts);
    return TopFolderOf(mounts, realFolder, device);
}

std::string TopFolderOf(
    const std::vector<TMountEntry>& mounts, const std::string& realFolder, std::uint64_t device)
{
    TMountEntry mount;
    std::string limit = FindMountOfFolder(mounts, realFolder, mount) ? mount.MountPoint : "/";
    std::string current = WithTrailingSlash(realFolder);
    while (current.size() > limit.size()) {
        std::string parent = WithTrailingSlash(ParentFolder(current));
        struct statx info { };
        // The climb stops at the first parent that cannot be looked up or lies on another device.
        // For /mnt/vol/sub/, where /mnt/vol/ is a subvolume with its own device inside the mount
        // /mnt/, the result is /mnt/vol/.
        if (Sys().Statx(AT_FDCWD, parent.c_str(), 0,
                STATX_TYPE | STATX_MODE | STATX_UID | STATX_SIZE, &info) != 0 ||
            makedev(info.stx_dev_major, info.stx_dev_minor) != device) {
            break;
        }
        current = parent;
    }
    return current;
}

TSysError FindMountOf(const std::string& path, TMountEntry& out)
{
    // Links are resolved so that the prefix match sees the real folder; the buffer is freed once
    // it has been copied.
    char* resolved = Sys().RealPath(path.c_str());
    if (!resolved) {
        return {errno};
    }
    std::string folder = resolved;
    std::free(resolved);
    std::vector<TMountEntry> mounts;
    if (TSysError error = ReadMountTable(mounts)) {
        return error;
    }
    if (!FindMountOfFolder(mounts, folder, out)) {
        return {ENOENT};
    }
    return {};
}

std::string VolumeKeyOfDrive(const std::string& path)
{
    TMountEntry entry;
    if (FindMountOf(path, entry)) {
        return {};
    }
    return entry.MountPoint;
}

bool KeepsInodeNumbers(const TMountEntry& mount, const std::string& deviceDatabase)
{
    const std::string& type = mount.FileSystemType;
    if (type == "vfat" || type == "msdos" || type == "exfat") {
        return false;
    }
    if (IsFuseType(type)) {
        return SourceIsNtfs(mount.Source, deviceDatabase);
    }
    return true;
}

bool TInodeNumbering::Kept(std::uint64_t device, const std::string& path)
{
    // Each device is decided once per object; later calls return the stored answer without a
    // system call.
    const auto known = FKept.find(device);
    if (known != FKept.end()) {
        return known->second;
    }
    // A file system whose type cannot be told counts as keeping them.
    bool kept = true;
    struct statfs info { };
    const bool typeKnown = Sys().Statfs(path.c_str(), &info) == 0;
    if (typeKnown && (info.f_type == MSDOS_SUPER_MAGIC || info.f_type == EXFAT_SUPER_MAGIC)) {
        kept = false;
    } else if (typeKnown && info.f_type == FUSE_SUPER_MAGIC) {
        // Only the mount table tells which driver a FUSE mount has.
        if (!FRead) {
            // FRead is set before the read, so a table that fails to load is not tried again.
            // FMounts then stays empty, and every FUSE device counts as keeping no numbers.
            FRead = true;
            ReadMountTable(FMounts);
        }
        // A FUSE mount the table does not show has no driver known to keep them.
        kept = false;
        for (const TMountEntry& mount : FMounts) {
            if (mount.Device == device) {
                kept = KeepsInodeNumbers(mount);
                break;
            }
        }
    }
    FKept.emplace(device, kept);
    return kept;
}

TSysError GetDiskSpace(const std::string& path, TDiskSpace& out)
{
    // Resetting first leaves the -1 defaults and ReadOnly false when statvfs fails.
    out = TDiskSpace();
    struct statvfs info { };
    if (Sys().Statvfs(path.c_str(), &info) != 0) {
        return {errno};
    }
    auto bytes = [&info](fsblkcnt_t blocks) {
        // Blocks are counted in units of f_frsize, so 1000 blocks of 4096 bytes give 4096000
        // bytes.
        return static_cast<std::int64_t>(blocks) * static_cast<std::int64_t>(info.f_frsize);
    };
    out.TotalBytes = bytes(info.f_blocks);
    out.FreeBytes = bytes(info.f_bfree);
    out.AvailableBytes = bytes(info.f_bavail);
    out.ReadOnly = (info.f_flag & ST_RDONLY) != 0;
    return {};
}

} // namespace platform
