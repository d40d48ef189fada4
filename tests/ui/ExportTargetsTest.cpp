/*
 * Tests the path from a typed export list to written files. ExpandDateTimeTokens puts the locale's
 * date and time in place of {DATE} and {TIME} tokens. ExportTargets splits a ';'-separated list
 * and picks a writer for each entry by the extension as typed. WriteExportTargets writes each
 * target and returns those that failed; when given a vector, it also notes for each export how
 * many names it could not write exactly. Every call takes the time as an argument, so one fixed
 * instant keeps all expected names stable.
 */
#include "ui/ExportTargets.h"

#include "engine/DFinder.h"
#include "engine/Project.h"
#include "engine/SettingsUnit.h"
#include "tests/support/ResultsBuilder.h"
#include "tests/support/TempTree.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// 17 May 2024, 14:03:59 on a fixed clock.
QDateTime FixedNow()
{
    // In UTC, so the expected texts hold whatever the machine's own time zone is; the zone's name
    // must still never show up in an expanded name.
    return QDateTime(QDate(2024, 5, 17), QTime(14, 3, 59), QTimeZone::utc());
}

QLocale LocaleNamed(const char* name)
{
    return QLocale(QString::fromLatin1(name));
}

TEST(ExpandDateTimeTokens, PutsTheLocalesDateAndTimeWithDashesInPlaceOfTokensOfAnyCase)
{
    struct TCase {
        const char* Locale;
        std::string Name;
        std::string Expected;
    };
    // Token case does not matter, and only a whole {DATE} or {TIME} is replaced ({DAT} stays as
    // written). With en_US the fixed instant gives 5-17-2024 and 2-03-59 PM, while ja_JP keeps its
    // own unit characters. A name whose bytes are not UTF-8 keeps those bytes around the replaced
    // token.
    const std::vector<TCase> cases = {
        {"en_US", "/out/dups_{DATE}_{time}.csv", "/out/dups_5-17-2024_2-03-59 PM.csv"},
        {"de_DE", "{Date}-{TiMe}.xml", "17-05-2024-14-03-59.xml"},
        {"fr_FR", "{date}{DATE}", "17-05-202417-05-2024"},
        {"ja_JP", "{TIME}", "14時03分59秒"},
        {"fa_IR", "{TIME}", "۱۴-۰۳-۵۹"},
        {"en_US", "no tokens {DAT}.csv", "no tokens {DAT}.csv"},
        {"en_US", "\xff\xfe_{DATE}", "\xff\xfe_5-17-2024"},
    };
    for (const TCase& c : cases) {
        // Names the failing case by its text and locale, since one loop checks them all.
        SCOPED_TRACE(c.Name + " in " + c.Locale);
        EXPECT_EQ(ExpandDateTimeTokens(c.Name, FixedNow(), LocaleNamed(c.Locale)), c.Expected);
    }
}

TEST(ExpandDateTimeTokens, NeverPutsASlashOrColonIntoAName)
{
    // Locales whose formats differ in digits, order and separators, and the C locale. Whatever the
    // format, the result must stay one usable name part, holding neither a path separator nor a
    // colon.
    for (const char* name :
        {"en_US", "en_GB", "de_DE", "fr_FR", "ja_JP", "zh_CN", "hu_HU", "ko_KR", "ar_EG", "fa_IR",
            "bg_BG", "fi_FI", "da_DK", "he_IL", "pt_BR", "ru_RU", "nl_NL", "C"}) {
        SCOPED_TRACE(name);
        const std::string expanded =
            ExpandDateTimeTokens("{DATE} {TIME}", FixedNow(), LocaleNamed(name));
        EXPECT_EQ(expanded.find_first_of("/:"), std::string::npos) << expanded;
        EXPECT_EQ(expanded.find("UTC"), std::string::npos) << expanded;
    }
}

TEST(ExportTargets, ChoosesTheWriterByTheExtensionAsWritten)
{
    struct TCase {
        const char* Label;
        std::string List;
        std::vector<TExportTarget> Expected;
    };
    // Only the lowercase extensions .csv, .xml and .twrk pick a writer. A name that is only
    // ".csv", a name without a dot and a dot inside a folder name give nothing. An empty entry
    // between two separators is skipped. The extension is taken from the text before expansion, so
    // "x.{DATE}" matches no writer.
    const std::vector<TCase> cases = {
        {"two files, tokens in any case", "/out/dups_{DATE}_{time}.csv;/out/all.xml",
            {{TExportKind::ekCsv, "/out/dups_5-17-2024_2-03-59 PM.csv"},
                {TExportKind::ekXml, "/out/all.xml"}}},
        {"a capital extension is left out", "/out/DUPS.CSV;/out/b.Xml;/out/p.twrk",
            {{TExportKind::ekProject, "/out/p.twrk"}}},
        {"other extensions and names without one", "a.tar;dir.v2/out;.csv;x", {}},
        {"a blank last entry is dropped, an empty one in between skipped", "a.xml;;b.csv;",
            {{TExportKind::ekXml, "a.xml"}, {TExportKind::ekCsv, "b.csv"}}},
        {"the extension is the one written, not the expanded one", "x.{DATE}", {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Label);
        // Targets compare by kind and expanded path, in the order of the list.
        EXPECT_EQ(ExportTargets(c.List, FixedNow(), LocaleNamed("en_US")), c.Expected);
    }
}

TEST(WriteExportTargets, WritesEveryTargetAndReportsEachThatFailed)
{
    testing_support::TTempTree tree;
    TDFinder finder;
    testing_support::AddResultGroup(finder, {{}, {}});
    const TSettings settings = TSettings::Defaults();
    TProject project;
    // The first and last targets lie under a folder that does not exist, so they fail. The two
    // between must still be written, and the failures come back in the order of the targets.
    const std::vector<TExportTarget> targets = {
        {TExportKind::ekXml, tree.Path("missing/all.xml")},
        {TExportKind::ekCsv, tree.Path("dups.csv")},
        {TExportKind::ekProject, tree.Path("results.twrk")},
        {TExportKind::ekCsv, tree.Path("missing/dups.csv")},
    };
    const std::vector<TExportFailure> failures =
        WriteExportTargets(targets, project, finder, settings);
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_EQ(failures[0].Path, tree.Path("missing/all.xml"));
    EXPECT_EQ(
        failures[0].ErrorText.rfind("Error while saving " + tree.Path("missing/all.xml"), 0), 0u);
    EXPECT_EQ(failures[1].Path, tree.Path("missing/dups.csv"));
    EXPECT_TRUE(tree.Exists("dups.csv"));
    EXPECT_TRUE(tree.Exists("results.twrk"));
    // Writing the project target also records its file name in the project.
    EXPECT_EQ(project.FileName, tree.Path("results.twrk"));
}

TEST(WriteExportTargets, SaysForEachExportHowManyNamesItCouldNotWriteExactly)
{
    testing_support::TTempTree tree;
    TDFinder finder;
    // A stray byte is no UTF-8 anywhere; a control character only XML cannot carry.
    testing_support::AddResultGroup(finder, {{.Name = "a\xFF"}, {.Name = "b\x01"}, {}});
    TProject project;
    // The XML export cannot carry either bad name, and the CSV export loses only the stray byte,
    // so their notes count 2 and 1. The project writes no note. The CSV target under a missing
    // folder fails, so it adds no note either.
    const std::vector<TExportTarget> targets = {
        {TExportKind::ekXml, tree.Path("all.xml")},
        {TExportKind::ekCsv, tree.Path("dups.csv")},
        {TExportKind::ekProject, tree.Path("results.twrk")},
        {TExportKind::ekCsv, tree.Path("missing/dups.csv")},
    };
    std::vector<std::string> notes;
    WriteExportTargets(targets, project, finder, TSettings::Defaults(), &notes);
    EXPECT_EQ(notes,
        (std::vector<std::string> {InexactNamesText(2, tree.Path("all.xml")),
            InexactNamesText(1, tree.Path("dups.csv"))}));
}

} // namespace
