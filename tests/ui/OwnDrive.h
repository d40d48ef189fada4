#pragma once

// A folder of a real temporary tree that the platform layer takes for a drive of its own.

#include "platform/SysCalls.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace testing_support {

// System calls under which folder is the top of a file system of its own: every look-up of
// it or of anything below it (by path, or by name in a folder's listing) reports another
// device, so its files go to the trash at its top
// (folder/.Trash-$uid), made of real folders in the tree, by real renames. The paths in
// Foreign look as if another user owned them. Install with platform::TScopedSysCalls while no
// other thread makes system calls through the layer.
class TOwnDrive : public platform::TSysCalls {
public:
    explicit TOwnDrive(const std::string& folder)
        : FGiven(Trimmed(folder))
    {
        char* resolved = ::realpath(folder.c_str(), nullptr);
        FReal = resolved != nullptr ? resolved : FGiven;
        std::free(resolved);
    }

    // The folder as the platform layer names it: resolved, ending with "/".
    std::string Top() const { return FReal + "/"; }

    int Statx(int dirfd, const char* path, int flags, unsigned mask, struct statx* out) override
    {
        const int result = TSysCalls::Statx(dirfd, path, flags, mask, out);
        if (result != 0) {
            return result;
        }
        // A folder's listing looks at its entries relative to the open folder: the same files,
        // so the same drive.
        const std::string name = Trimmed(dirfd == AT_FDCWD || path[0] == '/'
                ? std::string(path)
                : FolderOf(dirfd) + "/" + path);
        if (Below(name, FReal) || Below(name, FGiven)) {
            out->stx_dev_major = 4095;
            out->stx_dev_minor = 4095;
        }
        if (std::find(Foreign.begin(), Foreign.end(), name) != Foreign.end()) {
            out->stx_uid = ::getuid() + 1;
        }
        return result;
    }

    std::vector<std::string> Foreign;

private:
    static std::string FolderOf(int dirfd)
    {
        char folder[4096];
        const std::string link = "/proc/self/fd/" + std::to_string(dirfd);
        const ssize_t length = ::readlink(link.c_str(), folder, sizeof folder);
        return length > 0 ? std::string(folder, std::size_t(length)) : std::string();
    }
    static std::string Trimmed(std::string path)
    {
        while (path.size() > 1 && path.back() == '/') {
            path.pop_back();
        }
        return path;
    }
    static bool Below(const std::string& path, const std::string& folder)
    {
        return path == folder ||
            (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                path[folder.size()] == '/');
    }

    std::string FGiven;
    std::string FReal;
};

} // namespace testing_support
