/*
 * Tests how TSettings turns its '|' separated texts into lists, matches name words, decides
 * whether a file is left out of the autocheck, and judges the action chosen for after a scan. The
 * exclusion cases build each file through File, whose two fixed times let a date rule show which
 * time it reads. The after-scan tests install a fake power service and a scripted question
 * recorder through scope objects, so every answer and every error text shown stays inside the
 * test. Each case starts from TSettings::Defaults, so no setup carries over into the next case.
 */
#include "engine/SettingsUnit.h"

#include "engine/DImage.h"
#include "engine/FileTimeHelper.h"
#include "engine/Questions.h"
#include "platform/Power.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using platform::TFileTime;
using platform::TFindRecord;

namespace {

// 2021-03-01 08:00:00 UTC and ten days later.
const TFileTime CreatedTime = platform::FileTimeFromUnix(1614585600, 0);
// 864000 seconds is ten days, so the last write lies ten days after creation and a limit near one
// time is far from the other.
const TFileTime WrittenTime = platform::FileTimeFromUnix(1614585600 + 864000, 0);
// The local date-time values compared by the date rules count days, so one millisecond is 1 /
// (86400 * 1000) of a day; it puts a limit just past or just before a file time.
constexpr double OneMillisecond = 1.0 / 86400000.0;

// Splits the path at its last '/': "/d/Notes.TMP" gives the folder "/d/" and the name "Notes.TMP".
// Without a slash rfind gives npos, npos + 1 wraps to 0, and the whole path becomes the name with
// an empty folder.
TDImage File(const std::string& path, std::int64_t size = 100)
{
    TFindRecord record;
    const std::size_t slash = path.rfind('/');
    record.Name = path.substr(slash + 1);
    record.Size = size;
    record.Kind = platform::TEntryKind::ekRegular;
    // Creation and last write differ so that the date cases can tell which of the two a rule
    // reads; the access time simply follows the write time.
    record.CreationTime = CreatedTime;
    record.LastWriteTime = WrittenTime;
    record.LastAccessTime = WrittenTime;
    return TDImage(path.substr(0, slash + 1), record);
}

// A power service whose answers the test sets.
class TFakePower : public platform::TPowerService {
public:
    // Every action starts refused while a login manager answers, so each test turns on only what
    // it needs.
    bool PowerOff = false;
    bool Suspend = false;
    bool Hibernate = false;
    bool LogOff = false;
    bool LoginManager = true;

    bool CanPowerOff() override { return PowerOff; }
    bool CanSuspend() override { return Suspend; }
    bool CanHibernate() override { return Hibernate; }
    bool CanLogOff() override { return LogOff; }
    bool LoginManagerAnswers() override { return LoginManager; }
};

} // namespace

// Each setter must keep its text as given and split it at '|' without trimming, so " *.bak" keeps
// its leading space; an empty text must give an empty list rather than one empty item.
TEST(Settings, ListSettersRefillTheirListsFromTheText)
{
    TSettings settings = TSettings::Defaults();
    using TSetter = void (TSettings::*)(const std::string&);
    // Member pointers let one loop drive all four setter, text and list triples;
    // (settings.*c.Set)(text) calls the setter of the case as settings.SetExcludeExt(text) would
    // for the first one.
    struct TCase {
        TSetter Set;
        std::string TSettings::*Text;
        std::vector<std::string> TSettings::*List;
    };
    const std::vector<TCase> cases = {
        {&TSettings::SetExcludeExt, &TSettings::ExcludeExt, &TSettings::ExcludeExtList},
        {&TSettings::SetExcludeFileNameWords, &TSettings::ExcludeFileNameWords,
            &TSettings::ExcludeFileNameWordList},
        {&TSettings::SetQuickCheckExt, &TSettings::QuickCheckExt, &TSettings::QuickCheckExtList},
        {&TSettings::SetQuickCheckFileNameWords, &TSettings::QuickCheckFileNameWords,
            &TSettings::QuickCheckFileNameWordList},
    };
    for (const TCase& c : cases) {
        (settings.*c.Set)("*.tmp| *.bak");
        EXPECT_EQ(settings.*c.Text, "*.tmp| *.bak");
        EXPECT_EQ(settings.*c.List, (std::vector<std::string> {"*.tmp", " *.bak"}));
        (settings.*c.Set)("");
        EXPECT_EQ(settings.*c.Text, "");
        EXPECT_TRUE((settings.*c.List).empty());
    }
}

TEST(Settings, NameWordsAreTestedOnTheFileNameWithoutItsExtension)
{
    TSettings settings = TSettings::Defaults();
    // The trailing '|' must add no word that hits every name, which the false cases below would
    // catch.
    settings.SetExcludeFileNameWords("copy|IMG_????|");
    struct TCase {
        std::string Path;
        bool Expected;
    };
    // "copy" hits inside a longer name whatever its case, and each '?' stands for one character,
    // so four digits after "img_" hit while five do not. A word in a folder name or in the
    // extension gives no hit.
    const std::vector<TCase> cases = {
        {"/home/u/Report COPY (2).doc", true},
        {"/home/u/img_0042.jpg", true},
        {"/home/u/img_00420.jpg", false},
        {"/home/u/copy/report.doc", false},
        {"/home/u/report.copy", false},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(settings.MatchesExcludeNameWords(c.Path), c.Expected) << c.Path;
    }
}

// Each case names its rule in What, which the failure message prints; the file is made with the
// size of the case and the fixed times of File.
TEST(Settings, AFileIsExcludedFromTheAutocheckByTheFirstRuleThatHolds)
{
    // The date limits below are built from these converted times, so a case stays correct whatever
    // the local time zone.
    const double created = FileTimeToLocalDateTime(CreatedTime);
    const double written = FileTimeToLocalDateTime(WrittenTime);
    struct TCase {
        std::string What;
        std::function<void(TSettings&)> Setup;
        std::string Path;
        std::int64_t Size;
        bool Expected;
    };
    std::vector<TCase> cases;
    cases.push_back({"listed extension, other case",
        [](TSettings& s) { s.SetExcludeExt("*.tmp|*.bak"); }, "/d/Notes.TMP", 100, true});
    cases.push_back({"extension not listed", [](TSettings& s) { s.SetExcludeExt("*.tmp|*.bak"); },
        "/d/Notes.txt", 100, false});
    // Setting the empty text after "*.tmp" must clear the earlier list, not keep it.
    cases.push_back({"emptied extension list",
        [](TSettings& s) {
            s.SetExcludeExt("*.tmp");
            s.SetExcludeExt("");
        },
        "/d/Notes.tmp", 100, false});
    // Name words only count while DoNotMarkFileNames is on; the case "name word with its rule off"
    // shows the same word giving no hit without it.
    cases.push_back({"name word with its rule on",
        [](TSettings& s) {
            s.DoNotMarkFileNames = true;
            s.SetExcludeFileNameWords("copy");
        },
        "/d/Report Copy.doc", 100, true});
    cases.push_back({"a folder word does not hit the name alone",
        [](TSettings& s) {
            s.DoNotMarkFileNames = true;
            s.SetExcludeFileNameWords("photos");
        },
        "/d/Photos/Report.doc", 100, false});
    // DoNotMarkFolders widens the word match to the whole path, so "photos" hits the folder
    // "/d/Photos/", but only together with the name rule, as the next case shows.
    cases.push_back({"a folder word hits the full path with Match full path",
        [](TSettings& s) {
            s.DoNotMarkFileNames = true;
            s.DoNotMarkFolders = true;
            s.SetExcludeFileNameWords("photos");
        },
        "/d/Photos/Report.doc", 100, true});
    cases.push_back({"Match full path with the name rule off",
        [](TSettings& s) {
            s.DoNotMarkFolders = true;
            s.SetExcludeFileNameWords("photos");
        },
        "/d/Photos/Report.doc", 100, false});
    cases.push_back({"name word with its rule off",
        [](TSettings& s) { s.SetExcludeFileNameWords("copy"); }, "/d/Report Copy.doc", 100, false});
    // A limit of 0 is taken as no limit, so even a file of 0 bytes is not excluded.
    cases.push_back({"a smaller-than limit of 0 never excludes",
        [](TSettings& s) {
            s.DoNotMarkSmallerFileSize = true;
            s.SmallerFileSize = 0;
        },
        "/d/empty", 0, false});
    // Unit type 1 counts in KB: 10 * 1024 = 10240 bytes. 10239 lies below and is excluded; 10240
    // is not, so the test is strictly smaller.
    cases.push_back({"one byte below 10 KB",
        [](TSettings& s) {
            s.DoNotMarkSmallerFileSize = true;
            s.SmallerFileSize = 10;
            s.SmallerFileSizeType = 1;
        },
        "/d/a", 10239, true});
    cases.push_back({"exactly 10 KB",
        [](TSettings& s) {
            s.DoNotMarkSmallerFileSize = true;
            s.SmallerFileSize = 10;
            s.SmallerFileSizeType = 1;
        },
        "/d/a", 10240, false});
    // Unit type 2 counts in MB: 1 * 1048576 bytes. Only a size strictly above it, here 1048577, is
    // excluded.
    cases.push_back({"one byte above 1 MB",
        [](TSettings& s) {
            s.DoNotMarkBiggerFileSize = true;
            s.BiggerFileSize = 1;
            s.BiggerFileSizeType = 2;
        },
        "/d/a", 1048577, true});
    cases.push_back({"exactly 1 MB",
        [](TSettings& s) {
            s.DoNotMarkBiggerFileSize = true;
            s.BiggerFileSize = 1;
            s.BiggerFileSizeType = 2;
        },
        "/d/a", 1048576, false});
    cases.push_back({"a bigger-than limit of 0 never excludes",
        [](TSettings& s) {
            s.DoNotMarkBiggerFileSize = true;
            s.BiggerFileSize = 0;
        },
        "/d/a", 5000, false});
    // A unit outside the known types excludes nothing, even though 5000 bytes would exceed a limit
    // of 1 in bytes or KB.
    cases.push_back({"an unknown unit gives no hit",
        [](TSettings& s) {
            s.DoNotMarkBiggerFileSize = true;
            s.BiggerFileSize = 1;
            s.BiggerFileSizeType = 5;
        },
        "/d/a", 5000, false});
    // By default the older-than rule reads the creation time: a limit one millisecond after
    // creation excludes the file, a limit equal to it does not.
    cases.push_back({"created before the older-than limit",
        [=](TSettings& s) {
            s.DoNotMarkOlderFiles = true;
            s.OlderFilesDate = created + OneMillisecond;
        },
        "/d/a", 100, true});
    cases.push_back({"created on the older-than limit",
        [=](TSettings& s) {
            s.DoNotMarkOlderFiles = true;
            s.OlderFilesDate = created;
        },
        "/d/a", 100, false});
    // Date kind 1 reads the last write, ten days after creation, so the same limit that excluded
    // by creation time no longer does.
    cases.push_back({"date kind 1 judges by the last-write date",
        [=](TSettings& s) {
            s.DoNotMarkOlderFiles = true;
            s.OlderFilesDate = created + OneMillisecond;
            s.ExcludeDateOlderType = 1;
        },
        "/d/a", 100, false});
    // The newer-than rule with kind 1 excludes a file written after the limit; a limit equal to
    // the write time keeps the file in.
    cases.push_back({"written after the newer-than limit",
        [=](TSettings& s) {
            s.DoNotMarkNewerFiles = true;
            s.NewerFilesDate = written - OneMillisecond;
            s.ExcludeDateNewerType = 1;
        },
        "/d/a", 100, true});
    cases.push_back({"written on the newer-than limit",
        [=](TSettings& s) {
            s.DoNotMarkNewerFiles = true;
            s.NewerFilesDate = written;
            s.ExcludeDateNewerType = 1;
        },
        "/d/a", 100, false});
    // The limit lies a day before creation, yet with DoNotMarkNewerFiles left as Defaults sets it
    // the date alone excludes nothing.
    cases.push_back({"created after the newer-than limit, rule off",
        [=](TSettings& s) { s.NewerFilesDate = created - 1.0; }, "/d/a", 100, false});

    for (const TCase& c : cases) {
        // Fresh defaults for each case keep the settings of one setup out of the next.
        TSettings settings = TSettings::Defaults();
        c.Setup(settings);
        EXPECT_EQ(settings.IsExcludedFromAutoCheck(File(c.Path, c.Size)), c.Expected) << c.What;
    }
}

// With only log-off allowed, actions 0, 1, 2, 3 and 7 pass and 4 to 6 fail. Each value is checked
// silent and not silent: the result must be the same, and only the non-silent call shows its one
// error text.
TEST(Settings, AnAfterScanActionThatCannotRunAnswersFalseAndShowsWhyUnlessSilent)
{
    struct TCase {
        std::uint8_t AfterScan;
        bool Possible;
        std::string Message;
    };
    // Nothing is available, except ending the session.
    TFakePower power;
    power.LogOff = true;
    // The scope makes the fake the power service seen by TSettings for the rest of the test; the
    // default LoginManager of true is why action 6 speaks of permissions.
    platform::TScopedPowerService powerScope(power);
    const std::vector<TCase> cases = {
        {0, true, ""},
        {1, true, ""},
        {2, true, ""},
        {3, true, ""},
        {4, false,
            "Stand-by is not supported on this system!\r\nPlease change the after scan "
            "setting."},
        {5, false,
            "Hibernate is not supported on this system!\r\nPlease change the after scan "
            "setting."},
        {6, false,
            "You don't have permissions to log-off or shutdown the system!\r\nPlease "
            "change the after scan setting."},
        {7, true, ""},
    };
    for (const TCase& c : cases) {
        TSettings settings = TSettings::Defaults();
        settings.AfterScan = c.AfterScan;
        for (bool silent : {true, false}) {
            // A new recorder for each call keeps the texts asked by one call apart from the next.
            TScriptedQuestions questions;
            TScopedQuestions questionsScope(questions);
            EXPECT_EQ(settings.CheckAfterScanAction(silent), c.Possible)
                << int(c.AfterScan) << (silent ? " silent" : "");
            std::vector<std::string> expected;
            if (!silent && !c.Message.empty()) {
                expected.push_back(c.Message);
            }
            EXPECT_EQ(questions.AskedTexts(TScriptedQuestions::qkError), expected)
                << int(c.AfterScan) << (silent ? " silent" : "");
            // Comparing the count of all questions with the error texts shows that no question of
            // another kind was asked.
            EXPECT_EQ(questions.Asked().size(), expected.size());
        }
    }
}

// With PowerOff and LogOff refused, the message depends on LoginManager: where one answers, the
// refusal is a lack of rights; where none answers, the action is not available.
TEST(Settings, LogOffAndShutdownAreUnavailableRatherThanForbiddenWhereNoLoginManagerAnswers)
{
    const std::string rights = "You don't have permissions to log-off or shutdown the "
                               "system!\r\nPlease change the after scan setting.";
    struct TCase {
        std::uint8_t AfterScan;
        bool LoginManager;
        std::string Message;
    };
    const std::vector<TCase> cases = {
        {3, true, rights},
        {3, false,
            "Log-off is not available on this system!\r\nPlease change the after scan setting."},
        {6, true, rights},
        {6, false,
            "Shutdown is not available on this system!\r\nPlease change the after scan "
            "setting."},
    };
    for (const TCase& c : cases) {
        TFakePower power;
        power.LoginManager = c.LoginManager;
        platform::TScopedPowerService powerScope(power);
        TScriptedQuestions questions;
        TScopedQuestions questionsScope(questions);
        TSettings settings = TSettings::Defaults();
        settings.AfterScan = c.AfterScan;
        // AfterScanActionRefusal only returns the text and asks nothing;
        // CheckAfterScanAction(false) then shows that same text as its one error.
        EXPECT_EQ(settings.AfterScanActionRefusal(), c.Message) << int(c.AfterScan);
        EXPECT_TRUE(questions.Asked().empty());
        EXPECT_FALSE(settings.CheckAfterScanAction(false)) << int(c.AfterScan);
        EXPECT_EQ(
            questions.AskedTexts(TScriptedQuestions::qkError), std::vector<std::string> {c.Message})
            << int(c.AfterScan) << " " << c.LoginManager;
    }
}

// Each fake allows one action; of the four actions asked, only the allowed one passes, so no
// action may lean on another's availability. The calls are silent, so no question may be asked at
// all.
TEST(Settings, EachPowerActionIsJudgedByItsOwnAvailability)
{
    struct TCase {
        std::uint8_t AfterScan;
        std::function<void(TFakePower&)> Allow;
    };
    const std::vector<TCase> cases = {
        {3, [](TFakePower& p) { p.LogOff = true; }},
        {4, [](TFakePower& p) { p.Suspend = true; }},
        {5, [](TFakePower& p) { p.Hibernate = true; }},
        {6, [](TFakePower& p) { p.PowerOff = true; }},
    };
    for (const TCase& allowed : cases) {
        TFakePower power;
        allowed.Allow(power);
        platform::TScopedPowerService powerScope(power);
        TScriptedQuestions questions;
        TScopedQuestions questionsScope(questions);
        for (const TCase& asked : cases) {
            TSettings settings = TSettings::Defaults();
            settings.AfterScan = asked.AfterScan;
            EXPECT_EQ(settings.CheckAfterScanAction(true), asked.AfterScan == allowed.AfterScan)
                << "allowed " << int(allowed.AfterScan) << ", asked " << int(asked.AfterScan);
        }
        EXPECT_TRUE(questions.Asked().empty());
    }
}

// The copy must own its filter lists and its exclusion lists: changing, growing or emptying them
// in the original afterwards leaves the copy as it was.
TEST(Settings, ACopyKeepsItsOwnFilterAndListsWhenTheOriginalChanges)
{
    TSettings original = TSettings::Defaults();
    original.Filter.SetExcludeExt("*.tmp");
    original.Filter.FiltFolders = {"/data/"};
    original.SetExcludeExt("*.bak");
    const TSettings copy = original;

    original.Filter.SetExcludeExt("*.log|*.txt");
    original.Filter.FiltFolders.push_back("/more/");
    original.SetExcludeExt("");

    EXPECT_EQ(copy.Filter.FiltExcludeExtList, std::vector<std::string> {"*.tmp"});
    EXPECT_EQ(copy.Filter.FiltFolders, std::vector<std::string> {"/data/"});
    EXPECT_EQ(copy.ExcludeExtList, std::vector<std::string> {"*.bak"});
}
