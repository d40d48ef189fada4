/*
 * Tests the system services layer: reading command-line switches, building the system information
 * text from a fake file tree, finding special folders from the environment, passing power actions
 * to the power service and telling whether the user is the superuser. Fake services and parameters
 * are installed through scope objects for the length of a test or block, so each test sees only
 * the system it sets up.
 */
#include "engine/SystemServices.h"

#include "engine/VistaFolders.h"
#include "platform/Power.h"
#include "platform/SysCalls.h"

#include "tests/support/TempTree.h"
#include "tests/support/TestEnvironment.h"

#include <cstdlib>
#include <optional>

#include <gtest/gtest.h>

using testing_support::TScopedVariable;
using testing_support::TTempTree;
using testing_support::TTestEnvironment;

namespace {

// Sets the parameters seen by the command-line functions for its lifetime and resets them when
// destroyed; copying is deleted so the reset runs only once.
class TScopedParameters {
public:
    explicit TScopedParameters(const std::vector<std::string>& parameters)
    {
        SetCommandLineParameters(parameters);
    }
    ~TScopedParameters() { ResetCommandLineParameters(); }
    TScopedParameters(const TScopedParameters&) = delete;
    TScopedParameters& operator=(const TScopedParameters&) = delete;
};

// Records which power action was asked for and answers as told.
class TFakePower : public platform::TPowerService {
public:
    // Only the power-off answer is set by the test; other queries keep the answers of
    // TPowerService.
    bool CanPowerOff() override { return PowerOffOffered; }
    platform::TPowerResult PowerOff() override { return Record("power off"); }
    platform::TPowerResult LogOff() override { return Record("log off"); }
    platform::TPowerResult Suspend() override { return Record("suspend"); }
    platform::TPowerResult Hibernate() override { return Record("hibernate"); }

    bool PowerOffOffered = false;
    // Success with an empty message by default; a test sets a failure here to see the error passed
    // on.
    platform::TPowerResult Answer{true, {}};
    std::vector<std::string> Calls;

private:
    // Records the action's name in call order, then gives the set answer.
    platform::TPowerResult Record(const char* action)
    {
        Calls.push_back(action);
        return Answer;
    }
};

// Reports the given user id as the effective one, which IsUserAdmin reads.
class TEffectiveUser : public platform::TSysCalls {
public:
    explicit TEffectiveUser(uid_t user) : FUser(user) {}
    uid_t GetEuid() override { return FUser; }

private:
    uid_t FUser;
};

// A fake system below a folder: the program link, os-release, cpuinfo and meminfo.
std::string MakeFakeSystem(TTempTree& tree, const std::string& cpuInfo,
                           const std::string& memInfo)
{
    // The folder of the proc/self/exe target becomes the application directory line; the tree's
    // root is returned as the system root for GetSystemInfoText.
    tree.AddSymlink("proc/self/exe", "/opt/pairloom/pairloom");
    tree.AddFile("etc/os-release", "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n");
    tree.AddFile("proc/cpuinfo", cpuInfo);
    tree.AddFile("proc/meminfo", memInfo);
    return tree.Root();
}

} // namespace

TEST(SystemServices, CommandLineSwitchesIgnoreLetterCase)
{
    // A switch's value is the parameter after it; "-s" comes last and so has none.
    TScopedParameters parameters({"-EXP", "Results.CSV;b.xml", "-Größe", "-s"});
    std::string value = "stale";

    EXPECT_TRUE(GetCommandLineValue("-exp", value));
    EXPECT_EQ(value, "Results.CSV;b.xml");
    EXPECT_TRUE(HasCommandLineSwitch("-S"));
    // Switches compare without letter case, also outside ASCII: "-Größe" matches "-GRÖßE".
    EXPECT_TRUE(HasCommandLineSwitch("-GRÖßE"));
    // The switch given last has no value.
    EXPECT_TRUE(GetCommandLineValue("-s", value));
    EXPECT_EQ(value, "");
    value = "stale";
    // A missing switch answers false and still empties the value, so no stale text is left.
    EXPECT_FALSE(GetCommandLineValue("-x", value));
    EXPECT_EQ(value, "");
    // A value is not a switch of its own, and a switch must match whole.
    EXPECT_FALSE(HasCommandLineSwitch("results.csv"));
    EXPECT_FALSE(HasCommandLineSwitch("-e"));
}

// 8388608 kB is 8192 MB, shown as 8193 as the memory rule adds one; 2097152 kB available is a
// quarter, so 75% is in use. Without a cpu MHz line the processor line is the model name alone.
TEST(SystemServices, SystemTextWithoutProcessorSpeedHasFiveLines)
{
    TTempTree tree;
    std::string root =
        MakeFakeSystem(tree, "processor\t: 0\nmodel name\t: Example ARM board\n",
                       "MemTotal:        8388608 kB\nMemAvailable:    2097152 kB\n");
    EXPECT_EQ(GetSystemInfoText(root), "Application Directory: /opt/pairloom/\r\n"
                                       "Debian GNU/Linux 12 (bookworm)\r\n"
                                       "Example ARM board\r\n"
                                       "8193 MB of RAM\r\n"
                                       "75% memory in use\r\n");
}

TEST(SystemServices, SystemTextNamesTheProcessorSpeedWhenKnown)
{
    TTempTree tree;
    // 3199.998 MHz is rounded to 3200; with all 1000 kB available, 0% is in use.
    std::string root = MakeFakeSystem(tree, "model name\t: Example CPU\ncpu MHz\t\t: 3199.998\n",
                                      "MemTotal: 1000 kB\nMemAvailable: 1000 kB\n");
    std::string text = GetSystemInfoText(root);
    EXPECT_NE(text.find("\r\nExample CPU, 3200Mhz\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\n0% memory in use\r\n"), std::string::npos) << text;
}

TEST(SystemServices, MemorySizeAddsOneAndRoundsHalvesToEven)
{
    struct TCase {
        const char* MemTotal;
        const char* Line;
    };
    // The last two totals lie one kB above the first two, off any half, so they round to the
    // nearest whole MB.
    const TCase cases[] = {
        {"8388608", "8193 MB of RAM"}, // 8192 MiB exactly
        {"8389120", "8194 MB of RAM"}, // 8192.5 + 1: the half goes to the even 8194
        {"8388096", "8192 MB of RAM"}, // 8191.5 + 1: the half goes to the even 8192
        {"8388609", "8193 MB of RAM"},
        {"8389121", "8194 MB of RAM"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.MemTotal);
        TTempTree tree;
        std::string root = MakeFakeSystem(tree, "", std::string("MemTotal: ") + c.MemTotal +
                                                        " kB\nMemAvailable: 0 kB\n");
        std::string text = GetSystemInfoText(root);
        EXPECT_NE(text.find(std::string("\r\n") + c.Line + "\r\n"), std::string::npos) << text;
    }
}

TEST(SystemServices, SystemTextOfAnEmptySystemStillHasItsFiveLines)
{
    TTempTree tree;
    // With no files every line stays, empty or zero; the memory line reads 0 MB, not the 1 MB that
    // adding one would give.
    EXPECT_EQ(GetSystemInfoText(tree.Root()), "Application Directory: \r\n"
                                              "\r\n"
                                              "\r\n"
                                              "0 MB of RAM\r\n"
                                              "0% memory in use\r\n");
    // The real system gives five lines too.
    std::string text = GetSystemInfoText();
    std::size_t lines = 0;
    // Counts CRLF pairs, stepping past each one found.
    for (std::size_t at = text.find("\r\n"); at != std::string::npos;
         at = text.find("\r\n", at + 2)) {
        ++lines;
    }
    EXPECT_EQ(lines, 5u) << text;
    // rfind from position 0 checks that the text starts with the prefix.
    EXPECT_EQ(text.rfind("Application Directory: /", 0), 0u) << text;
}

TEST(SystemServices, SpecialFoldersByNumber)
{
    const std::string home = TTestEnvironment::Home();
    EXPECT_EQ(GetSpecialFolder(CSIDL_PROFILE), home);
    EXPECT_EQ(GetSpecialFolder(CSIDL_PERSONAL), home + "Documents/");
    EXPECT_EQ(GetSpecialFolder(CSIDL_DESKTOP), home + "Desktop/");
    EXPECT_EQ(GetSpecialFolder(CSIDL_APPDATA), TTestEnvironment::ConfigHome());
    // Folders with no counterpart, and an unknown number, give the empty text.
    for (std::int32_t none : {CSIDL_COMMON_APPDATA, CSIDL_WINDOWS, CSIDL_PROGRAM_FILES, 999}) {
        EXPECT_EQ(GetSpecialFolder(none), "") << none;
    }
    EXPECT_EQ(GetMyDocumentsFolder(), home + "Documents/");

    // A home of "/" gives no Documents folder rather than the root of the file system.
    TScopedVariable rootHome("HOME", "/");
    EXPECT_EQ(GetMyDocumentsFolder(), "");
    EXPECT_EQ(GetDownloadsFolder(), "");
}

TEST(SystemServices, DownloadsFolderFallsBackToTheProfilesDownloads)
{
    TTempTree bareHome;
    TScopedVariable home("HOME", bareHome.Root());
    // The sandbox's user-dirs file names $HOME/Downloads, which this home lacks.
    EXPECT_EQ(GetDownloadsFolder(), bareHome.Root() + "Downloads/");
    // Creating the folder changes nothing: the fallback to $HOME/Downloads/ does not depend on
    // that folder existing.
    bareHome.AddFolder("Downloads");
    EXPECT_EQ(GetDownloadsFolder(), bareHome.Root() + "Downloads/");

    TTempTree elsewhere;
    // With XDG_CONFIG_HOME pointing to a tree whose user-dirs.dirs names a download folder, that
    // folder wins, given back with a trailing '/'.
    TScopedVariable config("XDG_CONFIG_HOME", elsewhere.Root());
    elsewhere.AddFolder("fetched");
    elsewhere.AddFile("user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"" + elsewhere.Path("fetched") + "\"\n");
    EXPECT_EQ(GetDownloadsFolder(), elsewhere.Path("fetched") + "/");
}

TEST(SystemServices, PowerActionsGoToThePowerServiceAndReportFailure)
{
    TFakePower power;
    platform::TScopedPowerService scope(power);

    // EnableShutdownPrivilege(true) follows CanPowerOff, while disabling succeeds even with power
    // off refused.
    EXPECT_FALSE(EnableShutdownPrivilege(true));
    power.PowerOffOffered = true;
    EXPECT_TRUE(EnableShutdownPrivilege(true));
    power.PowerOffOffered = false;
    EXPECT_TRUE(EnableShutdownPrivilege(false));

    // Flag 0 asks for log off and 8 for power off, each passed once to the service in call order.
    EXPECT_TRUE(ExitWindowsWithPrivilege(0));
    EXPECT_TRUE(ExitWindowsWithPrivilege(8));
    EXPECT_EQ(power.Calls, (std::vector<std::string>{"log off", "power off"}));

    // A failing answer gives false and hands the service's message to the caller.
    power.Answer = {false, "Interactive authentication required."};
    std::string error;
    EXPECT_FALSE(ExitWindowsWithPrivilege(8, &error));
    EXPECT_EQ(error, "Interactive authentication required.");

    // A reboot is not an action of the program: refused without asking anything.
    power.Calls.clear();
    EXPECT_FALSE(ExitWindowsWithPrivilege(2, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(power.Calls.empty());
}

// Only effective user 0 counts as administrator; the inner block ends its scope before the
// ordinary user is installed.
TEST(SystemServices, AdministratorMeansTheSuperuser)
{
    TEffectiveUser root(0);
    TEffectiveUser user(1000);
    {
        platform::TScopedSysCalls scope(root);
        EXPECT_TRUE(IsUserAdmin());
    }
    platform::TScopedSysCalls scope(user);
    EXPECT_FALSE(IsUserAdmin());
}
