#pragma once
// The bytes one connection holds of a request not yet complete, counted
// against one process-wide bound (pelkServerLimits::pendingBytes): many
// partial uploads at once cannot take the server's memory.
//
// One object per request object, used by its connection thread only; the
// process-wide total is atomic.
#include <cstddef>

class OVRequestBudget {
public:
    OVRequestBudget() = default;
    ~OVRequestBudget() { release(); }
    OVRequestBudget(const OVRequestBudget&) = delete;
    OVRequestBudget& operator=(const OVRequestBudget&) = delete;

    // Takes `bytes` more; false, nothing taken, when the total would pass
    // the bound.
    bool take(std::size_t bytes);
    // Gives back everything this object holds.
    void release();
    std::size_t held() const { return mHeld; }

    // Bytes held over all connections.
    static std::size_t total();

private:
    std::size_t mHeld = 0;
};
