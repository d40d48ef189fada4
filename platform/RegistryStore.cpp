/*
 * Keeps a cached tree of registry keys parsed from one text file, and saves changes to that file
 * in batches. Readers call Refresh first, which compares the file's device, inode, size and
 * modification time with those recorded at the last load and parses the file again only when they
 * differ. Writers go through Apply and LockedUpdate, which check the changes, take an exclusive
 * flock on a lock file beside the store, read the file as it is now, apply the changes to a fresh
 * tree and write it atomically. The cache and its recorded identity are then replaced together.
 * FMutex is taken by every public call that touches the cache, so Refresh and LockedUpdate never
 * overlap within one process.
 */
#include "platform/RegistryStore.h"

#include "platform/AtomicFile.h"
#include "platform/ReadOnlyFile.h"
#include "platform/SpecialFolders.h"
#include "platform/SysCalls.h"
#include "platform/TextFile.h"

#include <atomic>
#include <cerrno>
#include <limits>
#include <sys/file.h>
#include <sys/sysmacros.h>
#include <utility>

namespace platform {

namespace {

// Every part is checked, so one bad name anywhere in the path rejects the whole key. An empty
// list, which is the root, passes.
bool ValidKeyPath(const std::vector<std::string>& parts)
{
    for (const std::string& part : parts) {
        if (HasControlCharacter(part)) {
            return false;
        }
    }
    return true;
}

// Whether a change can be made at all: names must not hold control characters (the file
// cannot hold them) and the whole tree cannot be deleted.
TSysError CheckChange(const TRegistryBatch::TChange& change)
{
    std::vector<std::string> parts = SplitKeyPath(change.Key);
    if (!ValidKeyPath(parts)) {
        return {EINVAL};
    }
    if (change.Kind == TRegistryBatch::ckWriteValue && HasControlCharacter(change.Name)) {
        return {EINVAL};
    }
    // A key made only of separators splits into no parts and names the root, so deleting it is
    // refused. Creating a key or writing a value at the root stays allowed.
    if (change.Kind == TRegistryBatch::ckDeleteKey && parts.empty()) {
        return {EINVAL};
    }
    return {};
}

// Applies one change; sets changed when the tree is different afterwards.
TSysError ApplyChange(TRegKeyNode& root, const TRegistryBatch::TChange& change, bool& changed)
{
    // The check is repeated here so that an invalid change inside a batch leaves the tree as it
    // was, even though LockedUpdate has already counted it.
    if (TSysError error = CheckChange(change)) {
        return error;
    }
    std::vector<std::string> parts = SplitKeyPath(change.Key);
    switch (change.Kind) {
    case TRegistryBatch::ckCreateKey:
        // changed is handed to MakeKey, so creating missing keys can count as a change and cause a
        // save.
        MakeKey(root, parts, changed);
        return {};
    case TRegistryBatch::ckWriteValue: {
        TRegKeyNode& key = MakeKey(root, parts, changed);
        if (SetValue(key, change.Name, change.Value)) {
            // changed is only ever set to true and never reset, so it gathers the result over all
            // the changes of a batch.
            changed = true;
        }
        return {};
    }
    case TRegistryBatch::ckDeleteValue: {
        // A missing key or value is not an error: deleting what is not there succeeds and marks
        // nothing changed.
        TRegKeyNode* key = FindKey(root, parts);
        if (key) {
            auto it = FindValue(*key, change.Name);
            if (it != key->Values.end()) {
                key->Values.erase(it);
                changed = true;
            }
        }
        return {};
    }
    case TRegistryBatch::ckClearKey: {
        TRegKeyNode* key = FindKey(root, parts);
        // Only the values go; subkeys stay. A key that already has no values counts as unchanged.
        if (key && !key->Values.empty()) {
            key->Values.clear();
            changed = true;
        }
        return {};
    }
    case TRegistryBatch::ckDeleteKey:
        if (RemoveKey(root, parts)) {
            changed = true;
        }
        return {};
    }
    // Reached only for a Kind outside the enum.
    return {EINVAL};
}

// ---- files -------------------------------------------------------------------------------

struct TStoreFileIdentity {
    dev_t Device = 0;
    ino_t Inode = 0;
    // -1 marks an identity never taken from a file.
    std::int64_t Size = -1;
    std::int64_t ModifiedNs = 0;
};

TStoreFileIdentity IdentityOf(const struct statx& sx)
{
    TStoreFileIdentity id;
    id.Device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    id.Inode = sx.stx_ino;
    id.Size = std::int64_t(sx.stx_size);
    // Folds seconds and nanoseconds into one comparable number: 2 s and 500 ns give 2000000500.
    id.ModifiedNs = std::int64_t(sx.stx_mtime.tv_sec) * 1000000000 + sx.stx_mtime.tv_nsec;
    return id;
}

const unsigned IdentityMask = STATX_TYPE | STATX_INO | STATX_SIZE | STATX_MTIME;

// Opens and reads the whole store file, keeping it open in fd. ENOENT when it does not exist.
TSysError LoadFile(
    const std::string& path, TUniqueFd& fd, std::string& content, TStoreFileIdentity& identity)
{
    // Clears the outputs first, so any failure leaves content empty and fd closed.
    content.clear();
    fd.Reset();
    TReadOnlyFile file;
    if (TSysError error = file.Open(path)) {
        return error;
    }
    struct statx sx { };
    // The file is examined through the open descriptor, so the identity belongs to the very file
    // whose bytes are read, even if the path is replaced meanwhile.
    if (Sys().Statx(file.Fd(), "", AT_EMPTY_PATH, IdentityMask, &sx) != 0) {
        return {errno};
    }
    identity = IdentityOf(sx);
    if (TSysError error = ReadWholeFile(file, content, std::numeric_limits<std::size_t>::max())) {
        return error;
    }
    // fd receives the descriptor only after a full read; on any earlier return it stays empty.
    fd = file.Release();
    return {};
}

// Examples: "a/b.reg" gives "a", "/x.reg" gives "/", "x.reg" gives ".".
std::string FolderOf(const std::string& path)
{
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Creates each prefix in turn. For "/h/u/c" it calls mkdir on "/h", "/h/u" and "/h/u/c". Starting
// at 1 skips the leading slash of an absolute path, and the loop ends once at passes the end.
TSysError MakeFolders(const std::string& folder)
{
    std::size_t at = 1;
    while (at <= folder.size()) {
        std::size_t slash = folder.find('/', at);
        if (slash == std::string::npos) {
            slash = folder.size();
        }
        std::string prefix = folder.substr(0, slash);
        // Empty prefixes (from a doubled slash) and "/" are skipped. EEXIST is accepted, so
        // folders that already exist are not an error.
        if (!prefix.empty() && prefix != "/" && Sys().Mkdir(prefix.c_str(), 0700) != 0 &&
            errno != EEXIST) {
            return {errno};
        }
        at = slash + 1;
    }
    return {};
}

} // namespace

// ---- batches ------------------------------------------------------------------------------

void TRegistryBatch::CreateKey(const std::string& key)
{
    FChanges.push_back({ckCreateKey, key, {}, {}});
}

void TRegistryBatch::WriteValue(const std::string& key, const std::string& name, TRegValue value)
{
    FChanges.push_back({ckWriteValue, key, name, std::move(value)});
}

void TRegistryBatch::DeleteValue(const std::string& key, const std::string& name)
{
    FChanges.push_back({ckDeleteValue, key, name, {}});
}

void TRegistryBatch::ClearKey(const std::string& key)
{
    FChanges.push_back({ckClearKey, key, {}, {}});
}

void TRegistryBatch::DeleteKey(const std::string& key)
{
    FChanges.push_back({ckDeleteKey, key, {}, {}});
}

void TRegistryBatch::Append(const TRegistryBatch& other)
{
    FChanges.insert(FChanges.end(), other.FChanges.begin(), other.FChanges.end());
}

// ---- the store ---------------------------------------------------------------------------

TRegistryStore::TRegistryStore(std::string path)
    : FPath(std::move(path))
    , FRoot(std::make_unique<TRegKeyNode>())
{ }

TRegistryStore::~TRegistryStore()
{
    // Closes the descriptor of the file the cache came from.
    if (FFd >= 0) {
        Sys().Close(FFd);
    }
}

void TRegistryStore::Refresh()
{
    struct statx sx { };
    // The file is looked up by path, not through FFd, to learn whether the path now names a
    // different file.
    if (Sys().Statx(AT_FDCWD, FPath.c_str(), 0, IdentityMask, &sx) != 0) {
        int code = errno;
        // The last load found no file and had no error, so there is nothing new to read. Any other
        // failure of the lookup falls through to LoadFile, which records the error.
        if (code == ENOENT && FLoaded && FFd < 0 && !FLoadError) {
            return; // still no file
        }
    } else if (FLoaded && FFd >= 0) {
        TStoreFileIdentity now = IdentityOf(sx);
        if (now.Device == FDevice && now.Inode == FInode && now.Size == FSize &&
            now.ModifiedNs == FModifiedNs) {
            // With FFd below zero, an existing file is always loaded again, since there is no
            // identity to compare.
            return; // the file the cache came from
        }
    }

    TUniqueFd fd;
    std::string content;
    TStoreFileIdentity identity;
    TSysError error = LoadFile(FPath, fd, content, identity);
    auto root = std::make_unique<TRegKeyNode>();
    // Only the per-load state is reset. FTrouble keeps the first Unreadable error and a Damaged
    // flag that, once set, stays set.
    FDamaged = false;
    FLoadError = {};
    // ENOENT yields an empty tree with no error, so a missing file reads as an empty registry.
    if (error && error.Code != ENOENT) {
        FLoadError = error;
        FTrouble.Unreadable = FTrouble.Unreadable ? FTrouble.Unreadable : error;
    } else if (!error) {
        FDamaged = !ParseRegText(content, *root);
        FTrouble.Damaged = FTrouble.Damaged || FDamaged;
    }
    // The cache is replaced even after an error: an unreadable file leaves an empty tree, and
    // readers return FLoadError.
    FRoot = std::move(root);
    if (FFd >= 0) {
        Sys().Close(FFd);
    }
    FFd = fd.Release();
    FDevice = identity.Device;
    FInode = identity.Inode;
    FSize = identity.Size;
    FModifiedNs = identity.ModifiedNs;
    FLoaded = true;
}

TSysError TRegistryStore::ReadValue(
    const std::string& key, const std::string& name, TRegValue& value)
{
    // Every read takes the mutex and refreshes first, so it sees the file as it is at this moment.
    std::lock_guard<std::mutex> guard(FMutex);
    Refresh();
    if (FLoadError) {
        return FLoadError;
    }
    TRegKeyNode* node = FindKey(*FRoot, SplitKeyPath(key));
    if (!node) {
        return {ENOENT};
    }
    auto it = FindValue(*node, name);
    if (it == node->Values.end()) {
        return {ENOENT};
    }
    value = it->Value;
    return {};
}

bool TRegistryStore::KeyExists(const std::string& key)
{
    std::lock_guard<std::mutex> guard(FMutex);
    Refresh();
    // A load error makes every key look missing.
    return !FLoadError && FindKey(*FRoot, SplitKeyPath(key)) != nullptr;
}

TSysError TRegistryStore::ValueNames(const std::string& key, std::vector<std::string>& names)
{
    // Cleared before locking, so every failure returns an empty list.
    names.clear();
    std::lock_guard<std::mutex> guard(FMutex);
    Refresh();
    if (FLoadError) {
        return FLoadError;
    }
    TRegKeyNode* node = FindKey(*FRoot, SplitKeyPath(key));
    if (!node) {
        return {ENOENT};
    }
    for (const auto& named : node->Values) {
        names.push_back(named.Name);
    }
    return {};
}

bool TRegistryStore::LoadedDamaged()
{
    std::lock_guard<std::mutex> guard(FMutex);
    Refresh();
    return FDamaged;
}

TRegistryStore::TReadTrouble TRegistryStore::ReadTrouble()
{
    std::lock_guard<std::mutex> guard(FMutex);
    Refresh();
    return FTrouble;
}

TSysError TRegistryStore::LastWriteError()
{
    std::lock_guard<std::mutex> guard(FMutex);
    // No Refresh here: the result concerns the latest Apply, not the file.
    return FLastWriteError;
}

TSysError TRegistryStore::CreateKey(const std::string& key)
{
    // Each single-change call builds a one-change batch, so all writes take the same locked path.
    TRegistryBatch batch;
    batch.CreateKey(key);
    return Apply(batch);
}

TSysError TRegistryStore::WriteValue(
    const std::string& key, const std::string& name, const TRegValue& value)
{
    TRegistryBatch batch;
    batch.WriteValue(key, name, value);
    return Apply(batch);
}

TSysError TRegistryStore::DeleteValue(const std::string& key, const std::string& name)
{
    TRegistryBatch batch;
    batch.DeleteValue(key, name);
    return Apply(batch);
}

TSysError TRegistryStore::ClearKey(const std::string& key)
{
    TRegistryBatch batch;
    batch.ClearKey(key);
    return Apply(batch);
}

TSysError TRegistryStore::DeleteKey(const std::string& key)
{
    TRegistryBatch batch;
    batch.DeleteKey(key);
    return Apply(batch);
}

TSysError TRegistryStore::Apply(const TRegistryBatch& batch)
{
    std::lock_guard<std::mutex> guard(FMutex);
    // The result is stored even on success, so LastWriteError reflects only the latest call.
    FLastWriteError = LockedUpdate(batch);
    return FLastWriteError;
}

TSysError TRegistryStore::LockedUpdate(const TRegistryBatch& batch)
{
    // An empty batch touches nothing, not even the folders or the lock file.
    if (batch.Empty()) {
        return {};
    }
    if (FPath.empty()) {
        return {ENOENT}; // no home folder, so no place for the file
    }
    // Changes that are not valid fail on their own, before any file is touched.
    TSysError firstError;
    bool anyValid = false;
    // For a batch of an invalid change and a valid one, firstError becomes EINVAL, the valid
    // change is still saved, and EINVAL is returned at the end.
    for (const auto& change : batch.Changes()) {
        if (TSysError error = CheckChange(change)) {
            firstError = firstError ? firstError : error;
        } else {
            anyValid = true;
        }
    }
    if (!anyValid) {
        return firstError;
    }

    // The folders must exist before the lock file can be created beside the store.
    if (TSysError error = MakeFolders(FolderOf(FPath))) {
        return error;
    }
    std::string lockPath = FPath + ".lock";
    // The lock is held on a separate file because the store is replaced by rename; a lock on the
    // replaced inode would not keep out the next writer.
    TUniqueFd lock(Sys().Open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOCTTY, 0600));
    if (!lock.Valid()) {
        return {errno};
    }
    if (Sys().Flock(lock.Get(), LOCK_EX) != 0) {
        return {errno};
    }

    // Read the file as it is now: another copy of the program may have changed it since this
    // store last looked. A file that exists but cannot be read is never overwritten.
    TUniqueFd oldFd;
    std::string content;
    TStoreFileIdentity identity;
    // The file is read again under the lock instead of trusting FRoot, so another process's
    // changes are kept.
    TSysError readError = LoadFile(FPath, oldFd, content, identity);
    if (readError && readError.Code != ENOENT) {
        FTrouble.Unreadable = FTrouble.Unreadable ? FTrouble.Unreadable : readError;
        return readError;
    }
    auto root = std::make_unique<TRegKeyNode>();
    // A damaged file still contributes whatever ParseRegText placed in root.
    bool damaged = !readError && !ParseRegText(content, *root);
    FTrouble.Damaged = FTrouble.Damaged || damaged;

    bool changed = false;
    for (const auto& change : batch.Changes()) {
        // Errors are ignored here because the invalid changes were already counted above.
        ApplyChange(*root, change, changed);
    }

    TUniqueFd newFd;
    if (changed) {
        if (damaged) {
            // Keep what could not be read, so that nothing of it is lost for good.
            if (TSysError error = ReplaceFileAtomically(DamagedCopyPath(), content, 0600)) {
                return error;
            }
        }
        if (TSysError error = ReplaceFileAtomically(FPath, FormatRegText(*root), 0600, &newFd)) {
            return error;
        }
        struct statx sx { };
        // If the new file cannot be examined, the cache keeps no descriptor, and the next Refresh
        // loads the file again.
        if (Sys().Statx(newFd.Get(), "", AT_EMPTY_PATH, IdentityMask, &sx) != 0) {
            newFd.Reset();
        } else {
            identity = IdentityOf(sx);
        }
        // The file was just written from the tree, so it is no longer damaged.
        damaged = false;
    } else {
        // Nothing changed, so the file is untouched and the cache keeps its descriptor and
        // identity.
        newFd = std::move(oldFd);
    }

    // The cache now holds what the file holds.
    FRoot = std::move(root);
    if (FFd >= 0) {
        Sys().Close(FFd);
    }
    FFd = newFd.Release();
    FDevice = identity.Device;
    FInode = identity.Inode;
    FSize = identity.Size;
    FModifiedNs = identity.ModifiedNs;
    FDamaged = damaged;
    FLoadError = {};
    // After a missing file with no change, FFd is -1 but the state counts as loaded, so Refresh
    // can return early while the file stays absent.
    FLoaded = FFd >= 0 || readError.Code == ENOENT;
    // A save that succeeded still reports the first invalid change.
    return firstError;
}

// ---- the program's store -----------------------------------------------------------------

std::string DefaultRegistryPath()
{
    std::string configHome = ConfigHome();
    // ConfigHome ends with "/", so the name is appended directly; an empty ConfigHome gives an
    // empty path.
    return configHome.empty() ? std::string() : configHome + "Zanthory/Twinrake.reg";
}

namespace {
// Null means the program's own store is in force.
std::atomic<TRegistryStore*> InstalledStore {nullptr};
} // namespace

TRegistryStore& RegistryStore()
{
    // Acquire pairs with the release and exchange in TScopedRegistryStore.
    TRegistryStore* store = InstalledStore.load(std::memory_order_acquire);
    if (store) {
        return *store;
    }
    // A function-local static is built once, on the first call made while no replacement is
    // installed.
    static TRegistryStore programStore(DefaultRegistryPath());
    return programStore;
}

// The previous store is saved, so nested scopes restore in reverse order.
TScopedRegistryStore::TScopedRegistryStore(TRegistryStore& replacement)
    : FPrevious(InstalledStore.exchange(&replacement, std::memory_order_acq_rel))
{ }

TScopedRegistryStore::~TScopedRegistryStore()
{
    InstalledStore.store(FPrevious, std::memory_order_release);
}

} // namespace platform
