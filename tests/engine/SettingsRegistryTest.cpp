/*
 * Tests how TSettings loads and saves its options in the "Settings" section of a registry-style
 * store file. The table built by AllValues describes every scalar option: its stored name, a
 * non-default value in the exact form the store holds, and predicates that check the field for
 * that value or for its default. Each test runs on its own TRegistrySandbox. It writes raw
 * TRegValues with Put, loads a fresh TSettings (Defaults, then Load), and compares fields or the
 * stored values after Save. TScopedSysCalls swaps in system-call doubles that count renames or
 * make writes fail, and they apply only while the scope lives.
 */
#include "engine/SettingsUnit.h"

#include "engine/FileTimeHelper.h"
#include "engine/OptionValues.h"
#include "engine/RegistryAccess.h"
#include "engine/Utils.h"
#include "engine/ZYGlobals.h"
#include "platform/RegistryStore.h"
#include "platform/SysCalls.h"
#include "tests/support/RegistrySandbox.h"
#include "tests/support/TempTree.h"
#include "tests/support/WatchedCalls.h"

#include <bit>
#include <cerrno>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using platform::TRegValue;
using testing_support::TCountingRenames;
using testing_support::TDiskFull;
using testing_support::TTempTree;

namespace {

// Section that holds every scalar option, the filter's options included. The two folder lists live
// in sections of their own.
const std::string Settings = "Settings";
// A date that no default is: 2020-01-01 12:00.
constexpr double StoredDate = 43831.5;

// Packs a double as 8 bytes, lowest byte first, in a Binary value, which is the stored form for
// Similarity and the dates. For example 1.0, whose bits are 0x3FF0000000000000, gives the bytes 00
// 00 00 00 00 00 F0 3F.
TRegValue DoubleValue(double number)
{
    // bit_cast keeps the exact bits, so NaN and infinity reach the store unchanged for the range
    // tests below.
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(number);
    std::string bytes;
    for (int k = 0; k < 8; ++k) {
        // Byte k is bits 8k to 8k+7, so the least significant byte comes first.
        bytes.push_back(char((bits >> (8 * k)) & 0xFF));
    }
    return TRegValue::Binary(bytes);
}

// Converting int32 to uint32 wraps modulo 2^32, so -1 is stored as the Dword 0xFFFFFFFF. Negative
// stored values in the range tests depend on this.
TRegValue IntegerValue(std::int32_t number)
{
    return TRegValue::Dword(std::uint32_t(number));
}

// One value of section "Settings": its name, a value other than the default as the store
// holds it, and how the field looks with that value and with the default.
struct TValueCase {
    // Value name in the store. The tests also use it to find a case by name.
    std::string Name;
    // The exact TRegValue that Save must write for the non-default value, and that Put writes to
    // test loading.
    TRegValue Stored;
    // Writes the non-default value into the field.
    std::function<void(TSettings&)> Set;
    // True when the field holds the non-default value.
    std::function<bool(const TSettings&)> HasValue;
    // True when the field holds its default. DateCase replaces it with a tolerance check, because
    // a date's default depends on the day.
    std::function<bool(const TSettings&)> HasDefault;
    // For the dates only: the field's value.
    std::function<double(const TSettings&)> DateOf;
};

// clang-format off
#define FIELD(member) [](auto& s) -> auto& { return s.member; }
// clang-format on

template<class T, class F>
TValueCase Case(std::string name, TRegValue stored, T defaultValue, T value, F field)
{
    // The lambdas capture field, value and defaultValue by copy, so a case outlives this call.
    // DateOf stays empty here, which marks the case as not a date.
    return {std::move(name), std::move(stored), [=](TSettings& s) { field(s) = value; },
        [=](const TSettings& s) { return field(s) == value; },
        [=](const TSettings& s) { return field(s) == defaultValue; }, {}};
}

// The stored value is the opposite of the default, as a 0/1 Dword. For example, default true
// stores Dword 0 and expects the field to load as false.
template<class F>
TValueCase BoolCase(std::string name, bool defaultValue, F field)
{
    return Case(
        std::move(name), IntegerValue(defaultValue ? 0 : 1), defaultValue, !defaultValue, field);
}

// The value goes through int32 before it becomes a Dword, so 64-bit sizes in the table must fit 32
// bits. The field is still compared in its own type T.
template<class T, class F>
TValueCase IntegerCase(std::string name, T defaultValue, T value, F field)
{
    return Case(std::move(name), IntegerValue(std::int32_t(value)), defaultValue, value, field);
}

// A text option's default is always the empty string.
template<class F>
TValueCase StringCase(std::string name, std::string value, F field)
{
    // Texts are stored as String values, not Binary.
    return Case(std::move(name), TRegValue::String(value), std::string(), value, field);
}

// The warnings: "-1" hides them, and they are shown by default.
template<class F>
TValueCase WarningCase(std::string name, F field)
{
    // The field defaults to true (shown). The stored text "-1" must load as false (hidden).
    return Case(std::move(name), TRegValue::String("-1"), true, false, field);
}

// Dates are stored as Time under the name followed by "64"; their default is the start of the
// day of loading (the test below pins it down).
template<class F>
TValueCase DateCase(const std::string& name, F field)
{
    // The stored name is the option name plus "64". The 0.0 default passed here is never checked,
    // because HasDefault is replaced just below.
    TValueCase c = Case(name + "64", DoubleValue(StoredDate), 0.0, StoredDate, field);
    // Accepts up to one day of difference from TodayAsDateTime, so a load just before midnight and
    // a check just after it still count as the default.
    c.HasDefault = [=](const TSettings& s) {
        return std::fabs(field(s) - TodayAsDateTime()) <= 1.0;
    };
    // Setting DateOf marks this case as a date. The migration test picks out exactly these cases
    // by it.
    c.DateOf = [=](const TSettings& s) { return field(s); };
    return c;
}

// Lists every scalar the Settings section holds. The save test compares the full set of stored
// names against this list plus two extra names. A value that Save writes must therefore have a
// case here, or that test fails. Order does not matter, because both sides are sorted.
std::vector<TValueCase> AllValues()
{
    return {
        IntegerCase<std::uint8_t>("PerformAction", 0, 3, FIELD(PerformAction)),
        IntegerCase<std::int32_t>("Columns", 0x7FFFFFFF, 0x15, FIELD(Columns)),
        Case("Similarity", DoubleValue(87.5), 95.0f, 87.5f, FIELD(Similarity)),
        BoolCase("MinimizeToTray", false, FIELD(MinimizeToTray)),
        BoolCase("LoadLastProject", true, FIELD(LoadLastProject)),
        BoolCase("ShowUserCheckedColor", true, FIELD(ShowUserCheckedColor)),
        BoolCase("ShowUserCheckedBold", false, FIELD(ShowUserCheckedBold)),
        BoolCase("EnableLog", false, FIELD(EnableLog)),
        BoolCase("RemoveSingleFileGroups", false, FIELD(RemoveSingleFileGroups)),
        BoolCase("SkipZeroFiles", true, FIELD(SkipZeroFiles)),
        BoolCase("ScanEqualExtOnly", false, FIELD(ScanEqualExtOnly)),
        StringCase("MoveToFolder", "/target/", FIELD(MoveToFolder)),
        IntegerCase<std::uint8_t>("Priority", 2, 5, FIELD(Priority)),
        BoolCase("Recurse", true, FIELD(Recurse)),
        StringCase("LastFolder", "/last/", FIELD(LastFolder)),
        BoolCase("ProtectSysFiles", true, FIELD(ProtectSysFiles)),
        IntegerCase<std::uint8_t>("FindMode", 0, 2, FIELD(FindMode)),
        StringCase("ExcludeExt", "*.tmp|*.bak", FIELD(ExcludeExt)),
        BoolCase("DoNotMarkSmallerFileSize", false, FIELD(DoNotMarkSmallerFileSize)),
        IntegerCase<std::int64_t>("SmallerFileSize", 0, 4096, FIELD(SmallerFileSize)),
        IntegerCase<std::uint8_t>("SmallerFileSizeType", 0, 1, FIELD(SmallerFileSizeType)),
        BoolCase("DoNotMarkBiggerFileSize", false, FIELD(DoNotMarkBiggerFileSize)),
        IntegerCase<std::int64_t>("BiggerFileSize", 0, 7, FIELD(BiggerFileSize)),
        IntegerCase<std::uint8_t>("BiggerFileSizeType", 0, 2, FIELD(BiggerFileSizeType)),
        BoolCase("DoNotMarkOlderFiles", false, FIELD(DoNotMarkOlderFiles)),
        DateCase("OlderFilesDate", FIELD(OlderFilesDate)),
        BoolCase("DoNotMarkNewerFiles", false, FIELD(DoNotMarkNewerFiles)),
        DateCase("NewerFilesDate", FIELD(NewerFilesDate)),
        BoolCase("DoNotMarkFileNames", false, FIELD(DoNotMarkFileNames)),
        StringCase("ExcludeFileNameWords", "copy|draft", FIELD(ExcludeFileNameWords)),
        StringCase("QuickCheckExt", "*.jpg", FIELD(QuickCheckExt)),
        BoolCase("QuickCheckSmallerFiles", false, FIELD(QuickCheckSmallerFiles)),
        IntegerCase<std::int32_t>(
            "QuickCheckSmallerFileSize", 0, 300, FIELD(QuickCheckSmallerFileSize)),
        IntegerCase<std::uint8_t>(
            "QuickCheckSmallerFileSizeType", 0, 2, FIELD(QuickCheckSmallerFileSizeType)),
        BoolCase("QuickCheckBiggerFiles", false, FIELD(QuickCheckBiggerFiles)),
        IntegerCase<std::int32_t>(
            "QuickCheckBiggerFileSize", 0, 9, FIELD(QuickCheckBiggerFileSize)),
        IntegerCase<std::uint8_t>(
            "QuickCheckBiggerFileSizeType", 0, 1, FIELD(QuickCheckBiggerFileSizeType)),
        BoolCase("QuickCheckOlderFiles", false, FIELD(QuickCheckOlderFiles)),
        DateCase("QuickCheckOlderFilesDate", FIELD(QuickCheckOlderFilesDate)),
        BoolCase("QuickCheckNewerFiles", false, FIELD(QuickCheckNewerFiles)),
        DateCase("QuickCheckNewerFilesDate", FIELD(QuickCheckNewerFilesDate)),
        BoolCase("QuickCheckFileNamesBool", false, FIELD(QuickCheckFileNamesBool)),
        StringCase("QuickCheckFileNameWords", "scan_*", FIELD(QuickCheckFileNameWords)),
        BoolCase("QuickMatchFullPath", false, FIELD(QuickMatchFullPath)),
        BoolCase("PreviewOfficeFiles", true, FIELD(PreviewOfficeFiles)),
        IntegerCase<std::uint8_t>("AfterScan", 0, 5, FIELD(AfterScan)),
        WarningCase("HideMoveWarningMsg", FIELD(ShowMoveWarning)),
        WarningCase("ProtectSysFilesMsg", FIELD(ShowProtectSysFilesMsg)),
        WarningCase("HideDelWholeGroupWarningMsg", FIELD(ShowDelWholeGroupWarning)),
        BoolCase("KeepFolderStructure", true, FIELD(KeepFolderStructure)),
        IntegerCase<std::uint8_t>("CompareDateType", 0, 1, FIELD(CompareDateType)),
        IntegerCase<std::uint8_t>("QuickDateOlderType", 0, 2, FIELD(QuickDateOlderType)),
        IntegerCase<std::uint8_t>("QuickDateNewerType", 0, 1, FIELD(QuickDateNewerType)),
        IntegerCase<std::uint8_t>("ExcludeDateOlderType", 0, 2, FIELD(ExcludeDateOlderType)),
        IntegerCase<std::uint8_t>("ExcludeDateNewerType", 0, 1, FIELD(ExcludeDateNewerType)),
        BoolCase("PreserveGroupOrder", true, FIELD(PreserveGroupOrder)),
        IntegerCase<std::uint8_t>("AutoCheckType", 3, 7, FIELD(AutoCheckType)),
        BoolCase("DoNotCompareExt", false, FIELD(DoNotCompareExt)),
        // The filter's values, in the same section.
        IntegerCase<std::uint8_t>("FilterMode", 0, 1, FIELD(Filter.FilterMode)),
        BoolCase("EnableFilter", false, FIELD(Filter.EnableFilter)),
        StringCase("FiltExcludeExt", "*.iso", FIELD(Filter.FiltExcludeExt)),
        BoolCase("FiltDoNotMarkSmallerFileSize", false, FIELD(Filter.FiltDoNotMarkSmallerFileSize)),
        IntegerCase<std::int64_t>("FiltSmallerFileSize", 0, 12, FIELD(Filter.FiltSmallerFileSize)),
        IntegerCase<std::uint8_t>(
            "FiltSmallerFileSizeType", 0, 2, FIELD(Filter.FiltSmallerFileSizeType)),
        BoolCase("FiltDoNotMarkBiggerFileSize", false, FIELD(Filter.FiltDoNotMarkBiggerFileSize)),
        IntegerCase<std::int64_t>("FiltBiggerFileSize", 0, 34, FIELD(Filter.FiltBiggerFileSize)),
        IntegerCase<std::uint8_t>(
            "FiltBiggerFileSizeType", 0, 1, FIELD(Filter.FiltBiggerFileSizeType)),
        BoolCase("FiltDoNotMarkOlderFiles", false, FIELD(Filter.FiltDoNotMarkOlderFiles)),
        DateCase("FiltOlderFilesDate", FIELD(Filter.FiltOlderFilesDate)),
        BoolCase("FiltDoNotMarkNewerFiles", false, FIELD(Filter.FiltDoNotMarkNewerFiles)),
        DateCase("FiltNewerFilesDate", FIELD(Filter.FiltNewerFilesDate)),
        BoolCase("FiltDoNotMarkFileNames", false, FIELD(Filter.FiltDoNotMarkFileNames)),
        BoolCase("FiltDoNotMarkFolderNames", false, FIELD(Filter.FiltDoNotMarkFolderNames)),
        StringCase("FiltExcludeFileNameWords", "tmp*", FIELD(Filter.FiltExcludeFileNameWords)),
        StringCase("FiltExcludeFolderNameWords", "cache", FIELD(Filter.FiltExcludeFolderNameWords)),
        IntegerCase<std::uint8_t>("FilterDateOlderType", 0, 1, FIELD(Filter.FilterDateOlderType)),
        IntegerCase<std::uint8_t>("FilterDateNewerType", 0, 2, FIELD(Filter.FilterDateNewerType)),
    };
}

// Every test works on a store file of its own.
class SettingsRegistry : public ::testing::Test {
protected:
    // The sandbox owns the temporary tree and the store. The two references below are declared
    // after it, so they bind once it is built.
    testing_support::TRegistrySandbox FSandbox;
    TTempTree& FTree = FSandbox.Tree;
    platform::TRegistryStore& FStore = FSandbox.Store;

    // A fatal failure inside this helper returns only from Put. The calling loop goes on, and the
    // test is still marked failed.
    void Put(const std::string& section, const std::string& name, const TRegValue& value)
    {
        ASSERT_TRUE(FSandbox.Put(RegistrySectionKey(section), name, value));
    }
    // Returns the value exactly as stored. The migration test expects nullopt for a name it
    // requires to be removed.
    std::optional<TRegValue> Stored(const std::string& section, const std::string& name)
    {
        return FSandbox.Stored(RegistrySectionKey(section), name);
    }
    // Names in the order the store lists them. The folder-list test compares this without sorting,
    // so order is checked there.
    std::vector<std::string> StoredNames(const std::string& section)
    {
        std::vector<std::string> names;
        FStore.ValueNames(RegistrySectionKey(section), names);
        return names;
    }
    // Removes everything under RegistryRoot, so each loop iteration starts from an empty store.
    void ClearStore() { ASSERT_FALSE(FStore.DeleteKey(RegistryRoot)); }
    // Starts from Defaults before Load, so any option absent from the store keeps its default.
    // Each call gives a fresh object.
    static TSettings Loaded()
    {
        TSettings settings = TSettings::Defaults();
        settings.Load();
        return settings;
    }
};

} // namespace

// Checks both the loading constructor and Defaults() against the table, plus the fields that the
// table leaves out.
TEST_F(SettingsRegistry, AnEmptyStoreGivesExactlyTheDefaults)
{
    // before and after bracket the load. If the day changes during the load, today's date may be
    // either day.
    const double before = NowAsDateTime();
    const TSettings loaded; // the constructor loads
    const double after = NowAsDateTime();

    // With an empty store, every tabled option must equal its default.
    for (const TValueCase& c : AllValues()) {
        EXPECT_TRUE(c.HasDefault(loaded)) << c.Name;
        EXPECT_TRUE(c.HasDefault(TSettings::Defaults())) << c.Name;
    }
    // A date limit nobody chose is today's date as its field shows it: the start of the day,
    // with no clock time hidden in it.
    const TSettings defaults = TSettings::Defaults();
    // The six dates of the loaded object, plus two from Defaults() taken directly.
    for (double date : {loaded.OlderFilesDate, loaded.NewerFilesDate,
             loaded.QuickCheckOlderFilesDate, loaded.QuickCheckNewerFilesDate,
             loaded.Filter.FiltOlderFilesDate, loaded.Filter.FiltNewerFilesDate,
             defaults.OlderFilesDate, defaults.Filter.FiltNewerFilesDate}) {
        // A whole number means midnight: the integer part counts days, and the fraction is the
        // time of day (StoredDate's .5 is 12:00).
        EXPECT_EQ(date, std::floor(date)) << date;
        EXPECT_GE(date, std::floor(before));
        EXPECT_LE(date, std::floor(after));
    }
    // These options are not in AllValues. The save test shows that these two are written but never
    // loaded.
    EXPECT_FALSE(loaded.DoNotMarkFolders);
    EXPECT_FALSE(loaded.DeleteEmptyFolders);
    // The folder lists and the split lists start empty when nothing is stored.
    EXPECT_TRUE(loaded.QuickCheckFolders.empty());
    EXPECT_TRUE(loaded.Filter.FiltFolders.empty());
    EXPECT_TRUE(loaded.ExcludeExtList.empty());
    EXPECT_TRUE(loaded.Filter.FiltExcludeExtList.empty());
    // Loading reads; it leaves an empty store empty.
    EXPECT_FALSE(FTree.Exists("Twinrake.reg"));
}

// For each option, the store holds that one value alone. Every other option must stay at its
// default, which catches a name read into the wrong field.
TEST_F(SettingsRegistry, EachStoredValueLoadsIntoItsOwnFieldAlone)
{
    const std::vector<TValueCase> cases = AllValues();
    for (const TValueCase& c : cases) {
        ClearStore();
        Put(Settings, c.Name, c.Stored);
        const TSettings loaded = Loaded();
        EXPECT_TRUE(c.HasValue(loaded)) << c.Name;
        for (const TValueCase& other : cases) {
            if (other.Name != c.Name) {
                EXPECT_TRUE(other.HasDefault(loaded)) << other.Name << " changed by " << c.Name;
            }
        }
    }
}

// Changes one field from its defaults and saves. The stored value must equal c.Stored exactly,
// type included (Dword, Binary or String), and must load back.
TEST_F(SettingsRegistry, SaveWritesEachFieldUnderItsNameAndLoadGivesItBack)
{
    for (const TValueCase& c : AllValues()) {
        ClearStore();
        TSettings settings = TSettings::Defaults();
        c.Set(settings);
        ASSERT_TRUE(settings.Save()) << c.Name;
        EXPECT_EQ(Stored(Settings, c.Name), c.Stored) << c.Name;
        EXPECT_TRUE(c.HasValue(Loaded())) << c.Name;
    }
}

// Expects one rename for the whole save, meaning the file is replaced once rather than once per
// value. Because the expected names hold only the "64" date names, no old-style date name may be
// written.
TEST_F(SettingsRegistry, SaveWritesEveryValueInOneReplacementOfTheFileAndNoOldDateValue)
{
    TSettings settings = TSettings::Defaults();
    settings.DoNotMarkFolders = true;
    settings.DeleteEmptyFolders = true;
    {
        // Counts rename calls while the scope below is alive.
        TCountingRenames counting;
        platform::TScopedSysCalls scope(counting);
        ASSERT_TRUE(settings.Save());
        EXPECT_EQ(counting.Renames, 1);
    }
    // The expected names are every tabled name plus the two folder flags that appear only on save.
    std::vector<std::string> expected;
    for (const TValueCase& c : AllValues()) {
        expected.push_back(c.Name);
    }
    expected.push_back("DoNotMarkFolders");
    expected.push_back("DeleteEmptyFolders");
    std::vector<std::string> names = StoredNames(Settings);
    // Both sides are sorted because this test does not fix the order of the written names.
    std::sort(names.begin(), names.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);

    // Written, but never loaded: each run starts with them off.
    EXPECT_EQ(Stored(Settings, "DoNotMarkFolders"), IntegerValue(1));
    // Stored as 1, yet the load below leaves both off.
    EXPECT_EQ(Stored(Settings, "DeleteEmptyFolders"), IntegerValue(1));
    const TSettings loaded = Loaded();
    EXPECT_FALSE(loaded.DoNotMarkFolders);
    EXPECT_FALSE(loaded.DeleteEmptyFolders);
}

// Folder lists are read from values named "0", "1", "2", and so on, in their own section.
TEST_F(SettingsRegistry, FolderListsStopAtTheFirstMissingOrEmptyValueAndDropVanishedFolders)
{
    // Real folders are given with a trailing slash, as the expected lists hold them.
    const std::string a = FTree.AddFolder("a") + "/";
    const std::string b = FTree.AddFolder("b") + "/";
    const std::string c = FTree.AddFolder("c") + "/";
    // A symlink to folder b is kept under its own path, not as b.
    const std::string link = FTree.AddSymlink("link", FTree.Path("b"));
    const std::string file = FTree.AddFile("file.txt", "x");
    // Never created, so it stands for a folder that has vanished.
    const std::string gone = FTree.Path("gone/");
    struct TCase {
        std::string What;
        std::vector<std::pair<std::string, std::string>> Values;
        std::vector<std::string> Expected;
    };
    // Case one: names 0, 1 and 3 give {a, b}, because name 2 is missing and reading stops there.
    // Case three: gone and the plain file are skipped without ending the list, so a and link
    // remain.
    const std::vector<TCase> cases = {
        {"a gap ends the list", {{"0", a}, {"1", b}, {"3", c}}, {a, b}},
        {"an empty value ends the list", {{"0", a}, {"1", ""}, {"2", c}}, {a}},
        {"vanished folders and files are dropped, the rest read on",
            {{"0", gone}, {"1", file}, {"2", a}, {"3", link}}, {a, link}},
        {"no value at all", {}, {}},
    };
    using TListField = std::vector<std::string>& (*)(TSettings&);
    // Both lists are checked, each in the section that bears its field's name.
    const std::vector<std::pair<std::string, TListField>> sections = {
        {"QuickCheckFolders", [](TSettings & s) -> auto& {return s.QuickCheckFolders;
}
}
, {"FiltFolders", [](TSettings& s) -> auto& {return s.Filter.FiltFolders;
}
}
,
}
;
// Every case runs for both sections.
for (const auto& [section, field] : sections) {
    for (const TCase& t : cases) {
        ClearStore();
        for (const auto& [name, folder] : t.Values) {
            // Each entry is stored as a String value under its numbered name.
            Put(section, name, TRegValue::String(folder));
        }
        TSettings loaded = Loaded();
        EXPECT_EQ(field(loaded), t.Expected) << section << ": " << t.What;

        // Saving replaces the whole section with the list as loaded.
        ASSERT_TRUE(loaded.Save());
        std::vector<std::string> names;
        // Save numbers entries from 0. Case three loads {a, link}, so it stores "0" = a and "1" =
        // link, and the old names "2" and "3" must be gone.
        for (std::size_t i = 0; i < t.Expected.size(); ++i) {
            names.push_back(std::to_string(i));
            EXPECT_EQ(Stored(section, names.back()), TRegValue::String(t.Expected[i]));
        }
        // The exact names, in order, must match, so no value left over from the load survives the
        // save.
        EXPECT_EQ(StoredNames(section), names) << section << ": " << t.What;
    }
}
}

// The text fields are trimmed of spaces, tabs, CR and LF at both ends, then split on '|'. Spaces
// inside are kept, so " *.bak" keeps its leading space.
TEST_F(SettingsRegistry, DelimitedTextsLoadTrimmedAndSplitIntoTheirLists)
{
    using TPair = std::pair<std::string*, std::vector<std::string>*>;
    struct TCase {
        std::string Name;
        std::function<TPair(TSettings&)> Field;
    };
    const std::vector<TCase> cases = {
        {"ExcludeExt", [](TSettings& s) { return TPair(&s.ExcludeExt, &s.ExcludeExtList); }},
        {"ExcludeFileNameWords",
            [](TSettings& s) {
                return TPair(&s.ExcludeFileNameWords, &s.ExcludeFileNameWordList);
            }},
        {"QuickCheckExt",
            [](TSettings& s) { return TPair(&s.QuickCheckExt, &s.QuickCheckExtList); }},
        {"QuickCheckFileNameWords",
            [](TSettings& s) {
                return TPair(&s.QuickCheckFileNameWords, &s.QuickCheckFileNameWordList);
            }},
        {"FiltExcludeExt",
            [](TSettings& s) {
                return TPair(&s.Filter.FiltExcludeExt, &s.Filter.FiltExcludeExtList);
            }},
        {"FiltExcludeFileNameWords",
            [](TSettings& s) {
                return TPair(
                    &s.Filter.FiltExcludeFileNameWords, &s.Filter.FiltExcludeFileNameWordList);
            }},
        {"FiltExcludeFolderNameWords",
            [](TSettings& s) {
                return TPair(
                    &s.Filter.FiltExcludeFolderNameWords, &s.Filter.FiltExcludeFolderNameWordList);
            }},
    };
    for (const TCase& c : cases) {
        ClearStore();
        Put(Settings, c.Name, TRegValue::String(" \t*.tmp| *.bak \r\n"));
        TSettings loaded = Loaded();
        // text is the trimmed field, and list is the split result.
        const auto [text, list] = c.Field(loaded);
        EXPECT_EQ(*text, "*.tmp| *.bak") << c.Name;
        EXPECT_EQ(*list, (std::vector<std::string> {"*.tmp", " *.bak"})) << c.Name;

        ClearStore();
        // Text that is only blanks gives an empty text and an empty list, not a list with one
        // empty item.
        Put(Settings, c.Name, TRegValue::String("   "));
        TSettings blank = Loaded();
        EXPECT_EQ(*c.Field(blank).first, "") << c.Name;
        EXPECT_TRUE(c.Field(blank).second->empty()) << c.Name;
    }
}

// An old packed date value, named without "64", takes precedence once. Loading then removes it and
// writes the result under the "64" name.
TEST_F(SettingsRegistry, AnOldDateValueWinsOnceIsMigratedAndRemoved)
{
    // 2019-03-15 10:30:20, packed as a file date-time of the old kind.
    const std::int32_t packed = std::int32_t((std::uint32_t((39 << 9) | (3 << 5) | 15) << 16) |
        std::uint32_t((10 << 11) | (30 << 5) | 10));
    // The same moment as a date-time double. The packed form above uses the old layout: year minus
    // 1980 (39 gives 2019), month and day in the high word, and hour, minute and seconds halved
    // (10 gives 20 s) in the low word.
    const double packedDate = *EncodeDateTime(2019, 3, 15, 10, 30, 20, 0);
    // Month 0 does not exist.
    const std::int32_t invalid = std::int32_t(std::uint32_t((39 << 9) | 15) << 16);
    struct TCase {
        std::string What;
        std::optional<std::int32_t> Legacy;
        double Expected;
    };
    const std::vector<TCase> cases = {
        {"a non-zero old value wins", packed, packedDate},
        {"an old value of 0 leaves the new one", 0, StoredDate},
        {"an old value that is no date leaves the new one", invalid, StoredDate},
        {"no old value", std::nullopt, StoredDate},
    };
    // Only DateCase entries set DateOf, so the loop covers the six dates.
    for (const TValueCase& date : AllValues()) {
        if (!date.DateOf) {
            continue;
        }
        // Drops the trailing "64". For example, "OlderFilesDate64" gives "OlderFilesDate".
        const std::string legacyName = date.Name.substr(0, date.Name.size() - 2);
        for (const TCase& c : cases) {
            ClearStore();
            Put(Settings, date.Name, DoubleValue(StoredDate));
            if (c.Legacy) {
                Put(Settings, legacyName, IntegerValue(*c.Legacy));
            }
            const TSettings loaded = Loaded();
            // The new value is the decoded old date only when the old value is non-zero and a
            // valid date. Otherwise StoredDate stays.
            EXPECT_EQ(date.DateOf(loaded), c.Expected) << legacyName << ": " << c.What;
            // The old name is gone after loading in every case, even when it was never present.
            EXPECT_EQ(Stored(Settings, legacyName), std::nullopt) << legacyName << ": " << c.What;
            // The migrated date is kept even when this run never saves.
            EXPECT_EQ(Stored(Settings, date.Name), DoubleValue(c.Expected))
                << legacyName << ": " << c.What;
        }
    }
}

// Each warning text loads as shown only when it is exactly "0". Empty text, "1" and "-1" all hide
// it.
TEST_F(SettingsRegistry, OnlyTheTextZeroShowsAWarning)
{
    struct TCase {
        std::string Text;
        bool Shown;
    };
    const std::vector<TCase> cases = {{"0", true}, {"-1", false}, {"1", false}, {"", false}};
    for (const TCase& c : cases) {
        ClearStore();
        for (const char* name :
            {"HideMoveWarningMsg", "ProtectSysFilesMsg", "HideDelWholeGroupWarningMsg"}) {
            Put(Settings, name, TRegValue::String(c.Text));
        }
        TSettings loaded = Loaded();
        EXPECT_EQ(loaded.ShowMoveWarning, c.Shown) << c.Text;
        EXPECT_EQ(loaded.ShowProtectSysFilesMsg, c.Shown) << c.Text;
        EXPECT_EQ(loaded.ShowDelWholeGroupWarning, c.Shown) << c.Text;
    }
    // A Boolean of another type is no text: the default, shown.
    ClearStore();
    // A Dword is not text, so the warning falls back to its default, which is shown.
    Put(Settings, "HideMoveWarningMsg", IntegerValue(0));
    EXPECT_TRUE(Loaded().ShowMoveWarning);

    TSettings settings = TSettings::Defaults();
    settings.ShowMoveWarning = true;
    settings.ShowProtectSysFilesMsg = false;
    ASSERT_TRUE(settings.Save());
    // Save writes "0" for shown and "-1" for hidden.
    EXPECT_EQ(Stored(Settings, "HideMoveWarningMsg"), TRegValue::String("0"));
    EXPECT_EQ(Stored(Settings, "ProtectSysFilesMsg"), TRegValue::String("-1"));
}

// Out-of-range numbers, NaN or infinite doubles, and values of the wrong type all load as the
// option's default.
TEST_F(SettingsRegistry, ValuesOutOfTheirRangeLoadAsTheirDefaults)
{
    struct TCase {
        std::string Name;
        TRegValue Stored;
    };
    const std::vector<TCase> cases = {
        {"Priority", IntegerValue(7)},
        {"Priority", IntegerValue(-1)},
        {"Priority", IntegerValue(256)},
        {"PerformAction", IntegerValue(5)},
        {"FindMode", IntegerValue(4)},
        {"AfterScan", IntegerValue(7)},
        {"AutoCheckType", IntegerValue(9)},
        {"FilterMode", IntegerValue(2)},
        {"SmallerFileSizeType", IntegerValue(3)},
        {"BiggerFileSizeType", IntegerValue(-3)},
        {"QuickCheckSmallerFileSizeType", IntegerValue(3)},
        {"QuickCheckBiggerFileSizeType", IntegerValue(3)},
        {"FiltSmallerFileSizeType", IntegerValue(3)},
        {"FiltBiggerFileSizeType", IntegerValue(3)},
        {"CompareDateType", IntegerValue(3)},
        {"QuickDateOlderType", IntegerValue(3)},
        {"QuickDateNewerType", IntegerValue(3)},
        {"ExcludeDateOlderType", IntegerValue(3)},
        {"ExcludeDateNewerType", IntegerValue(3)},
        {"FilterDateOlderType", IntegerValue(3)},
        {"FilterDateNewerType", IntegerValue(3)},
        {"SmallerFileSize", IntegerValue(-1)},
        {"BiggerFileSize", IntegerValue(std::numeric_limits<std::int32_t>::min())},
        {"FiltSmallerFileSize", IntegerValue(-1)},
        {"FiltBiggerFileSize", IntegerValue(-1)},
        {"Similarity", DoubleValue(std::nan(""))},
        {"Similarity", DoubleValue(150.0)},
        {"Similarity", DoubleValue(-1.0)},
        {"Similarity", DoubleValue(std::numeric_limits<double>::infinity())},
        {"OlderFilesDate64", DoubleValue(std::nan(""))},
        {"FiltNewerFilesDate64", DoubleValue(std::numeric_limits<double>::infinity())},
        // A value of another type.
        {"Priority", TRegValue::String("5")},
        {"EnableLog", TRegValue::String("1")},
    };
    // The names below are looked up in the table. The flag named known makes a misspelled case
    // name fail instead of checking nothing.
    const std::vector<TValueCase> values = AllValues();
    for (const TCase& c : cases) {
        ClearStore();
        Put(Settings, c.Name, c.Stored);
        const TSettings loaded = Loaded();
        bool known = false;
        for (const TValueCase& value : values) {
            if (value.Name == c.Name) {
                known = true;
                // For example, Priority 256 would become 0 if narrowed into its uint8 field. The
                // test requires the default 2, so the range check must happen before narrowing.
                EXPECT_TRUE(value.HasDefault(loaded)) << c.Name;
            }
        }
        EXPECT_TRUE(known) << c.Name;
    }
}

// Save clamps the 64-bit size limits into the store's int32 range, and load returns the clamped
// value.
TEST_F(SettingsRegistry, SizeLimitsAboveWhatTheStoreHoldsComeBackAsTheLargestLimitNotNegative)
{
    using TLimit = std::int64_t& (*)(TSettings&);
    const std::vector<std::pair<std::string, TLimit>> limits = {
        {"SmallerFileSize", [](TSettings & s) -> auto& {return s.SmallerFileSize;
}
}
, {"BiggerFileSize", [](TSettings& s) -> auto& {return s.BiggerFileSize;
}
}
, {"FiltSmallerFileSize", [](TSettings& s) -> auto& {return s.Filter.FiltSmallerFileSize;
}
}
, {"FiltBiggerFileSize", [](TSettings& s) -> auto& {return s.Filter.FiltBiggerFileSize;
}
}
,
}
;
struct TCase {
    std::int64_t InMemory;
    std::int32_t Stored;
};
// Above 2147483647 gives 2147483647, and a negative value gives 0. The value 2^32+5 would wrap to
// 5 if truncated, so it checks clamping rather than a cast.
const std::vector<TCase> cases = {
    {3000000000, 2147483647},
    {2147483647, 2147483647},
    {(std::int64_t(1) << 32) + 5, 2147483647},
    {-4, 0},
};
for (const auto& [name, field] : limits) {
    for (const TCase& c : cases) {
        ClearStore();
        TSettings settings = TSettings::Defaults();
        // Only this limit differs from the defaults.
        field(settings) = c.InMemory;
        ASSERT_TRUE(settings.Save());
        // The stored Dword holds the clamped number.
        EXPECT_EQ(Stored(Settings, name), IntegerValue(c.Stored)) << name << c.InMemory;
        TSettings loaded = Loaded();
        EXPECT_EQ(field(loaded), c.Stored) << name << " " << c.InMemory;
    }
}
}

// The first save succeeds. The second, under a full disk, must fail without disturbing what the
// first wrote.
TEST_F(SettingsRegistry, AFailedSaveReportsFalseAndLeavesTheStoredOptionsAsTheyWere)
{
    TSettings first = TSettings::Defaults();
    first.FindMode = 2;
    first.Filter.FiltFolders = {FTree.Root()};
    ASSERT_TRUE(first.Save());

    TSettings second = TSettings::Defaults();
    second.FindMode = 3;
    second.Filter.FiltFolders.clear();
    {
        // Writes fail while this scope lives.
        TDiskFull diskFull;
        platform::TScopedSysCalls scope(diskFull);
        EXPECT_FALSE(second.Save());
        // The filter's own Save must also report the failure.
        EXPECT_FALSE(second.Filter.Save());
    }
    const TSettings loaded = Loaded();
    // FindMode and the filter's folder list both come from the first save, so neither part of the
    // failed save landed.
    EXPECT_EQ(loaded.FindMode, 2);
    EXPECT_EQ(loaded.Filter.FiltFolders, std::vector<std::string> {FTree.Root()});
}

// Loading or saving AppSettings updates the global log switch from EnableLog. Loading or saving
// any other TSettings leaves the switch alone.
TEST_F(SettingsRegistry, TheProgramsOptionsDriveTheLogSwitchAndACopyDoesNot)
{
    Put(Settings, "EnableLog", IntegerValue(1));
    // Starts with the switch off, so the checks below show which call turned it on.
    SetLogEnabled(false);

    TSettings copy = TSettings::Defaults();
    copy.Load();
    EXPECT_TRUE(copy.EnableLog);
    EXPECT_FALSE(IsLogEnabled());

    // Loading the program's own options turns the log on, because the store holds EnableLog = 1.
    AppSettings.Load();
    EXPECT_TRUE(IsLogEnabled());

    AppSettings.EnableLog = false;
    // Saving the program's options with EnableLog off turns the switch off.
    ASSERT_TRUE(AppSettings.Save());
    EXPECT_FALSE(IsLogEnabled());

    copy.EnableLog = true;
    // A copy with EnableLog on saves without touching the switch.
    ASSERT_TRUE(copy.Save());
    EXPECT_FALSE(IsLogEnabled());

    // Restores the global options and the switch, so later tests do not inherit this test's state.
    AppSettings = TSettings::Defaults();
    SetLogEnabled(false);
}
