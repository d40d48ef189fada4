#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

class TPauseGate;

// Looks at done until it holds or a short while has passed (about the time a chunk takes to
// hash); whether it held. For waits that are usually short, before sleeping: a thread that
// sleeps may take long to wake.
bool SpinBriefly(const std::function<bool()>& done);

// Work that idle workers help with. A thread that holds a piece of work cut into parts (the
// hashing of a large size bucket's split, a part for each thread that may join it) runs the
// parts itself, and the workers that have nothing else to do take parts as well; Run returns
// once every part has ended. The parts are run in no fixed order, and a part must be able to
// end whether the others ever run or not.
//
// The helpers are the workers of a TOrderedPrefetch given the share: between their own jobs
// they take waiting parts (ahead of new jobs), each inside the pause's BeginWork and EndWork,
// so a paused part holds at its piece gates as a job does. The thread in Run waits for the
// parts that helpers hold as the pause asks of it: the consumer as when it waits for a helper,
// a helper in its job as at a gate (TPauseGate::THelperWait).
//
// Threads: Run and IdleHelpers may be called on any thread, Run on several at once (each
// with parts of its own). The rest belongs to the prefetch and its workers.
class TWorkShare {
public:
    // pause: the pause the work heeds (may be null); it must outlive the share.
    explicit TWorkShare(TPauseGate* pause = nullptr);
    TWorkShare(const TWorkShare&) = delete;
    TWorkShare& operator=(const TWorkShare&) = delete;

    // What the thread in Run is to the pause while it waits for helpers.
    enum TRole {
        wrConsumer, // the consumer of the pause (the scan thread)
        wrHelper, // a helper in its job (a worker of the prefetch)
    };
    // Runs part(k, onHelper) for k from 0 to count - 1, each once, on this thread (onHelper
    // false) and on idle helpers (true); returns once every part has ended. A part that raises
    // counts as ended. Without helpers, or for a single part, every part runs here.
    void Run(std::size_t count, const std::function<void(std::size_t, bool)>& part, TRole role);

    // Helpers that have nothing to do now: neither a job of their own nor a part. A hint for
    // how many parts to cut work into; it may have changed by the time the parts are run.
    std::size_t IdleHelpers() const;
    // The pause the work heeds (may be null).
    TPauseGate* Pause() const { return FPause; }

    // For the prefetch. wake is called after parts were posted (outside the share's lock), so
    // that idle helpers look at HasParts; set it before the first helper starts and clear it
    // (null) once the last one has ended.
    void SetWake(std::function<void()> wake);
    // Helpers come (each counts as idle until it begins a job or a part) or go.
    void AddHelpers(std::size_t count);
    void RemoveHelpers(std::size_t count);
    // Whether parts wait for a helper.
    bool HasParts() const { return FWaitingParts.load() > 0; }
    // A helper takes a waiting part and runs it: false when none was waiting.
    bool Help();
    // A helper is in a job of its own, or done with it.
    void BeginJob();
    void EndJob();

private:
    struct TBatch {
        const std::function<void(std::size_t, bool)>* Part = nullptr;
        std::size_t Count = 0;
        std::size_t Next = 0; // the next part nobody took; guarded by FLock
        std::atomic<std::size_t> Ended {0};
    };
    // Takes the next part of the batch; FLock held.
    std::size_t TakeFrom(TBatch& batch);
    // Runs part k of the batch and counts it as ended.
    void RunPart(TBatch& batch, std::size_t k, bool onHelper);

    TPauseGate* FPause;
    std::function<void()> FWake;
    mutable std::mutex FLock;
    std::condition_variable FEnded;
    // Guarded by FLock: batches with parts nobody took, in the order they came; the helpers.
    std::vector<TBatch*> FOpen;
    std::size_t FHelpers = 0;
    // Helpers in a job or a part: changed without the lock by the jobs (a job begins and ends
    // for every bucket, and the count is only a hint).
    std::atomic<std::size_t> FBusyHelpers {0};
    // Parts that nobody took, over all batches (read without the lock by HasParts).
    std::atomic<std::size_t> FWaitingParts {0};
};

// Runs wait, a wait for what other threads of a share do, as the pause asks of a thread in the
// role: the consumer counts as waiting for a helper and then passes its own gate; a helper in
// its job counts as at a gate (TPauseGate::THelperWait). pause may be null.
void WaitInRole(TPauseGate* pause, TWorkShare::TRole role, const std::function<void()>& wait);
