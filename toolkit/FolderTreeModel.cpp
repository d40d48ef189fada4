#include "toolkit/FolderTreeModel.h"

#include "platform/DirList.h"

#include <QCollator>
#include <QFileIconProvider>
#include <QThreadPool>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <mutex>

struct TFolderTreeModel::TNode {
    enum TState { lsNotListed, lsListing, lsListed };

    std::string Name;
    QString Shown;
    TNode* Parent = nullptr;
    int Row = 0;
    std::vector<std::unique_ptr<TNode>> Children;
    TState State = lsNotListed;
};

namespace {

// The order of two rows: their texts as the user's language sorts them, without regard to case
// and with numbers by value ("a2" before "a10") where its collation can, then their bytes, so
// different names never tie.
int CompareShown(const QString& shownA, const std::string& nameA, const QString& shownB,
    const std::string& nameB)
{
    thread_local const QCollator collator = [] {
        QCollator made;
        made.setNumericMode(true);
        made.setCaseSensitivity(Qt::CaseInsensitive);
        return made;
    }();
    const int order = collator.compare(shownA, shownB);
    if (order != 0) {
        return order;
    }
    return nameA.compare(nameB);
}

// The threads that list folders, shared by every folder tree. A listing outlives the tree that
// asked for it only until its next entry; the threads are joined when the program ends.
QThreadPool& ListingThreads()
{
    static QThreadPool threads;
    static const bool sized = [] {
        threads.setMaxThreadCount(4);
        return true;
    }();
    (void)sized;
    return threads;
}

// The subfolders of a folder, sorted; an unreadable folder gives what could be read of it.
// The listing looks at stopped before each entry and gives up, with nothing, once it is set.
std::vector<TFolderTreeModel::TEntry> ListFolders(const std::string& folder,
    const std::atomic<bool>& stopped, const TFolderTreeModel::TListingWatch& watch)
{
    std::vector<std::string> names = platform::ListSubfolderNames(folder, [&] {
        if (stopped.load(std::memory_order_relaxed)) {
            return false;
        }
        if (watch) {
            watch(folder, TFolderTreeModel::lsEntry);
        }
        return true;
    });
    std::vector<TFolderTreeModel::TEntry> entries;
    if (stopped.load(std::memory_order_relaxed)) {
        return entries;
    }
    entries.reserve(names.size());
    for (std::string& name : names) {
        const QString shown = QString::fromStdString(name);
        entries.push_back({std::move(name), shown});
    }
    std::sort(entries.begin(), entries.end(), TFolderTreeModel::EntryLess);
    return entries;
}

} // namespace

struct TFolderTreeModel::TListings {
    std::atomic<bool> Stopped {false};
    // Guards what follows: the model while a listing hands its result over, and the watch.
    std::mutex Lock;
    TFolderTreeModel* Model = nullptr;
    TListingWatch Watch;
};

bool TFolderTreeModel::EntryLess(const TEntry& a, const TEntry& b)
{
    return CompareShown(a.Shown, a.Name, b.Shown, b.Name) < 0;
}

TFolderTreeModel::TFolderTreeModel(QObject* parent)
    : QAbstractItemModel(parent)
    , FRoot(std::make_unique<TNode>())
    , FFolderIcon(QFileIconProvider().icon(QAbstractFileIconProvider::Folder))
    , FListings(std::make_shared<TListings>())
{
    FListings->Model = this;
    FRoot->State = TNode::lsListed;
    auto top = std::make_unique<TNode>();
    // One character appended rather than a literal assigned: GCC 12 at -O2 on i386 takes the
    // literal's copy into the fresh string for an overlapping one (-Wrestrict).
    top->Name.push_back('/');
    top->Shown = QStringLiteral("/");
    top->Parent = FRoot.get();
    FRoot->Children.push_back(std::move(top));
}

TFolderTreeModel::~TFolderTreeModel()
{
    // The listings under way stop at their next entry and hand nothing over; none is waited
    // for. A result handed over already waits as an event posted to this model, which goes
    // with it.
    const std::lock_guard lock(FListings->Lock);
    FListings->Stopped = true;
    FListings->Model = nullptr;
}

void TFolderTreeModel::SetListingWatch(TListingWatch watch)
{
    const std::lock_guard lock(FListings->Lock);
    FListings->Watch = std::move(watch);
}

TFolderTreeModel::TNode* TFolderTreeModel::NodeOf(const QModelIndex& index) const
{
    return index.isValid() ? static_cast<TNode*>(index.internalPointer()) : FRoot.get();
}

QModelIndex TFolderTreeModel::IndexOfNode(TNode* node) const
{
    if (node == nullptr || node == FRoot.get()) {
        return {};
    }
    return createIndex(node->Row, 0, node);
}

std::string TFolderTreeModel::PathOf(const QModelIndex& index) const
{
    if (!index.isValid()) {
        return {};
    }
    std::vector<const TNode*> chain;
    for (const TNode* node = NodeOf(index); node->Parent != FRoot.get(); node = node->Parent) {
        chain.push_back(node);
    }
    std::string path;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        path += '/';
        path += (*it)->Name;
    }
    return path.empty() ? std::string("/") : path;
}

QModelIndex TFolderTreeModel::IndexOf(const std::string& folder)
{
    struct stat info { };
    if (folder.empty() || folder.front() != '/' || ::stat(folder.c_str(), &info) != 0 ||
        !S_ISDIR(info.st_mode)) {
        return {};
    }
    std::vector<std::string> parts;
    std::size_t at = 0;
    while (at < folder.size()) {
        std::size_t slash = folder.find('/', at);
        if (slash == std::string::npos) {
            slash = folder.size();
        }
        const std::string part = folder.substr(at, slash - at);
        if (part == "..") {
            if (!parts.empty()) {
                parts.pop_back();
            }
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        at = slash + 1;
    }
    TNode* node = FRoot->Children.front().get();
    for (const std::string& part : parts) {
        auto named = [&part](const std::unique_ptr<TNode>& child) { return child->Name == part; };
        auto found = std::find_if(node->Children.begin(), node->Children.end(), named);
        if (found == node->Children.end()) {
            Merge(node, {{part, QString::fromStdString(part)}});
            found = std::find_if(node->Children.begin(), node->Children.end(), named);
        }
        node = found->get();
    }
    return IndexOfNode(node);
}

bool TFolderTreeModel::IsListed(const QModelIndex& index) const
{
    return index.isValid() && NodeOf(index)->State == TNode::lsListed;
}

QModelIndex TFolderTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    const TNode* node = NodeOf(parent);
    if (column != 0 || row < 0 || row >= int(node->Children.size())) {
        return {};
    }
    return createIndex(row, 0, node->Children[std::size_t(row)].get());
}

QModelIndex TFolderTreeModel::parent(const QModelIndex& child) const
{
    if (!child.isValid()) {
        return {};
    }
    return IndexOfNode(NodeOf(child)->Parent);
}

int TFolderTreeModel::rowCount(const QModelIndex& parent) const
{
    if (parent.column() > 0) {
        return 0;
    }
    return int(NodeOf(parent)->Children.size());
}

int TFolderTreeModel::columnCount(const QModelIndex&) const
{
    return 1;
}

QVariant TFolderTreeModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid()) {
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return NodeOf(index)->Shown;
    case Qt::DecorationRole:
        return FFolderIcon;
    default:
        return {};
    }
}

bool TFolderTreeModel::hasChildren(const QModelIndex& parent) const
{
    // A folder not listed yet may have subfolders: it offers to expand until it is listed.
    const TNode* node = NodeOf(parent);
    return node->State != TNode::lsListed || !node->Children.empty();
}

bool TFolderTreeModel::canFetchMore(const QModelIndex& parent) const
{
    return NodeOf(parent)->State == TNode::lsNotListed;
}

void TFolderTreeModel::fetchMore(const QModelIndex& parent)
{
    TNode* node = NodeOf(parent);
    if (node->State != TNode::lsNotListed) {
        return;
    }
    node->State = TNode::lsListing;
    TListingWatch watch;
    {
        const std::lock_guard lock(FListings->Lock);
        watch = FListings->Watch;
    }
    // The listing holds what it shares with the model, never the model itself: the node is
    // used only by the call posted to the model, which goes with it.
    ListingThreads().start(
        [listings = FListings, node, path = PathOf(parent), watch = std::move(watch)] {
            std::vector<TEntry> entries = ListFolders(path, listings->Stopped, watch);
            bool handed = false;
            {
                const std::lock_guard lock(listings->Lock);
                if (TFolderTreeModel* model = listings->Model; model != nullptr) {
                    QMetaObject::invokeMethod(
                        model,
                        [model, node, entries = std::move(entries)]() mutable {
                            model->Listed(node, std::move(entries));
                        },
                        Qt::QueuedConnection);
                    handed = true;
                }
            }
            if (watch) {
                watch(path, handed ? lsDone : lsDropped);
            }
        });
}

void TFolderTreeModel::Listed(TNode* folder, std::vector<TEntry> entries)
{
    Merge(folder, std::move(entries));
    folder->State = TNode::lsListed;
    Q_EMIT FolderLoaded(IndexOfNode(folder));
}

void TFolderTreeModel::Merge(TNode* folder, std::vector<TEntry> entries)
{
    std::vector<std::unique_ptr<TNode>>& children = folder->Children;
    const QModelIndex parent = IndexOfNode(folder);
    auto before = [](const TNode& node, const TEntry& entry) {
        return CompareShown(node.Shown, node.Name, entry.Shown, entry.Name) < 0;
    };
    auto after = [](const TNode& node, const TEntry& entry) {
        return CompareShown(node.Shown, node.Name, entry.Shown, entry.Name) > 0;
    };
    std::size_t row = 0;
    std::size_t next = 0;
    while (next < entries.size()) {
        while (row < children.size() && before(*children[row], entries[next])) {
            ++row;
        }
        if (row < children.size() && children[row]->Name == entries[next].Name) {
            ++row;
            ++next;
            continue;
        }
        // The run of entries that all go before the child at row (or at the end).
        std::size_t end = next + 1;
        while (end < entries.size() &&
            (row == children.size() || after(*children[row], entries[end]))) {
            ++end;
        }
        beginInsertRows(parent, int(row), int(row + (end - next) - 1));
        std::vector<std::unique_ptr<TNode>> run;
        for (std::size_t k = next; k < end; ++k) {
            auto node = std::make_unique<TNode>();
            node->Name = std::move(entries[k].Name);
            node->Shown = std::move(entries[k].Shown);
            node->Parent = folder;
            run.push_back(std::move(node));
        }
        children.insert(children.begin() + std::ptrdiff_t(row),
            std::make_move_iterator(run.begin()), std::make_move_iterator(run.end()));
        for (std::size_t k = row; k < children.size(); ++k) {
            children[k]->Row = int(k);
        }
        endInsertRows();
        row += end - next;
        next = end;
    }
}
