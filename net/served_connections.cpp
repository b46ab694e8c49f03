#include "net/served_connections.h"

#include <fcntl.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>

#include "foundation/clock.h"
#include "foundation/trace.h"
#include "net/socket_options.h"

// The entries in the order they began to wait, the longest first: waiting()
// moves an entry to the end, so the first waiting entry is the one to cut.
// Entries serving a request stay where they are and are passed over.
struct pelkServedConnectionList {
    std::mutex lock;
    pelkServedConnection* first = nullptr;
    pelkServedConnection* last = nullptr;
    int served = 0;
    int cutsPending = 0;

    static pelkServedConnectionList& instance()
    {
        static auto* list = new pelkServedConnectionList();  // never destroyed
        return *list;
    }

    void append(pelkServedConnection* entry)
    {
        entry->mPrevious = last;
        entry->mNext = nullptr;
        (last ? last->mNext : first) = entry;
        last = entry;
    }

    void unlink(pelkServedConnection* entry)
    {
        (entry->mPrevious ? entry->mPrevious->mNext : first) = entry->mNext;
        (entry->mNext ? entry->mNext->mPrevious : last) = entry->mPrevious;
        entry->mPrevious = entry->mNext = nullptr;
    }
};

pelkServedConnection::pelkServedConnection(int fd)
{
    pelkServedConnectionList& list = pelkServedConnectionList::instance();
    mHandle = fd >= 0 ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
    mWaitingSince = pelkClock::monotonicMilliseconds();
    std::lock_guard hold(list.lock);
    list.append(this);
    mListed = true;
    ++list.served;
}

pelkServedConnection::~pelkServedConnection() { leave(); }

void pelkServedConnection::waiting()
{
    pelkServedConnectionList& list = pelkServedConnectionList::instance();
    const int64_t now = pelkClock::monotonicMilliseconds();
    std::lock_guard hold(list.lock);
    if (!mListed)
        return;
    mWaitingSince = now;
    list.unlink(this);
    list.append(this);
}

void pelkServedConnection::serving()
{
    pelkServedConnectionList& list = pelkServedConnectionList::instance();
    std::lock_guard hold(list.lock);
    mWaitingSince = -1;
}

void pelkServedConnection::leave()
{
    pelkServedConnectionList& list = pelkServedConnectionList::instance();
    {
        std::lock_guard hold(list.lock);
        if (!mListed)
            return;
        list.unlink(this);
        mListed = false;
        --list.served;
        if (mCut)
            --list.cutsPending;
    }
    if (mHandle >= 0)
        ::close(mHandle);  // the owner's descriptor keeps the socket open
    mHandle = -1;
}

bool pelkServedConnection::cutLongestWaiting(int mostPending)
{
    pelkServedConnectionList& list = pelkServedConnectionList::instance();
    std::lock_guard hold(list.lock);
    if (list.cutsPending >= mostPending)
        return false;
    for (pelkServedConnection* entry = list.first; entry; entry = entry->mNext) {
        if (entry->mWaitingSince < 0 || entry->mCut || entry->mHandle < 0)
            continue;
        // Its last reply still on its way (a slow reader): it waits for that,
        // not yet for a request, and a reset would cut the reply.
        int unsent = 0;
        if (::ioctl(entry->mHandle, SIOCOUTQ, &unsent) == 0 && unsent > 0)
            continue;
        // A reset, not a close: what it waits for will never come, and its
        // slot is wanted now.
        setSocketLinger(entry->mHandle, 0);
        ::shutdown(entry->mHandle, SHUT_RDWR);
        entry->mCut = true;
        ++list.cutsPending;
        if (gTrace.beginLine(4))
            gTrace << "cutLongestWaiting"
                   << " cut a connection that waited "
                   << pelkClock::monotonicMilliseconds() - entry->mWaitingSince
                   << " ms without a whole request" << std::endl;
        return true;
    }
    return false;
}

int pelkServedConnection::served()
{
    pelkServedConnectionList& list = pelkServedConnectionList::instance();
    std::lock_guard hold(list.lock);
    return list.served;
}

int pelkServedConnection::cutsPending()
{
    pelkServedConnectionList& list = pelkServedConnectionList::instance();
    std::lock_guard hold(list.lock);
    return list.cutsPending;
}
