/*
 * Keeps a list of recent files in memory, mirrors it into the registry store, and shows it in one
 * or two menus. SetRegPath loads the list. AddFile and MenuItemClick reorder or prune it, then
 * call RebuildMenu. RebuildMenu drops every tagged item and inserts fresh numbered ones at
 * MenuPosition. FStoredList holds what the store last held, so the destructor writes only when
 * FFileList differs from it. Menu items hold no index: a click is mapped back to an entry by its
 * offset from the first tagged item.
 */
#include "ui/MruUnit.h"

#include "engine/Questions.h"
#include "engine/ZYGlobals.h"
#include "engine/ZYUtils.h"
#include "platform/RegistryStore.h"

#include <QAction>
#include <QMenu>
#include <QMessageBox>
#include <QWidget>

#include <sys/stat.h>

#include <algorithm>

namespace {

// Only spaces are stripped: "  a b " gives "a b", and text of spaces alone gives the empty string.
std::string Trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// A file of that name exists (links followed).
bool FileExists(const std::string& name)
{
    struct stat info { };
    return !name.empty() && ::stat(name.c_str(), &info) == 0;
}

bool IsOwnItem(const QAction* action)
{
    // Items with no data read as 0, so items the list did not make never match the tag.
    return action->data().toInt() == MruItemTag;
}

std::string FileNamePart(const std::string& path)
{
    // Only '/' separates: "docs/x.prj" gives "x.prj", and a name with no slash comes back whole.
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

std::string MruValueName(int slot)
{
    return "MRU" + std::to_string(slot);
}

QString MruCaption(int k, const std::string& text)
{
    // Example: k 3 and "R&D.prj" give "&3  R&&D.prj", which shows as "3  R&D.prj" with 3 as the
    // access key.
    QString shown = QString::fromUtf8(text);
    shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return QStringLiteral("&%1  %2").arg(k).arg(shown);
}

TMostRecentFiles::TMostRecentFiles(QObject* owner)
    : QObject(owner)
{ }

TMostRecentFiles::~TMostRecentFiles()
{
    if (!Trimmed(FRegPath).empty() && FFileList != FStoredList) {
        SaveToRegistry();
    }
}

void TMostRecentFiles::SetMaxFiles(unsigned maxFiles)
{
    if (maxFiles == FMaxFiles) {
        return;
    }
    // Example: 12 stores 8. The comparison above runs before this clamp, so passing 12 while 8 is
    // set still rebuilds.
    FMaxFiles = maxFiles == 0 ? 1 : std::min(maxFiles, 8u);
    RebuildMenu();
}

void TMostRecentFiles::SetShowFullPath(bool showFullPath)
{
    if (showFullPath != FShowFullPath) {
        FShowFullPath = showFullPath;
        RebuildMenu();
    }
}

void TMostRecentFiles::SetOwnerMenuItem(QMenu* menu)
{
    FOwnerMenuItem = menu;
    RebuildMenu();
}

void TMostRecentFiles::SetOwnerMenu(QMenu* menu)
{
    FOwnerMenu = menu;
    RebuildMenu();
}

void TMostRecentFiles::SetMenuPosition(unsigned position)
{
    FMenuPosition = position;
}

void TMostRecentFiles::SetRegPath(const std::string& regPath)
{
    FRegPath = regPath;
    if (!Trimmed(regPath).empty()) {
        LoadFromRegistry();
    }
}

void TMostRecentFiles::LoadFromRegistry()
{
    FFileList.clear();
    platform::TRegistryStore& store = platform::RegistryStore();
    for (unsigned k = 1; k <= FMaxFiles; ++k) {
        platform::TRegValue value;
        if (store.ReadValue(FRegPath, MruValueName(int(k)), value)) {
            break; // an absent slot ends the list
        }
        if (value.Type != platform::rtString && value.Type != platform::rtExpandString) {
            continue;
        }
        // The value is cut at its first NUL, so bytes from a terminator never reach the path.
        const std::string name = value.Data.substr(0, value.Data.find('\0'));
        if (Trimmed(name).empty() || (RemoveMissingFiles && !FileExists(name))) {
            continue;
        }
        FFileList.push_back(name);
    }
    // The list as loaded counts as stored, so the destructor does not write it back unchanged.
    FStoredList = FFileList;
    RebuildMenu();
}

bool TMostRecentFiles::SaveToRegistry()
{
    platform::TRegistryBatch batch;
    batch.CreateKey(FRegPath);
    for (unsigned k = 1; k <= FMaxFiles; ++k) {
        // Slots past the end of the list are written empty, which clears stale entries: with
        // MaxFiles 4 and two files, MRU3 and MRU4 become "".
        const std::string entry = k <= FFileList.size() ? FFileList[k - 1] : std::string();
        batch.WriteValue(FRegPath, MruValueName(int(k)), platform::TRegValue::String(entry));
    }
    if (platform::RegistryStore().Apply(batch)) {
        return false;
    }
    FStoredList = FFileList;
    return true;
}

QAction* TMostRecentFiles::InsertItem(
    QMenu* menu, int position, const QString& caption, bool separator)
{
    auto* item = new QAction(menu);
    if (separator) {
        item->setSeparator(true);
    } else {
        item->setText(caption);
        // Separators get no handler but still carry the tag below, so RebuildMenu removes them
        // too.
        connect(item, &QAction::triggered, this, [this, item] { MenuItemClick(item); });
    }
    item->setData(MruItemTag);
    const QList<QAction*> items = menu->actions();
    // A position at or past the end appends, since inserting before null adds at the end.
    menu->insertAction(position < items.size() ? items[position] : nullptr, item);
    return item;
}

void TMostRecentFiles::RebuildMenu()
{
    if (!FOwnerMenuItem) {
        return;
    }
    // Old items go later: one of them may be the item whose click is being handled.
    const QList<QAction*> items = FOwnerMenuItem->actions();
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        if (IsOwnItem(*it)) {
            FOwnerMenuItem->removeAction(*it);
            (*it)->deleteLater();
        }
    }
    if (FOwnerMenu) {
        // Every item of this menu is taken off, but only tagged ones are deleted; the others are
        // only detached.
        for (QAction* item : FOwnerMenu->actions()) {
            FOwnerMenu->removeAction(item);
            if (IsOwnItem(item)) {
                item->deleteLater();
            }
        }
    }
    // Nothing to choose: the submenu is disabled, so it is never opened empty (a submenu
    // once opened empty is not shown again when it has items, under X11).
    FOwnerMenuItem->menuAction()->setEnabled(
        !FFileList.empty() || !FOwnerMenuItem->actions().isEmpty());
    if (FFileList.empty()) {
        return;
    }
    const int count = int(FOwnerMenuItem->actions().size());
    // Example: with [Open, Save, Exit], MenuPosition 2 and two files, the result is [Open, Save,
    // sep, &1, &2, sep, Exit].
    int p = int(FMenuPosition) < count ? int(FMenuPosition) : count;
    auto insert = [&](const QString& caption, bool separator) {
        InsertItem(FOwnerMenuItem, p, caption, separator);
        if (FOwnerMenu) {
            // The same index is used in FOwnerMenu, which was emptied above, so there the items
            // simply append in order.
            InsertItem(FOwnerMenu, p, caption, separator);
        }
        ++p;
    };
    if (p > 0 && !FOwnerMenuItem->actions().at(p - 1)->isSeparator()) {
        insert(QString(), true);
    }
    for (std::size_t k = 0; k < FFileList.size(); ++k) {
        const std::string& entry = FFileList[k];
        insert(MruCaption(int(k) + 1, FShowFullPath ? entry : FileNamePart(entry)), false);
    }
    const QList<QAction*> after = FOwnerMenuItem->actions();
    if (p < after.size() && !after.at(p)->isSeparator()) {
        InsertItem(FOwnerMenuItem, p, QString(), true);
        if (FOwnerMenu) {
            InsertItem(FOwnerMenu, p, QString(), true);
        }
    }
}

void TMostRecentFiles::AddFile(const std::string& fileName)
{
    if (!FOwnerMenuItem) {
        return;
    }
    const auto found = std::find_if(FFileList.begin(), FFileList.end(),
        [&](const std::string& entry) { return SamePath(entry, fileName); });
    if (found == FFileList.begin() && found != FFileList.end()) {
        return;
    }
    if (found != FFileList.end()) {
        FFileList.erase(found);
    }
    FFileList.insert(FFileList.begin(), fileName);
    // Example: with [A,B,C,D] and MaxFiles 4, adding E gives [E,A,B,C,D], then [E,A,B,C]; adding C
    // instead gives [C,A,B,D].
    while (FFileList.size() > FMaxFiles) {
        FFileList.erase(FFileList.begin() + FMaxFiles);
    }
    RebuildMenu();
}

void TMostRecentFiles::MenuItemClick(QAction* item)
{
    // With no OnMenuClick a click does nothing, even for a file that has gone.
    if (item == nullptr || !OnMenuClick) {
        return;
    }
    QMenu* holder = nullptr;
    // When both menus hold the item, the later menu in this list wins.
    for (QMenu* menu : {FOwnerMenuItem.data(), FOwnerMenu.data()}) {
        if (menu != nullptr && menu->actions().contains(item)) {
            holder = menu;
        }
    }
    if (holder == nullptr) {
        return;
    }
    const QList<QAction*> items = holder->actions();
    const int i = int(items.indexOf(item));
    int first = int(items.size());
    for (int k = 0; k < int(items.size()); ++k) {
        if (IsOwnItem(items[k])) {
            first = k;
            break;
        }
    }
    if (first == int(items.size())) {
        return;
    }
    // The leading separator is tagged but is not an entry. Example: in [Open, sep, &1, &2],
    // clicking &2 at index 3 gives first 2 and k 1.
    if (items[first]->isSeparator()) {
        ++first;
    }
    const int k = i - first;
    if (k < 0 || k >= int(FFileList.size())) {
        return;
    }
    // A copy, because the erase and the rebuild below change FFileList while the name is still
    // used.
    const std::string name = FFileList[std::size_t(k)];
    if (FileExists(name)) {
        if (k > 0) {
            FFileList.erase(FFileList.begin() + k);
            FFileList.insert(FFileList.begin(), name);
            RebuildMenu();
        }
        OnMenuClick(this, name);
        return;
    }
    if (OnFileNotExist) {
        OnFileNotExist(this, name);
    } else {
        // A plain information box, run through the program's seam for modal windows.
        auto* owner = qobject_cast<QWidget*>(parent());
        QMessageBox box(QMessageBox::Information, QString::fromStdString(ProductTitle),
            QStringLiteral("The file ...\n\"%1\"\nno longer exists.").arg(QString::fromUtf8(name)),
            QMessageBox::Ok, owner != nullptr ? owner->window() : nullptr);
        box.setObjectName(QStringLiteral("MruFileNotExist"));
        box.setTextFormat(Qt::PlainText);
        ExecDialog(&box);
    }
    // The name is looked up again because the callback may have changed the list.
    const auto entry = std::find(FFileList.begin(), FFileList.end(), name);
    if (entry != FFileList.end()) {
        FFileList.erase(entry);
    }
    RebuildMenu();
}
