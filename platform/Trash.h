#pragma once

#include "platform/SysError.h"
#include "platform/Volumes.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The trash as the freedesktop.org Trash specification lays it out: a trash folder holds
// files/ (the trashed files under their trash names) and info/ (one NAME.trashinfo per
// trashed file, telling where it came from and when it was trashed).
//
// A file goes to the home trash ($XDG_DATA_HOME/Trash, by default ~/.local/share/Trash)
// when it lies on the same mounted file system; else to the trash at the top folder of its
// own file system: $topdir/.Trash/$uid when $topdir/.Trash is a real folder with the sticky
// bit (not a link), else $topdir/.Trash-$uid, created for the user alone. Trashing is always
// a rename: a file is never copied to another file system and never deleted for good in
// place of trashing; where neither works the error is returned. All of this is safe on many
// threads at once.

// A trash folder that another user could have prepared is never used: $topdir/.Trash/$uid and
// $topdir/.Trash-$uid must be real folders (not links) of the user's own that neither the group
// nor others may write to, and their files/ and info/, where they exist, real folders of the
// user's own. Where no place on a file system passes, that file system has no usable trash. A
// file system that keeps no permission bits (FAT, exFAT, NTFS through FUSE: every folder reads
// as writable by all, whatever mode it is given, and every user of the mount may write all of
// it anyway) is the exception to the rule about writing: there the user's own folder is the
// trash as it reads.

// Why the trash of a file system cannot be used: the folder at fault and what is wrong with it.
struct TTrashProblem {
    // The top folder of the file system, ending with "/"; empty for the home trash.
    std::string TopFolder;
    // The trash folder, or its files/ or info/, that is at fault (no trailing "/").
    std::string Folder;
    // What is wrong with Folder: "is a symbolic link", "is not a folder", "belongs to another
    // user", "can be written by other users", or "cannot be made (" / "cannot be read (" with
    // the system's text and ")"; empty when there is no problem.
    std::string Why;
    // The errno code that trashing returns for it.
    int Code = 0;

    // "the trash of the drive at /media/usb/ cannot be used: /media/usb/.Trash-1000/files is a
    // symbolic link" ("the trash cannot be used: ..." for the home trash); empty without a
    // problem.
    std::string Text() const;
};

// Where MoveToTrash put an item: the item under its trash name in files/, and its info file.
struct TTrashedItem {
    std::string File;
    std::string Info;
};

// Moves path (a file, a link itself or a folder) into its trash. The trash name is reserved
// by creating info/NAME.trashinfo exclusively (NAME, NAME.2, NAME.3 ... on a clash), so
// same-named files trashed at the same time all keep their own entry; a name too long for
// the info file is shortened. Returns 0 or an errno code; on failure the file stays where
// it was and no info file is left behind. When the failure is the trash's own (see
// TTrashProblem), problem, when given, says what is wrong with it. On success trashed, when
// given, tells where the item went.
int MoveToTrash(
    const std::string& path, TTrashProblem* problem = nullptr, TTrashedItem* trashed = nullptr);

// Puts an item that MoveToTrash has just put into the trash back under path, never replacing
// anything there, and then removes its info file. 0 or the errno code; on failure the item
// stays in the trash with its info file, so it can still be restored by hand.
int RestoreFromTrash(const TTrashedItem& trashed, const std::string& path);

// Whether name, an entry of the resolved folder realFolder whose device is device, is one of a
// drive's trash folders: the shared ".Trash" or a user's ".Trash-N" (IsDriveTrashName) right in
// the top folder of its file system (TopFolderOf), where MoveToTrash puts the trash of every
// user. Anywhere else a folder of such a name is an ordinary folder (a stick's trash copied into
// a backup). mounts is the mount table, read once by the caller. The one test of a drive's trash
// folder: the scan leaves these folders out, and LiesInTrash knows what lies in them.
bool IsDriveTrashFolder(const std::vector<TMountEntry>& mounts, const std::string& realFolder,
    std::uint64_t device, std::string_view name);

// True when path lies inside a trash (its folder resolved first): inside the home trash, or
// inside one of a drive's trash folders (IsDriveTrashFolder), whatever part of it (files/,
// info/ or another). Such a file is not one of the user's live files. Reads the mount table
// only when a folder of path has a trash folder's name.
bool LiesInTrash(const std::string& path);

// After the item at path was deleted for good from the files/ folder of a trash (path lies
// right in it): removes the item's info file (that trash's info/NAME.trashinfo), so the trash
// lists no entry that holds nothing. Nothing else is ever removed: nothing happens when path
// lies right in no trash's files/ folder, or when files/NAME holds an item again (the info
// file is that item's). 0 when no such info file is left, else the errno code of its removal.
int RemoveTrashInfoOf(const std::string& path);

// The home trash folder, ending with "/"; empty when no home folder is known.
std::string HomeTrashFolder();

// The trash folder (ending with "/") that path would be trashed into, or, for an existing
// folder, that its files would go to. Nothing is created: the folder may not exist yet. When
// the file system has no usable trash, problem (when given) says why; on success its TopFolder
// is the file system's top folder whose trash it is (empty for the home trash).
TSysError FindTrashFolder(
    const std::string& path, std::string& trashFolder, TTrashProblem* problem = nullptr);

// The bytes and the number of items now in the trash that path belongs to, counted from its
// files/ folder (items are its entries; bytes are the sizes of the regular files in them,
// folders counted through). A trash that does not exist yet is empty. False, with zeros,
// when the trash cannot be found or its files/ folder cannot be read.
bool QueryRecycleBin(const std::string& path, std::int64_t& size, std::int64_t& count);

// The most bytes the trash of path may hold: trashing is a rename that takes no space, so
// this is the size of the file system that holds both. -1 when it cannot be read or the file
// system reports no size.
std::int64_t GetRecycleBinCapacity(const std::string& path);

} // namespace platform
