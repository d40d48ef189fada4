/*
 * Routes the platform layer's system calls through a replaceable object. TSysCalls forwards each
 * call to the C library. Sys() returns the installed replacement, or else a default object that
 * lives until the program exits. TScopedSysCalls swaps a replacement in and puts the previous one
 * back. WriteAll and TUniqueFd go through Sys() on every call, so a replacement installed by a
 * test also sees their writes and closes. Among the forwarders, only Open and Flock retry after
 * EINTR.
 */
#include "platform/SysCalls.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace platform {

// Every descriptor gets O_CLOEXEC whatever flags the caller passed, so spawned child processes do
// not inherit it; an open interrupted by a signal is repeated until it succeeds or fails for
// another reason.
int TSysCalls::Open(const char* path, int flags, mode_t mode)
{
    int fd;
    do {
        fd = ::open(path, flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

int TSysCalls::Close(int fd)
{
    return ::close(fd);
}

ssize_t TSysCalls::PRead(int fd, void* buffer, std::size_t count, off_t offset)
{
    return ::pread(fd, buffer, count, offset);
}

ssize_t TSysCalls::PWrite(int fd, const void* buffer, std::size_t count, off_t offset)
{
    return ::pwrite(fd, buffer, count, offset);
}

ssize_t TSysCalls::Write(int fd, const void* buffer, std::size_t count)
{
    return ::write(fd, buffer, count);
}

int TSysCalls::Fsync(int fd)
{
    return ::fsync(fd);
}

int TSysCalls::Statx(int dirfd, const char* path, int flags, unsigned mask, struct statx* out)
{
    return ::statx(dirfd, path, flags, mask, out);
}

int TSysCalls::Fstat(int fd, struct stat* out)
{
    return ::fstat(fd, out);
}

DIR* TSysCalls::FdOpenDir(int fd)
{
    return ::fdopendir(fd);
}

struct dirent* TSysCalls::ReadDir(DIR* dir)
{
    return ::readdir(dir);
}

int TSysCalls::CloseDir(DIR* dir)
{
    return ::closedir(dir);
}

int TSysCalls::Rename(const char* from, const char* to, unsigned flags)
{
    // Zero flags take plain rename(2); any other flags go to renameat2 with both paths resolved
    // against the current folder, as rename would resolve them.
    if (flags == 0) {
        return ::rename(from, to);
    }
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, flags);
}

int TSysCalls::Unlink(const char* path)
{
    return ::unlink(path);
}

int TSysCalls::Rmdir(const char* path)
{
    return ::rmdir(path);
}

int TSysCalls::Mkdir(const char* path, mode_t mode)
{
    return ::mkdir(path, mode);
}

int TSysCalls::Symlink(const char* target, const char* path)
{
    return ::symlink(target, path);
}

ssize_t TSysCalls::ReadLink(const char* path, char* buffer, std::size_t size)
{
    return ::readlink(path, buffer, size);
}

int TSysCalls::Access(const char* path, int mode)
{
    return ::access(path, mode);
}

int TSysCalls::Fchmod(int fd, mode_t mode)
{
    return ::fchmod(fd, mode);
}

int TSysCalls::Futimens(int fd, const struct timespec times[2])
{
    return ::futimens(fd, times);
}

int TSysCalls::Ftruncate(int fd, off_t length)
{
    return ::ftruncate(fd, length);
}

int TSysCalls::Flock(int fd, int operation)
{
    int result;
    // flock may block while waiting for a lock; a signal during that wait gives EINTR, and the
    // wait is started again.
    do {
        result = ::flock(fd, operation);
    } while (result != 0 && errno == EINTR);
    return result;
}

char* TSysCalls::RealPath(const char* path)
{
    // A null buffer makes realpath allocate the result itself, so no fixed-size buffer is needed;
    // the caller frees it.
    return ::realpath(path, nullptr);
}

int TSysCalls::Link(const char* from, const char* to)
{
    return ::link(from, to);
}

ssize_t TSysCalls::CopyFileRange(int inFd, off_t* inOffset, int outFd, off_t* outOffset,
                                 std::size_t count, unsigned flags)
{
    return ::copy_file_range(inFd, inOffset, outFd, outOffset, count, flags);
}

int TSysCalls::Statvfs(const char* path, struct statvfs* out)
{
    return ::statvfs(path, out);
}

uid_t TSysCalls::GetUid()
{
    return ::getuid();
}

int TSysCalls::Statfs(const char* path, struct statfs* out)
{
    return ::statfs(path, out);
}

uid_t TSysCalls::GetEuid()
{
    return ::geteuid();
}

gid_t TSysCalls::GetEgid()
{
    return ::getegid();
}

int TSysCalls::GetGroups(int size, gid_t list[])
{
    return ::getgroups(size, list);
}

int TSysCalls::PosixSpawnp(pid_t* pid, const char* file,
                           const posix_spawn_file_actions_t* fileActions,
                           const posix_spawnattr_t* attributes, char* const argv[],
                           char* const envp[])
{
    return ::posix_spawnp(pid, file, fileActions, attributes, argv, envp);
}

pid_t TSysCalls::WaitPid(pid_t pid, int* status, int options)
{
    return ::waitpid(pid, status, options);
}

int TSysCalls::SetPriority(int which, id_t who, int priority)
{
    return ::setpriority(which, who, priority);
}

pid_t TSysCalls::GetTid()
{
    return ::gettid();
}

int TSysCalls::SchedGetAffinity(pid_t pid, std::size_t size, cpu_set_t* mask)
{
    return ::sched_getaffinity(pid, size, mask);
}

int TSysCalls::Fchown(int fd, uid_t owner, gid_t group)
{
    return ::fchown(fd, owner, group);
}

ssize_t TSysCalls::FListXattr(int fd, char* names, std::size_t size)
{
    return ::flistxattr(fd, names, size);
}

ssize_t TSysCalls::FGetXattr(int fd, const char* name, void* value, std::size_t size)
{
    return ::fgetxattr(fd, name, value, size);
}

int TSysCalls::FSetXattr(int fd, const char* name, const void* value, std::size_t size, int flags)
{
    return ::fsetxattr(fd, name, value, size, flags);
}

int TSysCalls::FRemoveXattr(int fd, const char* name)
{
    return ::fremovexattr(fd, name);
}

namespace {
TSysCalls& DefaultCalls()
{
    // Never destroyed: objects with static lifetime (the program's registry store) may still
    // close their files through it while the program exits, after other statics are gone.
    static TSysCalls* const calls = new TSysCalls;
    return *calls;
}
// Null means no replacement is installed, and Sys() falls back to the default object.
std::atomic<TSysCalls*> CurrentCalls{nullptr};
} // namespace

TSysCalls& Sys()
{
    // Acquire pairs with the installer's exchange and the destructor's release store, so
    // everything written to a replacement before it was installed is visible here.
    TSysCalls* calls = CurrentCalls.load(std::memory_order_acquire);
    return calls ? *calls : DefaultCalls();
}

TScopedSysCalls::TScopedSysCalls(TSysCalls& replacement)
    : FPrevious(CurrentCalls.exchange(&replacement, std::memory_order_acq_rel))
{
}

TScopedSysCalls::~TScopedSysCalls()
{
    // Restores exactly the pointer saved at construction, so scopes must end in the reverse order
    // they began; otherwise a replacement whose scope already ended could be put back in force.
    CurrentCalls.store(FPrevious, std::memory_order_release);
}

TSysError WriteAll(int fd, std::string_view data)
{
    std::size_t done = 0;
    // A short write resumes where it stopped: writing 10 bytes where the first write takes 4
    // leaves done at 4 and asks for the remaining 6 starting at data + 4.
    while (done < data.size()) {
        const ssize_t put = Sys().Write(fd, data.data() + done, data.size() - done);
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            // errno is read right after the failed write, before any other call can change it.
            return {errno};
        }
        if (put == 0) {
            // A write that returns zero for a nonzero count would otherwise loop forever; it is
            // reported as a full disk instead.
            return {ENOSPC};
        }
        done += std::size_t(put);
    }
    return {};
}

void TUniqueFd::Reset(int fd)
{
    // A negative value means no descriptor, so resetting an empty object closes nothing; the
    // result of close is not checked.
    if (FFd >= 0) {
        Sys().Close(FFd);
    }
    FFd = fd;
}

} // namespace platform
