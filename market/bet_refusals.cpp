/*
 * Keeps a short queue of refusals, oldest first, under one lock. note() appends and trims, while
 * recent() and newestFor() filter by age when reading, so expired entries stay until newer ones
 * push them out.
 */
#include "market/bet_refusals.h"

#include <mutex>

#include "foundation/clock.h"
#include "foundation/trace.h"

void pelkBetRefusals::note(const std::string& selectionId, long long betId, const std::string& text)
{
    if (gTrace.beginLine(1))
        gTrace << "bet refused: runner " << selectionId << " bet " << betId << ": " << text
               << std::endl;
    // Taken after the trace, so no output is written under the lock.
    std::lock_guard<PELKBaseMutex> hold(mLock);
    mRefusals.push_back(pelkBetRefusal{selectionId, betId, text, pelkClock::now()});
    while (mRefusals.size() > kKept)
        mRefusals.pop_front();
    mAny.store(true, std::memory_order_release);
}

std::vector<pelkBetRefusal> pelkBetRefusals::recent(time_t now) const
{
    std::lock_guard<PELKBaseMutex> hold(mLock);
    std::vector<pelkBetRefusal> shown;
    // The limit is inclusive: a refusal at 100 is still shown at 160 but not at 161.
    for (const pelkBetRefusal& refusal : mRefusals)
        if (refusal.time + kShownSeconds >= now)
            shown.push_back(refusal);
    return shown;
}

std::optional<std::string> pelkBetRefusals::newestFor(const std::string& selectionId) const
{
    // mAny never returns to false, so this shortcut serves only until the first refusal.
    if (!mAny.load(std::memory_order_acquire))
        return std::nullopt;
    std::lock_guard<PELKBaseMutex> hold(mLock);
    time_t now = 0;
    bool read = false;
    for (auto it = mRefusals.rbegin(); it != mRefusals.rend(); ++it) {
        if (it->selectionId != selectionId)
            continue;
        if (!read) {
            now = pelkClock::now();
            read = true;
        }
        if (it->time + kShownSeconds >= now)
            return it->text;
    }
    return std::nullopt;
}
