#pragma once

// A real file system on an image file of its own, attached to a loop device and mounted on a
// folder of the test's through its driver's own program, and mounted again on another loop
// device when asked, as a stick is unplugged and plugged in again. Needs root, /dev/fuse, loop
// devices and the file system's programs; SkipReason() says what is missing.

#include <QByteArray>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

namespace testing_support {

// How a file system is made on an image and mounted from a device.
struct TDriveKind {
    const char* Name;
    // The program that makes the file system and its arguments before the image's path.
    std::vector<std::string> Make;
    // The program that mounts it, run as: program device folder.
    std::string Mount;
};

inline const TDriveKind ExfatThroughFuse {"exFAT through FUSE", {"mkfs.exfat"}, "mount.exfat-fuse"};
inline const TDriveKind NtfsThroughFuse {
    "NTFS through FUSE", {"mkntfs", "-q", "-F", "-f"}, "ntfs-3g"};

class TLoopDrive {
public:
    // Makes image (16 MiB) with the kind's file system and mounts it on folder (made here).
    TLoopDrive(const std::string& image, const std::string& folder, const TDriveKind& kind)
        : FImage(image)
        , FFolder(folder)
        , FKind(kind)
    {
        if (::geteuid() != 0) {
            FSkipReason = "attaching loop devices and mounting needs root";
            return;
        }
        if (::access("/dev/fuse", R_OK | W_OK) != 0) {
            FSkipReason = "there is no /dev/fuse to use";
            return;
        }
        for (const std::string& program :
            {kind.Make[0], kind.Mount, std::string("losetup"), std::string("umount")}) {
            if (Find(program).isEmpty()) {
                FSkipReason = program + " is not installed";
                return;
            }
        }
        const int fd = ::open(image.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        const bool made = fd >= 0 && ::ftruncate(fd, 16 << 20) == 0;
        if (fd >= 0) {
            ::close(fd);
        }
        std::vector<std::string> make(kind.Make.begin() + 1, kind.Make.end());
        make.push_back(image);
        if (!made || !Run(kind.Make[0], make).empty() || ::mkdir(folder.c_str(), 0755) != 0) {
            FError = "cannot make the image " + image;
            return;
        }
        // A system without loop devices or mounts (a container) cannot run the test.
        if (std::string failed = Attach(); !failed.empty()) {
            FSkipReason = failed;
            return;
        }
        if (std::string failed = Mount(); !failed.empty()) {
            FSkipReason = failed;
            return;
        }
        FMounted = true;
    }

    ~TLoopDrive()
    {
        if (FMounted && !Run("umount", {FFolder}).empty()) {
            Run("umount", {"-l", FFolder});
        }
        for (const std::string& device : FAttached) {
            Run("losetup", {"-d", device});
        }
    }

    TLoopDrive(const TLoopDrive&) = delete;
    TLoopDrive& operator=(const TLoopDrive&) = delete;

    // Why the drive could not be made here (the test is skipped), or empty.
    const std::string& SkipReason() const { return FSkipReason; }
    // What failed that should not have, or empty.
    const std::string& Error() const { return FError; }
    const std::string& Device() const { return FDevice; }

    // Unmounts the drive, attaches its image to another loop device, lets the first one go and
    // mounts the drive from the new one. Empty, or what failed.
    std::string Remount()
    {
        if (std::string failed = Run("umount", {FFolder}); !failed.empty()) {
            return failed;
        }
        FMounted = false;
        const std::string old = FDevice;
        if (std::string failed = Attach(); !failed.empty()) {
            return failed;
        }
        if (std::string failed = Run("losetup", {"-d", old}); !failed.empty()) {
            return failed;
        }
        std::erase(FAttached, old);
        if (std::string failed = Mount(); !failed.empty()) {
            return failed;
        }
        FMounted = true;
        return {};
    }

private:
    static QString Find(const std::string& program)
    {
        const QString name = QString::fromStdString(program);
        QString found = QStandardPaths::findExecutable(name);
        return found.isEmpty() ? QStandardPaths::findExecutable(name,
                                     {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"),
                                         QStringLiteral("/usr/bin"), QStringLiteral("/bin")})
                               : found;
    }

    // Runs the program and waits for it: empty when it ended well, else what it said.
    static std::string Run(const std::string& program, const std::vector<std::string>& args,
        std::string* output = nullptr)
    {
        QStringList arguments;
        for (const std::string& arg : args) {
            arguments << QString::fromStdString(arg);
        }
        QProcess process;
        process.start(Find(program), arguments);
        if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit) {
            process.kill();
            process.waitForFinished();
            return program + " did not end";
        }
        if (output) {
            *output = process.readAllStandardOutput().trimmed().toStdString();
            const std::string errors = process.readAllStandardError().trimmed().toStdString();
            if (process.exitCode() == 0 && !errors.empty()) {
                *output += " (" + errors + ")";
            }
        }
        if (process.exitCode() != 0) {
            return program + " failed: " + process.readAllStandardError().trimmed().toStdString();
        }
        return {};
    }

    // Mounts the drive from Device() and makes sure that the mount is there.
    std::string Mount()
    {
        std::string said;
        std::string failed = Run(FKind.Mount, {FDevice, FFolder}, &said);
        std::ifstream table("/proc/self/mountinfo");
        std::string line;
        bool there = false;
        while (std::getline(table, line)) {
            there = there || line.find(" " + FFolder + " ") != std::string::npos;
        }
        if (failed.empty() && !there) {
            failed = FKind.Mount + " left " + FFolder + " unmounted: " + said;
        }
        return failed;
    }

    // Attaches the image to the first free loop device, which becomes Device().
    std::string Attach()
    {
        std::string device;
        if (std::string failed = Run("losetup", {"--find", "--show", FImage}, &device);
            !failed.empty()) {
            return failed;
        }
        FDevice = device;
        FAttached.push_back(device);
        return {};
    }

    std::string FImage;
    std::string FFolder;
    TDriveKind FKind;
    std::string FDevice;
    // Every loop device still attached to the image.
    std::vector<std::string> FAttached;
    std::string FSkipReason;
    std::string FError;
    bool FMounted = false;
};

} // namespace testing_support
