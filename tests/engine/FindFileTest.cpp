/*
 * Tests TFindFile, the folder walker, against small trees built on disk: which names, attributes
 * and file types it reports, which protected, filtered, linked, pseudo or unreadable folders it
 * leaves out and where it records them, and the breadth-first byte order it reports in, with or
 * without listing threads. The fixture owns a TTempTree, places made-up protected folders inside
 * it through TreeFolders, and its helpers set the roots, hook OnNewFileEvent and run Execute,
 * turning what is reported into tree-relative paths. TFailingFolderOpen is installed through
 * platform::TScopedSysCalls to fail or watch folder opens. Each test sets the searcher's fields
 * and then calls Execute, and every Execute starts its result lists afresh. The last test runs a
 * whole scan over a private tmpfs to check how trash folders are treated.
 */
#include "engine/FindFile.h"

#include "engine/DImage.h"
#include "engine/Filter.h"
#include "engine/SettingsUnit.h"
#include "platform/DirList.h"
#include "platform/SysCalls.h"
#include "platform/Trash.h"
#include "tests/engine/ScanRunner.h"
#include "tests/platform/PrivateTmpfs.h"
#include "tests/support/TempTree.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WatchedCalls.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

using testing_support::TTempTree;
using testing_support::TTestEnvironment;
using Paths = std::vector<std::string>;

namespace {

// Makes opening one folder fail, as for a folder that may not be read, and counts the
// folders opened.
class TFailingFolderOpen : public platform::TSysCalls {
public:
    // Compared with the opened path after its trailing slashes are stripped, so it must be written
    // without one, as Root + "r/locked".
    std::string FailingFolder; // without trailing "/"
    // The errno left behind by the failed open; the tests expect the searcher to record the
    // message std::generic_category gives for it.
    int Error = EACCES;
    // Called for every directory open with the stripped path, before the failure check, so a
    // watcher also sees the folder that fails; tests that run listing threads guard what it
    // records with a mutex.
    std::function<void(const std::string&)> OnOpenFolder;

    // Every open the searcher makes goes through here while a TScopedSysCalls scope holds this
    // object.
    int Open(const char* path, int flags, mode_t mode) override
    {
        std::string folder = path;
        // Strips every trailing slash but leaves a lone "/", so "/a/b//" becomes "/a/b" and "/"
        // stays "/".
        while (folder.size() > 1 && folder.back() == '/') {
            folder.pop_back();
        }
        // Only opens with O_DIRECTORY count as folder opens; files are opened as usual, even when
        // their path equals FailingFolder.
        if ((flags & O_DIRECTORY) != 0) {
            if (OnOpenFolder) {
                OnOpenFolder(folder);
            }
            if (folder == FailingFolder) {
                // Fails the way the system call does, -1 with errno set, so the searcher takes the
                // same path as for a real unreadable folder.
                errno = Error;
                return -1;
            }
        }
        // Anything not failed here is passed on to the real call.
        return platform::TSysCalls::Open(path, flags, mode);
    }
};

// A temporary tree, a searcher whose protected folders lie in that tree, and helpers to run
// it and read what it reported as paths relative to the tree.
class FindFileTest : public ::testing::Test {
protected:
    // Must stay declared before Root: members are built in declaration order and Root's
    // initializer reads Tree.Root(). Root is canonical so that it matches the link-resolved paths
    // the searcher reports even where the temporary folder lies behind a link.
    TTempTree Tree;
    // The tree's root as links resolve it, ending with "/".
    std::string Root = std::filesystem::canonical(Tree.Root()).string() + "/";

    // Protected folders of a made-up system inside the tree: homes under home/ (the own one
    // home/me/), another home at root/, application data in home/me/.config/, the system in
    // usr/ and var/; the Desktop at home/me/Desktop/.
    TSearchSpecialFolders TreeFolders() const
    {
        TSearchSpecialFolders folders;
        // Every entry ends with "/"; the system folder test further down shows entries without
        // one, as "/home", are taken as well.
        folders.Protected.ProfilesRoot = Root + "home/";
        folders.Protected.OwnProfile = Root + "home/me/";
        folders.Protected.OtherProfiles = {Root + "root/"};
        folders.Protected.ApplicationData = {Root + "home/me/.config/"};
        folders.Protected.System = {Root + "usr/", Root + "var/"};
        folders.Desktop = Root + "home/me/Desktop/";
        return folders;
    }

    std::string Rel(const std::string& path) const
    {
        // A prefix test: rfind from position 0 only matches at the start. With Root "/tmp/t/",
        // "/tmp/t/r/a" becomes "r/a"; paths outside the tree, as "/proc/x", come back unchanged.
        return path.rfind(Root, 0) == 0 ? path.substr(Root.size()) : path;
    }

    // Every file the search reports, relative to the tree, in the order reported.
    Paths Found(TFindFile& searcher)
    {
        Paths found;
        // The searcher passes the folder with its trailing slash and the entry name apart; the
        // check holds every report to that form. The handler stays set on the searcher after this
        // returns and still refers to this call's vector, so a later Execute must replace or clear
        // it.
        searcher.OnNewFileEvent = [&](const std::string& folder, const platform::TFindRecord& r) {
            EXPECT_EQ(folder.back(), '/');
            found.push_back(Rel(folder + r.Name));
        };
        // Execute runs the whole walk before it returns, so found is complete here.
        searcher.Execute();
        return found;
    }

    // A recursive search of every file below the roots (relative to the tree).
    Paths FindAll(TFindFile& searcher, const Paths& roots)
    {
        // "*.*" matches every name, with or without an extension, as the pattern test shows.
        searcher.Recurse = true;
        searcher.SetFilters({"*.*"});
        // Cleared so each call searches only the roots it is given, which lets one searcher be
        // reused, as in the order test.
        searcher.Folders.clear();
        for (const std::string& root : roots) {
            // Roots are relative to the tree; "" searches the tree root itself.
            searcher.Folders.push_back(Root + root);
        }
        return Found(searcher);
    }

    // A std::set yields its folders in byte order of the full paths, and since all share Root the
    // relative list keeps that order; the expected lists are written in it.
    Paths Relative(const std::set<std::string>& folders) const
    {
        Paths result;
        for (const std::string& folder : folders) {
            result.push_back(Rel(folder));
        }
        return result;
    }
};

} // namespace

TEST_F(FindFileTest, ExtensionPatternsSelectFilesByLowerCaseExtension)
{
    for (const char* name : {"a.txt", "b.TXT", "c.jpg", "noext", ".bashrc", "d.tar.gz"}) {
        Tree.AddFile(std::string("r/") + name, "x");
    }
    // Patterns compare the last extension, whatever its case: "*" takes only names with no
    // extension, a leading dot such as .bashrc counting as none; "*.TXT" and "*.txt" together
    // report each file once; "*.tar.gz" matches nothing, since d.tar.gz has extension gz. No
    // filters reports nothing.
    const struct {
        Paths Filters;
        Paths Expected;
    } cases[] = {
        {{}, {}},
        {{"*.*"}, {"r/.bashrc", "r/a.txt", "r/b.TXT", "r/c.jpg", "r/d.tar.gz", "r/noext"}},
        {{"*"}, {"r/.bashrc", "r/noext"}},
        {{"*.txt"}, {"r/a.txt", "r/b.TXT"}},
        {{"*.TXT", "*.txt"}, {"r/a.txt", "r/b.TXT"}},
        {{"*.jpg", "*.gz"}, {"r/c.jpg", "r/d.tar.gz"}},
        {{"*.tar.gz"}, {}},
    };
    for (const auto& c : cases) {
        // A fresh searcher for each case, so nothing from one pattern list carries into the next.
        TFindFile searcher(TreeFolders());
        searcher.SetFilters(c.Filters);
        searcher.Folders = {Root + "r/"};
        EXPECT_EQ(Found(searcher), c.Expected) << ::testing::PrintToString(c.Filters);
    }
}

TEST_F(FindFileTest, AttributesDecideWhetherHiddenFilesAreTakenAndFoldersNeverAre)
{
    Tree.AddFile("r/.hidden", "x");
    Tree.AddFile("r/plain", "x");
    Tree.AddFile("r/.dir/inner", "x");
    Tree.AddFolder("r/.emptydir");
    // The default mask with only the hidden bit cleared.
    constexpr TAttrOptions noHidden = DefaultAttributes & ~AttrOptionBit(ffHidden);
    // Adding the folder bit still reports no folder, not even the empty .emptydir, because only
    // files are ever reported.
    constexpr TAttrOptions withFolders = DefaultAttributes | AttrOptionBit(ffDirectory);
    const struct {
        TAttrOptions Attributes;
        Paths Expected;
    } cases[] = {
        {DefaultAttributes, {"r/.hidden", "r/plain", "r/.dir/inner"}},
        // Hidden folders are still walked: the mask applies to the files of a folder.
        {noHidden, {"r/plain", "r/.dir/inner"}},
        {withFolders, {"r/.hidden", "r/plain", "r/.dir/inner"}},
        {AttrOptionBit(ffReadOnly), {"r/plain", "r/.dir/inner"}},
    };
    // The read-only bit alone works like the default without the hidden bit: plain files still
    // come, hidden ones do not. The files of r/ come before r/.dir/inner because the walk is
    // breadth-first.
    for (const auto& c : cases) {
        TFindFile searcher(TreeFolders());
        searcher.Attributes = c.Attributes;
        EXPECT_EQ(FindAll(searcher, {"r/"}), c.Expected) << int(c.Attributes);
    }
}

TEST_F(FindFileTest, ZeroSizeFilesAreSkippedOnlyWhenAsked)
{
    Tree.AddFile("r/empty", "");
    Tree.AddFile("r/full", "x");
    const struct {
        bool Skip;
        Paths Expected;
    } cases[] = {
        {false, {"r/empty", "r/full"}},
        {true, {"r/full"}},
    };
    for (const auto& c : cases) {
        TFindFile searcher(TreeFolders());
        // Without skipping, an empty file is reported like any other; "empty" comes first by byte
        // order of names.
        searcher.SkipZeroSizeFiles = c.Skip;
        EXPECT_EQ(FindAll(searcher, {"r/"}), c.Expected) << c.Skip;
    }
}

TEST_F(FindFileTest, OnlyRegularFilesAreReportedAndAFifoDoesNotBlock)
{
    Tree.AddFile("r/file", "x");
    // A link to a file is not reported; a link to a folder is followed, as the link test shows.
    Tree.AddSymlink("r/link-to-file", Root + "r/file");
    Tree.AddSymlink("r/dangling", Root + "r/missing");
    // Fifos are not regular files and are not reported; r/sub/after being found shows the walk did
    // not hang on opening the fifo in r/sub.
    Tree.AddFifo("r/fifo");
    Tree.AddFifo("r/sub/fifo.txt");
    Tree.AddFile("r/sub/after", "x");
    TFindFile searcher(TreeFolders());
    EXPECT_EQ(FindAll(searcher, {"r/"}), (Paths {"r/file", "r/sub/after"}));
}

TEST_F(FindFileTest, ShortcutsOnTheDesktopAreLeftOutOnlyWhenEveryFileIsWanted)
{
    // Shortcut extensions are matched in any case, as App.LNK shows, and at any depth below the
    // Desktop, as sub/b.lnk shows.
    Tree.AddFile("home/me/Desktop/App.LNK", "x");
    Tree.AddFile("home/me/Desktop/sub/b.lnk", "x");
    Tree.AddFile("home/me/Desktop/note.txt", "x");
    Tree.AddFile("home/me/other.lnk", "x");
    const struct {
        Paths Filters;
        std::string Desktop;
        Paths Expected;
    } cases[] = {
        {{"*.*"}, Root + "home/me/Desktop/", {"home/me/other.lnk", "home/me/Desktop/note.txt"}},
        {{"*.lnk"}, Root + "home/me/Desktop/",
            {"home/me/other.lnk", "home/me/Desktop/App.LNK", "home/me/Desktop/sub/b.lnk"}},
        // An unknown Desktop (or "/") switches the rule off.
        {{"*.*"}, "",
            {"home/me/other.lnk", "home/me/Desktop/App.LNK", "home/me/Desktop/note.txt",
                "home/me/Desktop/sub/b.lnk"}},
        {{"*.*"}, "/",
            {"home/me/other.lnk", "home/me/Desktop/App.LNK", "home/me/Desktop/note.txt",
                "home/me/Desktop/sub/b.lnk"}},
    };
    for (const auto& c : cases) {
        TSearchSpecialFolders folders = TreeFolders();
        // Only the Desktop changes; the protected folders stay those of the tree.
        folders.Desktop = c.Desktop;
        TFindFile searcher(folders);
        searcher.Recurse = true;
        searcher.SetFilters(c.Filters);
        searcher.Folders = {Root + "home/me/"};
        EXPECT_EQ(Found(searcher), c.Expected) << c.Desktop;
    }
}

TEST(FindFileSpecialFolders, TheDesktopRuleIsOffWhenTheDesktopIsTheHomeFolder)
{
    // Puts the sandbox's user folders back however the test ends.
    struct TRestoreUserDirs {
        // Runs when the test body ends however it ends, so a failed expectation cannot leave the
        // sandbox with the Desktop set to the home folder for later tests.
        ~TRestoreUserDirs()
        {
            TTestEnvironment::WriteUserDirs("XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n"
                                            "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n"
                                            "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n");
        }
    } restore;
    const std::string home = TTestEnvironment::Home();
    // CurrentSpecialFolders reads the sandbox's user folders and returns the Desktop with a
    // trailing "/".
    EXPECT_EQ(TFindFile::CurrentSpecialFolders().Desktop, home + "Desktop/");
    TTestEnvironment::WriteUserDirs("XDG_DESKTOP_DIR=\"$HOME\"\n");
    // A Desktop equal to the home folder comes back as "", which the shortcut test shows switches
    // the Desktop rule off.
    EXPECT_EQ(TFindFile::CurrentSpecialFolders().Desktop, "");
}

TEST(FindFileSpecialFolders, TheUsersOwnFoldersAndTheSystemAreClassifiedAsProtectedOrNot)
{
    const std::string home = TTestEnvironment::Home();
    // Default-constructed, the searcher takes the special folders of the running system, here the
    // sandbox's.
    TFindFile searcher;
    const struct {
        std::string Folder;
        bool System;
    } cases[] = {
        {home, false},
        {home + "Documents/", false},
        {home + ".config/", true},
        {home + ".local/share/x/", true},
        {home + ".cache/", true},
        {"/home/", true},
        {"/home/someone-else/", true},
        {"/usr/", true},
        {"/usr/share/doc/", true},
        {"/etc/", true},
        {"/var/lib/", true},
        {"/opt/app/", true},
        {"/usrdata/", false},
        {"/media/disk/", false},
    };
    for (const auto& c : cases) {
        // The home and its documents are not protected, but its hidden data folders such as
        // .config, .local/share and .cache are; "/usrdata/" is not taken for "/usr/", so matching
        // works on whole folder names, not string prefixes.
        EXPECT_EQ(searcher.IsSystemFolder(c.Folder), c.System) << c.Folder;
    }
}

TEST(FindFileSpecialFolders, SystemFolderTestFollowsTheRulesAndRecordsWhatItProtects)
{
    TSearchSpecialFolders usual;
    // Written without its trailing "/", yet "/home/" and "/home/other/" are still matched.
    usual.Protected.ProfilesRoot = "/home";
    usual.Protected.OwnProfile = "/home/me";
    usual.Protected.OtherProfiles = {"/root/"};
    usual.Protected.ApplicationData = {"/home/me/.config/", "/srv/xdg-data/"};
    usual.Protected.System = {"/usr/", "/var/"};
    // The own home below a system folder: the home is not protected, its data is.
    TSearchSpecialFolders homeInVar = usual;
    // The own profile lies below the system folder /var/: the cases show the profile and its
    // ordinary subfolders are not protected while its .config is, and /var/lib/other/ still is.
    homeInVar.Protected.OwnProfile = "/var/lib/me/";
    homeInVar.Protected.ApplicationData = {"/var/lib/me/.config/"};
    // Unknown special folders switch their rules off instead of matching every path.
    TSearchSpecialFolders unknown;
    // The root "/", empty entries and a System entry of "/" are all ignored, so /home/x/, /usr/
    // and /root/ come out unprotected.
    unknown.Protected.ProfilesRoot = "/";
    unknown.Protected.OtherProfiles = {"", "/"};
    unknown.Protected.ApplicationData = {""};
    unknown.Protected.System = {"/"};

    const struct {
        const TSearchSpecialFolders* Folders;
        std::string Folder;
        bool System;
    } cases[] = {
        {&usual, "/home/", true},
        {&usual, "/home/other/", true},
        {&usual, "/home/other/Documents/", true},
        {&usual, "/home/me/", false},
        {&usual, "/home/me/Documents/", false},
        {&usual, "/home/me/.config/", true},
        {&usual, "/home/me/.configs/", false},
        {&usual, "/home/meadow/", true},
        {&usual, "/srv/xdg-data/app/", true},
        {&usual, "/root/", true},
        {&usual, "/rooted/", false},
        {&usual, "/usr/lib/", true},
        {&usual, "/usr2/", false},
        {&usual, "/var/", true},
        {&usual, "/data/", false},
        {&homeInVar, "/var/lib/me/", false},
        {&homeInVar, "/var/lib/me/photos/", false},
        {&homeInVar, "/var/lib/me/.config/", true},
        {&homeInVar, "/var/lib/other/", true},
        {&homeInVar, "/home/me/", true},
        {&unknown, "/home/x/", false},
        {&unknown, "/usr/", false},
        {&unknown, "/root/", false},
    };
    for (const auto& c : cases) {
        // A fresh searcher for each case, so SkippedFolders holds at most that case's folder.
        TFindFile searcher(*c.Folders);
        EXPECT_EQ(searcher.IsSystemFolder(c.Folder), c.System) << c.Folder;
        // Every folder that IsSystemFolder calls protected is also written to SkippedFolders; one
        // that is not leaves the set unchanged.
        const std::set<std::string> expected =
            c.System ? std::set<std::string> {c.Folder} : std::set<std::string> {};
        EXPECT_EQ(searcher.SkippedFolders, expected) << c.Folder;
    }
}

TEST_F(FindFileTest, ProtectionSkipsProtectedFoldersBelowARootButNeverTheRootItself)
{
    Tree.AddFile("home/top", "x");
    Tree.AddFile("home/me/doc", "x");
    Tree.AddFile("home/me/.config/app", "x");
    Tree.AddFile("home/other/secret", "x");
    Tree.AddFile("home/other/sub/deep", "x");
    Tree.AddFile("usr/bin-file", "x");
    Tree.AddFile("usr/lib/lib", "x");
    Tree.AddFile("data/d", "x");
    const struct {
        std::string Root;
        bool Recurse;
        bool Protect;
        Paths Expected;
        Paths Skipped;
    } cases[] = {
        // The folder of the homes is entered on the way to the user's own home; the other
        // protected folders are left out whole, so nothing below them is recorded.
        {"", true, true, {"data/d", "home/me/doc"},
            {"home/", "home/me/.config/", "home/other/", "usr/"}},
        {"", true, false,
            {"data/d", "home/top", "usr/bin-file", "home/me/doc", "home/other/secret",
                "usr/lib/lib", "home/me/.config/app", "home/other/sub/deep"},
            {}},
        // A protected root is searched; what is protected below it is not.
        {"home/", true, true, {"home/top", "home/me/doc"}, {"home/me/.config/", "home/other/"}},
        {"home/", false, true, {"home/top"}, {}},
        {"usr/", true, true, {"usr/bin-file"}, {"usr/lib/"}},
        {"home/other/", true, true, {"home/other/secret"}, {"home/other/sub/"}},
    };
    for (const auto& c : cases) {
        TFindFile searcher(TreeFolders());
        searcher.SkipSystemFolders = c.Protect;
        searcher.Recurse = c.Recurse;
        searcher.SetFilters({"*.*"});
        searcher.Folders = {Root + c.Root};
        EXPECT_EQ(Found(searcher), c.Expected) << c.Root << " " << c.Protect;
        // Relative sorts, so the expected lists are in byte order, not walk order.
        EXPECT_EQ(Relative(searcher.SkippedFolders), c.Skipped) << c.Root << " " << c.Protect;
    }
}

TEST_F(FindFileTest, EachSearchStartsWithEmptyResultLists)
{
    Tree.AddFile("usr/lib/lib", "x");
    Tree.AddFile("data/d", "x");
    TFilter filter;
    filter.EnableFilter = true;
    // A filter folder that is also the searched root; with protection on, the first run records
    // usr/lib/ as skipped.
    filter.FiltFolders = {Root + "usr/"};
    TFindFile searcher(TreeFolders());
    searcher.SkipSystemFolders = true;
    searcher.Filter = &filter;
    searcher.Recurse = true;
    searcher.SetFilters({"*.*"});
    searcher.Folders = {Root + "usr/"};
    searcher.Execute();
    EXPECT_EQ(Relative(searcher.SkippedFolders), (Paths {"usr/lib/"}));

    searcher.SkipSystemFolders = false;
    // The second Execute reuses the searcher: SkippedFolders is cleared, usr/lib/ now turns up as
    // filtered instead, and Files stays empty since the only file lies under the filtered folder.
    searcher.Execute();
    EXPECT_TRUE(searcher.SkippedFolders.empty());
    EXPECT_EQ(Relative(searcher.FilteredFolders), (Paths {"usr/lib/"}));
    EXPECT_TRUE(searcher.Files.empty());

    searcher.Folders = {Root + "data/"};
    // The third run drops the filtered folder from the last run. With no OnNewFileEvent, Files
    // holds full paths.
    searcher.Execute();
    EXPECT_TRUE(searcher.FilteredFolders.empty());
    EXPECT_EQ(searcher.Files, (Paths {Root + "data/d"}));
}

TEST_F(FindFileTest, LinksAreFollowedOnlyWhereTheyCannotRepeatAFolder)
{
    const struct {
        const char* Name;
        std::function<void()> Build;
        Paths Roots;
        Paths Expected;
    } cases[] = {
        {"link to an ancestor",
            [&] {
                Tree.AddFile("r/a/f", "x");
                // Links back to an ancestor or to the folder itself are not followed, so r/a/f
                // comes once.
                Tree.AddSymlink("r/a/up", Root + "r");
                Tree.AddSymlink("r/a/self", Root + "r/a");
            },
            {"r/"}, {"r/a/f"}},
        {"link to a folder outside every root, listed under the link's path",
            [&] {
                Tree.AddFile("r/f", "x");
                Tree.AddFile("o/g", "x");
                Tree.AddFile("o/sub/h", "x");
                // A folder outside every root is reached through the link and its files are
                // reported under the link's path, subfolders included.
                Tree.AddSymlink("r/out", Root + "o");
            },
            {"r/"}, {"r/f", "r/out/g", "r/out/sub/h"}},
        {"two links to one folder",
            [&] {
                Tree.AddFile("o/g", "x");
                Tree.AddSymlink("r/l1", Root + "o");
                // l2 is a relative link and l3's target ends with "/"; all three lead to o, which
                // is walked once, under l1, the first of them reached breadth-first and in byte
                // order.
                Tree.AddSymlink("r/l2", "../o");
                Tree.AddSymlink("r/deeper/l3", Root + "o/");
            },
            {"r/"}, {"r/l1/g"}},
        {"a link in a linked folder back into it",
            [&] {
                Tree.AddFile("o/g", "x");
                Tree.AddFile("o/sub/h", "x");
                Tree.AddSymlink("r/l", Root + "o");
                // o is already entered through r/l, so the link inside it back to o is not
                // followed.
                Tree.AddSymlink("o/sub/back", Root + "o");
            },
            {"r/"}, {"r/l/g", "r/l/sub/h"}},
        {"two linked folders that lead to each other",
            [&] {
                Tree.AddFile("o1/a", "x");
                Tree.AddFile("o2/b", "x");
                Tree.AddSymlink("o1/to2", Root + "o2");
                Tree.AddSymlink("o2/to1", Root + "o1");
                // o1 is entered through r/l and o2 through o1/to2; o2/to1 leads back to o1,
                // already walked, and is not followed.
                Tree.AddSymlink("r/l", Root + "o1");
            },
            {"r/"}, {"r/l/a", "r/l/to2/b"}},
        {"a link into another root",
            [&] {
                Tree.AddFile("r1/f", "x");
                Tree.AddFile("r2/sub/g", "x");
                // r2/sub is already searched under root r2, so the link to it is not followed and
                // g is reported only under its real path.
                Tree.AddSymlink("r1/into", Root + "r2/sub");
            },
            {"r1/", "r2/"}, {"r1/f", "r2/sub/g"}},
        {"a link into a deeper folder of its own root",
            [&] {
                Tree.AddFile("r/x/y/z/f", "x");
                // r/w/short is reached before r/x/y/z in a breadth-first walk, yet its target lies
                // under the same root and is walked only by its real path.
                Tree.AddSymlink("r/w/short", Root + "r/x/y/z");
            },
            {"r/"}, {"r/x/y/z/f"}},
        {"a link in one root to a folder that holds another root",
            [&] {
                Tree.AddFile("o/g", "x");
                Tree.AddFile("o/deep/f", "x");
                // The link is followed for o's own files, but o/deep is a root of its own and is
                // reported only under its real path.
                Tree.AddSymlink("r/link", Root + "o");
            },
            {"r/", "o/deep/"}, {"r/link/g", "o/deep/f"}},
        {"two roots that are one folder",
            [&] {
                Tree.AddFile("o/g", "x");
                // lo/ resolves to the same folder as the root o/, so it adds nothing.
                Tree.AddSymlink("lo", Root + "o");
            },
            {"o/", "lo/"}, {"o/g"}},
        {"a link to a file",
            [&] {
                Tree.AddFile("o/g", "x");
                Tree.AddSymlink("r/file-link", Root + "o/g");
            },
            {"r/"}, {}},
    };
    for (const auto& c : cases) {
        // Every case builds its own layout, so the tree is wiped and rebuilt at the same path,
        // which keeps Root valid.
        std::filesystem::remove_all(Tree.Root());
        std::filesystem::create_directories(Tree.Root());
        c.Build();
        TFindFile searcher(TreeFolders());
        EXPECT_EQ(FindAll(searcher, c.Roots), c.Expected) << c.Name;
    }
}

TEST_F(FindFileTest, PseudoFileSystemsAreNeverEntered)
{
    // Skipped where IsPseudoFileSystem does not recognise /proc/, since the link below would then
    // prove nothing.
    if (!platform::IsPseudoFileSystem("/proc/")) {
        GTEST_SKIP() << "no proc file system here";
    }
    Tree.AddFile("r/f", "x");
    // A link into a pseudo file system is not followed: OnNewPath announces only r/.
    Tree.AddSymlink("r/p", "/proc/self");
    TFindFile searcher(TreeFolders());
    Paths folders;
    searcher.OnNewPath = [&](TFindFile&, const std::string& path, std::int32_t, bool&) {
        folders.push_back(Rel(path));
    };
    EXPECT_EQ(FindAll(searcher, {"r/"}), (Paths {"r/f"}));
    EXPECT_EQ(folders, (Paths {"r/"}));

    folders.clear();
    // Even given as a root, a pseudo file system is not entered and not announced.
    searcher.Folders = {"/proc/"};
    EXPECT_EQ(Found(searcher), Paths {});
    EXPECT_EQ(folders, Paths {});
}

TEST_F(FindFileTest, AFolderThatVanishesOrCannotBeReadIsPassedOver)
{
    Tree.AddFile("r/a/f", "x");
    Tree.AddFile("r/b/g", "x");
    Tree.AddFile("r/b/sub/h", "x");
    Tree.AddFile("r/c/i", "x");
    Tree.AddFile("r/top", "x");
    {
        // b vanishes after its parent has queued it.
        TFindFile searcher(TreeFolders());
        searcher.OnNewPath = [&](TFindFile&, const std::string& path, std::int32_t, bool&) {
            // OnNewPath for r/ is called once r/b/ is already queued, so removing it here makes
            // the later open fail with ENOENT.
            if (Rel(path) == "r/") {
                std::filesystem::remove_all(Root + "r/b");
            }
        };
        EXPECT_EQ(FindAll(searcher, {"r/"}), (Paths {"r/top", "r/a/f", "r/c/i"}));
        // The vanished folder is recorded with a trailing "/" and the message for its errno; the
        // rest of the walk goes on.
        EXPECT_EQ(searcher.UnsearchedFolders,
            (std::map<std::string, std::string> {
                {Root + "r/b/", std::generic_category().message(ENOENT)}}));
    }
    // The first block removed r/b, so it is rebuilt for the failing-open cases.
    Tree.AddFile("r/b/g", "x");
    Tree.AddFile("r/b/sub/h", "x");
    for (int error : {EACCES, EIO, ENOENT}) {
        TFailingFolderOpen failing;
        failing.FailingFolder = Root + "r/b";
        failing.Error = error;
        // Declared before the searcher, so the override stays installed until after the searcher
        // is gone.
        platform::TScopedSysCalls scope(failing);
        TFindFile searcher(TreeFolders());
        // Whatever the error, only the failing folder is passed over and its error's message
        // recorded.
        EXPECT_EQ(FindAll(searcher, {"r/"}), (Paths {"r/top", "r/a/f", "r/c/i"})) << error;
        EXPECT_EQ(searcher.UnsearchedFolders,
            (std::map<std::string, std::string> {
                {Root + "r/b/", std::generic_category().message(error)}}))
            << error;
    }
}

TEST_F(FindFileTest, RootsAndFoldersThatCannotBeListedAreRecordedWithTheirReason)
{
    Tree.AddFile("r/a/f", "x");
    Tree.AddFile("r/locked/g", "x");
    Tree.AddFile("r/top", "x");
    Tree.AddFile("plain-file", "x");
    using TReasons = std::map<std::string, std::string>;
    // The reasons are compared with the exact messages std::generic_category gives for each errno.
    const std::string missing = std::generic_category().message(ENOENT);
    const std::string denied = std::generic_category().message(EACCES);
    const std::string notFolder = std::generic_category().message(ENOTDIR);
    const struct {
        bool Recurse;
        std::int32_t Threads;
        Paths Expected;
        TReasons Unsearched;
    } cases[] = {
        {true, 0, {"r/top", "r/a/f"},
            {{Root + "gone/", missing}, {Root + "plain-file/", notFolder},
                {Root + "r/locked/", denied}}},
        {true, 3, {"r/top", "r/a/f"},
            {{Root + "gone/", missing}, {Root + "plain-file/", notFolder},
                {Root + "r/locked/", denied}}},
        {false, 0, {"r/top"}, {{Root + "gone/", missing}, {Root + "plain-file/", notFolder}}},
    };
    TFailingFolderOpen failing;
    failing.FailingFolder = Root + "r/locked";
    // One scope covers every case, so r/locked fails in each of them.
    platform::TScopedSysCalls scope(failing);
    for (const auto& c : cases) {
        TFindFile searcher(TreeFolders());
        searcher.Recurse = c.Recurse;
        // 0 and 3 listing threads must record the same reasons.
        searcher.ListingThreads = c.Threads;
        searcher.SetFilters({"*.*"});
        searcher.Folders = {Root + "gone", Root + "r", Root + "plain-file"};
        EXPECT_EQ(Found(searcher), c.Expected) << c.Recurse << " " << c.Threads;
        EXPECT_EQ(searcher.UnsearchedFolders, c.Unsearched) << c.Recurse << " " << c.Threads;
        // The next search starts without them.
        searcher.OnNewFileEvent = nullptr;
        searcher.Folders = {Root + "r/a"};
        searcher.Execute();
        EXPECT_TRUE(searcher.UnsearchedFolders.empty());
    }
}

TEST_F(FindFileTest, AbortEndsTheWalkAtTheNextFolder)
{
    Tree.AddFile("r1/f", "x");
    Tree.AddFile("r1/a/g", "x");
    Tree.AddFile("r1/b/h", "x");
    Tree.AddFile("r2/i", "x");
    const struct {
        // OnNewPath announces a folder before its files are reported, so setting abort there also
        // stops that folder's own files.
        std::string AbortAt; // the folder whose OnNewPath sets abort ("" none)
        bool AbortFirst; // Abort already set when Execute starts
        Paths Expected;
        Paths Announced;
    } cases[] = {
        {"", false, {"r1/f", "r1/a/g", "r1/b/h", "r2/i"}, {"r1/", "r1/a/", "r1/b/", "r2/"}},
        // Abort stays set: a later root is still opened but stops at its first folder.
        {"r1/", false, {}, {"r1/", "r2/"}},
        {"r1/a/", false, {"r1/f"}, {"r1/", "r1/a/", "r2/"}},
        {"r2/", false, {"r1/f", "r1/a/g", "r1/b/h"}, {"r1/", "r1/a/", "r1/b/", "r2/"}},
        {"", true, {}, {"r1/", "r2/"}},
    };
    for (const auto& c : cases) {
        TFindFile searcher(TreeFolders());
        searcher.Abort = c.AbortFirst;
        Paths announced;
        searcher.OnNewPath = [&](TFindFile& sender, const std::string& path, std::int32_t,
                                 bool& abort) {
            // OnNewPath is passed the searcher that runs it.
            EXPECT_EQ(&sender, &searcher);
            announced.push_back(Rel(path));
            if (Rel(path) == c.AbortAt) {
                abort = true;
            }
        };
        EXPECT_EQ(FindAll(searcher, {"r1/", "r2/"}), c.Expected) << c.AbortAt;
        EXPECT_EQ(announced, c.Announced) << c.AbortAt;
    }
}

TEST_F(FindFileTest, AProtectedFolderIsLeftOutWholeAndNothingBelowItIsOpened)
{
    // A home whose application data holds many folders, beside the files the user keeps.
    Tree.AddFile("home/me/doc", "x");
    // The 40 folders under .config would each be opened if the protected folder were entered.
    Tree.AddFile("home/me/a/copy", "x");
    for (int folder = 0; folder < 40; ++folder) {
        Tree.AddFile("home/me/.config/many/d" + std::to_string(folder) + "/sub/f", "x");
    }
    Tree.AddFile("home/other/deep/secret", "x");
    Tree.AddFile("usr/lib/lib", "x");
    const struct {
        std::string Root;
        Paths Expected;
        Paths Skipped;
        Paths Opened;
    } cases[] = {
        {"home/me/", {"home/me/doc", "home/me/a/copy"}, {"home/me/.config/"},
            {"home/me/", "home/me/a/"}},
        // From the top, the folder of the homes is entered on the way to the user's own home:
        // the other homes and the system are not.
        {"", {"home/me/doc", "home/me/a/copy"},
            {"home/", "home/me/.config/", "home/other/", "usr/"},
            {"", "home/", "home/me/", "home/me/a/"}},
    };
    for (const auto& c : cases) {
        // Listing threads open folders ahead of the walk, so the check is repeated with 4 to make
        // sure they do not open protected folders either.
        for (std::int32_t threads : {0, 4}) {
            TFailingFolderOpen watching;
            std::mutex openedLock;
            std::set<std::string> opened;
            watching.OnOpenFolder = [&](const std::string& folder) {
                std::lock_guard guard(openedLock);
                // The watcher gets folders without a trailing slash; adding one gives Rel's form,
                // and the tree root becomes "".
                opened.insert(Rel(folder + "/"));
            };
            platform::TScopedSysCalls scope(watching);
            TFindFile searcher(TreeFolders());
            searcher.SkipSystemFolders = true;
            searcher.ListingThreads = threads;
            EXPECT_EQ(FindAll(searcher, {c.Root}), c.Expected) << c.Root << " " << threads;
            EXPECT_EQ(Relative(searcher.SkippedFolders), c.Skipped) << c.Root << " " << threads;
            // Only the folders on the way to the user's files are opened: never home/me/.config/,
            // home/other/ or usr/.
            EXPECT_EQ(Paths(opened.begin(), opened.end()), c.Opened) << c.Root << " " << threads;
        }
    }
}

TEST_F(FindFileTest, TheSharedStopFlagEndsTheWalkAtTheNextFolder)
{
    Tree.AddFile("r/f", "x");
    Tree.AddFile("r/a/g", "x");
    Tree.AddFile("r/b/h", "x");
    // A flag outside the searcher; the searcher checks it, as it checks its own Abort.
    std::atomic<bool> stop {false};
    TFailingFolderOpen watching;
    watching.OnOpenFolder = [&](const std::string& folder) {
        // Set while r/a is being opened, after r/f was reported; the walk stops before r/a's files
        // are reported.
        if (Rel(folder + "/") == "r/a/") {
            stop = true;
        }
    };
    platform::TScopedSysCalls scope(watching);
    TFindFile searcher(TreeFolders());
    searcher.AbortSignal = &stop;
    EXPECT_EQ(FindAll(searcher, {"r/"}), Paths {"r/f"});
    // The searcher copies the stopped state into its own Abort.
    EXPECT_TRUE(searcher.Abort);
}

TEST_F(FindFileTest, TheFilterLeavesFilesOutByItsModeAndRecordsExcludedFolders)
{
    Tree.AddFile("r/a.txt", "x");
    Tree.AddFile("r/a.tmp", "x");
    Tree.AddFile("r/skip/b.txt", "x");
    Tree.AddFile("r/skip/sub/c.txt", "x");
    Tree.AddFile("r/keep/d.txt", "x");
    Tree.AddFile("r/keep/e.tmp", "x");
    const struct {
        const char* Name;
        bool Enable;
        std::uint8_t Mode;
        Paths FiltFolders;
        std::string Ext;
        Paths Expected;
        // Filtered lists the folders the filter left out, relative and in byte order.
        Paths Filtered;
    } cases[] = {
        {"switched off", false, 0, {"r/skip/"}, "*.tmp",
            {"r/a.tmp", "r/a.txt", "r/keep/d.txt", "r/keep/e.tmp", "r/skip/b.txt",
                "r/skip/sub/c.txt"},
            {}},
        {"exclude a folder", true, 0, {"r/skip/"}, "",
            {"r/a.tmp", "r/a.txt", "r/keep/d.txt", "r/keep/e.tmp"}, {"r/skip/", "r/skip/sub/"}},
        // Only folders under a listed filter folder are recorded.
        {"exclude an extension", true, 0, {}, "*.tmp",
            {"r/a.txt", "r/keep/d.txt", "r/skip/b.txt", "r/skip/sub/c.txt"}, {}},
        {"include a folder", true, 1, {"r/keep/"}, "", {"r/keep/d.txt", "r/keep/e.tmp"}, {}},
        {"include a folder and an extension", true, 1, {"r/keep"}, "*.txt", {"r/keep/d.txt"}, {}},
    };
    for (const auto& c : cases) {
        TFilter filter;
        filter.EnableFilter = c.Enable;
        filter.FilterMode = c.Mode;
        for (const std::string& folder : c.FiltFolders) {
            filter.FiltFolders.push_back(Root + folder);
        }
        filter.SetExcludeExt(c.Ext);
        TFindFile searcher(TreeFolders());
        searcher.Filter = &filter;
        EXPECT_EQ(FindAll(searcher, {"r/"}), c.Expected) << c.Name;
        EXPECT_EQ(Relative(searcher.FilteredFolders), c.Filtered) << c.Name;
    }
}

// Names typed in the filter dialog come composed (é one character); names copied from another
// system often come decomposed (e, then the accent as a character of its own). The filter's
// name, folder and extension rules take either form for the other; the names themselves are
// reported as their bytes stand.
TEST_F(FindFileTest, TheFiltersNameRulesTakeANameInEitherUnicodeForm)
{
    // é as one character, two bytes in UTF-8.
    const std::string composed = "r/caf\xC3\xA9 notes.txt";
    // e followed by a combining acute accent as a character of its own.
    const std::string decomposed = "r/cafe\xCC\x81 notes.txt";
    const std::string plain = "r/cafe notes.txt";
    // The extension is crème with a decomposed è.
    const std::string recipe = "r/recipe.cre\xCC\x80me";
    // The folder is Résumés with decomposed accents.
    const std::string cv = "r/Re\xCC\x81sume\xCC\x81s/cv.txt";
    for (const std::string& path : {composed, decomposed, plain, recipe, cv}) {
        Tree.AddFile(path, "x");
    }
    const struct {
        const char* Name;
        std::uint8_t Mode;
        std::string NameWords;
        std::string FolderWords;
        std::string Ext;
        Paths Expected;
    } cases[] = {
        {"a name word typed composed", 0, "Caf\xC3\xA9", "", "", {plain, recipe, cv}},
        {"a name word pasted decomposed", 0, "CAFE\xCC\x81", "", "", {plain, recipe, cv}},
        {"a name mask", 0, "caf\xC3\xA9 *", "", "", {plain, recipe, cv}},
        {"a folder word typed composed", 0, "", "r\xC3\xA9sum\xC3\xA9s", "",
            {plain, decomposed, composed, recipe}},
        {"an extension typed composed", 0, "", "", "*.Cr\xC3\xA8me",
            {plain, decomposed, composed, cv}},
        {"only the names with the word included", 1, "caf\xC3\xA9", "", "", {decomposed, composed}},
    };
    for (const auto& c : cases) {
        TFilter filter;
        filter.EnableFilter = true;
        filter.FilterMode = c.Mode;
        // Set only in the cases that give name words, as the folder flag below is only for folder
        // words.
        filter.FiltDoNotMarkFileNames = !c.NameWords.empty();
        filter.SetExcludeFileNameWords(c.NameWords);
        filter.FiltDoNotMarkFolderNames = !c.FolderWords.empty();
        filter.SetExcludeFolderNameWords(c.FolderWords);
        filter.SetExcludeExt(c.Ext);
        TFindFile searcher(TreeFolders());
        searcher.Filter = &filter;
        EXPECT_EQ(FindAll(searcher, {"r/"}), c.Expected) << c.Name;
    }
}

TEST_F(FindFileTest, FilesComeBreadthFirstInByteOrderOfNames)
{
    for (const char* path : {"r/b", "r/a", "r/B", "r/\xC3\xA9", "r/a.d/x", "r/Z/y", "r/Z/A/deep",
             "r/a.d/w/deeper", "r/_/u"}) {
        Tree.AddFile(path, "x");
    }
    // Files of a folder come before those of its subfolders, level by level. Names are sorted
    // bytewise, capitals first, so B, a, b, é, and the folders Z, _, a.d are entered in that
    // order.
    const Paths expected = {"r/B", "r/a", "r/b", "r/\xC3\xA9", "r/Z/y", "r/_/u", "r/a.d/x",
        "r/Z/A/deep", "r/a.d/w/deeper"};
    TFindFile searcher(TreeFolders());
    EXPECT_EQ(FindAll(searcher, {"r/"}), expected);
    // Running the same searcher again must give the same order.
    EXPECT_EQ(FindAll(searcher, {"r/"}), expected);
}

TEST_F(FindFileTest, WithoutAFileHandlerFullPathsAreCollectedAndCountedPerFolder)
{
    Tree.AddFile("r/a", "x");
    Tree.AddFile("r/b", "x");
    Tree.AddFile("r/s/c", "x");
    Tree.AddFile("other/d", "x");
    const struct {
        bool Recurse;
        Paths Files;
        std::vector<std::int32_t> Counts;
    } cases[] = {
        {true, {"r/a", "r/b", "r/s/c", "other/d"}, {0, 2, 3}},
        {false, {"r/a", "r/b", "other/d"}, {0, 2}},
    };
    for (const auto& c : cases) {
        TFindFile searcher(TreeFolders());
        searcher.Recurse = c.Recurse;
        searcher.SetFilters({"*.*"});
        // Set to a folder that does not exist: with Folders listed, Directory is not searched.
        searcher.Directory = Root + "ignored-while-folders-are-listed/";
        // Roots given without a trailing slash are taken as folders.
        searcher.Folders = {Root + "r", Root + "other"};
        std::vector<std::int32_t> counts;
        searcher.OnNewPath = [&](TFindFile&, const std::string&, std::int32_t count, bool&) {
            counts.push_back(count);
        };
        searcher.Execute();
        Paths files;
        for (const std::string& file : searcher.Files) {
            files.push_back(Rel(file));
        }
        EXPECT_EQ(files, c.Files) << c.Recurse;
        EXPECT_EQ(counts, c.Counts) << c.Recurse;
    }
}

TEST_F(FindFileTest, DirectoryIsTheRootWhenNoFoldersAreListed)
{
    Tree.AddFile("r/a", "x");
    Tree.AddFile("r/s/b", "x");
    Tree.AddFile("o/c", "x");
    Tree.AddSymlink("r/s/l", Root + "o");
    Tree.AddSymlink("r/s/t/back", Root + "r/s");
    TFindFile searcher(TreeFolders());
    searcher.Recurse = true;
    searcher.SetFilters({"*.*"});
    // With Folders empty, Directory is the root; the link to o is followed, the link back to r/s
    // is not.
    searcher.Directory = Root + "r";
    EXPECT_EQ(Found(searcher), (Paths {"r/a", "r/s/b", "r/s/l/c"}));
    EXPECT_TRUE(searcher.IsUnderRoot(Root + "r/s/"));
    // r2/ shares the string prefix of Root + "r" but is not under it.
    EXPECT_FALSE(searcher.IsUnderRoot(Root + "r2/"));
}

TEST_F(FindFileTest, ListingAheadOnThreadsReportsTheSameFilesInTheSameOrder)
{
    // Wide and deep enough that the listing threads run ahead of the walk: links back into
    // the tree, a protected folder, an unreadable folder and a vanished link target included.
    for (int top = 0; top < 6; ++top) {
        for (int sub = 0; sub < 5; ++sub) {
            for (int file = 0; file < 3; ++file) {
                Tree.AddFile("r/t" + std::to_string(top) + "/s" + std::to_string(sub) + "/f" +
                        std::to_string(file),
                    "x");
            }
        }
    }
    // r/usr/ is made protected below, so this file must not turn up.
    Tree.AddFile("r/usr/lib/hidden-by-protection", "x");
    Tree.AddFile("r/locked/inside", "x");
    // A link to a folder under the root, not followed; the link to elsewhere is followed; the
    // dangling one adds nothing.
    Tree.AddSymlink("r/t1/back-to-t0", Root + "r/t0");
    Tree.AddSymlink("r/t2/outside", Root + "elsewhere");
    Tree.AddFile("elsewhere/e", "x");
    Tree.AddSymlink("r/t3/gone", Root + "no-such-folder");

    TFailingFolderOpen calls;
    calls.FailingFolder = Root + "r/locked";
    platform::TScopedSysCalls scope(calls);
    TSearchSpecialFolders folders = TreeFolders();
    folders.Protected.System = {Root + "r/usr/"};
    auto search = [&](std::int32_t threads) {
        TFindFile searcher(folders);
        searcher.SkipSystemFolders = true;
        searcher.ListingThreads = threads;
        Paths found = FindAll(searcher, {"r/"});
        // Found and skipped folders are compared together, so a difference in either shows.
        return std::make_pair(found, Relative(searcher.SkippedFolders));
    };
    const auto alone = search(0);
    // 6 × 5 × 3 = 90 files in the t folders, plus elsewhere/e through r/t2/outside.
    EXPECT_EQ(alone.first.size(), 6u * 5u * 3u + 1u); // with elsewhere/e through the link
    EXPECT_EQ(alone.second, (Paths {"r/usr/"}));
    for (std::int32_t threads : {1, 3, 8}) {
        // 1, 3 and 8 threads must match the run without threads in content and in order.
        EXPECT_EQ(search(threads), alone) << threads << " listing threads";
    }
}

TEST_F(FindFileTest, AbortWhileListingAheadEndsTheWalkAndJoinsTheThreads)
{
    for (int folder = 0; folder < 40; ++folder) {
        Tree.AddFile("r/d" + std::to_string(folder) + "/f", "x");
    }
    TFindFile searcher(TreeFolders());
    searcher.ListingThreads = 4;
    searcher.OnNewPath = [](TFindFile& sender, const std::string& path, std::int32_t, bool& abort) {
        // The IsUnderRoot test keeps the match to the folders of this tree.
        abort = sender.IsUnderRoot(path) && path.find("/d5/") != std::string::npos;
    };
    const Paths found = FindAll(searcher, {"r/"});
    // The folders before d5 in byte order (d0..d4, d10..d19, ...) are searched, none after.
    EXPECT_FALSE(found.empty());
    // In byte order d5 comes after d0..d4 and d10..d19 and before d6, so neither d5's nor d6's
    // file may appear; found is not empty because earlier folders were searched.
    EXPECT_EQ(std::count(found.begin(), found.end(), "r/d5/f"), 0);
    EXPECT_EQ(std::count(found.begin(), found.end(), "r/d6/f"), 0);
}

// A drive's trash holds what the user threw away, often copies of files still in use: with
// protection on, a whole scan of the drive leaves its trash folders out, each written once to
// the skipped folders, whichever folder above the drive is scanned; a folder of a trash
// folder's name below the top folder is an ordinary folder. Without protection the trash is
// scanned as any folder.
TEST_F(FindFileTest, ProtectionLeavesADrivesTrashFoldersOutOfAScan)
{
    // The tmpfs is mounted here so the drive's top folder has trash folders at its top, as a
    // mounted drive does.
    const std::string mountPoint = Tree.AddFolder("mnt");
    const std::string top = Root + "mnt/";
    const std::string result =
        testing_support::RunWithPrivateTmpfs(mountPoint, [&]() -> std::string {
            // The user as the child sees it (uid 0 when the test made a user namespace).
            const std::string own = ".Trash-" + std::to_string(::getuid());
            const std::string shared = ".Trash/" + std::to_string(::getuid());
            const std::string other = ".Trash-" + std::to_string(::getuid() + 1);
            // Creates parent folders first and writes 5000 bytes of 'd', so each made file has the
            // same content.
            const auto make = [&top](const std::string& relative) {
                std::filesystem::create_directories(
                    std::filesystem::path(top + relative).parent_path());
                std::ofstream(top + relative, std::ios::binary) << std::string(5000, 'd');
            };
            // Both copies trashed into the user's own trash folder, another into the user's folder
            // of the shared trash once there is one, and a copy in another user's trash folder;
            // then the live copies put back.
            for (const char* relative : {"x/d1.bin", "y/d1.bin"}) {
                make(relative);
                // Two files of the same name trashed into the own trash: the trashed list expects
                // the second as d1.bin.2.
                if (const int error = platform::MoveToTrash(top + relative)) {
                    return "trashing gave " + std::to_string(error);
                }
            }
            // The shared trash made sticky and writable by all (01777); the next trashing is then
            // expected in the user's folder under .Trash.
            std::filesystem::create_directory(top + ".Trash");
            ::chmod((top + ".Trash").c_str(), 01777);
            make("x/d1.bin");
            if (const int error = platform::MoveToTrash(top + "x/d1.bin")) {
                return "trashing into .Trash gave " + std::to_string(error);
            }
            make(other + "/files/d1.bin");
            const std::vector<std::string> trashed = {own + "/files/d1.bin",
                own + "/files/d1.bin.2", shared + "/files/d1.bin", other + "/files/d1.bin"};
            // Names that only look like trash folders: trash folders below the top, ".Trash-"
            // without a uid, ".Trash-<uid>x" and ".Trashes". All must be found in both modes.
            const std::vector<std::string> live = {"x/d1.bin", "y/d1.bin", "x/" + own + "/d1.bin",
                "x/.Trash/d1.bin", ".Trash-/d1.bin", own + "x/d1.bin", ".Trashes/d1.bin"};
            for (const std::string& relative : live) {
                make(relative);
            }
            std::string failures;
            // Scanning the mount's top and the tree's root above it must skip the same trash
            // folders.
            for (const std::string& root : {top, Root}) {
                for (const bool protect : {true, false}) {
                    const std::string label =
                        root + (protect ? " with protection: " : " without protection: ");
                    // The settings' ProtectSysFiles decides whether the scan protects folders.
                    TSettings settings = TSettings::Defaults();
                    settings.ProtectSysFiles = protect;
                    scan_test::TScanRun scan(settings);
                    scan.AddFolder(root);
                    testing_support::TWatchedCalls calls;
                    {
                        // The watched calls are in force only for the run, so just the scan's
                        // opens are counted.
                        platform::TScopedSysCalls scope(calls);
                        scan.Run();
                    }
                    // Five folders of a trash folder's name, one look at the mount table.
                    if (calls.Opens("/proc/self/mountinfo") != (protect ? 1 : 0)) {
                        failures += label + "the mount table was read " +
                            std::to_string(calls.Opens("/proc/self/mountinfo")) + " times; ";
                    }
                    // Paths are made relative to the mount's top to compare with the lists above.
                    std::set<std::string> found;
                    for (const TDImage* file : scan.Finder.Files) {
                        const std::string path = file->FullPath();
                        found.insert(path.starts_with(top) ? path.substr(top.size()) : path);
                    }
                    for (const std::string& relative : live) {
                        if (!found.contains(relative)) {
                            failures += label + relative + " not found; ";
                        }
                    }
                    for (const std::string& relative : trashed) {
                        // With protection the trashed copies must be missing; without it they must
                        // be found.
                        if (found.contains(relative) != !protect) {
                            failures += label + relative + (protect ? " found; " : " not found; ");
                        }
                    }
                    // With protection exactly the live files may be found, nothing else.
                    if (protect && found.size() != live.size()) {
                        failures += label + std::to_string(found.size()) + " files found; ";
                    }
                    // The shared trash is skipped whole as .Trash/, not per user; the own and the
                    // other user's trash folders once each.
                    const std::set<std::string> skipped = protect
                        ? std::set<std::string> {top + ".Trash/", top + own + "/",
                              top + other + "/"}
                        : std::set<std::string> {};
                    if (scan.Searcher.SkippedFolders != skipped) {
                        // Problems are gathered in the returned string and compared with "" by the
                        // parent.
                        failures += label + "skipped";
                        for (const std::string& folder : scan.Searcher.SkippedFolders) {
                            failures += " " + folder;
                        }
                        failures += "; ";
                    }
                }
            }
            return failures;
        });
    // A result beginning "SKIP: " means the private tmpfs could not be set up, so the test is
    // skipped.
    if (result.rfind("SKIP: ", 0) == 0) {
        GTEST_SKIP() << "no private tmpfs mount here (" << result << ")";
    }
    EXPECT_EQ(result, "");
}
