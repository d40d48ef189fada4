#pragma once

#include "engine/DImage.h"
#include "engine/WorkShare.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <unordered_map>
#include <vector>

class TByteArrayPool;
class TPauseGate;

// The chunks that splitting cells of files of one size would read, hashed by every thread that
// joins, with no round waiting for the slowest file.
//
// Splitting a cell round by round reads chunk k of a file when another file of the cell agrees
// with it in chunks 0 to k - 1. The schedule reads exactly those chunks, but each file goes on
// as soon as that is known: once one other file has agreed so far (not once every file of the
// round is hashed), and it ends as soon as no file can agree any more. So the files of a cell
// are hashed side by side on several threads, each thread taking the files that are furthest
// behind (up to four at once, side by side), and none waits for a file that is slow to read.
// The classes themselves are then found by splitting the cells round by round as before, which
// finds every chunk it needs hashed already.
//
// A file whose hashing fails is left alone from then on; what its hashing found is kept for the
// split (Failure), which then hears of it once.
//
// Threads: Work may be called on any number of threads at once, each with its own gate; the
// rest once every Work has returned.
class TChunkSchedule {
public:
    // cells: files of one size, each cell of two or more files whose chunks before from agree
    // (the files are hashed that far already, or their hashing of an earlier chunk fails
    // again). chunks: the chunk count of their size.
    // threads: how many threads are to work on it (a thread takes its share of the files that
    // are ready).
    TChunkSchedule(const std::vector<std::vector<TDImage*>>& cells, std::int32_t from,
        std::int32_t chunks, std::size_t threads, TByteArrayPool* pool, TPauseGate* pause);
    TChunkSchedule(const TChunkSchedule&) = delete;
    TChunkSchedule& operator=(const TChunkSchedule&) = delete;

    // Hashes the chunks that are to be read until none is left. gate is asked before each piece
    // read; role says how this thread waits for the files that others hash (as the pause's
    // consumer or as a helper in its job). False when a gate said to stop (or another thread's
    // did): the files are then left as far as they were hashed.
    bool Work(const THashGate& gate, TWorkShare::TRole role);

    // What hashing the file's chunk found when it failed there (hrReadError, hrChanged), else
    // -1.
    std::int8_t Failure(const TDImage* file, std::int32_t chunk) const;
    // The first chunk the schedule reads, and its files.
    std::int32_t From() const { return FFrom; }
    std::size_t FileCount() const { return FFiles.size(); }

private:
    // The files whose chunks 0 to Depth - 1 agree, hashed that far.
    struct TNode {
        std::int32_t Depth = 0;
        TNode* Parent = nullptr;
        std::vector<std::size_t> Files;
        // Files that have hashed chunk Depth (or failed at it).
        std::size_t Moved = 0;
        std::unordered_map<std::uint64_t, TNode*> Children;
    };
    enum TState : std::uint8_t {
        fsWaiting, // whether the next chunk is to be read is not known yet
        fsReady, // its next chunk is to be read
        fsBusy, // a thread reads its next chunk
        fsEnded, // no more chunks are to be read
        fsFailed, // its hashing failed at Depth
    };
    struct TFile {
        TDImage* Image = nullptr;
        TNode* Node = nullptr;
        TState State = fsWaiting;
        std::int8_t Result = -1;
    };

    // Whether every file that may join the node has come. FLock held.
    bool Complete(const TNode& node) const;
    // Decides, where that can be decided now, whether the node's waiting files read on. FLock
    // held.
    void Decide(TNode& node);
    // The file has hashed its next chunk (result). FLock held.
    void Moved(std::size_t at, THashResult result);
    // Up to four ready files at the lowest depth of any ready file, no more than a thread's
    // share of them; marked busy. FLock held.
    std::vector<std::size_t> Take();

    const std::int32_t FFrom;
    const std::int32_t FChunks;
    const std::size_t FThreads;
    TByteArrayPool* FPool;
    TPauseGate* FPause;
    mutable std::mutex FLock;
    std::condition_variable FChanged;
    std::deque<TNode> FNodes;
    std::vector<TFile> FFiles;
    std::unordered_map<const TDImage*, std::size_t> FIndex;
    // Files that are neither ended nor failed; whether a gate said stop.
    std::size_t FOpen = 0;
    bool FStopped = false;
    // Counts the changes, so that a waiting thread can look for one without the lock.
    std::atomic<std::uint64_t> FChanges {0};
};
