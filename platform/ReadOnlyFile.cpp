/*
 * Opens regular files for reading and reads them at given offsets. Both Open overloads drop any
 * earlier descriptor and error, open the path, learn its mode and size from the descriptor, and
 * pass them to Take, which keeps the descriptor only for a regular file. ReadAt then uses the size
 * recorded at open to stop after a short read at the end.
 */
#include "platform/ReadOnlyFile.h"

#include <cerrno>

namespace platform {

TSysError TReadOnlyFile::Open(const std::string& path)
{
    FFd.Reset();
    FLastError = {};
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer, and O_NOCTTY keeps a terminal
    // from becoming the controlling one; the file's kind is checked only after it is opened.
    TUniqueFd fd(Sys().Open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK));
    if (!fd.Valid()) {
        FLastError = {errno};
        return FLastError;
    }
    struct stat st {};
    if (Sys().Fstat(fd.Get(), &st) != 0) {
        FLastError = {errno};
        return FLastError;
    }
    return Take(std::move(fd), st.st_mode, std::int64_t(st.st_size));
}

TSysError TReadOnlyFile::Open(const std::string& path, TFileIdentity& opened)
{
    FFd.Reset();
    FLastError = {};
    opened = TFileIdentity();
    TUniqueFd fd(Sys().Open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK));
    if (!fd.Valid()) {
        FLastError = {errno};
        return FLastError;
    }
    if (const int error = GetOpenFileIdentity(fd.Get(), opened)) {
        FLastError = {error};
        return FLastError;
    }
    return Take(std::move(fd), mode_t(opened.Mode), opened.Size);
}

TSysError TReadOnlyFile::Take(TUniqueFd fd, mode_t mode, std::int64_t size)
{
    if (!S_ISREG(mode)) {
        // A directory gets EISDIR; any other kind that is not a regular file gets EINVAL.
        FLastError = {S_ISDIR(mode) ? EISDIR : EINVAL};
        return FLastError;
    }
    FFd = std::move(fd);
    FOpenSize = size;
    return {};
}

std::int64_t TReadOnlyFile::ReadAt(void* buffer, std::size_t count, std::int64_t offset)
{
    if (!FFd.Valid()) {
        FLastError = {EBADF};
        return -1;
    }
    auto* out = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        // Each read starts at offset plus the bytes already read. With an open size of 100, a
        // count of 50 at offset 80 reads 20 bytes and then stops.
        ssize_t got = Sys().PRead(FFd.Get(), out + done, count - done,
                                  static_cast<off_t>(offset + std::int64_t(done)));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            FLastError = {errno};
            return -1;
        }
        if (got == 0) {
            break;
        }
        done += std::size_t(got);
        // A short read that reached the size the file had when it was opened is its end;
        // asking again would only answer 0.
        if (done < count && offset + std::int64_t(done) >= FOpenSize) {
            break;
        }
    }
    return std::int64_t(done);
}

} // namespace platform
