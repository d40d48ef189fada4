/*
 * Checks how the platform code finds the user's home, the base folders named by XDG variables, the
 * user folders listed in the user-dirs file, the protected folders and how an administrator's
 * process switches to its own home. Tests set environment variables through TScopedVariable
 * objects that live for one scope, and rewrite the user-dirs file through TScopedUserDirs. The
 * administrator test puts a system-call table whose GetEuid answers a chosen user in place through
 * TScopedSysCalls, and only around the one call under test.
 */
#include "platform/SpecialFolders.h"

#include "platform/PathText.h"
#include "platform/SysCalls.h"
#include "tests/support/TempTree.h"
#include "tests/support/TestEnvironment.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <pwd.h>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

using testing_support::TScopedVariable;
using testing_support::TTempTree;
using testing_support::TTestEnvironment;

namespace {

// Writes the user-dirs file for one test and puts the sandbox's usual one back afterwards.
class TScopedUserDirs {
public:
    explicit TScopedUserDirs(const std::string& lines) { TTestEnvironment::WriteUserDirs(lines); }
    // The destructor writes back three entries (documents, downloads and desktop under $HOME), so
    // later tests see the sandbox's folders again whatever a test wrote.
    ~TScopedUserDirs()
    {
        TTestEnvironment::WriteUserDirs("XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n"
                                        "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n"
                                        "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n");
    }
    // Copying is deleted so that each write is undone by exactly one destructor.
    TScopedUserDirs(const TScopedUserDirs&) = delete;
    TScopedUserDirs& operator=(const TScopedUserDirs&) = delete;
};

// A linear search, so that the System list can be checked without depending on its order.
bool Contains(const std::vector<std::string>& list, const std::string& item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

} // namespace

TEST(SpecialFolders, UserFoldersComeFromTheUserDirsFileWithHomeExpanded)
{
    // The expectations below build paths as Home() followed by a relative name, so Home() ends
    // with a slash.
    const std::string home = TTestEnvironment::Home();
    TTempTree elsewhere;
    elsewhere.AddFolder("dl");
    // The folder name holds double quotes, which the user-dirs line must escape with a backslash
    // for the parser to give them back.
    const std::string documents = home + "My \"Docs\"";
    std::filesystem::create_directories(documents);

    // The file holds a comment line and two documents lines, of which the later one is expected to
    // win. It also gives a download folder as an absolute path with a trailing slash, and a
    // desktop folder that does not exist.
    TScopedUserDirs dirs("# written by the desktop\n"
                         "XDG_DOCUMENTS_DIR=\"$HOME/Old\"\n"
                         "XDG_DOCUMENTS_DIR=\"$HOME/My \\\"Docs\\\"\"\n"
                         "XDG_DOWNLOAD_DIR=\"" +
                         elsewhere.Path("dl") +
                         "/\"\n"
                         "XDG_DESKTOP_DIR=\"$HOME/NoSuchFolder\"\n");
    // The escaped quotes come back unescaped, and one slash is added after the folder name.
    EXPECT_EQ(platform::DocumentsFolder(), home + "My \"Docs\"/");
    // The trailing slash written in the file is kept single, not doubled.
    EXPECT_EQ(platform::DownloadsFolder(), elsewhere.Path("dl") + "/");
    // Configured but missing: the usual folder of the home, which the sandbox has.
    EXPECT_EQ(platform::ConfiguredUserFolder("XDG_DESKTOP_DIR"), "");
    EXPECT_EQ(platform::DesktopFolder(), home + "Desktop/");
    // Only the folder made here is removed; the user-dirs file is put back by the destructor of
    // dirs when the scope ends.
    std::filesystem::remove(documents);
}

TEST(SpecialFolders, WithoutAnyUserFolderTheHomeFolderStandsIn)
{
    // A fresh temporary tree with no subfolders serves as the home. With XDG_CONFIG_HOME unset as
    // well, each user folder is expected to be the home itself.
    TTempTree bareHome;
    TScopedVariable homeVariable("HOME", bareHome.Root());
    TScopedVariable config("XDG_CONFIG_HOME", std::nullopt);

    EXPECT_EQ(platform::HomeFolder(), bareHome.Root());
    EXPECT_EQ(platform::DocumentsFolder(), bareHome.Root());
    EXPECT_EQ(platform::DownloadsFolder(), bareHome.Root());
    EXPECT_EQ(platform::DesktopFolder(), bareHome.Root());

    // A folder of the usual name is taken when nothing is configured.
    bareHome.AddFolder("Documents");
    // The folder added just now is found on the next call, so the lookup is made again on each
    // call rather than kept.
    EXPECT_EQ(platform::DocumentsFolder(), bareHome.Root() + "Documents/");
}

TEST(SpecialFolders, AHomeOfRootOrNoneGivesNoUserFolderAtAll)
{
    {
        // A home of "/" is returned as it is, but each user folder is empty rather than a folder
        // under the root.
        TScopedVariable homeVariable("HOME", "/");
        EXPECT_EQ(platform::HomeFolder(), "/");
        EXPECT_EQ(platform::DocumentsFolder(), "");
        EXPECT_EQ(platform::DesktopFolder(), "");
    }
    // An unset or relative HOME falls back to the user database, which always names an
    // absolute folder for the running user.
    for (std::optional<std::string> value : {std::optional<std::string>(),
                                             std::optional<std::string>("relative/home")}) {
        TScopedVariable homeVariable("HOME", value);
        std::string home = platform::HomeFolder();
        // Only the shape is checked (non-empty, absolute, ending in a slash), because the user
        // database entry differs between machines.
        ASSERT_FALSE(home.empty());
        EXPECT_EQ(home.front(), '/');
        EXPECT_EQ(home.back(), '/');
    }
}

TEST(SpecialFolders, BaseFoldersTakeAbsoluteVariablesOnly)
{
    // HOME is given without a trailing slash; the defaults below show that one is added before
    // .local/share/ and .cache/.
    TScopedVariable homeVariable("HOME", "/home/alice");
    {
        TScopedVariable config("XDG_CONFIG_HOME", "/srv/config");
        // A relative value is treated as if it were unset, so DataHome falls back to the home's
        // .local/share/.
        TScopedVariable data("XDG_DATA_HOME", "relative/data");
        TScopedVariable cache("XDG_CACHE_HOME", std::nullopt);
        EXPECT_EQ(platform::ConfigHome(), "/srv/config/");
        EXPECT_EQ(platform::DataHome(), "/home/alice/.local/share/");
        EXPECT_EQ(platform::CacheHome(), "/home/alice/.cache/");
    }
}

TEST(SpecialFolders, ProtectedFoldersNameOtherHomesApplicationDataAndTheSystem)
{
    TScopedVariable homeVariable("HOME", "/home/alice/");
    TScopedVariable config("XDG_CONFIG_HOME", "/srv/alice-config");
    TScopedVariable data("XDG_DATA_HOME", "/");             // would cover everything
    TScopedVariable cache("XDG_CACHE_HOME", "/home/alice/.cache/x"); // already covered

    platform::TProtectedFolders folders = platform::ProtectedFolders();
    // ProfilesRoot is the folder that holds the home, and OwnProfile is the home itself; both end
    // with a slash.
    EXPECT_EQ(folders.ProfilesRoot, "/home/");
    EXPECT_EQ(folders.OwnProfile, "/home/alice/");
    EXPECT_EQ(folders.OtherProfiles, std::vector<std::string>{"/root/"});
    // ApplicationData lists the home's three default folders first, then each absolute XDG folder
    // that lies outside them. The config folder is added, "/" given for data is left out, and the
    // cache folder already under .cache/ is not listed again.
    EXPECT_EQ(folders.ApplicationData,
              (std::vector<std::string>{"/home/alice/.config/", "/home/alice/.local/",
                                        "/home/alice/.cache/", "/srv/alice-config/"}));
    // Entries are checked for membership only, so extra entries or another order do not fail the
    // test.
    for (const char* system : {"/usr/", "/etc/", "/boot/", "/bin/", "/sbin/", "/lib/", "/lib64/",
                               "/opt/", "/var/", "/srv/", "/snap/"}) {
        EXPECT_TRUE(Contains(folders.System, system)) << system;
    }
    for (const std::string& folder : folders.System) {
        EXPECT_EQ(folder.back(), '/');
    }

    {
        TScopedVariable rootHome("HOME", "/root");
        // A home of /root without a slash still matches /root/, so it is not listed among other
        // users' profiles.
        EXPECT_TRUE(platform::ProtectedFolders().OtherProfiles.empty());
    }
    {
        // An unusable home switches the home rules off instead of matching everything.
        TScopedVariable noHome("HOME", "/");
        platform::TProtectedFolders off = platform::ProtectedFolders();
        EXPECT_EQ(off.ProfilesRoot, "");
        EXPECT_EQ(off.OwnProfile, "");
        EXPECT_TRUE(off.OtherProfiles.empty());
        // The data folder "/" set above is still kept out of ApplicationData while the home rules
        // are off.
        EXPECT_FALSE(Contains(off.ApplicationData, "/"));
    }
}

TEST(SpecialFolders, AsTheAdministratorWithAnotherUsersHomeTheAdministratorsOwnHomeIsUsed)
{
    // chown to another user needs effective user id 0, so the test is skipped otherwise.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only the administrator can give a home folder to another user";
    }
    // Another user's home, as "sudo" keeps HOME in some set-ups, with XDG folders inside it, of
    // that user elsewhere, and of the administrator's.
    constexpr uid_t OtherUser = 12001;
    TTempTree tree;
    const std::string otherHome = tree.AddFolder("home-a");
    tree.AddFile("home-a/.Xauthority", "cookie");
    const std::string otherCache = tree.AddFolder("cache-a");
    const std::string sharedData = tree.AddFolder("data");
    // The other user's home and cache are given to that user id, while the data folder stays with
    // the administrator.
    ASSERT_EQ(::chown(otherHome.c_str(), OtherUser, OtherUser), 0);
    ASSERT_EQ(::chown(otherCache.c_str(), OtherUser, OtherUser), 0);
    const struct passwd* administrator = ::getpwuid(0);
    ASSERT_NE(administrator, nullptr);
    const std::string ownHome = administrator->pw_dir;

    // Only the effective user is faked, so the code under test takes the given user as the one
    // running while every other call stays real.
    class TEffectiveUser : public platform::TSysCalls {
    public:
        uid_t User = 0;
        uid_t GetEuid() override { return User; }
    };
    struct TCase {
        const char* Name;
        uid_t User;
        std::string Home;
        std::optional<std::string> Authority;
        bool Changed;
    };
    // tree.Root() was made by the administrator, so in the third case the home is the
    // administrator's own and nothing changes. A user other than 0 never changes anything.
    const std::vector<TCase> cases = {
        {"the administrator with another user's home", 0, otherHome, std::nullopt, true},
        {"the same with an authority file of its own", 0, otherHome, "/run/x/auth", true},
        {"the administrator with a home of its own", 0, tree.Root(), std::nullopt, false},
        {"another user with another user's home", 1000, otherHome, std::nullopt, false},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Name);
        TScopedVariable home("HOME", test.Home);
        TScopedVariable config("XDG_CONFIG_HOME", otherHome + ".config");
        TScopedVariable data("XDG_DATA_HOME", sharedData);
        TScopedVariable cache("XDG_CACHE_HOME", otherCache);
        TScopedVariable state("XDG_STATE_HOME", std::nullopt);
        TScopedVariable authority("XAUTHORITY", test.Authority);
        TEffectiveUser calls;
        calls.User = test.User;
        std::string note;
        {
            // The fake calls are in force only while UseOwnHomeAsAdministrator runs; the lookups
            // below use the real ones.
            platform::TScopedSysCalls scope(calls);
            note = platform::UseOwnHomeAsAdministrator();
        }
        // Gives nullopt for an unset variable, so that unset and empty can be told apart.
        const auto variable = [](const char* name) -> std::optional<std::string> {
            const char* value = std::getenv(name);
            return value ? std::optional<std::string>(value) : std::nullopt;
        };
        if (!test.Changed) {
            EXPECT_EQ(note, "");
            EXPECT_EQ(variable("HOME"), test.Home);
            EXPECT_EQ(variable("XDG_CONFIG_HOME"), otherHome + ".config");
            EXPECT_EQ(variable("XDG_CACHE_HOME"), otherCache);
            EXPECT_EQ(variable("XAUTHORITY"), test.Authority);
            continue;
        }
        // The note returned names both the home given up and the one taken.
        EXPECT_NE(note.find(otherHome), std::string::npos) << note;
        EXPECT_NE(note.find(ownHome), std::string::npos) << note;
        EXPECT_EQ(variable("HOME"), ownHome);
        EXPECT_EQ(platform::HomeFolder(), platform::WithTrailingSlash(ownHome));
        // The config folder, which lay inside the other home, and the cache folder, which belonged
        // to the other user, fall back to the defaults under the administrator's home. The
        // administrator's own data folder is kept.
        EXPECT_EQ(platform::ConfigHome(), platform::WithTrailingSlash(ownHome) + ".config/");
        EXPECT_EQ(platform::CacheHome(), platform::WithTrailingSlash(ownHome) + ".cache/");
        EXPECT_EQ(platform::DataHome(), sharedData);
        EXPECT_EQ(variable("XDG_STATE_HOME"), std::nullopt);
        // The display stays reachable through the cookie that the other home's file holds.
        EXPECT_EQ(variable("XAUTHORITY"), test.Authority.value_or(otherHome + ".Xauthority"));
    }
}
