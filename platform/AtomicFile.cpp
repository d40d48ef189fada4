#include "platform/AtomicFile.h"
#include "platform/FileIdentity.h"
#include "platform/PathText.h"

#include <QRandomGenerator>

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdint>

namespace platform {

namespace {

// The folder part of a path with its trailing "/"; empty for a bare name.
std::string FolderPartOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string RandomSuffix()
{
    static constexpr char Digits[] = "0123456789ABCDEF";
    std::uint64_t random = QRandomGenerator::global()->generate64();
    std::string suffix;
    for (int k = 0; k < 12; ++k) {
        suffix += Digits[random & 0x0F];
        random >>= 4;
    }
    return suffix;
}

// Whether the kernel follows a symbolic link (described by link) that it meets as the last part
// of a path, in the folder described by folder, for user: always, unless the folder is sticky
// and writable by all (like /tmp) and the link belongs neither to user nor to the folder's
// owner (the rule of fs.protected_symlinks, applied here whatever that setting says).
bool MayFollowLink(const struct statx& link, const struct statx& folder, uid_t user)
{
    constexpr mode_t StickyAndShared = S_ISVTX | S_IWOTH;
    return link.stx_uid == user || (folder.stx_mode & StickyAndShared) != StickyAndShared ||
        link.stx_uid == folder.stx_uid;
}

// The file that writing to path by name reaches: path itself, or the end of the chain of
// symbolic links that stands under its last name (a link of the user's own leads to the file
// it names, which is then replaced). ForeignLinkCode for a link of the chain that the kernel
// would refuse to follow (see MayFollowLink); ELOOP for a chain of more than 40 links.
TSysError WriteTargetOf(const std::string& path, std::string& target)
{
    TSysCalls& sys = Sys();
    std::string current = path;
    for (int hop = 0; hop <= 40; ++hop) {
        struct statx entry { };
        if (sys.Statx(AT_FDCWD, current.c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_UID,
                &entry) != 0 ||
            !S_ISLNK(entry.stx_mode)) {
            // A name that is no link is replaced, a missing one made; a path that cannot be
            // looked at fails when the new file is made or renamed.
            target = current;
            return {};
        }
        const std::string folder = ParentFolder(current);
        struct statx folderFacts { };
        if (sys.Statx(AT_FDCWD, folder.c_str(), 0, STATX_TYPE | STATX_MODE | STATX_UID,
                &folderFacts) != 0) {
            return {errno};
        }
        if (!MayFollowLink(entry, folderFacts, sys.GetEuid())) {
            return {ForeignLinkCode};
        }
        std::string text;
        if (const int error = ReadLinkText(current, text)) {
            return {error};
        }
        // A relative link text counts from the folder that holds the link.
        if (text.empty() || text.front() == '/' || folder == ".") {
            current = text;
        } else {
            current = WithTrailingSlash(folder) + text;
        }
    }
    return {ELOOP};
}

} // namespace

TSysError ReplaceFileAtomically(
    const std::string& path, std::string_view data, mode_t newMode, TUniqueFd* kept)
{
    TSysCalls& sys = Sys();
    std::string target;
    if (TSysError error = WriteTargetOf(path, target)) {
        return error;
    }
    struct statx existing { };
    const bool replacing =
        sys.Statx(AT_FDCWD, target.c_str(), 0, STATX_TYPE | STATX_MODE, &existing) == 0 &&
        S_ISREG(existing.stx_mode);

    const std::string folder = FolderPartOf(target);
    std::string temporary;
    TUniqueFd fd;
    for (int attempt = 0; attempt < 100 && !fd.Valid(); ++attempt) {
        temporary = folder + ".save-" + RandomSuffix() + ".tmp";
        fd = TUniqueFd(sys.Open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY,
            replacing ? 0600 : newMode));
        if (!fd.Valid() && errno != EEXIST) {
            return {errno};
        }
    }
    if (!fd.Valid()) {
        return {EEXIST};
    }
    if (replacing) {
        sys.Fchmod(fd.Get(), existing.stx_mode & 07777);
    }
    TSysError error = WriteAll(fd.Get(), data);
    if (!error && sys.Fsync(fd.Get()) != 0) {
        error = {errno};
    }
    // A file system may report a failed write only when the file is closed.
    if (!error && kept == nullptr && sys.Close(fd.Release()) != 0) {
        error = {errno};
    }
    if (!error && sys.Rename(temporary.c_str(), target.c_str(), 0) != 0) {
        error = {errno};
    }
    if (error) {
        fd.Reset();
        sys.Unlink(temporary.c_str());
        return error;
    }
    // Make the rename itself durable; some file systems refuse fsync on a folder, and the new
    // file is in place either way.
    TUniqueFd folderFd(
        sys.Open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folderFd.Valid()) {
        sys.Fsync(folderFd.Get());
    }
    if (kept != nullptr) {
        *kept = std::move(fd);
    }
    return {};
}

} // namespace platform
