#include "platform/FileOperations.h"
#include "platform/FileIdentity.h"
#include "platform/PathText.h"

#include "platform/SysCalls.h"
#include "platform/Trash.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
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

// The names of ACLs among the extended attributes, and of a program's capabilities.
constexpr const char* AccessAclName = "system.posix_acl_access";
constexpr const char* DefaultAclName = "system.posix_acl_default";
constexpr const char* CapabilityName = "security.capability";

// How the log names an extended attribute.
std::string AttributeWhat(const std::string& name)
{
    if (name == AccessAclName) {
        return "ACL";
    }
    if (name == DefaultAclName) {
        return "default ACL";
    }
    return "extended attribute " + name;
}

std::string OctalMode(mode_t mode)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04o", unsigned(mode & 07777));
    return text;
}

// Reads an attribute list or value whose size is asked first: read(nullptr, 0) answers the
// size, read(buffer, size) fills it. A value that grew in between (ERANGE) is asked for again.
// 0 or the errno code.
template<class Read>
int ReadSized(std::string& out, Read read)
{
    for (int attempt = 0; attempt < 8; ++attempt) {
        const ssize_t size = read(nullptr, 0);
        if (size < 0) {
            return errno;
        }
        out.assign(std::size_t(size), '\0');
        if (size == 0) {
            return 0;
        }
        const ssize_t got = read(out.data(), out.size());
        if (got >= 0) {
            out.resize(std::size_t(got));
            return 0;
        }
        if (errno != ERANGE) {
            return errno;
        }
    }
    return ERANGE;
}

// Gives out every extended attribute of in (user.*, and security.*, trusted.* and the ACL as
// far as the process may read them), noting in notKept each one that out refuses. A program's
// capabilities, like its set-ID bits, stay only with the source's owner and group (sameOwner).
// exactAcl removes the ACL that out may have taken from its folder's default ACL when in has
// none, as a file moved by a rename keeps exactly its own.
void CopyAttributes(int in, int out, bool sameOwner, bool exactAcl, TNotKept& notKept)
{
    std::string names;
    if (const int error = ReadSized(names,
            [in](char* buffer, std::size_t size) { return Sys().FListXattr(in, buffer, size); })) {
        // A file system without extended attributes has none to give.
        if (error != ENOTSUP && error != ENOSYS) {
            notKept.Items.push_back({"extended attributes", FileOperationErrorText(error)});
        }
        return;
    }
    bool hasAccessAcl = false;
    for (const std::string& name : SplitText(names, '\0')) {
        hasAccessAcl = hasAccessAcl || name == AccessAclName;
        if (name == CapabilityName && !sameOwner) {
            notKept.Items.push_back({AttributeWhat(name), "the owner could not be kept"});
            continue;
        }
        std::string value;
        int error = ReadSized(value, [in, &name](char* buffer, std::size_t size) {
            return Sys().FGetXattr(in, name.c_str(), buffer, size);
        });
        if (error == ENODATA) {
            continue; // removed since it was listed
        }
        if (error == 0 && Sys().FSetXattr(out, name.c_str(), value.data(), value.size(), 0) != 0) {
            error = errno;
        }
        if (error != 0) {
            notKept.Items.push_back({AttributeWhat(name), FileOperationErrorText(error)});
        }
    }
    if (exactAcl && !hasAccessAcl) {
        // Nothing is lost where out has no ACL to remove or cannot hold one.
        Sys().FRemoveXattr(out, AccessAclName);
    }
}

// Fills the freshly created out with the content of in (described by source) and checks that
// the whole file arrived; then gives it what it can of the source's metadata, in an order in
// which no step undoes another: owner and group (keepOwner; changing them clears the set-ID
// bits and capabilities), the extended attributes and ACL, the mode, and last the times.
// What out cannot keep goes into notKept; only real failures (a full disk, an I/O error) end
// the copy.
int FillCopy(
    int in, int out, const struct stat& source, bool flush, bool keepOwner, TNotKept& notKept)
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

    if (keepOwner && (written.st_uid != source.st_uid || written.st_gid != source.st_gid)) {
        int ownerError = 0;
        if (Sys().Fchown(out, source.st_uid, source.st_gid) != 0) {
            ownerError = errno;
            if (!IsUnsupportedAttribute(ownerError) && ownerError != EINVAL) {
                return ownerError;
            }
            // The group alone may still be given: a user may give one of their own groups.
            Sys().Fchown(out, static_cast<uid_t>(-1), source.st_gid);
        }
        if (Sys().Fstat(out, &written) != 0) {
            return errno;
        }
        const std::string why = ownerError != 0 ? FileOperationErrorText(ownerError)
                                                : "the target's file system does not keep it";
        if (written.st_uid != source.st_uid) {
            notKept.Items.push_back({"owner", why});
        }
        if (written.st_gid != source.st_gid) {
            notKept.Items.push_back({"group", why});
        }
    }
    // The set-ID bits stay only where the copy has the source's owner and group, as they
    // would otherwise grant another user's rights.
    const bool sameOwner = written.st_uid == source.st_uid && written.st_gid == source.st_gid;
    CopyAttributes(in, out, sameOwner, keepOwner, notKept);

    const mode_t wanted = source.st_mode & 07777;
    mode_t mode = wanted;
    if (!sameOwner) {
        mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
    }
    int modeError = 0;
    if (Sys().Fchmod(out, mode) != 0) {
        modeError = errno;
        if (!IsUnsupportedAttribute(modeError)) {
            return modeError;
        }
    }
    if (Sys().Fstat(out, &written) != 0) {
        return errno;
    }
    if ((written.st_mode & 07777) != wanted) {
        notKept.Items.push_back({"mode " + OctalMode(wanted),
            modeError != 0       ? FileOperationErrorText(modeError)
                : mode != wanted ? "the owner could not be kept"
                                 : "the target's file system does not keep it"});
    }
    const struct timespec times[2] = {source.st_atim, source.st_mtim};
    if (Sys().Futimens(out, times) != 0) {
        if (!IsUnsupportedAttribute(errno)) {
            return errno;
        }
        notKept.Items.push_back({"times", FileOperationErrorText(errno)});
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
// reported; keepOwner gives it the source's owner and group where it may and its exact ACL
// (see FillCopy). copied, when given, gets what the source was while it was copied (device and
// inode name the file that was read); notKept, what the copy could not keep.
int CopyRegularFile(const std::string& source, const std::string& target, bool flush,
    bool keepOwner, struct stat* copied, TNotKept* notKept)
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
    TNotKept unkept;
    int error = FillCopy(in.Get(), out.Get(), info, flush, keepOwner, unkept);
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
    if (notKept) {
        *notKept = std::move(unkept);
    }
    return 0;
}

// Moves a symbolic link to another file system: the same link is made there, then the old
// one removed.
int MoveLinkAcross(const std::string& source, const std::string& target)
{
    std::string linkText;
    if (const int error = ReadLinkText(source, linkText)) {
        return error;
    }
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

int MoveFileTo(const std::string& source, const std::string& target, TNotKept* notKept)
{
    if (notKept) {
        notKept->Items.clear();
    }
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
    TNotKept unkept;
    if (int copyError = CopyRegularFile(source, target, true, true, &copied, &unkept)) {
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
    if (notKept) {
        *notKept = std::move(unkept);
    }
    return 0;
}

int CopyFileTo(const std::string& source, const std::string& target)
{
    if (target.empty()) {
        return ENOENT;
    }
    return CopyRegularFile(source, target, false, false, nullptr, nullptr);
}

std::string TNotKept::Text() const
{
    std::string text;
    for (const TItem& item : Items) {
        if (!text.empty()) {
            text += ", ";
        }
        text += item.What + " (" + item.Why + ")";
    }
    return text;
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
