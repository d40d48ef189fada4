/*
 * Tests the recent-files list that fills a "Reopen" submenu. Each test builds a list on the
 * fixture's registry store and drives it through AddFile, SetMaxFiles, SetMenuPosition, SetRegPath
 * or by triggering menu actions. It then checks FileList, the submenu's captions and the values
 * stored per slot. The fixture reads and writes slots directly through FStore, so loading and
 * saving are checked apart from the list's own code. Table cases clear RegistryRoot before each
 * run, because a list loads the stored slots when its registry path is set.
 */
#include "ui/MruUnit.h"

#include "engine/ZYGlobals.h"
#include "tests/ui/UiRegistryFixture.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QMenu>
#include <QMessageBox>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using platform::TRegValue;

class RecentFiles : public TUiTest {
protected:
    // WriteValue is taken to return zero on success, so any other result stops the test at this
    // point.
    void Put(int slot, const std::string& name)
    {
        ASSERT_FALSE(FStore.WriteValue(RegistryRoot, MruValueName(slot), TRegValue::String(name)));
    }
    // A failed read gives nullopt, which the tests treat as a slot that was never written; a slot
    // written empty gives an empty string instead.
    std::optional<std::string> Stored(int slot)
    {
        TRegValue value;
        if (FStore.ReadValue(RegistryRoot, MruValueName(slot), value)) {
            return std::nullopt;
        }
        return value.Data;
    }
    // The main window's list: five entries, full paths, in a "Reopen" submenu.
    std::unique_ptr<TMostRecentFiles> MakeList()
    {
        auto list = std::make_unique<TMostRecentFiles>();
        list->SetMaxFiles(5);
        list->SetShowFullPath(true);
        list->SetOwnerMenuItem(&FReopen);
        // The cases rely on the load seeing five as the count: six stored slots give five entries,
        // where the default count would give four.
        list->SetRegPath(RegistryRoot);
        return list;
    }
    // Separators show as "-" so that expected lists can show where the list's own separators fall
    // among other items.
    std::vector<QString> Captions() const
    {
        std::vector<QString> captions;
        for (QAction* item : FReopen.actions()) {
            captions.push_back(item->isSeparator() ? QStringLiteral("-") : item->text());
        }
        return captions;
    }
    // k counts every action of the submenu, separators and foreign items included.
    QAction* Item(int k) const { return FReopen.actions().at(k); }

    // The one submenu every list from MakeList fills; as a fixture member it outlives the lists
    // built inside a test body.
    QMenu FReopen {QStringLiteral("Reopen")};
};

TEST_F(RecentFiles, LoadingStopsAtTheFirstMissingSlotAndSkipsBlankOnes)
{
    struct TCase {
        const char* Label;
        std::vector<std::pair<int, std::string>> Slots;
        std::vector<std::string> Expected;
    };
    // Second case traced: slots 1 and 2 load, slot 3 is missing, so slot 4 is never read. In the
    // third, "  " and "" are dropped as blank but " /p/c " is kept with its spaces, so blankness
    // is judged on trimmed text while the kept name stays untrimmed.
    const std::vector<TCase> cases = {
        {"nothing stored", {}, {}},
        {"a gap ends the list", {{1, "/p/a.twrk"}, {2, "/p/b.twrk"}, {4, "/p/c.twrk"}},
            {"/p/a.twrk", "/p/b.twrk"}},
        {"blank entries are skipped", {{1, "  "}, {2, "/p/b.twrk"}, {3, ""}, {4, " /p/c "}},
            {"/p/b.twrk", " /p/c "}},
        {"slots beyond the count are not read",
            {{1, "/1"}, {2, "/2"}, {3, "/3"}, {4, "/4"}, {5, "/5"}, {6, "/6"}},
            {"/1", "/2", "/3", "/4", "/5"}},
    };
    for (const TCase& c : cases) {
        // Deleting the whole key between cases keeps slots from one case out of the next case's
        // load.
        ASSERT_FALSE(FStore.DeleteKey(RegistryRoot));
        for (const auto& [slot, name] : c.Slots) {
            Put(slot, name);
        }
        auto list = MakeList();
        EXPECT_EQ(list->FileList(), c.Expected) << c.Label;
    }
}

TEST_F(RecentFiles, SavingWritesEverySlotAndTheListComesBack)
{
    {
        auto list = MakeList();
        list->AddFile("/p/old.twrk");
        list->AddFile("/p/new & shiny.twrk");
        // A caption is "&" plus the position as a mnemonic, two spaces, then the path with each
        // "&" doubled so the menu shows it literally.
        EXPECT_EQ(Captions(),
            (std::vector<QString> {
                QStringLiteral("&1  /p/new && shiny.twrk"), QStringLiteral("&2  /p/old.twrk")}));
        // The list is saved and destroyed inside this inner scope, so the reads below show only
        // what SaveToRegistry wrote.
        ASSERT_TRUE(list->SaveToRegistry());
    }
    EXPECT_EQ(Stored(1), "/p/new & shiny.twrk");
    EXPECT_EQ(Stored(2), "/p/old.twrk");
    // All slots up to the count of five are written, unused ones as empty strings, and slot six is
    // never created; the reload then skips slots 3 to 5 as blank.
    for (int slot : {3, 4, 5}) {
        EXPECT_EQ(Stored(slot), "") << slot;
    }
    EXPECT_EQ(Stored(6), std::nullopt);
    auto list = MakeList();
    EXPECT_EQ(list->FileList(), (std::vector<std::string> {"/p/new & shiny.twrk", "/p/old.twrk"}));
}

TEST_F(RecentFiles, AddingPutsAFileOnTopOnceAndDropsTheOldestBeyondTheCount)
{
    struct TCase {
        const char* Label;
        std::vector<std::string> Before;
        std::string Added;
        std::vector<std::string> After;
    };
    // Names compare case-sensitively, so "/C" becomes a fourth entry. In the last case the count
    // is five, so adding "/6" to five entries drops "/5", the oldest.
    const std::vector<TCase> cases = {
        {"into an empty list", {}, "/a", {"/a"}},
        {"already on top", {"/a", "/b"}, "/a", {"/a", "/b"}},
        {"the third goes to the top", {"/a", "/b", "/c"}, "/c", {"/c", "/a", "/b"}},
        {"another letter case is another file", {"/a", "/b", "/c"}, "/C", {"/C", "/a", "/b", "/c"}},
        {"a sixth drops the oldest", {"/1", "/2", "/3", "/4", "/5"}, "/6",
            {"/6", "/1", "/2", "/3", "/4"}},
    };
    for (const TCase& c : cases) {
        ASSERT_FALSE(FStore.DeleteKey(RegistryRoot));
        auto list = MakeList();
        // Adding Before in reverse rebuilds it as the starting list, since each add puts its file
        // on top.
        for (auto it = c.Before.rbegin(); it != c.Before.rend(); ++it) {
            list->AddFile(*it);
        }
        ASSERT_EQ(list->FileList(), c.Before) << c.Label;
        list->AddFile(c.Added);
        EXPECT_EQ(list->FileList(), c.After) << c.Label;
        // One action per entry and no separators, because the submenu holds no items of its own
        // here.
        EXPECT_EQ(int(FReopen.actions().size()), int(c.After.size())) << c.Label;
    }
}

TEST_F(RecentFiles, TheCountIsKeptBetweenOneAndEight)
{
    TMostRecentFiles list;
    // A fresh list allows four entries; values set are clamped into 1..8, so 0 becomes 1 and 12
    // becomes 8.
    EXPECT_EQ(list.MaxFiles(), 4u);
    const std::vector<std::pair<unsigned, unsigned>> cases = {{0, 1}, {3, 3}, {8, 8}, {12, 8}};
    for (const auto& [set, kept] : cases) {
        list.SetMaxFiles(set);
        EXPECT_EQ(list.MaxFiles(), kept) << set;
    }
}

TEST_F(RecentFiles, ItemsGoBetweenSeparatorsOnlyWhereOtherItemsAreAndForeignItemsStay)
{
    QAction before(QStringLiteral("Before"));
    QAction after(QStringLiteral("After"));
    auto list = MakeList();
    // Empty, the submenu cannot be opened; with an entry, or with items of its own, it can.
    EXPECT_FALSE(FReopen.menuAction()->isEnabled());
    list->AddFile("/a");
    EXPECT_EQ(Captions(), (std::vector<QString> {QStringLiteral("&1  /a")}));
    EXPECT_TRUE(FReopen.menuAction()->isEnabled());

    FReopen.addAction(&before);
    FReopen.addAction(&after);
    // Position 1 places the entries after the first foreign item, and a separator appears on each
    // side where a foreign item is next to them.
    list->SetMenuPosition(1);
    list->AddFile("/b");
    EXPECT_EQ(Captions(),
        (std::vector<QString> {QStringLiteral("Before"), QStringLiteral("-"),
            QStringLiteral("&1  /b"), QStringLiteral("&2  /a"), QStringLiteral("-"),
            QStringLiteral("After")}));
    // With one entry allowed and a key that does not exist, the list removes its entries and both
    // separators but leaves the foreign items, so the submenu stays enabled.
    list->SetMaxFiles(1);
    list->SetRegPath(FTree.Path("no such key")); // loads an empty list
    EXPECT_EQ(
        Captions(), (std::vector<QString> {QStringLiteral("Before"), QStringLiteral("After")}));
    EXPECT_TRUE(FReopen.menuAction()->isEnabled());
}

TEST_F(RecentFiles, ChoosingAnEntryOpensAPresentFileAndDropsAMissingOne)
{
    const std::string present = FTree.AddFile("present.twrk", "x");
    const std::string second = FTree.AddFile("second.twrk", "x");
    const std::string missing = FTree.Path("missing.twrk");
    auto list = MakeList();
    // Adding in this order leaves present on top, as the first menu item, and missing last.
    for (const std::string& name : {missing, second, present}) {
        list->AddFile(name);
    }
    std::vector<std::string> opened;
    std::vector<std::string> gone;
    // The handler receives the list itself as the sender, not the triggered action.
    list->OnMenuClick = [&](QObject* sender, const std::string& name) {
        EXPECT_EQ(sender, list.get());
        opened.push_back(name);
    };
    list->OnFileNotExist = [&](QObject*, const std::string& name) { gone.push_back(name); };

    Item(0)->trigger(); // the first entry: no reordering
    EXPECT_EQ(opened, std::vector<std::string> {present});
    EXPECT_EQ(list->FileList(), (std::vector<std::string> {present, second, missing}));

    Item(1)->trigger(); // the second moves to the top
    EXPECT_EQ(opened.back(), second);
    EXPECT_EQ(list->FileList(), (std::vector<std::string> {second, present, missing}));
    // The chosen item was rebuilt away but lives until the event loop deletes it.
    EXPECT_EQ(int(FReopen.actions().size()), 3);

    // A missing file goes to OnFileNotExist instead of OnMenuClick, so opened stays at two.
    Item(2)->trigger(); // the missing file is reported and removed
    EXPECT_EQ(gone, std::vector<std::string> {missing});
    EXPECT_EQ(list->FileList(), (std::vector<std::string> {second, present}));
    EXPECT_EQ(opened.size(), 2u);
    // Flushing deferred deletes removes the actions the rebuilds left for the event loop, after
    // which only the two remaining entries have captions.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Captions().size(), 2u);
}

TEST_F(RecentFiles, WithoutAHandlerAClickDoesNothingAndAMissingFileHasABoxOfItsOwn)
{
    const std::string missing = FTree.Path("gone.twrk");
    auto list = MakeList();
    list->AddFile(missing);
    // With neither handler set, choosing a missing file neither asks a question nor removes the
    // entry.
    Item(0)->trigger();
    EXPECT_EQ(list->FileList(), std::vector<std::string> {missing});
    EXPECT_TRUE(FQuestions.Asked().empty());

    list->OnMenuClick = [](QObject*, const std::string&) { ADD_FAILURE() << "opened"; };
    QString text;
    // With only OnMenuClick set, a missing file is reported in a message box, answered here with
    // Ok, and then dropped from both the list and the menu.
    FQuestions.AnswerDialog([&text](QObject* dialog) {
        text = qobject_cast<QMessageBox*>(dialog)->text();
        return int(QMessageBox::Ok);
    });
    Item(0)->trigger();
    EXPECT_EQ(text,
        QStringLiteral("The file ...\n\"%1\"\nno longer exists.")
            .arg(QString::fromStdString(missing)));
    EXPECT_TRUE(list->FileList().empty());
    EXPECT_TRUE(Captions().empty());
}

} // namespace
