/*
 * Tests the file work done on the checked files of duplicate results. CollectWorkGroups turns a
 * finder's groups into work groups. TFileWork then deletes, trashes, moves, copies or replaces
 * them by links to the kept copy, and reports lines, progress and each item's result to a
 * TFileWorkEvents. ApplyWorkResults folds the outcomes back into the finder and gives the summary.
 * Each system call goes through platform::TSysCalls, which TScopedSysCalls replaces for its scope,
 * so tests can fail chosen calls, act between two calls or pull a drive out. The checks: no
 * content is lost, each failure is listed with its reason, and changed files are left alone.
 */
#include "ui/FileWork.h"

#include "engine/DFinder.h"
#include "engine/Project.h"
#include "engine/SettingsUnit.h"
#include "platform/FileIdentity.h"
#include "platform/FileOperations.h"
#include "platform/PathText.h"
#include "platform/SysCalls.h"
#include "platform/Trash.h"
#include "platform/Volumes.h"
#include "tests/engine/ScanRunner.h"
#include "tests/platform/PrivateTmpfs.h"
#include "tests/support/DriveImage.h"
#include "tests/support/TempTree.h"
#include "tests/ui/OwnDrive.h"
#include "tests/ui/ScannedTree.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

using testing_support::TResults;
using testing_support::TScanned;
using testing_support::TTempTree;

namespace {

// Passed to every ApplyWorkResults; a summary with errors ends with this text, as the
// folder-too-long test checks.
const std::string ErrorAddress = "https://example.invalid/errors";

// Reads in binary mode, so any byte comes back as it is. A file that cannot be opened gives an
// empty string, which content checks then see as a mismatch.
std::string ReadWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteWhole(const std::string& path, const std::string& content)
{
    // Truncates first, so a shorter content leaves no tail of old bytes. The stream is a temporary
    // and is closed at the end of the statement.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

// lstat, not stat: a link counts by itself, even a dangling one, and is not followed to what it
// leads to.
bool Exists(const std::string& path)
{
    struct stat info { };
    return ::lstat(path.c_str(), &info) == 0;
}

// The contents of every regular file below the folders (links are not followed).
std::multiset<std::string> ContentsBelow(const std::vector<std::string>& folders)
{
    // A stack of folders still to read stands in for recursion, and unreadable folders and
    // vanished entries are skipped. A multiset keeps duplicates, so two files with equal bytes
    // count twice.
    std::multiset<std::string> contents;
    std::vector<std::string> pending = folders;
    while (!pending.empty()) {
        std::string folder = pending.back();
        pending.pop_back();
        DIR* dir = ::opendir(folder.c_str());
        if (!dir) {
            continue;
        }
        while (struct dirent* entry = ::readdir(dir)) {
            std::string name = entry->d_name;
            if (name == "." || name == "..") {
                continue;
            }
            std::string path = platform::JoinPath(folder, name);
            struct stat info { };
            if (::lstat(path.c_str(), &info) != 0) {
                continue;
            }
            if (S_ISDIR(info.st_mode)) {
                pending.push_back(path);
            } else if (S_ISREG(info.st_mode)) {
                contents.insert(ReadWhole(path));
            }
        }
        ::closedir(dir);
    }
    return contents;
}

// The name a file takes while a link replaces it.
std::string TemporaryOf(const std::string& path)
{
    // Worked examples: "b/x.txt" gives "b/x" plus the extension. "a.d/file", whose only dot lies
    // in a folder name, keeps its whole text before the extension is added. So does ".bashrc",
    // whose dot is the first character of the name.
    std::size_t slash = path.rfind('/');
    std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    std::size_t dot = path.rfind('.');
    std::size_t stemEnd = dot == std::string::npos || dot <= nameStart ? path.size() : dot;
    return path.substr(0, stemEnd) + TemporaryLinkExtension;
}

bool IsLink(const std::string& path)
{
    struct stat info { };
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// What a run reported, from whichever thread.
class TRecorder : public TFileWorkEvents {
public:
    // Lines and item reports can come from the pool's threads at once, so both append under FLock.
    void Line(const std::string& line) override
    {
        std::lock_guard guard(FLock);
        Lines.push_back(line);
    }
    // Calls OnProgress at once on the reporting thread, so a test's hook, such as Stop or deleting
    // a file, acts at that very point of the run.
    void Progress(std::int32_t done, std::int32_t total) override
    {
        LastDone = done;
        LastTotal = total;
        if (OnProgress) {
            OnProgress(done);
        }
    }
    void ItemFinished(std::size_t item, const TItemResult& result) override
    {
        std::lock_guard guard(FLock);
        // Counts reports per item index; tests compare the map's size with the number of items to
        // see that every item was reported.
        ++Reports[item];
        (void)result;
    }

    std::vector<std::string> Lines;
    std::map<std::size_t, int> Reports;
    std::int32_t LastDone = 0;
    std::int32_t LastTotal = 0;
    // Runs inside Progress; tests set it before Run.
    std::function<void(std::int32_t done)> OnProgress;

private:
    std::mutex FLock;
};

// Makes a chosen system call on a chosen path fail with a chosen code, or runs a step before
// it; every other call goes through.
class TFaults : public platform::TSysCalls {
public:
    // Called with the operation ("unlink", "rename", "rename-to", "create", "mkdir",
    // "symlink", "rmdir") and the path; a non-zero result fails the call with that code.
    std::function<int(const std::string& operation, const std::string& path)> Fault;

    // Each override asks Check first. When a fault is chosen it returns -1 with errno already set,
    // as the real call fails; otherwise the base class makes the real call.
    int Unlink(const char* path) override
    {
        return Check("unlink", path) ? -1 : TSysCalls::Unlink(path);
    }
    int Rename(const char* from, const char* to, unsigned flags) override
    {
        if (Check("rename", from) || Check("rename-to", to)) {
            return -1;
        }
        return TSysCalls::Rename(from, to, flags);
    }
    // A hard link is checked as the same "rename" and "rename-to" operations, so one rename fault
    // also stops work that links a file to a new name before removing the old one.
    int Link(const char* from, const char* to) override
    {
        if (Check("rename", from) || Check("rename-to", to)) {
            return -1;
        }
        return TSysCalls::Link(from, to);
    }
    int Open(const char* path, int flags, mode_t mode) override
    {
        // Only opens that may create a file are faulted, as "create"; reading a file is never
        // refused here.
        if ((flags & O_CREAT) && Check("create", path)) {
            return -1;
        }
        return TSysCalls::Open(path, flags, mode);
    }
    int Mkdir(const char* path, mode_t mode) override
    {
        return Check("mkdir", path) ? -1 : TSysCalls::Mkdir(path, mode);
    }
    int Symlink(const char* target, const char* path) override
    {
        if (Check("symlink", path)) {
            return -1;
        }
        // A chosen "symlink" fault wins over SymlinkInstead.
        return SymlinkInstead ? SymlinkInstead(target, path) : TSysCalls::Symlink(target, path);
    }
    int Rmdir(const char* path) override
    {
        return Check("rmdir", path) ? -1 : TSysCalls::Rmdir(path);
    }

    // Makes the link in place of the real call (e.g. one that leads elsewhere).
    std::function<int(const char* target, const char* path)> SymlinkInstead;

private:
    // Without a Fault, every call passes. errno is set before true is returned, so the caller's -1
    // carries the chosen code, e.g. EACCES, into the work's error text.
    bool Check(const char* operation, const char* path)
    {
        if (!Fault) {
            return false;
        }
        if (int code = Fault(operation, path)) {
            errno = code;
            return true;
        }
        return false;
    }
};

// ---- the fault table ---------------------------------------------------------------------

struct TListed {
    // Relative to the tree's root; made and listed through tree.Path.
    std::string Relative;
    bool Checked = false;
    TItemOutcome Expect = ioNotRun; // for checked files
    bool Make = true; // create the file with the group's content
};

struct TListedGroup {
    // The bytes each made file of the group gets; several groups of one row may share content.
    std::string Content;
    std::vector<TListed> Files;
};

struct TFaultRow {
    const char* Name;
    TPerformAction Action;
    // Whether moved and copied files keep their folders below the target, or all go into it flat.
    bool KeepFolderStructure;
    std::vector<TListedGroup> Groups;
    // Runs after the files were listed and before the run (the world changing meanwhile).
    std::function<void(TTempTree& tree)> AfterScan = nullptr;
    std::function<int(const std::string& operation, const std::string& path, TTempTree& tree)>
        Fault = nullptr;
    // A line that must be logged (a part of it).
    std::string ExpectLine = {};
    // Runs at each file handed over.
    std::function<void(std::int32_t done, TTempTree& tree)> OnProgress = nullptr;
    // One worker where the row needs the files done in the order they are handed over.
    std::int32_t Workers = 8;
};

// True when any line holds part anywhere, so expected texts can be fragments of a longer line.
bool Contains(const std::vector<std::string>& lines, const std::string& part)
{
    return std::any_of(lines.begin(), lines.end(),
        [&](const std::string& line) { return line.find(part) != std::string::npos; });
}

TEST(FileWork, NoInjectedFaultCostsAFileAndEveryFailureIsListed)
{
    const std::string differentSize = "changed content, longer";
    // Each row names an action, its groups with each checked file's expected outcome, and a fault,
    // a change after listing or a step at a progress report. The loop below builds each row's
    // tree, runs it and checks the same promises for all rows.
    const std::vector<TFaultRow> rows = {
        {"permission denied on the source (delete for good)", paDelete, false,
            {{"A", {{"a/x.txt", false}, {"b/x.txt", true, ioFailed}, {"c/x.txt", true, ioDone}}}},
            nullptr,
            [](const std::string& op, const std::string& path, TTempTree& tree) {
                // rfind(prefix, 0) == 0 is a prefix test: only deleting b/x.txt is refused, while
                // c/x.txt must still be deleted.
                return op == "unlink" && path.rfind(tree.Path("b/x.txt"), 0) == 0 ? EACCES : 0;
            },
            "( code: 0x0D - Permission denied ):  "},
        {"permission denied on the source (move)", paMove, false,
            {{"A", {{"a/x.txt", false}, {"b/x.txt", true, ioFailed}}}}, nullptr,
            [](const std::string& op, const std::string& path, TTempTree& tree) {
                return op == "rename" && path == tree.Path("b/x.txt") ? EACCES : 0;
            },
            "Cannot move ( code: 0x0D"},
        {"permission denied on the source (trash)", paRecycleBin, false,
            {{"A", {{"a/x.txt", false}, {"b/x.txt", true, ioFailed}}}}, nullptr,
            [](const std::string& op, const std::string& path, TTempTree&) {
                // Trash paths lie outside the tree, so the fault matches any rename whose source
                // holds b/x.txt.
                return op == "rename" && path.find("b/x.txt") != std::string::npos ? EACCES : 0;
            },
            "Cannot delete ( code: 0x0D"},
        {"permission denied on the target folder (copy)", paCopy, false,
            {{"A", {{"a/x.txt", false}, {"b/y.txt", true, ioFailed}}}}, nullptr,
            [](const std::string& op, const std::string& path, TTempTree& tree) {
                return op == "create" && path.rfind(tree.Path("target"), 0) == 0 ? EACCES : 0;
            },
            "Cannot copy ( code: 0x0D"},
        {"permission denied on the target folder (move)", paMove, true,
            {{"A", {{"a/x.txt", false}, {"b/y.txt", true, ioFailed}}}}, nullptr,
            [](const std::string& op, const std::string& path, TTempTree& tree) {
                // A kept folder structure needs a folder in the target, so making it, renaming
                // into it and creating files in it are all refused.
                return (op == "mkdir" || op == "rename-to" || op == "create") &&
                        path.rfind(tree.Path("target"), 0) == 0
                    ? EACCES
                    : 0;
            },
            "Cannot create folder ( code: 0x0D - Permission denied ): "},
        {"a source deleted before its turn (delete)", paDelete, false,
            {{"A", {{"a/x.txt", false}, {"b/x.txt", true, ioNotFound}, {"c/x.txt", true, ioDone}}}},
            nullptr, nullptr, "File not found: ",
            [](std::int32_t done, TTempTree& tree) {
                // After the first report, b/x.txt goes before its own turn; c/x.txt, handed over
                // earlier, is still deleted.
                if (done == 1) {
                    ::unlink(tree.Path("b/x.txt").c_str());
                }
            }},
        {"a source deleted while the pool works (move)", paMove, false,
            {{"A", {{"a/x.txt", false}, {"b/x.txt", true, ioFailed}}}}, nullptr,
            [](const std::string& op, const std::string& path, TTempTree& tree) {
                // The file vanishes at the moment of the rename, and the rename then fails with
                // ENOENT, as if it had already been gone.
                if (op == "rename" && path == tree.Path("b/x.txt")) {
                    ::unlink(path.c_str());
                    return ENOENT;
                }
                return 0;
            },
            "( code: 0x02 - No such file or directory ):  "},
        {"the kept file deleted after the scan (trash)", paRecycleBin, false,
            {{"A", {{"a/x.txt", false}, {"b/x.txt", true, ioFailed}, {"c/x.txt", true, ioFailed}}}},
            [](TTempTree& tree) { ::unlink(tree.Path("a/x.txt").c_str()); }, nullptr,
            "Cannot delete ( no unchanged copy is left in its group ):  "},
        {"the kept file changed after the scan (delete for good)", paDelete, false,
            {{"A", {{"a/x.txt", false}, {"b/x.txt", true, ioFailed}}}},
            [&](TTempTree& tree) { WriteWhole(tree.Path("a/x.txt"), differentSize); }, nullptr,
            "no unchanged copy is left in its group"},
        {"a checked file changed after the scan (delete for good)", paDelete, false,
            {{"A", {{"a/x.txt", false}, {"b/x.txt", true, ioFailed}}}},
            [&](TTempTree& tree) { WriteWhole(tree.Path("b/x.txt"), differentSize); }, nullptr,
            "Cannot delete ( changed since the scan ):  "},
        {"a checked file touched after the scan, same size (links)", paSymbolicLinks, false,
            {{"A", {{"a/x.txt", false}, {"b/x.txt", true, ioFailed}}}},
            [](TTempTree& tree) { tree.SetTimes("b/x.txt", 1000, 2000); }, nullptr,
            "Cannot create symbolic links ( changed since the scan ):  "},
        {"the target exists (move, folder structure kept)", paMove, true,
            {{"A", {{"a/x.txt", false}, {"b/x.txt", true, ioFailed}}}},
            [](TTempTree& tree) {
                // tree.Path gives an absolute path, so "target" plus it is exactly where a kept
                // folder structure puts b/x.txt. The move must then fail with EEXIST rather than
                // overwrite someone else's file.
                tree.AddFile("target" + tree.Path("b/x.txt"), "someone else's file");
            },
            nullptr, "( code: 0x11 - File exists ):  "},
        {"flat names colliding with each other and with a file in the target (move)", paMove, false,
            {{"A", {{"a/x.txt", false}, {"b/x.txt", true, ioDone}}},
                {"B", {{"c/x.txt", false}, {"d/x.txt", true, ioDone}, {"e/x.txt", true, ioDone}}}},
            [](TTempTree& tree) { tree.AddFile("target/x.txt", "someone else's file"); }, nullptr,
            "File x.txt already exists in target location - renamed to x(3).txt"},
        {"two files of the results mapping to one target (copy, folder structure kept)", paCopy,
            true,
            {{"A", {{"a/x.txt", false}, {"b/x.txt", true, ioDone}}},
                {"A", {{"c/x.txt", false}, {"b/x.txt", true, ioFailed, false}}}},
            nullptr, nullptr, "Cannot copy ( code: 0x11 - File exists ):  ", nullptr, 1},
        {"a file system refusing links", paSymbolicLinks, false,
            {{"A", {{"a/x.txt", false}, {"b/x.txt", true, ioFailed}}}}, nullptr,
            [](const std::string& op, const std::string&, TTempTree&) {
                // Every link is refused with EPERM.
                return op == "symlink" ? EPERM : 0;
            },
            "Error while creating symboilc links of file "},
        {"names that are not UTF-8, with newlines and quotes (move)", paMove, false,
            {{"A",
                 {{"a/n\xff\xfe.txt", false}, {"b/n\xff\xfe.txt", true, ioDone},
                     {"c/n\xff\xfe.txt", true, ioDone}}},
                {"B",
                    {{"a/new\nline \"quoted\" 'x'", false},
                        {"b/new\nline \"quoted\" 'x'", true, ioDone}}}},
            nullptr, nullptr,
            "File n\xff\xfe.txt already exists in target location - renamed to n\xff\xfe(1).txt"},
        {"names that are not UTF-8, with newlines and quotes (trash)", paRecycleBin, false,
            {{"A", {{"a/n\xff\xfe.txt", false}, {"b/n\xff\xfe.txt", true, ioDone}}},
                {"B",
                    {{"a/new\nline \"quoted\"", false}, {"b/new\nline \"quoted\"", true, ioDone}}}},
            nullptr, nullptr, "Operation complete."},
        {"a folder link making one file two paths (delete for good)", paDelete, false,
            {{"A", {{"real/x.txt", false}, {"alias/x.txt", true, ioFailed, false}}}}, nullptr,
            nullptr, "Cannot delete ( it is the same file as the kept copy ):  "},
        {"a folder link making one file two paths (links)", paSymbolicLinks, false,
            {{"A", {{"real/x.txt", false}, {"alias/x.txt", true, ioFailed, false}}}}, nullptr,
            nullptr, "it is the same file as the kept copy"},
        {"a folder link making one file two paths (move)", paMove, false,
            {{"A", {{"real/x.txt", false}, {"alias/x.txt", true, ioFailed, false}}}}, nullptr,
            nullptr, "Cannot move ( it is the same file as the kept copy ):  "},
    };

    // Each row gets a fresh tree with an empty target folder, plus alias as a folder link to real
    // for the rows that list one file under two paths.
    for (const TFaultRow& row : rows) {
        SCOPED_TRACE(row.Name);
        TTempTree tree;
        tree.AddFolder("target");
        tree.AddFolder("real");
        tree.AddSymlink("alias", tree.Path("real"));
        std::set<std::string> contents;
        TResults results;
        // All files are made before any is listed. An entry with Make false is only listed,
        // because its path is reached through another path or made by another entry.
        for (const TListedGroup& listed : row.Groups) {
            contents.insert(listed.Content);
            for (const TListed& file : listed.Files) {
                if (file.Make) {
                    tree.AddFile(file.Relative, listed.Content);
                }
            }
        }
        // Groups are listed in the row's order, so group and file indices of the work match the
        // row's.
        for (const TListedGroup& listed : row.Groups) {
            TDGroup* group = results.NewGroup();
            for (const TListed& file : listed.Files) {
                results.Add(group, tree.Path(file.Relative), file.Checked);
            }
        }
        // Runs after listing, so the results describe the tree as it was before the change.
        if (row.AfterScan) {
            row.AfterScan(tree);
        }
        // Taken after the change, so files the change itself removed are not counted as lost by
        // the run.
        std::multiset<std::string> before = ContentsBelow({tree.Root()});

        TFileWorkOptions options;
        options.Action = row.Action;
        options.TargetFolder = tree.Path("target");
        options.KeepFolderStructure = row.KeepFolderStructure;
        options.Workers = row.Workers;
        TFileWork work(CollectWorkGroups(results.Finder), options);
        TRecorder recorder;
        if (row.OnProgress) {
            recorder.OnProgress = [&](std::int32_t done) { row.OnProgress(done, tree); };
        }
        TFaults faults;
        if (row.Fault) {
            // Binds the tree so the row's fault can compare against absolute paths.
            faults.Fault = [&](const std::string& op, const std::string& path) {
                return row.Fault(op, path, tree);
            };
        }
        {
            // Faults apply only inside this scope; ApplyWorkResults below makes real calls.
            platform::TScopedSysCalls calls(faults);
            work.Run(recorder);
        }
        TWorkSummary summary = ApplyWorkResults(results.Finder, work, ErrorAddress);
        // Run lines and summary lines together, since a failure may be listed in either.
        std::vector<std::string> lines = recorder.Lines;
        lines.insert(lines.end(), summary.Lines.begin(), summary.Lines.end());

        // Every item has its result, reported once, and the one expected.
        ASSERT_EQ(work.Items().size(), recorder.Reports.size());
        // Keyed by group and file index, which the loop below pairs with the row's groups and
        // files in their order.
        std::map<std::pair<std::size_t, std::size_t>, TItemOutcome> outcomes;
        for (const TWorkItem& item : work.Items()) {
            outcomes[{item.Group, item.File}] = item.Result.Outcome;
        }
        for (std::size_t g = 0; g < row.Groups.size(); ++g) {
            for (std::size_t f = 0; f < row.Groups[g].Files.size(); ++f) {
                const TListed& file = row.Groups[g].Files[f];
                if (!file.Checked) {
                    continue;
                }
                const std::pair<std::size_t, std::size_t> key(g, f);
                EXPECT_EQ(outcomes[key], file.Expect) << file.Relative;
                const std::string path = tree.Path(file.Relative);
                // Only failures must be listed: by their own path, or through the group's line
                // about a group with no unchecked file.
                if (file.Expect == ioFailed) {
                    // Listed, and still in the results, checked.
                    EXPECT_TRUE(Contains(lines, path) ||
                        Contains(lines, "Group " + std::to_string(g + 1) + " doesn't"))
                        << file.Relative << " fails unlisted";
                    EXPECT_TRUE(results.Holds(path)) << file.Relative;
                }
            }
        }
        // Every content the tree held is still held by some file somewhere.
        std::multiset<std::string> after =
            ContentsBelow({tree.Root(), platform::HomeTrashFolder()});
        // The home trash is searched too, since a trashed file's bytes still exist; a content in
        // neither place was destroyed.
        for (const std::string& content : before) {
            EXPECT_TRUE(after.count(content) != 0) << "lost: " << content;
        }
        // The groups' own contents are checked as well, so a group's bytes must survive even where
        // a change before the run already took files out of the snapshot.
        for (const std::string& content : contents) {
            EXPECT_TRUE(after.count(content) != 0) << "lost: " << content;
        }
        if (!row.ExpectLine.empty()) {
            EXPECT_TRUE(Contains(lines, row.ExpectLine)) << "no line with " << row.ExpectLine;
        }
        // No temporary link names are left behind.
        for (const TListedGroup& listed : row.Groups) {
            for (const TListed& file : listed.Files) {
                // TemporaryOf works on the relative path here, which tree.Exists takes.
                EXPECT_FALSE(tree.Exists(TemporaryOf(file.Relative))) << file.Relative;
            }
        }
    }
}

// ---- files that are no longer the listed ones ----------------------------------------------

// Every regular file and link below root, relative to it: its length and a digest of its bytes,
// or "-> " and the link's text.
std::map<std::string, std::string> Snapshot(const std::string& root)
{
    // Keys are paths relative to root joined by "/", and folders themselves are not recorded. Two
    // snapshots of one tree are equal only when no file or link was added, removed, retargeted or
    // given other bytes.
    std::map<std::string, std::string> files;
    std::vector<std::string> pending = {""};
    while (!pending.empty()) {
        const std::string relative = pending.back();
        pending.pop_back();
        DIR* dir = ::opendir((root + relative).c_str());
        if (!dir) {
            continue;
        }
        while (struct dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name == "." || name == "..") {
                continue;
            }
            const std::string path = relative + name;
            struct stat info { };
            if (::lstat((root + path).c_str(), &info) != 0) {
                continue;
            }
            if (S_ISDIR(info.st_mode)) {
                pending.push_back(path + "/");
            } else if (S_ISLNK(info.st_mode)) {
                // readlink does not end its text with a zero byte. The buffer is zeroed and the
                // read kept one byte short, and a failed read gives an empty target text.
                char text[4096] = {};
                const ssize_t length = ::readlink((root + path).c_str(), text, sizeof text - 1);
                files[path] = "-> " + std::string(text, std::size_t(std::max<ssize_t>(length, 0)));
            } else {
                // Length and a std::hash of the bytes keep snapshots small; equal lengths with
                // equal digests are taken as equal contents.
                const std::string bytes = ReadWhole(root + path);
                files[path] = std::to_string(bytes.size()) + " bytes, digest " +
                    std::to_string(std::hash<std::string>()(bytes));
            }
        }
        ::closedir(dir);
    }
    return files;
}

// Puts another file with other bytes of the same length in the place of the tree's file, with
// its times.
void ReplaceKeepingTimes(TTempTree& tree, const std::string& relative, const std::string& content)
{
    // Waits first, so the new file's change time, which cannot be set, falls in a later tick than
    // the old file's.
    tree.WaitForLaterChangeTime(relative);
    const std::string path = tree.Path(relative);
    struct stat info { };
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // Unlinked before writing, so a new file takes the name instead of the old one being
    // rewritten.
    ASSERT_EQ(::unlink(path.c_str()), 0);
    WriteWhole(path, content);
    // Access and modification times are copied from the old file, so size and these times match;
    // only identity, change time and bytes tell the two apart.
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

std::string RandomBytes(std::size_t count, std::uint32_t seed)
{
    std::string bytes(count, '\0');
    for (char& byte : bytes) {
        // A linear congruential step, of which each byte takes the top eight bits, so one seed
        // always gives the same bytes from run to run.
        seed = seed * 1664525u + 1013904223u;
        byte = char(seed >> 24);
    }
    return bytes;
}

// e1/y.txt, kept, and e2/z.txt, checked, hold the same 3000 bytes; e1/z.txt, in no group, holds
// other bytes of the same length and has e2/z.txt's times.
struct TListedPair {
    TTempTree Tree;
    TResults Results;
    std::string Kept;
    std::string Checked;
    std::string Stranger;
    // Member initializers run before the constructor body, so both contents are ready when the
    // files are written.
    std::string Content = RandomBytes(3000, 1);
    std::string Other = RandomBytes(3000, 2);

    TListedPair()
    {
        Kept = Tree.AddFile("e1/y.txt", Content);
        Checked = Tree.AddFile("e2/z.txt", Content);
        // Made in a later tick of the clock that stamps files, so it has a birth time of its own.
        Tree.WaitForLaterChangeTime("e2/z.txt");
        Stranger = Tree.AddFile("e1/z.txt", Other);
        // Set after all writes: the kept copy gets other times than the checked file and the
        // stranger, which share theirs.
        Tree.SetTimes("e1/y.txt", 1600000000, 1600000000);
        Tree.SetTimes("e2/z.txt", 1700000000, 1700000000);
        Tree.SetTimes("e1/z.txt", 1700000000, 1700000000);
        Tree.AddFolder("target");
        // Only Kept and Checked are listed. Stranger is what a folder link can make the checked
        // path lead to.
        TDGroup* group = Results.NewGroup();
        Results.Add(group, Kept, false);
        Results.Add(group, Checked, true);
    }
};

std::string ActionName(TPerformAction action)
{
    switch (action) {
    case paRecycleBin:
        return "to the trash";
    case paDelete:
        return "delete for good";
    default:
        return OperationWordOf(action);
    }
}

// The results as a project of the method holds them: saved once the files' last changes lie
// in an earlier tick of the clock, then read again into finder (meanwhile runs in between;
// missing gets the files the reader found gone). False when the project could not be written
// or read.
bool ReadBackAsProject(const TDFinder& results, TDFinder& finder, std::uint8_t method,
    const std::function<void()>& meanwhile = nullptr, std::vector<std::string>* missing = nullptr)
{
    // A separate tree holds the project file, so its tick wait and the saved file never touch the
    // listed files' folders.
    TTempTree elsewhere;
    elsewhere.AddFile("tick", "");
    elsewhere.WaitForLaterChangeTime("tick");
    TSettings settings = TSettings::Defaults();
    settings.FindMode = method;
    TProject project;
    std::string error;
    const std::string saved = elsewhere.Path("results.twrk");
    // method becomes the saved FindMode, so the project is read back as one of that method.
    if (!project.SaveAs(saved, results, settings, error)) {
        return false;
    }
    // Waits until the project file's last change lies in an earlier tick, so whatever meanwhile
    // does falls in a later tick than the save.
    elsewhere.WaitForLaterChangeTime("results.twrk");
    if (meanwhile) {
        meanwhile();
    }
    TProjectFileReport report;
    const bool read = project.Open(saved, finder, settings, error, &report);
    if (missing) {
        *missing = report.Missing;
    }
    return read;
}

// The results as a project of equal files holds them: saved, then read again into finder.
void ThroughProject(TListedPair& pair, TDFinder& finder, const std::function<void()>& meanwhile)
{
    // Method 0, equal files; both listed files must come back, so the changes of these cases never
    // drop a record on reading.
    ASSERT_TRUE(ReadBackAsProject(pair.Results.Finder, finder, 0, meanwhile));
    ASSERT_EQ(finder.Files.Count(), 2);
}

// Where the results of a test come from.
enum TSource {
    soScan, // the scan's own results
    soProject, // a project, which carries what the scan listed of each file
    soOldProject, // a project written before projects carried it: no identities
};

const char* SourceName(TSource source)
{
    switch (source) {
    case soScan:
        return "scan results";
    case soProject:
        return "results read from a project";
    default:
        return "results read from a project without identities";
    }
}

// The records as a project written before projects kept identities gives them.
void ForgetIdentities(TDFinder& finder)
{
    for (TDImage* image : finder.Files) {
        image->Identity = 0;
    }
}

// Whether the file system of path keeps birth times.
bool KeepsBirthTimes(const std::string& path)
{
    // A birth time of zero counts as none kept.
    platform::TFileIdentity identity;
    return platform::GetFileIdentity(path, false, identity) == 0 && !identity.BirthTime.IsZero();
}

TEST(FileWork, AFileThatIsNotTheListedOneAnyMoreIsNeitherDestroyedNorMoved)
{
    struct TCase {
        const char* Name;
        std::function<void(TListedPair&)> Change;
        // Why the checked file stays, for scan results (and a project that carries what the
        // scan listed) and for results read from a project without identities; empty when it is
        // worked on.
        std::string ScanReason;
        std::string ProjectReason;
    };
    const std::vector<TCase> cases = {
        {"nothing changed", [](TListedPair&) {}, "", ""},
        {"the kept copy edited in place, same size and times",
            [](TListedPair& p) { p.Tree.OverwriteKeepingTimes("e1/y.txt", 100, "EDITED!!"); },
            NoKeptCopyReason, NoKeptCopyReason},
        {"the checked file edited in place, same size and times",
            [](TListedPair& p) { p.Tree.OverwriteKeepingTimes("e2/z.txt", 100, "EDITED!!"); },
            ChangedSinceScanReason, ChangedSinceSavedReason},
        {"the kept copy replaced by another file of the same size and times",
            [](TListedPair& p) { ReplaceKeepingTimes(p.Tree, "e1/y.txt", p.Other); },
            NoKeptCopyReason, NoKeptCopyReason},
        {"the checked path leading to another file through a folder link",
            [](TListedPair& p) {
                // From now on the checked path e2/z.txt leads through the link to e1/z.txt, the
                // stranger with the same size and times but other bytes.
                ASSERT_EQ(::rename(p.Tree.Path("e2").c_str(), p.Tree.Path("e2.old").c_str()), 0);
                p.Tree.AddSymlink("e2", p.Tree.Path("e1"));
            },
            // The other file's birth time tells, where the file system keeps one; else its
            // bytes do.
            ChangedSinceScanReason,
            KeepsBirthTimes(testing_support::TTempTree().Root()) ? ChangedSinceSavedReason
                                                                 : NoKeptCopyReason},
    };
    const std::vector<TPerformAction> actions = {paDelete, paRecycleBin, paSymbolicLinks, paMove};
    // Each case runs for four actions and three sources: 5 × 4 × 3 = 60 runs, each on a fresh
    // pair.
    for (const TCase& c : cases) {
        for (const TPerformAction action : actions) {
            for (const TSource source : {soScan, soProject, soOldProject}) {
                SCOPED_TRACE(
                    std::string(c.Name) + ", " + ActionName(action) + ", " + SourceName(source));
                TListedPair pair;
                TDFinder read;
                if (source == soOldProject) {
                    // Identities go before the save, so the project written and read back carries
                    // none either.
                    ForgetIdentities(pair.Results.Finder);
                }
                if (source != soScan) {
                    // The change runs between the project's save and its reading.
                    ThroughProject(pair, read, [&] { c.Change(pair); });
                } else {
                    c.Change(pair);
                }
                TDFinder& finder = source != soScan ? read : pair.Results.Finder;
                // Taken after the change and before the run: a refused run must leave exactly
                // this.
                const std::map<std::string, std::string> before = Snapshot(pair.Tree.Root());

                TFileWorkOptions options;
                options.Action = action;
                options.TargetFolder = pair.Tree.Path("target");
                options.KeepFolderStructure = false;
                TFileWork work(CollectWorkGroups(finder), options);
                TRecorder recorder;
                work.Run(recorder);
                TWorkSummary summary = ApplyWorkResults(finder, work, ErrorAddress);

                // One checked file gives one item.
                ASSERT_EQ(work.Items().size(), 1u);
                // A project that carries what the scan listed keeps every promise of the scan's
                // own results.
                const std::string& reason = source == soOldProject ? c.ProjectReason : c.ScanReason;
                // An empty reason means the checked file must be worked on and the kept copy must
                // keep its bytes.
                if (reason.empty()) {
                    EXPECT_EQ(work.Items()[0].Result.Outcome, ioDone);
                    EXPECT_EQ(summary.Lines, std::vector<std::string> {"Operation complete."});
                    EXPECT_EQ(ReadWhole(pair.Kept), pair.Content);
                    continue;
                }
                EXPECT_EQ(work.Items()[0].Result.Outcome, ioFailed);
                EXPECT_EQ(work.Items()[0].Result.Reason, reason);
                // The summary line puts the reason inside "( ... ):  ", followed by the checked
                // path.
                EXPECT_TRUE(Contains(summary.Lines, "( " + reason + " ):  " + pair.Checked));
                // Nothing below the tree changed: not the checked path, not the file it leads
                // to, not the kept copy.
                EXPECT_EQ(Snapshot(pair.Tree.Root()), before);
                EXPECT_EQ(ReadWhole(pair.Stranger), pair.Other);
                // The file stays in the results, checked.
                EXPECT_EQ(finder.Files.Count(), 2);
                // The checked file is the last record, and a non-zero CheckState means it is still
                // checked.
                EXPECT_NE(finder.Files[finder.Files.Count() - 1]->CheckState, 0);
            }
        }
    }
}

TEST(FileWork, ResultsOfAProjectOfAnyMethodKeepAFileChangedSinceTheProjectWasSaved)
{
    // Two files of one size and one modification time but other bytes, as a project of similar
    // files, similar names or equal sizes lists them: k/n.txt kept, c/n.txt checked.
    struct TCase {
        const char* Name;
        std::function<void(TTempTree&)> Change;
        // Why the checked file stays, for a project that carries what the scan listed and for
        // one without identities.
        std::string Reason;
        std::string OldProjectReason;
    };
    // Same length and times but other bytes: only methods that pair similar files, names or sizes
    // list these two together.
    const std::string kept = RandomBytes(4000, 1);
    const std::string checked = RandomBytes(4000, 2);
    const std::vector<TCase> cases = {
        {"nothing changed", [](TTempTree&) {}, "", ""},
        {"the checked file edited in place, same size and times",
            [](TTempTree& tree) { tree.OverwriteKeepingTimes("c/n.txt", 10, "EDITED"); },
            ChangedSinceScanReason, ChangedSinceSavedReason},
        {"the checked file replaced by another of the same size and times",
            [](TTempTree& tree) { ReplaceKeepingTimes(tree, "c/n.txt", RandomBytes(4000, 3)); },
            ChangedSinceScanReason, ChangedSinceSavedReason},
        {"the kept file replaced by another of the same size and times",
            [](TTempTree& tree) { ReplaceKeepingTimes(tree, "k/n.txt", RandomBytes(4000, 3)); },
            NoKeptCopyReason, NoKeptCopyReason},
        {"the names of the kept and the checked file swapped",
            [](TTempTree& tree) {
                // The wait puts the renames in a later tick than the save. Each file keeps its
                // bytes and modification time but now sits under the other's name.
                tree.WaitForLaterChangeTime("k/n.txt");
                ASSERT_EQ(::rename(tree.Path("k/n.txt").c_str(), tree.Path("n.txt").c_str()), 0);
                ASSERT_EQ(::rename(tree.Path("c/n.txt").c_str(), tree.Path("k/n.txt").c_str()), 0);
                ASSERT_EQ(::rename(tree.Path("n.txt").c_str(), tree.Path("c/n.txt").c_str()), 0);
            },
            ChangedSinceScanReason, ChangedSinceSavedReason},
    };
    // Three methods, five cases, four actions and two sources: 3 × 5 × 4 × 2 = 120 runs.
    for (const std::uint8_t method : {1, 2, 3}) {
        for (const TCase& c : cases) {
            for (const TPerformAction action : {paDelete, paRecycleBin, paSymbolicLinks, paMove}) {
                for (const TSource source : {soProject, soOldProject}) {
                    SCOPED_TRACE(std::string(c.Name) + ", " + ActionName(action) + ", method " +
                        std::to_string(method) + ", " + SourceName(source));
                    TTempTree tree;
                    tree.AddFile("k/n.txt", kept);
                    tree.AddFile("c/n.txt", checked);
                    tree.SetTimes("k/n.txt", 1700000000, 1700000000);
                    tree.SetTimes("c/n.txt", 1700000000, 1700000000);
                    TResults results;
                    TDGroup* group = results.NewGroup();
                    results.Add(group, tree.Path("k/n.txt"), false);
                    results.Add(group, tree.Path("c/n.txt"), true);
                    if (source == soOldProject) {
                        ForgetIdentities(results.Finder);
                    }
                    TDFinder finder;
                    // The change happens after the save, before the project is read back.
                    ASSERT_TRUE(
                        ReadBackAsProject(results.Finder, finder, method, [&] { c.Change(tree); }));
                    ASSERT_EQ(finder.Files.Count(), 2);
                    const std::map<std::string, std::string> before = Snapshot(tree.Root());

                    TFileWorkOptions options;
                    options.Action = action;
                    options.TargetFolder = tree.AddFolder("target");
                    options.KeepFolderStructure = false;
                    TFileWork work(CollectWorkGroups(finder), options);
                    TRecorder recorder;
                    work.Run(recorder);

                    ASSERT_EQ(work.Items().size(), 1u);
                    const std::string& reason = source == soProject ? c.Reason : c.OldProjectReason;
                    if (reason.empty()) {
                        EXPECT_EQ(work.Items()[0].Result.Outcome, ioDone);
                        // Undisturbed, the kept file keeps its bytes whatever the action.
                        EXPECT_EQ(tree.ReadFile("k/n.txt"), kept);
                        continue;
                    }
                    EXPECT_EQ(work.Items()[0].Result.Outcome, ioFailed);
                    EXPECT_EQ(work.Items()[0].Result.Reason, reason);
                    EXPECT_EQ(Snapshot(tree.Root()), before);
                }
            }
        }
    }
}

TEST(FileWork, AProjectKeepsAFileEditedAfterItsScanHoweverTheProjectWasSavedOrCopied)
{
    // Two groups of two files of one size and modification time: k1/n.txt and k2/m.txt kept,
    // c1/n.txt and c2/m.txt checked. c1/n.txt is edited in place, keeping its size and times,
    // in an earlier tick of the clock than the project file that is read at last was written.
    struct TRoute {
        const char* Name;
        bool EditBeforeFirstSave;
        bool SavedAgain; // opened after the edit and saved under another name
        bool Copied; // copied over itself after the edit, as cp or a sync tool does
    };
    const TRoute routes[] = {
        {"edited between the scan and the first save", true, false, false},
        {"edited after the save, then the project saved again", false, true, false},
        {"edited after the save, then the project file copied", false, false, true},
    };
    for (const TRoute& route : routes) {
        for (const std::uint8_t method : {0, 1, 2, 3}) {
            for (const TPerformAction action : {paDelete, paRecycleBin, paSymbolicLinks, paMove}) {
                SCOPED_TRACE(std::string(route.Name) + ", " + ActionName(action) + ", method " +
                    std::to_string(method));
                TTempTree tree;
                const std::string bytes = RandomBytes(4000, 1);
                TResults results;
                // Each group name gets both folder prefixes, giving k1/n.txt and c1/n.txt, then
                // k2/m.txt and c2/m.txt, with the c files checked.
                for (const char* group : {"1/n.txt", "2/m.txt"}) {
                    TDGroup* added = results.NewGroup();
                    for (const char* folder : {"k", "c"}) {
                        const std::string relative = std::string(folder) + group;
                        tree.AddFile(relative, bytes);
                        tree.SetTimes(relative, 1700000000, 1700000000);
                        results.Add(added, tree.Path(relative), *folder == 'c');
                    }
                }
                // Waits after the edit, so a project saved afterwards lies in a later tick than
                // the edit.
                const auto edit = [&] {
                    tree.OverwriteKeepingTimes("c1/n.txt", 10, "EDITED");
                    tree.WaitForLaterChangeTime("c1/n.txt");
                };
                // The expected bytes: the original, read before any edit, with the six bytes at
                // offset 10 replaced as the edit writes them.
                const std::string edited = tree.ReadFile("c1/n.txt").replace(10, 6, "EDITED");

                TProject project;
                std::string error;
                TSettings settings = TSettings::Defaults();
                settings.FindMode = method;
                std::string saved = tree.Path("p.twrk");
                if (route.EditBeforeFirstSave) {
                    edit();
                }
                ASSERT_TRUE(project.SaveAs(saved, results.Finder, settings, error)) << error;
                // In the other routes the edit comes after the first save, in a later tick than
                // the saved project file.
                if (!route.EditBeforeFirstSave) {
                    tree.WaitForLaterChangeTime("p.twrk");
                    edit();
                }
                if (route.SavedAgain) {
                    TDFinder read;
                    // Read and saved again under another name after the edit, so the project file
                    // read at last is newer than the edit, yet the edit must still count as a
                    // change.
                    ASSERT_TRUE(project.Open(saved, read, settings, error)) << error;
                    saved = tree.Path("again.twrk");
                    ASSERT_TRUE(project.SaveAs(saved, read, settings, error)) << error;
                }
                // copy_file and a rename over the name give the project file new times and a new
                // file, as a copying tool does.
                if (route.Copied) {
                    std::filesystem::copy_file(saved, tree.Path("copy.tmp"));
                    std::filesystem::rename(tree.Path("copy.tmp"), saved);
                }
                TDFinder finder;
                ASSERT_TRUE(project.Open(saved, finder, settings, error)) << error;

                TFileWorkOptions options;
                options.Action = action;
                options.TargetFolder = tree.AddFolder("target");
                options.KeepFolderStructure = true;
                TFileWork work(CollectWorkGroups(finder), options);
                TRecorder recorder;
                work.Run(recorder);
                const TWorkSummary summary = ApplyWorkResults(finder, work, ErrorAddress);

                // The edited file keeps its new bytes under its name, and says why; the project
                // still acts on the other group.
                EXPECT_EQ(tree.ReadFile("c1/n.txt"), edited);
                EXPECT_TRUE(Contains(summary.Lines,
                    "( " + ChangedSinceScanReason + " ):  " + tree.Path("c1/n.txt")));
                // Item 0 is c1/n.txt, refused; item 1 is c2/m.txt, worked on, since the groups
                // keep their listed order.
                ASSERT_EQ(work.Items().size(), 2u);
                EXPECT_EQ(work.Items()[0].Result.Outcome, ioFailed);
                EXPECT_EQ(work.Items()[1].Result.Outcome, ioDone);
                // c2/m.txt is either gone or a link, whatever the action; symlink_status keeps a
                // link from counting as the file it leads to.
                EXPECT_FALSE(std::filesystem::is_regular_file(
                    std::filesystem::symlink_status(tree.Path("c2/m.txt"))));
                EXPECT_EQ(tree.ReadFile("k2/m.txt"), bytes);
            }
        }
    }
}

TEST(FileWork, AGroupThatLostItsUncheckedFileWhenTheProjectWasReadKeepsItsCheckedFiles)
{
    struct TCase {
        const char* Name;
        // The files of the group, the first three made; "-" marks a checked one.
        std::vector<std::string> Files;
        std::string Gone;
        bool Worked;
    };
    const std::vector<TCase> cases = {
        {"the only unchecked file gone", {"a/x.txt", "-b/x.txt", "-c/x.txt"}, "a/x.txt", false},
        {"another unchecked file left", {"a/x.txt", "-b/x.txt", "d/x.txt"}, "a/x.txt", true},
        {"a checked file gone", {"a/x.txt", "-b/x.txt", "-c/x.txt"}, "c/x.txt", true},
    };
    for (const TCase& c : cases) {
        for (const TPerformAction action : {paDelete, paRecycleBin, paSymbolicLinks, paMove}) {
            SCOPED_TRACE(std::string(c.Name) + ", " + ActionName(action));
            TTempTree tree;
            tree.AddFolder("target");
            TResults results;
            TDGroup* group = results.NewGroup();
            for (const std::string& file : c.Files) {
                const bool checked = file.front() == '-';
                const std::string relative = checked ? file.substr(1) : file;
                tree.AddFile(relative, "the group's bytes");
                results.Add(group, tree.Path(relative), checked);
            }
            TDFinder finder;
            std::vector<std::string> missing;
            // The file named Gone is removed between the save and the read, so the read must
            // report exactly that file as missing.
            ASSERT_TRUE(ReadBackAsProject(
                results.Finder, finder, 0,
                [&] { ASSERT_EQ(::unlink(tree.Path(c.Gone).c_str()), 0); }, &missing));
            EXPECT_EQ(missing, std::vector<std::string> {tree.Path(c.Gone)});
            const std::map<std::string, std::string> before = Snapshot(tree.Root());

            TFileWorkOptions options;
            options.Action = action;
            options.TargetFolder = tree.Path("target");
            options.KeepFolderStructure = true;
            TFileWork work(CollectWorkGroups(finder), options);
            TRecorder recorder;
            work.Run(recorder);
            ApplyWorkResults(finder, work, ErrorAddress);

            ASSERT_FALSE(work.Items().empty());
            for (const TWorkItem& item : work.Items()) {
                const std::string& path = work.Groups()[item.Group].Files[item.File].Path;
                // When the group still has an unchecked file, or only a checked one went, every
                // remaining checked file is worked on.
                if (c.Worked) {
                    EXPECT_EQ(item.Result.Outcome, ioDone) << path;
                } else {
                    EXPECT_EQ(item.Result.Outcome, ioFailed) << path;
                    EXPECT_EQ(item.Result.Reason, NoKeptCopyReason) << path;
                }
            }
            if (!c.Worked) {
                EXPECT_EQ(Snapshot(tree.Root()), before);
                // The refusal shows as each file's reason, not as the group line about a group
                // with no unchecked file.
                EXPECT_FALSE(Contains(recorder.Lines, "doesn't contain an unchecked file"));
            }
        }
    }
}

TEST(FileWork, AHardLinkOfTheKeptFileIsNeverReplacedByALinkButMayLoseItsName)
{
    // The checked file is a hard link to the kept one. Replacing it by a symbolic link is refused
    // as the same file. Deleting it only takes away one name, and the data stays under a/x.txt.
    const std::vector<std::pair<TPerformAction, TItemOutcome>> cases = {
        {paSymbolicLinks, ioFailed},
        {paDelete, ioDone},
    };
    for (const auto& [action, outcome] : cases) {
        SCOPED_TRACE(ActionName(action));
        TScanned scan;
        const std::string kept = scan.Tree.AddFile("a/x.txt", "one file, two names");
        const std::string second = scan.Tree.AddFolder("b") + "/x.txt";
        ASSERT_EQ(::link(kept.c_str(), second.c_str()), 0);
        TDGroup* group = scan.Results.NewGroup();
        scan.Results.Add(group, kept, false);
        scan.Results.Add(group, second, true);
        TFileWork work(CollectWorkGroups(scan.Results.Finder), scan.Options(action));
        TRecorder recorder;
        work.Run(recorder);

        ASSERT_EQ(work.Items().size(), 1u);
        EXPECT_EQ(work.Items()[0].Result.Outcome, outcome);
        if (outcome == ioFailed) {
            EXPECT_EQ(work.Items()[0].Result.Reason, SameAsKeptReason);
            EXPECT_FALSE(IsLink(second));
            EXPECT_EQ(ReadWhole(second), "one file, two names");
        }
        EXPECT_EQ(ReadWhole(kept), "one file, two names");
    }
}

TEST(FileWork, TakingAwayOneNameOfAFileLeavesItsOtherNamesKnownInThisRunAndTheNext)
{
    for (const TPerformAction action : {paDelete, paRecycleBin, paMove}) {
        SCOPED_TRACE(ActionName(action));
        TScanned scan;
        const std::string kept = scan.Tree.AddFile("a/x.txt", "one file, many names");
        scan.Tree.AddFile("c/x.txt", "one file, many names");
        scan.Tree.AddFile("e/x.txt", "one file, many names");
        for (const char* name : {"b", "d"}) {
            const std::string other = scan.Tree.AddFolder(name) + "/x.txt";
            ASSERT_EQ(::link(kept.c_str(), other.c_str()), 0);
        }
        // a, b and d are one file; c and e are copies of it. e is kept too.
        TDGroup* group = scan.Results.NewGroup();
        for (const char* name : {"a", "b", "c", "d", "e"}) {
            const std::string relative = std::string(name) + "/x.txt";
            // a and e are kept; b, c and d are checked. b and d are names of a's own file, and c
            // is a separate copy.
            scan.Results.Add(group, scan.Tree.Path(relative), *name != 'a' && *name != 'e');
        }
        {
            TFileWork work(CollectWorkGroups(scan.Results.Finder), scan.Options(action));
            TRecorder recorder;
            work.Run(recorder);
            for (const TWorkItem& item : work.Items()) {
                EXPECT_EQ(item.Result.Outcome, ioDone)
                    << work.Groups()[0].Files[item.File].Path << ": " << item.Result.Reason;
            }
            ApplyWorkResults(scan.Results.Finder, work, ErrorAddress);
        }
        // After the first run only the records of a and e remain.
        ASSERT_EQ(scan.Results.Finder.Files.Count(), 2);
        EXPECT_EQ(ReadWhole(kept), "one file, many names");

        // The next run: the user keeps e and checks a, which only lost names since the scan.
        scan.Results.Finder.Files[0]->CheckState = 2;
        // a lost its names b and d in the first run; the next run must still accept a as the file
        // the scan listed, and e must keep its bytes.
        TFileWork next(CollectWorkGroups(scan.Results.Finder), scan.Options(action));
        TRecorder recorder;
        next.Run(recorder);
        ASSERT_EQ(next.Items().size(), 1u);
        EXPECT_EQ(next.Items()[0].Result.Outcome, ioDone) << next.Items()[0].Result.Reason;
        EXPECT_EQ(ReadWhole(scan.Tree.Path("e/x.txt")), "one file, many names");
    }
}

TEST(FileWork, AFileALinkCouldNotReplaceIsKnownUnchangedByTheNextRun)
{
    TScanned scan;
    scan.Group({"a/x.txt", "b/x.txt"}, "the bytes");
    {
        // The file is moved aside for the link, which the file system refuses, and back.
        TFaults faults;
        faults.Fault = [](const std::string& op, const std::string&) {
            return op == "symlink" ? EPERM : 0;
        };
        platform::TScopedSysCalls calls(faults);
        TFileWork work(CollectWorkGroups(scan.Results.Finder), scan.Options(paSymbolicLinks));
        TRecorder recorder;
        work.Run(recorder);
        ASSERT_EQ(work.Items()[0].Result.Outcome, ioFailed);
        ApplyWorkResults(scan.Results.Finder, work, ErrorAddress);
    }
    EXPECT_EQ(scan.Tree.ReadFile("b/x.txt"), "the bytes");

    // b/x.txt went aside and back in the first run; the next run's delete must still take it as
    // the file the scan listed.
    TFileWork next(CollectWorkGroups(scan.Results.Finder), scan.Options(paDelete));
    TRecorder recorder;
    next.Run(recorder);
    ASSERT_EQ(next.Items().size(), 1u);
    EXPECT_EQ(next.Items()[0].Result.Outcome, ioDone) << next.Items()[0].Result.Reason;
    EXPECT_FALSE(scan.Tree.Exists("b/x.txt"));
}

// ---- names, links, Stop, space, emptied folders --------------------------------------------

TEST(FileWork, FlatNamesAreNumberedInTheOrderTheFilesAreHandedOver)
{
    TScanned scan;
    // Each k/ file is kept and the others are copied into one flat target; README, .bashrc and
    // y.tar.gz show how names with no extension, with a leading dot or with two dots get their
    // numbers.
    scan.Group({"k/x.txt", "a/x.txt", "b/x.txt", "c/x.txt"}, "X");
    scan.Group({"k/README", "a/README", "b/README"}, "R");
    scan.Group({"k/.bashrc", "a/.bashrc"}, "B");
    scan.Group({"k/y.tar.gz", "a/y.tar.gz"}, "Y");
    scan.Tree.AddFile("target/y.tar.gz", "already there");
    TFileWork work(CollectWorkGroups(scan.Results.Finder), scan.Options(paCopy));
    TRecorder recorder;
    work.Run(recorder);

    // A group's files go from the last to the first.
    EXPECT_EQ(scan.Tree.ReadFile("target/x.txt"), "X");
    // c/x.txt is handed over first and takes the plain name; b/x.txt and a/x.txt follow as
    // x(1).txt and x(2).txt.
    EXPECT_EQ(work.Items()[0].Target, scan.Tree.Path("target/x.txt"));
    EXPECT_EQ(work.Items()[1].Target, scan.Tree.Path("target/x(1).txt"));
    EXPECT_EQ(work.Items()[2].Target, scan.Tree.Path("target/x(2).txt"));
    // README has no extension, so its number goes at the end. .bashrc's dot starts the name, so it
    // has no extension either; being free, it takes no number.
    EXPECT_EQ(scan.Tree.ReadFile("target/README(1)"), "R");
    EXPECT_EQ(scan.Tree.ReadFile("target/.bashrc"), "B");
    // Only the last dot marks the extension: with y.tar.gz taken in the target, the copy becomes
    // y.tar(1).gz, and the file already there keeps its bytes.
    EXPECT_EQ(scan.Tree.ReadFile("target/y.tar(1).gz"), "Y");
    EXPECT_EQ(scan.Tree.ReadFile("target/y.tar.gz"), "already there");
    const std::vector<std::string> expected = {
        "File x.txt already exists in target location - renamed to x(1).txt",
        "File x.txt already exists in target location - renamed to x(2).txt",
        "File README already exists in target location - renamed to README(1)",
        "File y.tar.gz already exists in target location - renamed to y.tar(1).gz",
    };
    EXPECT_EQ(recorder.Lines, expected);

    // After a copy every record stays, checked.
    TWorkSummary summary = ApplyWorkResults(scan.Results.Finder, work, ErrorAddress);
    // 4 + 3 + 2 + 2 = 11 records, all kept after a copy.
    EXPECT_EQ(scan.Results.Finder.Files.Count(), 11);
    EXPECT_EQ(summary.Lines, std::vector<std::string> {"Operation complete."});
}

TEST(FileWork, ALinkIsRelativeWorkedOutFromRealFoldersAndLeadsToTheKeptFile)
{
    TScanned scan;
    scan.Tree.AddFile("data/photos/k.jpg", "P");
    scan.Tree.AddFile("data/album/deep/x.jpg", "P");
    scan.Tree.AddSymlink("shortcut", scan.Tree.Path("data/album/deep"));
    TDGroup* group = scan.Results.NewGroup();
    scan.Results.Add(group, scan.Tree.Path("data/photos/k.jpg"), false);
    // Listed through the folder link: its ".." leads out of data/album/deep, not the root.
    std::string linked = scan.Tree.Path("shortcut/x.jpg");
    scan.Results.Add(group, linked, true);

    TFileWork work(CollectWorkGroups(scan.Results.Finder), scan.Options(paSymbolicLinks));
    TRecorder recorder;
    work.Run(recorder);

    ASSERT_EQ(work.Items()[0].Result.Outcome, ioDone);
    // The link replaces the real file, not the path through shortcut. From data/album/deep, two
    // steps up lead to data, then to photos/k.jpg.
    std::string real = scan.Tree.Path("data/album/deep/x.jpg");
    ASSERT_TRUE(IsLink(real));
    char text[4096] = {};
    ASSERT_GT(::readlink(real.c_str(), text, sizeof text - 1), 0);
    EXPECT_EQ(std::string(text), "../../photos/k.jpg");
    // Read through the folder link, the path now gives the kept copy's bytes.
    EXPECT_EQ(ReadWhole(linked), "P");
    EXPECT_FALSE(scan.Tree.Exists("data/album/deep/x" + TemporaryLinkExtension));
    ApplyWorkResults(scan.Results.Finder, work, ErrorAddress);
    // A file replaced by a link leaves the results.
    EXPECT_FALSE(scan.Results.Holds(linked));
}

TEST(FileWork, AGroupWithEveryFileCheckedGetsNoLinksAndStaysChecked)
{
    TScanned scan;
    TDGroup* group = scan.Results.NewGroup();
    for (const char* name : {"a/x.txt", "b/x.txt"}) {
        scan.Tree.AddFile(name, "A");
        scan.Results.Add(group, scan.Tree.Path(name), true);
    }
    TFileWork work(CollectWorkGroups(scan.Results.Finder), scan.Options(paSymbolicLinks));
    TRecorder recorder;
    work.Run(recorder);
    TWorkSummary summary = ApplyWorkResults(scan.Results.Finder, work, ErrorAddress);

    EXPECT_TRUE(Contains(
        recorder.Lines, "Group 1 doesn't contain an unchecked file to create symboilc links to."));
    // Both checked files count as errors, since the group has nothing to link to.
    EXPECT_EQ(summary.ErrorCount, 2);
    EXPECT_EQ(scan.Results.Finder.Files.Count(), 2);
    for (const TDImage* image : scan.Results.Finder.Files) {
        EXPECT_NE(image->CheckState, 0);
        EXPECT_FALSE(IsLink(image->FullPath()));
    }
}

TEST(FileWork, ALinkThatFailsAtAnyPointIsRolledBackAndNothingIsLost)
{
    struct TCase {
        const char* Name;
        std::function<int(const std::string& op, const std::string& path, const std::string& file)>
            Fault;
        bool LeadElsewhere;
        std::string ExpectLine;
        // Where the checked file's content is afterwards (relative to the tree).
        std::string ContentAt;
    };
    // The name b/x.txt takes while it is moved aside for the link.
    const std::string temporary = "b/x" + TemporaryLinkExtension;
    const std::vector<TCase> cases = {
        {"moving the file aside is refused",
            [](const std::string& op, const std::string& path, const std::string& file) {
                return op == "rename" && path == file ? EACCES : 0;
            },
            false, "( code: 0x0D - Permission denied ).", "b/x.txt"},
        {"the file system has no links",
            [](const std::string& op, const std::string&, const std::string&) {
                // EPERM on the link gives the words about a drive that cannot hold links.
                return op == "symlink" ? EPERM : 0;
            },
            false, "( this drive cannot hold links ).", "b/x.txt"},
        {"the link leads to another file", nullptr, true,
            "( the link does not lead to the kept copy ).", "b/x.txt"},
        {"the moved-aside file cannot be deleted",
            [](const std::string& op, const std::string& path, const std::string&) {
                // The link is in place, but the file moved aside cannot be removed, so its bytes
                // stay under the temporary name and the log says so.
                return op == "unlink" && path.find(TemporaryLinkExtension) != std::string::npos
                    ? EACCES
                    : 0;
            },
            false, "could not be removed ( code: 0x0D - Permission denied )", temporary},
        {"the roll-back is refused too",
            [](const std::string& op, const std::string& path, const std::string&) {
                // The link fails and the move back is refused too, so the bytes stay under the
                // temporary name and the log names where.
                if (op == "symlink") {
                    return EPERM;
                }
                return op == "rename" && path.find(TemporaryLinkExtension) != std::string::npos
                    ? EACCES
                    : 0;
            },
            false, "back to ", temporary},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Name);
        TScanned scan;
        scan.Group({"a/x.txt", "b/x.txt"}, "A");
        scan.Tree.AddFile("other.txt", "O");
        const std::string file = scan.Tree.Path("b/x.txt");
        TFileWork work(CollectWorkGroups(scan.Results.Finder), scan.Options(paSymbolicLinks));
        TRecorder recorder;
        TFaults faults;
        if (test.Fault) {
            faults.Fault = [&](const std::string& op, const std::string& path) {
                return test.Fault(op, path, file);
            };
        }
        // The link is made but leads to other.txt; the work must see that it does not reach the
        // kept copy and undo it.
        if (test.LeadElsewhere) {
            faults.SymlinkInstead = [&](const char*, const char* path) {
                return ::symlink(scan.Tree.Path("other.txt").c_str(), path);
            };
        }
        {
            platform::TScopedSysCalls calls(faults);
            work.Run(recorder);
        }
        TWorkSummary summary = ApplyWorkResults(scan.Results.Finder, work, ErrorAddress);
        std::vector<std::string> lines = recorder.Lines;
        lines.insert(lines.end(), summary.Lines.begin(), summary.Lines.end());

        EXPECT_EQ(work.Items()[0].Result.Outcome, ioFailed);
        EXPECT_TRUE(Contains(lines, test.ExpectLine)) << test.ExpectLine;
        EXPECT_EQ(scan.Tree.ReadFile(test.ContentAt), "A");
        EXPECT_EQ(scan.Tree.ReadFile("a/x.txt"), "A");
        EXPECT_EQ(scan.Tree.ReadFile("other.txt"), "O");
        // In every case the checked file stays in the results.
        EXPECT_TRUE(scan.Results.Holds(file));
        // Where the bytes are back under their own name, that name must be the file itself, and no
        // temporary name may be left.
        if (test.ContentAt == "b/x.txt") {
            EXPECT_FALSE(IsLink(file));
            EXPECT_FALSE(scan.Tree.Exists(temporary));
        }
    }
}

TEST(FileWork, AFileInTheWayOfTheTemporaryNameIsNeverReplaced)
{
    TScanned scan;
    scan.Group({"a/x.txt", "b/x.txt"}, "A");
    scan.Tree.AddFile("b/x" + TemporaryLinkExtension, "someone else's file");
    TFileWork work(CollectWorkGroups(scan.Results.Finder), scan.Options(paSymbolicLinks));
    TRecorder recorder;
    work.Run(recorder);
    // The temporary name is already taken, so the work fails with EEXIST rather than replacing
    // that file.
    EXPECT_EQ(work.Items()[0].Result.Outcome, ioFailed);
    EXPECT_EQ(work.Items()[0].Result.Code, EEXIST);
    EXPECT_EQ(scan.Tree.ReadFile("b/x" + TemporaryLinkExtension), "someone else's file");
    EXPECT_EQ(scan.Tree.ReadFile("b/x.txt"), "A");
}

TEST(FileWork, StopEndsTheRunBetweenFilesAndFilesNotWorkedOnStayChecked)
{
    TScanned scan;
    // 20 groups of three, one kept and two checked each: 40 files to delete.
    for (int g = 0; g < 20; ++g) {
        const std::string n = std::to_string(g);
        scan.Group({"k/" + n, "a/" + n, "b/" + n}, "content " + n);
    }
    TFileWorkOptions options = scan.Options(paDelete);
    TFileWork work(CollectWorkGroups(scan.Results.Finder), options);
    TRecorder recorder;
    // Stop is asked from inside the run, at the fifth progress report.
    recorder.OnProgress = [&](std::int32_t done) {
        if (done == 5) {
            work.Stop();
        }
    };
    work.Run(recorder);
    TWorkSummary summary = ApplyWorkResults(scan.Results.Finder, work, ErrorAddress);

    // No report follows Stop, and the total stays all 40 files.
    EXPECT_EQ(recorder.LastDone, 5);
    EXPECT_EQ(recorder.LastTotal, 40);
    EXPECT_EQ(recorder.Reports.size(), work.Items().size());
    std::size_t done = 0;
    for (const TWorkItem& item : work.Items()) {
        const std::string& path = work.Groups()[item.Group].Files[item.File].Path;
        // Each file is either done or not run; Stop never leaves one half done.
        ASSERT_TRUE(item.Result.Outcome == ioDone || item.Result.Outcome == ioNotRun) << path;
        if (item.Result.Outcome == ioDone) {
            ++done;
            EXPECT_FALSE(scan.Results.Holds(path));
        } else {
            EXPECT_TRUE(::access(path.c_str(), F_OK) == 0) << path;
            EXPECT_TRUE(scan.Results.Holds(path)) << path;
        }
    }
    // At most the five files handed over before Stop are done.
    EXPECT_LE(done, 5u);
    EXPECT_EQ(summary.Lines, std::vector<std::string> {"Operation aborted."});
    for (int g = 0; g < 20; ++g) {
        EXPECT_TRUE(scan.Tree.Exists("k/" + std::to_string(g)));
    }
}

TEST(FileWork, AFileWithNoResultWithoutStopIsAFailureNeverADeletion)
{
    TScanned scan;
    scan.Group({"k/x", "a/x"}, "A");
    TFileWork work(CollectWorkGroups(scan.Results.Finder), scan.Options(paDelete));
    // Never run: nothing reports a result for the file.
    TWorkSummary summary = ApplyWorkResults(scan.Results.Finder, work, ErrorAddress);
    EXPECT_EQ(summary.ErrorCount, 1);
    EXPECT_TRUE(Contains(summary.Lines, "Cannot delete ( not done ):  " + scan.Tree.Path("a/x")));
    EXPECT_TRUE(scan.Results.Holds(scan.Tree.Path("a/x")));
}

TEST(FileWork, AMissingFileIsDroppedAfterADeleteButOnlyLoggedAfterACopy)
{
    for (TPerformAction action : {paDelete, paCopy}) {
        TScanned scan;
        scan.Group({"k/x", "a/x"}, "A");
        ::unlink(scan.Tree.Path("a/x").c_str());
        // a/x is gone before the run, so the only line is the one saying it was not found.
        TFileWork work(CollectWorkGroups(scan.Results.Finder), scan.Options(action));
        TRecorder recorder;
        work.Run(recorder);
        ApplyWorkResults(scan.Results.Finder, work, ErrorAddress);
        EXPECT_EQ(
            recorder.Lines, std::vector<std::string> {"File not found: " + scan.Tree.Path("a/x")});
        // A delete drops the record of the missing file; a copy keeps it.
        EXPECT_EQ(scan.Results.Holds(scan.Tree.Path("a/x")), action == paCopy);
    }
}

TEST(FileWork, AFolderPathTooLongIsReportedOnceWithThePathHint)
{
    TScanned scan;
    scan.Group({"k/x", "a/x", "b/x"}, "A");
    TFileWorkOptions options = scan.Options(paMove);
    // A 300-byte folder name is longer than any name may be, so making the target folders fails
    // with code 0x24, "File name too long".
    options.TargetFolder += "/" + std::string(300, 'n');
    options.KeepFolderStructure = true;
    TFileWork work(CollectWorkGroups(scan.Results.Finder), options);
    TRecorder recorder;
    work.Run(recorder);
    TWorkSummary summary = ApplyWorkResults(scan.Results.Finder, work, ErrorAddress);

    // One folder line per distinct text; a summary line for each file.
    ASSERT_EQ(recorder.Lines.size(), 2u);
    EXPECT_EQ(
        recorder.Lines[0].rfind("Cannot create folder ( code: 0x24 - File name too long ): ", 0),
        0u);
    EXPECT_EQ(summary.ErrorCount, 2);
    // The summary carries the hint about the path length and, as its last line, the error address.
    EXPECT_TRUE(summary.PathHint);
    EXPECT_TRUE(Contains(summary.Lines,
        "Most likely the destination path gets longer than the maximum path length of this "
        "system (255 bytes per name)."));
    EXPECT_EQ(summary.Lines.back(), ErrorAddress);
    EXPECT_TRUE(scan.Tree.Exists("a/x"));
    EXPECT_TRUE(scan.Tree.Exists("b/x"));
}

TEST(FileWork, MovingWithinOneFileSystemNeedsNoSpaceAndCopyingNeedsTheFullSize)
{
    TScanned scan;
    scan.Group({"k/x", "a/x", "b/x"}, "A");
    for (TPerformAction action : {paMove, paCopy}) {
        std::vector<TWorkGroup> groups = CollectWorkGroups(scan.Results.Finder);
        // As listed: far more than any disk holds.
        for (TWorkFile& file : groups[0].Files) {
            // 2^60 bytes for each file.
            file.Size = std::int64_t(1) << 60;
        }
        TFileWork work(std::move(groups), scan.Options(action));
        std::string line = work.CheckTarget();
        EXPECT_GE(work.FreeBytes(), 0);
        if (action == paMove) {
            // A move within one file system needs no space, while a copy needs both checked files:
            // 2 × 2^60 = 2 << 60.
            EXPECT_EQ(work.NeededBytes(), 0);
            EXPECT_EQ(line, "");
        } else {
            EXPECT_EQ(work.NeededBytes(), std::int64_t(2) << 60);
            EXPECT_EQ(line.rfind("Not enough free disk space on drive /", 0), 0u) << line;
            EXPECT_EQ(line.substr(line.size() - 3), ": !");
        }
    }
}

TEST(FileWork, ATargetFolderThatIsMissingOrRelativeEndsTheRunBeforeAnything)
{
    TScanned scan;
    scan.Group({"k/x", "a/x"}, "A");
    TFileWorkOptions options = scan.Options(paMove);
    // A missing absolute folder, a relative one and an empty one; the empty one gives "Target
    // folder  doesn't exist!", with nothing between the two spaces.
    for (const std::string& folder :
        {scan.Tree.Path("none"), std::string("target"), std::string()}) {
        options.TargetFolder = folder;
        TFileWork work(CollectWorkGroups(scan.Results.Finder), options);
        std::string expected = folder == "target" ? "Target folder target is not a full path!"
                                                  : "Target folder " + folder + " doesn't exist!";
        EXPECT_EQ(work.CheckTarget(), expected);
    }
}

TEST(FileWork, TrashSpaceIsCheckedPerFileSystemAndAnUnreadableCapacityIsNotAsked)
{
    TScanned scan;
    // Made empty, then a/big is grown to 5 GiB by truncation.
    scan.Group({"k/big", "a/big"}, "");
    const std::int64_t gigabyte = std::int64_t(1) << 30;
    scan.Tree.Truncate("a/big", 5 * gigabyte);
    struct TCase {
        bool QueryWorks;
        std::int64_t Held;
        std::int64_t Capacity;
        bool Enough;
    };
    // With 1 GiB held and 5 GiB to trash, 6 GiB exceeds a capacity of 4 but fits a capacity of 6.
    // A capacity of 0 fits nothing, and a failed query asks nothing.
    const std::vector<TCase> cases = {
        {true, 1 * gigabyte, 4 * gigabyte, false},
        {true, 1 * gigabyte, 6 * gigabyte, true},
        {true, 0, 0, false},
        // A capacity that cannot be read is unknown: asking again would never change it.
        {true, 1 * gigabyte, -1, true},
        {false, 0, 0, true},
    };
    // One work serves every case; each case gives a fresh source.
    TFileWork work(CollectWorkGroups(scan.Results.Finder), scan.Options(paRecycleBin));
    for (const TCase& test : cases) {
        TTrashSpaceSource source;
        source.Query = [&](const std::string&, std::int64_t& size, std::int64_t& count) {
            size = test.Held;
            count = 1;
            return test.QueryWorks;
        };
        source.Capacity = [&](const std::string&) { return test.Capacity; };
        EXPECT_EQ(work.CheckRecycleBinSpace(source), test.Enough)
            << test.Held << " held of " << test.Capacity;
    }
}

TEST(FileWork, FilesThatCannotGoToATrashAreDeletedForGoodOnlyWhenTheUserAgreed)
{
    for (bool agreed : {false, true}) {
        TScanned scan;
        const std::string content = agreed ? "deleted for good" : "only ever trashed";
        scan.Group({"k/x", "usb/x"}, content);
        TFileWork work(CollectWorkGroups(scan.Results.Finder), scan.Options(paRecycleBin));
        // Paths under /usb/ cannot go to a trash.
        work.CanTrash = [](const std::string& path) {
            return path.find("/usb/") == std::string::npos;
        };
        ASSERT_TRUE(work.HasNonRecyclableFiles());
        work.AllowPermanentDeleteOfNonRecyclable(agreed);
        TRecorder recorder;
        work.Run(recorder);
        // Done either way and gone from usb/x; only the home trash tells whether the file was
        // deleted for good.
        EXPECT_EQ(work.Items()[0].Result.Outcome, ioDone);
        EXPECT_FALSE(scan.Tree.Exists("usb/x"));
        // Without the user's word the file still only goes to a trash.
        std::multiset<std::string> trashed = ContentsBelow({platform::HomeTrashFolder() + "files"});
        EXPECT_EQ(trashed.count(content), agreed ? 0u : 1u);
    }
}

TEST(FileWork, EmptiedFoldersGoUpToTheScanRootAndNoFolderThatHoldsAnythingGoes)
{
    TScanned scan;
    // root/keep/x is kept and every other file is deleted.
    scan.Group({"root/keep/x", "root/a/b/c/x", "root/h/x", "root/x", "outside/d/x"}, "A");
    // An unlisted hidden file keeps root/h from being emptied.
    scan.Tree.AddFile("root/h/.hidden", "");
    TFileWorkOptions options = scan.Options(paDelete);
    options.DeleteEmptyFolders = true;
    // Scan roots end in "/", and removing emptied folders climbs from each file's folder up to,
    // but not including, these.
    options.ScanRoots = {scan.Tree.Path("root") + "/", scan.Tree.Path("outside/d/")};
    TFileWork work(CollectWorkGroups(scan.Results.Finder), options);
    TRecorder recorder;
    work.Run(recorder);

    EXPECT_FALSE(scan.Tree.Exists("root/a"));
    EXPECT_TRUE(scan.Tree.Exists("root/h/.hidden"));
    EXPECT_TRUE(scan.Tree.Exists("root/keep/x"));
    // The scan roots themselves stay, empty or not.
    EXPECT_TRUE(scan.Tree.Exists("root"));
    EXPECT_TRUE(scan.Tree.Exists("outside/d"));
    EXPECT_FALSE(scan.Tree.Exists("outside/d/x"));
    // Deepest first, since each folder is emptied only once its child has gone.
    const std::vector<std::string> removed = {
        scan.Tree.Path("root/a/b/c"), scan.Tree.Path("root/a/b"), scan.Tree.Path("root/a")};
    EXPECT_EQ(work.RemovedFolders(), removed);
}

TEST(FileWork, AMoveToAnotherFileSystemNeedsTheSpaceAndAFullDiskLosesNothing)
{
    TScanned scan;
    scan.Group({"k/small", "a/small"}, std::string(1000, 's'));
    scan.Group({"k/big", "a/big"}, std::string(3 << 20, 'b'));
    const std::string mountPoint = scan.Tree.AddFolder("mnt");
    // RunWithPrivateTmpfs runs the lambda on a tmpfs of its own at mountPoint; a result starting
    // with "SKIP: " means none could be made.
    std::string result = testing_support::RunWithPrivateTmpfs(mountPoint, [&]() -> std::string {
        std::string failures;
        auto expect = [&failures](bool ok, const std::string& what) {
            if (!ok) {
                failures += what + "; ";
            }
        };
        TFileWorkOptions options;
        options.Action = paMove;
        options.TargetFolder = mountPoint;
        options.KeepFolderStructure = false;
        // One file at a time: side by side, the big file's copy can take the last free
        // bytes while the small one is being written, and then both fail (and lose nothing).
        options.Workers = 1;
        TFileWork work(CollectWorkGroups(scan.Results.Finder), options);
        expect(work.CheckTarget().empty(), "the target check failed");
        // Across file systems a move copies, so it needs 1000 + (3 << 20) = 3146728 bytes.
        expect(work.NeededBytes() == 1000 + (3 << 20), "a move across needs the files' size");

        // Fill the file system but for a megabyte: the big file cannot arrive.
        platform::TDiskSpace space;
        // GetDiskSpace gives zero on success, hence the negation.
        expect(!platform::GetDiskSpace(mountPoint, space), "no free space known");
        int filler = ::open((mountPoint + "/filler").c_str(), O_WRONLY | O_CREAT, 0600);
        // Leaves one MiB free: the 1000-byte file fits, and the 3 MiB file cannot arrive.
        expect(filler >= 0 && ::posix_fallocate(filler, 0, space.AvailableBytes - (1 << 20)) == 0,
            "cannot fill the file system");
        ::close(filler);

        TRecorder recorder;
        work.Run(recorder);
        TWorkSummary summary = ApplyWorkResults(scan.Results.Finder, work, ErrorAddress);
        for (const TWorkItem& item : work.Items()) {
            const std::string& path = work.Groups()[item.Group].Files[item.File].Path;
            const bool big = path.find("big") != std::string::npos;
            expect(item.Result.Outcome == (big ? ioFailed : ioDone), path + " wrong outcome");
            expect(!big || item.Result.Code == ENOSPC, "not a full disk");
            expect(::access(path.c_str(), F_OK) == (big ? 0 : -1), path + " wrong place");
            expect(::access(item.Target.c_str(), F_OK) == (big ? -1 : 0),
                item.Target + " wrong place");
        }
        expect(ReadWhole(scan.Tree.Path("a/big")) == std::string(3 << 20, 'b'), "big changed");
        expect(ReadWhole(mountPoint + "/small") == std::string(1000, 's'), "small not moved");
        expect(Contains(summary.Lines,
                   "( code: 0x1C - No space left on device ):  " + scan.Tree.Path("a/big")),
            "the full disk is not listed");
        return failures;
    });
    if (result.rfind("SKIP: ", 0) == 0) {
        GTEST_SKIP() << "no private file system here: " << result;
    }
    EXPECT_EQ(result, "");
}

TEST(FileWork, AMoveSaysPerFileWhatTheTargetFileSystemCouldNotKeep)
{
    // The moved file carries an extended attribute, which the file set-up must give it before
    // the scan lists it.
    TScanned scan;
    TDGroup* group = scan.Results.NewGroup();
    const std::string kept = scan.Tree.AddFile("k/a.txt", "A");
    const std::string moved = scan.Tree.AddFile("a/a.txt", "A");
    ASSERT_EQ(::setxattr(moved.c_str(), "user.origin", "here", 4, 0), 0);
    scan.Results.Add(group, kept, false);
    scan.Results.Add(group, moved, true);
    const std::string mountPoint = scan.Tree.AddFolder("mnt");
    std::string result = testing_support::RunWithPrivateTmpfs(mountPoint, [&]() -> std::string {
        // The target takes no extended attributes, as FAT on a USB stick.
        class TNoAttributes : public platform::TSysCalls {
        public:
            // Every extended attribute write on the target fails as unsupported; the move must
            // still be done and log the attribute it lost.
            int FSetXattr(int, const char*, const void*, std::size_t, int) override
            {
                errno = EOPNOTSUPP;
                return -1;
            }
        } calls;
        platform::TScopedSysCalls scope(calls);
        TFileWorkOptions options;
        options.Action = paMove;
        options.TargetFolder = mountPoint;
        options.KeepFolderStructure = false;
        TFileWork work(CollectWorkGroups(scan.Results.Finder), options);
        TRecorder recorder;
        work.Run(recorder);
        std::string failures;
        if (work.Items().size() != 1 || work.Items()[0].Result.Outcome != ioDone) {
            failures += "the move was not done; ";
        }
        const std::string target = platform::JoinPath(mountPoint, "a.txt");
        if (::access(moved.c_str(), F_OK) == 0 || ReadWhole(target) != "A") {
            failures += "the file is not where it was moved to; ";
        }
        const std::string line = "File " + moved + " was moved to " + target +
            " without its extended attribute user.origin (" +
            platform::FileOperationErrorText(EOPNOTSUPP) + ")";
        if (recorder.Lines != std::vector<std::string> {line}) {
            failures += "the log holds " + std::to_string(recorder.Lines.size()) +
                " lines: " + (recorder.Lines.empty() ? "" : recorder.Lines[0]);
        }
        return failures;
    });
    if (result.rfind("SKIP: ", 0) == 0) {
        GTEST_SKIP() << "no private file system here: " << result;
    }
    EXPECT_EQ(result, "");
}

// ---- other programs at work on the same files ------------------------------------------------

// Lets every system call of a run through and, at the n-th of them, first runs a step once:
// another program acting between two steps of the work. The calls the step makes itself (and
// those of a second run made meanwhile) are neither counted nor stepped on.
class TStepAt : public platform::TSysCalls {
public:
    std::size_t At = 0; // 1-based; 0 never
    std::function<void()> Step;
    // Calls counted during the run, the step's own excluded; callers compare it with the step
    // number to know when the step lies past the end.
    std::size_t Calls() const { return FCount; }

    int Open(const char* path, int flags, mode_t mode) override
    {
        Before();
        return TSysCalls::Open(path, flags, mode);
    }
    ssize_t PRead(int fd, void* buffer, std::size_t count, off_t offset) override
    {
        Before();
        return TSysCalls::PRead(fd, buffer, count, offset);
    }
    ssize_t PWrite(int fd, const void* buffer, std::size_t count, off_t offset) override
    {
        Before();
        return TSysCalls::PWrite(fd, buffer, count, offset);
    }
    int Statx(int dirfd, const char* path, int flags, unsigned mask, struct statx* out) override
    {
        Before();
        return TSysCalls::Statx(dirfd, path, flags, mask, out);
    }
    int Fstat(int fd, struct stat* out) override
    {
        Before();
        return TSysCalls::Fstat(fd, out);
    }
    int Rename(const char* from, const char* to, unsigned flags) override
    {
        Before();
        return TSysCalls::Rename(from, to, flags);
    }
    int Unlink(const char* path) override
    {
        Before();
        return TSysCalls::Unlink(path);
    }
    int Link(const char* from, const char* to) override
    {
        Before();
        return TSysCalls::Link(from, to);
    }
    int Symlink(const char* target, const char* path) override
    {
        Before();
        return TSysCalls::Symlink(target, path);
    }
    ssize_t CopyFileRange(int inFd, off_t* inOffset, int outFd, off_t* outOffset, std::size_t count,
        unsigned flags) override
    {
        Before();
        return TSysCalls::CopyFileRange(inFd, inOffset, outFd, outOffset, count, flags);
    }
    char* RealPath(const char* path) override
    {
        Before();
        return TSysCalls::RealPath(path);
    }

private:
    // The counter is atomic, so calls from several threads each get their own number; FInStep
    // keeps the step's own calls from counting or stepping again.
    void Before()
    {
        if (FInStep) {
            return;
        }
        // Fires only at exactly At, so the step runs at most once per run.
        if (++FCount == At && Step) {
            FInStep = true;
            Step();
            FInStep = false;
        }
    }
    std::atomic<std::size_t> FCount {0};
    std::atomic<bool> FInStep {false};
};

// lstat and S_ISREG, so a link to a file with the content does not count.
bool IsRegularFileHolding(const std::string& path, const std::string& content)
{
    struct stat info { };
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ReadWhole(path) == content;
}

// Removes the files of a folder.
void EmptyFolder(const std::string& folder)
{
    // Subfolders stay, since unlink does not remove folders; "." and ".." fail to unlink and are
    // passed over.
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) {
        return;
    }
    while (struct dirent* entry = ::readdir(dir)) {
        ::unlink(platform::JoinPath(folder, entry->d_name).c_str());
    }
    ::closedir(dir);
}

// Empties the home trash (the test's own), so that trash names do not pile up over the many
// runs of one test.
void EmptyHomeTrash()
{
    for (const char* part : {"files", "info"}) {
        EmptyFolder(platform::HomeTrashFolder() + part);
    }
}

// Two equal files of 256 KiB, x/a.bin and y/a.bin, and a target folder; the home trash
// empty.
struct TRaceFiles {
    TTempTree Tree;
    // 256 KiB of bytes from seed 7.
    std::string Content = RandomBytes(256 << 10, 7);
    std::string Target;

    explicit TRaceFiles(const std::string& target = {})
    {
        EmptyHomeTrash();
        if (!target.empty()) {
            // The last run's moved file goes: a small file system of its own fills quickly.
            EmptyFolder(target);
        }
        Tree.AddFile("x/a.bin", Content);
        Tree.AddFile("y/a.bin", Content);
        // x is older than y; every test using these files keeps x in its run, and the
        // opposite-runs test also runs the reverse.
        Tree.SetTimes("x/a.bin", 1600000000, 1600000000);
        Tree.SetTimes("y/a.bin", 1700000000, 1700000000);
        Target = target.empty() ? Tree.AddFolder("target") : target;
    }
    bool StillInPlace() const
    {
        return IsRegularFileHolding(Tree.Path("x/a.bin"), Content) ||
            IsRegularFileHolding(Tree.Path("y/a.bin"), Content);
    }
};

// One run's results over the race files, keeping one and checking the other, as its scan
// listed them or as a project of equal files holds them.
struct TRunResults {
    TResults Scan;
    TDFinder Read;
    bool FromProject = false;

    TRunResults(const TRaceFiles& files, const char* kept, const char* checked, bool fromProject)
        : FromProject(fromProject)
    {
        TDGroup* group = Scan.NewGroup();
        Scan.Add(group, files.Tree.Path(kept), false);
        Scan.Add(group, files.Tree.Path(checked), true);
        if (fromProject && !ReadBackAsProject(Scan.Finder, Read, 0)) {
            Read.ClearResults(false);
        }
    }
    TDFinder& Finder() { return FromProject ? Read : Scan.Finder; }
};

TFileWorkOptions RaceOptions(TPerformAction action, const std::string& target)
{
    TFileWorkOptions options;
    options.Action = action;
    options.TargetFolder = target;
    options.KeepFolderStructure = false;
    // One worker, so the calls come in one order and step n is the same moment in each run.
    options.Workers = 1;
    return options;
}

// Runs the action on the finder's checked file with the step at the at-th system call. Gives
// the number of calls the run made and the checked file's outcome.
std::size_t RunSteppedAt(TDFinder& finder, const TFileWorkOptions& options, std::size_t at,
    const std::function<void()>& step, TItemResult* outcome = nullptr)
{
    TStepAt stepper;
    stepper.At = at;
    stepper.Step = step;
    TFileWork work(CollectWorkGroups(finder), options);
    TRecorder recorder;
    {
        // The stepper applies only while the work runs; ApplyWorkResults makes real calls.
        platform::TScopedSysCalls calls(stepper);
        work.Run(recorder);
    }
    if (outcome) {
        *outcome = work.Items().empty() ? TItemResult() : work.Items()[0].Result;
    }
    ApplyWorkResults(finder, work, ErrorAddress);
    return stepper.Calls();
}

// Failures gathered as text, so that a check can run in a child process on a file system of
// its own.
struct TFailures {
    std::string Text;
    void Expect(bool ok, const std::string& what)
    {
        if (!ok) {
            Text += what + "; ";
        }
    }
};

// A new version of y/a.bin, with other bytes of the same length and its listed times, is saved
// over it as editors and sync tools save (written beside it, then renamed over it) at every
// step of the run in turn. The new version stays under its name, and the kept copy stays.
std::string SaveOverAtEveryStep(
    TPerformAction action, bool fromProject, const std::string& target = {})
{
    TFailures failures;
    // Runs again with the save at step 1, 2 and on. For an undisturbed run of N calls, steps 1 to
    // N each save over, and run N + 1 saves nothing and must do its work.
    for (std::size_t at = 1;; ++at) {
        TRaceFiles files(target);
        TRunResults run(files, "x/a.bin", "y/a.bin", fromProject);
        // A seed per step, starting at 101, gives each new version bytes of its own, apart from
        // the race files' seed 7.
        const std::string fresh = RandomBytes(files.Content.size(), std::uint32_t(at) + 100);
        const std::string path = files.Tree.Path("y/a.bin");
        const auto save = [&] {
            // Written beside and renamed over, so y/a.bin becomes another file carrying the listed
            // times.
            const std::string beside = files.Tree.AddFile("y/.a.bin.new", fresh);
            files.Tree.SetTimes("y/.a.bin.new", 1700000000, 1700000000);
            failures.Expect(::rename(beside.c_str(), path.c_str()) == 0, "cannot save over");
        };
        TItemResult outcome;
        const std::size_t calls =
            RunSteppedAt(run.Finder(), RaceOptions(action, files.Target), at, save, &outcome);
        const std::string step = "step " + std::to_string(at) + " of " + std::to_string(calls);
        if (at > calls) {
            // Nothing was saved over: the run did its work.
            failures.Expect(outcome.Outcome == ioDone,
                step + ": the undisturbed run failed: " + std::to_string(outcome.Code) + " " +
                    outcome.Reason);
            // A run of five calls or fewer would leave few steps to test.
            failures.Expect(calls > 5, "too few steps");
            break;
        }
        // Whatever the work did, the saved version must be a regular file under its name and the
        // kept copy unchanged.
        failures.Expect(IsRegularFileHolding(path, fresh), step + ": the new version is gone");
        failures.Expect(
            IsRegularFileHolding(files.Tree.Path("x/a.bin"), files.Content), step + ": kept copy");
    }
    return failures.Text;
}

// Two runs of the program on one pair with opposite checks: the first keeps x and destroys y,
// the second keeps y and destroys x. The second runs whole between two steps of the first, at
// every step in turn; a copy always stays in place.
std::string TwoOppositeRuns(TPerformAction action, bool fromProject)
{
    TFailures failures;
    for (std::size_t at = 1;; ++at) {
        // Fresh files for each step; the two runs' results are built over them with opposite
        // checks.
        TRaceFiles files;
        TRunResults first(files, "x/a.bin", "y/a.bin", fromProject);
        TRunResults second(files, "y/a.bin", "x/a.bin", fromProject);
        const auto secondRun = [&] {
            // At 0 never steps, so the second run goes undisturbed, inside the first run's step.
            RunSteppedAt(second.Finder(), RaceOptions(action, files.Target), 0, nullptr);
        };
        TItemResult outcome;
        const std::size_t calls = RunSteppedAt(
            first.Finder(), RaceOptions(action, files.Target), at, secondRun, &outcome);
        const std::string step = "step " + std::to_string(at) + " of " + std::to_string(calls);
        failures.Expect(files.StillInPlace(), step + ": both copies left their places");
        if (at > calls) {
            failures.Expect(outcome.Outcome == ioDone, step + ": the undisturbed run failed");
            break;
        }
    }
    return failures.Text;
}

std::string RaceName(TPerformAction action, bool fromProject)
{
    return ActionName(action) + (fromProject ? ", results read from a project" : ", scan results");
}

TEST(FileWork, AFileSavedOverItsNameAtAnyStepOfTheWorkIsNeverDestroyed)
{
    for (const TPerformAction action : {paDelete, paRecycleBin, paSymbolicLinks, paMove}) {
        for (const bool fromProject : {false, true}) {
            SCOPED_TRACE(RaceName(action, fromProject));
            EXPECT_EQ(SaveOverAtEveryStep(action, fromProject), "");
        }
    }
}

TEST(FileWork, AFileSavedOverItsNameWhileItIsCopiedToAnotherFileSystemIsNeverDestroyed)
{
    TTempTree tree;
    const std::string mountPoint = tree.AddFolder("mnt");
    const std::string result = testing_support::RunWithPrivateTmpfs(
        mountPoint, [&] { return SaveOverAtEveryStep(paMove, false, mountPoint); });
    if (result.rfind("SKIP: ", 0) == 0) {
        GTEST_SKIP() << "no private file system here: " << result;
    }
    EXPECT_EQ(result, "");
}

TEST(FileWork, TwoRunsThatEachKeepTheFileTheOtherDestroysNeverDestroyBoth)
{
    for (const TPerformAction action : {paDelete, paRecycleBin, paSymbolicLinks, paMove}) {
        for (const bool fromProject : {false, true}) {
            SCOPED_TRACE(RaceName(action, fromProject));
            EXPECT_EQ(TwoOppositeRuns(action, fromProject), "");
        }
    }
}

TEST(FileWork, AClaimedFileThatCannotGoBackIsNamedInTheLog)
{
    // The kept copy goes while the checked file is being claimed, so the claimed file must go
    // back; a new file takes its name meanwhile, so it cannot.
    for (const TPerformAction action : {paDelete, paRecycleBin, paMove, paSymbolicLinks}) {
        SCOPED_TRACE(ActionName(action));
        TRaceFiles files;
        TRunResults run(files, "x/a.bin", "y/a.bin", false);
        const std::string path = files.Tree.Path("y/a.bin");
        TFaults faults;
        bool done = false;
        // Used as a hook: it never fails a call and only acts at the two moments.
        faults.Fault = [&](const std::string& op, const std::string& at) {
            // The first rename of the checked file is its claim.
            if (!done && op == "rename" && at == path) {
                done = true;
                // Just before the claim: the kept copy goes, and once the claim is made a new
                // file takes the checked file's name.
                ::unlink(files.Tree.Path("x/a.bin").c_str());
            }
            // Going back renames onto the name; the new file is made just before that.
            if (done && op == "rename-to" && at == path) {
                // The file cannot go back: someone's new file has the name now.
                files.Tree.AddFile("y/a.bin", "someone's new file");
            }
            return 0;
        };
        TFileWork work(CollectWorkGroups(run.Finder()), RaceOptions(action, files.Target));
        TRecorder recorder;
        {
            platform::TScopedSysCalls calls(faults);
            work.Run(recorder);
        }
        ASSERT_EQ(work.Items().size(), 1u);
        EXPECT_EQ(work.Items()[0].Result.Outcome, ioFailed);
        EXPECT_EQ(work.Items()[0].Result.Reason, NoKeptCopyReason);
        EXPECT_EQ(files.Tree.ReadFile("y/a.bin"), "someone's new file");
        // The checked file is still there, under the name the log gives.
        std::string named;
        for (const std::string& line : recorder.Lines) {
            // The naming line ends with the path where the file is, followed by one closing
            // character, which pop_back removes.
            if (line.find(path) != std::string::npos &&
                (line.find("kept under the name ") != std::string::npos ||
                    line.find("in the trash as ") != std::string::npos)) {
                named = line.substr(line.rfind(' ') + 1);
                named.pop_back();
            }
        }
        ASSERT_FALSE(named.empty()) << "no line names where the file is";
        EXPECT_EQ(ReadWhole(named), files.Content) << named;
    }
}

// ---- trash folders -----------------------------------------------------------------------------

TEST(FileWork, AFileInATrashIsNeverTrashedAgainNorCountedAsTheKeptCopy)
{
    TTempTree tree;
    const std::string mountPoint = tree.AddFolder("drive");
    const std::string result = testing_support::RunWithPrivateTmpfs(mountPoint, [&] {
        TFailures failures;
        const std::string live = mountPoint + "/y/d.bin";
        const auto make = [&](const std::string& content) {
            ::mkdir((mountPoint + "/y").c_str(), 0700);
            WriteWhole(live, content);
        };
        // A copy of the file in the drive's own trash, and the live file back in place.
        make("the bytes");
        platform::TTrashedItem trashed;
        // On the private drive the file goes to the drive's own trash, a ".Trash-" folder at its
        // top.
        failures.Expect(platform::MoveToTrash(live, nullptr, &trashed) == 0, "cannot trash");
        failures.Expect(trashed.File.find("/.Trash-") != std::string::npos, "not the drive's");
        // The live file made again, with the same bytes as the trashed copy.
        make("the bytes");
        // The restore information as it is now, so a refused run can be shown to leave it
        // untouched.
        const std::string info = ReadWhole(trashed.Info);

        struct TCase {
            const char* Name;
            TPerformAction Action;
            bool KeepTrashed;
            TItemOutcome Outcome;
            std::string Reason;
        };
        const std::vector<TCase> cases = {
            {"the trashed copy checked, to the trash", paRecycleBin, false, ioFailed,
                InTrashReason},
            {"the trashed copy kept, to the trash", paRecycleBin, true, ioFailed,
                KeptCopyInTrashReason},
            {"the trashed copy kept, for good", paDelete, true, ioFailed, KeptCopyInTrashReason},
            {"the trashed copy kept, links", paSymbolicLinks, true, ioFailed,
                KeptCopyInTrashReason},
            {"the trashed copy kept, move", paMove, true, ioFailed, KeptCopyInTrashReason},
            {"the trashed copy checked, for good", paDelete, false, ioDone, ""},
        };
        for (const TCase& c : cases) {
            TResults results;
            TDGroup* group = results.NewGroup();
            // KeepTrashed lists the trashed copy as kept and the live file as checked; otherwise
            // the other way round.
            results.Add(group, c.KeepTrashed ? trashed.File : live, false);
            results.Add(group, c.KeepTrashed ? live : trashed.File, true);
            TFileWorkOptions options = RaceOptions(c.Action, mountPoint);
            options.TargetFolder = mountPoint + "/target";
            ::mkdir(options.TargetFolder.c_str(), 0700);
            TFileWork work(CollectWorkGroups(results.Finder), options);
            TRecorder recorder;
            work.Run(recorder);
            const TItemResult& got = work.Items()[0].Result;
            const std::string name = std::string(c.Name) + ": ";
            failures.Expect(got.Outcome == c.Outcome, name + "outcome");
            failures.Expect(got.Reason == c.Reason, name + "reason " + got.Reason);
            failures.Expect(ReadWhole(live) == "the bytes", name + "the live file");
            if (c.Outcome != ioDone) {
                failures.Expect(ReadWhole(trashed.File) == "the bytes", name + "the trashed file");
                failures.Expect(ReadWhole(trashed.Info) == info, name + "its restore information");
            } else {
                // Deleting the trashed copy for good takes its restore information along.
                failures.Expect(!Exists(trashed.Info), name + "its restore information stayed");
            }
        }
        return failures.Text;
    });
    if (result.rfind("SKIP: ", 0) == 0) {
        GTEST_SKIP() << "no private file system here: " << result;
    }
    EXPECT_EQ(result, "");
}

// A file deleted for good from the trash's files/ takes its info file along, so the trash lists
// no entry that holds nothing; when the info file cannot be removed, the log says so and the
// file still counts as deleted, since it is gone. Another item's info file never goes.
TEST(FileWork, AFileDeletedForGoodFromTheTrashTakesItsInfoFileAlong)
{
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "the info file cannot be removed" : "the info file goes");
        EmptyHomeTrash();
        TTempTree tree;
        const std::string kept = tree.AddFile("x/d.bin", "the bytes");
        platform::TTrashedItem trashed;
        ASSERT_EQ(
            platform::MoveToTrash(tree.AddFile("y/d.bin", "the bytes"), nullptr, &trashed), 0);
        platform::TTrashedItem other;
        // A second trashed item whose info file must never go.
        ASSERT_EQ(platform::MoveToTrash(tree.AddFile("z/d.bin", "other"), nullptr, &other), 0);
        TResults results;
        TDGroup* group = results.NewGroup();
        results.Add(group, kept, false);
        results.Add(group, trashed.File, true);
        TFileWork work(CollectWorkGroups(results.Finder), RaceOptions(paDelete, tree.Root()));
        TFaults faults;
        faults.Fault = [&](const std::string& op, const std::string& path) {
            // When refused, only removing the checked item's info file fails.
            return refused && op == "unlink" && path == trashed.Info ? EACCES : 0;
        };
        TRecorder recorder;
        {
            platform::TScopedSysCalls calls(faults);
            work.Run(recorder);
        }
        EXPECT_EQ(work.Items()[0].Result.Outcome, ioDone);
        EXPECT_FALSE(Exists(trashed.File));
        EXPECT_EQ(Exists(trashed.Info), refused);
        EXPECT_EQ(Contains(recorder.Lines, "could not be removed ( code: 0x0D - Permission denied"),
            refused);
        EXPECT_EQ(ReadWhole(other.File), "other");
        EXPECT_TRUE(Exists(other.Info));
        EXPECT_EQ(ReadWhole(kept), "the bytes");
    }
}

// Protection's scan and Perform know a trash by one test: a real scan of a drive leaves out
// exactly the files that Perform refuses to trash as lying in the trash already (the trash
// folders at the drive's top folder, this program's own among them, whatever part of them);
// a copy of a stick's trash kept deeper down is scanned and can be trashed like any file.
TEST(FileWork, AScanLeavesOutExactlyTheFilesPerformKnowsToLieInATrash)
{
    TTempTree tree;
    const std::string mountPoint = tree.AddFolder("drive");
    const std::string result = testing_support::RunWithPrivateTmpfs(mountPoint, [&] {
        TFailures failures;
        std::string top;
        // The drive's real path, so paths compare with those the scan and the trash give.
        if (platform::RealPath(mountPoint, top) != 0) {
            return std::string("the drive cannot be resolved");
        }
        top += "/";
        const std::string id = std::to_string(::getuid());
        const std::string other = std::to_string(::getuid() + 1);
        const std::string bytes = "the bytes";
        const auto make = [&](const std::string& relative) {
            const std::string path = top + relative;
            std::filesystem::create_directories(platform::ParentFolder(path));
            WriteWhole(path, bytes);
            return path;
        };
        // Where this program trashes files of the drive: the user's own trash folder, and the
        // user's folder of a shared one.
        platform::TTrashedItem own;
        failures.Expect(platform::MoveToTrash(make("y/d.bin"), nullptr, &own) == 0, "trashing");
        ::mkdir((top + ".Trash").c_str(), 0700);
        ::chmod((top + ".Trash").c_str(), 01777);
        // With .Trash made at the top with the sticky bit (01777), the next file goes to the
        // user's own folder inside it, a shared trash.
        platform::TTrashedItem shared;
        failures.Expect(platform::MoveToTrash(make("z/d.bin"), nullptr, &shared) == 0,
            "trashing into the shared trash");
        failures.Expect(own.File.find("/.Trash-" + id + "/files/") != std::string::npos &&
                shared.File.find("/.Trash/" + id + "/files/") != std::string::npos,
            "not trashed into the drive's trash folders: " + own.File + ", " + shared.File);
        // A copy of a stick's trash in a backup, beside the drive's own trash folders.
        const std::vector<std::string> copied = {"backup/stick/.Trash-" + id + "/files/d.bin",
            "backup/stick/.Trash-" + id + "/info/d.bin.trashinfo",
            "backup/stick/.Trash/" + id + "/files/sub/d.bin"};
        // Names near the trash folders: some lie inside them and some only look alike. The scan
        // decides which, and Perform must agree file by file.
        const std::vector<std::string> more = {"live/d.bin", "x/d.bin", ".Trash-" + id + "/d.bin",
            ".Trash-" + id + "/info/e.bin.trashinfo", ".Trash-" + other + "/files/d.bin",
            ".Trash/d.bin", ".Trash-x/d.bin", "x/.Trash/d.bin", "Trash-" + id + "/files/d.bin"};
        for (const std::vector<std::string>& list : {copied, more}) {
            for (const std::string& relative : list) {
                make(relative);
            }
        }
        // Every file of those bytes on the drive.
        std::set<std::string> all;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(top)) {
            if (entry.is_regular_file() && ReadWhole(entry.path().string()) == bytes) {
                all.insert(entry.path().string());
            }
        }

        TSettings settings = TSettings::Defaults();
        // Protection of system files on, which makes the scan leave out the trash folders.
        settings.ProtectSysFiles = true;
        scan_test::TScanRun scan(settings);
        scan.AddFolder(top);
        scan.Run();
        std::set<std::string> scanned;
        for (const TDImage* file : scan.Finder.Files) {
            scanned.insert(file->FullPath());
        }
        for (const std::string& relative : copied) {
            failures.Expect(scanned.contains(top + relative), relative + " not scanned");
        }
        // The trashed files exist on the drive but are left out of the scan.
        for (const std::string& path : {own.File, shared.File}) {
            failures.Expect(all.contains(path) && !scanned.contains(path), path + " scanned");
        }

        // Every one of them checked, to the trash, but a kept copy.
        const std::string kept = top + "live/d.bin";
        TResults results;
        TDGroup* group = results.NewGroup();
        results.Add(group, kept, false);
        for (const std::string& path : all) {
            if (path != kept) {
                results.Add(group, path, true);
            }
        }
        // Eight workers, so the agreement must hold with files worked on side by side.
        TFileWorkOptions options = RaceOptions(paRecycleBin, top);
        options.Workers = 8;
        TFileWork work(CollectWorkGroups(results.Finder), options);
        TRecorder recorder;
        work.Run(recorder);
        for (const TWorkItem& item : work.Items()) {
            const std::string& path = work.Groups()[item.Group].Files[item.File].Path;
            const TItemResult& got = item.Result;
            if (scanned.contains(path)) {
                failures.Expect(got.Outcome == ioDone && !Exists(path),
                    path + " was scanned but not trashed: " + got.Reason);
            } else {
                failures.Expect(got.Outcome == ioFailed && got.Reason == InTrashReason &&
                        ReadWhole(path) == bytes,
                    path +
                        " was left out of the scan but not refused as in the trash: " + got.Reason);
            }
        }
        return failures.Text;
    });
    if (result.rfind("SKIP: ", 0) == 0) {
        GTEST_SKIP() << "no private file system here: " << result;
    }
    EXPECT_EQ(result, "");
}

// ---- names
// ---------------------------------------------------------------------------------------

TEST(FileWork, AFileWithTheLongestNameCanBeReplacedByALinkAndMovedAndNoLinkGetsThePathHint)
{
    // 251 + 4 = 255 bytes, the most one name may have.
    const std::string name = std::string(251, 'n') + ".bin";
    ASSERT_EQ(name.size(), 255u);
    for (const TPerformAction action : {paSymbolicLinks, paDelete, paMove}) {
        SCOPED_TRACE(ActionName(action));
        TScanned scan;
        scan.Group({"a/" + name, "b/" + name}, "the bytes");
        TFileWork work(CollectWorkGroups(scan.Results.Finder), scan.Options(action));
        TRecorder recorder;
        work.Run(recorder);
        TWorkSummary summary = ApplyWorkResults(scan.Results.Finder, work, ErrorAddress);
        EXPECT_EQ(work.Items()[0].Result.Outcome, ioDone) << work.Items()[0].Result.Code;
        EXPECT_FALSE(summary.PathHint);
        // Only a link leaves the name in place.
        EXPECT_EQ(IsLink(scan.Tree.Path("b/" + name)), action == paSymbolicLinks);
        EXPECT_EQ(scan.Tree.Exists("b/" + name), action == paSymbolicLinks);
        EXPECT_EQ(scan.Tree.ReadFile("a/" + name), "the bytes");
    }

    // A name the file system refuses as too long is said so, without the hint about the
    // destination path, which links have none of.
    TScanned scan;
    scan.Group({"a/x.txt", "b/x.txt"}, "the bytes");
    TFaults faults;
    // Every link refused as too long.
    faults.Fault = [](const std::string& op, const std::string&) {
        return op == "symlink" ? ENAMETOOLONG : 0;
    };
    TFileWork work(CollectWorkGroups(scan.Results.Finder), scan.Options(paSymbolicLinks));
    TRecorder recorder;
    {
        platform::TScopedSysCalls calls(faults);
        work.Run(recorder);
    }
    TWorkSummary summary = ApplyWorkResults(scan.Results.Finder, work, ErrorAddress);
    EXPECT_TRUE(Contains(recorder.Lines, "( code: 0x24 - File name too long )."));
    EXPECT_EQ(summary.ErrorCount, 1);
    // No hint about the destination path and no advice about folder structure, since a link has no
    // destination path.
    EXPECT_FALSE(summary.PathHint);
    EXPECT_FALSE(Contains(summary.Lines, "Keep folder structure"));
    EXPECT_EQ(scan.Tree.ReadFile("b/x.txt"), "the bytes");
}

// ---- drives that are not like a disk ---------------------------------------------------------

using testing_support::TDriveImage;
using testing_support::TDriveKind;

// Every line of the run and of its summary that names path.
std::vector<std::string> LinesNaming(
    const TRecorder& recorder, const TWorkSummary& summary, const std::string& path)
{
    std::vector<std::string> lines;
    for (const std::vector<std::string>* list : {&recorder.Lines, &summary.Lines}) {
        for (const std::string& line : *list) {
            if (line.find(path) != std::string::npos) {
                lines.push_back(line);
            }
        }
    }
    return lines;
}

// A drive that cannot hold symbolic links refuses each link, as exFAT and FAT do through their
// FUSE drivers (not implemented) and the kernel's FAT does (not permitted): each file's failure
// is said once, in words, and the file stays as it was with nothing left beside it.
TEST(FileWork, LinksOnADriveThatCannotHoldThemFailOnceEachInWordsAndLeaveNothing)
{
    struct TCase {
        const char* Label;
        std::optional<TDriveKind> Drive; // a real stick, else the error the seam gives
        int Error;
    };
    const std::vector<TCase> cases = {
        {"an exFAT stick", TDriveKind::dkExfat, 0},
        {"a FAT stick through FUSE", TDriveKind::dkFat, 0},
        {"not permitted", std::nullopt, EPERM},
        {"not implemented", std::nullopt, ENOSYS},
        {"not supported", std::nullopt, EOPNOTSUPP},
    };
    std::string skipped;
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Label);
        TScanned scan;
        std::unique_ptr<TDriveImage> drive;
        std::string base;
        // A real stick is made as an image; when none can be made, the case is noted and the test
        // is skipped at the end.
        if (test.Drive) {
            drive = std::make_unique<TDriveImage>(*test.Drive, scan.Tree.Root());
            if (!drive->Unavailable().empty()) {
                skipped += std::string(test.Label) + ": " + drive->Unavailable() + "; ";
                continue;
            }
            // The stick's files lie below drive/ in the tree.
            base = "drive/";
        }
        scan.Group({base + "a/x.txt", base + "b/x.txt", base + "c/x.txt"}, "A");
        TFileWork work(CollectWorkGroups(scan.Results.Finder), scan.Options(paSymbolicLinks));
        TRecorder recorder;
        TFaults faults;
        faults.Fault = [&test](const std::string& op, const std::string&) {
            return op == "symlink" ? test.Error : 0;
        };
        {
            std::optional<platform::TScopedSysCalls> calls;
            // The fault seam is used only for the cases without a real stick.
            if (!test.Drive) {
                calls.emplace(faults);
            }
            work.Run(recorder);
        }
        TWorkSummary summary = ApplyWorkResults(scan.Results.Finder, work, ErrorAddress);
        // Two errors, one for b and one for c.
        EXPECT_EQ(summary.ErrorCount, 2);
        for (const char* relative : {"b/x.txt", "c/x.txt"}) {
            const std::string file = scan.Tree.Path(base + relative);
            const std::vector<std::string> lines = LinesNaming(recorder, summary, file);
            // Each file is named exactly once across run and summary lines.
            ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
            EXPECT_NE(lines[0].find("this drive cannot hold links"), std::string::npos) << lines[0];
            EXPECT_EQ(scan.Tree.ReadFile(base + relative), "A");
            EXPECT_FALSE(IsLink(file));
            EXPECT_FALSE(Exists(TemporaryOf(file)));
            EXPECT_TRUE(scan.Results.Holds(file));
        }
    }
    if (!skipped.empty()) {
        GTEST_SKIP() << skipped;
    }
}

// Files on a drive mounted read-only (a squashfs image) are refused before anything is tried,
// for every action that would change them, each with the reason in words: the Recycle Bin has no
// question about deleting them for good, and a move makes no folder for them in the target. The
// files elsewhere are worked on, and a copy from the drive works.
TEST(FileWork, FilesOnAReadOnlyDriveAreRefusedUpFrontAndACopyFromItWorks)
{
    // Every folder below base that leads to each of the files, and the files.
    const auto pathsTo = [](const std::string& base, const std::vector<std::string>& files) {
        // Each path prefix of every file, starting below base, joined with "/", so a target tree
        // can be compared as a set.
        std::set<std::string> paths;
        for (const std::string& file : files) {
            std::string path = platform::WithoutTrailingSlashes(base);
            for (const std::string& part : platform::SplitText(file, '/')) {
                path += "/" + part;
                paths.insert(path);
            }
        }
        return paths;
    };
    std::string skipped;
    // real uses a squashfs image of content; otherwise the seam says content's drive is read-only.
    for (const bool real : {true, false}) {
        for (const TPerformAction action :
            {paRecycleBin, paDelete, paMove, paSymbolicLinks, paCopy}) {
            SCOPED_TRACE(std::string(real ? "a squashfs image, " : "a drive said read-only, ") +
                ActionName(action));
            TScanned scan;
            for (const char* name : {"content/k/x", "content/a/x", "content/b/x"}) {
                scan.Tree.AddFile(name, "R");
            }
            std::unique_ptr<TDriveImage> image;
            std::unique_ptr<testing_support::TReadOnlyOwnDrive> seam;
            std::string top;
            if (real) {
                image = std::make_unique<TDriveImage>(
                    TDriveKind::dkSquashfs, scan.Tree.Root(), scan.Tree.Path("content"));
                if (!image->Unavailable().empty()) {
                    // Without an image, the remaining actions for it are skipped, and the seam's
                    // pass still runs.
                    skipped = image->Unavailable();
                    break;
                }
                top = image->Top();
            } else {
                seam =
                    std::make_unique<testing_support::TReadOnlyOwnDrive>(scan.Tree.Path("content"));
                top = seam->Top();
            }
            std::optional<platform::TScopedSysCalls> calls;
            if (seam) {
                calls.emplace(*seam);
            }
            TDGroup* group = scan.Results.NewGroup();
            scan.Results.Add(group, top + "k/x", false);
            scan.Results.Add(group, top + "a/x", true);
            scan.Results.Add(group, top + "b/x", true);
            // A group on the writable tree that must be worked on.
            scan.Group({"w/k/y", "w/a/y"}, "W");

            TFileWorkOptions options = scan.Options(action);
            options.KeepFolderStructure = true;
            TFileWork work(CollectWorkGroups(scan.Results.Finder), options);
            TRecorder recorder;
            // Read-only files are refused up front, so there is no question about deleting them
            // for good.
            if (action == paRecycleBin) {
                EXPECT_FALSE(work.HasNonRecyclableFiles());
            }
            work.Run(recorder);
            // The seam ends before the checks read the files.
            calls.reset();

            const std::string reason = "the drive at " + top + " is read-only";
            for (const TWorkItem& item : work.Items()) {
                const std::string& path = work.Groups()[item.Group].Files[item.File].Path;
                if (path.rfind(top, 0) == 0 && action != paCopy) {
                    EXPECT_EQ(item.Result.Outcome, ioFailed) << path;
                    EXPECT_EQ(item.Result.Reason, reason) << path;
                } else {
                    EXPECT_EQ(item.Result.Outcome, ioDone) << path << " " << item.Result.Code;
                }
            }
            // Refusals come as reasons, never as log lines.
            EXPECT_TRUE(recorder.Lines.empty()) << ::testing::PrintToString(recorder.Lines);
            for (const std::string& file : {top + "a/x", top + "b/x"}) {
                EXPECT_EQ(ReadWhole(file), "R") << file;
                EXPECT_FALSE(IsLink(file)) << file;
            }
            // Only what was moved or copied is in the target, with the folders it needs.
            std::set<std::string> expected;
            if (action == paMove || action == paCopy) {
                expected = pathsTo(options.TargetFolder, {scan.Tree.Path("w/a/y")});
            }
            if (action == paCopy) {
                for (const std::string& path :
                    pathsTo(options.TargetFolder, {top + "a/x", top + "b/x"})) {
                    expected.insert(path);
                }
            }
            std::set<std::string> found;
            for (const auto& entry :
                std::filesystem::recursive_directory_iterator(options.TargetFolder)) {
                found.insert(entry.path().string());
            }
            EXPECT_EQ(found, expected);
        }
    }
    if (!skipped.empty()) {
        GTEST_SKIP() << skipped;
    }
}

// A move that is refused for every file (files in a sticky folder that belong to another user,
// or a file system that refuses the rename) makes no folder in the target that stays empty, nor
// does a copy that fails; a folder that received a file stays.
TEST(FileWork, AFolderMadeInTheTargetForAFileThatDidNotArriveIsRemovedAgain)
{
    struct TCase {
        const char* Label;
        TPerformAction Action;
        // The faults, given the path of the checked file that is to fail.
        std::function<int(const std::string& op, const std::string& path)> Fault;
    };
    const std::vector<TCase> cases = {
        {"a move refused at the claim", paMove,
            [](const std::string& op, const std::string& path) {
                return op == "rename" && path.find("/refused/") != std::string::npos ? EPERM : 0;
            }},
        {"a copy whose last step fails", paCopy,
            [](const std::string& op, const std::string& path) {
                return op == "rename-to" && path.find("/refused/") != std::string::npos ? EACCES
                                                                                        : 0;
            }},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Label);
        TScanned scan;
        // k/x is kept and the two refused/ files are checked; in a second group, moved/y must
        // arrive.
        scan.Group({"k/x", "refused/deep/x", "refused/deep/er/x"}, "A");
        scan.Group({"k/y", "moved/y"}, "B");
        TFileWorkOptions options = scan.Options(test.Action);
        options.KeepFolderStructure = true;
        TFileWork work(CollectWorkGroups(scan.Results.Finder), options);
        TRecorder recorder;
        TFaults faults;
        faults.Fault = test.Fault;
        {
            platform::TScopedSysCalls calls(faults);
            work.Run(recorder);
        }
        std::set<std::string> found;
        for (const auto& entry :
            std::filesystem::recursive_directory_iterator(options.TargetFolder)) {
            found.insert(entry.path().string());
        }
        std::set<std::string> expected;
        // Only the folders leading to moved/y, and moved/y itself, below the target.
        std::string path = platform::WithoutTrailingSlashes(options.TargetFolder);
        for (const std::string& part : platform::SplitText(scan.Tree.Path("moved/y"), '/')) {
            path += "/" + part;
            expected.insert(path);
        }
        EXPECT_EQ(found, expected);
        EXPECT_EQ(scan.Tree.ReadFile("refused/deep/x"), "A");
        EXPECT_EQ(scan.Tree.ReadFile("refused/deep/er/x"), "A");
    }
}

// A stick pulled out while a file of it is moved to another drive, as its bytes are read or
// once they are copied: the move is said to have failed because the source could not be read,
// never as a change of the file; the target keeps no copy and no folder made for it.
TEST(FileWork, AStickPulledOutDuringAMoveIsSaidAsASourceThatCouldNotBeRead)
{
    // Pulls the stick the first time the work reaches the moment.
    class TPullAt : public platform::TSysCalls {
    public:
        TDriveImage* Drive = nullptr;
        bool Copied = false; // once the bytes are copied (the copy is flushed), else at a read
        ssize_t CopyFileRange(int inFd, off_t* inOffset, int outFd, off_t* outOffset,
            std::size_t count, unsigned flags) override
        {
            Pull(false);
            return TSysCalls::CopyFileRange(inFd, inOffset, outFd, outOffset, count, flags);
        }
        ssize_t PRead(int fd, void* buffer, std::size_t count, off_t offset) override
        {
            Pull(false);
            return TSysCalls::PRead(fd, buffer, count, offset);
        }
        int Fsync(int fd) override
        {
            Pull(true);
            return TSysCalls::Fsync(fd);
        }

    private:
        void Pull(bool copied)
        {
            // Pulls only once: exchange clears Drive before Pull runs, so a later call never pulls
            // again.
            if (Drive != nullptr && copied == Copied) {
                std::exchange(Drive, nullptr)->Pull();
            }
        }
    };
    std::string skipped;
    for (const TDriveKind kind : {TDriveKind::dkExfat, TDriveKind::dkNtfs}) {
        for (const bool copied : {false, true}) {
            SCOPED_TRACE(std::string(testing_support::DriveKindName(kind)) +
                (copied ? ", once copied" : ", while read"));
            TScanned scan;
            TDriveImage drive(kind, scan.Tree.Root());
            if (!drive.Unavailable().empty()) {
                skipped += drive.Unavailable() + "; ";
                break;
            }
            scan.Group({"drive/k/x.bin", "drive/a/x.bin"}, std::string(200000, 'x'));
            TFileWorkOptions options = scan.Options(paMove);
            options.KeepFolderStructure = true;
            TFileWork work(CollectWorkGroups(scan.Results.Finder), options);
            ASSERT_EQ(work.CheckTarget(), "");
            TRecorder recorder;
            TPullAt pull;
            pull.Drive = &drive;
            pull.Copied = copied;
            {
                platform::TScopedSysCalls calls(pull);
                work.Run(recorder);
            }
            TWorkSummary summary = ApplyWorkResults(scan.Results.Finder, work, ErrorAddress);
            ASSERT_EQ(work.Items().size(), 1u);
            const TItemResult& result = work.Items()[0].Result;
            EXPECT_EQ(result.Outcome, ioFailed);
            EXPECT_EQ(result.Reason.rfind("the source could not be read: ", 0), 0u)
                << result.Reason << " " << result.Code;
            EXPECT_TRUE(Contains(summary.Lines, "Cannot move ( the source could not be read: "))
                << ::testing::PrintToString(summary.Lines);
            // The pulled stick must not be taken for a file that changed during the copy.
            EXPECT_FALSE(Contains(summary.Lines, "changed while it was copied"));
            // Neither a partial copy nor a folder made for it stays.
            EXPECT_TRUE(std::filesystem::is_empty(options.TargetFolder));
            EXPECT_TRUE(scan.Results.Holds(scan.Tree.Path("drive/a/x.bin")));
        }
    }
    if (!skipped.empty()) {
        GTEST_SKIP() << skipped;
    }
}

} // namespace
