/*
 * Checks whether a path could be trashed by a rename, without creating anything. The file must be
 * found, FindTrashFolder must name a usable trash, and the nearest existing folder from files/
 * upward must be a folder the user may write and search. Trouble with the trash goes into why as
 * TTrashProblem text.
 */
#include "platform/TrashCheck.h"

#include "platform/PathText.h"
#include "platform/SysCalls.h"
#include "platform/Trash.h"

#include <cerrno>
#include <unistd.h>

namespace platform {

bool CanTrash(const std::string& path, std::string* why)
{
    struct statx item { };
    // AT_SYMLINK_NOFOLLOW checks a link as itself; a missing file returns false and leaves why as
    // it was.
    if (path.empty() ||
        Sys().Statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE, &item) != 0) {
        return false;
    }
    std::string trashFolder;
    TTrashProblem problem;
    if (FindTrashFolder(path, trashFolder, &problem)) {
        if (why) {
            *why = problem.Text();
        }
        return false;
    }
    // The first of files/, the trash folder and the folders above it that exists decides:
    // the trashed file is renamed into files/, or that folder is made below it.
    std::string folder = trashFolder + "files";
    std::string below;
    for (;;) {
        struct statx info { };
        if (Sys().Statx(AT_FDCWD, folder.c_str(), 0, STATX_TYPE, &info) == 0) {
            int error = 0;
            if (!S_ISDIR(info.stx_mode)) {
                error = ENOTDIR;
            } else if (Sys().Access(folder.c_str(), W_OK | X_OK) != 0) {
                error = errno;
            }
            if (error != 0 && why) {
                // When files/ exists, it is the folder at fault; otherwise the folder just below
                // the existing one is what cannot be made. For example, a read-only /media/usb/
                // blames /media/usb/.Trash-1000.
                problem.Folder = below.empty() ? folder : below;
                problem.Why = std::string(below.empty() ? "cannot be written" : "cannot be made") +
                    " (" + TSysError {error}.Text() + ")";
                *why = problem.Text();
            }
            return error == 0;
        }
        if (const int error = errno; error != ENOENT) {
            if (why) {
                problem.Folder = folder;
                problem.Why = "cannot be read (" + TSysError {error}.Text() + ")";
                *why = problem.Text();
            }
            return false;
        }
        std::string parent = ParentFolder(folder);
        if (parent == folder || parent == ".") {
            return false;
        }
        below = folder;
        folder = parent;
    }
}

} // namespace platform
