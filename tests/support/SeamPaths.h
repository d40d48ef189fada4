#pragma once

// Path helpers of the system-call seams that play a drive below a folder of a real tree: which
// path an open descriptor names, and whether a path lies at or below a folder.

#include <string>
#include <unistd.h>

namespace testing_support {

// The path an open descriptor names, as the system reports it; "" when it cannot be read.
inline std::string PathOfFd(int fd)
{
    char path[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = ::readlink(link.c_str(), path, sizeof path);
    return length > 0 ? std::string(path, std::size_t(length)) : std::string();
}

// The path without trailing "/" ("/" stays).
inline std::string TrimmedPath(std::string path)
{
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

// Whether path is folder or lies below it, by whole components (both trimmed).
inline bool PathIsBelow(const std::string& path, const std::string& folder)
{
    return path == folder ||
        (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
            path[folder.size()] == '/');
}

} // namespace testing_support
