#pragma once

// Real drives for tests: a small image file formatted as a USB stick (exFAT, NTFS or FAT,
// through the FUSE drivers a desktop uses for them), as a read-only drive (squashfs) or as a
// disk that keeps permission bits (ext4), mounted below a test's folder. The mounts live in a
// private mount namespace that this process enters on first use, so nothing is seen outside the
// test; the image's loop device goes away by itself once nothing uses it, and a FUSE driver is
// started so that it dies with the test. Header only.
//
// Needs root (mounts, loop devices), /dev/fuse for the FUSE drivers, and the formatting tools;
// where something is missing, Unavailable() says what, and the test skips with that reason.

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/loop.h>
#include <sched.h>
#include <spawn.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <utility>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace testing_support {

enum class TDriveKind {
    dkExfat, // exFAT through exfat-fuse, as a stick
    dkNtfs, // NTFS through ntfs-3g, as a stick
    dkFat, // FAT through fusefat
    dkSquashfs, // a read-only drive, through the kernel
    dkExt4, // a disk that keeps permission bits, through the kernel
};

inline const char* DriveKindName(TDriveKind kind)
{
    switch (kind) {
    case TDriveKind::dkExfat:
        return "exFAT";
    case TDriveKind::dkNtfs:
        return "NTFS";
    case TDriveKind::dkFat:
        return "FAT";
    case TDriveKind::dkSquashfs:
        return "squashfs";
    case TDriveKind::dkExt4:
        return "ext4";
    }
    return "?";
}

// The path of an installed program (the system folders first, as root's PATH has them), or ""
// when it is not installed.
inline std::string InstalledProgram(const std::string& name)
{
    for (const char* folder : {"/usr/sbin/", "/sbin/", "/usr/bin/", "/bin/"}) {
        const std::string path = folder + name;
        if (::access(path.c_str(), X_OK) == 0) {
            return path;
        }
    }
    return {};
}

// Runs a program with its arguments (argv[0] a full path), its output thrown away; its exit
// status, or -1 when it could not be started or did not end normally.
inline int RunQuietly(const std::vector<std::string>& argv)
{
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int error = ::posix_spawn(&child, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        return -1;
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) { }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Puts the calling thread (and every thread and program it starts afterwards) into a mount
// namespace of its own whose mounts reach no other process, once per process. "" when done,
// else why not. Call it from the test's main thread before the threads that use the mounts
// are started.
inline std::string EnterPrivateMounts()
{
    static const std::string refused = []() -> std::string {
        if (::unshare(CLONE_NEWNS) != 0) {
            return std::string("no mount namespace of the test's own (needs root): ") +
                std::strerror(errno);
        }
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            return std::string("mounts cannot be made private: ") + std::strerror(errno);
        }
        return {};
    }();
    return refused;
}

class TDriveImage {
public:
    // Makes an image of the kind of a few MiB as folder/drive.img and mounts it on
    // folder/drive. A squashfs image is made from the files of content (a folder), which it
    // then holds read-only.
    TDriveImage(TDriveKind kind, const std::string& folder, const std::string& content = {})
        : FKind(kind)
    {
        FUnavailable = Make(folder, content);
        if (!FUnavailable.empty()) {
            Release();
        }
    }
    ~TDriveImage() { Release(); }
    TDriveImage(const TDriveImage&) = delete;
    TDriveImage& operator=(const TDriveImage&) = delete;

    // Why the drive could not be made and mounted; "" when it is mounted.
    const std::string& Unavailable() const { return FUnavailable; }
    // The mount point, resolved, ending with "/".
    const std::string& Top() const { return FTop; }
    TDriveKind Kind() const { return FKind; }

    // Pulls the stick out: the mount is detached at once (paths below Top() lead nowhere from
    // now on) and its driver dies, so what is still open on it fails as on a pulled stick.
    void Pull()
    {
        if (!FTop.empty()) {
            ::umount2(FTop.c_str(), MNT_DETACH);
            FMounted = false;
        }
        StopDriver(SIGKILL);
    }

    // The device the drive is mounted from: its loop device (the image itself for FAT).
    const std::string& Device() const { return FDevice; }

    // Ejects the drive and plugs it in again, as a user does with a stick: the file system is
    // unmounted (its driver writes out what it holds and ends), then mounted again from another
    // loop device, by a driver started anew. "" when it is mounted again, else why not.
    std::string PlugInAgain()
    {
        if (!FMounted) {
            return "the drive is not mounted";
        }
        // The old loop device stays taken until the new one is there, so the drive comes back
        // on another one; what it holds goes to the image first.
        TFd old;
        if (FDevice != FImage) {
            old = TFd(::open(FDevice.c_str(), O_RDONLY | O_CLOEXEC));
        }
        const std::string mountPoint = FTop.substr(0, FTop.size() - 1);
        if (::umount2(mountPoint.c_str(), 0) != 0) {
            return "cannot unmount the drive: " + std::string(std::strerror(errno));
        }
        FMounted = false;
        WaitForDriver();
        if (old.Fd >= 0 && ::fsync(old.Fd) != 0) {
            return "cannot write out " + FDevice + ": " + std::strerror(errno);
        }
        std::string device = FImage;
        if (FKind != TDriveKind::dkFat) {
            if (std::string refused = AttachLoop(device); !refused.empty()) {
                return refused;
            }
        }
        old.reset();
        return MountDevice(device, mountPoint);
    }

private:
    std::string Make(const std::string& folder, const std::string& content)
    {
        if (std::string refused = EnterPrivateMounts(); !refused.empty()) {
            return refused;
        }
        const bool fuse = FKind == TDriveKind::dkExfat || FKind == TDriveKind::dkNtfs ||
            FKind == TDriveKind::dkFat;
        if (fuse && ::access("/dev/fuse", R_OK | W_OK) != 0) {
            return "no /dev/fuse here";
        }
        const std::string base = folder.empty() || folder.back() == '/' ? folder : folder + "/";
        FImage = base + "drive.img";
        const std::string mountPoint = base + "drive";
        if (::mkdir(mountPoint.c_str(), 0755) != 0 && errno != EEXIST) {
            return "cannot make the mount point: " + std::string(std::strerror(errno));
        }
        if (std::string refused = Format(content); !refused.empty()) {
            return refused;
        }
        std::string device = FImage;
        if (FKind != TDriveKind::dkFat) {
            if (std::string refused = AttachLoop(device); !refused.empty()) {
                return refused;
            }
        }
        if (std::string refused = MountDevice(device, mountPoint); !refused.empty()) {
            return refused;
        }
        char* resolved = ::realpath(mountPoint.c_str(), nullptr);
        FTop = resolved != nullptr ? std::string(resolved) + "/" : mountPoint + "/";
        std::free(resolved);
        return {};
    }

    // Mounts the drive from device (its loop device, or the image itself) on mountPoint.
    std::string MountDevice(const std::string& device, const std::string& mountPoint)
    {
        FDevice = device;
        std::string refused;
        switch (FKind) {
        case TDriveKind::dkSquashfs:
            refused = MountByKernel(device, mountPoint, "squashfs", MS_RDONLY);
            break;
        case TDriveKind::dkExt4:
            refused = MountByKernel(device, mountPoint, "ext4", 0);
            break;
        case TDriveKind::dkExfat:
            // -d keeps the driver in the foreground (its debug output goes nowhere).
            refused = StartDriver("mount.exfat-fuse", {"-d", device, mountPoint}, mountPoint);
            break;
        case TDriveKind::dkNtfs:
            refused = StartDriver("ntfs-3g", {"-o", "no_detach", device, mountPoint}, mountPoint);
            break;
        case TDriveKind::dkFat:
            refused = StartDriver("fusefat", {"-f", "-o", "rw+", device, mountPoint}, mountPoint);
            break;
        }
        // The drive holds the loop device now; it goes away once the drive is gone.
        FLoop.reset();
        return refused;
    }

    std::string Format(const std::string& content)
    {
        const auto run = [](const std::string& tool, std::vector<std::string> args) {
            const std::string program = InstalledProgram(tool);
            if (program.empty()) {
                return tool + " is not installed";
            }
            args.insert(args.begin(), program);
            return RunQuietly(args) == 0 ? std::string() : tool + " failed";
        };
        if (FKind == TDriveKind::dkSquashfs) {
            return run("mksquashfs", {content, FImage, "-quiet", "-noappend", "-no-progress"});
        }
        const int fd = ::open(FImage.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const bool sized = fd >= 0 && ::ftruncate(fd, 16 << 20) == 0;
        if (fd >= 0) {
            ::close(fd);
        }
        if (!sized) {
            return "cannot make the image file: " + std::string(std::strerror(errno));
        }
        switch (FKind) {
        case TDriveKind::dkExfat:
            return run("mkfs.exfat", {FImage});
        case TDriveKind::dkNtfs:
            return run("mkntfs", {"-F", "-q", FImage});
        case TDriveKind::dkFat:
            return run("mkfs.vfat", {FImage});
        case TDriveKind::dkExt4:
            return run("mkfs.ext4", {"-q", "-F", FImage});
        case TDriveKind::dkSquashfs:
            break;
        }
        return {};
    }

    // A free loop device on the image that detaches itself when its last user closes it.
    std::string AttachLoop(std::string& device)
    {
        TFd control(::open("/dev/loop-control", O_RDWR | O_CLOEXEC));
        TFd image(::open(FImage.c_str(), O_RDWR | O_CLOEXEC));
        if (control.Fd < 0 || image.Fd < 0) {
            return "no loop devices here: " + std::string(std::strerror(errno));
        }
        // Other tests take loop devices at the same time: a device taken meanwhile is busy.
        for (int attempt = 0; attempt < 50; ++attempt) {
            const int number = ::ioctl(control.Fd, LOOP_CTL_GET_FREE);
            if (number < 0) {
                return "no free loop device: " + std::string(std::strerror(errno));
            }
            device = "/dev/loop" + std::to_string(number);
            TFd loop(::open(device.c_str(), O_RDWR | O_CLOEXEC));
            if (loop.Fd < 0) {
                return "cannot open " + device + ": " + std::strerror(errno);
            }
            struct loop_config config { };
            config.fd = std::uint32_t(image.Fd);
            config.info.lo_flags = LO_FLAGS_AUTOCLEAR;
            if (::ioctl(loop.Fd, LOOP_CONFIGURE, &config) == 0) {
                FLoop = std::move(loop);
                return {};
            }
            if (errno != EBUSY) {
                return "cannot set up " + device + ": " + std::strerror(errno);
            }
        }
        return "every loop device was busy";
    }

    std::string MountByKernel(const std::string& device, const std::string& mountPoint,
        const char* type, unsigned long flags)
    {
        if (::mount(device.c_str(), mountPoint.c_str(), type, flags, nullptr) != 0) {
            return std::string("cannot mount ") + type + ": " + std::strerror(errno);
        }
        FMounted = true;
        FTop = mountPoint + "/";
        return {};
    }

    // Starts a FUSE driver in the foreground, as a child that dies with this thread, and waits
    // until the drive is mounted.
    std::string StartDriver(const std::string& tool, const std::vector<std::string>& arguments,
        const std::string& mountPoint)
    {
        const std::string program = InstalledProgram(tool);
        if (program.empty()) {
            return tool + " is not installed";
        }
        std::vector<std::string> argv = {program};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::vector<char*> args;
        for (const std::string& arg : argv) {
            args.push_back(const_cast<char*>(arg.c_str()));
        }
        args.push_back(nullptr);
        struct stat before { };
        if (::stat(mountPoint.c_str(), &before) != 0) {
            return "cannot look at the mount point: " + std::string(std::strerror(errno));
        }
        const pid_t parent = ::getpid();
        FDriver = ::fork();
        if (FDriver < 0) {
            return "cannot start " + tool + ": " + std::strerror(errno);
        }
        if (FDriver == 0) {
            // Only calls that are safe between fork and exec.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent) {
                ::_exit(127);
            }
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::execve(args[0], args.data(), environ);
            ::_exit(127);
        }
        FTop = mountPoint + "/";
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;) {
            struct stat now { };
            if (::stat(mountPoint.c_str(), &now) == 0 && now.st_dev != before.st_dev) {
                FMounted = true;
                return {};
            }
            int status = 0;
            if (::waitpid(FDriver, &status, WNOHANG) == FDriver) {
                FDriver = -1;
                return tool + " ended without mounting the drive";
            }
            if (std::chrono::steady_clock::now() > deadline) {
                return tool + " did not mount the drive in time";
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    // Waits for a FUSE driver to end by itself, as it does once its drive is unmounted; one
    // that does not within ten seconds is stopped.
    void WaitForDriver()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (FDriver > 0 && std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(FDriver, &status, WNOHANG) == FDriver) {
                FDriver = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        StopDriver(SIGTERM);
    }

    void StopDriver(int signal)
    {
        if (FDriver > 0) {
            ::kill(FDriver, signal);
            int status = 0;
            while (::waitpid(FDriver, &status, 0) < 0 && errno == EINTR) { }
            FDriver = -1;
        }
    }

    void Release()
    {
        if (FMounted) {
            if (::umount2(FTop.c_str(), 0) != 0) {
                ::umount2(FTop.c_str(), MNT_DETACH);
            }
            FMounted = false;
        }
        // Unmounted, a FUSE driver ends by itself; the signal covers one that did not.
        StopDriver(SIGTERM);
        FLoop.reset();
        if (!FImage.empty()) {
            ::unlink(FImage.c_str());
        }
    }

    struct TFd {
        TFd() = default;
        explicit TFd(int fd)
            : Fd(fd)
        { }
        TFd(TFd&& other) noexcept
            : Fd(other.Fd)
        {
            other.Fd = -1;
        }
        TFd& operator=(TFd&& other) noexcept
        {
            if (this != &other) {
                reset();
                Fd = other.Fd;
                other.Fd = -1;
            }
            return *this;
        }
        ~TFd() { reset(); }
        void reset()
        {
            if (Fd >= 0) {
                ::close(Fd);
            }
            Fd = -1;
        }
        int Fd = -1;
    };

    TDriveKind FKind;
    std::string FUnavailable;
    std::string FImage;
    std::string FTop;
    std::string FDevice;
    TFd FLoop;
    pid_t FDriver = -1;
    bool FMounted = false;
};

} // namespace testing_support
