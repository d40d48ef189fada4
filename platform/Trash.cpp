#include "platform/Trash.h"
#include "platform/PathText.h"

#include "platform/FileOperations.h"
#include "platform/SpecialFolders.h"
#include "platform/SysCalls.h"
#include "platform/Volumes.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits.h>
#include <optional>
#include <sys/sysmacros.h>
#include <vector>

namespace platform {

namespace {

constexpr const char* kInfoExtension = ".trashinfo";
// NAME, NAME.2, ... up to this many tries before the trash is taken for jammed.
constexpr int kMaxNameTries = 100000;

bool LookUp(const std::string& path, bool followLinks, struct statx& out)
{
    return Sys().Statx(AT_FDCWD, path.c_str(), followLinks ? 0 : AT_SYMLINK_NOFOLLOW,
               STATX_TYPE | STATX_MODE | STATX_UID | STATX_SIZE | STATX_INO, &out) == 0;
}

std::uint64_t DeviceOf(const struct statx& info)
{
    return makedev(info.stx_dev_major, info.stx_dev_minor);
}

bool RealFolder(const std::string& path, std::string& out)
{
    char* resolved = Sys().RealPath(path.c_str());
    if (!resolved) {
        return false;
    }
    out = resolved;
    std::free(resolved);
    return true;
}

// Records what is wrong with folder and returns its code.
int Refuse(TTrashProblem& problem, const std::string& folder, std::string why, int code)
{
    problem.Folder = folder;
    problem.Why = std::move(why);
    problem.Code = code;
    return code;
}

int RefuseWithSystemText(
    TTrashProblem& problem, const std::string& folder, const char* what, int code)
{
    return Refuse(problem, folder, std::string(what) + " (" + TSysError {code}.Text() + ")", code);
}

// Whether the file system of folder, a folder of the user's own (described by info) that reads
// as writable by others, keeps the permission bits it is given. FAT, exFAT and NTFS through
// their FUSE drivers keep none: every folder shows the bits of the mount's options whatever mode
// it was made with, a change of mode is ignored or refused, and every user of such a mount may
// write all of it anyway. The folder itself is asked, opened without following a link (so no
// other folder can be put in its place meanwhile): the bits that let others write are taken
// away. Where that does not take, the file system keeps no bits; where it takes, it keeps them
// and the folder gets its mode back, so it is left as it was found.
bool KeepsPermissionBits(const std::string& folder, const struct statx& info)
{
    TUniqueFd fd(Sys().Open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat opened { };
    if (!fd.Valid() || Sys().Fstat(fd.Get(), &opened) != 0 || opened.st_ino != info.stx_ino ||
        opened.st_dev != DeviceOf(info) || opened.st_uid != info.stx_uid) {
        return true;
    }
    const mode_t mode = opened.st_mode & 07777;
    if (Sys().Fchmod(fd.Get(), mode & ~static_cast<mode_t>(S_IWGRP | S_IWOTH)) != 0) {
        const int error = errno;
        return error != EPERM && error != ENOSYS && error != EOPNOTSUPP;
    }
    struct stat changed { };
    if (Sys().Fstat(fd.Get(), &changed) == 0 && (changed.st_mode & 07777) == mode) {
        return false;
    }
    Sys().Fchmod(fd.Get(), mode);
    return true;
}

// What is wrong with an existing part of the user's trash (described by info): it must be a
// real folder, not a link, of the user's own; with closed, neither the group nor others may
// write to it, where its file system keeps permission bits at all. 0 when it is fine.
int CheckTrashPart(const std::string& folder, const struct statx& info, uid_t uid, bool closed,
    TTrashProblem& problem)
{
    if (S_ISLNK(info.stx_mode)) {
        return Refuse(problem, folder, "is a symbolic link", ENOTDIR);
    }
    if (!S_ISDIR(info.stx_mode)) {
        return Refuse(problem, folder, "is not a folder", ENOTDIR);
    }
    if (info.stx_uid != uid) {
        return Refuse(problem, folder, "belongs to another user", EACCES);
    }
    if (closed && (info.stx_mode & (S_IWGRP | S_IWOTH)) != 0 && KeepsPermissionBits(folder, info)) {
        return Refuse(problem, folder, "can be written by other users", EACCES);
    }
    return 0;
}

// Whether folder (a .Trash/$uid or .Trash-$uid) can be the user's trash: a real folder of the
// user's own that no one else may write to, whose files/ and info/, where they exist, are real
// folders of the user's own. With create, a missing one is made for the user alone; without,
// a missing one counts as usable (trashing would make it). existed tells whether the folder
// was there already. 0 when it is usable.
int UsableOwnFolder(
    const std::string& folder, bool create, uid_t uid, TTrashProblem& problem, bool& existed)
{
    existed = true;
    struct statx info { };
    if (!LookUp(folder, false, info)) {
        const int error = errno;
        if (error != ENOENT) {
            return RefuseWithSystemText(problem, folder, "cannot be read", error);
        }
        existed = false;
        if (!create) {
            return 0;
        }
        if (Sys().Mkdir(folder.c_str(), 0700) == 0) {
            return 0;
        }
        const int mkdirError = errno;
        if (mkdirError != EEXIST) {
            return RefuseWithSystemText(problem, folder, "cannot be made", mkdirError);
        }
        // Made by someone else meanwhile: judged as any existing one.
        existed = true;
        if (!LookUp(folder, false, info)) {
            return RefuseWithSystemText(problem, folder, "cannot be read", errno);
        }
    }
    if (int error = CheckTrashPart(folder, info, uid, true, problem)) {
        return error;
    }
    for (const char* sub : {"files", "info"}) {
        const std::string part = folder + "/" + sub;
        struct statx partInfo { };
        if (!LookUp(part, false, partInfo)) {
            if (errno == ENOENT) {
                continue;
            }
            return RefuseWithSystemText(problem, part, "cannot be read", errno);
        }
        if (int error = CheckTrashPart(part, partInfo, uid, false, problem)) {
            return error;
        }
    }
    return 0;
}

bool Exists(const std::string& path)
{
    struct statx info { };
    return LookUp(path, false, info);
}

// The trash at the top folder of a file system (topFolder ends with "/"). With create, the
// first usable place is made; without, an existing usable place is preferred, else the
// place that trashing would create. When no place can be used, problem says why (a folder
// that is there but unfit rather than one that could not be made) and its code is returned.
int LocateTopTrash(
    const std::string& topFolder, bool create, std::string& trashFolder, TTrashProblem& problem)
{
    uid_t uid = Sys().GetUid();
    std::string uidText = std::to_string(uid);
    std::vector<std::string> places;
    std::string shared = topFolder + ".Trash";
    struct statx info { };
    // A shared trash folder counts only when it is a real folder with the sticky bit, so no
    // user can take another's trash folder away or put a link in its place.
    if (LookUp(shared, false, info) && S_ISDIR(info.stx_mode) && (info.stx_mode & S_ISVTX)) {
        places.push_back(shared + "/" + uidText);
    }
    places.push_back(topFolder + ".Trash-" + uidText);

    TTrashProblem kept;
    bool keptExisted = false;
    const auto keep = [&kept, &keptExisted](const TTrashProblem& found, bool existed) {
        if (kept.Why.empty() || (existed && !keptExisted)) {
            kept = found;
            keptExisted = existed;
        }
    };
    if (!create) {
        for (const std::string& place : places) {
            if (!Exists(place)) {
                continue;
            }
            TTrashProblem found;
            bool existed = false;
            if (UsableOwnFolder(place, false, uid, found, existed) == 0) {
                trashFolder = place + "/";
                return 0;
            }
            keep(found, existed);
        }
        for (const std::string& place : places) {
            if (!Exists(place)) {
                trashFolder = place + "/";
                return 0;
            }
        }
    } else {
        for (const std::string& place : places) {
            TTrashProblem found;
            bool existed = false;
            if (UsableOwnFolder(place, true, uid, found, existed) == 0) {
                trashFolder = place + "/";
                return 0;
            }
            keep(found, existed);
        }
    }
    problem = kept;
    problem.TopFolder = topFolder;
    return problem.Code != 0 ? problem.Code : EACCES;
}

// The trash for an item in realFolder (resolved, without trailing "/") on device.
int LocateTrash(const std::string& realFolder, std::uint64_t device, bool create,
    std::string& trashFolder, std::string& topFolder, TTrashProblem& problem)
{
    std::string fileTop = TopFolderOf(realFolder, device);
    std::string home = HomeTrashFolder();
    if (!home.empty()) {
        // The home trash may not exist yet: judge it by its nearest existing folder.
        std::string existing = WithoutTrailingSlashes(home);
        struct statx info { };
        while (!LookUp(existing, true, info) && existing != "/" && existing != ".") {
            existing = ParentFolder(existing);
        }
        std::string realExisting;
        if (LookUp(existing, true, info) && DeviceOf(info) == device &&
            RealFolder(existing, realExisting) && TopFolderOf(realExisting, device) == fileTop) {
            if (create) {
                // The trash holds the user's deleted files: for the user's eyes alone.
                if (int error = CreateFolders(ParentFolder(home))) {
                    return RefuseWithSystemText(
                        problem, ParentFolder(home), "cannot be made", error);
                }
                std::string folder = WithoutTrailingSlashes(home);
                if (Sys().Mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
                    return RefuseWithSystemText(problem, folder, "cannot be made", errno);
                }
            }
            trashFolder = home;
            topFolder.clear();
            return 0;
        }
    }
    topFolder = fileTop;
    return LocateTopTrash(fileTop, create, trashFolder, problem);
}

int MakeTrashSubfolders(const std::string& trashFolder, TTrashProblem& problem)
{
    for (const char* sub : {"files", "info"}) {
        std::string folder = trashFolder + sub;
        if (Sys().Mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
            return RefuseWithSystemText(problem, folder, "cannot be made", errno);
        }
    }
    return 0;
}

// The local time as YYYY-MM-DDThh:mm:ss.
std::string DeletionDateText(std::time_t now)
{
    struct tm local { };
    if (!::localtime_r(&now, &local)) {
        return "1970-01-01T00:00:00";
    }
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", local.tm_year + 1900,
        local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

// The trash name for the try-th attempt: the name, then name.2, name.3 ...; cut short
// (never inside a UTF-8 sequence, and keeping the bytes of a name that is not UTF-8) so that
// the name with ".trashinfo" fits a file name.
std::string TrashName(const std::string& name, int attempt)
{
    std::string suffix = attempt == 1 ? std::string() : "." + std::to_string(attempt);
    std::size_t room = NAME_MAX - std::char_traits<char>::length(kInfoExtension);
    return CutToFit(name, room - suffix.size()) + suffix;
}

// Writes the info file into the freshly created fd; closes it.
int WriteTrashInfo(TUniqueFd fd, const std::string& originalPath)
{
    std::string text = "[Trash Info]\nPath=" + PercentEncode(originalPath) +
        "\nDeletionDate=" + DeletionDateText(std::time(nullptr)) + "\n";
    if (int error = WriteAll(fd.Get(), text).Code) {
        return error;
    }
    if (Sys().Close(fd.Release()) != 0 && errno != EINTR) {
        return errno;
    }
    return 0;
}

// The resolved folder that holds path's item (or, for itemItself false and an existing
// folder, that folder itself) and the device of that item.
int ResolveItem(const std::string& path, bool itemItself, std::string& realFolder,
    std::string& name, std::uint64_t& device)
{
    std::string trimmed = WithoutTrailingSlashes(path);
    struct statx info { };
    if (!itemItself && LookUp(trimmed, true, info) && S_ISDIR(info.stx_mode)) {
        device = DeviceOf(info);
        name.clear();
        return RealFolder(trimmed, realFolder) ? 0 : errno;
    }
    std::size_t slash = trimmed.rfind('/');
    name = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
    if (name.empty() || name == "." || name == ".." || trimmed == "/") {
        return EINVAL;
    }
    if (!LookUp(trimmed, false, info)) {
        return errno;
    }
    device = DeviceOf(info);
    return RealFolder(ParentFolder(trimmed), realFolder) ? 0 : errno;
}

// Counts the entries of folder (when count is given) and adds up the sizes of the regular
// files in it and its subfolders. A subfolder that cannot be read adds nothing.
int AddUpFolder(const std::string& folder, std::int64_t& size, std::int64_t* count)
{
    TUniqueFd fd(Sys().Open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
    if (!fd.Valid()) {
        return errno;
    }
    DIR* dir = Sys().FdOpenDir(fd.Get());
    if (!dir) {
        return errno;
    }
    fd.Release();
    std::vector<std::string> subfolders;
    int error = 0;
    for (;;) {
        errno = 0;
        struct dirent* entry = Sys().ReadDir(dir);
        if (!entry) {
            error = errno;
            break;
        }
        std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        if (count) {
            ++*count;
        }
        struct statx info { };
        if (Sys().Statx(::dirfd(dir), name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_SIZE,
                &info) != 0) {
            continue;
        }
        if (S_ISREG(info.stx_mode)) {
            size += static_cast<std::int64_t>(info.stx_size);
        } else if (S_ISDIR(info.stx_mode)) {
            subfolders.push_back(folder + "/" + name);
        }
    }
    Sys().CloseDir(dir);
    for (const std::string& subfolder : subfolders) {
        AddUpFolder(subfolder, size, nullptr);
    }
    return error;
}

// The folder that holds path, resolved; as written when it cannot be resolved.
std::string ResolvedFolderOf(const std::string& path)
{
    std::string folder;
    if (!RealFolder(ParentFolder(path), folder)) {
        folder = ParentFolder(path);
    }
    return folder;
}

// The trash folder (without a trailing "/") that the resolved folder is or lies in: the home
// trash, or one of a drive's trash folders (IsDriveTrashFolder); below gets the rest of folder
// ("" for the trash folder itself, else starting with "/"). Empty when it lies in no trash.
// The mount table is read only when a folder of the path has a trash folder's name.
std::string EnclosingTrash(const std::string& folder, std::string& below)
{
    const auto inside = [&folder, &below](const std::string& trash) {
        if (folder == trash ||
            (folder.size() > trash.size() && folder[trash.size()] == '/' &&
                folder.compare(0, trash.size(), trash) == 0)) {
            below = folder.substr(trash.size());
            return true;
        }
        return false;
    };
    const std::string home = HomeTrashFolder();
    if (!home.empty()) {
        std::string realHome;
        if (!RealFolder(home, realHome)) {
            realHome = WithoutTrailingSlashes(home);
        }
        if (inside(realHome)) {
            return realHome;
        }
    }
    std::optional<std::vector<TMountEntry>> mounts;
    std::string parent = "/";
    for (const std::string& part : SplitText(folder, '/')) {
        if (IsDriveTrashName(part)) {
            struct statx info { };
            if (LookUp(parent, true, info)) {
                if (!mounts) {
                    mounts.emplace();
                    ReadMountTable(*mounts);
                }
                if (IsDriveTrashFolder(*mounts, parent, DeviceOf(info), part)) {
                    const std::string trash = JoinPath(parent, part);
                    inside(trash);
                    return trash;
                }
            }
        }
        parent = JoinPath(parent, part);
    }
    return {};
}

} // namespace

std::string HomeTrashFolder()
{
    std::string dataHome = DataHome();
    if (dataHome.empty()) {
        return {};
    }
    return WithTrailingSlash(dataHome) + "Trash/";
}

std::string TTrashProblem::Text() const
{
    if (Why.empty()) {
        return {};
    }
    const std::string trash =
        TopFolder.empty() ? "the trash" : "the trash of the drive at " + TopFolder;
    return trash + " cannot be used: " + Folder + " " + Why;
}

int MoveToTrash(const std::string& path, TTrashProblem* problem, TTrashedItem* trashed)
{
    std::string realFolder;
    std::string name;
    std::uint64_t device = 0;
    if (int error = ResolveItem(path, true, realFolder, name, device)) {
        return error;
    }
    std::string trashFolder;
    std::string topFolder;
    TTrashProblem found;
    int trashError = LocateTrash(realFolder, device, true, trashFolder, topFolder, found);
    if (trashError == 0) {
        trashError = MakeTrashSubfolders(trashFolder, found);
        found.TopFolder = topFolder;
    }
    if (trashError != 0) {
        if (problem) {
            *problem = found;
        }
        return trashError;
    }
    std::string source = JoinPath(realFolder, name);
    // A top folder's trash keeps the path relative to that folder, so the file system may be
    // mounted elsewhere later.
    std::string original = source;
    if (!topFolder.empty() && source.compare(0, topFolder.size(), topFolder) == 0) {
        original = source.substr(topFolder.size());
    }

    for (int attempt = 1; attempt <= kMaxNameTries; ++attempt) {
        std::string trashName = TrashName(name, attempt);
        std::string infoPath = trashFolder + "info/" + trashName + kInfoExtension;
        TUniqueFd info(Sys().Open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY, 0600));
        if (!info.Valid()) {
            if (errno == EEXIST) {
                continue;
            }
            return errno;
        }
        if (int error = WriteTrashInfo(std::move(info), original)) {
            Sys().Unlink(infoPath.c_str());
            return error;
        }
        const std::string trashedFile = trashFolder + "files/" + trashName;
        int error = RenameNoReplace(source, trashedFile);
        if (error == 0) {
            if (trashed) {
                trashed->File = trashedFile;
                trashed->Info = infoPath;
            }
            return 0;
        }
        Sys().Unlink(infoPath.c_str());
        // A leftover entry in files/ without its info file: leave it, take the next name.
        if (error != EEXIST) {
            return error;
        }
    }
    return EEXIST;
}

int RestoreFromTrash(const TTrashedItem& trashed, const std::string& path)
{
    if (int error = RenameNoReplace(trashed.File, path)) {
        return error;
    }
    // The item is back; an info file left over would only list a name that holds nothing.
    Sys().Unlink(trashed.Info.c_str());
    return 0;
}

bool IsDriveTrashFolder(const std::vector<TMountEntry>& mounts, const std::string& realFolder,
    std::uint64_t device, std::string_view name)
{
    if (!IsDriveTrashName(name)) {
        return false;
    }
    const std::string folder = WithTrailingSlash(realFolder);
    return TopFolderOf(mounts, folder, device) == folder;
}

bool LiesInTrash(const std::string& path)
{
    std::string below;
    return !EnclosingTrash(ResolvedFolderOf(path), below).empty();
}

int RemoveTrashInfoOf(const std::string& path)
{
    const std::string trimmed = WithoutTrailingSlashes(path);
    const std::string name = trimmed.substr(trimmed.rfind('/') + 1);
    if (name.empty() || name == "." || name == "..") {
        return 0;
    }
    std::string below;
    std::string trash = EnclosingTrash(ResolvedFolderOf(trimmed), below);
    if (trash.empty()) {
        return 0;
    }
    // The item lies right in files/ of the trash folder, or of a user's folder in a shared
    // .Trash (.Trash/N/files).
    const std::vector<std::string> parts = SplitText(below, '/');
    const bool shared = trash.ends_with("/.Trash");
    if (parts.size() != (shared ? 2u : 1u) || parts.back() != "files") {
        return 0;
    }
    if (shared) {
        if (parts[0].find_first_not_of("0123456789") != std::string::npos) {
            return 0;
        }
        trash += "/" + parts[0];
    }
    // An item under the name again (put there after this one was deleted) owns the info file.
    if (Exists(trash + "/files/" + name)) {
        return 0;
    }
    const std::string info = trash + "/info/" + name + kInfoExtension;
    if (Sys().Unlink(info.c_str()) != 0 && errno != ENOENT) {
        return errno;
    }
    return 0;
}

TSysError FindTrashFolder(const std::string& path, std::string& trashFolder, TTrashProblem* problem)
{
    trashFolder.clear();
    std::string realFolder;
    std::string name;
    std::uint64_t device = 0;
    if (int error = ResolveItem(path, false, realFolder, name, device)) {
        return {error};
    }
    std::string topFolder;
    TTrashProblem found;
    const int error = LocateTrash(realFolder, device, false, trashFolder, topFolder, found);
    if (error == 0) {
        found.TopFolder = topFolder;
    }
    if (problem) {
        *problem = found;
    }
    return {error};
}

bool QueryRecycleBin(const std::string& path, std::int64_t& size, std::int64_t& count)
{
    size = 0;
    count = 0;
    std::string trashFolder;
    if (FindTrashFolder(path, trashFolder)) {
        return false;
    }
    std::int64_t bytes = 0;
    std::int64_t items = 0;
    int error = AddUpFolder(trashFolder + "files", bytes, &items);
    if (error == ENOENT) {
        return true;
    }
    if (error != 0) {
        return false;
    }
    size = bytes;
    count = items;
    return true;
}

std::int64_t GetRecycleBinCapacity(const std::string& path)
{
    TDiskSpace space;
    // Some file systems (FUSE drivers among them) report no size at all: unknown, not full.
    if (GetDiskSpace(path, space) || space.TotalBytes <= 0) {
        return -1;
    }
    return space.TotalBytes;
}

} // namespace platform
