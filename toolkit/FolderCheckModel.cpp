/*
 * Keeps tri-state folder check marks in a sorted map from normalized path to bool, and shows them
 * through a proxy over the folder tree. A mark is stored only where a folder's state differs from
 * what it inherits, and because every key starting with a given prefix sorts into one contiguous
 * run, all marks below a folder form one range found with lower_bound; SetChecked, StateOf and
 * Expand all work on that range. The proxy maps its indexes to paths through TFolderTreeModel,
 * asks the store for each check state when painting, and on setData updates the store and repaints
 * the path up to the top and every loaded row below.
 */
#include "toolkit/FolderCheckModel.h"

#include "platform/DirList.h"
#include "toolkit/FolderTreeModel.h"

#include <algorithm>

namespace {

// What every folder strictly below the folder begins with.
std::string BelowPrefix(const std::string& folder)
{
    // The root already ends in "/", so "/" stays "/" while "/a" becomes "/a/"; the trailing slash
    // keeps "/ab" out of the range below "/a".
    return folder == "/" ? folder : folder + '/';
}

// The parent of a stored path; empty for the root and for a path without "/".
std::string ParentOf(const std::string& folder)
{
    if (folder == "/") {
        return {};
    }
    const std::size_t slash = folder.rfind('/');
    if (slash == std::string::npos) {
        return {};
    }
    // Example: "/a/b" gives "/a", "/a" gives "/" (slash at 0), "a" gives empty.
    return slash == 0 ? std::string("/") : folder.substr(0, slash);
}

} // namespace

// ---- TFolderCheckStore -----------------------------------------------------------------------

std::string TFolderCheckStore::Normalized(const std::string& folder)
{
    std::string path = folder;
    // Stops at one character so that "/" and "///" both leave "/"; "/a//" becomes "/a".
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

void TFolderCheckStore::SetChecked(const std::string& folder, bool checked)
{
    const std::string path = Normalized(folder);
    if (path.empty()) {
        return;
    }
    // Marks strictly below go first so the whole subtree follows the new state, then the folder's
    // own mark, so that what it inherits can be read.
    FMarks.erase(BelowBegin(path), BelowEnd(path));
    FMarks.erase(path);
    const std::string parent = ParentOf(path);
    // A mark is kept only when the wanted state differs from the inherited one. Example: checking
    // "/a/b" under a checked "/a" stores nothing; unchecking it stores false.
    const bool inherited = !parent.empty() && InheritedState(parent);
    if (checked != inherited) {
        FMarks[path] = checked;
    }
}

TFolderCheckStore::TCheckState TFolderCheckStore::StateOf(const std::string& folder) const
{
    const std::string path = Normalized(folder);
    // Marks are kept only where they differ from what their folder inherits, so any mark
    // below differs from this folder's state somewhere in its subtree.
    if (HasMarksBelow(path)) {
        return csMixed;
    }
    return InheritedState(path) ? csChecked : csUnchecked;
}

std::vector<std::string> TFolderCheckStore::CheckedFolders(const TSubfolderLister& subfolders) const
{
    // Checked marks lying below an unchecked mark inside another region are never reached by that
    // region's Expand, which skips unchecked children, and are found by this loop instead, so no
    // folder is returned twice.
    std::vector<std::string> result;
    for (const auto& [path, checked] : FMarks) {
        // Every checked mark starts a checked region: its parent is unchecked.
        if (checked) {
            Expand(path, subfolders, result);
        }
    }
    return result;
}

bool TFolderCheckStore::InheritedState(const std::string& folder) const
{
    // Walks up until a mark is found: "/a/b" tries itself, "/a", then "/"; ParentOf("/") is empty
    // and ends the loop, and no mark on the way means unchecked.
    for (std::string path = folder; !path.empty(); path = ParentOf(path)) {
        const auto found = FMarks.find(path);
        if (found != FMarks.end()) {
            return found->second;
        }
    }
    return false;
}

std::map<std::string, bool>::const_iterator TFolderCheckStore::BelowBegin(
    const std::string& folder) const
{
    // Every key that begins with the prefix sorts at or after the prefix itself, so this is the
    // first candidate.
    return FMarks.lower_bound(BelowPrefix(folder));
}

std::map<std::string, bool>::const_iterator TFolderCheckStore::BelowEnd(
    const std::string& folder) const
{
    const std::string prefix = BelowPrefix(folder);
    auto it = FMarks.lower_bound(prefix);
    // Keys with the prefix are contiguous, so the scan ends at the first key without it; its cost
    // grows with the number of marks below.
    while (it != FMarks.end() && it->first.starts_with(prefix)) {
        ++it;
    }
    return it;
}

bool TFolderCheckStore::HasMarksBelow(const std::string& folder) const
{
    return BelowBegin(folder) != BelowEnd(folder);
}

void TFolderCheckStore::Expand(const std::string& folder, const TSubfolderLister& subfolders,
    std::vector<std::string>& result) const
{
    // No marks below means nothing under this checked folder differs, so the folder alone stands
    // for its subtree.
    if (!HasMarksBelow(folder)) {
        result.push_back(folder);
        return;
    }
    // Mixed: something below is unchecked. Every subfolder that is not itself unchecked is
    // checked or mixed in turn; checked marks below an unchecked one start regions of their
    // own, which CheckedFolders visits.
    for (const std::string& child : subfolders(folder)) {
        // Normalized so that a lister path with a trailing "/" still finds its mark.
        const std::string path = Normalized(child);
        const auto found = FMarks.find(path);
        if (found != FMarks.end() && !found->second) {
            continue;
        }
        Expand(path, subfolders, result);
    }
}

std::vector<std::string> ListSubfolders(const std::string& folder)
{
    std::vector<platform::TFindRecord> records;
    platform::ListDirectory(folder, records);
    std::vector<std::string> paths;
    // The root already ends in "/", so its children come out as "/usr" rather than "//usr".
    const std::string prefix = folder.ends_with('/') ? folder : folder + '/';
    for (const platform::TFindRecord& record : records) {
        if (record.IsDirectory()) {
            paths.push_back(prefix + record.Name);
        }
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

// ---- TFolderCheckProxy -----------------------------------------------------------------------

TFolderCheckProxy::TFolderCheckProxy(TFolderTreeModel* folders, QObject* parent)
    : QSortFilterProxyModel(parent)
    , FFolders(folders)
{
    setSourceModel(folders);
}

std::string TFolderCheckProxy::PathOf(const QModelIndex& index) const
{
    if (!index.isValid()) {
        return {};
    }
    // Paths come from the source tree, so the proxy index is mapped back first.
    return FFolders->PathOf(mapToSource(index));
}

QModelIndex TFolderCheckProxy::IndexOf(const std::string& folder) const
{
    return mapFromSource(FFolders->IndexOf(folder));
}

bool TFolderCheckProxy::IsListed(const QModelIndex& index) const
{
    return FFolders->IsListed(mapToSource(index));
}

void TFolderCheckProxy::SetHiddenFolders(const std::set<std::string>& folders)
{
    FHidden.clear();
    for (const std::string& folder : folders) {
        FHidden.insert(TFolderCheckStore::Normalized(folder));
    }
    // Runs filterAcceptsRow again over the rows so that newly hidden folders disappear and others
    // return.
    invalidateRowsFilter();
}

bool TFolderCheckProxy::IsHidden(const std::string& folder) const
{
    return FHidden.contains(TFolderCheckStore::Normalized(folder));
}

void TFolderCheckProxy::SetCheckable(bool checkable)
{
    // Only flags and check states change: the views repaint every row.
    Q_EMIT layoutAboutToBeChanged();
    FCheckable = checkable;
    Q_EMIT layoutChanged();
}

Qt::ItemFlags TFolderCheckProxy::flags(const QModelIndex& index) const
{
    Qt::ItemFlags result = QSortFilterProxyModel::flags(index);
    if (index.isValid()) {
        if (FCheckable) {
            result |= Qt::ItemIsUserCheckable;
        }
        // Read-only: no renaming, no dragging.
        result &= ~(Qt::ItemIsEditable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled);
    }
    return result;
}

QVariant TFolderCheckProxy::data(const QModelIndex& index, int role) const
{
    if (role == Qt::CheckStateRole) {
        if (!FCheckable || !index.isValid()) {
            return {};
        }
        // The state is read from the store on every request, so folders loaded later show their
        // inherited mark without any update of their own.
        switch (FStore.StateOf(PathOf(index))) {
        case TFolderCheckStore::csChecked:
            return Qt::Checked;
        case TFolderCheckStore::csMixed:
            return Qt::PartiallyChecked;
        case TFolderCheckStore::csUnchecked:
            return Qt::Unchecked;
        }
    }
    return QSortFilterProxyModel::data(index, role);
}

bool TFolderCheckProxy::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::CheckStateRole || !index.isValid() || !FCheckable) {
        return false;
    }
    const auto state = Qt::CheckState(value.toInt());
    // Only Qt::Checked checks; any other value, PartiallyChecked included, unchecks the folder and
    // its whole subtree.
    FStore.SetChecked(PathOf(index), state == Qt::Checked);
    // Each ancestor may turn mixed, checked or unchecked as a result, so every one up to the top
    // level is repainted.
    for (QModelIndex at = index; at.isValid(); at = at.parent()) {
        Q_EMIT dataChanged(at, at, {Qt::CheckStateRole});
    }
    RepaintBelow(index);
    Q_EMIT CheckChanged();
    return true;
}

bool TFolderCheckProxy::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    // With nothing hidden, every row passes without building its path.
    if (FHidden.empty()) {
        return true;
    }
    const QModelIndex source = FFolders->index(sourceRow, 0, sourceParent);
    // A rejected row takes its whole subtree with it; the tree gives paths without a trailing "/",
    // as FHidden stores them.
    return !FHidden.contains(FFolders->PathOf(source));
}

bool TFolderCheckProxy::filterAcceptsColumn(int sourceColumn, const QModelIndex&) const
{
    // Only the name column is shown.
    return sourceColumn == 0;
}

void TFolderCheckProxy::RepaintBelow(const QModelIndex& index)
{
    // Only loaded folders have rows; the others ask the store when they load.
    const int rows = rowCount(index);
    if (rows == 0) {
        return;
    }
    // One signal covers all rows of a level; the recursion then covers each row's children.
    Q_EMIT dataChanged(
        this->index(0, 0, index), this->index(rows - 1, 0, index), {Qt::CheckStateRole});
    for (int row = 0; row < rows; ++row) {
        RepaintBelow(this->index(row, 0, index));
    }
}
