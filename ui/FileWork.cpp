#include "ui/FileWork.h"

#include "engine/DFinder.h"
#include "engine/Project.h"
#include "engine/ThreadPool.h"
#include "engine/ZYUtils.h"
#include "platform/FileOperations.h"
#include "platform/PathText.h"
#include "platform/ReadOnlyFile.h"
#include "platform/SysCalls.h"
#include "platform/Trash.h"
#include "platform/TrashCheck.h"
#include "platform/Volumes.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace {

std::string NameOf(const std::string& path)
{
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The name split at the dot of its extension: a leading dot marks a hidden file, not an
// extension, so ".bashrc" has none.
void SplitExtension(const std::string& name, std::string& stem, std::string& extension)
{
    std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) {
        stem = name;
        extension.clear();
        return;
    }
    stem = name.substr(0, dot);
    extension = name.substr(dot);
}

// The name a file takes while a link is made in its place: its path with the extension
// replaced.
std::string TemporaryLinkPath(const std::string& path)
{
    std::string stem;
    std::string extension;
    SplitExtension(NameOf(path), stem, extension);
    return path.substr(0, path.size() - NameOf(path).size()) +
        platform::NameWithSuffix(stem, TemporaryLinkExtension);
}

bool Exists(const std::string& path)
{
    platform::TFileIdentity identity;
    return platform::GetFileIdentity(path, false, identity) == 0;
}

enum TBytesVerdict { bvSame, bvDifferent, bvStopped };

// Compares the bytes of the open file a with the file at b, to their ends. A file that cannot
// be read counts as different. stop is looked at between blocks.
TBytesVerdict CompareBytes(
    platform::TReadOnlyFile& fileA, const std::string& b, const std::atomic<bool>& stop)
{
    platform::TReadOnlyFile fileB;
    if (!fileA.IsOpen() || fileB.Open(b) || fileA.Size() != fileB.Size()) {
        return bvDifferent;
    }
    constexpr std::size_t Block = 1 << 20;
    std::vector<char> bytesA(Block);
    std::vector<char> bytesB(Block);
    for (std::int64_t offset = 0;; offset += std::int64_t(Block)) {
        if (stop) {
            return bvStopped;
        }
        const std::int64_t readA = fileA.ReadAt(bytesA.data(), Block, offset);
        const std::int64_t readB = fileB.ReadAt(bytesB.data(), Block, offset);
        if (readA < 0 || readA != readB ||
            std::memcmp(bytesA.data(), bytesB.data(), std::size_t(readA)) != 0) {
            return bvDifferent;
        }
        if (readA < std::int64_t(Block)) {
            return bvSame;
        }
    }
}

// True when the user keeps a file of the group: an unchecked one, or one that was gone
// already when the results were read.
bool KeepsACopy(const TWorkGroup& group)
{
    return group.LostUncheckedFile ||
        std::any_of(group.Files.begin(), group.Files.end(),
            [](const TWorkFile& other) { return !other.Checked; });
}

TItemResult Failure(int code, const std::string& reason = {})
{
    TItemResult result;
    result.Outcome = ioFailed;
    result.Code = code;
    result.Reason = reason;
    return result;
}

std::string LowerWordOf(TPerformAction action)
{
    switch (action) {
    case paMove:
        return "move";
    case paCopy:
        return "copy";
    case paSymbolicLinks:
        return "create symbolic links";
    default:
        return "delete";
    }
}

std::string ErrorPart(int code)
{
    return HexCode(code) + " - " + platform::FileOperationErrorText(code);
}

} // namespace

// ---- texts ---------------------------------------------------------------------------------

std::string OperationWordOf(TPerformAction action)
{
    switch (action) {
    case paMove:
        return "Move";
    case paCopy:
        return "Copy";
    case paSymbolicLinks:
        return "Create Symbolic Links";
    default:
        return "Delete";
    }
}

std::string DialogCaptionOf(TPerformAction action)
{
    switch (action) {
    case paMove:
        return "Move Files";
    case paCopy:
        return "Copy Files";
    case paSymbolicLinks:
        return "Create Symbolic Links";
    default:
        return "Delete Files";
    }
}

std::string StatusTextOf(TPerformAction action, std::int32_t done, std::int32_t total)
{
    const char* format = nullptr;
    switch (action) {
    case paRecycleBin:
    case paDelete:
        format = "Deleting file... (%d/%d)";
        break;
    case paMove:
        format = "Moving file... (%d/%d)";
        break;
    case paCopy:
        format = "Copying file... (%d/%d)";
        break;
    default:
        return {};
    }
    char text[64];
    std::snprintf(text, sizeof text, format, done, total);
    return text;
}

std::string EndStatusTextOf(TPerformAction action, bool aborted)
{
    return OperationWordOf(action) + (aborted ? " operation aborted." : " operation completed.");
}

std::string ReadOnlyDriveReason(const std::string& drive)
{
    return "the drive at " + drive + " is read-only";
}

std::string TargetNotFullPathText(const std::string& folder)
{
    return "Target folder " + folder + " is not a full path!";
}

std::string HexCode(int code)
{
    char text[32];
    std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(code));
    return text;
}

// ---- the snapshot --------------------------------------------------------------------------

std::vector<TWorkGroup> CollectWorkGroups(const TDFinder& finder)
{
    std::vector<TWorkGroup> groups;
    for (const TDGroup* group : finder.Groups) {
        if (group->Count() == 0) {
            continue;
        }
        TWorkGroup work;
        work.GroupNumber = group->GroupNumber;
        const TResultsOrigin& origin = finder.ResultsOrigin;
        work.EqualBytes = group->EqualBytes || (origin.Known && origin.FindMode == 0);
        work.LostUncheckedFile = group->LostUncheckedFile;
        work.ProjectSavedAt = finder.ResultsOrigin.ProjectSavedAt;
        work.Files.reserve(group->Items.size());
        for (const TDImage* image : *group) {
            TWorkFile file;
            file.Path = image->FullPath();
            file.Size = image->Size;
            file.LastWriteTime = image->LastWriteTime;
            file.CreationTime = image->CreationTime;
            file.Identity = image->Identity;
            file.InodeKept = image->InodeKept;
            file.FromProject = image->Identity == 0;
            file.Checked = image->CheckState != 0;
            file.Record = image;
            work.Files.push_back(std::move(file));
        }
        groups.push_back(std::move(work));
    }
    return groups;
}

TTrashSpaceSource TTrashSpaceSource::System()
{
    TTrashSpaceSource source;
    source.Query = [](const std::string& path, std::int64_t& size, std::int64_t& count) {
        return platform::QueryRecycleBin(path, size, count);
    };
    source.Capacity = [](const std::string& path) { return platform::GetRecycleBinCapacity(path); };
    return source;
}

// ---- read-only drives ----------------------------------------------------------------------

const std::string& TReadOnlyDrives::DriveOf(const std::string& path)
{
    const std::string folder = platform::ParentFolder(path);
    const auto known = FDriveOfFolder.find(folder);
    if (known != FDriveOfFolder.end()) {
        return known->second;
    }
    std::string drive;
    platform::TFileIdentity identity;
    if (platform::GetFileIdentity(folder, true, identity) == 0) {
        auto [at, added] = FReadOnlyDevices.try_emplace(identity.Device, false);
        if (added) {
            platform::TDiskSpace space;
            at->second = !platform::GetDiskSpace(folder, space) && space.ReadOnly;
        }
        std::string realFolder;
        if (at->second && platform::RealPath(folder, realFolder) == 0) {
            if (!FMountsRead) {
                FMountsRead = true;
                platform::ReadMountTable(FMounts);
            }
            drive = platform::TopFolderOf(FMounts, realFolder, identity.Device);
        }
    }
    return FDriveOfFolder.emplace(folder, std::move(drive)).first->second;
}

// ---- the work ------------------------------------------------------------------------------

TFileWork::TFileWork(std::vector<TWorkGroup> groups, TFileWorkOptions options)
    : FGroups(std::move(groups))
    , FOptions(std::move(options))
{
    for (std::size_t g = 0; g < FGroups.size(); ++g) {
        const std::vector<TWorkFile>& files = FGroups[g].Files;
        for (std::size_t f = files.size(); f-- > 0;) {
            if (files[f].Checked) {
                TWorkItem item;
                item.Group = g;
                item.File = f;
                FItems.push_back(std::move(item));
            }
        }
    }
    NoteNamesOfOneFile();
}

TFileWork::~TFileWork() = default;

void TFileWork::NoteNamesOfOneFile()
{
    // Names listed with one identity are names of one file (hard links). An identity leaves
    // the device out, so the system confirms that the names lead to one file of one device.
    FNamesOfOneFile.clear();
    std::unordered_map<std::uint64_t, const TWorkFile*> firstName;
    for (const TWorkGroup& group : FGroups) {
        for (const TWorkFile& file : group.Files) {
            if (file.Identity == 0 || FNamesOfOneFile.count(file.Identity) != 0) {
                continue;
            }
            const auto [first, added] = firstName.try_emplace(file.Identity, &file);
            if (added) {
                continue;
            }
            platform::TFileIdentity a;
            platform::TFileIdentity b;
            if (platform::GetFileIdentity(first->second->Path, false, a) == 0 &&
                platform::GetFileIdentity(file.Path, false, b) == 0 && a.SameFile(b)) {
                FNamesOfOneFile.insert(file.Identity);
            }
        }
    }
}

void TFileWork::TakeProjectIdentities()
{
    bool taken = false;
    for (TWorkGroup& group : FGroups) {
        for (TWorkFile& file : group.Files) {
            if (!file.FromProject || file.Identity != 0) {
                continue;
            }
            platform::TFileIdentity now;
            if (platform::GetFileIdentity(file.Path, false, now) != 0 ||
                ChangedSinceProjectSaved(
                    now, file.Size, file.LastWriteTime, file.CreationTime, group.ProjectSavedAt)) {
                file.ChangedSinceSaved = true;
            } else {
                file.Identity = now.Digest();
                taken = true;
            }
        }
    }
    if (taken) {
        NoteNamesOfOneFile();
    }
}

const std::string& TFileWork::ChangedReasonOf(const TWorkFile& file) const
{
    return file.FromProject ? ChangedSinceSavedReason : ChangedSinceScanReason;
}

bool TFileWork::LiesInTrash(const std::string& path) const
{
    const std::string folder = platform::ParentFolder(path);
    {
        std::lock_guard guard(FTrashFoldersLock);
        const auto known = FTrashFolders.find(folder);
        if (known != FTrashFolders.end()) {
            return known->second;
        }
    }
    const bool inTrash = platform::LiesInTrash(path);
    std::lock_guard guard(FTrashFoldersLock);
    FTrashFolders.emplace(folder, inTrash);
    return inTrash;
}

bool TFileWork::AsListed(const platform::TFileIdentity& now, const TWorkFile& file) const
{
    if (file.ChangedSinceSaved || !now.IsRegularFile() || now.Size != file.Size ||
        now.LastWriteTime != file.LastWriteTime) {
        return false;
    }
    if (file.Identity == 0 ||
        platform::SameListedFile(now, file.Identity, file.LastWriteTime, file.InodeKept)) {
        return true;
    }
    // A file listed under two of its names: taking one name away, this run's own work, gives
    // it a new change time.
    return FNamesOfOneFile.count(file.Identity) != 0 &&
        platform::SameFileDigest(now.Digest(), file.Identity);
}

bool TFileWork::HasNonRecyclableFiles()
{
    FNonRecyclableFolders.clear();
    FNonRecyclableReasons.clear();
    std::map<std::string, bool> verdictOfFolder;
    for (const TWorkItem& item : FItems) {
        const std::string& path = FGroups[item.Group].Files[item.File].Path;
        platform::TFileIdentity identity;
        if (platform::GetFileIdentity(path, true, identity) != 0 ||
            !FReadOnlyDrives.DriveOf(path).empty()) {
            continue;
        }
        std::string folder = platform::ParentFolder(path);
        auto [at, added] = verdictOfFolder.try_emplace(folder, true);
        if (added) {
            std::string why;
            at->second = CanTrash ? CanTrash(path) : platform::CanTrash(path, &why);
            if (!why.empty() &&
                std::find(FNonRecyclableReasons.begin(), FNonRecyclableReasons.end(), why) ==
                    FNonRecyclableReasons.end()) {
                FNonRecyclableReasons.push_back(why);
            }
        }
        if (!at->second) {
            FNonRecyclableFolders.insert(folder);
        }
    }
    return !FNonRecyclableFolders.empty();
}

bool TFileWork::CheckRecycleBinSpace(const TTrashSpaceSource& source) const
{
    // The bytes that would go into each file system's trash, with a file there to ask by.
    struct TVolume {
        std::string SamplePath;
        std::int64_t Bytes = 0;
    };
    std::map<std::uint64_t, TVolume> volumes;
    for (const TWorkItem& item : FItems) {
        const TWorkFile& file = FGroups[item.Group].Files[item.File];
        platform::TFileIdentity identity;
        if (platform::GetFileIdentity(file.Path, true, identity) != 0) {
            continue;
        }
        TVolume& volume = volumes[identity.Device];
        if (volume.SamplePath.empty()) {
            volume.SamplePath = file.Path;
        }
        volume.Bytes += identity.Size;
    }
    for (const auto& [device, volume] : volumes) {
        std::int64_t size = 0;
        std::int64_t count = 0;
        if (!source.Query(volume.SamplePath, size, count)) {
            continue;
        }
        std::int64_t capacity = source.Capacity(volume.SamplePath);
        if (capacity < 0) {
            // Unknown: asking again would never give another answer.
            continue;
        }
        if (capacity == 0 || capacity - size < volume.Bytes) {
            return false;
        }
    }
    return true;
}

std::string TFileWork::CheckTarget()
{
    FNeededBytes = 0;
    FFreeBytes = -1;
    const std::string& folder = FOptions.TargetFolder;
    if (!folder.empty() && folder.front() != '/') {
        return TargetNotFullPathText(folder);
    }
    platform::TFileIdentity target;
    if (folder.empty() || platform::GetFileIdentity(folder, true, target) != 0 ||
        !target.IsFolder()) {
        return "Target folder " + folder + " doesn't exist!";
    }
    platform::TDiskSpace space;
    if (!platform::GetDiskSpace(folder, space)) {
        FFreeBytes = space.AvailableBytes;
    }
    // A file system that reports no size at all (some FUSE drivers say 0 blocks) tells nothing
    // of its free space either: it is not called full, and a copy that does not fit fails on
    // its own write, its part file removed.
    const bool sizeKnown = space.TotalBytes != 0;
    for (const TWorkItem& item : FItems) {
        const TWorkFile& file = FGroups[item.Group].Files[item.File];
        if (FOptions.Action == paCopy) {
            FNeededBytes += file.Size;
            continue;
        }
        // A move within one file system is a rename and takes no space.
        platform::TFileIdentity identity;
        if (platform::GetFileIdentity(file.Path, false, identity) == 0 &&
            identity.Device != target.Device) {
            FNeededBytes += file.Size;
        }
    }
    if (sizeKnown && FFreeBytes < FNeededBytes) {
        std::string drive = platform::WithoutTrailingSlashes(platform::VolumeKeyOfDrive(folder));
        if (drive.empty()) {
            drive = platform::WithoutTrailingSlashes(folder);
        }
        return "Not enough free disk space on drive " + drive + ": !";
    }
    return {};
}

void TFileWork::Run(TFileWorkEvents& events)
{
    TakeProjectIdentities();
    const std::int32_t total = CheckedCount();
    std::int32_t done = 0;
    std::size_t handedOver = 0;
    {
        std::optional<TThreadPool> pool;
        if (FOptions.Action != paSymbolicLinks) {
            pool.emplace(FOptions.Workers, FOptions.Priority);
        }
        for (; handedOver < FItems.size(); ++handedOver) {
            if (FStopRequested) {
                break;
            }
            ++done;
            events.Progress(done, total);
            Dispatch(handedOver, pool ? &*pool : nullptr, events);
        }
        // Leaving the scope waits for every task handed to the pool.
    }
    // Files never handed over were not worked on.
    for (std::size_t item = handedOver; item < FItems.size(); ++item) {
        Finish(item, {}, events);
    }
    RemoveUnusedMadeFolders();
    if (FOptions.DeleteEmptyFolders &&
        (FOptions.Action == paRecycleBin || FOptions.Action == paDelete ||
            FOptions.Action == paMove)) {
        RemoveEmptiedFolders();
    }
}

void TFileWork::Dispatch(std::size_t item, TThreadPool* pool, TFileWorkEvents& events)
{
    const TWorkGroup& group = FGroups[FItems[item].Group];
    const TWorkFile& file = group.Files[FItems[item].File];

    // Whether the file exists, following a link; the checks of the file itself come with the
    // work on it, on the pool.
    platform::TFileIdentity identity;
    if (platform::GetFileIdentity(file.Path, false, identity) != 0 ||
        (identity.IsSymbolicLink() && platform::GetFileIdentity(file.Path, true, identity) != 0)) {
        events.Line("File not found: " + file.Path);
        TItemResult result;
        result.Outcome = ioNotFound;
        Finish(item, result, events);
        return;
    }
    // Nothing on a read-only drive can be deleted, moved or replaced: said before anything is
    // tried (a copy only reads it).
    if (FOptions.Action != paCopy) {
        if (const std::string& drive = FReadOnlyDrives.DriveOf(file.Path); !drive.empty()) {
            Finish(item, Failure(0, ReadOnlyDriveReason(drive)), events);
            return;
        }
    }
    switch (FOptions.Action) {
    case paRecycleBin:
    case paDelete:
        pool->RunTask([this, item, &events] { RunDelete(item, events); });
        break;
    case paMove:
    case paCopy:
        DispatchTransfer(item, *pool, events);
        break;
    case paSymbolicLinks:
        MakeLink(item, events);
        break;
    }
}

bool TFileWork::IsKeptFileUnderAnotherPath(
    const TWorkGroup& group, const TWorkFile& file, const platform::TFileIdentity& checked) const
{
    for (const TWorkFile& other : group.Files) {
        if (other.Checked) {
            continue;
        }
        platform::TFileIdentity kept;
        if (platform::GetFileIdentity(other.Path, false, kept) == 0 && kept.SameFile(checked) &&
            platform::SameDirectoryEntry(file.Path, other.Path)) {
            return true;
        }
    }
    return false;
}

TItemResult TFileWork::TKeptCopySearch::NoCopyResult() const
{
    if (Stopped) {
        return {};
    }
    return Failure(0, InTrash ? KeptCopyInTrashReason : NoKeptCopyReason);
}

const TWorkFile* TFileWork::FindKeptCopy(const TWorkGroup& group, const TWorkFile& except,
    const platform::TFileIdentity& exceptIdentity, const std::string& claimed,
    platform::TFileIdentity* identity, TKeptCopySearch& search) const
{
    search = TKeptCopySearch();
    // Where the identities cannot tell that except and a copy still have the bytes they were
    // listed with, only the bytes tell; they are read through the claimed file, the one that is
    // destroyed.
    const bool exceptUnsure = except.FromProject || !except.InodeKept;
    platform::TReadOnlyFile claimedFile;
    for (const TWorkFile& other : group.Files) {
        if (other.Checked || other.Path == except.Path) {
            continue;
        }
        platform::TFileIdentity kept;
        if (platform::GetFileIdentity(other.Path, false, kept) != 0 || !AsListed(kept, other) ||
            (kept.SameFile(exceptIdentity) &&
                platform::SameDirectoryEntry(except.Path, other.Path))) {
            continue;
        }
        if (LiesInTrash(other.Path)) {
            search.InTrash = true;
            continue;
        }
        if (group.EqualBytes && !claimed.empty() && (exceptUnsure || !other.InodeKept)) {
            if (!claimedFile.IsOpen() && claimedFile.Open(claimed)) {
                return nullptr;
            }
            const TBytesVerdict verdict = CompareBytes(claimedFile, other.Path, FStopRequested);
            if (verdict == bvStopped) {
                search.Stopped = true;
                return nullptr;
            }
            if (verdict == bvDifferent) {
                continue;
            }
        }
        if (identity) {
            *identity = kept;
        }
        return &other;
    }
    return nullptr;
}

TItemResult TFileWork::CheckBeforeClaim(const TWorkGroup& group, const TWorkFile& file,
    TClaimKind kind, platform::TFileIdentity& before) const
{
    if (int error = platform::GetFileIdentity(file.Path, false, before)) {
        return Failure(error);
    }
    if (!AsListed(before, file)) {
        return Failure(0, ChangedReasonOf(file));
    }
    if (IsKeptFileUnderAnotherPath(group, file, before)) {
        return Failure(0, SameAsKeptReason);
    }
    if (kind == ckTrash && LiesInTrash(file.Path)) {
        return Failure(0, InTrashReason);
    }
    TItemResult passed;
    passed.Outcome = ioDone;
    return passed;
}

TItemResult TFileWork::ClaimChecked(
    const TWorkGroup& group, const TWorkFile& file, TClaim& claim, TFileWorkEvents& events)
{
    platform::TFileIdentity before;
    TItemResult checked = CheckBeforeClaim(group, file, claim.Kind, before);
    return checked.Outcome == ioDone ? Claim(group, file, before, claim, events) : checked;
}

TItemResult TFileWork::Claim(const TWorkGroup& group, const TWorkFile& file,
    const platform::TFileIdentity& before, TClaim& claim, TFileWorkEvents& events,
    const TWorkFile* expected)
{
    // The claim: from here on the file that is checked and destroyed is the one taken from the
    // name, whatever is put under the name meanwhile.
    switch (claim.Kind) {
    case ckTrash: {
        platform::TTrashProblem problem;
        if (int error = platform::MoveToTrash(file.Path, &problem, &claim.Trashed)) {
            // A trash that cannot be used is said as such, not as the error it gave.
            return Failure(problem.Why.empty() ? error : 0, problem.Text());
        }
        claim.Claimed = claim.Trashed.File;
        break;
    }
    case ckLink:
        claim.Claimed = TemporaryLinkPath(file.Path);
        if (int error = platform::RenameNoReplace(file.Path, claim.Claimed)) {
            return Failure(error);
        }
        break;
    case ckAside:
        if (int error = platform::RenameAside(file.Path, ClaimSuffix, claim.Claimed)) {
            return Failure(error);
        }
        break;
    }

    // The claimed file must be the file that was as listed a moment ago: a file saved over the
    // name in between is another file.
    if (platform::GetFileIdentity(claim.Claimed, false, claim.Identity) != 0 ||
        !claim.Identity.SameFile(before) || !claim.Identity.IsRegularFile() ||
        claim.Identity.Size != file.Size || claim.Identity.LastWriteTime != file.LastWriteTime) {
        return BackWith(claim, Failure(0, ChangedReasonOf(file)), events);
    }

    // A group whose every file the user checked has no kept copy to look for; one whose
    // unchecked file was gone when the results were read has lost it.
    if (KeepsACopy(group)) {
        TKeptCopySearch search;
        const TWorkFile* kept =
            FindKeptCopy(group, file, claim.Identity, claim.Claimed, nullptr, search);
        if (!kept) {
            return BackWith(claim, search.NoCopyResult(), events);
        }
        if (expected && kept != expected) {
            return BackWith(claim, Failure(0, NoKeptCopyReason), events);
        }
    }
    TItemResult claimed;
    claimed.Outcome = ioDone;
    return claimed;
}

bool TFileWork::PutBack(const TClaim& claim, TFileWorkEvents& events)
{
    if (claim.Kind == ckTrash) {
        if (int error = platform::RestoreFromTrash(claim.Trashed, claim.Path)) {
            events.Line("Cannot put " + claim.Path + " back from the trash ( code: " +
                ErrorPart(error) + " ): the file is in the trash as " + claim.Claimed + ".");
            return false;
        }
        return true;
    }
    if (int error = platform::RenameNoReplace(claim.Claimed, claim.Path)) {
        events.Line("Cannot rename " + claim.Claimed + " back to " + claim.Path + " ( code: " +
            ErrorPart(error) + " ): the file is kept under the name " + claim.Claimed + ".");
        return false;
    }
    return true;
}

TItemResult TFileWork::BackWith(const TClaim& claim, TItemResult failure, TFileWorkEvents& events)
{
    failure.RenamedAndBack = PutBack(claim, events);
    return failure;
}

void TFileWork::RunDelete(std::size_t item, TFileWorkEvents& events)
{
    try {
        if (FStopRequested) {
            Finish(item, {}, events);
            return;
        }
        const TWorkGroup& group = FGroups[FItems[item].Group];
        const TWorkFile& file = group.Files[FItems[item].File];
        const bool forGood = FOptions.Action == paDelete ||
            (FPermanentForNonRecyclable &&
                FNonRecyclableFolders.count(platform::ParentFolder(file.Path)) != 0);
        TClaim claim;
        claim.Kind = forGood ? ckAside : ckTrash;
        claim.Path = file.Path;
        TItemResult result = ClaimChecked(group, file, claim, events);
        if (result.Outcome != ioDone) {
            Finish(item, result, events);
            return;
        }
        // In the trash the claim was the whole work; else the claimed file goes for good.
        if (claim.Kind == ckAside) {
            if (platform::Sys().Unlink(claim.Claimed.c_str()) != 0) {
                Finish(item, BackWith(claim, Failure(errno), events), events);
                return;
            }
            // A file taken out of a trash's files/ takes its info file along; the file is gone
            // either way, so a failure there is only said.
            if (LiesInTrash(file.Path)) {
                if (int error = platform::RemoveTrashInfoOf(file.Path)) {
                    events.Line("The trash's information about " + file.Path +
                        " could not be removed ( code: " + ErrorPart(error) + " ).");
                }
            }
        }
        Finish(item, result, events);
    } catch (...) {
        // The item keeps no result and counts as not done.
    }
}

std::string TFileWork::FlatTargetName(const std::string& name, TFileWorkEvents& events)
{
    std::string stem;
    std::string extension;
    SplitExtension(name, stem, extension);
    std::string chosen = name;
    for (std::int64_t n = 1; FTargetNames.count(chosen) != 0 ||
         Exists(platform::JoinPath(FOptions.TargetFolder, chosen));
         ++n) {
        chosen = stem + "(" + std::to_string(n) + ")" + extension;
    }
    FTargetNames.insert(chosen);
    if (chosen != name) {
        events.Line("File " + name + " already exists in target location - renamed to " + chosen);
    }
    return chosen;
}

void TFileWork::DispatchTransfer(std::size_t item, TThreadPool& pool, TFileWorkEvents& events)
{
    const TWorkFile& file = FGroups[FItems[item].Group].Files[FItems[item].File];
    std::string name = NameOf(file.Path);
    std::string target;
    if (FOptions.KeepFolderStructure) {
        std::string base = platform::WithoutTrailingSlashes(FOptions.TargetFolder);
        if (base == "/") {
            base.clear();
        }
        target = base + platform::WithTrailingSlash(platform::ParentFolder(file.Path)) + name;
    } else {
        target = platform::JoinPath(FOptions.TargetFolder, FlatTargetName(name, events));
    }
    FItems[item].Target = target;

    std::string folder = platform::WithTrailingSlash(platform::ParentFolder(target));
    if (int code = platform::CreateFolders(folder, &FMadeFolders)) {
        if (code == ENAMETOOLONG) {
            FPathHint = true;
        }
        std::string message = "Cannot create folder ( code: " + ErrorPart(code) + " ): " + folder;
        if (FListedMessages.insert(message).second) {
            events.Line(message);
        }
        Finish(item, Failure(code), events);
        return;
    }
    pool.RunTask([this, item, &events] { RunTransfer(item, events); });
}

void TFileWork::RunTransfer(std::size_t item, TFileWorkEvents& events)
{
    try {
        if (FStopRequested) {
            Finish(item, {}, events);
            return;
        }
        const TWorkGroup& group = FGroups[FItems[item].Group];
        const TWorkFile& file = group.Files[FItems[item].File];
        const std::string& target = FItems[item].Target;
        if (FOptions.Action == paCopy) {
            platform::TFileIdentity checked;
            if (platform::GetFileIdentity(file.Path, false, checked) == 0 &&
                IsKeptFileUnderAnotherPath(group, file, checked)) {
                Finish(item, Failure(0, SameAsKeptReason), events);
                return;
            }
            int code = platform::CopyFileTo(file.Path, target);
            TItemResult result;
            result.Outcome = ioDone;
            Finish(item, code != 0 ? TransferFailure(code, file.Path) : result, events);
            return;
        }
        // A target that is taken fails before the file is claimed; the move itself never
        // replaces one either.
        if (Exists(target)) {
            Finish(item, Failure(EEXIST), events);
            return;
        }
        // A move takes the file out of its group's folder as a delete does: the claimed file is
        // what moves.
        TClaim claim;
        claim.Path = file.Path;
        TItemResult result = ClaimChecked(group, file, claim, events);
        if (result.Outcome != ioDone) {
            Finish(item, result, events);
            return;
        }
        platform::TNotKept notKept;
        if (int code = platform::MoveFileTo(claim.Claimed, target, &notKept)) {
            Finish(item, BackWith(claim, TransferFailure(code, claim.Claimed), events), events);
            return;
        }
        if (!notKept.Empty()) {
            // The move is done; what the target could not keep of the file is said, never
            // dropped silently (the original is gone).
            events.Line(
                "File " + file.Path + " was moved to " + target + " without its " + notKept.Text());
        }
        Finish(item, result, events);
    } catch (...) {
        // The item keeps no result and counts as not done.
    }
}

TItemResult TFileWork::TransferFailure(int code, const std::string& source)
{
    platform::TFileIdentity now;
    if (const int gone = platform::GetFileIdentity(source, false, now)) {
        return Failure(0, SourceUnreadableReason + ": " + platform::FileOperationErrorText(gone));
    }
    // A copy that is not a copy of one state of the file says so.
    if (code == platform::ChangedWhileCopiedCode) {
        return Failure(0, ChangedWhileCopiedReason);
    }
    return Failure(code);
}

void TFileWork::MakeLink(std::size_t item, TFileWorkEvents& events)
{
    const TWorkGroup& group = FGroups[FItems[item].Group];
    const TWorkFile& file = group.Files[FItems[item].File];
    if (!KeepsACopy(group)) {
        events.Line("Group " + std::to_string(group.GroupNumber) +
            " doesn't contain an unchecked file to create symboilc links to.");
        Finish(item, Failure(0), events);
        return;
    }
    platform::TFileIdentity checked;
    if (TItemResult failed = CheckBeforeClaim(group, file, ckLink, checked);
        failed.Outcome != ioDone) {
        Finish(item, failed, events);
        return;
    }
    // The link leads to the group's first kept file that is still as the scan listed it; the
    // claim below checks it again, bytes and all where they are to be compared.
    platform::TFileIdentity targetIdentity;
    TKeptCopySearch search;
    const TWorkFile* target = FindKeptCopy(group, file, checked, {}, &targetIdentity, search);
    if (!target) {
        Finish(item, search.NoCopyResult(), events);
        return;
    }
    if (checked.SameFile(targetIdentity)) {
        Finish(item, Failure(0, SameAsKeptReason), events);
        return;
    }
    // A link that is not made is said once, in this line, with why.
    const auto notMade = [&file, target, &events](TItemResult failure) {
        const std::string why =
            failure.Code != 0 ? "code: " + ErrorPart(failure.Code) : failure.Reason;
        events.Line("Error while creating symboilc links of file " + file.Path + " to " +
            target->Path + (why.empty() ? "" : " ( " + why + " )") + ".");
        failure.InLog = true;
        return failure;
    };

    // The link text is worked out from the real folders: a folder reached through a link does
    // not lead back up the way its path reads.
    std::string realFolder;
    std::string realTarget;
    if (int error = platform::RealPath(platform::ParentFolder(file.Path), realFolder)) {
        Finish(item, notMade(Failure(error)), events);
        return;
    }
    if (int error = platform::RealPath(target->Path, realTarget)) {
        Finish(item, notMade(Failure(error)), events);
        return;
    }
    const std::string linkText = platform::RelativeLinkText(realFolder, realTarget);

    // The file moves aside under its temporary name, which is its claim; the link takes the
    // name.
    TClaim claim;
    claim.Kind = ckLink;
    claim.Path = file.Path;
    TItemResult result = Claim(group, file, checked, claim, events, target);
    if (result.Outcome != ioDone) {
        Finish(item, result.Outcome == ioFailed && result.Code != 0 ? notMade(result) : result,
            events);
        return;
    }
    if (int error = platform::CreateSymbolicLink(linkText, file.Path)) {
        // Not permitted, not implemented or not supported: the file system has no links.
        const bool noLinks = error == EPERM || error == ENOSYS || error == EOPNOTSUPP;
        Finish(item,
            notMade(BackWith(
                claim, noLinks ? Failure(0, CannotHoldLinksReason) : Failure(error), events)),
            events);
        return;
    }
    platform::TFileIdentity reached;
    if (platform::GetFileIdentity(file.Path, true, reached) != 0 ||
        !reached.SameFile(targetIdentity)) {
        platform::TFileIdentity made;
        if (platform::GetFileIdentity(file.Path, false, made) == 0 && made.IsSymbolicLink()) {
            platform::Sys().Unlink(file.Path.c_str());
        }
        Finish(
            item, notMade(BackWith(claim, Failure(0, LinkLeadsElsewhereReason), events)), events);
        return;
    }
    // The link stands; the claimed file that it replaced goes.
    if (int code = platform::DeleteFileOrRecycle(claim.Claimed, false)) {
        events.Line("The link stands, but " + claim.Claimed + " could not be removed ( code: " +
            ErrorPart(code) + " ): the file is kept under that name.");
        TItemResult failure = Failure(code);
        failure.InLog = true;
        Finish(item, failure, events);
        return;
    }
    Finish(item, result, events);
}

void TFileWork::Finish(std::size_t item, TItemResult result, TFileWorkEvents& events)
{
    FItems[item].Result = result;
    events.ItemFinished(item, FItems[item].Result);
}

void TFileWork::RemoveUnusedMadeFolders()
{
    // Last made first: a folder is made after its parent, so each is tried before its parent.
    // A folder that holds anything stays (rmdir removes only an empty one).
    for (auto folder = FMadeFolders.rbegin(); folder != FMadeFolders.rend(); ++folder) {
        platform::Sys().Rmdir(folder->c_str());
    }
}

void TFileWork::RemoveEmptiedFolders()
{
    std::vector<std::string> roots;
    for (const std::string& root : FOptions.ScanRoots) {
        if (root.empty()) {
            continue;
        }
        roots.push_back(platform::WithoutTrailingSlashes(root));
        std::string real;
        if (platform::RealPath(root, real) == 0 && real != roots.back()) {
            roots.push_back(real);
        }
    }
    std::set<std::string> folders;
    for (const TWorkItem& item : FItems) {
        if (item.Result.Outcome == ioDone) {
            folders.insert(platform::ParentFolder(FGroups[item.Group].Files[item.File].Path));
        }
    }
    // Deepest first, so a parent is tried after its emptied children.
    std::vector<std::string> order(folders.begin(), folders.end());
    std::sort(order.begin(), order.end(),
        [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    for (std::string folder : order) {
        const std::string* root = nullptr;
        for (const std::string& candidate : roots) {
            if (PathStartsWith(folder, candidate) && (!root || candidate.size() > root->size())) {
                root = &candidate;
            }
        }
        if (!root) {
            continue;
        }
        while (!SamePath(folder, *root) && PathStartsWith(folder, *root)) {
            if (platform::Sys().Rmdir(folder.c_str()) != 0) {
                break;
            }
            FRemovedFolders.push_back(folder);
            folder = platform::ParentFolder(folder);
        }
    }
}

// ---- the summary ---------------------------------------------------------------------------

TWorkSummary ApplyWorkResults(
    TDFinder& finder, const TFileWork& work, const std::string& errorCodesAddress)
{
    TWorkSummary summary;
    summary.PathHint = work.PathHint();
    const TPerformAction action = work.Options().Action;
    const bool aborted = work.StopRequested();
    const std::string word = LowerWordOf(action);

    std::unordered_map<const TDImage*, std::size_t> itemOfRecord;
    const std::vector<TWorkItem>& items = work.Items();
    for (std::size_t i = 0; i < items.size(); ++i) {
        const TWorkFile& file = work.Groups()[items[i].Group].Files[items[i].File];
        if (file.Record) {
            itemOfRecord.emplace(file.Record, i);
        }
    }

    for (std::int32_t index = finder.Files.Count() - 1; index >= 0; --index) {
        TDImage* record = finder.Files[index];
        auto found = itemOfRecord.find(record);
        if (found == itemOfRecord.end()) {
            continue;
        }
        const TWorkItem& item = items[found->second];
        const std::string& path = work.Groups()[item.Group].Files[item.File].Path;
        TItemResult result = item.Result;
        if (result.Outcome == ioNotRun && !aborted) {
            result = Failure(0, NotDoneReason);
        }
        switch (result.Outcome) {
        case ioFailed:
            ++summary.ErrorCount;
            if (result.InLog) {
                // The run's own line said it already.
            } else if (result.Code != 0) {
                summary.Lines.push_back(
                    "Cannot " + word + " ( code: " + ErrorPart(result.Code) + " ):  " + path);
                // The hint speaks of the destination path and of keeping the folder
                // structure: moves and copies only.
                if (result.Code == ENAMETOOLONG && (action == paMove || action == paCopy)) {
                    summary.PathHint = true;
                }
            } else if (!result.Reason.empty()) {
                summary.Lines.push_back("Cannot " + word + " ( " + result.Reason + " ):  " + path);
            }
            break;
        case ioDone:
        case ioNotFound:
            if (action != paCopy) {
                finder.RemoveFile(record);
            }
            break;
        case ioNotRun:
            break;
        }
    }

    // A file that lost another of its names to this run got a new change time from it: the
    // records of its names that stay take that time, so the next run knows them unchanged.
    if (action != paCopy) {
        // So does a file the run renamed and put back.
        std::unordered_set<std::uint64_t> lostAName;
        for (const TWorkItem& item : items) {
            const TWorkFile& file = work.Groups()[item.Group].Files[item.File];
            if ((item.Result.Outcome == ioDone || item.Result.RenamedAndBack) &&
                file.Identity != 0) {
                lostAName.insert(file.Identity);
            }
        }
        for (TDImage* record : finder.Files) {
            if (record->Identity != 0 && lostAName.count(record->Identity) != 0) {
                record->TakeOwnChange();
            }
        }
    }

    if (summary.ErrorCount == 0) {
        summary.Lines.push_back(aborted ? "Operation aborted." : "Operation complete.");
        return summary;
    }
    summary.Lines.push_back("");
    summary.Lines.push_back(
        "Some files could not be deleted or moved and will remain checked in the list.");
    summary.Lines.push_back(
        "Make sure they are not in use or located on a read-only media and retry.");
    if (summary.PathHint) {
        summary.Lines.push_back("");
        summary.Lines.push_back("Most likely the destination path gets longer than the maximum "
                                "path length of this system (255 bytes per name).");
        summary.Lines.push_back("Use shorter destination path and retry or un-tick the \"Keep "
                                "folder structure\" option!");
    }
    summary.Lines.push_back("");
    summary.Lines.push_back("Solve File Move, Delete, or Copy Errors:");
    summary.Lines.push_back(errorCodesAddress);
    return summary;
}
