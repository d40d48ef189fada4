#pragma once

// A folder of a real temporary tree that the platform layer takes for a drive of its own.

#include "platform/SysCalls.h"
#include "tests/support/SeamPaths.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace testing_support {

// System calls under which folder is the top of a file system of its own: every look-up of
// it or of anything below it (by path, by name in a folder's listing, or by an open descriptor)
// reports another device, so its files go to the trash at its top
// (folder/.Trash-$uid), made of real folders in the tree, by real renames. The paths in
// Foreign look as if another user owned them. Install with platform::TScopedSysCalls while no
// other thread makes system calls through the layer.
class TOwnDrive : public platform::TSysCalls {
public:
    explicit TOwnDrive(const std::string& folder)
        : FGiven(TrimmedPath(folder))
    {
        char* resolved = ::realpath(folder.c_str(), nullptr);
        FReal = resolved != nullptr ? resolved : FGiven;
        std::free(resolved);
    }

    // The folder as the platform layer names it: resolved, ending with "/".
    std::string Top() const { return FReal + "/"; }

    int Statx(int dirfd, const char* path, int flags, unsigned mask, struct statx* out) override
    {
        const int result = TSysCalls::Statx(dirfd, path, flags, mask, out);
        if (result != 0) {
            return result;
        }
        // A folder's listing looks at its entries relative to the open folder: the same files,
        // so the same drive.
        const std::string name = TrimmedPath(
            dirfd == AT_FDCWD || path[0] == '/' ? std::string(path) : PathOfFd(dirfd) + "/" + path);
        if (PathIsBelow(name, FReal) || PathIsBelow(name, FGiven)) {
            out->stx_dev_major = 4095;
            out->stx_dev_minor = 4095;
        }
        if (std::find(Foreign.begin(), Foreign.end(), name) != Foreign.end()) {
            out->stx_uid = ::getuid() + 1;
        }
        return result;
    }

    int Fstat(int fd, struct stat* out) override
    {
        const int result = TSysCalls::Fstat(fd, out);
        const std::string name = PathOfFd(fd);
        if (result == 0 && (PathIsBelow(name, FReal) || PathIsBelow(name, FGiven))) {
            out->st_dev = makedev(4095, 4095);
        }
        return result;
    }

    std::vector<std::string> Foreign;

private:
    std::string FGiven;
    std::string FReal;
};

// A folder of a real tree that is a drive of its own mounted read-only (TOwnDrive): asked, it
// says so, and it refuses every change with EROFS as such a drive does.
class TReadOnlyOwnDrive : public TOwnDrive {
public:
    using TOwnDrive::TOwnDrive;
    int Statvfs(const char* path, struct statvfs* out) override
    {
        const int result = TOwnDrive::Statvfs(path, out);
        if (result == 0 && OnDrive(path)) {
            out->f_flag |= ST_RDONLY;
        }
        return result;
    }
    int Rename(const char* from, const char* to, unsigned flags) override
    {
        return OnDrive(from) || OnDrive(to) ? Refuse() : TOwnDrive::Rename(from, to, flags);
    }
    int Link(const char* from, const char* to) override
    {
        return OnDrive(from) || OnDrive(to) ? Refuse() : TOwnDrive::Link(from, to);
    }
    int Unlink(const char* path) override
    {
        return OnDrive(path) ? Refuse() : TOwnDrive::Unlink(path);
    }
    int Mkdir(const char* path, mode_t mode) override
    {
        return OnDrive(path) ? Refuse() : TOwnDrive::Mkdir(path, mode);
    }
    int Symlink(const char* target, const char* path) override
    {
        return OnDrive(path) ? Refuse() : TOwnDrive::Symlink(target, path);
    }
    int Open(const char* path, int flags, mode_t mode) override
    {
        return (flags & (O_CREAT | O_WRONLY | O_RDWR)) != 0 && OnDrive(path)
            ? Refuse()
            : TOwnDrive::Open(path, flags, mode);
    }

private:
    bool OnDrive(const char* path) const
    {
        return std::string(path).rfind(Top(), 0) == 0 || std::string(path) + "/" == Top();
    }
    static int Refuse()
    {
        errno = EROFS;
        return -1;
    }
};

} // namespace testing_support
