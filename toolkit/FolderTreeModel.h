#pragma once

#include <QAbstractItemModel>
#include <QIcon>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// The folders of the file system from "/" down as a tree model with one column: one top row
// "/", and below every folder its subfolders (hidden ones and links to folders included).
//
// Names are kept as the bytes the file system gives: a name that is not valid UTF-8 shows with
// each stray byte as U+FFFD (as everywhere the program shows a path), and PathOf gives its exact
// bytes back, so such folders can be chosen like any other.
//
// A folder's subfolders are listed on a worker thread when the view first asks for them
// (fetchMore, as it does when the folder is expanded) and come in at once, already sorted
// (by name as the user's language sorts, without regard to case and with numbers by value
// where it can, then by bytes), so rows never move once the folder is listed; FolderLoaded
// tells when. IndexOf makes a folder known at once
// along its path, before its parents are listed; their other subfolders join it in order when
// they are. The tree is listed once: later changes on disk are not followed.
//
// Main thread only. When the model goes, the listings under way stop at their next entry and
// their results are dropped; the model waits for none of them (a folder of many thousand
// entries takes a while to list).
class TFolderTreeModel : public QAbstractItemModel {
    Q_OBJECT

public:
    explicit TFolderTreeModel(QObject* parent = nullptr);
    ~TFolderTreeModel() override;

    // The folder's path, as bytes, without a trailing "/" ("/" for the top row); "" for none.
    std::string PathOf(const QModelIndex& index) const;
    // The index of a folder given by an absolute path ("." and ".." are resolved as written,
    // doubled and trailing "/" ignored), made known with its parents when they are not yet
    // listed; invalid when the path names no folder.
    QModelIndex IndexOf(const std::string& folder);
    // Whether the folder's subfolders have been listed, so all its rows are there.
    bool IsListed(const QModelIndex& index) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    // One listed subfolder: its name's bytes and the text shown for it.
    struct TEntry {
        std::string Name;
        QString Shown;
    };
    // The order of the rows below a folder.
    static bool EntryLess(const TEntry& a, const TEntry& b);

    // What a listing tells its watch, on the listing's own thread: lsEntry before it reads each
    // entry of the folder, then lsDone when its subfolders go to the model, or lsDropped when
    // the model has gone and they go nowhere.
    enum TListingStep { lsEntry, lsDone, lsDropped };
    using TListingWatch = std::function<void(const std::string& folder, TListingStep step)>;
    // For tests: the listings started from now on tell the watch how they go. The watch may be
    // called after the model has gone, so it holds what it uses.
    void SetListingWatch(TListingWatch watch);

Q_SIGNALS:
    // The folder's subfolders are all in the tree now, in their order.
    void FolderLoaded(const QModelIndex& folder);

private:
    struct TNode;
    TNode* NodeOf(const QModelIndex& index) const;
    QModelIndex IndexOfNode(TNode* node) const;
    // Inserts the entries (sorted) that the folder does not hold yet, each run in one go.
    void Merge(TNode* folder, std::vector<TEntry> entries);
    void Listed(TNode* folder, std::vector<TEntry> entries);

    // What the model shares with its listings, which may outlive it.
    struct TListings;

    std::unique_ptr<TNode> FRoot;
    QIcon FFolderIcon;
    std::shared_ptr<TListings> FListings;
};
