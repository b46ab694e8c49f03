#include "foundation/mutex.h"

namespace {

int64_t callingThread() { return static_cast<int64_t>(pthread_self()); }

}  // namespace

const PELKBaseMutex::Owners::Entry* PELKBaseMutex::Owners::find(int64_t thread) const
{
    for (uint32_t i = 0; i < mInlineCount; ++i)
        if (mInline[i].thread == thread)
            return &mInline[i];
    for (const Entry& entry : mOverflow)
        if (entry.thread == thread)
            return &entry;
    return nullptr;
}

PELKBaseMutex::Owners::Entry& PELKBaseMutex::Owners::add(int64_t thread)
{
    if (mInlineCount < kInline) {
        mInline[mInlineCount] = {thread, 1};
        return mInline[mInlineCount++];
    }
    return mOverflow.emplace_back(Entry{thread, 1});
}

// The last entry takes the place of the erased one; an overflow entry moves
// in when an inline one goes, so the overflow is empty unless mInline is
// full.
void PELKBaseMutex::Owners::erase(Entry& entry)
{
    const bool isInline = &entry >= mInline.data() && &entry < mInline.data() + kInline;
    if (!isInline) {
        entry = mOverflow.back();
        mOverflow.pop_back();
        return;
    }
    Entry& last = mInline[mInlineCount - 1];
    entry = last;
    if (mOverflow.empty()) {
        --mInlineCount;
        return;
    }
    last = mOverflow.back();
    mOverflow.pop_back();
}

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
    Owners::Entry* entry = mOwners.find(self);
    const bool first = entry == nullptr;
    if (first)
        mOwners.add(self);
    else
        ++entry->depth;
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
    Owners::Entry* entry = mOwners.find(self);
    if (entry != nullptr && --entry->depth == 0) {
        pthread_mutex_unlock(&mMain);
        mOwners.erase(*entry);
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
        mOwners.add(self);
    pthread_mutex_unlock(&mGuard);
    return taken;
}

int PELKBaseMutex::heldDepth() const
{
    const int64_t self = callingThread();
    pthread_mutex_lock(&mGuard);
    const Owners::Entry* entry = mOwners.find(self);
    const int depth = entry == nullptr ? 0 : entry->depth;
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
