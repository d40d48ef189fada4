/*
 * Describes and compares files by what statx reports: LookUp fills a TFileIdentity, reached by
 * path through GetFileIdentity or by descriptor through GetOpenFileIdentity. IdentityDigest packs
 * a mixed inode into the high 32 bits and a mixed change time into the low 32, and SameListedFile
 * compares such a digest, or the modification time, with a fresh identity. SameDirectoryEntry
 * combines the file identity, the last name component and the identity of the parent folder. The
 * other functions wrap realpath, readlink and symlink and return an errno code, and
 * RelativeLinkText works on the text alone.
 */
#include "platform/FileIdentity.h"

#include "platform/PathText.h"
#include "platform/SysCalls.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/sysmacros.h>
#include <vector>

namespace platform {

namespace {

// The finaliser of MurmurHash3's 64-bit variant: every bit of the input moves every bit of the
// result.
std::uint64_t Mix64(std::uint64_t value)
{
    value ^= value >> 33;
    value *= 0xFF51AFD7ED558CCDull;
    value ^= value >> 33;
    value *= 0xC4CEB9FE1A85EC53ull;
    value ^= value >> 33;
    return value;
}

// The 64 bits folded into 32.
std::uint32_t Fold(std::uint64_t value)
{
    // XORs the high half into the low half, so both halves affect the 32-bit result.
    return std::uint32_t(value ^ (value >> 32));
}

// The last component after trailing slashes are removed: "/a/b/" gives "b", and a path without a
// slash is returned whole.
std::string NameOf(const std::string& path)
{
    std::string trimmed = WithoutTrailingSlashes(path);
    std::size_t slash = trimmed.rfind('/');
    return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

} // namespace

std::uint64_t IdentityDigest(std::uint64_t inode, TFileTime changeTime)
{
    // Different added constants give an inode and a time of equal value different halves.
    const std::uint32_t file = Fold(Mix64(inode + 0x9E3779B97F4A7C15ull));
    const std::uint32_t change = Fold(Mix64(changeTime.Ticks() + 0x632BE59BD9B4E019ull));
    const std::uint64_t digest = (std::uint64_t(file) << 32) | change;
    // Only a zero low half can produce 0 here, and that becomes 1, so the inode half is unchanged.
    return digest != 0 ? digest : 1;
}

bool SameListedFile(const TFileIdentity& now, std::uint64_t listedIdentity,
    TFileTime listedWriteTime, bool inodeKept)
{
    // With inode numbers, the digest covers both the inode and the change time; otherwise only the
    // modification time is compared.
    return inodeKept ? now.Digest() == listedIdentity : now.LastWriteTime == listedWriteTime;
}

bool TFileIdentity::IsRegularFile() const
{
    return S_ISREG(Mode);
}

bool TFileIdentity::IsSymbolicLink() const
{
    return S_ISLNK(Mode);
}

bool TFileIdentity::IsFolder() const
{
    return S_ISDIR(Mode);
}

namespace {

// What statx tells of path (relative to dirfd, as flags say) into out. 0 or the errno code.
int LookUp(int dirfd, const char* path, int flags, TFileIdentity& out)
{
    struct statx info { };
    if (Sys().Statx(dirfd, path, flags,
            STATX_TYPE | STATX_MODE | STATX_INO | STATX_SIZE | STATX_MTIME | STATX_CTIME |
                STATX_BTIME,
            &info) != 0) {
        return errno;
    }
    out.Device = makedev(info.stx_dev_major, info.stx_dev_minor);
    out.Inode = info.stx_ino;
    out.Mode = info.stx_mode;
    out.Size = static_cast<std::int64_t>(info.stx_size);
    out.LastWriteTime = FileTimeFromUnix(info.stx_mtime.tv_sec, info.stx_mtime.tv_nsec);
    out.ChangeTime = FileTimeFromUnix(info.stx_ctime.tv_sec, info.stx_ctime.tv_nsec);
    // BirthTime is set only when statx reports it; the callers reset out first, so otherwise it
    // stays zero.
    if ((info.stx_mask & STATX_BTIME) != 0) {
        out.BirthTime = FileTimeFromUnix(info.stx_btime.tv_sec, info.stx_btime.tv_nsec);
    }
    return 0;
}

} // namespace

int GetFileIdentity(const std::string& path, bool followLinks, TFileIdentity& out)
{
    // Reset so that a failed lookup leaves an all-zero identity.
    out = TFileIdentity();
    if (path.empty()) {
        return ENOENT;
    }
    return LookUp(AT_FDCWD, path.c_str(), followLinks ? 0 : AT_SYMLINK_NOFOLLOW, out);
}

int GetOpenFileIdentity(int fd, TFileIdentity& out)
{
    out = TFileIdentity();
    // AT_EMPTY_PATH with an empty path makes statx describe the descriptor itself.
    return LookUp(fd, "", AT_EMPTY_PATH, out);
}

int RealPath(const std::string& path, std::string& out)
{
    out.clear();
    if (path.empty()) {
        return ENOENT;
    }
    char* resolved = Sys().RealPath(path.c_str());
    if (!resolved) {
        return errno;
    }
    // realpath's result is allocated with malloc and is freed once it has been copied.
    out = resolved;
    std::free(resolved);
    return 0;
}

int ReadLinkText(const std::string& path, std::string& out)
{
    out.assign(PATH_MAX + 1, '\0');
    const ssize_t length = Sys().ReadLink(path.c_str(), out.data(), out.size());
    // readlink does not add a terminator; a length that fills the whole PATH_MAX + 1 buffer may
    // have been cut short, so it is treated as too long.
    if (length < 0 || std::size_t(length) >= out.size()) {
        const int error = length < 0 ? errno : ENAMETOOLONG;
        out.clear();
        return error;
    }
    out.resize(std::size_t(length));
    return 0;
}

bool SameDirectoryEntry(const std::string& a, const std::string& b)
{
    TFileIdentity fileA;
    TFileIdentity fileB;
    // The entries themselves are compared without following links, then their names; the parents
    // are compared with links followed, so a folder link to the same parent still matches.
    if (GetFileIdentity(a, false, fileA) != 0 || GetFileIdentity(b, false, fileB) != 0 ||
        !fileA.SameFile(fileB) || NameOf(a) != NameOf(b)) {
        return false;
    }
    TFileIdentity folderA;
    TFileIdentity folderB;
    return GetFileIdentity(ParentFolder(a), true, folderA) == 0 &&
        GetFileIdentity(ParentFolder(b), true, folderB) == 0 && folderA.SameFile(folderB);
}

int CreateSymbolicLink(const std::string& linkText, const std::string& path)
{
    if (linkText.empty() || path.empty()) {
        return ENOENT;
    }
    if (Sys().Symlink(linkText.c_str(), path.c_str()) != 0) {
        return errno;
    }
    return 0;
}

std::string RelativeLinkText(const std::string& folder, const std::string& target)
{
    std::vector<std::string> from = SplitText(folder, '/');
    std::vector<std::string> to = SplitText(target, '/');
    std::size_t shared = 0;
    // shared + 1 < to.size() keeps the target's last component from counting as shared, so its
    // name is always written: folder "/a/b" and target "/a/c/x.jpg" share "a", giving one "../"
    // and then "c/x.jpg".
    while (shared < from.size() && shared + 1 < to.size() && from[shared] == to[shared]) {
        ++shared;
    }
    std::string text;
    for (std::size_t up = shared; up < from.size(); ++up) {
        text += "../";
    }
    for (std::size_t down = shared; down < to.size(); ++down) {
        text += to[down];
        if (down + 1 < to.size()) {
            text += '/';
        }
    }
    return text;
}

} // namespace platform
