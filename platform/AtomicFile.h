#pragma once

#include "platform/SysCalls.h"
#include "platform/SysError.h"

#include <sys/types.h>

#include <string>
#include <string_view>

namespace platform {

// Replaces a file's whole content in one step, so that a failure at any point leaves the old
// file as it was and a crash never leaves half a file: the data goes into a new file beside
// the target (a random name in the same folder, created exclusively), is flushed to the disk,
// and is renamed over the target; then the folder is flushed, so the rename lasts too. On
// failure the new file is removed and the error returned.
//
// A symbolic link under the name is followed: the file it leads to is replaced, the link stays
// a link. But a link that another user made in a sticky folder everyone may write to (like
// /tmp), and that belongs neither to this user nor to the folder's owner, is not followed
// (ForeignLinkCode, nothing written), as the kernel follows no such link: it may have been put
// there to make the user write over a file of their own. The new file keeps the permission
// bits of the file it replaces; a file made anew gets newMode (less the umask). kept, when
// given, holds the new file open (read and write) afterwards.
//
// Serves every writer of files that the program makes by name: the registry store, the project
// file and the autosave, the exports, the saved operation log, the scan log and the list of
// skipped folders. None of them opens an existing name for writing.
TSysError ReplaceFileAtomically(const std::string& path, std::string_view data,
    mode_t newMode = 0666, TUniqueFd* kept = nullptr);

} // namespace platform
