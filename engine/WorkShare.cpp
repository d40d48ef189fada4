#include "engine/WorkShare.h"

#include "engine/PauseGate.h"

#include <algorithm>
#include <utility>

TWorkShare::TWorkShare(TPauseGate* pause)
    : FPause(pause)
{ }

void TWorkShare::SetWake(std::function<void()> wake)
{
    std::lock_guard guard(FLock);
    FWake = std::move(wake);
}

void TWorkShare::AddHelper()
{
    std::lock_guard guard(FLock);
    ++FHelpers;
}

void TWorkShare::RemoveHelper()
{
    std::lock_guard guard(FLock);
    --FHelpers;
}

std::size_t TWorkShare::IdleHelpers() const
{
    std::lock_guard guard(FLock);
    return FHelpers > FBusyHelpers ? FHelpers - FBusyHelpers : 0;
}

void TWorkShare::BeginJob()
{
    std::lock_guard guard(FLock);
    ++FBusyHelpers;
}

void TWorkShare::EndJob()
{
    std::lock_guard guard(FLock);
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
    bool last = false;
    {
        std::lock_guard guard(FLock);
        last = ++batch.Ended == batch.Count;
    }
    if (last) {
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
    // The parts the helpers hold: waited for as the caller's role asks while paused.
    {
        std::unique_lock lock(FLock);
        if (batch.Ended == batch.Count) {
            return;
        }
    }
    if (role == wrConsumer) {
        {
            TPauseGate::TConsumerWait waiting(FPause);
            std::unique_lock lock(FLock);
            FEnded.wait(lock, [&batch] { return batch.Ended == batch.Count; });
        }
        if (FPause != nullptr) {
            FPause->ConsumerGate();
        }
    } else {
        TPauseGate::THelperWait waiting(FPause);
        std::unique_lock lock(FLock);
        FEnded.wait(lock, [&batch] { return batch.Ended == batch.Count; });
    }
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
