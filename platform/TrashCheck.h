#pragma once

#include <string>

namespace platform {

// Whether path (an existing file, or a link itself) can go to a trash on its own file system
// by a rename, as MoveToTrash does: the trash folder that FindTrashFolder names for it is
// usable and exists, and the user may write to its files/, or the nearest folder above it that
// exists may be written to, so the trash can be made. Nothing is created. False when the file
// or its trash cannot be found, the file system's trash folder cannot be used, or the file
// system is read-only; then why, when given, says what is wrong with the trash ("the trash of
// the drive at /media/usb/ cannot be used: /media/usb/.Trash-1000 is a symbolic link"), or is
// left empty when the file itself is the trouble. A true answer is no promise: trashing may
// still fail, and that failure is reported, never turned into deleting for good.
bool CanTrash(const std::string& path, std::string* why = nullptr);

} // namespace platform
