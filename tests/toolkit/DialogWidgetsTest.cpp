// The controls the exclusion, quick-check and filter dialogs share: the extension check-list,
// the size and date rows, and the folder list.
#include "toolkit/DateRow.h"
#include "toolkit/ExtensionList.h"
#include "toolkit/FolderListBox.h"
#include "toolkit/SizeRow.h"
#include "toolkit/WholeNumberBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Gives the list's item texts in row order, which is the form every extension-list test compares
// against.
std::vector<std::string> Texts(const TExtCheckListBox& list)
{
    return list.Extensions();
}

// ---- extension check-list ------------------------------------------------------------------

TEST(ExtensionList, TheAddRuleTakesOnlyNewTrimmedStarDotPatternsWithoutBars)
{
    struct TCase {
        const char* Typed;
        std::vector<std::string> Expected;
    };
    // Each case starts from a list holding only "*.jpg" and adds one typed text. "*.JPG" matches
    // the listed item with case ignored, so nothing is added. "jpg", "*jpg", ".jpg", "*." and ""
    // are not star-dot patterns with a name after the dot. "*.a|b" holds the bar that separates
    // stored items. "  *.j " is trimmed and appended after "*.jpg".
    const std::vector<TCase> cases = {
        {"*.JPG", {"*.jpg"}}, // listed already, letter case ignored
        {"jpg", {"*.jpg"}},
        {"*jpg", {"*.jpg"}},
        {".jpg", {"*.jpg"}},
        {"*.", {"*.jpg"}},
        {"", {"*.jpg"}},
        {"*.a|b", {"*.jpg"}}, // would come back as two items from the stored text
        {"  *.j ", {"*.jpg", "*.j"}},
        {"*.png", {"*.jpg", "*.png"}},
    };
    for (const TCase& c : cases) {
        TExtCheckListBox list;
        list.SetExtensions("*.jpg");
        list.AddExtension(QString::fromUtf8(c.Typed));
        EXPECT_EQ(Texts(list), c.Expected) << c.Typed;
        // What is added is added checked.
        EXPECT_EQ(list.CheckedText(), [&] {
            std::string joined;
            for (const std::string& item : c.Expected) {
                joined += (joined.empty() ? "" : "|") + item;
            }
            return joined;
        }()) << c.Typed;
    }
}

TEST(ExtensionList, ItemsAreCheckedFromTheirListAndOnlyCheckedOnesAreStored)
{
    TExtCheckListBox list;
    // The checked list's "*.b" matches the item "*.B" with case ignored, and the item keeps its
    // own spelling, which is why the stored text reads "*.B|*.c".
    list.SetExtensions("*.a|*.B|*.c", {"*.b", "*.c"});
    EXPECT_EQ(Texts(list), (std::vector<std::string> {"*.a", "*.B", "*.c"}));
    EXPECT_EQ(list.CheckedText(), "*.B|*.c");
    // Stored text follows row order, not the order of checking: "*.a", checked after "*.c" was
    // unchecked, still comes first.
    list.item(2)->setCheckState(Qt::Unchecked);
    list.item(0)->setCheckState(Qt::Checked);
    EXPECT_EQ(list.CheckedText(), "*.a|*.B");
    for (int row = 0; row < list.count(); ++row) {
        list.item(row)->setCheckState(Qt::Unchecked);
    }
    EXPECT_EQ(list.CheckedText(), "");
}

TEST(ExtensionList, DelDeletesTheSelectedItemAndNothingWithoutASelection)
{
    TExtCheckListBox list;
    list.SetExtensions("*.a|*.b|*.c");
    // NoUpdate makes row 1 current without selecting it, and clearSelection makes sure nothing is
    // selected, so Delete must not fall back to the current item.
    list.setCurrentRow(1, QItemSelectionModel::NoUpdate);
    list.clearSelection();
    QTest::keyClick(&list, Qt::Key_Delete);
    EXPECT_EQ(list.count(), 3);
    list.setCurrentRow(1);
    QTest::keyClick(&list, Qt::Key_Delete);
    EXPECT_EQ(Texts(list), (std::vector<std::string> {"*.a", "*.c"}));
}

// ---- size row ------------------------------------------------------------------------------

struct TSizeControls {
    // Box, Limit and Unit are declared before Row, so they are already built when Row's
    // initializer hands their addresses to the TSizeRow.
    QCheckBox Box;
    TWholeNumberBox Limit;
    QComboBox Unit;
    TSizeRow* Row = new TSizeRow(&Box, &Limit, &Unit);
};

TEST(SizeRow, StoredValuesAreShownWithoutBeingReportedAndKeptUntilTheUserChangesThem)
{
    struct TCase {
        const char* Label;
        std::int64_t Stored;
        int Shown;
    };
    // Fill shows the stored value clamped to the box's int range, so 3000000000 shows as
    // 2147483647 and -5 as 0. Limit() keeps giving back the stored value untouched until the user
    // edits the box.
    const std::vector<TCase> cases = {
        {"a limit above the spin box's first range", 500, 500},
        {"the largest 32-bit limit", 2147483647, 2147483647},
        {"a limit beyond 32 bits", 3000000000LL, 2147483647},
        {"a negative limit", -5, 0},
    };
    for (const TCase& c : cases) {
        TSizeControls controls;
        QSignalSpy toggled(controls.Row, &TSizeRow::Toggled);
        QSignalSpy limits(controls.Row, &TSizeRow::LimitChanged);
        QSignalSpy units(controls.Row, &TSizeRow::UnitChanged);
        // Unit index 2 is the last of the three units, "MBytes". Filling must emit none of the
        // row's three signals.
        controls.Row->Fill(true, c.Stored, 2);
        EXPECT_EQ(controls.Limit.value(), c.Shown) << c.Label;
        EXPECT_EQ(controls.Row->Limit(), c.Stored) << c.Label;
        EXPECT_EQ(controls.Unit.currentText(), QStringLiteral("MBytes")) << c.Label;
        EXPECT_EQ(toggled.count() + limits.count() + units.count(), 0) << c.Label;

        // A user edit replaces the stored value, e.g. 3000000000 becomes 700, and is reported once
        // with the 64-bit value.
        controls.Limit.setValue(700);
        EXPECT_EQ(controls.Row->Limit(), 700) << c.Label;
        ASSERT_EQ(limits.count(), 1) << c.Label;
        EXPECT_EQ(limits.at(0).at(0).value<std::int64_t>(), 700) << c.Label;
    }
}

TEST(SizeRow, TheLimitAndItsUnitAreEnabledExactlyWhileTheBoxIsChecked)
{
    TSizeControls controls;
    QSignalSpy toggled(controls.Row, &TSizeRow::Toggled);
    // Filled unchecked, both controls start disabled. Clicking the box is a user action, so it
    // enables them and reports Toggled(true) once.
    controls.Row->Fill(false, 10, 1);
    EXPECT_FALSE(controls.Limit.isEnabled());
    EXPECT_FALSE(controls.Unit.isEnabled());
    controls.Box.click();
    EXPECT_TRUE(controls.Limit.isEnabled());
    EXPECT_TRUE(controls.Unit.isEnabled());
    ASSERT_EQ(toggled.count(), 1);
    EXPECT_TRUE(toggled.at(0).at(0).toBool());
    EXPECT_EQ(controls.Unit.count(), 3);
}

// ---- date row ------------------------------------------------------------------------------

struct TDateControls {
    QCheckBox Box;
    QDateEdit Date;
    QComboBox Kind;
    TDateRow* Row;
    explicit TDateControls(const QString& format)
        : Row(new TDateRow(&Box, &Date, &Kind, format))
    { }
};

TEST(DateRow, TheKindNamesTheBoxAndIsReportedAsItsIndex)
{
    struct TCase {
        const char* Format;
        int Kind;
        const char* Caption;
    };
    // Kind index 0, 1 and 2 name the box Created, Modified and Accessed, put in place of %1 in the
    // row's format.
    const std::vector<TCase> cases = {
        {"%1 before:", 0, "Created before:"},
        {"%1 before:", 1, "Modified before:"},
        {"%1 before:", 2, "Accessed before:"},
        {"%1 after:", 2, "Accessed after:"},
    };
    for (const TCase& c : cases) {
        TDateControls controls(QString::fromUtf8(c.Format));
        // A stored kind shows its caption at once, unreported.
        QSignalSpy kinds(controls.Row, &TDateRow::KindChanged);
        controls.Row->Fill(true, 40000.0, std::uint8_t(c.Kind));
        EXPECT_EQ(controls.Box.text(), QString::fromUtf8(c.Caption));
        EXPECT_EQ(kinds.count(), 0);
        // The user's choice renames the box and is reported.
        controls.Row->Fill(true, 40000.0, std::uint8_t((c.Kind + 1) % 3));
        controls.Kind.setCurrentIndex(c.Kind);
        EXPECT_EQ(controls.Box.text(), QString::fromUtf8(c.Caption));
        ASSERT_EQ(kinds.count(), 1);
        EXPECT_EQ(kinds.at(0).at(0).value<std::uint8_t>(), c.Kind);
        EXPECT_EQ(controls.Row->Kind(), c.Kind);
    }
}

TEST(DateRow, TheLimitIsTheStartOfTheDayTheFieldShows)
{
    TDateControls controls(QStringLiteral("%1 after:"));
    QSignalSpy dates(controls.Row, &TDateRow::DateChanged);
    // A stored limit with a time of day (as a moment once taken for a default): the field
    // shows its date, and the limit given back is that date's start, not a hidden clock time.
    controls.Row->Fill(true, 45000.75, 1); // 2023-03-15 18:00
    EXPECT_EQ(controls.Date.date(), QDate(2023, 3, 15));
    // Changing the kind and unchecking the box must not report a date. Date() gives 45000.0, the
    // start of the shown day, with the 18:00 part dropped.
    controls.Kind.setCurrentIndex(2);
    controls.Box.setChecked(false);
    EXPECT_EQ(controls.Row->Date(), 45000.0);
    EXPECT_EQ(dates.count(), 0);
    // Switching the rule on gives it the limit its field shows, once.
    controls.Box.setChecked(true);
    ASSERT_EQ(dates.count(), 1);
    EXPECT_EQ(dates.at(0).at(0).toDouble(), 45000.0);
    controls.Box.setChecked(false);
    controls.Box.setChecked(true);
    EXPECT_EQ(dates.count(), 1);

    // One day is one whole unit, so the next day gives 45001.0, reported as the second
    // DateChanged.
    controls.Date.setDate(QDate(2023, 3, 16));
    EXPECT_EQ(controls.Row->Date(), 45001.0);
    ASSERT_EQ(dates.count(), 2);
    EXPECT_EQ(dates.at(1).at(0).toDouble(), 45001.0);
}

TEST(DateRow, DateTimesBeforeTheEpochFallOnTheirDay)
{
    struct TCase {
        double DateTime;
        QDate Date;
    };
    // The whole part counts days from 1899-12-30 and the fraction is the time of day. Values are
    // rounded down to the day even below zero: -0.25 floors to -1, which is 1899-12-29, and -1.25
    // floors to -2, which is 1899-12-28. NaN falls on day 0.
    const std::vector<TCase> cases = {
        {0.0, QDate(1899, 12, 30)},
        {0.999, QDate(1899, 12, 30)},
        {-0.25, QDate(1899, 12, 29)},
        {-1.25, QDate(1899, 12, 28)},
        {45000.5, QDate(2023, 3, 15)},
        {std::numeric_limits<double>::quiet_NaN(), QDate(1899, 12, 30)},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(DateOfDateTime(c.DateTime), c.Date) << c.DateTime;
        // DateTimeOfDate gives back the start of the day, the floor of the value, e.g. 45000.5
        // gives 45000.0. NaN is skipped because it compares equal to nothing, not even itself.
        if (!std::isnan(c.DateTime)) {
            EXPECT_EQ(DateTimeOfDate(c.Date), std::floor(c.DateTime)) << c.DateTime;
        }
    }
}

// ---- folder list ---------------------------------------------------------------------------

std::vector<std::string> Folders(int count)
{
    // Folders(3) gives "/f1/", "/f2/", "/f3/". Names count from 1, so row r holds "/f" + (r + 1) +
    // "/".
    std::vector<std::string> folders;
    for (int i = 1; i <= count; ++i) {
        folders.push_back("/f" + std::to_string(i) + "/");
    }
    return folders;
}

TEST(FolderListBox, RemovingSelectsTheItemNowAtTheTopmostRemovedPlace)
{
    struct TCase {
        const char* Label;
        int Count;
        std::vector<int> Selected;
        std::vector<std::string> Left;
        std::string SelectedAfter;
    };
    // After removal, the item now at the topmost removed row is selected. Removing rows 1 and 3 of
    // five drops "/f2/" and "/f4/" and selects "/f3/", which moved up into row 1. Removing the
    // last row leaves nothing in that row, so the new last item "/f2/" is selected.
    const std::vector<TCase> cases = {
        {"the last of three", 3, {2}, {"/f1/", "/f2/"}, "/f2/"},
        {"the second and third of five", 5, {1, 2}, {"/f1/", "/f4/", "/f5/"}, "/f4/"},
        {"the second and fourth of five", 5, {1, 3}, {"/f1/", "/f3/", "/f5/"}, "/f3/"},
        {"every item", 3, {0, 1, 2}, {}, ""},
        {"nothing selected", 3, {}, {"/f1/", "/f2/", "/f3/"}, ""},
    };
    for (const TCase& c : cases) {
        // Each case runs twice, once through RemoveSelected and once through the Delete key, and
        // both must give the same list and selection.
        for (bool byKey : {false, true}) {
            TFolderListBox list;
            list.SetFolders(Folders(c.Count));
            for (int row : c.Selected) {
                list.item(row)->setSelected(true);
            }
            if (byKey) {
                QTest::keyClick(&list, Qt::Key_Delete);
            } else {
                list.RemoveSelected();
            }
            EXPECT_EQ(list.Folders(), c.Left) << c.Label;
            const QList<QListWidgetItem*> selected = list.selectedItems();
            const std::string after =
                selected.size() == 1 ? selected.first()->text().toStdString() : std::string();
            EXPECT_LE(selected.size(), 1) << c.Label;
            EXPECT_EQ(after, c.SelectedAfter) << c.Label;
        }
    }
}

TEST(FolderListBox, FoldersCompareExactlyAndGetATrailingSlash)
{
    TFolderListBox list;
    struct TCase {
        const char* Folder;
        bool Added;
    };
    // AddFolder appends a trailing slash and compares exactly. So "/x/Photos/" repeats
    // "/x/Photos", while "/x/photos/" differs by case and is added. "/data/" repeats "/data",
    // "/data2" is a folder of its own rather than a prefix match, and an empty name is not added.
    const std::vector<TCase> cases = {
        {"/x/Photos", true},
        {"/x/photos/", true}, // another folder on this system
        {"/x/Photos/", false},
        {"/data", true},
        {"/data2", true},
        {"/data/", false},
        {"", false},
        // Names that are not UTF-8 keep their bytes, and two that differ only there are two.
        {"/x/caf\xe9", true},
        {"/x/caf\xe8", true},
        {"/x/caf\xe9/", false},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(list.AddFolder(c.Folder), c.Added) << c.Folder;
    }
    // Folders() keeps the adding order and the raw bytes. Only the shown text in row 4 replaces
    // the byte that is not UTF-8 with U+FFFD.
    EXPECT_EQ(list.Folders(),
        (std::vector<std::string> {
            "/x/Photos/", "/x/photos/", "/data/", "/data2/", "/x/caf\xe9/", "/x/caf\xe8/"}));
    // Shown with the stand-in character, as everywhere else.
    EXPECT_EQ(list.item(4)->text(), QStringLiteral("/x/caf\uFFFD/"));
}

TEST(FolderListBox, AnItemTooLongForTheListShowsInFullAsItsToolTip)
{
    TFolderListBox list;
    // 200 letters plus two slashes make the item far wider than the 160-pixel list, so only this
    // item is cut short.
    const std::string longFolder = "/" + std::string(200, 'a') + "/";
    list.SetFolders({"/s/", longFolder});
    list.resize(160, 120);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    const QPoint shortItem = list.visualItemRect(list.item(0)).center();
    const QPoint longItem = list.visualItemRect(list.item(1)).center();
    EXPECT_EQ(list.ToolTipAt(shortItem), QString());
    EXPECT_EQ(list.ToolTipAt(longItem), QString::fromStdString(longFolder));
    EXPECT_EQ(list.ToolTipAt(QPoint(5, list.viewport()->height() - 2)), QString());
}

} // namespace
