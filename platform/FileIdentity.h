#pragma once

#include "platform/FileTime.h"

#include <cstdint>
#include <string>

namespace platform {

// A file's identity as the results keep it, in 64 bits instead of the 16 of inode and
// status-change time, so the many records of a scan stay small. The high half is a digest of the
// inode: which file it is. The low half is a digest of the status-change time, which the system
// sets at every change of the file's bytes, name or status and no user can set back. Two digests
// that differ name two files, or one file that changed; a half of two different files or
// changes comes out equal by chance about once in 2^32. The value is never 0, which stands for
// "not known".
//
// The device number is left out: the system may give a disk another one after a restart, and a
// project file keeps these digests across restarts. A digest is only ever compared with the
// file found under the same path, so the inode with the change time to the 100 ns (which moves
// at every change and cannot be set back) tells a file that is still as it was.
std::uint64_t IdentityDigest(std::uint64_t inode, TFileTime changeTime);
// True when both digests have the same inode half: the same file, whatever its changes.
inline bool SameFileDigest(std::uint64_t a, std::uint64_t b)
{
    return (a >> 32) == (b >> 32);
}

// What the file system says of one file at a moment: which file it is (device and inode),
// its kind, size, modification and status-change times. The file operations compare it with
// what a scan listed before they destroy anything, and with another file to tell two names of
// one file apart from two files.
struct TFileIdentity {
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    // st_mode: the kind and the permission bits.
    std::uint32_t Mode = 0;
    std::int64_t Size = 0;
    TFileTime LastWriteTime;
    TFileTime ChangeTime;
    // When the file was made, where the file system keeps it; zero where it does not.
    TFileTime BirthTime;

    // IdentityDigest of this file as it is now.
    std::uint64_t Digest() const { return IdentityDigest(Inode, ChangeTime); }
    bool IsRegularFile() const;
    bool IsSymbolicLink() const;
    bool IsFolder() const;
    // The same file: one device, one inode (hard links of one file share them).
    bool SameFile(const TFileIdentity& other) const
    {
        return Device == other.Device && Inode == other.Inode;
    }
};

// True when now is still the file a listing saw, unchanged, by what its file system keeps: the
// identity digest listed (listedIdentity, not 0) where the file system keeps inode numbers
// (inodeKept, KeepsInodeNumbers); elsewhere the modification time listed (listedWriteTime), since
// such a file system keeps neither the inode number nor a status-change time of its own (its
// drivers make that up from the modification time or from what they load). Size and kind are
// the caller's to compare.
bool SameListedFile(const TFileIdentity& now, std::uint64_t listedIdentity,
    TFileTime listedWriteTime, bool inodeKept);

// Looks path up: the link itself when followLinks is false, else what it leads to. 0 or the
// errno code.
int GetFileIdentity(const std::string& path, bool followLinks, TFileIdentity& out);
// The same of the file open as fd, asked of the descriptor: the very file that was opened,
// whatever its path leads to by now. 0 or the errno code.
int GetOpenFileIdentity(int fd, TFileIdentity& out);

// The absolute path of path with every link, "." and ".." resolved (realpath), without a
// trailing "/" (the root stays "/"). 0 or the errno code.
int RealPath(const std::string& path, std::string& out);

// The text of the symbolic link path (readlink), as it stands. 0 or the errno code
// (ENAMETOOLONG for a text longer than any path).
int ReadLinkText(const std::string& path, std::string& out);

// True when both paths name one entry of one folder: the same file under the same name in the
// same folder, reached through a folder link or a bind mount. Two hard links of one file are
// two entries; a path that cannot be looked up names no entry.
bool SameDirectoryEntry(const std::string& a, const std::string& b);

// Makes a symbolic link at path whose text is linkText; never replaces anything at path.
// 0 or the errno code (EEXIST when path is taken, EPERM where the file system has no links).
int CreateSymbolicLink(const std::string& linkText, const std::string& path);

// The text of a link placed in folder that leads to target, relative to that folder
// ("../photos/a.jpg"): "../" for each component of folder below the part the two share, then
// the rest of target. Both are absolute paths without links, "." or "..", as RealPath gives
// them; folder may end with "/".
std::string RelativeLinkText(const std::string& folder, const std::string& target);

} // namespace platform
