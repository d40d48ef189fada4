#include "engine/WorkShare.h"

#include "engine/PauseGate.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

namespace {

// How long a thread looks for what it waits for before it sleeps: hashing a chunk takes a
// fraction of a millisecond, and a sleeping thread may take as long to wake.
constexpr std::chrono::microseconds SpinTime {200};

} // namespace

bool SpinBriefly(const std::function<bool()>& done)
{
    const auto until = std::chrono::steady_clock::now() + SpinTime;
    for (unsigned n = 0;; ++n) {
        if (done()) {
            return true;
        }
        if ((n & 63) == 63 && std::chrono::steady_clock::now() >= until) {
            return false;
        }
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#else
        std::this_thread::yield();
#endif
    }
}

void WaitInRole(TPauseGate* pause, TWorkShare::TRole role, const std::function<void()>& wait)
{
    if (role == TWorkShare::wrConsumer) {
        {
            TPauseGate::TConsumerWait waiting(pause);
            wait();
        }
        if (pause != nullptr) {
            pause->ConsumerGate();
        }
    } else {
        TPauseGate::THelperWait waiting(pause);
        wait();
    }
}

TWorkShare::TWorkShare(TPauseGate* pause)
    : FPause(pause)
{ }

void TWorkShare::SetWake(std::function<void()> wake)
{
    std::lock_guard guard(FLock);
    FWake = std::move(wake);
}

void TWorkShare::AddHelpers(std::size_t count)
{
    std::lock_guard guard(FLock);
    FHelpers += count;
}

void TWorkShare::RemoveHelpers(std::size_t count)
{
    std::lock_guard guard(FLock);
    FHelpers -= count;
}

std::size_t TWorkShare::IdleHelpers() const
{
    std::lock_guard guard(FLock);
    const std::size_t busy = FBusyHelpers.load();
    return FHelpers > busy ? FHelpers - busy : 0;
}

void TWorkShare::BeginJob()
{
    ++FBusyHelpers;
}

void TWorkShare::EndJob()
{
    --FBusyHelpers;
}

std::size_t TWorkShare::TakeFrom(TBatch& batch)
{
    const std::size_t k = batch.Next++;
    --FWaitingParts;
    if (batch.Next == batch.Count) {
        std::erase(FOpen, &batch);
    }
    return k;
}

void TWorkShare::RunPart(TBatch& batch, std::size_t k, bool onHelper)
{
    try {
        (*batch.Part)(k, onHelper);
    } catch (...) {
        // The part counts as ended; what it left undone is the caller's to find.
    }
    // The batch may be gone once the last part counts as ended: its count is read first.
    const std::size_t count = batch.Count;
    if (batch.Ended.fetch_add(1) + 1 == count) {
        // Taking the lock orders this after the waiting thread's look at the count.
        {
            std::lock_guard guard(FLock);
        }
        FEnded.notify_all();
    }
}

void TWorkShare::Run(
    std::size_t count, const std::function<void(std::size_t, bool)>& part, TRole role)
{
    TBatch batch;
    batch.Part = &part;
    batch.Count = count;
    std::function<void()> wake;
    {
        std::lock_guard guard(FLock);
        if (count > 1 && FHelpers > 0 && FWake) {
            FOpen.push_back(&batch);
            FWaitingParts += count;
            wake = FWake;
        }
    }
    const bool posted = bool(wake);
    if (posted) {
        wake();
    }
    for (;;) {
        std::size_t k = 0;
        if (posted) {
            std::lock_guard guard(FLock);
            if (batch.Next == batch.Count) {
                break;
            }
            k = TakeFrom(batch);
        } else {
            if (batch.Next == batch.Count) {
                break;
            }
            k = batch.Next++;
        }
        RunPart(batch, k, false);
    }
    if (!posted) {
        return;
    }
    // The parts the helpers hold: waited for as the caller's role asks while paused, first
    // looking, then sleeping.
    const auto allEnded = [&batch] { return batch.Ended.load() == batch.Count; };
    if (allEnded()) {
        return;
    }
    const auto wait = [this, &allEnded] {
        if (!SpinBriefly(allEnded)) {
            std::unique_lock lock(FLock);
            FEnded.wait(lock, allEnded);
        }
    };
    WaitInRole(FPause, role, wait);
}

bool TWorkShare::Help()
{
    TBatch* batch = nullptr;
    std::size_t k = 0;
    {
        std::lock_guard guard(FLock);
        if (FOpen.empty()) {
            return false;
        }
        batch = FOpen.front();
        k = TakeFrom(*batch);
        ++FBusyHelpers;
    }
    RunPart(*batch, k, true);
    {
        std::lock_guard guard(FLock);
        --FBusyHelpers;
    }
    return true;
}
