/*
 * Coordinates one consumer thread and its helper threads around a pause. One mutex guards the
 * paused flag, the count of busy helpers and the count of consumer waits, and one condition
 * variable wakes every waiter after any change. Helpers bracket each job with BeginWork and
 * EndWork and call PieceGate between pieces; THelperWait takes a blocked helper out of the busy
 * count. The thread-local cancel flag links a job's later gates to the flag that was passed to
 * BeginWork.
 */
#include "engine/PauseGate.h"

#include <utility>

namespace {

// The cancel flag of the job that the calling helper is doing, for its piece gates.
thread_local const std::atomic<bool>* JobCancelled = nullptr;

bool IsSet(const std::atomic<bool>* flag)
{
    return flag != nullptr && flag->load();
}

} // namespace

TPauseGate::TPauseGate(std::function<bool()> stopping)
    : FStopping(std::move(stopping))
{ }

void TPauseGate::Pause()
{
    std::lock_guard guard(FLock);
    // There is no notification here, because no wait ends on the pause being set.
    FPaused = true;
}

void TPauseGate::Resume()
{
    {
        std::lock_guard guard(FLock);
        FPaused = false;
    }
    FSignal.notify_all();
}

void TPauseGate::Wake()
{
    // Taking the lock orders this after a waiter's look at the flags: the waiter either saw
    // the new values or is already waiting when the notification comes.
    {
        std::lock_guard guard(FLock);
    }
    FSignal.notify_all();
}

bool TPauseGate::Suspended() const
{
    std::lock_guard guard(FLock);
    return Holding() && FConsumerWaiting > 0 && FBusy == 0;
}

void TPauseGate::ConsumerGate()
{
    // This unlocked look spares the lock when nothing is paused; the locked Holding check below
    // decides.
    if (!FPaused.load()) {
        return;
    }
    std::unique_lock lock(FLock);
    if (!Holding()) {
        return;
    }
    ++FConsumerWaiting;
    FSignal.wait(lock, [this] { return !Holding(); });
    --FConsumerWaiting;
}

TPauseGate::TConsumerWait::TConsumerWait(TPauseGate* gate)
    : FGate(gate)
{
    if (FGate != nullptr) {
        std::lock_guard guard(FGate->FLock);
        ++FGate->FConsumerWaiting;
    }
}

TPauseGate::TConsumerWait::~TConsumerWait()
{
    if (FGate != nullptr) {
        std::lock_guard guard(FGate->FLock);
        --FGate->FConsumerWaiting;
    }
}

bool TPauseGate::BeginWork(const std::atomic<bool>* cancelled)
{
    std::unique_lock lock(FLock);
    // A cancelled helper returns false without counting as busy, so EndWork must follow only a
    // true result.
    FSignal.wait(lock, [this, cancelled] { return !Holding() || IsSet(cancelled); });
    if (IsSet(cancelled)) {
        return false;
    }
    ++FBusy;
    JobCancelled = cancelled;
    return true;
}

void TPauseGate::EndWork()
{
    JobCancelled = nullptr;
    std::lock_guard guard(FLock);
    --FBusy;
}

bool TPauseGate::PieceGate()
{
    const std::atomic<bool>* cancelled = JobCancelled;
    if (FPaused.load()) {
        std::unique_lock lock(FLock);
        if (Holding() && !IsSet(cancelled)) {
            // The helper leaves the busy count while it waits, so Suspended can turn true once
            // every helper is waiting; it rejoins the count before returning.
            --FBusy;
            FSignal.wait(lock, [this, cancelled] { return !Holding() || IsSet(cancelled); });
            ++FBusy;
        }
    }
    // The result is false on stop or cancel even when nothing is paused, so the job ends at its
    // next piece.
    return !Stopping() && !IsSet(cancelled);
}

TPauseGate::THelperWait::THelperWait(TPauseGate* gate)
    : FGate(gate)
{
    if (FGate != nullptr) {
        std::lock_guard guard(FGate->FLock);
        // A helper blocked elsewhere does not keep Suspended false.
        --FGate->FBusy;
    }
}

TPauseGate::THelperWait::~THelperWait()
{
    if (FGate == nullptr) {
        return;
    }
    const std::atomic<bool>* cancelled = JobCancelled;
    std::unique_lock lock(FGate->FLock);
    // The helper waits out a pause before counting as busy again, so it does not run on during a
    // pause; a cancel ends the wait, and the count is restored either way to match EndWork.
    FGate->FSignal.wait(lock, [this, cancelled] { return !FGate->Holding() || IsSet(cancelled); });
    ++FGate->FBusy;
}
