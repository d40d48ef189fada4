/*
 * Checks moving files to the trash in the .trashinfo layout. The layout covers the home trash
 * under the data folder and, on another file system, the trash folders at that file system's top
 * folder: the user's folder in a sticky shared .Trash, or .Trash-<uid>. Each test calls
 * DeleteFileOrRecycle, MoveToTrash, RestoreFromTrash, RemoveTrashInfoOf, LiesInTrash, CanTrash or
 * the query functions. It then inspects files/ and info/ directly, using local helpers that list
 * names, read files, resolve real paths and parse or percent-decode .trashinfo text. System calls
 * are replaced through TScopedSysCalls by subclasses that fail or fake a single call. Tests that
 * need a separate file system run inside RunWithPrivateTmpfs and report their failures as returned
 * text; a leading "SKIP: " in that text marks a mount that could not be made.
 */
#include "platform/Trash.h"

#include "platform/FileOperations.h"
#include "platform/SysCalls.h"
#include "platform/TrashCheck.h"
#include "tests/platform/PrivateTmpfs.h"
#include "tests/support/DriveImage.h"
#include "tests/support/NoPermissionBits.h"
#include "tests/support/NoSizeDrive.h"
#include "tests/support/TempTree.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WatchedCalls.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

using platform::DeleteFileOrRecycle;
using platform::HomeTrashFolder;
using testing_support::TTempTree;

namespace {

// Gives the names in a folder, without "." and "..". A folder that cannot be opened gives an empty
// list, which the tests read as an empty or absent trash.
std::vector<std::string> NamesIn(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (struct dirent* entry = ::readdir(dir)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        ::closedir(dir);
    }
    // readdir gives no fixed order, so sorting lets lists be compared with == against literal
    // vectors.
    std::sort(names.begin(), names.end());
    return names;
}

// A file that cannot be opened gives an empty string, so a comparison with the expected content
// fails instead of throwing.
std::string ReadWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Resolves links with realpath and adds a trailing slash. The recorded original paths are checked
// against resolved folders, so expectations are built the same way. A folder that cannot be
// resolved gives an empty string.
std::string RealFolderOf(const std::string& folder)
{
    char* resolved = ::realpath(folder.c_str(), nullptr);
    std::string result = resolved ? std::string(resolved) + "/" : std::string();
    std::free(resolved);
    return result;
}

// What a .trashinfo says, by key; "header" is its first line.
std::map<std::string, std::string> ParseTrashInfo(const std::string& text)
{
    std::map<std::string, std::string> values;
    std::istringstream lines(text);
    std::string line;
    // The first line is kept whole under "header". Later lines are split at their first "=", so a
    // value may itself contain "=". Lines without "=" are skipped, and a repeated key keeps its
    // last value.
    std::getline(lines, line);
    values["header"] = line;
    while (std::getline(lines, line)) {
        std::size_t equals = line.find('=');
        if (equals != std::string::npos) {
            values[line.substr(0, equals)] = line.substr(equals + 1);
        }
    }
    return values;
}

// Whether text has the pattern's shape: "d" stands for a digit, anything else for itself.
bool MatchesPattern(const std::string& text, const std::string& pattern)
{
    // For the pattern "dddd-dd", the text "1234-56" matches, while "12a4-56" (a letter where a
    // digit belongs) and "1234-5" (wrong length) do not.
    if (text.size() != pattern.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        bool ok = pattern[i] == 'd' ? (text[i] >= '0' && text[i] <= '9') : text[i] == pattern[i];
        if (!ok) {
            return false;
        }
    }
    return true;
}

std::string PercentDecode(const std::string& text)
{
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Two hex digits after "%" become one byte, so "report%20100%25.txt" gives "report
        // 100%.txt". A "%" among the last two characters is copied as it is.
        if (text[i] == '%' && i + 2 < text.size()) {
            decoded += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

// Every trash test starts from an empty home trash.
class Trash : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::error_code ignored;
        // Errors are ignored, so a trash that does not exist yet is no failure.
        std::filesystem::remove_all(HomeTrashFolder(), ignored);
    }
    // Both paths end in a slash, so names can be appended directly.
    std::string Files() const { return HomeTrashFolder() + "files/"; }
    std::string Info() const { return HomeTrashFolder() + "info/"; }
};

} // namespace

TEST_F(Trash, AFileGoesToFilesWithAValidTrashInfo)
{
    TTempTree tree;
    std::string path = tree.AddFile("some folder/report 100%.txt", "quarterly");
    // The expected original path resolves the folder; the file name is appended as it was.
    std::string expectedPath = RealFolderOf(tree.Path("some folder")) + "report 100%.txt";

    // The deletion date read back must fall between these two readings of the clock.
    std::time_t before = std::time(nullptr);
    ASSERT_EQ(DeleteFileOrRecycle(path, true), 0);
    std::time_t after = std::time(nullptr);

    EXPECT_FALSE(tree.Exists("some folder/report 100%.txt"));
    EXPECT_EQ(ReadWhole(Files() + "report 100%.txt"), "quarterly");
    ASSERT_EQ(NamesIn(Info()), std::vector<std::string> {"report 100%.txt.trashinfo"});

    auto info = ParseTrashInfo(ReadWhole(Info() + "report 100%.txt.trashinfo"));
    EXPECT_EQ(info["header"], "[Trash Info]");
    // Blanks and "%" are escaped; "/" is not.
    EXPECT_EQ(info["Path"].find(' '), std::string::npos);
    // A blank is written as %20 and the percent sign as %25.
    EXPECT_NE(info["Path"].find("report%20100%25.txt"), std::string::npos) << info["Path"];
    EXPECT_EQ(PercentDecode(info["Path"]), expectedPath);

    const std::string& date = info["DeletionDate"];
    // The date carries no time zone and whole seconds only.
    ASSERT_TRUE(MatchesPattern(date, "dddd-dd-ddTdd:dd:dd")) << date;
    struct tm parsed { };
    ASSERT_NE(::strptime(date.c_str(), "%Y-%m-%dT%H:%M:%S", &parsed), nullptr);
    // A tm_isdst of -1 lets mktime decide daylight saving, so the date is read as local time
    // before it is compared with time().
    parsed.tm_isdst = -1;
    std::time_t when = std::mktime(&parsed);
    EXPECT_GE(when, before);
    EXPECT_LE(when, after);
}

TEST_F(Trash, SameNamedFilesFromEightThreadsAreAllKept)
{
    TTempTree tree;
    std::vector<std::string> paths;
    for (int i = 0; i < 8; ++i) {
        paths.push_back(
            tree.AddFile("d" + std::to_string(i) + "/same.txt", "content " + std::to_string(i)));
    }
    // Each slot starts at -1, so a thread that never stored its result shows up as a mismatch.
    std::vector<int> results(8, -1);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        // Each thread writes only its own slot, and i is captured by value so every thread keeps
        // its own index.
        threads.emplace_back([&, i] { results[i] = DeleteFileOrRecycle(paths[i], true); });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(results, std::vector<int>(8, 0));

    std::vector<std::string> trashed = NamesIn(Files());
    // Eight names in files/ show that no two threads stored under the same name.
    ASSERT_EQ(trashed.size(), 8u);
    std::set<std::string> origins;
    for (const std::string& name : trashed) {
        SCOPED_TRACE(name);
        auto info = ParseTrashInfo(ReadWhole(Info() + name + ".trashinfo"));
        std::string origin = PercentDecode(info["Path"]);
        origins.insert(origin);
        // Each info file names the very file stored under its name.
        std::string folder = origin.substr(0, origin.rfind('/'));
        std::string index = folder.substr(folder.rfind('/') + 2);
        EXPECT_EQ(ReadWhole(Files() + name), "content " + index);
    }
    EXPECT_EQ(origins.size(), 8u);
    EXPECT_EQ(NamesIn(Info()).size(), 8u);
}

TEST_F(Trash, ALeftoverEntryWithoutInfoIsNeverReplaced)
{
    TTempTree tree;
    std::filesystem::create_directories(Files());
    // An entry in files/ that has no .trashinfo beside it.
    std::ofstream(Files() + "a.txt") << "left by someone";
    ASSERT_EQ(DeleteFileOrRecycle(tree.AddFile("a.txt", "mine"), true), 0);
    EXPECT_EQ(ReadWhole(Files() + "a.txt"), "left by someone");
    // The new file takes the next free name, here with the suffix ".2", and only it gets an info
    // file.
    EXPECT_EQ(ReadWhole(Files() + "a.txt.2"), "mine");
    EXPECT_EQ(NamesIn(Info()), std::vector<std::string> {"a.txt.2.trashinfo"});
}

TEST_F(Trash, ALinkIsTrashedItselfNotItsTarget)
{
    TTempTree tree;
    tree.AddFile("target.txt", "stays");
    ASSERT_EQ(DeleteFileOrRecycle(tree.AddSymlink("link", tree.Path("target.txt")), true), 0);
    struct stat info { };
    // lstat does not follow the link, so a link found here shows the link itself was moved.
    ASSERT_EQ(::lstat((Files() + "link").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(tree.ReadFile("target.txt"), "stays");
}

TEST_F(Trash, ANameThatIsNotUtf8IsTrashedAndEscaped)
{
    const std::string name = "caf\xE9\xFF.txt";
    TTempTree tree;
    ASSERT_EQ(DeleteFileOrRecycle(tree.AddFile(name, "bytes"), true), 0);
    EXPECT_EQ(ReadWhole(Files() + name), "bytes");
    auto info = ParseTrashInfo(ReadWhole(Info() + name + ".trashinfo"));
    // Each byte outside UTF-8 is written as "%" followed by two upper-case hex digits.
    EXPECT_NE(info["Path"].find("caf%E9%FF.txt"), std::string::npos) << info["Path"];
}

TEST_F(Trash, ANameTooLongForItsInfoFileIsShortened)
{
    // 250 bytes: the name fits a file name, but not with ".trashinfo" after it. The cut must
    // not split the two-byte letter that sits across the limit.
    std::string name = std::string(244, 'x') + "\xC3\xA9" + "abcd";
    TTempTree tree;
    std::string path = tree.AddFile(name, "long");
    ASSERT_EQ(DeleteFileOrRecycle(path, true), 0);
    std::vector<std::string> trashed = NamesIn(Files());
    ASSERT_EQ(trashed.size(), 1u);
    // Keeping 245 bytes would end on the first byte of the two-byte letter, so the cut falls back
    // to the 244 "x".
    EXPECT_EQ(trashed[0], std::string(244, 'x'));
    EXPECT_EQ(ReadWhole(Files() + trashed[0]), "long");
    auto info = ParseTrashInfo(ReadWhole(Info() + trashed[0] + ".trashinfo"));
    // The info file still records the full original name.
    EXPECT_EQ(PercentDecode(info["Path"]), RealFolderOf(tree.Root()) + name);
}

TEST_F(Trash, ALongNameThatIsNotUtf8KeepsItsBytes)
{
    // Bytes that would continue a UTF-8 sequence but follow no lead byte: the cut keeps them.
    std::string name;
    for (int i = 0; i < 250; ++i) {
        // 0x80 + i % 64 runs through 0x80 to 0xBF again and again, so every byte is a continuation
        // byte.
        name += static_cast<char>(0x80 + i % 64);
    }
    TTempTree tree;
    const std::string path = tree.AddFile(name, "stray bytes");
    ASSERT_EQ(DeleteFileOrRecycle(path, true), 0);
    std::vector<std::string> trashed = NamesIn(Files());
    ASSERT_EQ(trashed.size(), 1u);
    // With no lead byte to keep whole, the cut falls at 245 bytes.
    EXPECT_EQ(trashed[0], name.substr(0, 245));
    EXPECT_EQ(ReadWhole(Files() + trashed[0]), "stray bytes");
}

TEST_F(Trash, AFileTrashedAndPutBackLeavesNoInfoAndNeverReplacesAFile)
{
    TTempTree tree;
    const std::string path = tree.AddFile("a.txt", "mine");
    platform::TTrashedItem trashed;
    // MoveToTrash fills trashed with the paths of the stored file and of its info file; no problem
    // report is asked for here.
    ASSERT_EQ(platform::MoveToTrash(path, nullptr, &trashed), 0);
    EXPECT_EQ(ReadWhole(trashed.File), "mine");
    EXPECT_TRUE(std::filesystem::exists(trashed.Info));

    // A new file took the name meanwhile: the trashed one stays in the trash, restorable.
    tree.AddFile("a.txt", "a new file");
    // Restoring onto an existing file gives EEXIST and changes neither the file in place nor the
    // trashed one.
    EXPECT_EQ(platform::RestoreFromTrash(trashed, path), EEXIST);
    EXPECT_EQ(ReadWhole(path), "a new file");
    EXPECT_EQ(ReadWhole(trashed.File), "mine");
    EXPECT_TRUE(std::filesystem::exists(trashed.Info));

    ASSERT_EQ(::unlink(path.c_str()), 0);
    // Once the name is free, restoring moves the file back and removes its info file, leaving both
    // trash folders empty.
    EXPECT_EQ(platform::RestoreFromTrash(trashed, path), 0);
    EXPECT_EQ(ReadWhole(path), "mine");
    EXPECT_TRUE(NamesIn(Files()).empty());
    EXPECT_TRUE(NamesIn(Info()).empty());
}

TEST_F(Trash, FilesInsideATrashAreKnownWhereverTheTrashIs)
{
    TTempTree tree;
    const std::string home = HomeTrashFolder();
    std::filesystem::create_directories(home + "files/sub");
    std::filesystem::create_directories(home + "info");
    // A folder link that leads into the home trash.
    tree.AddSymlink("into-trash", home + "files");
    // Trash folders' names in a folder that is no top folder of a file system: a copy of a
    // stick's trash in a backup is ordinary files.
    for (const char* folder : {"drive/.Trash-1000/files/deep", "drive/.Trash-1000/info",
             "drive/.Trash/1000/files", "drive/.Trash-x/files", "drive/Trash-1000/files"}) {
        tree.AddFolder(folder);
    }
    // None of these paths exists; only where a path lies decides the answer. In the home trash,
    // files/ at any depth and info/ count, also when reached through a link. The same names in an
    // ordinary folder never count.
    const std::vector<std::pair<std::string, bool>> cases = {
        {home + "files/a.txt", true},
        {home + "files/sub/a.txt", true},
        {tree.Path("into-trash/a.txt"), true},
        {home + "info/a.txt.trashinfo", true},
        {tree.Path("drive/.Trash-1000/files/a.txt"), false},
        {tree.Path("drive/.Trash-1000/files/deep/a.txt"), false},
        {tree.Path("drive/.Trash/1000/files/a.txt"), false},
        {tree.Path("drive/.Trash-1000/info/a.txt.trashinfo"), false},
        {tree.Path("drive/.Trash-x/files/a.txt"), false},
        {tree.Path("drive/Trash-1000/files/a.txt"), false},
        {tree.Path("a.txt"), false},
    };
    for (const auto& [path, inTrash] : cases) {
        EXPECT_EQ(platform::LiesInTrash(path), inTrash) << path;
    }
}

// A drive's trash folders are those at the top folder of its file system, where this program
// puts the trash of every user (.Trash-N, and the users' folders in a shared .Trash): whatever
// lies in them is in the trash, and nothing else of a trash folder's name is.
TEST_F(Trash, OnADriveOnlyTheTrashFoldersAtItsTopFolderHoldTrashedFiles)
{
    TTempTree tree;
    const std::string mountPoint = tree.AddFolder("mnt");
    const std::string top = RealFolderOf(mountPoint);
    // The lambda runs with a fresh tmpfs mounted at mountPoint, so top is the top folder of a file
    // system of its own.
    const std::string result = testing_support::RunWithPrivateTmpfs(mountPoint, [&] {
        const std::string id = std::to_string(::getuid());
        // A user id other than the running one, used for another user's trash folder.
        const std::string other = std::to_string(::getuid() + 1);
        const std::vector<std::string> folders = {".Trash-" + id + "/files/deep",
            ".Trash-" + id + "/info", ".Trash/" + id + "/files", ".Trash-" + other + "/files",
            ".Trash-x/files", "Trash-" + id + "/files", "backup/.Trash-" + id + "/files",
            "backup/.Trash/" + id + "/files", "elsewhere/files", "photos"};
        for (const std::string& folder : folders) {
            std::filesystem::create_directories(top + folder);
        }
        // A link in the top folder under a trash folder's name is no trash folder.
        ::symlink("elsewhere", (top + ".Trash-" + std::to_string(::getuid() + 2)).c_str());
        // Where this program trashes a file of the drive is one of them.
        std::ofstream(top + "photos/p.jpg") << "P";
        platform::TTrashedItem trashed;
        if (const int error = platform::MoveToTrash(top + "photos/p.jpg", nullptr, &trashed)) {
            return "trashing gave " + std::to_string(error);
        }
        // A path directly inside .Trash-<uid> or .Trash counts, and so does one in another user's
        // .Trash-<uid>. A name without the leading dot, one with a non-numeric suffix, one below
        // the top folder or one reached through the link does not count.
        const std::vector<std::pair<std::string, bool>> cases = {
            {trashed.File, true},
            {trashed.Info, true},
            {top + ".Trash-" + id + "/files/a.txt", true},
            {top + ".Trash-" + id + "/files/deep/a.txt", true},
            {top + ".Trash-" + id + "/info/a.txt.trashinfo", true},
            {top + ".Trash-" + id + "/a.txt", true},
            {top + ".Trash/" + id + "/files/a.txt", true},
            {top + ".Trash/a.txt", true},
            {top + ".Trash-" + other + "/files/a.txt", true},
            {top + ".Trash-x/files/a.txt", false},
            {top + "Trash-" + id + "/files/a.txt", false},
            {top + "backup/.Trash-" + id + "/files/a.txt", false},
            {top + "backup/.Trash/" + id + "/files/a.txt", false},
            {top + ".Trash-" + std::to_string(::getuid() + 2) + "/files/a.txt", false},
            {top + "photos/a.txt", false},
            {top + "a.txt", false},
        };
        // Mismatches are collected into the returned text, because that text is the one result
        // that reaches the test.
        std::string failures;
        for (const auto& [path, inTrash] : cases) {
            if (platform::LiesInTrash(path) != inTrash) {
                failures += path + (inTrash ? " is not in a trash; " : " is in a trash; ");
            }
        }
        return failures;
    });
    // A result that starts with "SKIP: " means the private mount could not be made here.
    if (result.rfind("SKIP: ", 0) == 0) {
        GTEST_SKIP() << "no private tmpfs mount here (" << result << ")";
    }
    EXPECT_EQ(result, "");
}

// An item deleted for good from right in a trash's files/ leaves no info file that would list
// it; nothing else is ever removed.
TEST_F(Trash, AnItemDeletedForGoodFromATrashTakesOnlyItsOwnInfoFile)
{
    TTempTree tree;
    const std::string mountPoint = tree.AddFolder("mnt");
    const std::string top = RealFolderOf(mountPoint);
    const std::string home = HomeTrashFolder();
    const std::string result = testing_support::RunWithPrivateTmpfs(mountPoint, [&] {
        const std::string id = std::to_string(::getuid());
        const std::string own = top + ".Trash-" + id + "/";
        struct TCase {
            const char* Label;
            std::string Item; // deleted for good before the info file is asked for
            std::string Info; // the info file that goes or stays
            bool Removed;
            bool NameTakenAgain = false; // a new item takes the name before the info is asked
        };
        // An info file is removed only when it is named after an item that lay directly in the
        // files/ folder of a trash folder at the top. A deeper item, a name in use again, a copy
        // below the top, the shared .Trash's own files/ and a file in info/ all leave it in place.
        const std::vector<TCase> cases = {
            {"the home trash", home + "files/a.txt", home + "info/a.txt.trashinfo", true},
            {"the user's trash of the drive", own + "files/a.txt", own + "info/a.txt.trashinfo",
                true},
            {"the user's folder of the shared trash", top + ".Trash/" + id + "/files/a.txt",
                top + ".Trash/" + id + "/info/a.txt.trashinfo", true},
            {"another user's trash", top + ".Trash-9999/files/a.txt",
                top + ".Trash-9999/info/a.txt.trashinfo", true},
            {"a file inside a trashed folder", own + "files/dir/a.txt",
                own + "info/a.txt.trashinfo", false},
            {"a new item under the name", own + "files/a.txt", own + "info/a.txt.trashinfo", false,
                true},
            {"a copy of a trash in a backup", top + "backup/.Trash-" + id + "/files/a.txt",
                top + "backup/.Trash-" + id + "/info/a.txt.trashinfo", false},
            {"files/ of the shared trash itself", top + ".Trash/files/a.txt",
                top + ".Trash/info/a.txt.trashinfo", false},
            {"a file in info/", own + "info/a.txt", own + "info/a.txt.trashinfo", false},
        };
        const auto make = [](const std::string& path) {
            std::filesystem::create_directories(std::filesystem::path(path).parent_path());
            std::ofstream(path) << "x";
        };
        std::string failures;
        for (const TCase& test : cases) {
            // An unrelated info file in the same folder, which must survive every case.
            const std::string beside =
                std::filesystem::path(test.Info).parent_path().string() + "/b.txt.trashinfo";
            make(test.Item);
            make(test.Info);
            make(beside);
            ::unlink(test.Item.c_str());
            if (test.NameTakenAgain) {
                make(test.Item);
            }
            // The call is expected to give 0 also when it removes nothing.
            const int code = platform::RemoveTrashInfoOf(test.Item);
            const std::string label = std::string(test.Label) + ": ";
            if (code != 0) {
                failures += label + "gave " + std::to_string(code) + "; ";
            }
            if (std::filesystem::exists(test.Info) == test.Removed) {
                failures += label + (test.Removed ? "the info file stayed; " : "it went; ");
            }
            if (!std::filesystem::exists(beside)) {
                failures += label + "another info file went; ";
            }
            ::unlink(test.Info.c_str());
            ::unlink(beside.c_str());
            ::unlink(test.Item.c_str());
        }
        // An info file that cannot be removed is said, with the system's reason.
        class TRefusedUnlink : public platform::TSysCalls {
        public:
            int Unlink(const char*) override
            {
                errno = EACCES;
                return -1;
            }
        } refused;
        // c.txt itself is never made, so the item is already gone when its info file is asked for.
        make(own + "info/c.txt.trashinfo");
        {
            platform::TScopedSysCalls scope(refused);
            if (platform::RemoveTrashInfoOf(own + "files/c.txt") != EACCES) {
                failures += "a refused removal is not said; ";
            }
        }
        return failures;
    });
    if (result.rfind("SKIP: ", 0) == 0) {
        GTEST_SKIP() << "no private tmpfs mount here (" << result << ")";
    }
    EXPECT_EQ(result, "");
}

TEST_F(Trash, AFailedTrashLeavesTheFileAndNoInfo)
{
    // The rename into the trash fails: no copy, no deletion, no info left over.
    class TRefusedRename : public platform::TSysCalls {
    public:
        explicit TRefusedRename(int error)
            : FError(error)
        { }
        // Both renaming and linking fail with the same code, whichever of them the move relies on.
        int Rename(const char*, const char*, unsigned) override
        {
            errno = FError;
            return -1;
        }
        int Link(const char*, const char*) override
        {
            errno = FError;
            return -1;
        }

    private:
        int FError;
    };
    // Writing the info file fails.
    using TFullDisk = testing_support::TDiskFull;

    // EXDEV marks a move across file systems. Each code must come back unchanged from
    // DeleteFileOrRecycle.
    for (int error : {EXDEV, EACCES, EROFS, ENOSPC}) {
        SCOPED_TRACE(error);
        TTempTree tree;
        std::string path = tree.AddFile("a.txt", "safe");
        TRefusedRename refused(error);
        TFullDisk full;
        // ENOSPC is produced by the full-disk calls, and every other code by the refused move.
        platform::TSysCalls& calls =
            error == ENOSPC ? static_cast<platform::TSysCalls&>(full) : refused;
        {
            platform::TScopedSysCalls scope(calls);
            EXPECT_EQ(DeleteFileOrRecycle(path, true), error);
        }
        // After each failure the file keeps its content and both trash folders stay empty.
        EXPECT_EQ(tree.ReadFile("a.txt"), "safe");
        EXPECT_TRUE(NamesIn(Files()).empty());
        EXPECT_TRUE(NamesIn(Info()).empty());
    }
    // A path that does not exist gives ENOENT.
    EXPECT_EQ(DeleteFileOrRecycle(TTempTree().Path("missing.txt"), true), ENOENT);
}

TEST_F(Trash, HomeTrashFollowsTheDataFolder)
{
    // The sandbox's value is kept here and set again at the end.
    const std::string saved = std::getenv("XDG_DATA_HOME");
    ::setenv("XDG_DATA_HOME", "/somewhere/data", 1);
    // The trash is Trash/ under XDG_DATA_HOME, with the slashes added.
    EXPECT_EQ(HomeTrashFolder(), "/somewhere/data/Trash/");
    ::unsetenv("XDG_DATA_HOME");
    // With the variable unset, the trash falls back to .local/share/Trash/ under the home.
    EXPECT_EQ(HomeTrashFolder(), testing_support::TTestEnvironment::Home() + ".local/share/Trash/");
    ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
}

TEST_F(Trash, RecycleBinSizeAndCountComeFromItsFiles)
{
    TTempTree tree;
    // An empty file, used only to point the queries at the trash of its file system.
    std::string probe = tree.AddFile("probe.txt", "");
    std::int64_t size = -1;
    std::int64_t count = -1;
    ASSERT_TRUE(platform::QueryRecycleBin(probe, size, count));
    EXPECT_EQ(size, 0);
    EXPECT_EQ(count, 0);

    ASSERT_EQ(DeleteFileOrRecycle(tree.AddFileOfSize("a.bin", 1000), true), 0);
    ASSERT_EQ(DeleteFileOrRecycle(tree.AddFileOfSize("b.bin", 2345), true), 0);
    // A trashed folder is one item; the files inside it count towards the bytes.
    tree.AddFileOfSize("folder/c.bin", 300);
    tree.AddFileOfSize("folder/sub/d.bin", 40);
    ASSERT_EQ(DeleteFileOrRecycle(tree.Path("folder"), true), 0);

    ASSERT_TRUE(platform::QueryRecycleBin(probe, size, count));
    // 1000 + 2345 + 300 + 40 makes 3685 bytes, which includes the two files inside the trashed
    // folder.
    EXPECT_EQ(size, 1000 + 2345 + 300 + 40);
    EXPECT_EQ(count, 3);
    // Asking by a folder of the same file system gives the same trash.
    std::string trashFolder;
    // A false result means success here, with the folder written to trashFolder.
    ASSERT_FALSE(platform::FindTrashFolder(tree.Root(), trashFolder));
    EXPECT_EQ(trashFolder, HomeTrashFolder());

    struct statvfs info { };
    ASSERT_EQ(::statvfs(tree.Root().c_str(), &info), 0);
    // The capacity is the whole size of the file system (blocks times fragment size), not its free
    // space.
    EXPECT_EQ(platform::GetRecycleBinCapacity(probe),
        static_cast<std::int64_t>(info.f_blocks) * static_cast<std::int64_t>(info.f_frsize));
    // A path that does not exist gives -1.
    EXPECT_EQ(platform::GetRecycleBinCapacity(tree.Path("missing")), -1);
}

TEST_F(Trash, OnAnotherFileSystemTheTopFolderTrashIsUsed)
{
    TTempTree tree;
    std::string mountPoint = tree.AddFolder("mnt");
    std::string top = RealFolderOf(mountPoint);

    std::string result = testing_support::RunWithPrivateTmpfs(mountPoint, [&]() -> std::string {
        // The checks below run inside the child; the process user is uid 0 there when the
        // test made a user namespace, so take the id as the child sees it.
        std::string id = std::to_string(::getuid());
        std::string failures;
        auto make = [&](const std::string& relative, const std::string& content) {
            std::string path = top + relative;
            std::filesystem::create_directories(std::filesystem::path(path).parent_path());
            std::ofstream(path) << content;
            return path;
        };
        auto expect = [&failures](bool ok, const std::string& what) {
            if (!ok) {
                failures += what + "; ";
            }
        };

        // No .Trash: the user's own .Trash-$uid, made for the user alone, with the path
        // relative to the top folder.
        if (int code = DeleteFileOrRecycle(make("photos/a.jpg", "A"), true); code != 0) {
            return "trash on the tmpfs gave " + std::to_string(code);
        }
        std::string own = top + ".Trash-" + id + "/";
        expect(ReadWhole(own + "files/a.jpg") == "A", "a.jpg is not in .Trash-$uid/files");
        auto info = ParseTrashInfo(ReadWhole(own + "info/a.jpg.trashinfo"));
        // The Path is relative to the top folder: photos/a.jpg, not the full path.
        expect(info["Path"] == "photos/a.jpg", "Path is " + info["Path"]);
        struct stat ownInfo { };
        // The mask 07777 keeps the permission, setuid, setgid and sticky bits, so exactly 0700 is
        // required.
        expect(::stat(own.c_str(), &ownInfo) == 0 && (ownInfo.st_mode & 07777) == 0700,
            ".Trash-$uid is not 0700");
        // The home trash is not used for a file on this file system.
        expect(NamesIn(HomeTrashFolder() + "files").empty(), "the home trash was used");

        // A .Trash without the sticky bit does not count.
        std::filesystem::create_directories(top + ".Trash");
        ::chmod((top + ".Trash").c_str(), 0777);
        // A .Trash without the sticky bit is passed over, so b.jpg also goes to .Trash-<uid>.
        expect(DeleteFileOrRecycle(make("b.jpg", "B"), true) == 0, "b.jpg not trashed");
        expect(ReadWhole(own + "files/b.jpg") == "B", "b.jpg not in .Trash-$uid");

        // A sticky .Trash does: the user's folder in it.
        ::chmod((top + ".Trash").c_str(), 01777);
        expect(DeleteFileOrRecycle(make("c.jpg", "C"), true) == 0, "c.jpg not trashed");
        expect(ReadWhole(top + ".Trash/" + id + "/files/c.jpg") == "C", "c.jpg not in .Trash/$uid");
        std::int64_t size = 0;
        std::int64_t count = 0;
        // Only c.jpg, one byte, lies in .Trash/<uid>. A size of 1 and a count of 1 therefore show
        // that the query looks at the trash now in use and not at .Trash-<uid>.
        expect(platform::QueryRecycleBin(top + "photos", size, count) && size == 1 && count == 1,
            "the query does not see the top-folder trash");

        // A .Trash that is a link is never followed.
        std::filesystem::remove_all(top + ".Trash");
        std::filesystem::create_directories(top + "elsewhere");
        ::chmod((top + "elsewhere").c_str(), 01777);
        ::symlink((top + "elsewhere").c_str(), (top + ".Trash").c_str());
        expect(DeleteFileOrRecycle(make("d.jpg", "D"), true) == 0, "d.jpg not trashed");
        expect(ReadWhole(own + "files/d.jpg") == "D", "d.jpg not in .Trash-$uid");
        // Nothing may land in the target of the link.
        expect(NamesIn(top + "elsewhere").empty(), "the linked .Trash was used");

        // A trash folder that belongs to another user is never used: the shared one's folder
        // of the user gives way to .Trash-$uid, and when that is another's too, nothing is
        // trashed and the file stays where it is.
        std::filesystem::remove(top + ".Trash");
        std::filesystem::create_directories(top + ".Trash/" + id);
        ::chmod((top + ".Trash").c_str(), 01777);
        // Reports another owner for the listed paths by changing stx_uid after the real statx
        // succeeds; every other answer is left as the system gave it.
        class TForeignOwner : public platform::TSysCalls {
        public:
            int Statx(
                int dirfd, const char* path, int flags, unsigned mask, struct statx* out) override
            {
                const int result = TSysCalls::Statx(dirfd, path, flags, mask, out);
                std::string name = path;
                // Trailing slashes are dropped, keeping at least one character, so
                // ".../.Trash/<uid>/" matches the listed ".../.Trash/<uid>".
                while (name.size() > 1 && name.back() == '/') {
                    name.pop_back();
                }
                for (const std::string& foreign : Foreign) {
                    if (result == 0 && name == foreign) {
                        out->stx_uid = ::getuid() + 1;
                    }
                }
                return result;
            }
            std::vector<std::string> Foreign;
        } foreign;
        foreign.Foreign = {top + ".Trash/" + id};
        {
            platform::TScopedSysCalls scope(foreign);
            expect(DeleteFileOrRecycle(make("e.jpg", "E"), true) == 0, "e.jpg not trashed");
        }
        expect(ReadWhole(own + "files/e.jpg") == "E", "e.jpg not in .Trash-$uid");
        expect(NamesIn(top + ".Trash/" + id).empty(), "another user's .Trash/$uid was used");
        foreign.Foreign.push_back(top + ".Trash-" + id);
        {
            platform::TScopedSysCalls scope(foreign);
            // With both candidate folders owned by someone else, the move is refused with EACCES.
            expect(DeleteFileOrRecycle(make("f.jpg", "F"), true) == EACCES,
                "trashing into another user's folders was not refused");
        }
        expect(ReadWhole(top + "f.jpg") == "F", "f.jpg did not stay");
        expect(!std::filesystem::exists(own + "files/f.jpg") &&
                !std::filesystem::exists(own + "info/f.jpg.trashinfo"),
            "f.jpg went to another user's .Trash-$uid");
        expect(NamesIn(top + ".Trash/" + id).empty(), "another user's .Trash/$uid was used");
        return failures;
    });
    if (result.rfind("SKIP: ", 0) == 0) {
        GTEST_SKIP() << "no private tmpfs mount here (" << result << ")";
    }
    EXPECT_EQ(result, "");
}

TEST_F(Trash, ATrashFolderThatAnotherUserCouldHavePreparedIsNeverUsed)
{
    TTempTree tree;
    std::string mountPoint = tree.AddFolder("mnt");
    std::string top = RealFolderOf(mountPoint);

    std::string result = testing_support::RunWithPrivateTmpfs(mountPoint, [&]() -> std::string {
        const std::string id = std::to_string(::getuid());
        const std::string own = top + ".Trash-" + id;
        const std::string elsewhere = top + "elsewhere";
        // Statx answers that these paths belong to another user.
        class TForeignOwner : public platform::TSysCalls {
        public:
            int Statx(
                int dirfd, const char* path, int flags, unsigned mask, struct statx* out) override
            {
                const int result = TSysCalls::Statx(dirfd, path, flags, mask, out);
                // Paths are compared exactly as they are passed, slashes included.
                if (result == 0 &&
                    std::find(Foreign.begin(), Foreign.end(), path) != Foreign.end()) {
                    out->stx_uid = ::getuid() + 1;
                }
                return result;
            }
            std::vector<std::string> Foreign;
        };
        // Makes the folder and its parents, then sets the mode on the last folder only.
        const auto folder = [](const std::string& path, unsigned mode) {
            std::filesystem::create_directories(path);
            ::chmod(path.c_str(), mode);
        };
        struct TCase {
            const char* Label;
            std::function<void()> Arrange;
            // Paths that the fake statx reports as owned by another user.
            std::vector<std::string> Foreign;
            std::string Folder; // the folder at fault, "" when the file goes to the trash
            std::string Why;
            std::string TrashedTo; // where the file lands when it is trashed
        };
        // In the first case both faults exist, but only the open .Trash-<uid> is named, so the
        // trash folder's own mode is judged before what lies inside it. A mode open to the group
        // alone also counts as writable by other users.
        const std::vector<TCase> cases = {
            {"open to others, files a link elsewhere",
                [&] {
                    folder(own, 0777);
                    folder(elsewhere, 0777);
                    ::symlink("../elsewhere", (own + "/files").c_str());
                },
                {}, own, "can be written by other users", ""},
            {"open to the group", [&] { folder(own, 0770); }, {}, own,
                "can be written by other users", ""},
            {"files a link elsewhere",
                [&] {
                    folder(own, 0700);
                    folder(elsewhere, 0700);
                    ::symlink("../elsewhere", (own + "/files").c_str());
                },
                {}, own + "/files", "is a symbolic link", ""},
            {"info a link elsewhere",
                [&] {
                    folder(own + "/files", 0700);
                    ::chmod(own.c_str(), 0700);
                    folder(elsewhere, 0700);
                    ::symlink("../elsewhere", (own + "/info").c_str());
                },
                {}, own + "/info", "is a symbolic link", ""},
            {"the trash folder a link to a folder of the user's own",
                [&] {
                    folder(elsewhere, 0700);
                    ::symlink("elsewhere", own.c_str());
                },
                {}, own, "is a symbolic link", ""},
            {"the trash folder a plain file", [&] { std::ofstream(own) << "x"; }, {}, own,
                "is not a folder", ""},
            {"files a plain file",
                [&] {
                    folder(own, 0700);
                    std::ofstream(own + "/files") << "x";
                },
                {}, own + "/files", "is not a folder", ""},
            {"files of another user",
                [&] {
                    folder(own + "/files", 0700);
                    ::chmod(own.c_str(), 0700);
                },
                {own + "/files"}, own + "/files", "belongs to another user", ""},
            {"the user's folder in .Trash open to others, .Trash-$uid a link: the first is said",
                [&] {
                    folder(top + ".Trash/" + id, 0777);
                    ::chmod((top + ".Trash").c_str(), 01777);
                    folder(elsewhere, 0700);
                    ::symlink("elsewhere", own.c_str());
                },
                {}, top + ".Trash/" + id, "can be written by other users", ""},
            {"the user's folder in .Trash open to others: .Trash-$uid is made",
                [&] {
                    folder(top + ".Trash/" + id, 0777);
                    ::chmod((top + ".Trash").c_str(), 01777);
                },
                {}, "", "", own + "/files/a.txt"},
            {"a trash folder that others may read but not write is used",
                [&] {
                    folder(own + "/files", 0755);
                    folder(own + "/info", 0755);
                    ::chmod(own.c_str(), 0755);
                },
                {}, "", "", own + "/files/a.txt"},
        };
        std::string failures;
        for (const TCase& test : cases) {
            const auto expect = [&](bool ok, const std::string& what) {
                if (!ok) {
                    failures += std::string(test.Label) + ": " + what + "; ";
                }
            };
            // The top folder is emptied before each case, so no arrangement carries over to the
            // next.
            for (const std::string& name : NamesIn(top)) {
                std::filesystem::remove_all(top + name);
            }
            const std::string file = top + "photos/a.txt";
            std::filesystem::create_directories(top + "photos");
            std::ofstream(file) << "mine";
            test.Arrange();
            TForeignOwner calls;
            calls.Foreign = test.Foreign;
            // The fake calls stay in force until the end of this case's pass through the loop.
            platform::TScopedSysCalls scope(calls);

            std::string why;
            const bool can = platform::CanTrash(file, &why);
            platform::TTrashProblem problem;
            const int code = platform::MoveToTrash(file, &problem);
            if (test.Folder.empty()) {
                expect(can && why.empty(), "CanTrash says no: " + why);
                expect(code == 0, "trashing gave " + std::to_string(code));
                expect(ReadWhole(test.TrashedTo) == "mine", "the file is not in " + test.TrashedTo);
                continue;
            }
            // The message joins the top folder, which ends with a slash, the folder at fault,
            // which has none, and the reason.
            const std::string text = "the trash of the drive at " + top +
                " cannot be used: " + test.Folder + " " + test.Why;
            expect(!can, "CanTrash says yes");
            expect(why == text, "CanTrash says \"" + why + "\"");
            expect(code != 0, "trashing succeeded");
            expect(problem.Text() == text, "trashing says \"" + problem.Text() + "\"");
            expect(problem.TopFolder == top && problem.Folder == test.Folder, "wrong folders");
            expect(ReadWhole(file) == "mine", "the file did not stay");
            expect(NamesIn(elsewhere).empty(), "something went elsewhere");
            std::string trashFolder;
            // FindTrashFolder must fail with the same code as the move.
            expect(platform::FindTrashFolder(file, trashFolder).Code == code,
                "the trash folder is found: " + trashFolder);
        }
        return failures;
    });
    if (result.rfind("SKIP: ", 0) == 0) {
        GTEST_SKIP() << "no private tmpfs mount here (" << result << ")";
    }
    EXPECT_EQ(result, "");
}

// A drive that keeps no permission bits (FAT, exFAT, NTFS through FUSE) shows every folder open
// to every user whatever mode it was made with, and ignores or refuses a change of mode: there
// the user's own .Trash-$uid is the trash of every file, whether this run made it or found it;
// a trash folder that is a link is still never used.
TEST_F(Trash, OnADriveThatKeepsNoPermissionBitsTheUsersOwnTrashTakesEveryFile)
{
    TTempTree tree;
    const std::string mountPoint = tree.AddFolder("mnt");
    const std::string top = RealFolderOf(mountPoint);
    const std::string result = testing_support::RunWithPrivateTmpfs(mountPoint, [&] {
        const std::string own = top + ".Trash-" + std::to_string(::getuid());
        std::string failures;
        const auto clear = [&top] {
            for (const std::string& name : NamesIn(top)) {
                std::filesystem::remove_all(top + name);
            }
        };
        platform::TSysCalls system;
        // How the drive answers a change of mode: silently keeps its own, or refuses it.
        for (const int chmodError : {0, EPERM, ENOSYS}) {
            const std::string label = "chmod " + std::to_string(chmodError) + ": ";
            clear();
            std::vector<std::string> files;
            for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
                files.push_back(top + "photos/" + name);
                std::filesystem::create_directories(top + "photos");
                std::ofstream(files.back()) << name;
            }
            // The three files are moved one after another, so the second and third find the
            // .Trash-<uid> that the first one made.
            testing_support::TNoPermissionBits loose(top, system, chmodError);
            platform::TScopedSysCalls scope(loose);
            for (const std::string& file : files) {
                std::string why;
                if (!platform::CanTrash(file, &why)) {
                    failures += label + "CanTrash says no for " + file + ": " + why + "; ";
                }
                platform::TTrashProblem problem;
                if (const int code = platform::MoveToTrash(file, &problem)) {
                    failures += label + file + " gave " + std::to_string(code) + " " +
                        problem.Text() + "; ";
                }
            }
            if (NamesIn(own + "/files") != std::vector<std::string> {"a.jpg", "b.jpg", "c.jpg"} ||
                NamesIn(own + "/info").size() != 3) {
                failures += label + "the files are not all in " + own + "; ";
            }
        }
        // A trash folder that is a link is refused on such a drive too.
        clear();
        std::filesystem::create_directories(top + "elsewhere");
        std::filesystem::create_directories(top + "photos");
        ::symlink("elsewhere", own.c_str());
        std::ofstream(top + "photos/d.jpg") << "D";
        // Constructed without a chmod error this time.
        testing_support::TNoPermissionBits loose(top, system);
        platform::TScopedSysCalls scope(loose);
        platform::TTrashProblem problem;
        // The move must fail and name the link as the reason, and nothing may reach the link's
        // target.
        if (platform::MoveToTrash(top + "photos/d.jpg", &problem) == 0 ||
            problem.Why != "is a symbolic link" || !NamesIn(top + "elsewhere").empty()) {
            failures += "a trash folder that is a link was used: " + problem.Text() + "; ";
        }
        return failures;
    });
    if (result.rfind("SKIP: ", 0) == 0) {
        GTEST_SKIP() << "no private tmpfs mount here (" << result << ")";
    }
    EXPECT_EQ(result, "");
}

// The same on real sticks through the drivers a desktop mounts them with, several files in a
// row; a real disk that keeps permission bits still refuses a trash folder others may write to,
// and is left as it was found.
TEST_F(Trash, OnRealSticksEveryFileGoesToTheUsersOwnTrashAndOnExt4AnOpenOneIsRefused)
{
    using testing_support::TDriveKind;
    std::string skipped;
    for (const TDriveKind kind :
        {TDriveKind::dkExfat, TDriveKind::dkNtfs, TDriveKind::dkFat, TDriveKind::dkExt4}) {
        SCOPED_TRACE(testing_support::DriveKindName(kind));
        TTempTree tree;
        testing_support::TDriveImage drive(kind, tree.Root());
        // Kinds that cannot be made here are collected and reported as one skip at the end, so the
        // other kinds still run.
        if (!drive.Unavailable().empty()) {
            skipped += std::string(testing_support::DriveKindName(kind)) + ": " +
                drive.Unavailable() + "; ";
            continue;
        }
        const std::string top = drive.Top();
        const std::string own = top + ".Trash-" + std::to_string(::getuid()) + "/";
        std::filesystem::create_directories(top + "photos");
        // Four files in a row, each first checked with CanTrash and then moved.
        const std::vector<std::string> names = {"a.jpg", "b.jpg", "c.jpg", "d.jpg"};
        for (const std::string& name : names) {
            const std::string file = top + "photos/" + name;
            std::ofstream(file) << name;
            std::string why;
            EXPECT_TRUE(platform::CanTrash(file, &why)) << file << ": " << why;
            platform::TTrashProblem problem;
            EXPECT_EQ(platform::MoveToTrash(file, &problem), 0) << file << ": " << problem.Text();
        }
        EXPECT_EQ(NamesIn(own + "files"), names);
        EXPECT_EQ(NamesIn(own + "info").size(), names.size());
        EXPECT_TRUE(NamesIn(top + "photos").empty());
        // Only ext4 keeps permission bits, so an open trash folder is tested there alone.
        if (kind != TDriveKind::dkExt4) {
            continue;
        }
        ASSERT_EQ(::chmod(own.c_str(), 0777), 0);
        const std::string file = top + "photos/e.jpg";
        std::ofstream(file) << "E";
        std::string why;
        EXPECT_FALSE(platform::CanTrash(file, &why));
        // The folder at fault is named without its trailing slash, hence the substr.
        EXPECT_EQ(why,
            "the trash of the drive at " + top + " cannot be used: " +
                own.substr(0, own.size() - 1) + " can be written by other users");
        EXPECT_NE(platform::MoveToTrash(file), 0);
        EXPECT_EQ(ReadWhole(file), "E");
        struct stat info { };
        EXPECT_EQ(::stat(own.c_str(), &info), 0);
        // The refused folder keeps mode 0777, so the drive is left as it was found.
        EXPECT_EQ(info.st_mode & 07777, 0777u);
    }
    if (!skipped.empty()) {
        GTEST_SKIP() << skipped;
    }
}

// Trashing is a rename that takes no space: a file system that reports no size (some FUSE
// drivers report 0 blocks) has no capacity its trash could run out of.
TEST_F(Trash, AFileSystemThatReportsNoSizeHasNoKnownCapacity)
{
    testing_support::TNoSizeDrive noSize;
    TTempTree tree;
    const std::string file = tree.AddFile("a.txt", "A");
    platform::TScopedSysCalls scope(noSize);
    // A size of zero gives -1, the same answer as a path that does not exist.
    EXPECT_EQ(platform::GetRecycleBinCapacity(file), -1);
}
