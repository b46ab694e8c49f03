#pragma once
// The served browser connections, so that the connection cap can make room:
// at the cap, the connection that has waited longest without a whole
// request is cut (reset) to let a newcomer in, rather than the newcomer
// being turned away. A program that reopens every connection as soon as it
// is closed then holds the slots only as long as it sends nothing useful,
// and a browser's request still gets in.
//
// Each connection thread holds one pelkServedConnection while it serves
// its descriptor, and says when the connection waits for a request and when
// it serves one (a connection serving a request is never cut). The entry
// keeps a duplicate of the descriptor: a cut shuts the socket down through
// it, so it can never reach another connection that reused the number after
// the owner closed its own. The owner sees its read end and closes as usual;
// the cut's linger of 0 makes that close a reset.
//
// One process-wide lock guards the list; the entries' methods and
// cutLongestWaiting may be called from any thread. Never destroyed.
#include <cstdint>

class pelkServedConnection {
public:
    // Registers the connection, waiting for a request from now. A
    // descriptor that cannot be duplicated is served but never cut.
    explicit pelkServedConnection(int fd);
    ~pelkServedConnection();
    pelkServedConnection(const pelkServedConnection&) = delete;
    pelkServedConnection& operator=(const pelkServedConnection&) = delete;

    void waiting();  // from now on the connection waits for a request
    void serving();  // a whole request came: not cut while it is served
    // Leaves the list (before the owner closes its descriptor); idempotent.
    void leave();

    // Cuts the connection that has waited longest without a whole request;
    // false when none waits, or when `mostPending` cuts are still ending
    // (each still holds its descriptors until its thread ends).
    static bool cutLongestWaiting(int mostPending);
    // The cuts a cap allows to be ending at once: a quarter of it, at least 1.
    static int pendingCutsFor(int cap) { return cap / 4 > 1 ? cap / 4 : 1; }
    // Connections served now, and those of them cut but not yet ended.
    static int served();
    static int cutsPending();

private:
    friend struct pelkServedConnectionList;

    int mHandle = -1;           // the duplicate; -1 when none or left
    int64_t mWaitingSince = 0;  // monotonic ms; -1 while serving
    bool mCut = false;
    bool mListed = false;
    pelkServedConnection* mPrevious = nullptr;
    pelkServedConnection* mNext = nullptr;
};
