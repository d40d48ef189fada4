#include "engine/OrderedPrefetch.h"

#include "engine/PauseGate.h"
#include "engine/ThreadPool.h"
#include "engine/WorkShare.h"

#include <algorithm>
#include <cassert>
#include <exception>
#include <utility>

TOrderedPrefetch::TOrderedPrefetch(std::size_t count, std::size_t window, std::int32_t threads,
    std::uint8_t priority, std::function<void(std::size_t)> job, TPauseGate* pause,
    TWorkShare* share)
    : FJob(std::move(job))
    , FPause(pause)
    , FShare(share)
    , FWindow(std::max<std::size_t>(1, window))
    , FCount(count)
    , FStates(count, jsOpen)
{
    if (FShare != nullptr) {
        FShare->SetWake([this] {
            // Taking the lock orders this after a worker's look at the share: the worker saw
            // the parts or is already waiting when the notification comes.
            {
                std::lock_guard guard(FLock);
            }
            FRoom.notify_all();
        });
    }
    const auto workers = std::size_t(std::max(0, threads));
    // Every worker counts as idle from before the first thread runs: a job that the first
    // worker begins at once may cut work into parts for the others, which take them once they
    // run. Counting each just before its own thread starts would let that job find too few.
    if (FShare != nullptr) {
        FShare->AddHelpers(workers);
    }
    for (std::size_t w = 0; w < workers; ++w) {
        try {
            FWorkers.emplace_back([this, priority] { WorkerLoop(priority); });
        } catch (const std::exception&) {
            // Fewer workers: the consumer does what none of them takes.
            break;
        }
    }
    if (FShare != nullptr && FWorkers.size() < workers) {
        FShare->RemoveHelpers(workers - FWorkers.size());
    }
}

TOrderedPrefetch::~TOrderedPrefetch()
{
    {
        std::lock_guard guard(FLock);
        FDone = true;
    }
    FCancelled = true;
    if (FPause != nullptr) {
        FPause->Wake();
    }
    FRoom.notify_all();
    for (std::thread& worker : FWorkers) {
        worker.join();
    }
    if (FShare != nullptr) {
        FShare->RemoveHelpers(FWorkers.size());
        FShare->SetWake(nullptr);
    }
}

void TOrderedPrefetch::Extend(std::size_t count)
{
    {
        std::lock_guard guard(FLock);
        if (count <= FCount) {
            return;
        }
        FCount = count;
        FStates.resize(count, jsOpen);
    }
    FRoom.notify_all();
}

bool TOrderedPrefetch::Take(std::size_t at)
{
    bool done = false;
    {
        std::unique_lock lock(FLock);
        assert(!FTookAny || at > FLastTaken);
        FTookAny = true;
        FLastTaken = at;
        if (at > FAt) {
            FAt = at;
            FRoom.notify_all();
        }
        if (at >= FNext) {
            // Every job before it that no worker took is passed over for good.
            FNext = at + 1;
            return false;
        }
        if (FStates[at] == jsOpen) {
            // Passed over by an earlier Take: nobody will do it but the caller.
            return false;
        }
        TPauseGate::TConsumerWait waiting(FPause);
        FJobDone.wait(
            lock, [this, at] { return FStates[at] == jsDone || FStates[at] == jsFailed; });
        done = FStates[at] == jsDone;
    }
    // Held up while the work is paused before going on with what the worker did.
    if (FPause != nullptr) {
        FPause->ConsumerGate();
    }
    return done;
}

void TOrderedPrefetch::HelpOnce()
{
    try {
        if (FPause == nullptr || FPause->BeginWork(&FCancelled)) {
            FShare->Help();
            if (FPause != nullptr) {
                FPause->EndWork();
            }
        }
    } catch (...) {
        // The gate failed: the part waits for its own thread.
    }
}

void TOrderedPrefetch::WorkerLoop(std::uint8_t priority)
{
    try {
        SetCurrentThreadPriority(priority);
    } catch (...) {
        // The worker runs at the priority it has.
    }
    const auto jobWaits = [this] { return FNext < FCount && FNext < FAt + FWindow; };
    std::unique_lock lock(FLock);
    for (;;) {
        FRoom.wait(lock, [this, &jobWaits] {
            return FDone || jobWaits() || (FShare != nullptr && FShare->HasParts());
        });
        if (FDone) {
            return;
        }
        if (FShare != nullptr && FShare->HasParts()) {
            lock.unlock();
            HelpOnce();
            lock.lock();
            continue;
        }
        if (!jobWaits()) {
            continue; // the parts that woke it were taken by others
        }
        const std::size_t job = FNext++;
        FStates[job] = jsRunning;
        lock.unlock();
        if (FShare != nullptr) {
            FShare->BeginJob();
        }
        bool ran = false;
        try {
            if (FPause == nullptr || FPause->BeginWork(&FCancelled)) {
                try {
                    FJob(job);
                    ran = true;
                } catch (...) {
                    // The consumer does the job again.
                }
                if (FPause != nullptr) {
                    FPause->EndWork();
                }
            }
        } catch (...) {
            // The gate failed: the job was not run.
        }
        if (FShare != nullptr) {
            FShare->EndJob();
        }
        lock.lock();
        FStates[job] = ran ? jsDone : jsFailed;
        FJobDone.notify_all();
    }
}
