/*
 * Finds the user's home folder, the XDG base folders and the user folders from the environment,
 * the user database and user-dirs.dirs, computing them again on every call. User folders fall back
 * from the configured folder, to the usual name in the home folder, to the home folder itself;
 * base folders fall back from the variable to a default below the home folder.
 * UseOwnHomeAsAdministrator rewrites this process's environment, so it changes what every later
 * call here returns. ProtectedFolders builds its lists from HomeFolder and the three base folders.
 */
#include "platform/SpecialFolders.h"
#include "platform/PathText.h"

#include "platform/SysCalls.h"
#include "platform/TextFile.h"

#include <pwd.h>

#include <cstdlib>
#include <string_view>

namespace platform {

namespace {

// An environment variable that holds an absolute path, else empty (the XDG rules ignore a
// relative one).
std::string AbsoluteFromEnvironment(const char* name)
{
    // The value is copied into the returned string; the pointer is not kept.
    const char* value = std::getenv(name);
    if (value && value[0] == '/') {
        return value;
    }
    return {};
}

bool IsFolder(const std::string& path)
{
    // Flags 0 follow symbolic links, so a link to a folder counts as a folder.
    struct statx facts { };
    return Sys().Statx(AT_FDCWD, path.c_str(), 0, STATX_TYPE, &facts) == 0 &&
        S_ISDIR(facts.stx_mode);
}

// A home folder that the user folders may fall back to: known and not the root.
bool IsUsableHome(const std::string& home)
{
    // "/" is excluded so that no fallback ever yields the root.
    return !home.empty() && home != "/";
}

bool StartsWithFolder(const std::string& path, const std::string& folder)
{
    // Only a prefix test. Callers pass folders ending in "/", so "/home/ab/" is not counted as
    // inside "/home/a/".
    return path.compare(0, folder.size(), folder) == 0;
}

// The value of one line of user-dirs.dirs, written as in a shell: "..." with backslash
// escapes, or a bare word.
std::string UnquoteValue(std::string_view value)
{
    std::string result;
    // A bare word loses its trailing blanks: "$HOME/Docs  " gives "$HOME/Docs".
    if (value.empty() || value.front() != '"') {
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) {
            value.remove_suffix(1);
        }
        return std::string(value);
    }
    // Reading starts after the opening quote and stops at the closing one, ignoring what follows.
    // A backslash takes the next character as it is: "$HOME/A\"B" in quotes gives $HOME/A"B.
    for (std::size_t i = 1; i < value.size(); ++i) {
        char c = value[i];
        if (c == '"') {
            break;
        }
        if (c == '\\' && i + 1 < value.size()) {
            c = value[++i];
        }
        result += c;
    }
    return result;
}

// The value configured for key in user-dirs.dirs, "$HOME" expanded, without a trailing "/";
// empty when the key is missing or its value is neither "$HOME/..." nor absolute.
std::string ReadUserDirsValue(const std::string& key, const std::string& home)
{
    std::string configHome = ConfigHome();
    if (configHome.empty()) {
        return {};
    }
    std::string text;
    // A file that is missing or fails to read counts as no configuration.
    if (ReadTextFile(configHome + "user-dirs.dirs", text, 256 * 1024)) {
        return {};
    }
    std::string found;
    std::string_view rest(text);
    while (!rest.empty()) {
        std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
            line.remove_prefix(1);
        }
        if (line.empty() || line.front() == '#') {
            continue;
        }
        std::size_t equals = line.find('=');
        // The key must match the text before '=' exactly, so "KEY =" with a space does not match.
        if (equals == std::string_view::npos || line.substr(0, equals) != key) {
            continue;
        }
        // A later line overrides an earlier one, as the shell would read the file.
        found = UnquoteValue(line.substr(equals + 1));
    }
    // Accepts "$HOME" alone or followed by "/", and rejects "$HOMEX".
    if (found.rfind("$HOME", 0) == 0 && (found.size() == 5 || found[5] == '/')) {
        if (!IsUsableHome(home)) {
            return {};
        }
        // With home "/home/u/" and "$HOME/Docs/", this gives "/home/u" + "/Docs/", then
        // "/home/u/Docs".
        return WithoutTrailingSlashes(WithoutTrailingSlashes(home) + found.substr(5));
    }
    if (!found.empty() && found.front() == '/') {
        return WithoutTrailingSlashes(found);
    }
    return {};
}

std::string UserFolder(const char* key, const char* usualName)
{
    std::string configured = ConfiguredUserFolder(key);
    if (!configured.empty()) {
        return configured;
    }
    std::string home = HomeFolder();
    if (!IsUsableHome(home)) {
        return {};
    }
    // home ends with "/" from HomeFolder, so the name is appended directly.
    std::string usual = home + usualName;
    if (IsFolder(usual)) {
        return usual + "/";
    }
    return home;
}

std::string BaseFolder(const char* variable, const char* belowHome)
{
    std::string folder = AbsoluteFromEnvironment(variable);
    if (!folder.empty()) {
        // The variable may lack a trailing slash; the defaults below home already end with one.
        return WithTrailingSlash(folder);
    }
    std::string home = HomeFolder();
    // Unlike the user folders, a home of "/" is accepted here, giving for instance "/.config/".
    if (home.empty()) {
        return {};
    }
    return home + belowHome;
}

// The home folder the user database gives the user; empty when it gives none that is absolute.
std::string DatabaseHome(uid_t user)
{
    struct passwd entry { };
    struct passwd* result = nullptr;
    // If the entry does not fit this buffer, getpwuid_r fails and the result is empty.
    char buffer[4096];
    if (::getpwuid_r(user, &entry, buffer, sizeof buffer, &result) == 0 && result &&
        result->pw_dir && result->pw_dir[0] == '/') {
        return result->pw_dir;
    }
    return {};
}

} // namespace

std::string HomeFolder()
{
    std::string home = AbsoluteFromEnvironment("HOME");
    if (home.empty()) {
        home = DatabaseHome(Sys().GetEuid());
    }
    // Normalises the result to exactly one trailing slash.
    return WithTrailingSlash(WithoutTrailingSlashes(home));
}

std::string ConfiguredUserFolder(const std::string& key)
{
    std::string folder = ReadUserDirsValue(key, HomeFolder());
    if (folder.empty() || !IsFolder(folder)) {
        return {};
    }
    return WithTrailingSlash(folder);
}

std::string DocumentsFolder()
{
    return UserFolder("XDG_DOCUMENTS_DIR", "Documents");
}

std::string DownloadsFolder()
{
    return UserFolder("XDG_DOWNLOAD_DIR", "Downloads");
}

std::string DesktopFolder()
{
    return UserFolder("XDG_DESKTOP_DIR", "Desktop");
}

std::string ConfigHome()
{
    return BaseFolder("XDG_CONFIG_HOME", ".config/");
}

std::string DataHome()
{
    return BaseFolder("XDG_DATA_HOME", ".local/share/");
}

std::string CacheHome()
{
    return BaseFolder("XDG_CACHE_HOME", ".cache/");
}

std::string UseOwnHomeAsAdministrator()
{
    TSysCalls& sys = Sys();
    if (sys.GetEuid() != 0) {
        return {};
    }
    const std::string otherHome = AbsoluteFromEnvironment("HOME");
    struct statx facts { };
    // HOME must name an existing folder owned by a user other than root; otherwise the environment
    // is left alone.
    if (otherHome.empty() ||
        sys.Statx(AT_FDCWD, otherHome.c_str(), 0, STATX_TYPE | STATX_UID, &facts) != 0 ||
        !S_ISDIR(facts.stx_mode) || facts.stx_uid == 0) {
        return {};
    }
    std::string ownHome = DatabaseHome(0);
    if (ownHome.empty()) {
        ownHome = "/root";
    }
    const std::string otherFolder = WithTrailingSlash(WithoutTrailingSlashes(otherHome));
    const std::string authority = otherFolder + ".Xauthority";
    // XAUTHORITY is set only when it is absent and the other home has the file.
    if (std::getenv("XAUTHORITY") == nullptr &&
        sys.Statx(AT_FDCWD, authority.c_str(), 0, STATX_TYPE, &facts) == 0) {
        ::setenv("XAUTHORITY", authority.c_str(), 1);
    }
    for (const char* variable :
        {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        const std::string folder = AbsoluteFromEnvironment(variable);
        if (folder.empty()) {
            continue;
        }
        // Both sides end in "/", so the test respects folder boundaries.
        const bool inOtherHome = StartsWithFolder(WithTrailingSlash(folder), otherFolder);
        const bool othersFolder =
            sys.Statx(AT_FDCWD, folder.c_str(), 0, STATX_UID, &facts) == 0 && facts.stx_uid != 0;
        if (inOtherHome || othersFolder) {
            ::unsetenv(variable);
        }
    }
    ::setenv("HOME", ownHome.c_str(), 1);
    // Reached only after HOME was changed, so a non-empty note means something changed.
    return "Running as root with the home folder of another user (" + otherHome +
        "): the options, the trash and the documents folder are root's own, in " + ownHome +
        ", as with sudo -H.";
}

TProtectedFolders ProtectedFolders()
{
    TProtectedFolders folders;
    std::string home = HomeFolder();
    if (IsUsableHome(home)) {
        folders.ProfilesRoot = "/home/";
        folders.OwnProfile = home;
        // When home is "/root/", root's folder is the user's own and is not listed.
        if (home != "/root/") {
            folders.OtherProfiles.push_back("/root/");
        }
        for (const char* below : {".config/", ".local/", ".cache/"}) {
            folders.ApplicationData.push_back(home + below);
        }
    }
    // The XDG base folders where they are moved elsewhere; one that is "/", the home folder
    // or a folder above it would cover everything and is left out.
    for (const std::string& base : {ConfigHome(), DataHome(), CacheHome()}) {
        // A base folder that contains the home folder is skipped: XDG_CONFIG_HOME=/home/ with home
        // /home/u/ would cover everything.
        if (base.empty() || base == "/" || (!home.empty() && StartsWithFolder(home, base))) {
            continue;
        }
        bool covered = false;
        // A base folder inside one already listed, such as ~/.config/, adds nothing.
        for (const std::string& known : folders.ApplicationData) {
            covered = covered || StartsWithFolder(base, known);
        }
        if (!covered) {
            folders.ApplicationData.push_back(base);
        }
    }
    folders.System = {"/usr/", "/etc/", "/boot/", "/bin/", "/sbin/", "/lib/", "/lib32/", "/lib64/",
        "/libx32/", "/opt/", "/var/", "/srv/", "/snap/"};
    return folders;
}

bool IsDriveTrashName(std::string_view name)
{
    constexpr std::string_view shared = ".Trash";
    if (!name.starts_with(shared)) {
        return false;
    }
    name.remove_prefix(shared.size());
    if (name.empty()) {
        return true;
    }
    // ".Trash-1000" passes; ".Trash-" fails the size test, and ".Trash-x1" fails the digit test.
    if (name.size() < 2 || name.front() != '-') {
        return false;
    }
    name.remove_prefix(1);
    return name.find_first_not_of("0123456789") == std::string_view::npos;
}

} // namespace platform
