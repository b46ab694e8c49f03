#pragma once
// Holds a re-entrant lock for one scope, released on every path.
#include "foundation/mutex.h"

class pelkLockHold {
public:
    explicit pelkLockHold(PELKBaseMutex& lock, const char* tag = nullptr)
        : mLock(lock),
          mTag(tag)
    {
        mLock.lock(mTag);
    }
    ~pelkLockHold() { mLock.unlock(mTag); }
    pelkLockHold(const pelkLockHold&) = delete;
    pelkLockHold& operator=(const pelkLockHold&) = delete;

private:
    PELKBaseMutex& mLock;
    const char* mTag;
};
