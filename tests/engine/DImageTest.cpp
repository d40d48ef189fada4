/*
 * Tests the per-file record TDImage, built from one directory-listing entry, together with its
 * helpers TDGroup, TSharedString and TSmallLock, and the chunk hashing and content comparison
 * built on the record. Each test makes files in a TTempTree and turns them into records in one of
 * two ways: from stat, which gives a record that knows no file (Identity 0), or from a real
 * listing, which gives a record that knows which file it saw. While a TScopedSysCalls is alive,
 * system calls go through a TWatchedCalls or a TRenumberingDrive, which count opens, record read
 * offsets, inject failures or change files between reads. The expected hashes are MurmurHash3 per
 * chunk and a CRC32C chained from the start of the file, both seeded with 32768.
 */
#include "engine/DImage.h"

#include "engine/CRC32.h"
#include "engine/MemPools.h"
#include "engine/MurmurHash.h"
#include "platform/DirList.h"
#include "platform/FileIdentity.h"
#include "platform/SysCalls.h"
#include "platform/Volumes.h"
#include "tests/support/RenumberingDrive.h"
#include "tests/support/TempTree.h"
#include "tests/support/WatchedCalls.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

using platform::TFileTime;
using platform::TFindRecord;
using testing_support::TTempTree;
using testing_support::TWatchedCalls;

namespace {

// Where chunks 1 and 2 begin, as the tests expect them: chunk 0 is the first 32768 bytes and chunk
// 1 is the next 1048576, so chunk 2 starts at byte 1081344.
constexpr std::int64_t SecondChunkStart = 32768;
constexpr std::int64_t ThirdChunkStart = 32768 + 1048576;

// Builds a regular-file entry with the three times set to 100, 200 and 300 ticks, so a test can
// tell which time a method picked; nothing else is set, so a record made from it knows no file
// (its Identity is 0).
TFindRecord RecordNamed(const std::string& name, std::int64_t size)
{
    TFindRecord record;
    record.Name = name;
    record.Size = size;
    record.Kind = platform::TEntryKind::ekRegular;
    record.CreationTime = TFileTime::FromTicks(100);
    record.LastWriteTime = TFileTime::FromTicks(200);
    record.LastAccessTime = TFileTime::FromTicks(300);
    return record;
}

// The record a listing would make of the tree's file, with the size the file has now.
std::unique_ptr<TDImage> ImageOf(const TTempTree& tree, const std::string& relative)
{
    const std::string path = tree.Path(relative);
    struct stat st {};
    // A missing file fails the test but still yields a record; st was zero-initialised, so that
    // record's size is 0.
    if (::stat(path.c_str(), &st) != 0) {
        ADD_FAILURE() << "no file " << path;
    }
    // Splits at the last slash and passes the folder without its trailing slash, which TDImage
    // adds back; "/tmp/t/x.bin" gives folder "/tmp/t" and name "x.bin".
    const std::size_t slash = path.rfind('/');
    return std::make_unique<TDImage>(path.substr(0, slash),
                                     RecordNamed(path.substr(slash + 1), st.st_size));
}

// The record the listing makes of the tree's file (at the tree's top), knowing which file it
// is.
std::unique_ptr<TDImage> ListedImageOf(const TTempTree& tree, const std::string& name)
{
    std::vector<TFindRecord> listed;
    // ListDirectory returns false on success, which is why every other test asserts false on it.
    if (platform::ListDirectory(tree.Root(), listed)) {
        ADD_FAILURE() << "cannot list " << tree.Root();
    }
    for (const TFindRecord& record : listed) {
        if (record.Name == name) {
            return std::make_unique<TDImage>(tree.Root(), record);
        }
    }
    // Falls back to a stat-made record so the test can go on; that record does not know which file
    // it is.
    ADD_FAILURE() << "no file " << name;
    return ImageOf(tree, name);
}

} // namespace

// ---- The record itself ----

TEST(DImage, TakesNameFolderSizeAndTimesFromTheListing)
{
    // Both spellings of the folder, with and without the trailing slash, must give the same
    // Folder.
    for (const std::string folder : {"/data/photos", "/data/photos/"}) {
        TDImage image(folder, RecordNamed("Ünïcode \xF0\x9F\x93\xB7.JPG", 1234));
        EXPECT_EQ(image.FileName, "Ünïcode \xF0\x9F\x93\xB7.JPG");
        EXPECT_EQ(image.Folder, "/data/photos/");
        EXPECT_EQ(image.FullPath(), "/data/photos/Ünïcode \xF0\x9F\x93\xB7.JPG");
        EXPECT_EQ(image.Ext, ".jpg");
        EXPECT_EQ(image.NameLength, 14) << "UTF-16 units: the camera is a surrogate pair";
        // "/data/photos/" is 13 UTF-16 units; the name is "Ünïcode " (8) plus the camera emoji (2)
        // plus ".JPG" (4), which gives 14.
        EXPECT_EQ(image.FolderLength, 13);
        EXPECT_EQ(image.Size, 1234);
        EXPECT_EQ(image.CreationTime.Ticks(), 100u);
        EXPECT_EQ(image.LastWriteTime.Ticks(), 200u);
        EXPECT_EQ(image.LastAccessTime.Ticks(), 300u);
        // A new record starts unchecked, in no group, excluded by nothing and with no chunk
        // hashed.
        EXPECT_EQ(image.CheckState, 0);
        EXPECT_EQ(image.Similarity, 0.0f);
        EXPECT_EQ(image.Group.load(), nullptr);
        EXPECT_FALSE(image.ExcludedByRule);
        EXPECT_FALSE(image.ExcludedByFolder);
        EXPECT_EQ(image.HashedChunkCount(), 0);
    }
}

TEST(DImage, ExtensionIsTheLowerCasedTextFromTheLastDotButNotALeadingOne)
{
    // Each case is a name and its expected extension. A leading dot alone is no extension, but a
    // later dot is. A trailing dot gives ".". Non-ASCII letters in valid UTF-8 are lower-cased too
    // ("ÄB.ÖL" gives ".öl"), while invalid bytes are kept as they are.
    const std::pair<std::string, std::string> cases[] = {
        {".bashrc", ""},
        {"a.tar.GZ", ".gz"},
        {"noext", ""},
        {"ÄB.ÖL", ".öl"},
        {".config.JSON", ".json"},
        {"trailing.", "."},
        {"Bad\xFF.T\xFFXT", ".t\xFFxt"}, // not UTF-8: the bytes stay, ASCII is lower-cased
    };
    for (const auto& [name, ext] : cases) {
        TDImage image("/d", RecordNamed(name, 1));
        EXPECT_EQ(image.Ext, ext) << name;
    }
}

TEST(DImage, LengthsKeepTheLow16BitsOfTheUtf16Length)
{
    // The folder is a slash plus 70000 letters; with the added trailing slash that is 70002 UTF-16
    // units, which does not fit in 16 bits.
    const std::string longFolder = "/" + std::string(70000, 'x');
    TDImage image(longFolder, RecordNamed("ÄB.ÖL", 1));
    EXPECT_EQ(image.NameLength, 5);
    // 70002 & 0xFFFF = 4466, so the stored length wraps rather than saturating. The name is 7
    // UTF-8 bytes but only 5 UTF-16 units, since Ä and Ö take two bytes each.
    EXPECT_EQ(image.FolderLength, std::int16_t((70000 + 2) & 0xFFFF));
}

TEST(DImage, SetFullPathReplacesNameFolderAndExtensionAndKeepsTheRest)
{
    TTempTree tree;
    tree.AddFileOfSize("x.bin", 100, 1);
    std::unique_ptr<TDImage> image = ImageOf(tree, "x.bin");
    // Chunk 0 is hashed before the rename (a null pool is accepted) to show that SetFullPath keeps
    // the hashes, along with the size and times.
    ASSERT_EQ(image->HashChunks(nullptr, 0), hrOk);

    image->SetFullPath("/Data/Report.TXT");
    EXPECT_EQ(image->FileName, "Report.TXT");
    EXPECT_EQ(image->Folder, "/Data/");
    EXPECT_EQ(image->Ext, ".txt");
    EXPECT_EQ(image->NameLength, 10);
    // "/Data/" is 6 units and "Report.TXT" is 10.
    EXPECT_EQ(image->FolderLength, 6);
    EXPECT_EQ(image->Size, 100);
    EXPECT_EQ(image->LastWriteTime.Ticks(), 200u);
    EXPECT_EQ(image->HashedChunkCount(), 1);
}

TEST(DImage, KnowsWhichFileTheListingSawAndKeepsItAcrossTheProgramsOwnRename)
{
    TTempTree tree;
    tree.AddFile("x.bin", "the bytes");
    tree.AddFile("other.bin", "the bytes");
    // Both files get equal content and times, so only their identity can tell them apart.
    tree.SetTimes("x.bin", 1000, 1600000000);
    tree.SetTimes("other.bin", 1000, 1600000000);
    std::vector<TFindRecord> listed;
    ASSERT_FALSE(platform::ListDirectory(tree.Root(), listed));
    ASSERT_EQ(listed.size(), 2u);
    // The listing is expected in name order, which puts "other.bin" first.
    ASSERT_EQ(listed[1].Name, "x.bin");
    platform::TFileIdentity file;
    // GetFileIdentity returns 0 on success; its digest is what a listed record stores as Identity.
    ASSERT_EQ(platform::GetFileIdentity(tree.Path("x.bin"), false, file), 0);

    // A record of the listing knows the file; one that names no file knows nothing.
    TDImage image(tree.Root(), listed[1]);
    EXPECT_EQ(image.Identity, file.Digest());
    EXPECT_NE(image.Identity, 0u);
    TDImage unknown("/d", RecordNamed("x.bin", 9));
    EXPECT_EQ(unknown.Identity, 0u);

    // A rename gives the file a new status-change time, which the record takes when the new
    // path holds the very file.
    const std::uint64_t listedIdentity = image.Identity;
    // The rename must land on a later status-change time, or the digest taken after it could equal
    // the listed one and the check at the end would prove nothing.
    tree.WaitForLaterChangeTime("x.bin");
    ASSERT_EQ(::rename(tree.Path("x.bin").c_str(), tree.Path("y.bin").c_str()), 0);
    image.SetFullPath(tree.Path("y.bin"));
    platform::TFileIdentity renamed;
    ASSERT_EQ(platform::GetFileIdentity(tree.Path("y.bin"), false, renamed), 0);
    EXPECT_NE(renamed.Digest(), listedIdentity);
    EXPECT_EQ(image.Identity, renamed.Digest());

    // Another file under the new name, or a path that holds nothing, leaves the identity as
    // it was, so it matches no file there.
    const std::uint64_t before = image.Identity;
    for (const char* elsewhere : {"other.bin", "none.bin"}) {
        image.SetFullPath(tree.Path(elsewhere));
        EXPECT_EQ(image.Identity, before) << elsewhere;
    }
    // A record that never knew its file gains no identity from SetFullPath, even when the new path
    // holds a file.
    unknown.SetFullPath(tree.Path("y.bin"));
    EXPECT_EQ(unknown.Identity, 0u);
}

TEST(DImage, WhereTheFileSystemKeepsNoInodeNumbersTheListedFileIsKnownByItsSizeAndTimes)
{
    // f.bin on a drive listed as type, then the drive mounted again (every file numbered anew)
    // and the file changed as the case says.
    struct TCase {
        const char* Name;
        std::function<void(TTempTree&)> Change;
        // Whether the file opened is the file listed on a drive that keeps inode numbers
        // (ext4), and on one that does not (exFAT).
        bool ListedWhereKept;
        bool ListedWhereNotKept;
    };
    // Each case gives the expected result on ext4 and on exFAT. On ext4 the remount renumbers
    // every file, so even an unchanged file is no longer the listed one. On exFAT the file is
    // matched by its size and times, so only the two real changes count.
    const std::vector<TCase> cases = {
        {"nothing changed", [](TTempTree&) {}, false, true},
        {"written in place, a new modification time",
            [](TTempTree& tree) {
                tree.PatchByte("drive/f.bin", 10, 'x');
                tree.SetTimes("drive/f.bin", 1000, 1600000100);
            },
            false, false},
        {"made longer", [](TTempTree& tree) { tree.AddFile("drive/f.bin", "the bytes, more"); },
            false, false},
    };
    for (const TCase& c : cases) {
        for (const char* type : {"ext4", "exfat"}) {
            SCOPED_TRACE(std::string(c.Name) + ", " + type);
            TTempTree tree;
            tree.AddFile("drive/f.bin", "the bytes");
            tree.SetTimes("drive/f.bin", 1000, 1600000000);
            testing_support::TRenumberingDrive drive(tree.Path("drive"), type);
            platform::TScopedSysCalls scoped(drive);
            std::vector<TFindRecord> listed;
            ASSERT_FALSE(platform::ListDirectory(tree.Path("drive"), listed));
            ASSERT_EQ(listed.size(), 1u);
            TDImage image(tree.Path("drive"), listed[0]);
            // As the scan's listing takes it.
            image.InodeKept = platform::TInodeNumbering().Kept(listed[0].Device, image.FullPath());
            EXPECT_EQ(image.InodeKept, std::string(type) == "ext4");
            platform::TReadOnlyFile file;
            // Before the remount, the listed file opens on both drive types.
            ASSERT_EQ(image.OpenListed(file), hrOk) << "the same mount, nothing changed";
            file.Close();

            // Remount renumbers the drive's files; the case's change is made only after it.
            drive.Remount();
            c.Change(tree);
            const bool expected = image.InodeKept ? c.ListedWhereKept : c.ListedWhereNotKept;
            EXPECT_EQ(image.OpenListed(file), expected ? hrOk : hrChanged);
            EXPECT_EQ(image.StillListed(file), expected ? hrOk : hrChanged);
            // HashChunks gives the same verdict as OpenListed and StillListed, so a file that is
            // no longer the listed one gets no hashes.
            EXPECT_EQ(image.HashChunks(nullptr, 0), expected ? hrOk : hrChanged);
        }
    }
}

TEST(DImage, FileTimeByKindFallsBackToTheCreationTime)
{
    TDImage image("/d", RecordNamed("f", 1));
    // Kind 0 is the creation time, 1 the last write time and 2 the last access time; any other
    // value, up to 255, falls back to the creation time (100).
    const std::pair<std::uint8_t, std::uint64_t> cases[] = {
        {0, 100}, {1, 200}, {2, 300}, {3, 100}, {7, 100}, {255, 100}};
    for (const auto& [kind, ticks] : cases) {
        EXPECT_EQ(image.FileTimeByKind(kind).Ticks(), ticks) << "kind " << int(kind);
    }
}

TEST(DImage, SameGroupNeedsOneGroupThatIsNotNull)
{
    TDImage a("/d", RecordNamed("a", 1));
    TDImage b("/d", RecordNamed("b", 1));
    TDGroup first;
    TDGroup second;
    // Two records that both have a null group are not in the same group.
    EXPECT_FALSE(a.SameGroup(b)) << "no group at all";
    a.Group = &first;
    EXPECT_FALSE(a.SameGroup(b));
    EXPECT_FALSE(b.SameGroup(a));
    b.Group = &second;
    EXPECT_FALSE(a.SameGroup(b));
    b.Group = &first;
    EXPECT_TRUE(a.SameGroup(b));
    EXPECT_TRUE(b.SameGroup(a));
}

TEST(DGroup, ListsItsFilesInOrderWithoutOwningThem)
{
    TDImage a("/d", RecordNamed("a", 1));
    TDImage b("/d", RecordNamed("b", 1));
    {
        TDGroup group;
        // A new group has GroupNumber 0, the number a size bucket keeps.
        EXPECT_EQ(group.GroupNumber, 0) << "a size bucket keeps number 0";
        group.Add(&a);
        group.Add(&b);
        ASSERT_EQ(group.Count(), 2);
        // Add keeps insertion order, and indexing returns the pointers as they were given.
        EXPECT_EQ(group[0], &a);
        EXPECT_EQ(group[1], &b);
    }
    // The records were declared outside the group's block, so they are still alive after the group
    // is destroyed.
    EXPECT_EQ(a.FileName, "a") << "the files outlive their group";
}

TEST(DImage, FilesOfOneFolderShareItsTextAndARenameGivesOneItsOwn)
{
    const TSharedString folder("/data/photos/");
    TDImage a(folder, RecordNamed("a.jpg", 1));
    TDImage b(folder, RecordNamed("b.jpg", 1));
    // Both records hold the caller's folder text itself rather than text of their own.
    EXPECT_TRUE(a.Folder.SharesWith(folder));
    EXPECT_TRUE(b.Folder.SharesWith(folder));
    EXPECT_EQ(a.FullPath(), "/data/photos/a.jpg");
    EXPECT_EQ(a.FolderLength, 13);

    // b gets a folder text of its own, so a and the caller's folder keep "/data/photos/".
    b.SetFullPath("/other/b.jpg");
    EXPECT_EQ(b.Folder, "/other/");
    EXPECT_EQ(b.FolderLength, 7);
    EXPECT_EQ(a.Folder, "/data/photos/") << "the other files of the folder keep it";
    EXPECT_EQ(folder, "/data/photos/");

    // A shared folder without a trailing slash still gets one.
    TDImage c(TSharedString("/data"), RecordNamed("c", 1));
    EXPECT_EQ(c.Folder, "/data/") << "a folder without its slash gets one";
    // An empty folder becomes "/", so the full path is "/d".
    TDImage d(TSharedString(), RecordNamed("d", 1));
    EXPECT_EQ(d.FullPath(), "/d");
}

TEST(SharedString, CopiesShareOneTextThatOutlivesTheOriginal)
{
    const TSharedString empty;
    EXPECT_EQ(empty, "");
    EXPECT_TRUE(empty.empty());

    auto original = std::make_unique<TSharedString>(std::string("/some/folder/"));
    // A copy and the original share one text, and that text survives the original's destruction.
    TSharedString copy = *original;
    EXPECT_TRUE(copy.SharesWith(*original));
    TSharedString assigned;
    assigned = copy;
    original.reset();
    EXPECT_EQ(copy, "/some/folder/");
    EXPECT_EQ(assigned.Str(), "/some/folder/");

    // The moved-to string still shares with the assigned copy; giving one of them new text leaves
    // the other as it was.
    TSharedString moved = std::move(copy);
    EXPECT_TRUE(moved.SharesWith(assigned));
    assigned = TSharedString(std::string("/else/"));
    EXPECT_EQ(moved, "/some/folder/");
    EXPECT_EQ(assigned, "/else/");
    EXPECT_FALSE(moved == assigned);
    // Equality compares the text, not whether two strings share it.
    EXPECT_TRUE(moved == TSharedString(std::string("/some/folder/"))) << "equal texts";
}

TEST(SharedString, CopiesMadeAndDroppedOnManyThreadsKeepTheText)
{
    auto shared = std::make_unique<TSharedString>(std::string(100, 'x'));
    std::vector<std::thread> threads;
    std::vector<TSharedString> kept(4);
    for (std::size_t t = 0; t < kept.size(); ++t) {
        // Each thread copies the shared string and writes only its own slot, 20000 times. Copies
        // are made and dropped on all threads at once, and each kept text must stay whole after
        // the original is gone.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20000; ++i) {
                TSharedString copy = *shared;
                kept[t] = copy;
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    shared.reset();
    for (const TSharedString& text : kept) {
        EXPECT_EQ(text, std::string(100, 'x'));
    }
}

TEST(SmallLock, LetsOneThreadInAtATime)
{
    TSmallLock lock;
    // A lost update between threads would leave the count below 4 × 50000.
    std::int64_t counter = 0; // guarded by lock only
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 50000; ++i) {
                // TSmallLock works with std::lock_guard, so it provides lock and unlock.
                std::lock_guard guard(lock);
                ++counter;
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(counter, 4 * 50000);
}

// ---- Chunk hashes ----

TEST(HashChunks, HashesFollowTheChunkLayoutWithAChainedCrc)
{
    // The last chunk ends inside the first read piece, or one piece and 7 bytes in.
    for (const std::int64_t size :
         {ThirdChunkStart + 100, ThirdChunkStart + std::int64_t(HashReadSize) + 7}) {
        SCOPED_TRACE(size);
        TTempTree tree;
        tree.AddFileOfSize("f.bin", size, 3);
        // AddFileOfSize fills the file with MakeContent(size, seed), so the same call here
        // rebuilds the bytes the expected hashes are computed from.
        const std::vector<std::uint8_t> bytes = TTempTree::MakeContent(size, 3);
        std::unique_ptr<TDImage> image = ImageOf(tree, "f.bin");
        TByteArrayPool pool(0, HashReadSize);

        // With size ThirdChunkStart + 100 = 1081444, the chunks are [0, 32768), [32768, 1081344)
        // and [1081344, 1081444).
        EXPECT_EQ(TDImage::ChunkCountOf(size), 3);
        // HashChunks hashes every chunk up to and including the one asked for; chunk 3 does not
        // exist for three chunks.
        ASSERT_EQ(image->HashChunks(&pool, 2), hrOk);
        EXPECT_EQ(image->HashChunks(&pool, 3), hrNoSuchChunk);
        ASSERT_EQ(image->HashedChunkCount(), 3);

        const std::int64_t ends[] = {SecondChunkStart, ThirdChunkStart, size};
        std::int64_t start = 0;
        for (std::int32_t chunk = 0; chunk < 3; ++chunk) {
            std::uint32_t murmur = 0;
            std::uint32_t crc = 0;
            ASSERT_TRUE(image->ChunkHashes(chunk, murmur, crc));
            const std::int64_t end = ends[chunk];
            // Each chunk's Murmur hash covers only that chunk's own bytes.
            EXPECT_EQ(murmur, MurmurHash3(bytes.data() + start, std::uint32_t(end - start), 32768))
                << "chunk " << chunk;
            // The chained value is the CRC of everything from the start of the file.
            EXPECT_EQ(crc, Crc32cTable(32768, bytes.data(), std::size_t(end))) << "chunk " << chunk;
            start = end;
        }
        std::uint32_t murmur = 0;
        std::uint32_t crc = 0;
        // Asking for a chunk that was never hashed returns false.
        EXPECT_FALSE(image->ChunkHashes(3, murmur, crc));
    }
}

TEST(HashChunks, ChunkPastTheListedSizeIsNotReadAndEmptyFilesNeedNothing)
{
    TTempTree tree;
    tree.AddFileOfSize("exact.bin", 32768, 1);
    tree.AddFile("empty.bin", "");
    std::unique_ptr<TDImage> exact = ImageOf(tree, "exact.bin");
    std::unique_ptr<TDImage> empty = ImageOf(tree, "empty.bin");
    TWatchedCalls calls;
    platform::TScopedSysCalls scope(calls);

    EXPECT_EQ(exact->HashChunks(nullptr, 1), hrNoSuchChunk);
    EXPECT_EQ(exact->HashChunks(nullptr, -1), hrNoSuchChunk);
    // A 32768-byte file has only chunk 0, so chunk 1 and chunk -1 are refused without opening the
    // file.
    EXPECT_EQ(calls.Opens(tree.Path("exact.bin")), 0);
    EXPECT_EQ(exact->HashChunks(nullptr, 0), hrOk);
    EXPECT_EQ(exact->HashedChunkCount(), 1);

    // An empty file has no chunks: asking for chunk 0 succeeds, stores nothing and opens nothing.
    EXPECT_EQ(empty->HashChunks(nullptr, 0), hrOk);
    EXPECT_EQ(empty->HashedChunkCount(), 0);
    EXPECT_EQ(calls.Opens(tree.Path("empty.bin")), 0);
}

TEST(HashChunks, ReadErrorKeepsTheHashedChunksAndALaterCallTriesAgain)
{
    TTempTree tree;
    // Chunk 1 runs to the end of the file and is read in more than one piece, so the error can hit
    // its first piece or a later one.
    const std::int64_t size = SecondChunkStart + 2 * std::int64_t(HashReadSize) + 5;
    tree.AddFileOfSize("f.bin", size, 1);
    const std::vector<std::uint8_t> bytes = TTempTree::MakeContent(size, 1);
    // At the start of chunk 1, or in its second read piece after the first was hashed.
    for (const std::int64_t failFrom :
         {SecondChunkStart, SecondChunkStart + std::int64_t(HashReadSize)}) {
        SCOPED_TRACE(failFrom);
        std::unique_ptr<TDImage> image = ImageOf(tree, "f.bin");
        TByteArrayPool pool(0, HashReadSize);
        {
            TWatchedCalls calls;
            calls.FailReadOf = tree.Path("f.bin");
            // Reads of f.bin at or past failFrom fail; chunk 0 lies before both failure points.
            calls.FailReadFrom = failFrom;
            platform::TScopedSysCalls scope(calls);
            EXPECT_EQ(image->HashChunks(&pool, 1), hrReadError);
            EXPECT_EQ(image->HashedChunkCount(), 1) << "chunk 0 was read before the error";
            // The buffer taken for the failed read went back to the pool.
            EXPECT_NE(pool.Acquire(), nullptr) << "the buffer went back to the pool";
        }
        // The watched calls are gone at this point, so this second attempt reads the real file.
        TByteArrayPool freshPool(0, HashReadSize);
        EXPECT_EQ(image->HashChunks(&freshPool, 1), hrOk);
        ASSERT_EQ(image->HashedChunkCount(), 2);
        std::uint32_t murmur = 0;
        std::uint32_t crc = 0;
        ASSERT_TRUE(image->ChunkHashes(1, murmur, crc));
        // The hash of chunk 1 equals one taken over the whole chunk, so nothing from the pieces
        // read before the error was kept.
        EXPECT_EQ(murmur, MurmurHash3(bytes.data() + SecondChunkStart,
                                      std::uint32_t(size - SecondChunkStart), 32768))
            << "nothing of the failed attempt is in the hash";
        EXPECT_EQ(crc, Crc32cTable(32768, bytes.data(), std::size_t(size)));
    }
}

TEST(HashChunks, HashesStayWhenTheSizeGrowsAfterSomeChunksWereHashed)
{
    TTempTree tree;
    // ThirdChunkStart + ChunkSize ends chunk 2; the extra 10 bytes make a fourth chunk.
    const std::int64_t size = ThirdChunkStart + ChunkSize + 10; // four chunks
    tree.AddFileOfSize("f.bin", size, 5);
    const std::vector<std::uint8_t> bytes = TTempTree::MakeContent(size, 5);
    // Listed and hashed while it had two whole chunks, listed again once it had grown.
    tree.Truncate("f.bin", ThirdChunkStart);
    std::unique_ptr<TDImage> image = ImageOf(tree, "f.bin");
    ASSERT_EQ(image->HashChunks(nullptr, 1), hrOk);
    tree.AddFileOfSize("f.bin", size, 5);
    image->Size = size;
    ASSERT_EQ(image->HashChunks(nullptr, 3), hrOk);
    ASSERT_EQ(image->HashedChunkCount(), 4);
    std::int64_t start = 0;
    for (std::int32_t chunk = 0; chunk < 4; ++chunk) {
        // Chunk 0 ends at SecondChunkStart and chunk n at SecondChunkStart + n × ChunkSize, capped
        // at the size.
        const std::int64_t end = std::min(size, chunk == 0 ? SecondChunkStart
                                                           : SecondChunkStart + chunk * ChunkSize);
        std::uint32_t murmur = 0;
        std::uint32_t crc = 0;
        ASSERT_TRUE(image->ChunkHashes(chunk, murmur, crc));
        EXPECT_EQ(murmur, MurmurHash3(bytes.data() + start, std::uint32_t(end - start), 32768))
            << "chunk " << chunk;
        // The CRC keeps chaining from the stored value of chunk 1 across the growth, so it still
        // equals the CRC of the whole prefix.
        EXPECT_EQ(crc, Crc32cTable(32768, bytes.data(), std::size_t(end))) << "chunk " << chunk;
        start = end;
    }
}

TEST(HashChunks, AFileThatIsNoLongerTheListedFileUnchangedGetsNoFurtherHashes)
{
    // Three chunks; byte 100 written over with size and times kept after the first chunk was
    // hashed, or while the last chunk is read.
    const std::int64_t size = ThirdChunkStart + 10;
    for (const bool whileLastIsRead : {false, true}) {
        SCOPED_TRACE(whileLastIsRead ? "while the last chunk is read" : "between chunks");
        TTempTree tree;
        tree.AddFileOfSize("f.bin", size, 6);
        std::unique_ptr<TDImage> listed = ListedImageOf(tree, "f.bin");
        std::unique_ptr<TDImage> unknown = ImageOf(tree, "f.bin");
        ASSERT_NE(listed->Identity, 0u);
        ASSERT_EQ(unknown->Identity, 0u);
        ASSERT_EQ(listed->HashChunks(nullptr, 0), hrOk);
        ASSERT_EQ(unknown->HashChunks(nullptr, 0), hrOk);
        // Byte 100 is in chunk 0, which is already hashed; the size and times stay, so only the
        // listed record's identity can show that the file changed.
        const auto change = [&tree] { tree.OverwriteKeepingTimes("f.bin", 100, "x"); };

        TWatchedCalls calls;
        if (whileLastIsRead) {
            // The hook fires once, just before the read at ThirdChunkStart, after chunk 1 has been
            // read and hashed.
            calls.BeforeRead = [&change, done = false](const std::string&, off_t offset) mutable {
                if (!done && offset == ThirdChunkStart) {
                    done = true;
                    change();
                }
            };
        } else {
            change();
        }
        platform::TScopedSysCalls scope(calls);
        EXPECT_EQ(listed->HashChunks(nullptr, 2), hrChanged);
        // When the change comes between chunks, chunk 1 is refused; when it comes during the last
        // chunk, chunk 1 was already stored and only chunk 2 is refused.
        EXPECT_EQ(listed->HashedChunkCount(), whileLastIsRead ? 2 : 1);
        // Asking again still refuses.
        EXPECT_EQ(listed->HashChunks(nullptr, 2), hrChanged) << "asked again";
        // A record that does not know which file it is, as results read from a project, is
        // hashed as the file is now.
        EXPECT_EQ(unknown->HashChunks(nullptr, 2), hrOk);
        EXPECT_EQ(unknown->HashedChunkCount(), 3);
    }
}

TEST(SameContent, ReadsOnlyTheChunksNeededToTellFilesApart)
{
    TTempTree tree;
    constexpr std::int64_t Size = 5000000;
    tree.AddFileOfSize("a.bin", Size, 7);
    tree.AddFileOfSize("b.bin", Size, 7);
    // Byte 40000 lies in chunk 1; flipping all its bits (XOR 0xFF) always gives a different value.
    const std::uint8_t original = TTempTree::MakeContent(Size, 7)[40000];
    tree.PatchByte("b.bin", 40000, std::uint8_t(original ^ 0xFF));
    std::unique_ptr<TDImage> a = ImageOf(tree, "a.bin");
    std::unique_ptr<TDImage> b = ImageOf(tree, "b.bin");
    TByteArrayPool pool(1, 1048576);

    TWatchedCalls calls;
    platform::TScopedSysCalls scope(calls);
    EXPECT_FALSE(a->SameContent(*b, &pool));
    for (const char* name : {"a.bin", "b.bin"}) {
        SCOPED_TRACE(name);
        const std::vector<off_t> offsets = calls.ReadOffsets(tree.Path(name));
        // Chunk 0 matches and chunk 1 differs, so the comparison stops there: each chunk's first
        // offset is read exactly once, and nothing at or past chunk 2 is read.
        EXPECT_EQ(std::count(offsets.begin(), offsets.end(), 0), 1);
        EXPECT_EQ(std::count(offsets.begin(), offsets.end(), SecondChunkStart), 1);
        for (off_t offset : offsets) {
            EXPECT_LT(offset, ThirdChunkStart) << "chunk 2 was read";
        }
    }
    EXPECT_EQ(a->HashedChunkCount(), 2);
    EXPECT_EQ(b->HashedChunkCount(), 2);
}

TEST(SameContent, AFileComparedWithManyIsReadOncePerChunk)
{
    TTempTree tree;
    for (const char* name : {"a.bin", "b.bin", "c.bin", "d.bin"}) {
        tree.AddFileOfSize(name, 100000, 4);
    }
    std::unique_ptr<TDImage> a = ImageOf(tree, "a.bin");
    TByteArrayPool pool(0, 1048576);
    TWatchedCalls calls;
    platform::TScopedSysCalls scope(calls);
    for (const char* name : {"b.bin", "c.bin", "d.bin"}) {
        std::unique_ptr<TDImage> other = ImageOf(tree, name);
        EXPECT_TRUE(a->SameContent(*other, &pool)) << name;
        EXPECT_TRUE(other->SameContent(*a, &pool)) << name;
    }
    const std::vector<off_t> offsets = calls.ReadOffsets(tree.Path("a.bin"));
    // 100000-byte files have two chunks. Chunk hashes are stored on the record, so a's two chunks
    // are read once over all six comparisons, in both directions.
    EXPECT_EQ(std::count(offsets.begin(), offsets.end(), 0), 1);
    EXPECT_EQ(std::count(offsets.begin(), offsets.end(), SecondChunkStart), 1);
}

TEST(SameContent, SizesAloneDecideWithoutOpeningAFile)
{
    TTempTree tree;
    tree.AddFileOfSize("small.bin", 1000, 1);
    tree.AddFileOfSize("large.bin", 1001, 1);
    tree.AddFile("empty1", "");
    tree.AddFile("empty2", "");
    std::unique_ptr<TDImage> small = ImageOf(tree, "small.bin");
    std::unique_ptr<TDImage> large = ImageOf(tree, "large.bin");
    std::unique_ptr<TDImage> empty1 = ImageOf(tree, "empty1");
    std::unique_ptr<TDImage> empty2 = ImageOf(tree, "empty2");

    TWatchedCalls calls;
    platform::TScopedSysCalls scope(calls);
    EXPECT_FALSE(small->SameContent(*large, nullptr));
    EXPECT_FALSE(large->SameContent(*small, nullptr));
    // Different sizes decide "not equal" and two empty files decide "equal", with no file opened
    // and no hash stored.
    EXPECT_TRUE(empty1->SameContent(*empty2, nullptr));
    for (const char* name : {"small.bin", "large.bin", "empty1", "empty2"}) {
        EXPECT_EQ(calls.Opens(tree.Path(name)), 0) << name;
    }
    EXPECT_EQ(empty1->HashedChunkCount(), 0);
}

TEST(SameContent, EqualFilesAreEqualAndOneChangedByteInAnyChunkIsNot)
{
    TTempTree tree;
    const std::int64_t size = ThirdChunkStart + 10;
    tree.AddFileOfSize("a.bin", size, 5);
    const std::vector<std::uint8_t> bytes = TTempTree::MakeContent(size, 5);
    // An offset of -1 leaves b identical to a; the others hit the first and last bytes of chunk 0,
    // the first byte of chunks 1 and 2, and the last byte of the file.
    for (std::int64_t offset : {std::int64_t(-1), std::int64_t(0), SecondChunkStart - 1,
                                SecondChunkStart, ThirdChunkStart, size - 1}) {
        // b is rewritten on each pass, so only the current offset differs. Fresh records mean no
        // hash is carried over from an earlier pass.
        tree.AddFileOfSize("b.bin", size, 5);
        if (offset >= 0) {
            // Adding 1 to a uint8_t wraps 255 to 0, so the byte always changes.
            tree.PatchByte("b.bin", offset, std::uint8_t(bytes[std::size_t(offset)] + 1));
        }
        std::unique_ptr<TDImage> a = ImageOf(tree, "a.bin");
        std::unique_ptr<TDImage> b = ImageOf(tree, "b.bin");
        EXPECT_EQ(a->SameContent(*b, nullptr), offset < 0) << "changed byte " << offset;
    }
}

// Two files of equal content that a comparison must never take for copies because one of
// them cannot be read to the end of its listed size.
TEST(SameContent, AFileThatCannotBeReadWhollyIsNeverEqual)
{
    // 100000 bytes gives chunk 0 and part of chunk 1.
    constexpr std::int64_t Size = 100000; // chunks 0 and 1
    struct TCase {
        const char* Name;
        std::function<void(TTempTree& tree, TWatchedCalls& calls)> Disturb;
    };
    const TCase cases[] = {
        {"the file cannot be opened",
            [](TTempTree& tree, TWatchedCalls& calls) { calls.FailOpenOf = tree.Path("b.bin"); }},
        {"the file is deleted between its chunks",
            [](TTempTree& tree, TWatchedCalls& calls) {
                // The first read of a chunk 1 deletes the other file.
                calls.BeforeRead = [&tree, done = false](
                                       const std::string& path, off_t offset) mutable {
                    // The first read of either file at chunk 1 or beyond deletes the other file;
                    // the done flag keeps this to one deletion.
                    if (!done && offset >= SecondChunkStart) {
                        done = true;
                        const std::string other =
                            path == tree.Path("a.bin") ? tree.Path("b.bin") : tree.Path("a.bin");
                        std::filesystem::remove(other);
                    }
                };
            }},
        {"the file shrank to its first chunk",
            [](TTempTree& tree, TWatchedCalls&) { tree.Truncate("b.bin", SecondChunkStart); }},
        {"the file shrank inside its last chunk",
            [](TTempTree& tree, TWatchedCalls&) { tree.Truncate("b.bin", Size - 1); }},
        {"the file shrank to nothing",
            [](TTempTree& tree, TWatchedCalls&) { tree.Truncate("b.bin", 0); }},
        {"both files shrank alike inside their last chunk",
            [](TTempTree& tree, TWatchedCalls&) {
                // The two files stay equal to each other but are both shorter than listed, which
                // must still count as different.
                tree.Truncate("a.bin", Size - 1000);
                tree.Truncate("b.bin", Size - 1000);
            }},
        {"both files shrank alike inside their last chunk while they were read",
            [](TTempTree& tree, TWatchedCalls& calls) {
                calls.BeforeRead = [&tree, done = false](const std::string&, off_t offset) mutable {
                    if (!done && offset >= SecondChunkStart) {
                        done = true;
                        tree.Truncate("a.bin", Size - 1000);
                        tree.Truncate("b.bin", Size - 1000);
                    }
                };
            }},
        {"the file grew",
            [](TTempTree& tree, TWatchedCalls&) {
                // Appending makes the file larger than its listed size.
                std::ofstream(tree.Path("b.bin"), std::ios::binary | std::ios::app) << "more";
            }},
        {"chunk 1 cannot be read",
            [](TTempTree& tree, TWatchedCalls& calls) {
                calls.FailReadOf = tree.Path("b.bin");
                calls.FailReadFrom = SecondChunkStart;
            }},
        {"chunk 0 cannot be read",
            [](TTempTree& tree, TWatchedCalls& calls) { calls.FailReadOf = tree.Path("b.bin"); }},
    };
    // Each case is run in both directions, so the disturbed file is either the one asked or the
    // one passed in.
    for (const TCase& testCase : cases) {
        for (bool disturbedFirst : {false, true}) {
            SCOPED_TRACE(std::string(testCase.Name) +
                         (disturbedFirst ? ", asked of it" : ", asked of the other"));
            TTempTree tree;
            tree.AddFileOfSize("a.bin", Size, 9);
            tree.AddFileOfSize("b.bin", Size, 9);
            std::unique_ptr<TDImage> a = ImageOf(tree, "a.bin");
            std::unique_ptr<TDImage> b = ImageOf(tree, "b.bin");
            TByteArrayPool pool(1, 1048576);
            // The first comparison uses the files undisturbed; then fresh records are made, so the
            // disturbed comparison cannot reuse stored hashes.
            ASSERT_TRUE(a->SameContent(*b, &pool)) << "equal before the disturbance";

            // Fresh records, as listed before the disturbance.
            a = ImageOf(tree, "a.bin");
            b = ImageOf(tree, "b.bin");
            TWatchedCalls calls;
            // The disturbance is set up before the scope begins, so the truncations it makes act
            // on the real files.
            testCase.Disturb(tree, calls);
            platform::TScopedSysCalls scope(calls);
            EXPECT_FALSE(disturbedFirst ? b->SameContent(*a, &pool)
                                        : a->SameContent(*b, &pool));
            EXPECT_NE(pool.Acquire(), nullptr);
            // Two buffers can be taken again, so whatever the failed comparison took was returned.
            EXPECT_NE(pool.Acquire(), nullptr) << "every buffer went back to the pool";
        }
    }
}

TEST(SameContent, WorksWhateverBufferThePoolCanGive)
{
    TTempTree tree;
    constexpr std::int64_t Size = 100000;
    tree.AddFileOfSize("a.bin", Size, 2);
    tree.AddFileOfSize("same.bin", Size, 2);
    tree.AddFileOfSize("other.bin", Size, 3);

    TByteArrayPool busyPool(0, 1048576);
    std::uint8_t* held = busyPool.Acquire();
    // The held buffer is filled with 0xA5 so that any write into it by a comparison shows up
    // afterwards.
    std::fill(held, held + 1048576, std::uint8_t(0xA5));
    TByteArrayPool smallPool(3, 100);
    TByteArrayPool piecePool(0, HashReadSize);
    TByteArrayPool goodPool(0, 1048576);

    // Each entry gives a pool state: none, all buffers taken, buffers of 100 bytes, one buffer of
    // a single read piece, and one free full-size buffer. The comparison must give the same
    // answers in every state.
    const std::pair<const char*, TByteArrayPool*> pools[] = {
        {"no pool", nullptr},
        {"every buffer in use", &busyPool},
        {"buffers too small for a chunk", &smallPool},
        {"a buffer of one read piece", &piecePool},
        {"a free buffer", &goodPool},
    };
    for (const auto& [name, pool] : pools) {
        SCOPED_TRACE(name);
        std::unique_ptr<TDImage> a = ImageOf(tree, "a.bin");
        std::unique_ptr<TDImage> same = ImageOf(tree, "same.bin");
        std::unique_ptr<TDImage> other = ImageOf(tree, "other.bin");
        EXPECT_TRUE(a->SameContent(*same, pool));
        EXPECT_FALSE(a->SameContent(*other, pool));
    }
    EXPECT_TRUE(std::all_of(held, held + 1048576, [](std::uint8_t b) { return b == 0xA5; }))
        << "a buffer held by someone else was written";
    // The free buffer was handed back after use.
    EXPECT_NE(goodPool.Acquire(), nullptr);
}

TEST(SameContent, ThreadsSharingARecordAllSeeItsCompleteHashes)
{
    TTempTree tree;
    constexpr int Threads = 6;
    const std::int64_t size = ThirdChunkStart + 10; // three chunks to append
    tree.AddFileOfSize("shared.bin", size, 8);
    for (int t = 0; t < Threads; ++t) {
        tree.AddFileOfSize("copy" + std::to_string(t), size, 8);
    }
    std::unique_ptr<TDImage> shared = ImageOf(tree, "shared.bin");
    std::vector<std::unique_ptr<TDImage>> copies;
    for (int t = 0; t < Threads; ++t) {
        copies.push_back(ImageOf(tree, "copy" + std::to_string(t)));
    }
    // Six threads share a pool with fewer buffers, and three of them hash the shared record at
    // once.
    TByteArrayPool pool(2, 1048576); // fewer buffers than threads

    // vector<char>, not vector<bool>: each thread writes its own element, and vector<bool> packs
    // elements into shared bits, so those writes would race.
    std::vector<char> results(Threads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t) {
        threads.emplace_back([&, t] {
            // Half the threads ask the shared record, half ask their copy.
            results[std::size_t(t)] =
                t % 2 == 0 ? shared->SameContent(*copies[std::size_t(t)], &pool)
                           : copies[std::size_t(t)]->SameContent(*shared, &pool);
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int t = 0; t < Threads; ++t) {
        EXPECT_TRUE(results[std::size_t(t)]) << "thread " << t;
    }
    // Hashes are appended to the shared record in chunk order, and a chunk another thread already
    // added is not added again.
    EXPECT_EQ(shared->HashedChunkCount(), 3) << "no chunk hashed twice";
}

TEST(HashChunkSideBySide, GivesTheHashesEachFileWouldGetOnItsOwn)
{
    // Sizes whose last chunk ends inside a piece, on a 4-byte block boundary and off it;
    // up to six files, so the files go in runs of four and a remainder.
    for (const std::int64_t size : {ThirdChunkStart + 100, ThirdChunkStart + 4096,
             ThirdChunkStart + std::int64_t(HashReadSize) + 7}) {
        // ThirdChunkStart + 4096 ends on a 4-byte boundary and the others do not; seeds of i % 3
        // make some files equal and some not.
        for (const std::size_t count : {2u, 3u, 4u, 6u}) {
            SCOPED_TRACE(testing::Message() << size << " bytes, " << count << " files");
            TTempTree tree;
            std::vector<std::unique_ptr<TDImage>> alone;
            std::vector<std::unique_ptr<TDImage>> together;
            std::vector<TDImage*> files;
            for (std::size_t i = 0; i < count; ++i) {
                const std::string name = "f" + std::to_string(i);
                tree.AddFileOfSize(name, size, std::uint32_t(i % 3));
                alone.push_back(ImageOf(tree, name));
                together.push_back(ImageOf(tree, name));
                files.push_back(together.back().get());
            }
            TByteArrayPool pool(1, HashReadSize);
            for (std::int32_t chunk = 0; chunk < 3; ++chunk) {
                // Called once per chunk in order, so each call adds chunk n to every file that
                // already has chunks 0 to n - 1.
                TDImage::HashChunkSideBySide(files, chunk, &pool);
            }
            for (std::size_t i = 0; i < count; ++i) {
                ASSERT_EQ(files[i]->HashedChunkCount(), 3) << i;
                // The same files, hashed one by one with HashChunks, give the reference hashes.
                ASSERT_EQ(alone[i]->HashChunks(&pool, 2), hrOk);
                for (std::int32_t chunk = 0; chunk < 3; ++chunk) {
                    std::uint32_t murmur[2] = {};
                    std::uint32_t crc[2] = {};
                    ASSERT_TRUE(files[i]->ChunkHashes(chunk, murmur[0], crc[0]));
                    ASSERT_TRUE(alone[i]->ChunkHashes(chunk, murmur[1], crc[1]));
                    EXPECT_EQ(murmur[0], murmur[1]) << i << " chunk " << chunk;
                    EXPECT_EQ(crc[0], crc[1]) << i << " chunk " << chunk;
                }
            }
        }
    }
}

TEST(HashChunkSideBySide, LeavesFilesItCannotReadAlikeToHashChunksAndReleasesEveryLock)
{
    TTempTree tree;
    const std::int64_t size = ThirdChunkStart + 10;
    for (const char* name : {"a", "b", "locked", "shrunk", "c", "ahead"}) {
        tree.AddFileOfSize(name, size, 4);
    }
    std::vector<std::unique_ptr<TDImage>> images;
    std::vector<TDImage*> files;
    for (const char* name : {"a", "b", "locked", "shrunk", "c", "ahead"}) {
        images.push_back(ImageOf(tree, name));
        files.push_back(images.back().get());
    }
    // "shrunk" ends inside chunk 1 once chunk 0 is hashed; "ahead" has chunk 1 hashed
    // already.
    TByteArrayPool pool(1, HashReadSize);
    for (TDImage* file : files) {
        ASSERT_EQ(file->HashChunks(&pool, 0), hrOk);
    }
    // The truncation leaves "shrunk" 5 bytes into chunk 1, shorter than its listed size.
    tree.Truncate("shrunk", SecondChunkStart + 5);
    // "ahead" has chunk 1 before the side-by-side call, so that call has nothing left to add for
    // it.
    ASSERT_EQ(files[5]->HashChunks(&pool, 1), hrOk);
    TWatchedCalls calls;
    calls.FailOpenOf = tree.Path("locked");
    platform::TScopedSysCalls scope(calls);

    TDImage::HashChunkSideBySide(files, 1, &pool);
    // In the first run of four, "locked" cannot be opened and "shrunk" is not of its listed
    // size: both are left to HashChunks, and "a" and "b" are hashed side by side. "c" and
    // "ahead" make the second run, where only "c" still needs the chunk.
    std::vector<std::int32_t> counts;
    for (TDImage* file : files) {
        counts.push_back(file->HashedChunkCount());
    }
    // The expected counts show that "c" also leaves the call with only chunk 0.
    EXPECT_EQ(counts, (std::vector<std::int32_t> {2, 2, 1, 1, 1, 2}));
    // Every lock was given back: each file can be hashed on its own now.
    EXPECT_EQ(files[0]->HashChunks(&pool, 1), hrOk);
    // The watched calls are still in place, so "locked" still cannot be opened.
    EXPECT_EQ(files[2]->HashChunks(&pool, 1), hrReadError);
    // "shrunk" no longer has its listed size, so HashChunks refuses it.
    EXPECT_EQ(files[3]->HashChunks(&pool, 2), hrChanged);
    EXPECT_EQ(files[4]->HashChunks(&pool, 2), hrOk);
    std::uint32_t murmur[2] = {};
    std::uint32_t crc[2] = {};
    ASSERT_TRUE(files[0]->ChunkHashes(1, murmur[0], crc[0]));
    ASSERT_TRUE(files[4]->ChunkHashes(1, murmur[1], crc[1]));
    // "a" and "c" have the same seed, so the chunk 1 hashes made side by side and alone must
    // match.
    EXPECT_EQ(murmur[0], murmur[1]);
    EXPECT_EQ(crc[0], crc[1]);
}

TEST(HashChunkSideBySide, FirstChunksOfFilesOfAnySizesGetTheirOwnHashes)
{
    // Shorter than a block, between blocks, whole blocks, a full first chunk and more; an
    // empty file needs nothing and one that shrank to nothing is left to HashChunks.
    TTempTree tree;
    // The sizes fall below a 4-byte block, off and on block boundaries, exactly one first chunk,
    // and past it; then come an empty file and a 9-byte file that is truncated to nothing after it
    // is listed.
    const std::vector<std::int64_t> sizes = {1, 3, 4, 7, 100, 32768, 50000, 0, 9};
    std::vector<std::unique_ptr<TDImage>> alone;
    std::vector<std::unique_ptr<TDImage>> together;
    std::vector<TDImage*> files;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const std::string name = "f" + std::to_string(i);
        tree.AddFileOfSize(name, sizes[i], std::uint32_t(i));
        alone.push_back(ImageOf(tree, name));
        together.push_back(ImageOf(tree, name));
        files.push_back(together.back().get());
    }
    tree.Truncate("f8", 0);
    TByteArrayPool pool(1, HashReadSize);
    TDImage::HashChunkSideBySide(files, 0, &pool);
    // The last two files are left out here and checked separately below.
    for (std::size_t i = 0; i + 2 < sizes.size(); ++i) {
        SCOPED_TRACE(sizes[i]);
        ASSERT_EQ(files[i]->HashedChunkCount(), 1);
        ASSERT_EQ(alone[i]->HashChunks(&pool, 0), hrOk);
        std::uint32_t murmur[2] = {};
        std::uint32_t crc[2] = {};
        ASSERT_TRUE(files[i]->ChunkHashes(0, murmur[0], crc[0]));
        ASSERT_TRUE(alone[i]->ChunkHashes(0, murmur[1], crc[1]));
        EXPECT_EQ(murmur[0], murmur[1]);
        EXPECT_EQ(crc[0], crc[1]);
    }
    EXPECT_EQ(files[7]->HashedChunkCount(), 0);
    EXPECT_EQ(files[8]->HashedChunkCount(), 0);
    // "f8" was listed with 9 bytes but now has none, so HashChunks reports it as changed.
    EXPECT_EQ(files[8]->HashChunks(&pool, 0), hrChanged);
}
