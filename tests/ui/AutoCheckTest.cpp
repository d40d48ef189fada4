/*
 * Tests for the auto-check rules, which choose which files of a duplicate group get checked. Each
 * result group is built from small TResultFile values that set one field each. ApplyAutoCheckRule
 * works on one group with its exclusion flags set by hand. AutoCheckGroups runs over a whole
 * finder and recomputes the exclusions from the settings first. StatesOf turns the outcome into
 * one digit per file, so each case compares a single string.
 */
#include "ui/AutoCheck.h"

#include "engine/DFinder.h"
#include "engine/SettingsUnit.h"
#include "tests/engine/ScanRunner.h"
#include "tests/support/ResultsBuilder.h"
#include "tests/support/TempTree.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using testing_support::AddResultFile;
using testing_support::AddResultGroup;
using testing_support::FileTimeOfUnixMs;
using testing_support::TResultFile;

// The check states of the group's files, one digit each.
std::string StatesOf(const TDGroup& group)
{
    // In these tests CheckState is 0, 1 or 2, so each file gives one digit; the files are preset
    // to 2, so a file the rule never set still reads 2, and no expected string holds that digit.
    std::string states;
    for (const TDImage* image : group) {
        states += char('0' + image->CheckState);
    }
    return states;
}

// Each builder sets one field on an otherwise default result file, so only that field can decide
// the rule under test.
TResultFile Sized(std::int64_t size)
{
    TResultFile file;
    file.Size = size;
    return file;
}

TResultFile Created(std::int64_t unixMs)
{
    TResultFile file;
    file.Created = FileTimeOfUnixMs(unixMs);
    return file;
}

// Files default to one shared folder, so the path rules compare by folder only where a case passes
// its own.
TResultFile Named(const std::string& name, const std::string& folder = "/d/")
{
    TResultFile file;
    file.Name = name;
    file.Folder = folder;
    return file;
}

TResultFile CreatedAndModified(std::int64_t createdMs, std::int64_t modifiedMs)
{
    TResultFile file;
    file.Created = FileTimeOfUnixMs(createdMs);
    file.Modified = FileTimeOfUnixMs(modifiedMs);
    return file;
}

// Milliseconds from the Unix epoch, turned into file times by FileTimeOfUnixMs; the 1850 and 1860
// values are negative, before the epoch.
constexpr std::int64_t Year2020 = 1577836800000;
constexpr std::int64_t Year2021 = 1609459200000;
constexpr std::int64_t Year1850 = -3786825600000;
constexpr std::int64_t June1860 = -3458160000000;
constexpr std::int64_t March9999 = 253375862400000;
constexpr std::int64_t June9999 = 253383811200000;
// 10500-01-01 and 10600-01-01, 00:00 UTC.
constexpr std::int64_t Year10500 = 269180841600000;
constexpr std::int64_t Year10600 = 272336515200000;

TEST(AutoCheckRule, KeepsOneExtremeFileUncheckedAndNeverChecksAnExcludedOne)
{
    struct TCase {
        const char* Label;
        std::uint8_t Rule;
        std::uint8_t DateKind;
        std::vector<TResultFile> Files;
        // Per file: '.' eligible, 'R' excluded by a rule, 'F' in a flagged folder.
        const char* Excluded;
        const char* Expected;
    };
    const std::int64_t max64 = std::numeric_limits<std::int64_t>::max();
    TResultFile sameMsEarly = Created(Year2020);
    TResultFile sameMsLate = Created(Year2020);
    // In file-time ticks, 5000 is half a millisecond after sameMsEarly, so the two must still
    // compare equal once times are taken to the millisecond; nextMs, 10000 ticks on, is a whole
    // millisecond later and must compare as different.
    sameMsLate.Created = platform::TFileTime::FromTicks(sameMsLate.Created.Ticks() + 5000);
    TResultFile nextMs = Created(Year2020);
    nextMs.Created = platform::TFileTime::FromTicks(nextMs.Created.Ticks() + 10000);
    // File times with the top bit set: no calendar split takes them.
    TResultFile beyondDateTimes;
    beyondDateTimes.Created = platform::TFileTime::FromTicks((std::uint64_t(1) << 63) + 10000);
    TResultFile furtherBeyond;
    furtherBeyond.Created = platform::TFileTime::FromTicks((std::uint64_t(1) << 63) + 20000);

    // Worked example, first case: sizes 10, 10, 5 under the smaller-sizes rule check the first 10
    // and the 5 and leave the later 10, giving "101". In the second and third cases every eligible
    // file is checked, so the file left unchecked is the excluded one.
    const std::vector<TCase> cases = {
        {"smaller sizes: the last of the biggest stays", acrSmallerSizes, 0,
            {Sized(10), Sized(10), Sized(5)}, "...", "101"},
        {"smaller sizes with the small file excluded: both big ones checked", acrSmallerSizes, 0,
            {Sized(10), Sized(10), Sized(5)}, "..R", "110"},
        {"an excluded file holds the biggest size: the others are all checked", acrSmallerSizes, 0,
            {Sized(10), Sized(5), Sized(5)}, "R..", "011"},
        {"bigger sizes: the smallest stays", acrBiggerSizes, 0, {Sized(3), Sized(1), Sized(2)},
            "...", "101"},
        {"bigger sizes at the largest size there is", acrBiggerSizes, 0,
            {Sized(max64), Sized(max64)}, "..", "10"},
        {"older dates, equal times: the first is checked", acrOlderDates, 0,
            {Created(Year2020), Created(Year2020)}, "..", "10"},
        {"older dates, equal times, the first in a flagged folder: the other checked",
            acrOlderDates, 0, {Created(Year2020), Created(Year2020)}, "F.", "01"},
        {"older dates a fraction of a millisecond apart are equal", acrOlderDates, 0,
            {sameMsLate, sameMsEarly}, "..", "10"},
        {"older dates a millisecond apart differ", acrOlderDates, 0, {nextMs, sameMsEarly}, "..",
            "01"},
        {"newer dates by last write: the oldest write stays", acrNewerDates, 1,
            {CreatedAndModified(Year2020, Year2021), CreatedAndModified(Year2021, Year2020),
                CreatedAndModified(Year2020, Year2021)},
            "...", "101"},
        {"older dates before 1899: the newest stays", acrOlderDates, 0,
            {Created(Year1850), Created(June1860)}, "..", "10"},
        {"newer dates in the year 9999: the oldest stays", acrNewerDates, 0,
            {Created(June9999), Created(March9999)}, "..", "10"},
        {"newer dates past the year 9999: the oldest stays", acrNewerDates, 0,
            {Created(Year10500), Created(Year10600), Created(Year10600)}, "...", "011"},
        {"older dates past the year 9999: the newest stays", acrOlderDates, 0,
            {Created(Year10600), Created(Year10500), Created(Year2020)}, "...", "011"},
        {"dates past the year 30827 keep their order", acrNewerDates, 0,
            {Created(Year10500), beyondDateTimes, furtherBeyond}, "...", "011"},
        {"shorter names: the longest name stays", acrShorterNames, 0,
            {Named("a.txt"), Named("abc.txt"), Named("ab.txt")}, "...", "101"},
        {"longer names: the shortest name stays", acrLongerNames, 0,
            {Named("a.txt"), Named("abc.txt")}, "..", "01"},
        {"shorter paths, one folder: all but the last checked", acrShorterPaths, 0,
            {Named("x"), Named("y"), Named("z")}, "...", "110"},
        {"longer paths: the shortest folder stays", acrLongerPaths, 0,
            {Named("x", "/dd/"), Named("x", "/d/"), Named("x", "/ddd/")}, "...", "101"},
        {"a group of one file", acrSmallerSizes, 0, {Sized(4)}, ".", "0"},
        {"every file excluded", acrSmallerSizes, 0, {Sized(4), Sized(9)}, "RF", "00"},
        {"no rule: every state cleared", acrNone, 0, {Sized(4), Sized(9), Sized(1)}, "...", "000"},
        {"an unknown rule checks nothing", 9, 0, {Sized(4), Sized(9)}, "..", "00"},
    };
    // Each case gets a fresh finder, so no group or state carries over from the case before.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Label);
        TDFinder finder;
        TDGroup* group = AddResultGroup(finder, c.Files);
        for (std::int32_t i = 0; i < group->Count(); ++i) {
            TDImage* image = (*group)[i];
            image->CheckState = 2;
            // Excluded is read by index, so its length must match the case's file count.
            image->ExcludedByRule = c.Excluded[i] == 'R';
            image->ExcludedByFolder = c.Excluded[i] == 'F';
        }
        ApplyAutoCheckRule(*group, c.Rule, c.DateKind);
        EXPECT_EQ(StatesOf(*group), c.Expected);
    }
}

TEST(AutoCheckGroups, ResetsEveryGroupedFileAndRecomputesItsExclusions)
{
    TDFinder finder;
    // The second number is the folder's flag: 1 marks /keep/, so a file in its subfolder
    // /keep/sub/ is excluded by folder, while /d/ with 0 excludes nothing.
    finder.Folders = {{"/keep/", 1}, {"/d/", 0}};
    TResultFile kept = Sized(7);
    kept.Folder = "/keep/sub/";
    TResultFile text = Sized(10);
    text.Name = "b.txt";
    // Worked example: sizes 20, 10 and 5, with the 10 named b.txt, which *.txt excludes, end as
    // "101". The 20 stays, the excluded 10 stays unchecked and the 5 is checked.
    TDGroup* first = AddResultGroup(finder, {Sized(20), text, Sized(5)});
    // An empty group lies between the two, so the run must pass over it.
    AddResultGroup(finder, {});
    TDGroup* second = AddResultGroup(finder, {kept, Sized(7)});
    TResultFile loose = Sized(3);
    loose.CheckState = 2;
    // A file in no group must keep its CheckState of 2, showing that only grouped files are reset.
    TDImage* ungrouped = AddResultFile(finder, loose);
    for (const TDGroup* group : finder.Groups) {
        for (TDImage* image : *group) {
            image->CheckState = 2;
        }
    }

    TSettings settings = TSettings::Defaults();
    settings.AutoCheckType = acrSmallerSizes;
    settings.SetExcludeExt("*.txt");
    AutoCheckGroups(finder, settings);
    EXPECT_EQ(StatesOf(*first), "101");
    EXPECT_TRUE((*first)[1]->ExcludedByRule);
    EXPECT_EQ(StatesOf(*second), "01");
    EXPECT_TRUE((*second)[0]->ExcludedByFolder);
    EXPECT_FALSE((*second)[1]->ExcludedByFolder);
    EXPECT_EQ(ungrouped->CheckState, 2);

    // The next run takes the exclusions anew.
    settings.SetExcludeExt("");
    // With no extension excluded, the 10 is eligible again and is checked along with the 5, giving
    // "011".
    AutoCheckGroups(finder, settings);
    EXPECT_FALSE((*first)[1]->ExcludedByRule);
    EXPECT_EQ(StatesOf(*first), "011");
}

// The exclusion rules are typed composed (é one character); names copied from another system
// often stand decomposed on disk (e, then the accent as a character of its own). A scan of such
// a tree, then the rule that keeps the shortest name: the excluded files stay unchecked.
TEST(AutoCheckGroups, ExclusionRulesTakeScannedNamesInEitherUnicodeForm)
{
    // Two pairs of files with equal content, so the scan makes exactly two groups.
    testing_support::TTempTree tree;
    tree.AddFile("a/Cafe\xCC\x81 menu.jpg", "menu");
    tree.AddFile("b/menu.jpg", "menu");
    tree.AddFile("c/recipe.cre\xCC\x80me", "recipe");
    tree.AddFile("d/r.cre\xCC\x80me", "recipe");
    TSettings settings = TSettings::Defaults();
    settings.FindMode = 0;
    scan_test::TScanRun scan(settings);
    scan.AddFolder(scan_test::ResolvedRoot(tree));
    scan.Run();
    ASSERT_EQ(scan.Finder.Groups.Count(), 2);
    const TDGroup& menus = *scan.Finder.Groups[0];
    const TDGroup& recipes = *scan.Finder.Groups[1];
    // The names must still be decomposed as written to disk, or the test would not cover names in
    // mixed forms.
    ASSERT_EQ(menus[0]->FileName, "Cafe\xCC\x81 menu.jpg");
    ASSERT_EQ(recipes[0]->FileName, "recipe.cre\xCC\x80me");

    settings.AutoCheckType = acrLongerNames;
    AutoCheckGroups(scan.Finder, settings);
    // Under the longer-names rule, the longer name of each pair is checked and the shorter one
    // kept.
    EXPECT_EQ(StatesOf(menus), "10");
    EXPECT_EQ(StatesOf(recipes), "10");

    settings.DoNotMarkFileNames = true;
    // The rules are given composed, and the extension in other case as well, yet they must match
    // the decomposed names.
    settings.SetExcludeFileNameWords("caf\xC3\xA9");
    settings.SetExcludeExt("*.Cr\xC3\xA8me");
    AutoCheckGroups(scan.Finder, settings);
    EXPECT_TRUE(menus[0]->ExcludedByRule);
    EXPECT_EQ(StatesOf(menus), "01");
    EXPECT_TRUE(recipes[0]->ExcludedByRule && recipes[1]->ExcludedByRule);
    // Both recipe files are excluded, so neither is checked.
    EXPECT_EQ(StatesOf(recipes), "00");
}

TEST(AutoCheckDisabledForAllFolders, OnlyWhenEveryListedFolderIsFlagged)
{
    struct TCase {
        const char* Label;
        std::vector<TFinderFolder> Folders;
        bool Expected;
    };
    // The flag values 1 and 3 count as set, and 2 and 0 do not. A folder nested inside a flagged
    // one counts as flagged, and an empty list gives false.
    const std::vector<TCase> cases = {
        {"no folders", {}, false},
        {"all flagged", {{"/a/", 1}, {"/b/", 3}}, true},
        {"one without the flag", {{"/a/", 1}, {"/b/", 2}}, false},
        {"an unflagged folder inside a flagged one", {{"/a/", 1}, {"/a/b/", 0}}, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Label);
        TDFinder finder;
        finder.Folders = c.Folders;
        EXPECT_EQ(AutoCheckDisabledForAllFolders(finder), c.Expected);
    }
}

} // namespace
