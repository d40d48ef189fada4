#pragma once

// System calls under which a folder is a drive that keeps no permission bits, as FAT, exFAT
// and NTFS through their FUSE drivers are: everything below it reads as open to every user
// (mode 0777) whatever was asked when it was made, and changing a mode either is silently
// ignored or refused, as the drivers do. Header only.

#include "platform/SysCalls.h"
#include "tests/support/SeamPaths.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace testing_support {

class TNoPermissionBits : public platform::TSysCalls {
public:
    // folder: the top of the drive; next: the calls that do the real work (another seam of the
    // test, or the system's); chmodError: 0 when a mode change is silently ignored, else the
    // error it fails with (EPERM, ENOSYS).
    TNoPermissionBits(const std::string& folder, platform::TSysCalls& next, int chmodError = 0)
        : FNext(next)
        , FChmodError(chmodError)
    {
        char* resolved = ::realpath(folder.c_str(), nullptr);
        FTop = TrimmedPath(resolved != nullptr ? resolved : folder);
        std::free(resolved);
    }

    int Statx(int dirfd, const char* path, int flags, unsigned mask, struct statx* out) override
    {
        const int result = FNext.Statx(dirfd, path, flags, mask, out);
        if (result == 0 &&
            Below(dirfd == AT_FDCWD || path[0] == '/' ? Resolved(path, flags)
                                                      : PathOfFd(dirfd) + "/" + path)) {
            out->stx_mode = static_cast<std::uint16_t>((out->stx_mode & S_IFMT) | 0777);
        }
        return result;
    }
    int Fstat(int fd, struct stat* out) override
    {
        const int result = FNext.Fstat(fd, out);
        if (result == 0 && Below(PathOfFd(fd))) {
            out->st_mode = (out->st_mode & S_IFMT) | 0777;
        }
        return result;
    }
    int Fchmod(int fd, mode_t mode) override
    {
        if (!Below(PathOfFd(fd))) {
            return FNext.Fchmod(fd, mode);
        }
        if (FChmodError != 0) {
            errno = FChmodError;
            return -1;
        }
        return 0;
    }

    // Everything else goes to the next calls.
    int Open(const char* path, int flags, mode_t mode) override
    {
        return FNext.Open(path, flags, mode);
    }
    int Rename(const char* from, const char* to, unsigned flags) override
    {
        return FNext.Rename(from, to, flags);
    }
    int Unlink(const char* path) override { return FNext.Unlink(path); }
    int Rmdir(const char* path) override { return FNext.Rmdir(path); }
    int Mkdir(const char* path, mode_t mode) override { return FNext.Mkdir(path, mode); }
    int Symlink(const char* target, const char* path) override
    {
        return FNext.Symlink(target, path);
    }
    int Access(const char* path, int mode) override { return FNext.Access(path, mode); }
    int Link(const char* from, const char* to) override { return FNext.Link(from, to); }
    int Statvfs(const char* path, struct statvfs* out) override { return FNext.Statvfs(path, out); }
    char* RealPath(const char* path) override { return FNext.RealPath(path); }
    int Close(int fd) override { return FNext.Close(fd); }
    ssize_t PRead(int fd, void* buffer, std::size_t count, off_t offset) override
    {
        return FNext.PRead(fd, buffer, count, offset);
    }
    ssize_t PWrite(int fd, const void* buffer, std::size_t count, off_t offset) override
    {
        return FNext.PWrite(fd, buffer, count, offset);
    }
    ssize_t ReadLink(const char* path, char* buffer, std::size_t size) override
    {
        return FNext.ReadLink(path, buffer, size);
    }
    DIR* FdOpenDir(int fd) override { return FNext.FdOpenDir(fd); }
    struct dirent* ReadDir(DIR* dir) override { return FNext.ReadDir(dir); }
    int CloseDir(DIR* dir) override { return FNext.CloseDir(dir); }
    uid_t GetUid() override { return FNext.GetUid(); }

private:
    // The path with its folder resolved (the last part itself stays, as a look-up that does not
    // follow links sees it).
    static std::string Resolved(const std::string& path, int flags)
    {
        const std::string trimmed = TrimmedPath(path);
        const std::size_t slash = trimmed.rfind('/');
        if ((flags & AT_SYMLINK_NOFOLLOW) == 0 || slash == std::string::npos || trimmed == "/") {
            char* resolved = ::realpath(trimmed.c_str(), nullptr);
            std::string result = resolved != nullptr ? resolved : trimmed;
            std::free(resolved);
            return result;
        }
        const std::string folder = slash == 0 ? "/" : trimmed.substr(0, slash);
        char* resolved = ::realpath(folder.c_str(), nullptr);
        std::string result = resolved != nullptr ? resolved : folder;
        std::free(resolved);
        const std::string base = TrimmedPath(result);
        return (base == "/" ? std::string() : base) + trimmed.substr(slash);
    }
    bool Below(const std::string& path) const { return PathIsBelow(path, FTop); }

    platform::TSysCalls& FNext;
    int FChmodError;
    std::string FTop;
};

} // namespace testing_support
