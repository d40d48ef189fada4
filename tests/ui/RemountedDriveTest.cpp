// The Perform work on the files of a drive that was unplugged and plugged in again: a drive
// whose file system keeps no inode numbers (FAT, exFAT, FUSE drivers that number files as they
// go), played by the system-call seam and, where root, FUSE and loop devices are there, real
// exFAT and NTFS images mounted through their FUSE drivers.

#include "ui/FileWork.h"

#include "engine/DFinder.h"
#include "engine/Project.h"
#include "engine/SettingsUnit.h"
#include "platform/SysCalls.h"
#include "tests/engine/ScanRunner.h"
#include "tests/support/DriveImage.h"
#include "tests/support/RenumberingDrive.h"
#include "tests/support/TempTree.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using scan_test::GroupPaths;
using scan_test::ResolvedRoot;
using scan_test::TScanRun;
using testing_support::TDriveImage;
using testing_support::TDriveKind;
using testing_support::TTempTree;

namespace {

using TPaths = std::vector<std::vector<std::string>>;

class TQuietEvents : public TFileWorkEvents {
public:
    void Line(const std::string&) override { }
    void Progress(std::int32_t, std::int32_t) override { }
};

std::string NameOf(const std::string& path)
{
    return path.substr(path.rfind('/') + 1);
}

// The equal-files method's results of a scan of root, its files with the given names checked as
// an autocheck rule checks them.
void ScanAndCheck(TScanRun& scan, const std::string& root, const std::set<std::string>& checked)
{
    scan.AddFolder(root);
    scan.Run();
    for (TDImage* file : scan.Finder.Files) {
        file->CheckState = checked.contains(file->FileName) ? 1 : 0;
    }
}

// The results saved as a project elsewhere, before the drive goes.
void SaveProject(const TDFinder& results, const std::string& projectFile)
{
    TProject project;
    std::string errorText;
    ASSERT_TRUE(project.SaveAs(projectFile, results, TSettings::Defaults(), errorText))
        << errorText;
}

// The project opened again: the paths it names as changed since the scan (read holds its
// results).
std::vector<std::string> OpenProject(const std::string& projectFile, TDFinder& read)
{
    TProject project;
    std::string errorText;
    TSettings settings = TSettings::Defaults();
    TProjectFileReport report;
    EXPECT_TRUE(project.Open(projectFile, read, settings, errorText, &report)) << errorText;
    EXPECT_EQ(report.Missing, std::vector<std::string> {});
    return report.Changed;
}

// Perform's delete for good of the checked files of finder: what became of each, by name
// ("deleted", or why it stays).
std::map<std::string, std::string> DeleteChecked(TDFinder& finder)
{
    TFileWorkOptions options;
    options.Action = paDelete;
    TFileWork work(CollectWorkGroups(finder), options);
    TQuietEvents events;
    work.Run(events);
    std::map<std::string, std::string> outcomes;
    for (const TWorkItem& item : work.Items()) {
        const std::string& path = work.Groups()[item.Group].Files[item.File].Path;
        const TItemResult& result = item.Result;
        std::string& outcome = outcomes[NameOf(path)];
        if (result.Outcome == ioDone) {
            outcome = "deleted";
        } else {
            outcome = result.Code != 0 ? "error " + std::to_string(result.Code) : result.Reason;
        }
    }
    ApplyWorkResults(finder, work, "https://example.invalid/errors");
    return outcomes;
}

bool Exists(const std::string& path)
{
    struct stat info { };
    return ::lstat(path.c_str(), &info) == 0;
}

} // namespace

TEST(RemountedDrive, ResultsOfADriveThatKeepsNoInodeNumbersAreWorkedOnAfterItIsMountedAgain)
{
    // On a drive of the type: a.txt kept with its copies b.txt and c.txt checked; d.txt kept with
    // its copy e.txt checked, which is edited after the scan with its size and times kept. The
    // drive is scanned, then mounted again, which numbers every file anew, and Perform deletes
    // the checked files, from the scan's own results or from a project saved before.
    for (const char* type : {"exfat", "ext4"}) {
        for (const bool fromProject : {false, true}) {
            SCOPED_TRACE(std::string(type) + (fromProject ? ", from a project" : ", scanned"));
            const bool kept = std::string(type) == "ext4";
            TTempTree tree;
            for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
                tree.AddFile(std::string("drive/") + name, "the first bytes");
            }
            for (const char* name : {"d.txt", "e.txt"}) {
                tree.AddFile(std::string("drive/") + name, "the other bytes");
            }
            const std::string root = ResolvedRoot(tree) + "drive/";
            testing_support::TRenumberingDrive drive(root, type);
            platform::TScopedSysCalls scoped(drive);
            TScanRun scan(TSettings::Defaults());
            ScanAndCheck(scan, root, {"b.txt", "c.txt", "e.txt"});
            ASSERT_EQ(GroupPaths(scan.Finder, root),
                (TPaths {{"a.txt", "b.txt", "c.txt"}, {"d.txt", "e.txt"}}));
            if (fromProject) {
                SaveProject(scan.Finder, tree.Path("p.twrk"));
            }
            tree.OverwriteKeepingTimes("drive/e.txt", 4, "EDIT");

            drive.Remount();
            TDFinder read;
            if (fromProject) {
                std::vector<std::string> changed;
                if (kept) {
                    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"}) {
                        changed.push_back(root + name);
                    }
                }
                // Where the file system keeps no inode numbers, size and times are all that
                // tells; only the bytes tell e.txt.
                EXPECT_EQ(OpenProject(tree.Path("p.twrk"), read), changed);
            }
            const std::map<std::string, std::string> outcomes =
                DeleteChecked(fromProject ? read : scan.Finder);

            if (kept) {
                // Every file is another by its number now: nothing is touched.
                EXPECT_EQ(outcomes,
                    (std::map<std::string, std::string> {{"b.txt", ChangedSinceScanReason},
                        {"c.txt", ChangedSinceScanReason}, {"e.txt", ChangedSinceScanReason}}));
            } else {
                // The bytes compared with the kept copy's keep the edited file.
                EXPECT_EQ(outcomes,
                    (std::map<std::string, std::string> {
                        {"b.txt", "deleted"}, {"c.txt", "deleted"}, {"e.txt", NoKeptCopyReason}}));
            }
            EXPECT_EQ(tree.ReadFile("drive/a.txt"), "the first bytes");
            EXPECT_EQ(tree.ReadFile("drive/d.txt"), "the other bytes");
            EXPECT_EQ(tree.ReadFile("drive/e.txt"), "the EDITr bytes");
            EXPECT_EQ(Exists(root + "b.txt"), kept);
            EXPECT_EQ(Exists(root + "c.txt"), kept);
        }
    }
}

TEST(RemountedDrive, AnExfatStickThroughFuseIsWorkedOnAfterItIsPluggedInAgain)
{
    // The stick is scanned, its results saved as a project on another disk, then it is ejected
    // and plugged in again: unmounted, and mounted again from another loop device by a driver
    // started anew; the project is opened (or the scan's own results kept) and Perform deletes
    // the checked files.
    for (const bool fromProject : {false, true}) {
        SCOPED_TRACE(fromProject ? "from the project" : "the scan's own results");
        TTempTree tree;
        TDriveImage stick(TDriveKind::dkExfat, tree.Root());
        if (!stick.Unavailable().empty()) {
            GTEST_SKIP() << stick.Unavailable();
        }
        const std::vector<std::string> names = {
            "a.txt", "b.txt", "c.txt", "d.txt", "e.txt", "f.txt"};
        const std::map<std::string, std::string> contents = {{"a.txt", "the first bytes"},
            {"b.txt", "the first bytes"}, {"c.txt", "the first bytes"},
            {"d.txt", "the other bytes"}, {"e.txt", "the other bytes"}, {"f.txt", "alone"}};
        for (const auto& [name, content] : contents) {
            tree.AddFile("drive/" + name, content);
        }
        const std::string root = stick.Top();
        TScanRun scan(TSettings::Defaults());
        ScanAndCheck(scan, root, {"b.txt", "c.txt", "e.txt"});
        ASSERT_EQ(GroupPaths(scan.Finder, root),
            (TPaths {{"a.txt", "b.txt", "c.txt"}, {"d.txt", "e.txt"}}));
        std::map<std::string, ino_t> numbers;
        for (const std::string& name : names) {
            struct stat info { };
            ASSERT_EQ(::stat((root + name).c_str(), &info), 0) << std::strerror(errno);
            numbers[name] = info.st_ino;
        }
        if (fromProject) {
            SaveProject(scan.Finder, tree.Path("stick.twrk"));
        }

        const std::string first = stick.Device();
        ASSERT_EQ(stick.PlugInAgain(), "");
        ASSERT_NE(stick.Device(), first);
        // Looked up in another order, the files get other numbers from the driver.
        bool renumbered = false;
        for (auto name = names.rbegin(); name != names.rend(); ++name) {
            struct stat info { };
            ASSERT_EQ(::stat((root + *name).c_str(), &info), 0)
                << *name << " on the drive mounted again: " << std::strerror(errno);
            renumbered = renumbered || info.st_ino != numbers[*name];
        }
        ASSERT_TRUE(renumbered) << "the driver gave every file its number again";

        TDFinder read;
        if (fromProject) {
            EXPECT_EQ(OpenProject(tree.Path("stick.twrk"), read), std::vector<std::string> {});
        }
        TDFinder& finder = fromProject ? read : scan.Finder;
        for (const TDImage* file : finder.Files) {
            EXPECT_FALSE(file->InodeKept) << file->FullPath();
        }
        EXPECT_EQ(DeleteChecked(finder),
            (std::map<std::string, std::string> {
                {"b.txt", "deleted"}, {"c.txt", "deleted"}, {"e.txt", "deleted"}}));
        for (const std::string& name : names) {
            EXPECT_EQ(Exists(root + name), name == "a.txt" || name == "d.txt" || name == "f.txt")
                << name;
        }
        EXPECT_EQ(tree.ReadFile("drive/a.txt"), "the first bytes");
        EXPECT_EQ(tree.ReadFile("drive/d.txt"), "the other bytes");
    }
}

TEST(RemountedDrive, AnNtfsDiskThroughFuseKeepsItsFilesKnownAndAnEditKeepingSizeAndTimesIsCaught)
{
    // NTFS keeps its files' numbers: after the disk is ejected and plugged in again (mounted
    // again from another loop device) its files are the files listed, and one edited with its
    // size and times kept is not.
    for (const bool fromProject : {false, true}) {
        SCOPED_TRACE(fromProject ? "from the project" : "the scan's own results");
        TTempTree tree;
        TDriveImage disk(TDriveKind::dkNtfs, tree.Root());
        if (!disk.Unavailable().empty()) {
            GTEST_SKIP() << disk.Unavailable();
        }
        for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
            tree.AddFile(std::string("drive/") + name, "the same bytes");
        }
        const std::string root = disk.Top();
        TScanRun scan(TSettings::Defaults());
        ScanAndCheck(scan, root, {"b.txt", "c.txt"});
        ASSERT_EQ(GroupPaths(scan.Finder, root), (TPaths {{"a.txt", "b.txt", "c.txt"}}));
        if (fromProject) {
            SaveProject(scan.Finder, tree.Path("disk.twrk"));
        }
        tree.OverwriteKeepingTimes("drive/c.txt", 4, "EDIT");

        const std::string first = disk.Device();
        ASSERT_EQ(disk.PlugInAgain(), "");
        ASSERT_NE(disk.Device(), first);
        struct stat info { };
        ASSERT_EQ(::stat((root + "a.txt").c_str(), &info), 0)
            << "a.txt on the disk mounted again: " << std::strerror(errno);
        TDFinder read;
        if (fromProject) {
            EXPECT_EQ(OpenProject(tree.Path("disk.twrk"), read),
                std::vector<std::string> {root + "c.txt"});
        }
        TDFinder& finder = fromProject ? read : scan.Finder;
        for (const TDImage* file : finder.Files) {
            EXPECT_TRUE(file->InodeKept) << file->FullPath();
        }
        EXPECT_EQ(DeleteChecked(finder),
            (std::map<std::string, std::string> {
                {"b.txt", "deleted"}, {"c.txt", ChangedSinceScanReason}}));
        EXPECT_EQ(tree.ReadFile("drive/c.txt"), "the EDIT bytes");
    }
}
