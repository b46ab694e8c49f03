#include "foundation/mutex.h"

namespace {

int64_t callingThread() { return static_cast<int64_t>(pthread_self()); }

}  // namespace

PELKBaseMutex::PELKBaseMutex()
{
    pthread_mutex_init(&mMain, nullptr);
    pthread_mutex_init(&mGuard, nullptr);
}

PELKBaseMutex::~PELKBaseMutex()
{
    pthread_mutex_destroy(&mMain);
    pthread_mutex_destroy(&mGuard);
}

PELKBaseMutex::PELKBaseMutex(const PELKBaseMutex&)
    : PELKBaseMutex()
{
}

PELKBaseMutex& PELKBaseMutex::operator=(const PELKBaseMutex&) { return *this; }

void PELKBaseMutex::lock(const char*)
{
    const int64_t self = callingThread();
    pthread_mutex_lock(&mGuard);
    const auto [entry, first] = mOwners.try_emplace(self, 1);
    if (!first)
        ++entry->second;
    pthread_mutex_unlock(&mGuard);
    // The entry exists while the thread waits, so its nested locks and
    // other threads' first requests never queue behind the guard.
    if (first)
        pthread_mutex_lock(&mMain);
}

void PELKBaseMutex::unlock(const char*)
{
    const int64_t self = callingThread();
    pthread_mutex_lock(&mGuard);
    const auto entry = mOwners.find(self);
    if (entry != mOwners.end() && --entry->second == 0) {
        pthread_mutex_unlock(&mMain);
        mOwners.erase(entry);
    }
    pthread_mutex_unlock(&mGuard);
}

bool PELKBaseMutex::tryLock(const char*)
{
    const int64_t self = callingThread();
    pthread_mutex_lock(&mGuard);
    // No entry means nobody holds mMain or is about to take it: an entry is
    // made (under the guard) before mMain is waited for and dropped only
    // after it is released.
    bool taken = mOwners.empty() && pthread_mutex_trylock(&mMain) == 0;
    if (taken)
        mOwners.emplace(self, 1);
    pthread_mutex_unlock(&mGuard);
    return taken;
}

int PELKBaseMutex::heldDepth() const
{
    const int64_t self = callingThread();
    pthread_mutex_lock(&mGuard);
    const auto entry = mOwners.find(self);
    const int depth = entry == mOwners.end() ? 0 : entry->second;
    pthread_mutex_unlock(&mGuard);
    return depth;
}

PELKBaseMutex* PELKBaseMutex::instance()
{
    static PELKBaseMutex* const sBaseMutex = new PELKBaseMutex;
    return sBaseMutex;
}

PELKBaseMutex* PELKBaseMutex::tinstance()
{
    static PELKBaseMutex* const sThrottleMutex = new PELKBaseMutex;
    return sThrottleMutex;
}

PELKBaseMutex* PELKBaseMutex::coninstance()
{
    static PELKBaseMutex* const sConnectionMutex = new PELKBaseMutex;
    return sConnectionMutex;
}

PELKBaseMutex* PELKBaseMutex::uinstance()
{
    static PELKBaseMutex* const sUtilMutex = new PELKBaseMutex;
    return sUtilMutex;
}

void PELKMutex::lock() { PELKBaseMutex::instance()->lock(nullptr); }

void PELKMutex::unlock() { PELKBaseMutex::instance()->unlock(nullptr); }

void PELKRecursiveMutex::lock() { PELKBaseMutex::instance()->lock(nullptr); }

void PELKRecursiveMutex::unlock() { PELKBaseMutex::instance()->unlock(nullptr); }
