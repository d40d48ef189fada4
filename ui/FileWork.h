#pragma once

#include "platform/FileIdentity.h"
#include "platform/FileTime.h"
#include "platform/Trash.h"
#include "platform/Volumes.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class TDFinder;
class TDImage;
class TThreadPool;

// The work of the Perform command on the checked files of the results: delete them to the
// trash or for good, move or copy them to a target folder, or replace each by a symbolic link
// to a kept file of its group. No widget here: the file-operation dialog shows what this
// reports, and the tests run it on temporary folders.
//
// Nothing here may cost the user the last copy of a file, whatever other programs (an editor
// saving, a sync tool, a second run of this program) do to the same files meanwhile:
// - moves and copies never replace a file (flat names are numbered past every name taken, in
//   this run or on disk; any other clash fails and the file stays checked);
// - a file that is deleted, replaced by a link or moved is first claimed: taken from its name
//   in one rename (aside in its own folder, under its name with ClaimSuffix, or straight into
//   the trash). Only the claimed file is then checked and destroyed: a file saved over the
//   name meanwhile is never touched. The claimed file must be what the scan listed (the same
//   file, by device and inode, with the same status-change time before the claim, size and
//   modification time), and then a file of its group that the user keeps must still be there
//   unchanged (never one that lies in a trash); otherwise the claimed file goes back under its
//   name, stays checked and the log says why (and names where the file is when it cannot go
//   back). Since a run claims its file before it looks for the kept copy, two runs that each
//   keep the file the other destroys never both succeed;
// - results read from a project carry the identities their scan took and are checked as the
//   scan's own results are. Only a project that carries none (written before projects kept
//   them) has its files' identities taken when the run starts: a file whose status-change time
//   is at or after the project's save time, or whose birth time is not the creation time the
//   project holds, has changed since the project was saved, and a file of equal files must
//   also still have the bytes of the kept copy, read through the claimed file itself. A group
//   whose unchecked file was gone when the project was read has no kept copy at all;
// - on a file system that keeps no inode numbers (FAT, exFAT, most FUSE drivers), which may
//   number a file anew at every mount or look-up, a file is known by its size and modification
//   time alone, and a file of equal files, scanned or read from a project, must also still have
//   the bytes of the kept copy, as above;
// - a file that lies in a trash is never trashed again, and never counts as a kept copy;
// - a checked file that is a kept file reached under another path (through a folder link or a
//   bind mount) is never acted on;
// - a link is made only to an existing regular file other than the one it replaces, is checked
//   to lead to that file before the replaced file is deleted, and is rolled back otherwise;
// - files on a drive mounted read-only are refused before anything is tried (a copy from it
//   goes on), and a target folder that the run made stays only when a file arrived in it;
// - every file gets an explicit result: one that was never worked on (Stop) counts as not
//   done and stays checked in the results.

// The actions of the Perform command, in the order of its action box.
enum TPerformAction : std::uint8_t {
    paRecycleBin = 0, // delete to the trash
    paDelete = 1, // delete for good
    paMove = 2,
    paCopy = 3,
    paSymbolicLinks = 4, // replace by symbolic links to the group's kept file
};

// "Delete", "Move", "Copy" or "Create Symbolic Links".
std::string OperationWordOf(TPerformAction action);
// The dialog's caption: "Delete Files", "Move Files", "Copy Files" or "Create Symbolic Links".
std::string DialogCaptionOf(TPerformAction action);
// The status line while files are handed over: "Deleting file... (3/10)"; empty for links,
// which show none.
std::string StatusTextOf(TPerformAction action, std::int32_t done, std::int32_t total);
// The status line at the end: "Delete operation completed." or "Delete operation aborted.".
std::string EndStatusTextOf(TPerformAction action, bool aborted);

// One file of a group as the scan listed it.
struct TWorkFile {
    std::string Path;
    std::int64_t Size = 0;
    platform::TFileTime LastWriteTime;
    // When the file was made, as listed.
    platform::TFileTime CreationTime;
    // platform::IdentityDigest as listed; 0 when not known (results read from a project that
    // carries none) until the run takes it.
    std::uint64_t Identity = 0;
    bool Checked = false;
    // False where the file's file system keeps no inode numbers (TDImage::InodeKept): the file
    // is known by its size and modification time alone, and a copy of equal files by its bytes.
    bool InodeKept = true;
    // The file came from results read from a project that carries no identity of its files.
    bool FromProject = false;
    // Results read from a project: the file was not as the project holds it when the run
    // started.
    bool ChangedSinceSaved = false;
    // The record the file came from; only compared, never read, by the work.
    const TDImage* Record = nullptr;
};

// One group of the results: its number and its files in the group's order.
struct TWorkGroup {
    std::int32_t GroupNumber = 0;
    std::vector<TWorkFile> Files;
    // Its files had the same bytes: results of the equal-files method, scanned or read from a
    // project (TDGroup::EqualBytes).
    bool EqualBytes = false;
    // An unchecked file of it was gone when the results were read (TDGroup::LostUncheckedFile):
    // the group keeps a copy that is no longer there.
    bool LostUncheckedFile = false;
    // Results read from a project: when the project was saved (TResultsOrigin::ProjectSavedAt);
    // zero when not known.
    platform::TFileTime ProjectSavedAt;
};

// The groups of the finder that have files, in list order, with each file as listed and
// whether it is checked. Records that are in no group are not taken.
std::vector<TWorkGroup> CollectWorkGroups(const TDFinder& finder);

struct TFileWorkOptions {
    TPerformAction Action = paRecycleBin;
    // Moves and copies: the folder the files go to (an absolute path).
    std::string TargetFolder;
    // Moves and copies: the file's whole folder is rebuilt below the target folder; else the
    // files go straight into it, their names numbered where they clash.
    bool KeepFolderStructure = true;
    // Deletes and moves: afterwards, every folder that files were taken from is removed when
    // it is empty now, and so are its parents that became empty, up to (never including) the
    // listed folder of the scan it lies in. Only empty folders go (rmdir).
    bool DeleteEmptyFolders = false;
    // The folders the scan listed; empty folders are removed only below one of them.
    std::vector<std::string> ScanRoots;
    // Index into ThreadPriorities for the workers.
    std::uint8_t Priority = 2;
    std::int32_t Workers = 8;
};

enum TItemOutcome : std::uint8_t {
    ioNotRun, // never worked on (Stop, or a task that did not run): the file stays checked
    ioDone,
    ioFailed, // the file stays checked; Code or Reason says why, else a log line did
    ioNotFound, // the file did not exist when its turn came
};

struct TItemResult {
    TItemOutcome Outcome = ioNotRun;
    // The errno code of the failure, or 0.
    int Code = 0;
    // A failure that has no code: why the file was left alone.
    std::string Reason;
    // The run renamed the file and put it back (a link that could not take its place): the
    // file's new status-change time is the run's own.
    bool RenamedAndBack = false;
    // A log line of the run said this failure, with its reason: the summary lists it no more.
    bool InLog = false;
};

// One checked file to work on.
struct TWorkItem {
    std::size_t Group = 0;
    std::size_t File = 0;
    // Moves and copies: the full target path, once chosen.
    std::string Target;
    TItemResult Result;
};

// What the run reports while it goes. Progress comes from the thread that runs Run, in the
// order of the work; Line and ItemFinished come from that thread or from a pool worker (a file
// that could not go back, a trash's information that could not be removed, what a moved file
// could not keep), so an implementation must be safe on several threads at once. None of them
// may raise.
class TFileWorkEvents {
public:
    virtual ~TFileWorkEvents() = default;
    // A line for the log.
    virtual void Line(const std::string& line) = 0;
    // done of total checked files have been handed over.
    virtual void Progress(std::int32_t done, std::int32_t total) = 0;
    // The result of item (an index into Items()).
    virtual void ItemFinished(std::size_t item, const TItemResult& result)
    {
        (void)item;
        (void)result;
    }
};

// How the trash space check learns what a trash holds and may hold (platform/Trash.h by
// default; tests hand in their own).
struct TTrashSpaceSource {
    std::function<bool(const std::string& path, std::int64_t& size, std::int64_t& count)> Query;
    std::function<std::int64_t(const std::string& path)> Capacity;
    static TTrashSpaceSource System();
};

// Reasons of failures that have no errno code.
inline const std::string ChangedSinceScanReason = "changed since the scan";
inline const std::string ChangedSinceSavedReason = "changed since the project was saved";
inline const std::string ChangedWhileCopiedReason = "changed while it was copied";
inline const std::string InTrashReason = "it is in the trash already";
inline const std::string NoKeptCopyReason = "no unchanged copy is left in its group";
inline const std::string KeptCopyInTrashReason = "the unchecked copy of its group is in the trash";
inline const std::string SameAsKeptReason = "it is the same file as the kept copy";
inline const std::string LinkLeadsElsewhereReason = "the link does not lead to the kept copy";
inline const std::string NotDoneReason = "not done";
// The drive refuses symbolic links (FAT and exFAT, also through FUSE).
inline const std::string CannotHoldLinksReason = "this drive cannot hold links";
// What follows is the system's text of the look at the source (a stick pulled out).
inline const std::string SourceUnreadableReason = "the source could not be read";

// "the drive at /media/cd/ is read-only": why a file on that drive is not worked on.
std::string ReadOnlyDriveReason(const std::string& drive);

// Which files lie on a drive mounted read-only (a squashfs image, a CD, a drive mounted "ro"),
// where nothing can be deleted, moved, renamed or linked: asked once per folder and once per
// file system. One thread at a time.
class TReadOnlyDrives {
public:
    // The top folder (ending with "/") of the read-only drive that holds path; empty when its
    // drive may be written, or cannot be looked at (then the work itself says what fails).
    const std::string& DriveOf(const std::string& path);

private:
    std::unordered_map<std::string, std::string> FDriveOfFolder;
    std::unordered_map<std::uint64_t, bool> FReadOnlyDevices;
    // The mount table, read once the first read-only drive turns up.
    bool FMountsRead = false;
    std::vector<platform::TMountEntry> FMounts;
};

// The extension that stands in for a file's own while a link takes its place.
inline const std::string TemporaryLinkExtension = ".tmp$_$";
// What follows a file's name while the run has claimed it to delete or move it
// ("report.pdf.pairloom-claim"); a run cut short leaves the file under that name.
inline const std::string ClaimSuffix = ".pairloom-claim";

// One run of the Perform command over a snapshot of the groups. The checks and Run are called
// by one thread (Run may run on a thread of its own); Stop may be called from any thread.
class TFileWork {
public:
    TFileWork(std::vector<TWorkGroup> groups, TFileWorkOptions options);
    ~TFileWork();
    TFileWork(const TFileWork&) = delete;
    TFileWork& operator=(const TFileWork&) = delete;

    const TFileWorkOptions& Options() const { return FOptions; }
    const std::vector<TWorkGroup>& Groups() const { return FGroups; }
    // One item per checked file, in the order they are handed over: groups in order, each
    // group's files from the last to the first.
    const std::vector<TWorkItem>& Items() const { return FItems; }
    std::int32_t CheckedCount() const { return std::int32_t(FItems.size()); }

    // ---- checks before the run ----

    // Deletes to the trash: true when a checked file that exists cannot go to a trash on its
    // own file system. Remembers which folders hold such files, and why their trash cannot be
    // used where that is known. Files on a drive mounted read-only do not count: they can be
    // deleted neither way, and the run refuses them as such.
    bool HasNonRecyclableFiles();
    // After HasNonRecyclableFiles: why the trash of each file system that the found files are on
    // cannot be used ("the trash of the drive at /media/usb/ cannot be used: ... is a symbolic
    // link"), each once, in the order found; files whose trouble is not known add nothing.
    const std::vector<std::string>& NonRecyclableReasons() const { return FNonRecyclableReasons; }
    // The user agreed that the files HasNonRecyclableFiles found are deleted for good. Without
    // it they are only ever trashed (and fail where that is impossible).
    void AllowPermanentDeleteOfNonRecyclable(bool allow) { FPermanentForNonRecyclable = allow; }
    // Deletes to the trash: false when some trash cannot take the checked files that would go
    // into it (its capacity less what it holds is less than their sizes, or its capacity reads
    // 0). A trash that cannot be queried, or whose capacity cannot be read, is not checked.
    bool CheckRecycleBinSpace(const TTrashSpaceSource& source) const;
    // Moves and copies: empty when the run may go on; else the one log line that ends it
    // (no target folder, or not enough free space for the files that take space there:
    // every copy, and moves to another file system). Sets NeededBytes and FreeBytes.
    std::string CheckTarget();
    std::int64_t NeededBytes() const { return FNeededBytes; }
    std::int64_t FreeBytes() const { return FFreeBytes; }

    // ---- the run ----

    // Works on every checked file; blocks until every file handed to the pool is done.
    // Deletes, moves and copies run on a pool of Options().Workers threads; links are made on
    // the calling thread.
    void Run(TFileWorkEvents& events);
    // Ends the run between files: files not handed over yet, and handed-over files whose turn
    // has not come, are not worked on.
    void Stop() { FStopRequested = true; }
    bool StopRequested() const { return FStopRequested; }

    // After the run: a target folder could not be made because its path was too long.
    bool PathHint() const { return FPathHint; }
    // After the run: the emptied folders that were removed.
    const std::vector<std::string>& RemovedFolders() const { return FRemovedFolders; }

    // Tests decide for themselves which files can go to a trash; unset, the platform decides
    // and says why not.
    std::function<bool(const std::string& path)> CanTrash;

private:
    // How a checked file is taken from its name.
    enum TClaimKind : std::uint8_t { ckAside, ckTrash, ckLink };
    // How a search for a kept copy went.
    struct TKeptCopySearch {
        // Stop cut it short.
        bool Stopped = false;
        // An unchecked copy as listed was passed over because it lies in a trash.
        bool InTrash = false;
        // The result of a file for which the search found no kept copy: not done after Stop,
        // else why not.
        TItemResult NoCopyResult() const;
    };
    // A checked file taken from its name for the work on it.
    struct TClaim {
        TClaimKind Kind = ckAside;
        // The file's own path, and where the file is while claimed.
        std::string Path;
        std::string Claimed;
        platform::TTrashedItem Trashed;
        // The claimed file as it was found after the claim.
        platform::TFileIdentity Identity;
    };

    // Results read from a project: takes each file's identity as the run starts, or marks it
    // changed since the project was saved.
    void TakeProjectIdentities();
    void NoteNamesOfOneFile();
    const std::string& ChangedReasonOf(const TWorkFile& file) const;
    // Whether path lies in a trash, asked once per folder.
    bool LiesInTrash(const std::string& path) const;
    // Whether the checked file may be claimed the way kind claims it: it is as listed (before
    // gets it as it is now), it is no kept file under another path and, for the trash, lies in
    // no trash. Outcome ioDone when it may; else the failure says why.
    TItemResult CheckBeforeClaim(const TWorkGroup& group, const TWorkFile& file, TClaimKind kind,
        platform::TFileIdentity& before) const;
    // Claims the checked file (the claim's Kind and Path set), seen as before a moment ago: the
    // claimed file must be that very file, and then a kept copy of its group must still be
    // there (expected, when given, and no other). A failure puts the file back and says why;
    // Outcome ioDone means claimed.
    TItemResult Claim(const TWorkGroup& group, const TWorkFile& file,
        const platform::TFileIdentity& before, TClaim& claim, TFileWorkEvents& events,
        const TWorkFile* expected = nullptr);
    // CheckBeforeClaim, then Claim.
    TItemResult ClaimChecked(
        const TWorkGroup& group, const TWorkFile& file, TClaim& claim, TFileWorkEvents& events);
    // Puts a claimed file back under its name; false, with a log line that says where the file
    // is, when it cannot.
    bool PutBack(const TClaim& claim, TFileWorkEvents& events);
    // A failure after the claim: the file goes back first.
    TItemResult BackWith(const TClaim& claim, TItemResult failure, TFileWorkEvents& events);
    void Dispatch(std::size_t item, TThreadPool* pool, TFileWorkEvents& events);
    void DispatchTransfer(std::size_t item, TThreadPool& pool, TFileWorkEvents& events);
    // The file as the scan listed it: a regular file of the listed size and modification time
    // and, where the listing's identity is known and its file system keeps inode numbers, the
    // same file with the same status-change time (an edit that keeps size and modification
    // time, or another file put under the path, changes that). Of a file listed under several names
    // only which file it is counts, since the run's own work on one name changes the file's change
    // time.
    bool AsListed(const platform::TFileIdentity& now, const TWorkFile& file) const;
    // The checked file (as checked shows it now) is a kept file of its group reached under
    // another path, through a folder link or a bind mount.
    bool IsKeptFileUnderAnotherPath(const TWorkGroup& group, const TWorkFile& file,
        const platform::TFileIdentity& checked) const;
    // The group's first unchecked file that is still as the scan listed it, does not lie in a
    // trash and is not except itself under another path; for a file of equal files whose
    // identity cannot tell that it still has its bytes (read from a project that carries none,
    // or on a file system that keeps no inode numbers, except or the copy), when claimed
    // (except's path while claimed) is given, also one with the same bytes as the claimed file. Its
    // identity goes to identity when given. search tells how a search that found none ended.
    const TWorkFile* FindKeptCopy(const TWorkGroup& group, const TWorkFile& except,
        const platform::TFileIdentity& exceptIdentity, const std::string& claimed,
        platform::TFileIdentity* identity, TKeptCopySearch& search) const;
    void RunDelete(std::size_t item, TFileWorkEvents& events);
    void RunTransfer(std::size_t item, TFileWorkEvents& events);
    void MakeLink(std::size_t item, TFileWorkEvents& events);
    std::string FlatTargetName(const std::string& name, TFileWorkEvents& events);
    void Finish(std::size_t item, TItemResult result, TFileWorkEvents& events);
    // A failure of a move or copy: when the source cannot be looked at any more (its drive
    // pulled out), that is the failure, whatever the operation's own code says.
    static TItemResult TransferFailure(int code, const std::string& source);
    void RemoveEmptiedFolders();
    // Removes the target folders this run made that received no file, deepest first.
    void RemoveUnusedMadeFolders();

    std::vector<TWorkGroup> FGroups;
    TFileWorkOptions FOptions;
    std::vector<TWorkItem> FItems;
    std::atomic<bool> FStopRequested {false};
    bool FPathHint = false;
    bool FPermanentForNonRecyclable = false;
    std::set<std::string> FNonRecyclableFolders;
    std::vector<std::string> FNonRecyclableReasons;
    std::int64_t FNeededBytes = 0;
    std::int64_t FFreeBytes = -1;
    // Flat target names used by this run (exact, case-sensitive).
    std::unordered_set<std::string> FTargetNames;
    // Folder-creation messages already written.
    std::unordered_set<std::string> FListedMessages;
    std::vector<std::string> FRemovedFolders;
    // Target folders made by this run, parents first.
    std::vector<std::string> FMadeFolders;
    TReadOnlyDrives FReadOnlyDrives;
    // Identities listed under more than one name (hard links of one file).
    std::unordered_set<std::uint64_t> FNamesOfOneFile;
    // Folders known to lie in a trash or not.
    mutable std::mutex FTrashFoldersLock;
    mutable std::unordered_map<std::string, bool> FTrashFolders;
};

// What the end of a run shows: the summary lines, one per failed file, then "Operation
// complete." or "Operation aborted.", or the failure block.
struct TWorkSummary {
    std::vector<std::string> Lines;
    std::int32_t ErrorCount = 0;
    bool PathHint = false;
};

// Brings the finder up to date with the run, walking its files from the last to the first
// and touching only the records the run worked on: failed files stay, checked; files never
// worked on stay, checked (after Stop silently, else as failures "not done"); deleted, moved
// and linked files, and files that were not found, leave the results (their records are
// freed); after a copy every record stays where it is. The records left of a file that lost
// another name to the run, or that the run renamed and put back, take its new change time
// (TDImage::TakeOwnChange).
// errorCodesAddress ends the failure block. Call on the thread that owns the finder, after Run
// has returned.
TWorkSummary ApplyWorkResults(
    TDFinder& finder, const TFileWork& work, const std::string& errorCodesAddress);

// "0x" and the code in upper-case hexadecimal, at least two digits ("0x0D").
std::string HexCode(int code);

// The message for a target folder that is not an absolute path: it is refused, never taken
// relative to the program's current folder.
std::string TargetNotFullPathText(const std::string& folder);
