/*
 * Tests TFilter and the helpers its rules use: mask matching, splitting off extensions, exact-byte
 * matching of names that are not UTF-8, date comparison to the millisecond and saturating size
 * limits. Each Matches case builds a fresh TFilter and runs a setup lambda to switch rules on and
 * set their limits. It then calls Matches with a folder path ending in "/" and a TFindRecord from
 * Entry. Date limits are date-times from FileTimeToLocalDateTime of the same file times Entry
 * stores. FilterMode 0 is exclude mode, where any rule in use is enough; modes 1 and 2 are include
 * modes, which need every rule in use to hold.
 */
#include "engine/Filter.h"

#include "engine/FileTimeHelper.h"
#include "engine/Masks.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using platform::TFileTime;
using platform::TFindRecord;

namespace {

// 2020-06-15 12:00:00 UTC and one day later.
const TFileTime OlderTime = platform::FileTimeFromUnix(1592222400, 0);
// One day (86400 s) after OlderTime, so an entry's creation time and its write and access times
// are exactly one day apart.
const TFileTime NewerTime = platform::FileTimeFromUnix(1592222400 + 86400, 0);
// One millisecond as a fraction of a day: 1 / 86,400,000.
constexpr double OneMillisecond = 1.0 / 86400000.0;

// A regular file whose creation time is OlderTime and whose last write and last access are
// NewerTime, so each date rule has a known value to compare with; size defaults to 100 bytes.
TFindRecord Entry(const std::string& name, std::int64_t size = 100)
{
    TFindRecord entry;
    entry.Name = name;
    entry.Size = size;
    entry.Kind = platform::TEntryKind::ekRegular;
    entry.CreationTime = OlderTime;
    entry.LastWriteTime = NewerTime;
    entry.LastAccessTime = NewerTime;
    return entry;
}

// Limits built with this match the entry's own times to the millisecond, which the "equal to the
// limit" cases rely on.
double LocalDate(const TFileTime& time)
{
    return FileTimeToLocalDateTime(time);
}

// Expected is the Matches result in the filter's default mode, which the failure message names
// exclude mode.
struct TMatchCase {
    std::string What;
    std::function<void(TFilter&)> Setup;
    std::string Folder;
    TFindRecord File;
    bool Expected;
};

} // namespace

// A mask must cover the whole text, ignoring case. "*" and "?" may cross "/", and sets take
// ranges, "!" for negation and a literal "-" at either end. An unclosed or empty set makes the
// mask invalid, and an invalid mask matches nothing.
TEST(FileMask, MatchesWholeTextsByStarsQuestionMarksAndSets)
{
    struct TCase {
        std::string Mask;
        std::string Text;
        bool Expected;
    };
    const std::vector<TCase> cases = {
        {"*.tmp", "a.TMP", true},
        {"*.tmp", "a.tmp.txt", false},
        {"*", "", true},
        {"", "", true},
        {"", "a", false},
        {"a?c", "abc", true},
        {"a?c", "ac", false},
        {"a?c", "abbc", false},
        {"scan_*", "SCAN_0042", true},
        {"scan_*", "my scan_1", false},
        {"*a*b", "xaxxbb", true},
        {"*a*b", "xaxxba", false},
        {"a*a*a", "aaa", true},
        {"a*a*a", "aa", false},
        {"[a-c]x", "bx", true},
        {"[a-c]x", "dx", false},
        {"[A-C]x", "bX", true},
        {"[!a-c]x", "dx", true},
        {"[!a-c]x", "bx", false},
        {"[xyz0-9]", "5", true},
        {"[-a]", "-", true},
        {"[a-]", "-", true},
        {"a]", "a]", true},
        // "*" and "?" cross "/", so a mask can be tested against a whole path.
        {"*photos*", "/home/u/Photos/2020/", true},
        {"a?b", "a/b", true},
        // Letters of other scripts ignore case too, and "?" is one character even outside
        // the 16-bit range.
        {"ÄB*", "äbc", true},
        {"x?y", "x\xF0\x9F\x98\x80y", true},
        // A letter with its accent is one character, written composed or decomposed.
        {"caf?", "cafe\xCC\x81", true},
        {"caf?", "caf\xC3\xA9", true},
        {"CAF\xC3\x89*", "cafe\xCC\x81 menu", true},
        {"cafe\xCC\x81", "CAF\xC3\x89", true},
        {"caf[\xC3\xA9\xC3\xA8]", "cafe\xCC\x80", true},
        {"cafe", "cafe\xCC\x81", false},
        // Invalid masks match nothing, not even their own text.
        {"[abc", "[abc", false},
        {"[abc", "a", false},
        {"[]", "]", false},
        {"[!]a", "!a", false},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(MatchesMask(c.Text, c.Mask), c.Expected) << c.Mask << " vs " << c.Text;
    }
    // An unclosed set is invalid even when the rest of the mask is plain text.
    EXPECT_FALSE(TFileMask(u"[a-c").IsValid());
    EXPECT_TRUE(TFileMask(u"[a-c]*").IsValid());
}

// The extension runs from the last dot and is lowered; a leading dot alone is not an extension, so
// ".bashrc" keeps its whole name. "dot." gives "." and "dot". In the Latin-1 name only the ASCII
// letter is lowered and the other bytes stay as they are.
TEST(FilterHelpers, NameWithoutExtensionKeepsAHiddenFilesLeadingDot)
{
    struct TCase {
        std::string Name;
        std::string Extension;
        std::string Base;
    };
    const std::vector<TCase> cases = {
        {"Report.DOC", ".doc", "Report"},
        {"archive.tar.GZ", ".gz", "archive.tar"},
        {"README", "", "README"},
        {".bashrc", "", ".bashrc"},
        {".config.Bak", ".bak", ".config"},
        {"dot.", ".", "dot"},
        {"ÄRGER.TXT", ".txt", "ÄRGER"},
        {"Latin1.\xC9T\xC9", ".\xC9t\xC9", "Latin1"},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(LowerCaseExtension(c.Name), c.Extension) << c.Name;
        EXPECT_EQ(NameWithoutExtension(c.Name), c.Base) << c.Name;
    }
    // The file name is the part after the last "/", or the whole text if there is none.
    EXPECT_EQ(FileNameOfPath("/data/a b/c.txt"), "c.txt");
    EXPECT_EQ(FileNameOfPath("c.txt"), "c.txt");
}

// Names that are not valid UTF-8 (Latin-1 "été" and "àtà") are never taken for one another
// by the name tests of the filter and the exclusion rules.
TEST(FilterHelpers, NamesThatAreNotUtf8MatchOnlyWhatTheirOwnBytesMatch)
{
    const std::string ete = "\xE9t\xE9";
    const std::string ata = "\xE0t\xE0";
    // Words are compared byte for byte, so two names that share only their ASCII letters do not
    // match.
    EXPECT_FALSE(MatchesAnyWord(ete, {ata}));
    EXPECT_TRUE(MatchesAnyWord("x" + ete + "y", {ete}));
    EXPECT_FALSE(MatchesAnyWord(ete, {ata.substr(0, 1) + "*"}));
    EXPECT_TRUE(MatchesAnyWord(ete, {ete.substr(0, 1) + "*"}));
    // "?" takes one byte that is not UTF-8, so a three-byte Latin-1 name matches a three-character
    // mask.
    EXPECT_TRUE(MatchesAnyWord(ete, {"?t?"}));
    // ListHoldsText compares the exact bytes of the list entries.
    EXPECT_FALSE(ListHoldsText({"*." + ata}, "*." + ete));
    EXPECT_TRUE(ListHoldsText({"*." + ete}, "*." + ete));
    EXPECT_FALSE(MatchesMask(ete + ".txt", ata + ".*"));
    EXPECT_TRUE(MatchesMask(ete + ".txt", ete + ".*"));
}

// Two dates less than a millisecond apart compare equal; 0.4 ms apart gives 0, a full millisecond
// does not.
TEST(FilterHelpers, DatesAgreeingToTheMillisecondAreEqual)
{
    const double day = 43831.5;
    EXPECT_EQ(CompareDateTimes(day, day), 0);
    EXPECT_EQ(CompareDateTimes(day, day + 0.4 * OneMillisecond), 0);
    EXPECT_LT(CompareDateTimes(day, day + OneMillisecond), 0);
    EXPECT_GT(CompareDateTimes(day + OneMillisecond, day), 0);
    EXPECT_LT(CompareDateTimes(-2.25, -2.0), 0);
    // NaN compares equal to any date, and 1e300 is still ordered as greater.
    EXPECT_EQ(CompareDateTimes(std::nan(""), day), 0);
    EXPECT_GT(CompareDateTimes(1.0e300, day), 0);
}

// Unit 1 is kilobytes (1024 bytes) and 2 is megabytes (1048576 bytes); unit 3 gives 0. Products
// too large for 64 bits clamp to INT64_MAX or INT64_MIN rather than wrap.
TEST(FilterHelpers, SizeLimitsSaturateInsteadOfOverflowing)
{
    EXPECT_EQ(SizeLimitBytes(10, 1), 10240);
    EXPECT_EQ(SizeLimitBytes(3, 2), 3 * 1048576);
    EXPECT_EQ(SizeLimitBytes(5, 3), 0);
    EXPECT_EQ(SizeLimitBytes(std::int64_t(1) << 60, 2), INT64_MAX);
    EXPECT_EQ(SizeLimitBytes(-(std::int64_t(1) << 60), 2), INT64_MIN);
}

// Each case switches one rule on with its FiltDoNotMark flag, or with FiltFolders or the extension
// list, and checks one file in exclude mode. Size and date limits are strict: a value equal to the
// limit does not hit. Values set while their flag is off do nothing.
TEST(Filter, MatchesEachRuleAsItsTableSays)
{
    const double olderDate = LocalDate(OlderTime);
    const double newerDate = LocalDate(NewerTime);
    const std::vector<TMatchCase> cases = {
        // Extensions.
        {"listed extension, other case", [](TFilter& f) { f.SetExcludeExt("*.tmp|*.log"); }, "/d/",
            Entry("a.TMP"), true},
        {"second listed extension", [](TFilter& f) { f.SetExcludeExt("*.tmp|*.log"); }, "/d/",
            Entry("b.log"), true},
        {"extension not listed", [](TFilter& f) { f.SetExcludeExt("*.tmp|*.log"); }, "/d/",
            Entry("a.txt"), false},
        {"only the last extension counts", [](TFilter& f) { f.SetExcludeExt("*.tmp"); }, "/d/",
            Entry("a.tmp.txt"), false},
        {"a hidden file has no extension", [](TFilter& f) { f.SetExcludeExt("*.tmp"); }, "/d/",
            Entry(".tmp"), false},
        {"pattern of a file without extension", [](TFilter& f) { f.SetExcludeExt("*|*.tmp"); },
            "/d/", Entry("Makefile"), true},
        // Listed folders: whole path components, exact case.
        {"file in a listed folder", [](TFilter& f) { f.FiltFolders = {"/data/"}; }, "/data/",
            Entry("a.txt"), true},
        {"file below a listed folder", [](TFilter& f) { f.FiltFolders = {"/data/"}; },
            "/data/sub/deep/", Entry("a.txt"), true},
        {"sibling folder with a longer name", [](TFilter& f) { f.FiltFolders = {"/data/"}; },
            "/database/", Entry("a.txt"), false},
        {"listed folder without its slash", [](TFilter& f) { f.FiltFolders = {"/data"}; },
            "/database/", Entry("a.txt"), false},
        {"folder of another case", [](TFilter& f) { f.FiltFolders = {"/data/"}; }, "/Data/",
            Entry("a.txt"), false},
        {"second listed folder",
            [](TFilter& f) {
                // Any listed folder can give the hit; the first one failing does not stop the
                // search.
                f.FiltFolders = {"/x/", "/data/"};
            },
            "/data/", Entry("a.txt"), true},
        // Folder words: substrings of the path (case ignored) or masks of the whole path.
        {"folder word inside the path",
            [](TFilter& f) {
                f.FiltDoNotMarkFolderNames = true;
                // The words are substrings of the folder path with case ignored, so "cache" is
                // found in ".Cache".
                f.SetExcludeFolderNameWords("thumbs|cache");
            },
            "/home/u/.Cache/x/", Entry("a.txt"), true},
        {"folder word with its rule off", [](TFilter& f) { f.SetExcludeFolderNameWords("cache"); },
            "/home/u/cache/", Entry("a.txt"), false},
        {"folder mask is tested against the whole path",
            [](TFilter& f) {
                f.FiltDoNotMarkFolderNames = true;
                f.SetExcludeFolderNameWords("DSC??");
            },
            "/home/u/DSC01/", Entry("a.txt"), false},
        {"folder mask over the whole path",
            [](TFilter& f) {
                f.FiltDoNotMarkFolderNames = true;
                f.SetExcludeFolderNameWords("*/dsc?\?/");
            },
            "/home/u/DSC01/", Entry("a.txt"), true},
        {"folder word does not look at the file name",
            [](TFilter& f) {
                f.FiltDoNotMarkFolderNames = true;
                f.SetExcludeFolderNameWords("cache");
            },
            "/home/u/", Entry("cache.txt"), false},
        // File-name words: substrings or masks of the name without its extension.
        {"name word as a substring",
            [](TFilter& f) {
                f.FiltDoNotMarkFileNames = true;
                // The words are matched against the name without its extension, either as a
                // substring or as a mask.
                f.SetExcludeFileNameWords("copy|scan_*");
            },
            "/d/", Entry("Report Copy (2).doc"), true},
        {"name word as a mask",
            [](TFilter& f) {
                f.FiltDoNotMarkFileNames = true;
                f.SetExcludeFileNameWords("copy|scan_*");
            },
            "/d/", Entry("SCAN_0042.jpg"), true},
        {"the extension is never part of the name",
            [](TFilter& f) {
                f.FiltDoNotMarkFileNames = true;
                // Neither "jpg" nor "*.jpg" hits, since neither is tested against the extension.
                f.SetExcludeFileNameWords("jpg|*.jpg");
            },
            "/d/", Entry("photo.jpg"), false},
        {"an empty word matches nothing",
            [](TFilter& f) {
                f.FiltDoNotMarkFileNames = true;
                // The bar gives an empty first word, which must not match every name.
                f.SetExcludeFileNameWords("|zzz");
            },
            "/d/", Entry("abc.txt"), false},
        {"name word with its rule off", [](TFilter& f) { f.SetExcludeFileNameWords("copy"); },
            "/d/", Entry("copy.txt"), false},
        // Smaller than.
        {"one byte below 10 KB",
            [](TFilter& f) {
                f.FiltDoNotMarkSmallerFileSize = true;
                f.FiltSmallerFileSize = 10;
                // Unit 1 makes the limit 10 × 1024 = 10240 bytes, so 10239 is smaller and 10240 is
                // not.
                f.FiltSmallerFileSizeType = 1;
            },
            "/d/", Entry("a", 10239), true},
        {"exactly 10 KB is not smaller",
            [](TFilter& f) {
                f.FiltDoNotMarkSmallerFileSize = true;
                f.FiltSmallerFileSize = 10;
                f.FiltSmallerFileSizeType = 1;
            },
            "/d/", Entry("a", 10240), false},
        {"a smaller-than limit of 0 never hits",
            [](TFilter& f) {
                f.FiltDoNotMarkSmallerFileSize = true;
                // A limit of 0 bytes: no size is smaller, not even an empty file.
                f.FiltSmallerFileSize = 0;
            },
            "/d/", Entry("a", 0), false},
        {"an unknown unit gives no smaller hit",
            [](TFilter& f) {
                f.FiltDoNotMarkSmallerFileSize = true;
                f.FiltSmallerFileSize = 10;
                // SizeLimitBytes turns unit 3 into a limit of 0, so no file is smaller.
                f.FiltSmallerFileSizeType = 3;
            },
            "/d/", Entry("a", 1), false},
        {"smaller-than rule off",
            [](TFilter& f) {
                f.FiltSmallerFileSize = 10;
                f.FiltSmallerFileSizeType = 1;
            },
            "/d/", Entry("a", 1), false},
        // Bigger than.
        {"bigger than 0 bytes: one byte", [](TFilter& f) { f.FiltDoNotMarkBiggerFileSize = true; },
            "/d/", Entry("a", 1), true},
        {"bigger than 0 bytes: empty file",
            [](TFilter& f) { f.FiltDoNotMarkBiggerFileSize = true; }, "/d/", Entry("a", 0), false},
        {"one byte above 1 MB",
            [](TFilter& f) {
                f.FiltDoNotMarkBiggerFileSize = true;
                f.FiltBiggerFileSize = 1;
                // Unit 2 makes the limit 1048576 bytes, so only 1048577 and up are bigger.
                f.FiltBiggerFileSizeType = 2;
            },
            "/d/", Entry("a", 1048577), true},
        {"exactly 1 MB is not bigger",
            [](TFilter& f) {
                f.FiltDoNotMarkBiggerFileSize = true;
                f.FiltBiggerFileSize = 1;
                f.FiltBiggerFileSizeType = 2;
            },
            "/d/", Entry("a", 1048576), false},
        // Dates: creation is OlderTime, last write and last access NewerTime.
        {"creation date equal to the older-than limit",
            [=](TFilter& f) {
                f.FiltDoNotMarkOlderFiles = true;
                f.FiltOlderFilesDate = olderDate;
            },
            "/d/", Entry("a"), false},
        {"a date less than a millisecond before the limit is equal to it",
            [=](TFilter& f) {
                f.FiltDoNotMarkOlderFiles = true;
                // Less than a millisecond apart counts as equal, and an equal date is not older.
                f.FiltOlderFilesDate = olderDate + 0.4 * OneMillisecond;
            },
            "/d/", Entry("a"), false},
        {"creation date one millisecond before the limit",
            [=](TFilter& f) {
                f.FiltDoNotMarkOlderFiles = true;
                f.FiltOlderFilesDate = olderDate + OneMillisecond;
            },
            "/d/", Entry("a"), true},
        {"older-than by last write reads the last-write date",
            [=](TFilter& f) {
                f.FiltDoNotMarkOlderFiles = true;
                f.FiltOlderFilesDate = olderDate + OneMillisecond;
                // Type 1 reads the last-write date, which is NewerTime, a day after the limit, so
                // the file is not older.
                f.FilterDateOlderType = 1;
            },
            "/d/", Entry("a"), false},
        {"older-than by last access",
            [=](TFilter& f) {
                f.FiltDoNotMarkOlderFiles = true;
                f.FiltOlderFilesDate = newerDate + OneMillisecond;
                // Type 2 reads the last-access date, NewerTime, one millisecond before the limit.
                f.FilterDateOlderType = 2;
            },
            "/d/", Entry("a"), true},
        {"an unknown date kind reads the creation date",
            [=](TFilter& f) {
                f.FiltDoNotMarkOlderFiles = true;
                f.FiltOlderFilesDate = olderDate + OneMillisecond;
                // Type 7 is not a known kind and falls back to the creation date, OlderTime, one
                // millisecond before the limit.
                f.FilterDateOlderType = 7;
            },
            "/d/", Entry("a"), true},
        {"last-write date equal to the newer-than limit",
            [=](TFilter& f) {
                f.FiltDoNotMarkNewerFiles = true;
                f.FiltNewerFilesDate = newerDate;
                // Newer-than is strict too: a last-write date equal to the limit does not hit.
                f.FilterDateNewerType = 1;
            },
            "/d/", Entry("a"), false},
        {"last-write date one millisecond after the limit",
            [=](TFilter& f) {
                f.FiltDoNotMarkNewerFiles = true;
                f.FiltNewerFilesDate = newerDate - OneMillisecond;
                f.FilterDateNewerType = 1;
            },
            "/d/", Entry("a"), true},
        {"older-than rule off", [=](TFilter& f) { f.FiltOlderFilesDate = newerDate + 1.0; }, "/d/",
            Entry("a"), false},
    };
    for (const TMatchCase& c : cases) {
        TFilter filter;
        c.Setup(filter);
        EXPECT_EQ(filter.Matches(c.Folder, c.File), c.Expected) << "exclude mode: " << c.What;
    }
}

// Include mode needs every rule in use to hold and exclude mode any one of them. With no rule in
// use, include matches all and exclude none. Listed folders and folder words together form one
// rule, which holds if either of them matches.
TEST(Filter, IncludeModeNeedsEveryRuleInUseAndExcludeModeAnyOne)
{
    // Two rules in use: the extension and smaller than 10 KB.
    auto jpgSmallerThan10K = [](TFilter& f) {
        f.SetExcludeExt("*.jpg");
        f.FiltDoNotMarkSmallerFileSize = true;
        f.FiltSmallerFileSize = 10;
        f.FiltSmallerFileSizeType = 1;
    };
    auto folderOrWord = [](TFilter& f) {
        // Listed folders and folder words form a single rule, so either match satisfies it.
        f.FiltFolders = {"/photos/"};
        f.FiltDoNotMarkFolderNames = true;
        f.SetExcludeFolderNameWords("holiday");
    };
    struct TCase {
        std::string What;
        std::function<void(TFilter&)> Setup;
        std::string Folder;
        TFindRecord File;
        bool IncludeMatches;
        bool ExcludeMatches;
    };
    // In the last case the creation date is older than the older-than limit, but the last write
    // equals the newer-than limit, so exclude hits and include does not.
    const std::vector<TCase> cases = {
        {"no rule in use", [](TFilter&) {}, "/d/", Entry("a.txt"), true, false},
        {"switched-off rules are not in use",
            [](TFilter& f) {
                f.FiltSmallerFileSize = 10;
                f.SetExcludeFileNameWords("zzz");
                f.SetExcludeFolderNameWords("zzz");
            },
            "/d/", Entry("a.txt"), true, false},
        {"small jpg", jpgSmallerThan10K, "/d/", Entry("a.JPG", 5000), true, true},
        {"big jpg", jpgSmallerThan10K, "/d/", Entry("a.jpg", 50000), false, true},
        {"small png", jpgSmallerThan10K, "/d/", Entry("a.png", 5000), false, true},
        {"big png", jpgSmallerThan10K, "/d/", Entry("a.png", 50000), false, false},
        {"under the listed folder, no word", folderOrWord, "/photos/2019/", Entry("a.jpg"), true,
            true},
        {"elsewhere, with a word", folderOrWord, "/home/u/Holiday 2020/", Entry("a.jpg"), true,
            true},
        {"elsewhere, no word", folderOrWord, "/home/u/work/", Entry("a.jpg"), false, false},
        {"a folder word alone is the folder rule in use",
            [](TFilter& f) { f.FiltDoNotMarkFolderNames = true; }, "/d/", Entry("a.txt"), false,
            false},
        {"only one of the two date rules holds",
            [](TFilter& f) {
                f.FiltDoNotMarkOlderFiles = true;
                f.FiltOlderFilesDate = LocalDate(NewerTime);
                f.FiltDoNotMarkNewerFiles = true;
                f.FiltNewerFilesDate = LocalDate(NewerTime);
                f.FilterDateNewerType = 1;
            },
            "/d/", Entry("a"), false, true},
    };
    for (const TCase& c : cases) {
        TFilter filter;
        c.Setup(filter);
        // Modes 1 and 2 must agree on every case here.
        for (std::uint8_t mode : {1, 2}) {
            filter.FilterMode = mode;
            EXPECT_EQ(filter.Matches(c.Folder, c.File), c.IncludeMatches)
                << "include mode " << int(mode) << ": " << c.What;
        }
        // Reused on the same filter with mode 0, so the rules match those checked in include mode.
        filter.FilterMode = 0;
        EXPECT_EQ(filter.Matches(c.Folder, c.File), c.ExcludeMatches) << "exclude: " << c.What;
    }
}

// The raw text is kept as given. Every bar splits, spaces around words stay, and an empty piece
// between two bars is kept, but a trailing bar adds no empty entry. Empty text gives an empty
// list.
TEST(Filter, ListSettersSplitAtEveryBarAndKeepBlanks)
{
    TFilter filter;
    filter.SetExcludeExt("*.tmp|*.bak");
    filter.SetExcludeFileNameWords(" copy | draft|");
    filter.SetExcludeFolderNameWords("a||b");
    EXPECT_EQ(filter.FiltExcludeExt, "*.tmp|*.bak");
    EXPECT_EQ(filter.FiltExcludeExtList, (std::vector<std::string> {"*.tmp", "*.bak"}));
    EXPECT_EQ(filter.FiltExcludeFileNameWordList, (std::vector<std::string> {" copy ", " draft"}));
    EXPECT_EQ(filter.FiltExcludeFolderNameWordList, (std::vector<std::string> {"a", "", "b"}));
    filter.SetExcludeExt("");
    EXPECT_EQ(filter.FiltExcludeExt, "");
    EXPECT_TRUE(filter.FiltExcludeExtList.empty());
}
