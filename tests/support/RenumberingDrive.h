#pragma once

// A folder of a real temporary tree that the platform layer takes for a drive of its own whose
// file system keeps no inode numbers, as FAT and exFAT do: the drive is listed in the mount
// table with a type and source of the test's choice, and its files get other inode numbers
// after it is mounted again, or each time the driver looks one up to open it, as FUSE drivers
// number files as they go.

#include "platform/SysCalls.h"
#include "tests/support/SeamPaths.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <linux/magic.h>
#include <map>
#include <mutex>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <tuple>
#include <unistd.h>

namespace testing_support {

// Install with platform::TScopedSysCalls while no other thread makes system calls through the
// layer. Every look-up of the folder or of anything below it (by path, by name in a folder's
// listing, or of an open descriptor) reports the drive's own device, 4095:4093, and the file's
// inode number as the driver numbers it now; the drive's file system reports the type's magic
// number (ext4's for a type of no other), and /proc/self/mountinfo reads as the system's with one
// line more, for the drive. Safe to use from several threads.
class TRenumberingDrive : public platform::TSysCalls {
public:
    explicit TRenumberingDrive(
        const std::string& folder, std::string type = "exfat", std::string source = "/dev/sdz1")
        : FGiven(TrimmedPath(folder))
        , FType(std::move(type))
        , FSource(std::move(source))
    {
        char* resolved = ::realpath(folder.c_str(), nullptr);
        FReal = resolved != nullptr ? resolved : FGiven;
        std::free(resolved);
    }

    // The drive was unplugged and mounted again: every file has another number now.
    void Remount()
    {
        std::lock_guard guard(FLock);
        ++FMount;
    }
    // The driver numbers a file anew whenever it is opened, as a FUSE driver does that forgot it
    // since it last looked it up.
    bool RenumberAtOpen = false;

    int Open(const char* path, int flags, mode_t mode) override
    {
        if (std::string(path) == "/proc/self/mountinfo") {
            return MountInfo();
        }
        struct stat info { };
        if (RenumberAtOpen && OnDrive(path) && ::stat(path, &info) == 0) {
            std::lock_guard guard(FLock);
            ++FOpens[info.st_ino];
        }
        return TSysCalls::Open(path, flags, mode);
    }

    int Statx(int dirfd, const char* path, int flags, unsigned mask, struct statx* out) override
    {
        const int result = TSysCalls::Statx(dirfd, path, flags, mask, out);
        if (result != 0) {
            return result;
        }
        // A folder's listing looks at its entries relative to the open folder, and a look at an
        // open file names no path at all.
        const std::string name = dirfd == AT_FDCWD || path[0] == '/'
            ? std::string(path)
            : PathOfFd(dirfd) + (path[0] != '\0' ? std::string("/") + path : std::string());
        if (OnDrive(name)) {
            out->stx_dev_major = 4095;
            out->stx_dev_minor = 4093;
            out->stx_ino = NumberOf(out->stx_ino);
        }
        return result;
    }

    int Statfs(const char* path, struct statfs* out) override
    {
        const int result = TSysCalls::Statfs(path, out);
        if (result == 0 && OnDrive(path)) {
            out->f_type = Magic();
        }
        return result;
    }

private:
    // The magic number of the type's file system.
    long Magic() const
    {
        if (FType.starts_with("fuse")) {
            return FUSE_SUPER_MAGIC;
        }
        if (FType == "exfat") {
            return EXFAT_SUPER_MAGIC;
        }
        if (FType == "vfat" || FType == "msdos") {
            return MSDOS_SUPER_MAGIC;
        }
        return EXT4_SUPER_MAGIC;
    }
    // The number the driver gives the file of the real inode number now: one of its own for
    // every file, mount and opening, handed out as it goes.
    std::uint64_t NumberOf(std::uint64_t inode)
    {
        std::lock_guard guard(FLock);
        const auto key = std::make_tuple(inode, FMount, FOpens[inode]);
        const auto [number, added] = FNumbers.try_emplace(key, FNumbers.size() + 1000);
        return number->second;
    }
    bool OnDrive(const std::string& path) const
    {
        const std::string name = TrimmedPath(path);
        return PathIsBelow(name, FReal) || PathIsBelow(name, FGiven);
    }
    // The system's mount table and the drive's line, in a file of its own in memory.
    int MountInfo() const
    {
        std::ifstream in("/proc/self/mountinfo", std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        text += "4093 1 4095:4093 / " + FReal + " rw,relatime - " + FType + " " + FSource + " rw\n";
        const int fd = ::memfd_create("mountinfo", MFD_CLOEXEC);
        if (fd < 0 || ::write(fd, text.data(), text.size()) != ssize_t(text.size())) {
            if (fd >= 0) {
                ::close(fd);
            }
            errno = EIO;
            return -1;
        }
        return fd;
    }

    std::string FGiven;
    std::string FReal;
    std::string FType;
    std::string FSource;
    std::mutex FLock;
    std::uint64_t FMount = 0;
    std::map<std::uint64_t, std::uint64_t> FOpens;
    std::map<std::tuple<std::uint64_t, std::uint64_t, std::uint64_t>, std::uint64_t> FNumbers;
};

} // namespace testing_support
