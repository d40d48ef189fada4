/*
 * Tests a folder tree model that lists folders lazily. IndexOf turns an absolute path into an
 * index and creates rows for each step along the way without listing them. fetchMore starts
 * listing a folder's subfolders, and the listing finishes later; the model then emits FolderLoaded
 * and IsListed becomes true. PathOf gives a row's path back as its original bytes, while the
 * display text can differ from them. The tests check the sort order, names that are not UTF-8, how
 * paths are resolved, and that a folder made known early is merged into its parent's later
 * listing.
 */
#include "toolkit/FolderTreeModel.h"

#include "tests/support/TempTree.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using testing_support::TTempTree;

namespace {

// Lists the folder's subfolders and waits until they are in.
void List(TFolderTreeModel& model, const QModelIndex& folder)
{
    // canFetchMore is false for a folder that is already listed, so List can be called again on
    // such a folder and simply waits on IsListed, which is already true.
    if (model.canFetchMore(folder)) {
        model.fetchMore(folder);
    }
    // qWaitFor runs the event loop while it polls, which lets the listing finish. It gives up
    // after 10 s, and the failure message names the folder's path.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.IsListed(folder); }, 10000))
        << model.PathOf(folder);
}

// Collects the paths of only the rows the folder has now, in row order, so it is called after
// List. The paths are the raw bytes that PathOf returns.
std::vector<std::string> RowPaths(const TFolderTreeModel& model, const QModelIndex& folder)
{
    std::vector<std::string> paths;
    for (int row = 0; row < model.rowCount(folder); ++row) {
        paths.push_back(model.PathOf(model.index(row, 0, folder)));
    }
    return paths;
}

TEST(FolderTreeModel, ShowsFoldersWhoseNamesAreNotUtf8AndGivesTheirBytesBack)
{
    TTempTree tree;
    // The names mix case, a hidden name and byte sequences that are not valid UTF-8. One of those
    // folders holds a child, so a path below it can be tested.
    for (const char* name : {"top/a1", "top/a2", "top/B", "top/caf\xe9", "top/caf\xe8",
             "top/.hidden", "top/bad\xff\xfe/inside"}) {
        tree.AddFolder(name);
    }
    tree.AddFile("top/file.txt", "not a folder");
    tree.AddSymlink("top/link", tree.Path("top/B"));
    const std::string top = tree.Path("top");

    TFolderTreeModel model;
    // In Fatal mode the tester checks the model's consistency on every change and aborts at the
    // first violation.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The spy is created before IndexOf and List so that it catches the FolderLoaded signal that
    // listing emits.
    QSignalSpy loaded(&model, &TFolderTreeModel::FolderLoaded);
    // A trailing slash is accepted here, but PathOf returns the path without it.
    const QPersistentModelIndex topIndex = model.IndexOf(top + "/");
    ASSERT_TRUE(topIndex.isValid());
    EXPECT_EQ(model.PathOf(topIndex), top);
    EXPECT_TRUE(model.hasChildren(topIndex));
    List(model, topIndex);
    // Other folders may be reported as well, so any emission whose first argument is top's index
    // is enough.
    const bool toldLoaded = std::any_of(loaded.begin(), loaded.end(),
        [&](const QList<QVariant>& args) { return args.at(0).toModelIndex() == topIndex; });
    EXPECT_TRUE(toldLoaded);

    // Sorted without regard to case, then by bytes; the file is not a folder, the link is.
    const std::vector<std::string> expected = {top + "/.hidden", top + "/a1", top + "/a2",
        top + "/B", top + "/bad\xff\xfe", top + "/caf\xe8", top + "/caf\xe9", top + "/link"};
    EXPECT_EQ(RowPaths(model, topIndex), expected);
    // The display text is not the path. Bytes that are not UTF-8 are shown as U+FFFD, so two rows
    // can look alike while their paths stay distinct.
    std::vector<QString> shown;
    for (int row = 0; row < model.rowCount(topIndex); ++row) {
        shown.push_back(model.index(row, 0, topIndex).data().toString());
    }
    // Rows 4 to 6 follow the expected order above: bad, then the two caf names sorted by their
    // bytes.
    EXPECT_EQ(shown[4], QStringLiteral("bad\uFFFD\uFFFD"));
    EXPECT_EQ(shown[5], QStringLiteral("caf\uFFFD"));
    EXPECT_EQ(shown[6], QStringLiteral("caf\uFFFD"));

    // A folder below one that is not UTF-8 is found by its bytes, and lists like any other.
    const QModelIndex inside = model.IndexOf(top + "/bad\xff\xfe/inside");
    ASSERT_TRUE(inside.isValid());
    EXPECT_EQ(model.PathOf(inside), top + "/bad\xff\xfe/inside");
    List(model, inside);
    EXPECT_EQ(model.rowCount(inside), 0);
    EXPECT_FALSE(model.hasChildren(inside));

    // No folder: a file, a missing path, a relative one.
    for (const std::string& none : {top + "/file.txt", top + "/gone", std::string("top")}) {
        EXPECT_FALSE(model.IndexOf(none).isValid()) << none;
    }
    EXPECT_EQ(model.PathOf(model.IndexOf("/")), "/");
    // The ".." and "." steps are resolved, so the path ends at B.
    EXPECT_EQ(model.PathOf(model.IndexOf(top + "/a2/../B/.")), top + "/B");
}

TEST(FolderTreeModel, AFolderMadeKnownBeforeItsParentIsListedKeepsItsPlaceInOrder)
{
    TTempTree tree;
    // With 40 folders named m100 to m139, plus a and z, listing gives 42 rows. a sorts first and z
    // sorts last, at row 41.
    for (int i = 0; i < 40; ++i) {
        tree.AddFolder("many/m" + std::to_string(100 + i));
    }
    tree.AddFolder("many/a");
    tree.AddFolder("many/z/deep");
    const std::string many = tree.Path("many");

    TFolderTreeModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // IndexOf creates rows for many, z and deep without listing them, so many has only z as a row
    // until it is listed.
    const QPersistentModelIndex deep = model.IndexOf(many + "/z/deep");
    const QPersistentModelIndex z = deep.parent();
    // Persistent indexes follow their rows when listing inserts siblings around z.
    const QPersistentModelIndex manyIndex = z.parent();
    ASSERT_TRUE(deep.isValid());
    EXPECT_EQ(model.rowCount(manyIndex), 1);
    EXPECT_FALSE(model.IsListed(manyIndex));

    List(model, manyIndex);
    // Listing kept z's existing row rather than adding a duplicate, and only moved it to its
    // sorted place. deep therefore stays valid and keeps its path.
    ASSERT_EQ(model.rowCount(manyIndex), 42);
    EXPECT_EQ(model.PathOf(model.index(0, 0, manyIndex)), many + "/a");
    EXPECT_EQ(z.row(), 41);
    EXPECT_EQ(model.PathOf(deep), many + "/z/deep");
    // Listing again changes nothing.
    EXPECT_FALSE(model.canFetchMore(manyIndex));
}

} // namespace
