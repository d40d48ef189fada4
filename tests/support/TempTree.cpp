/*
 * Makes a fresh folder per object under $TMPDIR (or /tmp when it is unset or empty), builds test
 * fixtures in it with plain system calls and std::filesystem, and deletes it on destruction after
 * making everything in it writable again. Path only prepends FRoot, which ends with "/", so every
 * relative name is taken below the root and must not start with "/". Failures throw
 * std::runtime_error, while ReadFile, Exists and NamesIn report failure through their results.
 * Sized files come from a seeded generator, so a test can recompute the expected bytes with
 * MakeContent.
 */
#include "tests/support/TempTree.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <utility>
#include <sys/stat.h>
#include <sys/time.h>
#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace testing_support {

namespace {

// Reads errno when it throws, so it has to follow the failing call closely, before other calls can
// overwrite errno.
[[noreturn]] void Fail(const std::string& what, const std::string& path)
{
    throw std::runtime_error(what + " " + path + ": " + std::strerror(errno));
}

// The root gets 0700 first so the iterator can open it, and each folder gets 0700 before the
// iterator steps into it, so folders a test left at mode 000 can still be entered. Links are
// skipped because chmod follows them and would change their targets, which may lie outside the
// tree.
void RestorePermissions(const fs::path& root)
{
    std::error_code ec;
    ::chmod(root.c_str(), 0700);
    for (auto it = fs::recursive_directory_iterator(
             root, fs::directory_options::skip_permission_denied, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // On the first error the walk stops, and remove_all later deletes whatever it can reach.
        if (ec) {
            break;
        }
        if (!it->is_symlink(ec)) {
            ::chmod(it->path().c_str(), it->is_directory(ec) ? 0700 : 0600);
        }
    }
}

} // namespace

TTempTree::TTempTree()
{
    const char* base = std::getenv("TMPDIR");
    // mkdtemp replaces the six X's in place, so it needs a writable, NUL-terminated copy of the
    // pattern.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/pairloom-tree-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data())) {
        Fail("mkdtemp", pattern);
    }
    // Because of the trailing "/", Path("a/b") is simply root + "a/b".
    FRoot = std::string(buffer.data()) + "/";
}

TTempTree::~TTempTree()
{
    std::error_code ec;
    // Without this step, remove_all could not list or delete inside folders that a test made
    // unreadable or unwritable, unless the tests run as root.
    RestorePermissions(FRoot);
    fs::remove_all(FRoot, ec);
}

std::string TTempTree::Path(const std::string& relative) const
{
    return FRoot + relative;
}

void TTempTree::MakeParents(const std::string& path) const
{
    fs::path parent = fs::path(path).parent_path();
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (ec) {
        throw std::runtime_error("create_directories " + parent.string() + ": " + ec.message());
    }
}

std::string TTempTree::AddFolder(const std::string& relative)
{
    std::string path = Path(relative);
    std::error_code ec;
    fs::create_directories(path, ec);
    if (ec) {
        throw std::runtime_error("create_directories " + path + ": " + ec.message());
    }
    // create_directories accepts a folder that already exists. The "/" is added so callers can
    // append names directly.
    if (path.empty() || path.back() != '/') {
        path += '/';
    }
    return path;
}

std::string TTempTree::AddFile(const std::string& relative, const std::string& content)
{
    std::string path = Path(relative);
    MakeParents(path);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        Fail("open", path);
    }
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out) {
        Fail("write", path);
    }
    return path;
}

std::vector<std::uint8_t> TTempTree::MakeContent(std::int64_t size, std::uint32_t seed)
{
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    // Mixes the seed into a fixed odd-looking constant. Seed 0, for example, leaves the constant
    // itself as the starting state.
    std::uint64_t state = 0x9E3779B97F4A7C15ULL ^ (std::uint64_t(seed) * 0xBF58476D1CE4E5B9ULL);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // xorshift64*: fast, and different seeds give different streams.
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        // Keeps the top 8 bits of the multiplied state, which are the most thoroughly mixed.
        bytes[i] = static_cast<std::uint8_t>((state * 0x2545F4914F6CDD1DULL) >> 56);
    }
    return bytes;
}

std::string TTempTree::AddFileOfSize(const std::string& relative, std::int64_t size,
                                     std::uint32_t seed)
{
    std::vector<std::uint8_t> bytes = MakeContent(size, seed);
    return AddFile(relative, std::string(bytes.begin(), bytes.end()));
}

void TTempTree::PatchByte(const std::string& relative, std::int64_t offset, std::uint8_t value)
{
    std::string path = Path(relative);
    int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        Fail("open", path);
    }
    ssize_t written = ::pwrite(fd, &value, 1, offset);
    ::close(fd);
    if (written != 1) {
        Fail("pwrite", path);
    }
}

void TTempTree::OverwriteKeepingTimes(
    const std::string& relative, std::int64_t offset, const std::string& bytes)
{
    // Waiting first makes the coming pwrite get a status-change time strictly later than the
    // file's current one. Otherwise, on a coarse clock, the change would not show even there.
    WaitForLaterChangeTime(relative);
    std::string path = Path(relative);
    // The stat is taken before writing so the original access and modification times can be put
    // back after pwrite has moved the modification time.
    struct stat info { };
    if (::stat(path.c_str(), &info) != 0) {
        Fail("stat", path);
    }
    int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        Fail("open", path);
    }
    ssize_t written = ::pwrite(fd, bytes.data(), bytes.size(), offset);
    ::close(fd);
    if (written != ssize_t(bytes.size())) {
        Fail("pwrite", path);
    }
    // times[0] is the access time and times[1] the modification time. Flags 0 follows links.
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) {
        Fail("utimensat", path);
    }
}

void TTempTree::WaitForLaterChangeTime(const std::string& relative) const
{
    const auto changeTime = [](const std::string& path) {
        struct stat info { };
        if (::stat(path.c_str(), &info) != 0) {
            Fail("stat", path);
        }
        return std::pair(info.st_ctim.tv_sec, info.st_ctim.tv_nsec);
    };
    const auto file = changeTime(Path(relative));
    // Re-applying the same mode to the probe still bumps its status-change time. The loop repeats
    // until that time passes the file's time, comparing seconds and then nanoseconds. For example,
    // with the file at (100, 0) and a clock that ticks every 4 ms, the probe reads (100, 0) until
    // it reaches (100, 4000000).
    const std::string probe = FRoot + ".change-time-probe";
    int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        Fail("open", probe);
    }
    ::close(fd);
    do {
        if (::chmod(probe.c_str(), 0600) != 0) {
            Fail("chmod", probe);
        }
    } while (changeTime(probe) <= file);
    ::unlink(probe.c_str());
}

void TTempTree::Truncate(const std::string& relative, std::int64_t size)
{
    std::string path = Path(relative);
    if (::truncate(path.c_str(), size) != 0) {
        Fail("truncate", path);
    }
}

std::string TTempTree::AddSymlink(const std::string& relative, const std::string& target)
{
    std::string path = Path(relative);
    MakeParents(path);
    if (::symlink(target.c_str(), path.c_str()) != 0) {
        Fail("symlink", path);
    }
    return path;
}

std::string TTempTree::AddPlantedLink(const std::string& relative, const std::string& target)
{
    // Only root can lchown a link to another uid, so for anyone else the result is empty.
    if (::geteuid() != 0) {
        return {};
    }
    std::string path = AddSymlink(relative, target);
    // The path is absolute, so rfind always finds the "/" before the link's name.
    const std::string folder = path.substr(0, path.rfind('/'));
    if (::chmod(folder.c_str(), 01777) != 0) {
        Fail("chmod", folder);
    }
    if (::lchown(path.c_str(), OtherUser, OtherUser) != 0) {
        Fail("lchown", path);
    }
    return path;
}

std::string TTempTree::AddFifo(const std::string& relative)
{
    std::string path = Path(relative);
    MakeParents(path);
    if (::mkfifo(path.c_str(), 0600) != 0) {
        Fail("mkfifo", path);
    }
    return path;
}

void TTempTree::SetTimes(const std::string& relative, std::int64_t accessSeconds,
                         std::int64_t writeSeconds, long accessNanos, long writeNanos)
{
    std::string path = Path(relative);
    struct timespec times[2];
    times[0].tv_sec = static_cast<time_t>(accessSeconds);
    times[0].tv_nsec = accessNanos;
    times[1].tv_sec = static_cast<time_t>(writeSeconds);
    times[1].tv_nsec = writeNanos;
    // AT_SYMLINK_NOFOLLOW sets a link's own times instead of its target's.
    if (::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
        Fail("utimensat", path);
    }
}

void TTempTree::MakeUnreadable(const std::string& relative)
{
    SetMode(relative, 0);
}

void TTempTree::SetMode(const std::string& relative, unsigned mode)
{
    std::string path = Path(relative);
    if (::chmod(path.c_str(), mode) != 0) {
        Fail("chmod", path);
    }
}

bool TTempTree::PermissionsApply()
{
    // Root bypasses permission bits, so mode-based failures can only be tested as another user.
    return ::geteuid() != 0;
}

std::string TTempTree::ReadFile(const std::string& relative) const
{
    std::ifstream in(Path(relative), std::ios::binary);
    // A missing or unreadable file yields an empty string, indistinguishable from an empty file.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool TTempTree::Exists(const std::string& relative) const
{
    struct stat st {};
    // lstat makes a dangling link count as existing.
    return ::lstat(Path(relative).c_str(), &st) == 0;
}

std::vector<std::string> NamesIn(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    // Stops quietly at the first error and keeps the names read so far. They are sorted because
    // directory order is unspecified.
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace testing_support
