#include "platform/FileOperations.h"
#include "platform/PathText.h"

#include "platform/SysCalls.h"
#include "platform/Trash.h"

#include <cerrno>
#include <cstdint>
#include <functional>
#include <limits.h>
#include <stdio.h>
#include <sys/sysmacros.h>
#include <system_error>
#include <vector>

namespace platform {

namespace {

// Bytes per copy_file_range call, and the buffer of the read-and-write loop.
constexpr std::size_t kRangeChunk = 64 * 1024 * 1024;
constexpr std::size_t kBufferSize = 1024 * 1024;

bool LookUp(const std::string& path, bool followLinks, struct statx& out)
{
    return Sys().Statx(AT_FDCWD, path.c_str(), followLinks ? 0 : AT_SYMLINK_NOFOLLOW,
               STATX_TYPE | STATX_MODE | STATX_INO, &out) == 0;
}

bool IsFolder(const std::string& path)
{
    struct statx info { };
    return LookUp(path, true, info) && S_ISDIR(info.stx_mode);
}

bool IsUnsupported(int error)
{
    return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

// A file system that holds no modes or times (FAT or exFAT on a USB stick, through the kernel
// or through FUSE) refuses to change them, each in its own words (ENOTSUP is EOPNOTSUPP on
// Linux); the copy is still good.
bool IsUnsupportedAttribute(int error)
{
    return error == EPERM || error == ENOSYS || error == EOPNOTSUPP;
}

// Copies the bytes of in to out from the start, by copy_file_range where the file systems
// allow it (it may share the blocks instead of copying them), else by reading and writing.
// copied counts the bytes written.
int CopyBytes(int in, int out, std::int64_t expectedSize, std::int64_t& copied)
{
    copied = 0;
    bool byRange = true;
    while (byRange) {
        off_t inOffset = static_cast<off_t>(copied);
        off_t outOffset = static_cast<off_t>(copied);
        ssize_t count = Sys().CopyFileRange(in, &inOffset, out, &outOffset, kRangeChunk, 0);
        if (count > 0) {
            copied += count;
        } else if (count == 0) {
            if (copied >= expectedSize) {
                return 0;
            }
            // Some file systems report an early end here; the plain reads decide.
            byRange = false;
        } else if (errno == EINTR) {
            continue;
        } else if (IsUnsupported(errno)) {
            byRange = false;
        } else {
            return errno;
        }
    }

    std::vector<char> buffer(kBufferSize);
    for (;;) {
        ssize_t count = Sys().PRead(in, buffer.data(), buffer.size(), static_cast<off_t>(copied));
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (count == 0) {
            return 0;
        }
        std::size_t done = 0;
        while (done < static_cast<std::size_t>(count)) {
            ssize_t written =
                Sys().PWrite(out, buffer.data() + done, static_cast<std::size_t>(count) - done,
                    static_cast<off_t>(copied) + static_cast<off_t>(done));
            if (written < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return errno;
            }
            if (written == 0) {
                return EIO;
            }
            done += static_cast<std::size_t>(written);
        }
        copied += count;
    }
}

// Fills the freshly created out with the content, mode and times of in (described by
// source), and checks that the whole file arrived.
int FillCopy(int in, int out, const struct stat& source, bool flush)
{
    std::int64_t copied = 0;
    if (int error = CopyBytes(in, out, source.st_size, copied)) {
        return error;
    }
    struct stat sourceAfter { };
    struct stat written { };
    if (Sys().Fstat(in, &sourceAfter) != 0 || Sys().Fstat(out, &written) != 0) {
        return errno;
    }
    if (written.st_size != copied) {
        return EIO;
    }
    if (sourceAfter.st_size != copied || copied != source.st_size ||
        sourceAfter.st_mtim.tv_sec != source.st_mtim.tv_sec ||
        sourceAfter.st_mtim.tv_nsec != source.st_mtim.tv_nsec ||
        sourceAfter.st_ctim.tv_sec != source.st_ctim.tv_sec ||
        sourceAfter.st_ctim.tv_nsec != source.st_ctim.tv_nsec) {
        // The source changed while it was copied (a write that put its times back still moves
        // the change time): the copy is not a copy of one state (nor of the state whose mode
        // and times it would get).
        return ChangedWhileCopiedCode;
    }

    // The set-id bits stay only where the copy has the source's owner and group, as they
    // would otherwise grant another user's rights.
    mode_t mode = source.st_mode & 07777;
    if (written.st_uid != source.st_uid || written.st_gid != source.st_gid) {
        mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
    }
    if (Sys().Fchmod(out, mode) != 0 && !IsUnsupportedAttribute(errno)) {
        return errno;
    }
    const struct timespec times[2] = {source.st_atim, source.st_mtim};
    if (Sys().Futimens(out, times) != 0 && !IsUnsupportedAttribute(errno)) {
        return errno;
    }
    if (flush && Sys().Fsync(out) != 0) {
        return errno;
    }
    return 0;
}

// Tries take on the paths beside path named as it is with suffix after the name (then suffix
// and 2, 3 ... while take answers EEXIST), each name cut short to fit: the first other answer
// is returned, with taken set to the path it was given.
int TakeFreeName(const std::string& path, const std::string& suffix,
    const std::function<int(const std::string& candidate)>& take, std::string& taken)
{
    const std::string trimmed = WithoutTrailingSlashes(path);
    const std::string folder = ParentFolder(trimmed);
    const std::string name = trimmed.substr(trimmed.rfind('/') + 1);
    for (int attempt = 1; attempt <= 100; ++attempt) {
        taken = JoinPath(
            folder, NameWithSuffix(name, suffix + (attempt == 1 ? "" : std::to_string(attempt))));
        if (const int error = take(taken); error != EEXIST) {
            return error;
        }
    }
    return EEXIST;
}

// Copies a regular file to a target that must not exist: the bytes go into a part file beside
// the target, which is renamed to the target's name, never replacing a file, once it is whole.
// Removes its own part file on any error. flush forces the copy to disk before success is
// reported. copied, when given, gets what the source was while it was copied (device and
// inode name the file that was read).
int CopyRegularFile(
    const std::string& source, const std::string& target, bool flush, struct stat* copied)
{
    // O_NONBLOCK keeps a FIFO from blocking the open; it is refused below.
    TUniqueFd in(Sys().Open(source.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY));
    if (!in.Valid()) {
        return errno;
    }
    struct stat info { };
    if (Sys().Fstat(in.Get(), &info) != 0) {
        return errno;
    }
    if (S_ISDIR(info.st_mode)) {
        return EISDIR;
    }
    if (!S_ISREG(info.st_mode)) {
        return EINVAL;
    }
    if (int error = CreateFolders(ParentFolder(target))) {
        return error;
    }
    // A target that is there already fails before anything is copied; the final rename is
    // what guarantees it.
    struct statx existing { };
    if (LookUp(target, false, existing)) {
        return EEXIST;
    }
    // The copy goes into a part file beside the target, so that a copy cut short (a full disk,
    // the program killed) never stands under the final name; readable by the user alone until
    // the content is complete and the mode is set.
    std::string part;
    TUniqueFd out;
    if (int error = TakeFreeName(
            target, PartSuffix,
            [&out](const std::string& candidate) {
                out = TUniqueFd(
                    Sys().Open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY, 0600));
                return out.Valid() ? 0 : errno;
            },
            part)) {
        return error;
    }
    int error = FillCopy(in.Get(), out.Get(), info, flush);
    if (error == 0 && Sys().Close(out.Release()) != 0 && errno != EINTR) {
        error = errno;
    }
    if (error == 0) {
        error = RenameNoReplace(part, target);
    }
    if (error != 0) {
        out.Reset();
        Sys().Unlink(part.c_str());
        return error;
    }
    if (copied) {
        *copied = info;
    }
    return 0;
}

// Moves a symbolic link to another file system: the same link is made there, then the old
// one removed.
int MoveLinkAcross(const std::string& source, const std::string& target)
{
    std::vector<char> text(PATH_MAX + 1);
    ssize_t length = Sys().ReadLink(source.c_str(), text.data(), text.size());
    if (length < 0) {
        return errno;
    }
    if (static_cast<std::size_t>(length) >= text.size()) {
        return ENAMETOOLONG;
    }
    std::string linkText(text.data(), static_cast<std::size_t>(length));
    if (Sys().Symlink(linkText.c_str(), target.c_str()) != 0) {
        return errno;
    }
    if (Sys().Unlink(source.c_str()) != 0) {
        int error = errno;
        Sys().Unlink(target.c_str());
        return error;
    }
    return 0;
}

// Removes the empty placeholder that RenameOverPlaceholder made at path, but only while path
// still holds that very file or folder (device and inode as made).
void RemovePlaceholder(const std::string& path, dev_t device, ino_t inode)
{
    struct statx now { };
    if (!LookUp(path, false, now) || now.stx_ino != inode ||
        makedev(now.stx_dev_major, now.stx_dev_minor) != device) {
        return;
    }
    if (S_ISDIR(now.stx_mode)) {
        Sys().Rmdir(path.c_str());
    } else {
        Sys().Unlink(path.c_str());
    }
}

// Renames from to to without replacing anything, where the file system offers neither a rename
// that refuses an existing name nor hard links. The name is taken first by an empty placeholder
// made exclusively (a file, or a folder for a folder), which the plain rename then replaces: a
// name that exists, also one the file system takes as the same (case-insensitive names), is
// refused by the placeholder's creation, so two renames onto one name never replace one
// another. A placeholder is never left behind: a failed rename removes it again.
int RenameOverPlaceholder(const std::string& from, const std::string& to)
{
    struct statx source { };
    if (!LookUp(from, false, source)) {
        return errno;
    }
    struct stat made { };
    if (S_ISDIR(source.stx_mode)) {
        if (Sys().Mkdir(to.c_str(), 0700) != 0) {
            return errno;
        }
        TUniqueFd folder(Sys().Open(to.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
        if (!folder.Valid() || Sys().Fstat(folder.Get(), &made) != 0) {
            const int error = errno;
            Sys().Rmdir(to.c_str());
            return error;
        }
    } else {
        TUniqueFd file(Sys().Open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY, 0600));
        if (!file.Valid()) {
            return errno;
        }
        if (Sys().Fstat(file.Get(), &made) != 0) {
            const int error = errno;
            Sys().Unlink(to.c_str());
            return error;
        }
    }
    if (Sys().Rename(from.c_str(), to.c_str(), 0) == 0) {
        return 0;
    }
    const int error = errno;
    RemovePlaceholder(to, made.st_dev, made.st_ino);
    if (error != EEXIST) {
        return error;
    }
    // The file system renames onto no existing name at all: there a plain rename replaces
    // nothing.
    if (Sys().Rename(from.c_str(), to.c_str(), 0) != 0) {
        return errno;
    }
    return 0;
}

} // namespace

int DeleteFileOrRecycle(const std::string& path, bool toRecycleBin)
{
    if (toRecycleBin) {
        return MoveToTrash(path);
    }
    if (Sys().Unlink(path.c_str()) != 0) {
        return errno;
    }
    return 0;
}

int MoveFileTo(const std::string& source, const std::string& target)
{
    if (target.empty()) {
        return ENOENT;
    }
    struct statx info { };
    if (!LookUp(source, false, info)) {
        return errno;
    }
    if (int error = CreateFolders(ParentFolder(target))) {
        return error;
    }
    int error = RenameNoReplace(source, target);
    if (error != EXDEV) {
        return error;
    }
    if (S_ISLNK(info.stx_mode)) {
        return MoveLinkAcross(source, target);
    }
    if (!S_ISREG(info.stx_mode)) {
        return EXDEV;
    }
    struct stat copied { };
    if (int copyError = CopyRegularFile(source, target, true, &copied)) {
        return copyError;
    }
    // Only the file that was copied may go: a file put under the source's name meanwhile (an
    // editor saving over it) stays, and so does the source, and the copy goes.
    // A source that cannot be looked at any more is gone (a stick pulled out): that is said,
    // not a change.
    struct statx now { };
    if (!LookUp(source, false, now)) {
        const int lookError = errno;
        Sys().Unlink(target.c_str());
        return lookError;
    }
    if (now.stx_ino != copied.st_ino ||
        makedev(now.stx_dev_major, now.stx_dev_minor) != copied.st_dev) {
        Sys().Unlink(target.c_str());
        return ChangedWhileCopiedCode;
    }
    if (Sys().Unlink(source.c_str()) != 0) {
        // The file must not end up in two places: the source stays, the copy goes.
        int unlinkError = errno;
        Sys().Unlink(target.c_str());
        return unlinkError;
    }
    return 0;
}

int CopyFileTo(const std::string& source, const std::string& target)
{
    if (target.empty()) {
        return ENOENT;
    }
    return CopyRegularFile(source, target, false, nullptr);
}

std::string FileOperationErrorText(int code)
{
    if (code == 0) {
        return {};
    }
    if (code == ChangedWhileCopiedCode) {
        return "The file changed while it was copied";
    }
    std::string text = std::generic_category().message(code);
    while (
        !text.empty() && (static_cast<unsigned char>(text.back()) <= ' ' || text.back() == '.')) {
        text.pop_back();
    }
    return text;
}

int RenameNoReplace(const std::string& from, const std::string& to)
{
    if (Sys().Rename(from.c_str(), to.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    int error = errno;
    if (!IsUnsupported(error) || error == EXDEV) {
        return error;
    }
    // The file system cannot rename without replacing: a hard link refuses an existing name
    // just as atomically.
    if (Sys().Link(from.c_str(), to.c_str()) == 0) {
        if (Sys().Unlink(from.c_str()) == 0) {
            return 0;
        }
        int unlinkError = errno;
        Sys().Unlink(to.c_str());
        return unlinkError;
    }
    if (errno == EEXIST || errno == EXDEV) {
        return errno;
    }
    // No hard links either (a folder, FAT, some FUSE file systems, phone storage).
    return RenameOverPlaceholder(from, to);
}

int RenameAside(const std::string& path, const std::string& suffix, std::string& aside)
{
    const int error = TakeFreeName(
        path, suffix,
        [&path](const std::string& candidate) { return RenameNoReplace(path, candidate); }, aside);
    if (error != 0) {
        aside.clear();
    }
    return error;
}

int CreateFolders(const std::string& folder, std::vector<std::string>* made)
{
    if (folder.empty()) {
        return 0;
    }
    std::string path = WithoutTrailingSlashes(folder);
    const auto madeHere = [&path, made] {
        if (made) {
            made->push_back(path);
        }
        return 0;
    };
    if (Sys().Mkdir(path.c_str(), 0777) == 0) {
        return madeHere();
    }
    int error = errno;
    if (error == ENOENT) {
        std::string parent = ParentFolder(path);
        if (parent == path) {
            return ENOENT;
        }
        if (int parentError = CreateFolders(parent, made)) {
            return parentError;
        }
        if (Sys().Mkdir(path.c_str(), 0777) == 0) {
            return madeHere();
        }
        error = errno;
    }
    if (error == EEXIST) {
        // Another thread may have made it meanwhile; a file of that name is an error.
        return IsFolder(path) ? 0 : ENOTDIR;
    }
    return error;
}

} // namespace platform
