#pragma once

#include <string>
#include <vector>

namespace platform {

// The operations the program performs on the user's files. None of them raises or shows
// anything: each returns 0 on success or an errno code, which FileOperationErrorText turns
// into the system's text. They share no state, so any number of threads may run them at
// once. Paths are bytes, used unchanged: a name need not be valid UTF-8.
//
// Nothing here ever replaces an existing file: a move or copy onto an existing target fails
// with EEXIST and leaves both files as they were.

// Deletes path: into the trash of its file system when toRecycleBin (see Trash.h; never
// deleted for good instead), else for good. A symbolic link is removed itself, never its
// target. Whether a file may be removed is decided by its folder's permissions on Linux; a
// read-only file is deleted like any other.
int DeleteFileOrRecycle(const std::string& path, bool toRecycleBin);

// The code of a copy whose source changed while its bytes were read (its size, modification
// time or change time moved), or whose source path named another file when the copy was
// done: the copy is not a copy of the file. Not an errno value.
inline constexpr int ChangedWhileCopiedCode = 0x10CC0;

// The suffix of the name under which a copy is written beside its target until it is whole
// ("photo.jpg.pairloom-part").
inline constexpr const char* PartSuffix = ".pairloom-part";

// What a move or copy to another file system could not give the new file of its source's
// owner, group, mode, times, extended attributes and ACLs: the target's file system cannot
// hold it, or the program may not set it there. Each item names what is missing and why.
struct TNotKept {
    // What: "owner", "group", "mode 4755" (the source's), "times", "ACL", "extended attribute
    // user.origin" and the like; Why: the system's text for the refusal, or why it was left out.
    struct TItem {
        std::string What;
        std::string Why;
    };
    std::vector<TItem> Items;

    bool Empty() const { return Items.empty(); }
    // The items, each followed by its reason in brackets, separated by ", ".
    std::string Text() const;
};

// Moves source to target (full file names), creating the target's missing folders. Across
// file systems the file is copied into a part file beside the target with what a rename would
// keep: content, owner and group (where the process may set them, as the administrator can),
// the mode with its set-user-ID, set-group-ID and sticky bits (the set-ID bits only once owner
// and group are the source's), every extended attribute and the ACL, and the times; the copy
// is flushed to disk, its size checked and renamed to the target's name, and only then is the
// source removed, and only when its name still holds the file that was copied (else the copy
// goes and the result is ChangedWhileCopiedCode, or, when the source's name cannot be looked at
// any more, as on a stick pulled out meanwhile, the error of that look); when the source cannot
// be removed, the copy is removed again and that error returned. What the target could not
// keep does not stop the move: notKept, when given, gets it.
int MoveFileTo(const std::string& source, const std::string& target, TNotKept* notKept = nullptr);

// Copies the regular file source to target (full file names) with its mode, its modification
// and access times, and its extended attributes and ACL where the target takes them, creating
// the target's missing folders. The copy belongs to whoever makes it, so the set-ID bits stay
// only where that is the source's owner and group. The bytes go into a part file beside the
// target that takes the target's name once it is whole; a part file left by any error (a full
// disk included) is removed again. ChangedWhileCopiedCode when the source changed meanwhile.
int CopyFileTo(const std::string& source, const std::string& target);

// The system's text for a code of the functions above ("File exists"); empty for 0.
std::string FileOperationErrorText(int code);

// Renames the file at path to a free name in its own folder: its name followed by suffix (then
// suffix and 2, 3 ... while a name is taken), the name cut short to fit. aside gets the new
// path. 0 or the errno code (ENOENT when path is gone); nothing is ever replaced.
int RenameAside(const std::string& path, const std::string& suffix, std::string& aside);

// Renames from to to unless to exists (EEXIST), atomically where the file system can. Where it
// has neither a rename that refuses an existing name nor hard links (FAT, some FUSE file
// systems, phone storage), the name is first taken by an empty placeholder made exclusively,
// which the rename then replaces: a name taken already, also under another letter case where
// the file system ignores it, is refused, and no placeholder stays behind after a failure.
int RenameNoReplace(const std::string& from, const std::string& to);

// Creates folder with all its missing parents (mode 0777 less the umask). 0 when it exists
// as a folder afterwards; ENOTDIR when a part of it is a file. made, when given, gets the
// folders this call created, parents first (also when a later one failed).
int CreateFolders(const std::string& folder, std::vector<std::string>* made = nullptr);

} // namespace platform
