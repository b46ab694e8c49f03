#pragma once
// Whether the exchange is answering the market book reads: every poll of a
// market's book notes its outcome here, and the status line reads it. Any
// thread may note or read; the record is two atomics.
#include <atomic>
#include <cstdint>

class ngBookReads {
public:
    // The process-wide record, never destroyed.
    static ngBookReads& shared();

    // One read's outcome at monotonic time `nowMs`.
    void note(bool succeeded, int64_t nowMs);

    // Failing: the last read failed, it was recent (reads are still being
    // tried), and no read has succeeded for longer than kStaleMs.
    bool failing(int64_t nowMs) const;

    static constexpr int64_t kStaleMs = 3000;
    static constexpr int64_t kRecentMs = 10000;

private:
    std::atomic<int64_t> mLastSuccessMs{0};
    std::atomic<int64_t> mLastFailureMs{0};
};
