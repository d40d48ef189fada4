/*
 * Sorts each cell's files into a tree of nodes, each node holding the files whose chunks so far
 * agree, and hands ready files to the threads that call Work. The constructor puts every cell in a
 * root node at depth from and decides it. Work loops: Take picks files, hashing runs outside the
 * lock, and Moved files each into a child keyed by the chunk's hashes, where Decide marks them
 * ready or ended. FOpen counts files still undecided; Work returns when it reaches zero or a stop
 * is seen, and FChanges with FChanged wake idle threads.
 */
#include "engine/ChunkSchedule.h"

#include "engine/PauseGate.h"

#include <algorithm>
#include <limits>

namespace {

constexpr std::size_t MaxLanes = 4;

// Murmur hash in the high 32 bits and CRC in the low; files with equal keys at a depth share one
// child node.
std::uint64_t ChunkKeyOf(const TDImage& file, std::int32_t chunk)
{
    std::uint32_t murmurHash = 0;
    std::uint32_t crcHash = 0;
    file.ChunkHashes(chunk, murmurHash, crcHash);
    return (std::uint64_t(murmurHash) << 32) | crcHash;
}

} // namespace

TChunkSchedule::TChunkSchedule(const std::vector<std::vector<TDImage*>>& cells, std::int32_t from,
    std::int32_t chunks, std::size_t threads, TByteArrayPool* pool, TPauseGate* pause)
    : FFrom(from)
    , FChunks(chunks)
    , FThreads(std::max<std::size_t>(1, threads))
    , FPool(pool)
    , FPause(pause)
{
    for (const std::vector<TDImage*>& cell : cells) {
        // FNodes is a deque, so emplace_back keeps the root and child pointers stored in files and
        // nodes valid.
        TNode& root = FNodes.emplace_back();
        root.Depth = from;
        for (TDImage* image : cell) {
            root.Files.push_back(FFiles.size());
            FIndex.emplace(image, FFiles.size());
            FFiles.push_back({image, &root, fsWaiting, -1});
        }
    }
    // Every file starts open; Decide below closes those of roots that end at once, such as when
    // from is already chunks.
    FOpen = FFiles.size();
    for (TNode& root : FNodes) {
        Decide(root);
    }
}

bool TChunkSchedule::Complete(const TNode& node) const
{
    // A root has no parent, so it is complete from the start. A child is complete only once every
    // file of its parent has moved, since until then another file may still join it.
    return node.Parent == nullptr || node.Parent->Moved == node.Parent->Files.size();
}

void TChunkSchedule::Decide(TNode& node)
{
    // Two files agree so far: both read on. One file alone once nobody else can come: it
    // equals no other file. At the last chunk nothing is left to read.
    const bool readOn = node.Depth < FChunks && node.Files.size() >= 2;
    // A lone file in an incomplete node below the last chunk waits. Example: one file at depth 2
    // of 5 whose parent has 3 files, 2 moved, stays waiting.
    if (!readOn && !(Complete(node) || node.Depth >= FChunks)) {
        return;
    }
    for (const std::size_t at : node.Files) {
        TFile& file = FFiles[at];
        // Decide can run on the same node more than once, so files already moved on, ready or busy
        // are left as they are.
        if (file.Node != &node || file.State != fsWaiting) {
            continue;
        }
        if (readOn) {
            file.State = fsReady;
        } else {
            file.State = fsEnded;
            --FOpen;
        }
    }
}

void TChunkSchedule::Moved(std::size_t at, THashResult result)
{
    TFile& file = FFiles[at];
    TNode& node = *file.Node;
    ++node.Moved;
    if (result == hrOk) {
        const std::uint64_t key = ChunkKeyOf(*file.Image, node.Depth);
        // A reference into the map, so that assigning the new node stores it there.
        TNode*& child = node.Children[key];
        if (child == nullptr) {
            child = &FNodes.emplace_back();
            child->Depth = node.Depth + 1;
            child->Parent = &node;
        }
        child->Files.push_back(at);
        file.Node = child;
        file.State = fsWaiting;
        Decide(*child);
    } else {
        file.State = fsFailed;
        file.Result = std::int8_t(result);
        --FOpen;
    }
    // Every file of the node has moved on: a child that only one file reached has its answer.
    if (node.Moved == node.Files.size()) {
        // The parent is now complete, so children holding a single file end here.
        for (auto& [key, child] : node.Children) {
            Decide(*child);
        }
    }
}

std::vector<std::size_t> TChunkSchedule::Take()
{
    std::int32_t lowest = std::numeric_limits<std::int32_t>::max();
    std::size_t ready = 0;
    for (const TFile& file : FFiles) {
        if (file.State != fsReady) {
            continue;
        }
        if (file.Node->Depth < lowest) {
            lowest = file.Node->Depth;
            ready = 0;
        }
        if (file.Node->Depth == lowest) {
            ++ready;
        }
    }
    // Threads that join later find their share ready.
    const std::size_t share =
        std::clamp<std::size_t>((ready + FThreads - 1) / FThreads, 1, MaxLanes);
    std::vector<std::size_t> taken;
    for (std::size_t at = 0; at < FFiles.size() && taken.size() < share && ready > 0; ++at) {
        TFile& file = FFiles[at];
        if (file.State == fsReady && file.Node->Depth == lowest) {
            file.State = fsBusy;
            taken.push_back(at);
        }
    }
    return taken;
}

bool TChunkSchedule::Work(const THashGate& gate, TWorkShare::TRole role)
{
    std::unique_lock lock(FLock);
    bool stopped = false;
    std::vector<TDImage*> lanes;
    std::vector<THashResult> results;
    for (;;) {
        if (FStopped) {
            stopped = true;
            break;
        }
        const std::vector<std::size_t> taken = Take();
        if (taken.empty()) {
            if (FOpen == 0) {
                break;
            }
            // Files that others hash decide what comes next: waited for as the pause asks of
            // this thread, looking for a short while before sleeping.
            const auto moved = [this] {
                for (const TFile& file : FFiles) {
                    if (file.State == fsReady) {
                        return true;
                    }
                }
                return FOpen == 0 || FStopped;
            };
            // Read before unlocking, so that a change made after the unlock still ends the spin.
            const std::uint64_t seen = FChanges.load();
            lock.unlock();
            const auto wait = [this, &moved, seen] {
                if (!SpinBriefly([this, seen] { return FChanges.load() != seen; })) {
                    std::unique_lock sleeping(FLock);
                    FChanged.wait(sleeping, moved);
                }
            };
            WaitInRole(FPause, role, wait);
            lock.lock();
            continue;
        }
        // Take only returns files at one depth, so the first gives the chunk for all.
        const std::int32_t chunk = FFiles[taken.front()].Node->Depth;
        lanes.clear();
        for (const std::size_t at : taken) {
            lanes.push_back(FFiles[at].Image);
        }
        lock.unlock();
        // Side by side first; what that left (a file it could not read) is hashed on its own.
        if (lanes.size() > 1) {
            TDImage::HashChunkSideBySide(lanes, chunk, FPool, &gate);
        }
        results.clear();
        for (TDImage* image : lanes) {
            results.push_back(image->HashChunks(FPool, chunk, &gate));
        }
        lock.lock();
        for (std::size_t k = 0; k < taken.size(); ++k) {
            // A stopped file stays busy and is not moved; FStopped makes every thread leave at its
            // next pass.
            if (results[k] == hrStopped) {
                FStopped = true;
            } else {
                Moved(taken[k], results[k]);
            }
        }
        ++FChanges;
        FChanged.notify_all();
    }
    // Wakes sleeping threads so that they see FOpen at zero or the stop and return too.
    ++FChanges;
    FChanged.notify_all();
    return !stopped;
}

std::int8_t TChunkSchedule::Failure(const TDImage* file, std::int32_t chunk) const
{
    std::lock_guard guard(FLock);
    const auto found = FIndex.find(file);
    if (found == FIndex.end()) {
        return -1;
    }
    const TFile& entry = FFiles[found->second];
    // Reports the failure only for the chunk it failed at, its node's depth.
    return entry.State == fsFailed && entry.Node->Depth == chunk ? entry.Result : -1;
}
